// Bounded copies and appends, case-insensitive comparison, formatting into a
// bounded destination or a rotating static buffer, colour-code removal and
// the small path operations. Only '/' separates path parts here.
#include "engine/text/strings.h"

#include <algorithm>

#include "engine/common/core_services.h"
#include "engine/text/text_format.h"
#include "shared/crt/strings.h"

namespace engine {

namespace {

const Literal kNullSource{"A bounded copy was given no source text."};
const Literal kBadSize{"A bounded copy was given a size below 1."};
const Literal kAppendOverflow{"A bounded append found its destination already past its size."};
const Literal kFormatCut{"Formatted text of %i characters was cut to fit %i bytes.\n"};
const Literal kNoExtension{""};
const Literal kTextThenExtension{"%s%s"};

const GlobalI32 kRotatingCounter{kRotatingFormatCounter};

bool is_upper(i32 c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(i32 c) { return c >= 'a' && c <= 'z'; }

}  // namespace

Address bounded_copy_null_source_message() { return kNullSource.address(); }
Address bounded_copy_bad_size_message() { return kBadSize.address(); }
Address bounded_append_overflow_message() { return kAppendOverflow.address(); }
Address bounded_format_cut_message() { return kFormatCut.address(); }

GUEST_CDECL(0x43dd10, string_copy_bounded, void, (Ptr destination, Ptr source, i32 size)) {
  if (source == 0) com_error(m, self, kErrorFatal, kNullSource.address());
  if (size < 1) com_error(m, self, kErrorFatal, kBadSize.address());
  crt::strncpy(m, destination, source, u32(size - 1));
  m.set_u8(destination + u32(size - 1), 0);
}

GUEST_CDECL(0x43dc70, string_append_bounded, void, (Ptr destination, i32 size, Ptr source)) {
  const u32 length = crt::text_length(m, destination);
  if (i64(length) >= i64(size)) com_error(m, self, kErrorFatal, kAppendOverflow.address());
  crt::strncpy(m, destination + length, source, u32(size - 1) - length);
  m.set_u8(destination + u32(size - 1), 0);
}

GUEST_CDECL(0x43dd60, string_icompare_n, i32, (Ptr a, Ptr b, i32 count)) {
  u32 remaining = u32(count);  // a negative count never reaches 0
  for (;; ++a, ++b) {
    i32 ca = i8(m.u8(a));
    i32 cb = i8(m.u8(b));
    if (remaining-- == 0) return 0;
    if (ca != cb) {
      // Folding is to upper case, so "[\]^_`" order after every letter.
      if (is_lower(ca)) ca -= 'a' - 'A';
      if (is_lower(cb)) cb -= 'a' - 'A';
      if (ca < cb) return -1;
      if (ca > cb) return 1;
    }
    if (ca == 0) return 0;
  }
}

GUEST_CDECL(0x43de00, string_icompare, i32, (Ptr a, Ptr b)) { return call(m, string_icompare_n, a, b, 99999); }

GUEST_CDECL(0x43dcd0, string_to_lower, Ptr, (Ptr text)) {
  for (Ptr p = text;; ++p) {
    const u8 c = m.u8(p);
    if (c == 0) break;
    if (is_upper(c)) m.set_u8(p, u8(c + ('a' - 'A')));
  }
  return text;
}

GUEST_CDECL(0x43de20, string_format_bounded, void, (Ptr destination, i32 size, Ptr format, VarArgs args)) {
  StackBuffer temporary(m, kBoundedFormatTemporary);
  // Text that would not fit the temporary is cut there, never written past it.
  const i64 length = format_cut(m, temporary, kBoundedFormatTemporary, format, args);
  if (length >= size) engine_print(m, self, kFormatCut.address(), i32(std::min<i64>(length, INT32_MAX)), size);
  if (size < 1) return;  // nowhere to put even the terminator
  crt::strncpy(m, destination, temporary, u32(size - 1));
  m.set_u8(destination + u32(size - 1), 0);
}

GUEST_CDECL(0x43d610, string_format_rotating, Ptr, (Ptr format, VarArgs args)) {
  const i32 counter = kRotatingCounter(m);
  const Ptr buffer = kRotatingFormatBuffers + kRotatingFormatSize * u32(counter & 1);
  kRotatingCounter.set(m, counter + 1);
  format_cut(m, buffer, kRotatingFormatSize, format, args);
  return buffer;
}

GUEST_CDECL(0x43df10, string_strip_color_codes, Ptr, (Ptr text)) {
  Ptr read = text, write = text;
  for (;; ++read) {
    const u8 c = m.u8(read);
    if (c == 0) break;
    const u8 next = m.u8(read + 1);
    if (c == '^' && next != 0 && next != '^') {
      ++read;  // the code's second character
      continue;
    }
    if (i8(c) >= 0x20 && i8(c) <= 0x7e) m.set_u8(write++, c);
  }
  m.set_u8(write, 0);
  return text;
}

GUEST_CDECL(0x43d1a0, path_file_part, Ptr, (Ptr path)) {
  Ptr part = path;
  for (Ptr p = path; m.u8(p) != 0; ++p)
    if (m.u8(p) == '/') part = p + 1;
  return part;
}

GUEST_CDECL(0x43d1e0, path_remove_extension, void, (Ptr path, Ptr destination)) {
  u32 i = 0;
  for (u8 c; (c = m.u8(path + i)) != 0 && c != '.'; ++i) m.set_u8(destination + i, c);
  m.set_u8(destination + i, 0);
}

GUEST_CDECL(0x43d220, path_extension, Ptr, (Ptr path)) {
  Ptr p = path;
  while (m.u8(p) != 0 && m.u8(p) != '.') ++p;
  if (m.u8(p) == 0) return kNoExtension.address();
  ++p;
  u32 n = 0;
  for (u8 c; n < 7 && (c = m.u8(p + n)) != 0; ++n) m.set_u8(kExtensionBuffer + n, c);
  m.set_u8(kExtensionBuffer + n, 0);
  return kExtensionBuffer;
}

GUEST_CDECL(0x43d2b0, path_add_missing_extension, void, (Ptr path, i32 size, Ptr extension)) {
  // Backwards from the last character; the first one is never tested, and
  // an empty path has nothing to scan.
  for (u32 i = crt::text_length(m, path); i-- > 1;) {
    const u8 c = m.u8(path + i);
    if (c == '/') break;
    if (c == '.') return;
  }
  StackBuffer copy(m, 64);
  call(m, string_copy_bounded, copy, path, 64);
  call(m, string_format_bounded, path, size, kTextThenExtension.address(), Ptr(copy), extension);
}

GUEST_CDECL(0x43deb0, path_to_forward_slashes, void, (Ptr path)) {
  if (path == 0) return;
  const u32 length = crt::text_length(m, path);
  for (u32 i = 0; i < length; ++i)
    if (m.u8(path + i) == '\\') m.set_u8(path + i, '/');
}

}  // namespace engine
