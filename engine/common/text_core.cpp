// Tagged text copies, the info-string listing and the name filters of the
// command and variable lists.
#include "engine/common/core.h"
#include "engine/common/core_services.h"
#include "engine/common/text_helpers.h"
#include "engine/memory/tagged_memory.h"

namespace engine {

namespace {

namespace t = core_text;

const Literal kBareText{"%s"};
const Literal kValueLine{"%s\n"};
const Literal kMissingValue{"MISSING VALUE\n"};

constexpr u32 kPairBufferSize = 512;
constexpr u32 kKeyColumn = 20;
constexpr u32 kRunBufferSize = 1024;

// Copies the text at `p` up to a backslash or the end into `buffer`, cut to
// fit; returns the position of the byte that ended it.
Ptr copy_field(Machine& m, Ptr p, Ptr buffer, u32& length) {
  length = 0;
  for (; m.u8(p) != 0 && m.u8(p) != '\\'; ++p)
    if (length + 1 < kPairBufferSize) m.set_u8(buffer + length++, m.u8(p));
  m.set_u8(buffer + length, 0);
  return p;
}

bool same_char(i32 a, i32 b, i32 exact) { return exact != 0 ? a == b : t::upper(a) == t::upper(b); }

}  // namespace

GUEST_CDECL(0x42d740, engine_duplicate_string, Ptr, (Ptr text)) {
  const u32 length = crt::text_length(m, text);
  const Ptr copy = call(m, tagmem_alloc, i32(length + 1), kTagCommands);
  for (u32 i = 0; i <= length; ++i) m.set_u8(copy + i, m.u8(text + i));
  return copy;
}

GUEST_CDECL(0x42d790, infostring_print_pairs, void, (Ptr info)) {
  const StackBuffer key(m, kPairBufferSize), value(m, kPairBufferSize);
  Ptr p = info;
  if (m.u8(p) == '\\') ++p;
  while (m.u8(p) != 0) {
    u32 length;
    p = copy_field(m, p, key, length);
    for (; length < kKeyColumn; ++length) m.set_u8(key + length, ' ');
    m.set_u8(key + length, 0);
    engine_print(m, self, kBareText.address(), Ptr(key));
    if (m.u8(p) == 0) {
      engine_print(m, self, kMissingValue.address());
      return;
    }
    p = copy_field(m, p + 1, value, length);
    if (m.u8(p) == '\\') ++p;
    engine_print(m, self, kValueLine.address(), Ptr(value));
  }
}

GUEST_CDECL(0x42d880, string_find_substring, Ptr, (Ptr text, Ptr pattern, i32 exact)) {
  const u32 text_length = crt::text_length(m, text), pattern_length = crt::text_length(m, pattern);
  if (text_length < pattern_length) return 0;
  for (u32 start = 0; start + pattern_length <= text_length; ++start) {
    u32 i = 0;
    while (i < pattern_length && same_char(m.u8(text + start + i), m.u8(pattern + i), exact)) ++i;
    if (i == pattern_length) return text + start;
  }
  return 0;
}

GUEST_CDECL(0x42d950, string_wildcard_match, i32, (Ptr filter, Ptr name, i32 exact)) {
  const StackBuffer run(m, kRunBufferSize);
  for (;;) {
    const u8 f = m.u8(filter);
    if (f == 0) return 1;
    if (f == '*') {
      ++filter;
      u32 length = 0;
      for (; m.u8(filter) != 0 && m.u8(filter) != '*' && m.u8(filter) != '?'; ++filter)
        if (length + 1 < kRunBufferSize) m.set_u8(run + length++, m.u8(filter));
      m.set_u8(run + length, 0);
      if (length == 0) continue;
      const Ptr found = call(m, string_find_substring, name, Ptr(run), exact);
      if (found == 0) return 0;
      name = found + length;
      continue;
    }
    if (f == '?') {
      // Past the name's end only the filter's own end still matches.
      if (m.u8(name) == 0) return m.u8(filter + 1) == 0 ? 1 : 0;
      ++filter;
      ++name;
      continue;
    }
    const u8 c = m.u8(name);
    if (c == 0 || !same_char(f, c, exact)) return 0;
    ++filter;
    ++name;
  }
}

}  // namespace engine
