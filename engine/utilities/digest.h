// MD4 digests with their fold into one 32-bit checksum, the name hash of
// the file and shader tables, the growable array's release and the
// engine's do-nothing routine.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct Md4Context : Record<88> {
  static constexpr Field<u32, 0, 4> state{};
  static constexpr Field<u32, 16, 2> bit_count{};  // low word first
  static constexpr Field<u8, 24, 64> block{};
};

inline constexpr Address kMd4Padding = 0x4e5ec4;  // 0x80, then 63 zero bytes

// The widget library's growable array.
struct GrowableArray : Record<12> {
  static constexpr Field<u32, 0> data{};
  static constexpr Field<i32, 4> count{};
  static constexpr Field<i32, 8> capacity{};
};

inline constexpr u32 kNameHashBuckets = 1024;

GUEST_DECLARE(0x438520, md4_init, Cdecl, void, (Ptr));
GUEST_DECLARE(0x438550, md4_update, Cdecl, void, (Ptr, Ptr, u32));
GUEST_DECLARE(0x438610, md4_final, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x438680, md4_transform, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x438cf0, md4_encode, Cdecl, void, (Ptr, Ptr, u32));
GUEST_DECLARE(0x438d40, md4_decode, Cdecl, void, (Ptr, Ptr, u32));
GUEST_DECLARE(0x438d90, md4_fold_checksum, Cdecl, u32, (Ptr, i32));

GUEST_DECLARE(0x47a650, file_name_hash, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x49a160, array_free, Thiscall, void, (Ptr));
GUEST_DECLARE(0x4392c0, engine_empty_routine, Cdecl, void, ());

}  // namespace engine
