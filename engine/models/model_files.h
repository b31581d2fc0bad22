// Skeletal model files ("SKL "), skeletal animation files ("SKAN") and
// animated mesh files ("TAN "), as stored and as held in memory: each file
// is one tagged block used in place, and two static caches hand out the
// index of a file's entry as its handle.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// ---------------------------------------------------------------------------
// Skeletal model file

inline constexpr u32 kSklIdent = 0x204c4b53;  // "SKL "
inline constexpr u32 kSklVersion = 3;
inline constexpr i32 kMostBones = 100;

struct SkeletalModelFile : Record<92> {
  static constexpr Field<u32, 0> ident{};
  static constexpr Field<u32, 4> version{};
  static constexpr Field<char, 8, 64> name{};
  static constexpr Field<i32, 72> surface_count{};
  static constexpr Field<i32, 76> bone_count{};
  static constexpr Field<i32, 80> bones_offset{};
  static constexpr Field<i32, 84> surfaces_offset{};
  static constexpr Field<i32, 88> value_88{};
};

struct SkeletalBone : Record<72> {
  static constexpr Field<i32, 0> parent{};
  static constexpr Field<i32, 4> layer_flag{};
  static constexpr Field<char, 8, 64> name{};
};

struct SkeletalSurface : Record<96> {
  static constexpr Field<i32, 0> ident{};
  static constexpr Field<char, 4, 64> name{};
  static constexpr Field<i32, 68> triangle_count{};
  static constexpr Field<i32, 72> vertex_count{};
  static constexpr Field<i32, 76> lod_min_vertices{};
  static constexpr Field<i32, 80> triangles_offset{};
  static constexpr Field<i32, 84> vertices_offset{};
  static constexpr Field<i32, 88> collapse_map_offset{};
  static constexpr Field<i32, 92> end_offset{};
};

struct SkeletalVertex : Record<24> {
  static constexpr Field<float, 0, 3> normal{};
  static constexpr Field<float, 12, 2> tex_coords{};
  static constexpr Field<i32, 20> weight_count{};
};

struct SkeletalWeight : Record<20> {
  static constexpr Field<i32, 0> bone{};
  static constexpr Field<float, 4> weight{};
  static constexpr Field<float, 8, 3> offset{};
};

// ---------------------------------------------------------------------------
// Skeletal animation file

inline constexpr u32 kSkanIdent = 0x4e414b53;  // "SKAN"
inline constexpr u32 kSkanVersion = 3;

struct SkeletalAnimationFile : Record<108> {
  static constexpr Field<u32, 0> ident{};
  static constexpr Field<u32, 4> version{};
  static constexpr Field<char, 8, 64> name{};
  static constexpr Field<i32, 76> frame_count{};
  static constexpr Field<i32, 80> bone_count{};
  static constexpr Field<float, 84> frame_time{};
  static constexpr Field<float, 88> value_88{};
  static constexpr Field<float, 92, 3> total_delta{};
  static constexpr Field<i32, 104> frames_offset{};
};

struct SkeletalAnimationFrame : Record<40> {
  static constexpr Field<float, 0, 3> mins{};
  static constexpr Field<float, 12, 3> maxs{};
  static constexpr Field<float, 24> radius{};
  static constexpr Field<float, 28, 3> delta{};
};

struct SkanBoneKey : Record<16> {
  static constexpr Field<i16, 0, 4> rotation{};
  static constexpr Field<i16, 8, 3> position{};
};

// Bytes of one frame of a skeletal animation with `bone_count` keys.
inline constexpr u32 skan_frame_size(i32 bone_count) { return 40 + 16 * u32(bone_count); }

// ---------------------------------------------------------------------------
// Animated mesh file

inline constexpr u32 kTanIdent = 0x204e4154;  // "TAN "
inline constexpr u32 kTanVersion = 2;
inline constexpr i32 kTagSlots = 16;

struct AnimatedMeshFile : Record<176> {
  static constexpr Field<u32, 0> ident{};
  static constexpr Field<u32, 4> version{};
  static constexpr Field<char, 8, 64> name{};
  static constexpr Field<i32, 72> frame_count{};
  static constexpr Field<i32, 76> tag_count{};
  static constexpr Field<i32, 80> surface_count{};
  static constexpr Field<float, 84> frame_time{};
  static constexpr Field<float, 88, 3> total_delta{};
  static constexpr Field<i32, 100> frames_offset{};
  static constexpr Field<i32, 104> surfaces_offset{};
  static constexpr Field<i32, 108, 16> tag_offsets{};
  static constexpr Field<i32, 172> value_172{};
};

struct AnimatedMeshFrame : Record<68> {
  static constexpr Field<float, 0, 3> mins{};
  static constexpr Field<float, 12, 3> maxs{};
  static constexpr Field<float, 24, 3> vector_24{};
  static constexpr Field<float, 36, 3> vector_36{};
  static constexpr Field<float, 48, 3> delta{};
  static constexpr Field<float, 60> radius{};
  static constexpr Field<float, 64> value_64{};
};

// A tag's name, then one orientation per frame.
inline constexpr u32 kTagNameBytes = 64;

struct AnimatedMeshSurface : Record<104> {
  static constexpr Field<i32, 0> ident{};
  static constexpr Field<char, 4, 64> name{};
  static constexpr Field<i32, 68> frame_count{};
  static constexpr Field<i32, 72> vertex_count{};
  static constexpr Field<i32, 76> lod_min_vertices{};
  static constexpr Field<i32, 80> triangle_count{};
  static constexpr Field<i32, 84> triangles_offset{};
  static constexpr Field<i32, 88> collapse_map_offset{};
  static constexpr Field<i32, 92> tex_coords_offset{};
  static constexpr Field<i32, 96> vertices_offset{};
  static constexpr Field<i32, 100> end_offset{};
};

// The position and axes of a bone or tag.
struct TagOrientation : Record<48> {
  static constexpr Field<float, 0, 3> origin{};
  static constexpr Field<float, 12, 9> axis{};  // three rows
};

// ---------------------------------------------------------------------------
// The caches

struct FileCacheEntry : Record<108> {
  static constexpr Field<char, 0, 96> name{};
  static constexpr Field<u32, 96> header{};
  static constexpr Field<i32, 100> length{};
  static constexpr Field<i32, 104> ref_count{};
};

inline constexpr u32 kLongestCachedName = 95;

inline constexpr Address kSkeletonCache = 0x70e1b0;
inline constexpr i32 kSkeletonCacheEntries = 1024;
inline constexpr Address kSkeletonCacheHighestHandle = 0x4edb14;
inline constexpr Address kSkeletonCacheLoadedCount = 0x7291b0;

inline constexpr Address kAnimationCache = 0x6dd3b0;
inline constexpr i32 kAnimationCacheEntries = 1500;
inline constexpr Address kAnimCacheHighestHandle = 0x4edb18;
inline constexpr Address kAnimCacheLoadedCount = 0x7291b4;

inline constexpr Ptr skeleton_entry(i32 handle) { return kSkeletonCache + FileCacheEntry::size * u32(handle); }
inline constexpr Ptr animation_entry(i32 handle) { return kAnimationCache + FileCacheEntry::size * u32(handle); }

// The developer print of the model code.
GUEST_DECLARE(0x4493e0, model_print_developer, Cdecl, void, (Ptr, VarArgs));

GUEST_DECLARE(0x44a290, skeleton_register, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x44a160, skeleton_get_header, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x44a1b0, skeleton_release, Cdecl, void, (i32));
GUEST_DECLARE(0x44a220, skeleton_find, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x44a270, skeleton_find_free, Cdecl, Ptr, ());
GUEST_DECLARE(0x449fd0, skl_file_load, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x449d80, skl_byte_swap, Cdecl, void, (Ptr));

GUEST_DECLARE(0x449ce0, anim_cache_register, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x449c90, anim_cache_get_header, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x4494b0, anim_cache_release, Cdecl, void, (i32));
GUEST_DECLARE(0x449440, anim_cache_find, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x449490, anim_cache_find_free, Cdecl, Ptr, ());
GUEST_DECLARE(0x449bb0, anim_file_load, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x449b00, skan_file_prepare, Cdecl, i32, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x449a10, tan_file_prepare, Cdecl, i32, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x4498c0, skan_byte_swap, Cdecl, void, (Ptr));
GUEST_DECLARE(0x449520, tan_byte_swap, Cdecl, void, (Ptr));

}  // namespace engine
