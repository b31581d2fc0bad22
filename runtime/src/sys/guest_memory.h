// The guest's flat 32-bit address space: one 4 GiB reservation in which
// guest address A is the host byte at base + A. Untouched memory reads as
// zero. A guard area above the top keeps accesses that start in the last
// bytes below 4 GiB inside the reservation: multi-byte reads and writes of
// guest code, and the OpenGL driver reading or writing an image through a
// guest pointer near the top (the guard holds the largest image a driver
// transfers in one call, 16384 x 16384 pixels of 16 bytes).
#pragma once

#include <cstdint>

namespace sys {

inline constexpr std::uint64_t kGuestSpaceSize = 0x1'0000'0000ull;
inline constexpr std::uint64_t kGuestGuardSize = 0x1'0000'0000ull;
inline constexpr std::uint64_t kGuestGranule = 0x10000;

class GuestMemory {
 public:
  // Reserves the space; the run stops with "couldn't reserve the game's
  // memory" when that fails.
  GuestMemory();
  ~GuestMemory();
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  std::uint8_t* base() const { return base_; }

 private:
  std::uint8_t* base_ = nullptr;
};

// The base of the most recent reservation of the process (what the
// fault handler serves), or nullptr.
std::uint8_t* guest_memory_base();

}  // namespace sys
