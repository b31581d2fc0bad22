// Seeded random numbers, the signed-byte clamp, colour packing and the
// lookup of sound-state names.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

inline constexpr Address kAudioStateNames = 0x4ebbe0;  // 16 names of 16 bytes
inline constexpr u32 kAudioStateCount = 16;
inline constexpr u32 kAudioStateStride = 16;

GUEST_DECLARE(0x43bb80, random_next, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x43bba0, random_fraction, Cdecl, double, (Ptr));
GUEST_DECLARE(0x43bbd0, clamp_signed_byte, Cdecl, u32, (i32));
GUEST_DECLARE(0x43bbf0, color_pack_rgb, Cdecl, u32, (float, float, float));
GUEST_DECLARE(0x43bc30, color_pack_rgba, Cdecl, u32, (float, float, float, float));
GUEST_DECLARE(0x43bc90, color_normalize, Cdecl, double, (Ptr, Ptr));
GUEST_DECLARE(0x43d110, audio_state_find, Cdecl, i32, (Ptr));

}  // namespace engine
