// Whole-block copies and fills of guest memory for translated code that
// moves records, with the C library's overlap rule.
#pragma once

#include <cstring>

#include "cpu/guest.h"

namespace engine::guest_bytes {

inline void copy_bytes(guest::Machine& m, guest::Ptr to, guest::Ptr from, guest::u32 bytes) {
  if (bytes != 0) std::memmove(m.ptr(to), m.ptr(from), bytes);
}
inline void fill_bytes(guest::Machine& m, guest::Ptr at, guest::u8 value, guest::u32 bytes) {
  if (bytes != 0) std::memset(m.ptr(at), value, bytes);
}

}  // namespace engine::guest_bytes
