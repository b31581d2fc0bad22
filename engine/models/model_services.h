// What the model code shares: its memory tag, the developer level and the
// reading of stored words. The file system routines it reaches by address
// are in file_routines.h.
#pragma once

#include "cpu/guest.h"
#include "engine/common/engine_routines.h"
#include "engine/utilities/byte_order.h"

namespace engine {

using namespace guest;

// The memory tag of everything the model code allocates.
inline constexpr i32 kModelTag = 7;

// The integer value of the developer variable; 0 before it exists.
inline i32 developer_level(const Machine& m) {
  const Ptr record = m.u32(kCvarDeveloper);
  return record == 0 ? 0 : m.i32(record + kCvarInteger);
}

inline bool big_endian_host(const Machine& m) { return m.i32(kBigEndianHost) != 0; }

// A 32-bit value of a file as stored (little-endian), read in host order.
inline i32 stored_i32(const Machine& m, Ptr at) {
  const u32 v = m.u32(at);
  return i32(big_endian_host(m) ? __builtin_bswap32(v) : v);
}

}  // namespace engine
