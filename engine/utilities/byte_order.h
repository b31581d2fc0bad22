// Conversions from the byte order of the engine's files to the machine's,
// through a table of routines filled at start-up.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

inline constexpr Address kByteOrderTable = 0xa9ff60;  // eight routine addresses
inline constexpr Address kBigEndianHost = 0xaa0380;

// Slots of the table.
enum ByteOrderSlot : u32 {
  kLittleFloat = 0,
  kBig16Wide = 1,
  kBigFloat = 2,
  kLittle32 = 3,
  kLittle16 = 4,
  kLittle16Second = 5,
  kBig16 = 6,
  kBig32 = 7,
};

GUEST_DECLARE(0x43d330, byteorder_be16, Cdecl, u32, (u16));
GUEST_DECLARE(0x43d350, byteorder_le16, Cdecl, u32, (u16));
GUEST_DECLARE(0x43d370, byteorder_le32, Cdecl, u32, (u32));
GUEST_DECLARE(0x43d390, byteorder_le_float, Cdecl, double, (float));
GUEST_DECLARE(0x43d3b0, byteorder_le16_wide, Cdecl, u32, (u16));
GUEST_DECLARE(0x43d3d0, byteorder_swap16, Cdecl, u32, (u16));
GUEST_DECLARE(0x43d410, byteorder_swap16_wide, Cdecl, u32, (u32));
GUEST_DECLARE(0x43d460, byteorder_keep16, Cdecl, u32, (u16));
GUEST_DECLARE(0x43d470, byteorder_swap32, Cdecl, u32, (u32));
GUEST_DECLARE(0x43d4f0, byteorder_keep32, Cdecl, u32, (u32));
GUEST_DECLARE(0x43d500, byteorder_swap_float, Cdecl, double, (float));
GUEST_DECLARE(0x43d530, byteorder_keep_float, Cdecl, double, (float));
GUEST_DECLARE(0x43d540, byteorder_init, Cdecl, void, ());

}  // namespace engine
