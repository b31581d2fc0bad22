#include "shared/crt/strings.h"

#include <algorithm>
#include <cstring>

namespace crt {

u32 text_length(const Machine& m, Ptr text, u64 limit) {
  const u32 span = room(text, limit);
  const void* end = std::memchr(m.ptr(text), 0, span);
  return end ? static_cast<u32>(static_cast<const u8*>(end) - m.ptr(text)) : span;
}

bool same_text(const Machine& m, Ptr a, Ptr b) {
  for (;; ++a, ++b) {
    if (m.u8(a) != m.u8(b)) return false;
    if (m.u8(a) == 0) return true;
  }
}

u32 text_length(const Machine& m, Ptr text) { return text_length(m, text, kSpaceTop); }

std::string read_text(const Machine& m, Ptr text) {
  return std::string(reinterpret_cast<const char*>(m.ptr(text)), text_length(m, text));
}

std::string read_text(const Machine& m, Ptr text, u32 limit) {
  return std::string(reinterpret_cast<const char*>(m.ptr(text)), text_length(m, text, limit));
}

u32 write_text(Machine& m, Ptr at, std::string_view bytes, bool terminate) {
  const u32 n = room(at, bytes.size());
  std::memcpy(m.ptr(at), bytes.data(), n);
  if (terminate && n == bytes.size() && u64(at) + n < kSpaceTop) m.set_u8(at + n, 0);
  return n;
}

Ptr strchr(const Machine& m, Ptr text, i32 c) {
  const u8 wanted = static_cast<u8>(c);
  const u32 length = text_length(m, text);
  if (wanted == 0) return u64(text) + length < kSpaceTop ? text + length : 0;
  const void* hit = std::memchr(m.ptr(text), wanted, length);
  return hit ? text + static_cast<u32>(static_cast<const u8*>(hit) - m.ptr(text)) : 0;
}

Ptr strrchr(const Machine& m, Ptr text, i32 c) {
  const u8 wanted = static_cast<u8>(c);
  const u32 length = text_length(m, text);
  if (wanted == 0) return u64(text) + length < kSpaceTop ? text + length : 0;
  for (u32 i = length; i-- > 0;)
    if (m.u8(text + i) == wanted) return text + i;
  return 0;
}

Ptr strstr(const Machine& m, Ptr text, Ptr part) {
  const u32 n = text_length(m, part);
  if (n == 0) return text;
  const std::string_view haystack(reinterpret_cast<const char*>(m.ptr(text)), text_length(m, text));
  const std::size_t at = haystack.find(std::string_view(reinterpret_cast<const char*>(m.ptr(part)), n));
  return at == std::string_view::npos ? 0 : text + static_cast<u32>(at);
}

Ptr strncpy(Machine& m, Ptr destination, Ptr source, u32 count) {
  // Byte by byte and forward, as the guest's loop copies overlapping texts.
  u32 i = 0;
  const u32 limit = room(destination, count);
  for (; i < limit && u64(source) + i < kSpaceTop; ++i) {
    const u8 c = m.u8(source + i);
    m.set_u8(destination + i, c);
    if (c == 0) break;
  }
  for (; i < limit; ++i) m.set_u8(destination + i, 0);
  return destination;
}

i32 strncmp(const Machine& m, Ptr a, Ptr b, u32 count) {
  if (count == 0) return 0;
  u32 i = 0;
  const u64 last = std::min<u64>({u64(count) - 1, kSpaceTop - 1 - a, kSpaceTop - 1 - b});
  while (i < last && m.u8(a + i) != 0 && m.u8(a + i) == m.u8(b + i)) ++i;
  return i32(m.u8(a + i)) - i32(m.u8(b + i));
}

namespace {
i32 compare_folded(const Machine& m, Ptr a, Ptr b, u64 count) {
  const u64 limit = std::min<u64>({count, kSpaceTop - a, kSpaceTop - b});
  for (u64 i = 0; i < limit; ++i) {
    const i32 x = lower_case(m.u8(a + u32(i))), y = lower_case(m.u8(b + u32(i)));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}
}  // namespace

i32 stricmp(const Machine& m, Ptr a, Ptr b) { return compare_folded(m, a, b, kSpaceTop); }

i32 strnicmp(const Machine& m, Ptr a, Ptr b, u32 count) { return compare_folded(m, a, b, count); }

Ptr memmove(Machine& m, Ptr destination, Ptr source, u32 count) {
  const u32 n = std::min(room(destination, count), room(source, count));
  std::memmove(m.ptr(destination), m.ptr(source), n);
  return destination;
}

}  // namespace crt
