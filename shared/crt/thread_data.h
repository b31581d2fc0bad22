// The runtime's per-thread data block and what lives in it: the random
// generator's seed, strtok's position and the buffers of the time routines.
// The game runs its guest code on one thread, so each module has one block,
// made on first use.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

struct ThreadData : Record<0x40> {
  static constexpr Field<i32, 0x08> error_number{};
  static constexpr Field<u32, 0x14> seed{};
  static constexpr Field<u32, 0x18> token{};            // where strtok goes on
  static constexpr Field<u32, 0x30> asctime_buffer{};   // 26 bytes, made on first use
  static constexpr Field<u32, 0x34> time_buffer{};      // struct tm, made on first use
};

inline constexpr u32 kInitialSeed = 1;

// The block; its seed starts at 1.
Ptr thread_data(Machine& m, const Profile& p);

// One draw: seed = seed x 214013 + 2531011, result (seed >> 16) & 0x7fff.
i32 rand_next(Machine& m, const Profile& p);
void rand_seed(Machine& m, const Profile& p, u32 seed);

// The next token of `text` (0: go on where the last call stopped) between
// the delimiter bytes; 0 when none is left.
Ptr strtok(Machine& m, const Profile& p, Ptr text, Ptr delimiters);

}  // namespace crt
