// The definition text reader. Every scan is bounded by the text's end (the
// text need not be terminated); tokens, macro values and directive fields
// are kept within their 256-byte buffers.
#include "engine/models/definition_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/common/core_services.h"
#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/models/model_services.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

namespace {

using R = DefinitionReader;

// Messages and data of the engine image.
constexpr Address kAtEndMessage = 0x4e0cdc;           // (name)
constexpr Address kLineBreakMessage = 0x4e0d10;       // (line, name)
constexpr Address kLongTokenMessage = 0x4e0d34;       // (line, name)
constexpr Address kNoQuoteMessage = 0x4e0e10;         // (line, name)
constexpr Address kQuoteLineBreakMessage = 0x4e0dd8;  // (line, name)
constexpr Address kQuoteEndMessage = 0x4e0d84;        // (start line, name)
constexpr Address kLongQuoteMessage = 0x4e0d5c;       // (line, name)
constexpr Address kMacrosFullMessage = 0x4ef7d4;      // (36, name)
constexpr Address kUnreadableMessage = 0x4ef810;      // (file name)
constexpr Address kDirectiveFormat = 0x4ef804;
constexpr Address kDefineWord = 0x4ef7fc;
constexpr Address kIncludeWord = 0x4ef7f4;
// Escape letters: an index byte per character from 0x22, selecting a case.
constexpr Address kPlainEscapeIndex = 0x453060;
constexpr Address kQuotedEscapeIndex = 0x453294;
const Literal kIncludesTooDeep{"Included files nest too deeply in %s.\n"};

constexpr u32 kFieldBytes = 256;
constexpr int kDeepestInclude = 16;

// What each case of the escape switch stores, in case order; any other case
// stores the escaped character itself.
constexpr char kEscapeCases[] = {'\n', '\'', '"', '\\'};

bool blank(u8 c) { return i8(c) <= 32; }

struct At {
  const Machine& m;
  Ptr reader;
  Ptr position() const { return get(m, reader, R::position); }
  Ptr end() const { return get(m, reader, R::end); }
  bool more() const { return position() < end(); }
  u8 here() const { return m.u8(position()); }
};

void advance(Machine& m, Ptr reader, u32 n = 1) { set(m, reader, R::position, get(m, reader, R::position) + n); }

// The character an escape at the position stores; the position is on the
// escaped character.
u8 escaped(const Machine& m, u8 c, Address index_table) {
  if (u8(c - 0x22) >= 0x51) return c;
  const u8 which = m.u8(index_table + (c - 0x22));
  return which < sizeof kEscapeCases ? u8(kEscapeCases[which]) : c;
}

void print_developer(Machine& m, Address caller, Address format, auto... args) {
  engine_print_developer(m, caller, format, args...);
}

Ptr name_of(Ptr reader) { return R::name.at(reader); }

// Nesting of includes being opened, so that a file that includes itself
// cannot recurse without end.
// Included readers whose first directives are being read, with their
// depth: they learn their includer only after that.
std::vector<std::pair<Ptr, int>> opening_includes;
struct OpeningInclude {
  OpeningInclude(Ptr child, int depth) { opening_includes.emplace_back(child, depth); }
  ~OpeningInclude() { opening_includes.pop_back(); }
};

// How many readers include this one, counted along the chain of includers
// (not the calls in progress: a file's later include directives are read
// after the directive that opened it has returned).
int include_depth_of(const Machine& m, Ptr reader) {
  int depth = 0;
  for (Ptr r = reader; depth <= kDeepestInclude; ++depth) {
    for (auto it = opening_includes.rbegin(); it != opening_includes.rend(); ++it)
      if (it->first == r) return depth + it->second;
    r = get(m, r, R::parent);
    if (r == 0) return depth;
  }
  return depth;
}

void copy_bounded(Machine& m, Ptr to, Ptr from, u32 size) {
  crt::write_text(m, to, crt::read_text(m, from, size - 1), true);
}

}  // namespace

GUEST_THISCALL(0x452600, reader_construct, Ptr, (Ptr reader)) {
  set(m, reader, R::end_reached, 0);
  set(m, reader, R::unget, 0);
  set(m, reader, R::include_child, 0u);
  set(m, reader, R::parent, 0u);
  set(m, reader, R::position, 0u);
  set(m, reader, R::end, 0u);
  set(m, reader, R::macro_count, 0);
  set(m, reader, R::line, 0);
  set(m, reader, R::owns_text, 0);
  set(m, reader, R::text, 0u);
  for (u32 i = 0; i < 256; ++i) m.set_u8(R::token.at(reader) + i, 0);
  return reader;
}

GUEST_THISCALL(0x4525f0, reader_destroy, void, (Ptr reader)) { call(m, reader_close, reader); }

GUEST_THISCALL(0x452650, reader_close, void, (Ptr reader)) {
  call(m, reader_close_include, reader);
  const Ptr text = get(m, reader, R::text);
  if (get(m, reader, R::owns_text) != 0 && text != 0) routines::call_routine<void>(m, self, tagmem_free().address, text);
  set(m, reader, R::text, 0u);
  set(m, reader, R::position, 0u);
  set(m, reader, R::end, 0u);
  set(m, reader, R::line, 0);
  set(m, reader, R::end_reached, 0);
  set(m, reader, R::owns_text, 0);
  set(m, reader, R::unget, 0);
  set(m, reader, R::macro_count, 0);
  for (u32 i = 0; i < 256; ++i) m.set_u8(R::token.at(reader) + i, 0);
}

GUEST_THISCALL(0x4526c0, reader_line_number, i32, (Ptr reader)) { return get(m, reader, R::line); }

GUEST_THISCALL(0x4526d0, reader_rewind, void, (Ptr reader)) {
  call(m, reader_close_include, reader);
  set(m, reader, R::macro_count, 0);
  set(m, reader, R::end_reached, 0);
  set(m, reader, R::position, get(m, reader, R::text));
  set(m, reader, R::line, 1);
  set(m, reader, R::unget, 0);
}

GUEST_THISCALL(0x452700, reader_skip_to_line_end, i32, (Ptr reader)) {
  const At at{m, reader};
  while (at.more()) {
    if (at.here() == '\n') return 0;
    advance(m, reader);
  }
  return 1;
}

GUEST_THISCALL(0x452740, reader_check_end, void, (Ptr reader)) {
  if (get(m, reader, R::position) >= get(m, reader, R::end)) {
    set(m, reader, R::end_reached, 1);
    print_developer(m, self, kAtEndMessage, name_of(reader));
  }
}

GUEST_THISCALL(0x452770, reader_skip_blanks, void, (Ptr reader, i32 allow_line_breaks)) {
  call(m, reader_check_end, reader);
  if (get(m, reader, R::end_reached) != 0) return;
  const At at{m, reader};
  while (blank(at.here())) {
    const u8 c = at.here();
    advance(m, reader);
    if (c == '\n') {
      if (allow_line_breaks == 0) {
        print_developer(m, self, kLineBreakMessage, get(m, reader, R::line), name_of(reader));
        return;
      }
      set(m, reader, R::line, get(m, reader, R::line) + 1);
    }
    call(m, reader_check_end, reader);
    if (get(m, reader, R::end_reached) != 0) return;
  }
}

GUEST_THISCALL(0x4527e0, reader_at_comment, i32, (Ptr reader)) {
  const At at{m, reader};
  if (!at.more()) return 0;
  const u8 c = at.here();
  if (c == ';' || c == '#') return 1;
  if (c == '/' && at.position() + 1 < at.end()) {
    const u8 next = m.u8(at.position() + 1);
    return next == '/' || next == '*' ? 1 : 0;
  }
  return 0;
}

GUEST_THISCALL(0x452830, reader_at_block_comment, i32, (Ptr reader)) {
  const At at{m, reader};
  return at.position() + 1 < at.end() && at.here() == '/' && m.u8(at.position() + 1) == '*' ? 1 : 0;
}

GUEST_THISCALL(0x452860, reader_skip_block_comment, void, (Ptr reader)) {
  call(m, reader_check_end, reader);
  if (get(m, reader, R::end_reached) != 0) return;
  const At at{m, reader};
  for (Ptr p = at.position(); p + 1 < at.end(); ++p) {
    if (m.u8(p) == '*' && m.u8(p + 1) == '\\') {
      set(m, reader, R::position, p);
      return;
    }
  }
  set(m, reader, R::position, at.end() - 1);
}

GUEST_THISCALL(0x4528a0, reader_at_directive, i32, (Ptr reader)) {
  const At at{m, reader};
  return at.position() + 1 < at.end() && at.here() == '$' && m.u8(at.position() + 1) != '$' ? 1 : 0;
}

GUEST_THISCALL(0x4528d0, reader_close_include, void, (Ptr reader)) {
  const Ptr child = get(m, reader, R::include_child);
  if (child == 0) return;
  call(m, reader_close, child);
  call(m, reader_destroy, child);
  call(m, crt_operator_delete, child);
  set(m, reader, R::include_child, 0u);
}

GUEST_THISCALL(0x452910, reader_define_macro, void, (Ptr reader, Ptr name, Ptr value)) {
  for (Ptr r = reader; r != 0; r = get(m, r, R::parent)) {
    const i32 count = get(m, r, R::macro_count);
    for (i32 i = 0; i < count; ++i)
      if (call(m, string_icompare, ReaderMacro::name.at(reader_macro(r, i)), name) == 0) return;
    if (count >= kMostMacros) {
      print_developer(m, self, kMacrosFullMessage, 36, name_of(r));
      continue;
    }
    copy_bounded(m, ReaderMacro::name.at(reader_macro(r, count)), name, kFieldBytes);
    copy_bounded(m, ReaderMacro::value.at(reader_macro(r, count)), value, kFieldBytes);
    set(m, r, R::macro_count, count + 1);
  }
}

GUEST_THISCALL(0x4529f0, reader_read_directive, i32, (Ptr reader, i32 allow_line_breaks)) {
  // The fields are read from a terminated copy of at most 255 characters,
  // so that none can outgrow its text or read past the end.
  const StackBuffer source(m, kFieldBytes);
  const StackBuffer fields(m, 4 + 3 * kFieldBytes);
  const Ptr word = fields + 4, name = word + kFieldBytes, value = name + kFieldBytes;
  const At at{m, reader};
  const u32 available = at.end() - at.position();
  const u32 n = available < kFieldBytes - 1 ? available : kFieldBytes - 1;
  for (u32 i = 0; i < n; ++i) m.set_u8(source + i, m.u8(at.position() + i));
  m.set_u8(source + n, 0);
  m.set_u8(word, 0);
  m.set_u8(name, 0);
  m.set_u8(value, 0);
  call(m, crt_sscanf, Ptr(source), kDirectiveFormat, Ptr(fields), word, name, value);

  if (call(m, string_icompare, word, kDefineWord) == 0) {
    call(m, reader_define_macro, reader, name, value);
    call(m, reader_skip_to_line_end, reader);
    call(m, reader_skip_blanks, reader, allow_line_breaks);
    return 1;
  }
  if (call(m, string_icompare, word, kIncludeWord) != 0) return 0;
  call(m, reader_skip_to_line_end, reader);
  call(m, reader_skip_blanks, reader, allow_line_breaks);
  const int depth = include_depth_of(m, reader);
  if (depth >= kDeepestInclude) {
    print_developer(m, self, kIncludesTooDeep.address(), name_of(reader));
    return 1;
  }
  const Ptr child = call(m, crt_operator_new, R::size);
  if (child == 0) return 1;
  call(m, reader_construct, child);
  set(m, reader, R::include_child, child);
  call(m, reader_load_file, child, name, 0);
  {
    const OpeningInclude opening(child, depth + 1);
    call(m, reader_skip_to_token, child, allow_line_breaks);
  }
  for (i32 i = 0; i < get(m, reader, R::macro_count); ++i) {
    const Ptr macro = reader_macro(reader, i);
    call(m, reader_define_macro, child, ReaderMacro::name.at(macro), ReaderMacro::value.at(macro));
  }
  set(m, child, R::parent, reader);
  return 1;
}

GUEST_THISCALL(0x452b40, reader_at_end, i32, (Ptr reader)) {
  return get(m, reader, R::position) >= get(m, reader, R::end) ? 1 : 0;
}

GUEST_THISCALL(0x452b60, reader_find_macro, Ptr, (Ptr reader, Ptr name)) {
  for (i32 i = 0; i < get(m, reader, R::macro_count); ++i)
    if (call(m, string_icompare, ReaderMacro::name.at(reader_macro(reader, i)), name) == 0)
      return ReaderMacro::value.at(reader_macro(reader, i));
  return 0;
}

GUEST_THISCALL(0x452bc0, reader_skip_to_token, void, (Ptr reader, i32 allow_line_breaks)) {
  const auto ended = [&] { return get(m, reader, R::end_reached) != 0; };
  call(m, reader_skip_blanks, reader, allow_line_breaks);
  if (ended()) return;
  while (call(m, reader_at_comment, reader) != 0) {
    if (call(m, reader_at_block_comment, reader) != 0) {
      call(m, reader_skip_block_comment, reader);
    } else {
      call(m, reader_skip_to_line_end, reader);
      call(m, reader_skip_blanks, reader, allow_line_breaks);
    }
    if (ended()) return;
  }
  while (call(m, reader_at_directive, reader) != 0) {
    if (call(m, reader_read_directive, reader, allow_line_breaks) == 0) return;
    if (get(m, reader, R::include_child) != 0 || ended()) return;
  }
}

GUEST_THISCALL(0x452c50, reader_token_available, i32, (Ptr reader, i32 allow_line_breaks)) {
  if (const Ptr child = get(m, reader, R::include_child)) {
    if (call(m, reader_token_available, child, allow_line_breaks) != 0) return 1;
    if (allow_line_breaks == 0 || get(m, child, R::position) < get(m, child, R::end)) return 0;
    call(m, reader_close_include, reader);
  }
  if (get(m, reader, R::unget) != 0) return 1;
  const At at{m, reader};
  if (!at.more()) return 0;
  for (;;) {
    const u8 c = at.here();
    if (blank(c)) {
      if (c == '\n') {
        if (allow_line_breaks == 0) return 0;
        set(m, reader, R::line, get(m, reader, R::line) + 1);
      }
      advance(m, reader);
      if (!at.more()) return 0;
      continue;
    }
    if (call(m, reader_at_comment, reader) == 0) return 1;
    if (call(m, reader_at_block_comment, reader) != 0) call(m, reader_skip_block_comment, reader);
    if (call(m, reader_skip_to_line_end, reader) != 0) return 0;
  }
}

GUEST_THISCALL(0x452d20, reader_unget_token, void, (Ptr reader)) {
  Ptr r = reader;
  while (get(m, r, R::include_child) != 0) r = get(m, r, R::include_child);
  set(m, r, R::unget, 1);
}

namespace {

// Steps shared by both token readers: the include child, a token handed
// back, skipping to the token and the end. Gives the token to return, or 0
// with `current` set to the reader whose position is on the token.
template <class Reread>
Ptr token_prologue(Machine& m, Address caller, Ptr& current, i32 allow_line_breaks, Reread&& reread) {
  for (;;) {
    if (const Ptr child = get(m, current, R::include_child)) {
      const Ptr t = reread(child);
      if (m.u8(t) != 0 || allow_line_breaks == 0 || get(m, child, R::position) < get(m, child, R::end)) return t;
      routines::call_direct(m, caller, reader_close_include, current);
    }
    if (get(m, current, R::unget) != 0) {
      set(m, current, R::unget, 0);
      return R::token.at(current);
    }
    routines::call_direct(m, caller, reader_skip_to_token, current, allow_line_breaks);
    if (const Ptr child = get(m, current, R::include_child)) {
      current = child;
      continue;
    }
    if (get(m, current, R::end_reached) != 0) return kTextEmpty;
    return 0;
  }
}

}  // namespace

GUEST_THISCALL(0x452d40, reader_get_token, Ptr, (Ptr reader, i32 allow_line_breaks)) {
  Ptr current = reader;
  const Ptr early = token_prologue(m, self, current, allow_line_breaks,
                                   [&](Ptr child) { return call(m, reader_get_token, child, allow_line_breaks); });
  if (early != 0) return early;
  const At at{m, current};
  if (at.here() == '"') return call(m, reader_get_quoted_token, current, allow_line_breaks);

  const Ptr token = R::token.at(current);
  u32 n = 0;
  i32 macro_start = -1, macro_end = -1;
  if (!blank(at.here())) {
    for (;;) {
      if (call(m, reader_at_comment, current) != 0) break;
      u8 c = at.here();
      if (c == '\\' && at.position() + 1 < at.end()) {
        advance(m, current);
        c = escaped(m, at.here(), kPlainEscapeIndex);
      } else if (c == '$') {
        (macro_start < 0 ? macro_start : macro_end) = i32(n);
      }
      m.set_u8(token + n++, c);
      advance(m, current);
      if (n == kLongestToken) {
        print_developer(m, self, kLongTokenMessage, get(m, current, R::line), name_of(current));
        break;
      }
      if (!at.more() || blank(at.here())) break;
    }
  }
  m.set_u8(token + n, 0);
  if (macro_start < 0) return token;

  // One macro per token: prefix, name between the dollar signs, rest.
  const std::string text = crt::read_text(m, token, kLongestToken);
  // An escaped NUL byte ends the token's text early: dollar signs past it are not in it.
  if (std::size_t(macro_start) >= text.size()) return token;
  if (macro_end >= 0 && std::size_t(macro_end) >= text.size()) macro_end = -1;
  const std::size_t start = std::size_t(macro_start);
  const std::size_t name_end = macro_end < 0 ? text.size() : std::size_t(macro_end);
  const std::string prefix = text.substr(0, start);
  const std::string rest = macro_end < 0 ? "" : text.substr(name_end + 1);
  const std::string macro = text.substr(start + 1, name_end - start - 1);
  std::string expanded;
  if (macro.empty()) {
    expanded = prefix + "$" + rest;
  } else {
    const StackBuffer name(m, kFieldBytes);
    crt::write_text(m, name, macro, true);
    const Ptr value = call(m, reader_find_macro, current, Ptr(name));
    if (value == 0) return token;
    expanded = prefix + crt::read_text(m, value, kLongestToken) + rest;
  }
  const StackBuffer work(m, kFieldBytes);
  crt::write_text(m, work, expanded.substr(0, kLongestToken), true);
  copy_bounded(m, token, work, kFieldBytes);
  return token;
}

GUEST_THISCALL(0x4530c0, reader_get_quoted_token, Ptr, (Ptr reader, i32 allow_line_breaks)) {
  Ptr current = reader;
  const Ptr early = token_prologue(m, self, current, allow_line_breaks, [&](Ptr child) {
    return call(m, reader_get_quoted_token, child, allow_line_breaks);
  });
  if (early != 0) return early;
  const At at{m, current};
  const Ptr token = R::token.at(current);
  const auto line = [&] { return get(m, current, R::line); };
  if (at.here() != '"') {
    print_developer(m, self, kNoQuoteMessage, line(), name_of(current));
    return token;
  }
  const i32 start_line = line();
  advance(m, current);
  u32 n = 0;
  const auto finish = [&] {
    m.set_u8(token + n, 0);
    return token;
  };
  if (!at.more()) {
    print_developer(m, self, kQuoteEndMessage, start_line, name_of(current));
    return finish();
  }
  if (at.here() == '"') {
    advance(m, current);
    return finish();
  }
  for (;;) {
    u8 c = at.here();
    if (c == '\n') {
      print_developer(m, self, kQuoteLineBreakMessage, line(), name_of(current));
      return finish();
    }
    if (c == '\\' && at.position() + 1 < at.end()) {
      advance(m, current);
      c = escaped(m, at.here(), kQuotedEscapeIndex);
    }
    m.set_u8(token + n++, c);
    advance(m, current);
    if (!at.more()) {
      print_developer(m, self, kQuoteEndMessage, start_line, name_of(current));
      return finish();
    }
    if (n == kLongestToken) {
      print_developer(m, self, kLongQuoteMessage, line(), name_of(current));
      return finish();
    }
    if (at.here() == '"') {
      advance(m, current);
      return finish();
    }
  }
}

GUEST_THISCALL(0x4532f0, reader_get_integer, i32, (Ptr reader, i32 allow_line_breaks)) {
  return call(m, crt_atoi, call(m, reader_get_token, reader, allow_line_breaks));
}

GUEST_THISCALL(0x453310, reader_get_double, double, (Ptr reader, i32 allow_line_breaks)) {
  return call(m, crt_atof, call(m, reader_get_token, reader, allow_line_breaks));
}

GUEST_THISCALL(0x453330, reader_get_float, double, (Ptr reader, i32 allow_line_breaks)) {
  return call(m, reader_get_double, reader, allow_line_breaks);
}

GUEST_THISCALL(0x453340, reader_load_text, void, (Ptr reader, Ptr text, i32 length, Ptr name)) {
  call(m, reader_close, reader);
  set(m, reader, R::text, text);
  call(m, reader_rewind, reader);
  set(m, reader, R::end, get(m, reader, R::position) + u32(length));
  set(m, reader, R::length, length);
  copy_bounded(m, name_of(reader), name, kFieldBytes);
}

GUEST_THISCALL(0x453390, reader_load_file, i32, (Ptr reader, Ptr file_name, i32 quiet)) {
  call(m, reader_close, reader);
  const StackBuffer loaded(m, 4);
  m.set_u32(loaded, 0);
  const i32 length = routines::call_routine<i32>(m, self, kVfsLoadFile, file_name, Ptr(loaded), quiet);
  if (length < 0) {
    if (quiet == 0) print_developer(m, self, kUnreadableMessage, file_name);
    return 0;
  }
  const Ptr copy = routines::call_routine<Ptr>(m, self, tagmem_alloc_zeroed().address, length);
  for (i32 i = 0; i < length; ++i) m.set_u8(copy + u32(i), m.u8(m.u32(loaded) + u32(i)));
  routines::call_routine<void>(m, self, kVfsReleaseLoadedFile, m.u32(loaded));
  call(m, reader_load_text, reader, copy, length, file_name);
  set(m, reader, R::owns_text, 1);
  return get(m, reader, R::end_reached) == 0 ? 1 : 0;
}

}  // namespace engine
