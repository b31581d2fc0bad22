// The tessellators: one per surface type, each appending a surface's
// vertexes and indexes to the back end's batch, with the batch's room check
// and the quad, beam and ring writers they share.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x48f590, render_batch_ensure_room, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x48f620, render_batch_add_quad, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, float, float, float, float));
GUEST_DECLARE(0x48f8f0, render_batch_add_quad_full, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x48f920, render_tess_polygon, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48fac0, render_tess_reduced_triangles, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48fe40, render_draw_beam, Cdecl, void, ());
GUEST_DECLARE(0x48ffe0, render_tess_ring_trail, Cdecl, void, ());
GUEST_DECLARE(0x4914a0, render_tess_entity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4903a0, render_tess_flat_beam, Cdecl, void, ());
GUEST_DECLARE(0x490860, render_tess_crossed_beam, Cdecl, void, ());
GUEST_DECLARE(0x4904d0, render_tess_beam_band, Cdecl, void, (Ptr, Ptr, Ptr, float, float));
GUEST_DECLARE(0x491790, render_tess_shader_sprite, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4909d0, render_tess_mesh_surface, Cdecl, void, (Ptr));
GUEST_DECLARE(0x490e30, render_tess_world_face, Cdecl, void, (Ptr));
GUEST_DECLARE(0x491030, render_tess_world_patch, Cdecl, void, (Ptr));
GUEST_DECLARE(0x491760, render_tess_message_only, Cdecl, void, (Ptr));
GUEST_DECLARE(0x491780, render_tess_display_list, Cdecl, void, (Ptr));

}  // namespace engine

namespace engine::renderer::surfaces {

using namespace guest;

inline constexpr Address kFrameIndex = backend::kBackEndFrameIndex;
using renderer::kSceneLightCount;
using backend::kBackendEntity;
inline constexpr Address kBackendView = backend::kBackEndView;  // origin, axes 0..2 at +0xc, +0x18, +0x24
inline constexpr Address kBackendOrientation = backend::kBackEndOrientation;
inline constexpr Address kViewPlanes = 0xcdb104;
inline constexpr Address kViewExtraPlanes = backend::kViewSkyFogSwitch;
inline constexpr Address kOriginVector = kZeroVector;
using images::kWhiteImage;
inline constexpr Address kVertexErrorText = 0x4fb2c8;
inline constexpr Address kIndexErrorText = 0x4fb29c;

// Shader words the tessellators test.
inline constexpr u32 kShaderFlags = 0x58, kShaderNormals = 0xbc, kShaderLightPass = 0x1fc;
inline constexpr u32 kNoDlightFlags = 0x4 | 0x800000;

// The room check every tessellator makes before it appends: flush and
// restart the batch when n more vertexes or `indexes` more indexes would
// reach the limits; with `errors`, a request that alone reaches them raises
// the engine's error.
void ensure_room(Machine& m, Address caller, i32 n, i32 indexes, bool errors);

// Whether the batch's shader or the scene's lights need vertex normals.
bool normals_needed(const Machine& m);

// ORs a surface's light bits into the batch's (none when its shader takes no
// dynamic light).
void merge_light_bits(Machine& m, u32 bits);

// A guest vector worked on in double precision and rounded to floats where
// the guest stores it.
struct Vec3d {
  double x, y, z;
};
inline Vec3d load_vec3d(const Machine& m, Ptr at) { return {m.f32(at), m.f32(at + 4), m.f32(at + 8)}; }
inline void store_vec3d(Machine& m, Ptr at, Vec3d v) {
  m.set_f32(at, to_f32(v.x));
  m.set_f32(at + 4, to_f32(v.y));
  m.set_f32(at + 8, to_f32(v.z));
}
inline Vec3d rounded(Vec3d v) { return {to_f32(v.x), to_f32(v.y), to_f32(v.z)}; }

}  // namespace engine::renderer::surfaces
