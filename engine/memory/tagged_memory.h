// The engine's tagged memory: every heap block belongs to a tag, whose
// blocks are kept in one list so that an owner's memory goes in one call.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// Header of a block (and the layout of each tag's list head).
struct TaggedBlock : Record<16> {
  static constexpr Field<u32, 0> total_size{};  // whole block: header, data, padding, trailer
  static constexpr Field<u32, 4> prev{};
  static constexpr Field<u32, 8> next{};
  static constexpr Field<u32, 12> guard{};
};

inline constexpr u32 kTagGuard = 0x000facc2;
inline constexpr Address kTagHeads = 0x6630f8;  // 13 heads of 16 bytes
inline constexpr i32 kTagCount = 13;
inline constexpr Address tag_head(u32 tag) { return kTagHeads + TaggedBlock::size * tag; }

// Tags the engine allocates with.
inline constexpr i32 kTagGeneral = 1;
inline constexpr i32 kTagCollisionMap = 10;
inline constexpr i32 kTagFile = 12;

GUEST_DECLARE(0x439200, tagmem_init, Cdecl, void, ());
GUEST_DECLARE(0x438eb0, tagmem_alloc, Cdecl, Ptr, (i32, i32));
GUEST_DECLARE(0x438de0, tagmem_free, Cdecl, void, (Ptr));
GUEST_DECLARE(0x438e60, tagmem_free_tag, Cdecl, void, (i32));
GUEST_DECLARE(0x438f50, tagmem_check_all, Cdecl, void, ());
GUEST_DECLARE(0x439020, tagmem_print_statistics, Cdecl, void, ());
GUEST_DECLARE(0x439240, tagmem_shutdown, Cdecl, void, ());
GUEST_DECLARE(0x4392e0, tagmem_alloc_zeroed, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x439260, tagmem_alloc_map, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x439290, tagmem_free_map, Cdecl, void, ());
GUEST_DECLARE(0x4392a0, tagmem_alloc_file, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x4392b0, tagmem_free_for_cgame, Cdecl, void, (Ptr));

}  // namespace engine
