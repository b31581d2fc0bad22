// World visibility: the leaves a view's cluster may see, the walk of the
// world's tree that queues their surfaces, and the per-surface step that
// the surfaces of world sub-models share.
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x486140, render_world_leaf_at, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4861b0, render_collect_world_surfaces, Cdecl, void, ());
GUEST_DECLARE(0x486440, render_walk_world_node, Cdecl, void, (Ptr, u32, u32));

}  // namespace engine

namespace engine::renderer::world {

using namespace guest;

// Globals of the walk.
inline constexpr Address kVisibilityStamp = 0xcdbd64;
using renderer::kFrameBufferIndex;
inline constexpr Address kCurrentLeaf = 0xcdc684;
inline constexpr Address kLastViewCluster = 0xcdc91c;
using renderer::kSceneLightCount;
using renderer::kSceneLights;
inline constexpr Address kSceneAreaBytes = kSceneDescription + 0x50;
inline constexpr Address kSceneAreasChanged = kSceneDescription + 0x70;

// The statistics counters the walk and the entity surfaces increase.
namespace stat {
inline constexpr Address kPatchSphereIn = 0xcdc938, kPatchSphereClip = 0xcdc93c, kPatchSphereOut = 0xcdc940;
inline constexpr Address kPatchBoxIn = 0xcdc944, kPatchBoxClip = 0xcdc948, kPatchBoxOut = 0xcdc94c;
inline constexpr Address kModelSphereIn = 0xcdc950, kModelSphereClip = 0xcdc954, kModelSphereOut = 0xcdc958;
inline constexpr Address kModelBoxIn = 0xcdc95c, kModelBoxClip = 0xcdc960, kModelBoxOut = 0xcdc964;
inline constexpr Address kLeafsVisited = 0xcdc968;
inline constexpr Address kDlitSurfaces = 0xcdc96c;
inline constexpr Address kDlightCulledSurfaces = 0xcdc970;
}  // namespace stat

inline void count(Machine& m, Address counter) { m.set_i32(counter, m.i32(counter) + 1); }

// Console-variable record words of the walk.
namespace visibility_cvar {
inline constexpr Address kDrawWorld = 0xd3e53c;
inline constexpr Address kLockVisibility = 0xd3e540;
inline constexpr Address kPrintCluster = 0xd3e444;
inline constexpr Address kNoVisibility = 0xd3e480;
inline constexpr Address kNoCull = 0xd3e490;
inline constexpr Address kNoCurves = 0xd3e41c;
inline constexpr Address kFacePlaneCull = 0xd3e3ec;
}  // namespace visibility_cvar

// How a surface's lights are tested: the world's lights at their origin, or
// an entity's at their place in the entity's space, with curved patches
// through their own routine.
enum class SurfaceSpace { kWorld, kEntity };

// Stamps, culls, lights and queues one surface header for the current
// entity; `light_bits` are the lights that may reach it.
void add_world_surface(Machine& m, Address caller, Ptr header, u32 light_bits, SurfaceSpace space);

// Clears the bits of the scene lights whose cube of reach (the light's
// position at `position` within its record, plus and minus its radius)
// misses the box on some axis.
u32 box_light_bits(Machine& m, Ptr mins, Ptr maxs, u32 bits, u32 position);

}  // namespace engine::renderer::world
