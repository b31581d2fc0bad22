// The sky: the batch's sky triangles clipped onto the six sides of a box
// around the viewer, the box drawn with its images, and the cloud layer
// built from precomputed texture coordinates.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x491f90, render_sky_clip_batch, Cdecl, void, (Ptr));
GUEST_DECLARE(0x492050, render_sky_clip_polygon, Cdecl, void, (i32, Ptr, i32));
GUEST_DECLARE(0x492500, render_sky_make_vertex, Cdecl, void, (float, float, i32, Ptr, Ptr));
GUEST_DECLARE(0x492620, render_sky_build_cloud_tables, Cdecl, void, (float));
GUEST_DECLARE(0x4927a0, render_sky_stage_iterator, Cdecl, void, ());
GUEST_DECLARE(0x492c00, render_sky_fill_cloud_box, Cdecl, void, (Ptr, i32));

}  // namespace engine

namespace engine::renderer::sky {

using namespace guest;

// Bounds per side, six floats each.
inline constexpr Address kSMax = 0x9af040;
inline constexpr Address kTMax = 0x9af058;
inline constexpr Address kSMin = 0x9af070;
inline constexpr Address kTMin = 0x9af088;
inline constexpr Address kPoints = 0x9af0a0;     // [9][9] points of three floats
inline constexpr Address kTexcoords = 0x9af474;  // [9][9] (s, t)
inline constexpr Address kTcMax = 0x9af46c;
inline constexpr Address kTcMin = 0x9af470;
inline constexpr Address kCloudTexcoords = 0x9af6fc;  // [6][9][9] (s, t)
inline constexpr Address kCloudDistances = 0x9b062c;  // [6][9][9]

inline constexpr Address kClipNormals = 0x4fb6d4;
inline constexpr Address kVecToSt = 0x4fb71c;
inline constexpr Address kStToVec = 0x4fb764;
inline constexpr Address kSideImageOrder = 0x4fb7ac;

inline Ptr point_at(i32 t, i32 s) { return kPoints + 12 * u32(9 * (t + 4) + (s + 4)); }
inline Ptr texcoord_at(i32 t, i32 s) { return kTexcoords + 8 * u32(9 * (t + 4) + (s + 4)); }

}  // namespace engine::renderer::sky
