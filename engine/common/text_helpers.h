// Small host-side helpers of the common core's translated code.
#pragma once

#include "cpu/guest.h"
#include "shared/crt/strings.h"

namespace engine::core_text {

using namespace guest;

// Byte-for-byte equality of two guest texts.
inline bool equal(const Machine& m, Ptr a, Ptr b) {
  for (;; ++a, ++b) {
    const u8 ca = m.u8(a), cb = m.u8(b);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Whether the first `count` bytes of `text` equal those of `prefix`
// (texts shorter than that compare up to their ends).
inline bool starts_with(const Machine& m, Ptr text, Ptr prefix, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const u8 a = m.u8(text + i), b = m.u8(prefix + i);
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

// The C locale's toupper.
inline i32 upper(i32 c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Copies at most size - 1 bytes of `source` to `destination` and ends it;
// returns the length kept.
inline u32 copy_cut(Machine& m, Ptr destination, Ptr source, u32 size) {
  u32 i = 0;
  for (; i + 1 < size; ++i) {
    const u8 c = m.u8(source + i);
    if (c == 0) break;
    m.set_u8(destination + i, c);
  }
  m.set_u8(destination + i, 0);
  return i;
}

// Appends `source` to the text in `destination` of `size` bytes, cutting
// what does not fit.
inline void append_cut(Machine& m, Ptr destination, Ptr source, u32 size) {
  const u32 length = crt::text_length(m, destination, size);
  if (length + 1 >= size) return;
  copy_cut(m, destination + length, source, size - length);
}

}  // namespace engine::core_text
