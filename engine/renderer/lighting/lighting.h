// The back end's lighting passes: entity shadows, the device gamma ramp,
// the screen effects, the flares, the six-direction entity lighting with its
// colour callbacks, the light-grid lighting of entities, the world's light
// settings and the dynamic lights carried into an entity's space.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/shading/shading.h"
#include "engine/renderer/view_globals.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace guest;

// Shadows.
GUEST_DECLARE(0x48c7a0, render_shadow_draw_volumes, Cdecl, void, ());
GUEST_DECLARE(0x48c660, render_shadow_draw_silhouette, Cdecl, void, ());
GUEST_DECLARE(0x48caf0, render_shadow_darken_screen, Cdecl, void, ());
GUEST_DECLARE(0x48cc00, render_shadow_project_batch, Cdecl, void, ());

// Gamma ramp.
GUEST_DECLARE(0x48ab90, render_gamma_read_device_ramp, Cdecl, void, ());
GUEST_DECLARE(0x48ad00, render_gamma_set_tables, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x48add0, render_gamma_restore_device_ramp, Cdecl, void, ());

// Screen-effect definitions.
GUEST_DECLARE(0x48b690, render_load_screen_effects, Thiscall, void, (Ptr, Ptr));
GUEST_DECLARE(0x48aee0, render_corona_effect_load, Thiscall, void, (Ptr, Ptr));
GUEST_DECLARE(0x48bf90, render_reload_screen_effects, Cdecl, void, ());
GUEST_DECLARE(0x48bf50, render_set_sun_effect_position, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48bf80, render_set_sun_effect_in_sky, Cdecl, void, ());
GUEST_DECLARE(0x48ae20, render_sun_effect_static_init, Cdecl, void, ());
GUEST_DECLARE(0x48ae60, render_entity_effect_static_init, Cdecl, void, ());
GUEST_DECLARE(0x48aea0, render_corona_effect_static_init, Cdecl, void, ());

// Screen-effect drawing.
GUEST_DECLARE(0x48bb20, render_draw_screen_effects, Cdecl, void, ());
GUEST_DECLARE(0x48af10, render_screen_effect_place, Thiscall, void, (Ptr, Ptr));
GUEST_DECLARE(0x48b030, render_screen_effect_project, Thiscall, u32, (Ptr));
GUEST_DECLARE(0x48b160, render_screen_effect_draw_layers, Thiscall, void, (Ptr));
GUEST_DECLARE(0x48b3c0, render_screen_effect_draw_corona, Thiscall, void, (Ptr));
GUEST_DECLARE(0x48b5a0, render_screen_effect_draw_glare, Thiscall, void, (Ptr));

// Flares.
GUEST_DECLARE(0x48bfe0, render_reset_flares, Cdecl, void, ());
GUEST_DECLARE(0x48c4a0, render_draw_flares, Cdecl, void, ());
GUEST_DECLARE(0x48c020, render_flare_test_visibility, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48c140, render_flare_draw, Cdecl, void, (Ptr));

// The six-direction entity light pass.
GUEST_DECLARE(0x48e170, render_entity_light_pass, Cdecl, void, ());
GUEST_DECLARE(0x48dfe0, render_entity_light_direction, Cdecl, void, ());
GUEST_DECLARE(0x48e090, render_entity_light_finish, Cdecl, void, ());
GUEST_DECLARE(0x48cff0, render_entity_light_sphere, Cdecl, u32, ());
GUEST_DECLARE(0x48d1d0, render_entity_light_leaves, Cdecl, u32, ());
GUEST_DECLARE(0x48d3d0, render_entity_light_ambient, Cdecl, u32, ());
GUEST_DECLARE(0x48cd50, render_entity_light_sun, Cdecl, void, ());
GUEST_DECLARE(0x48d530, render_entity_light_gather_world, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48d620, render_entity_light_gather_dynamic, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48dd80, render_entity_light_add_point, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48d990, render_entity_light_add_spot, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48d810, render_entity_light_debug_lines, Cdecl, void, (Ptr, float, Ptr));

// Light-grid lighting and the world's light settings.
GUEST_DECLARE(0x48ed10, render_compute_entity_light, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x48e8d0, render_parse_world_entity_text, Cdecl, void, ());

// Vertex colour callbacks.
GUEST_DECLARE(0x48e6e0, render_colour_from_light_cube, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48e2e0, render_colour_from_light_cube_and_lights, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48e8a0, render_colour_white, Cdecl, void, (Ptr));

// Dynamic lights in entity space.
GUEST_DECLARE(0x48eba0, render_lights_to_entity_space, Cdecl, void, (i32, Ptr, Ptr));
GUEST_DECLARE(0x48ec10, render_mark_submodel_lights, Cdecl, void, (Ptr));

}  // namespace engine

namespace engine::renderer::lighting {

using namespace guest;

// SceneEntityRecord fields the lighting reads and writes.
namespace entity {
inline constexpr u32 kKind = 0x00, kFlags = 0x04, kLightingOrigin = 0x0c, kAxis = 0x1c, kShadowPlane = 0x18;
inline constexpr u32 kOrigin = 0x44, kScale = 0x5c, kOldOrigin = 0x98, kColour = 0xb8;
inline constexpr u32 kFrame = 0x158, kDefinition = 0x15c, kLitByDlight = 0x170, kLightingDone = 0x174;
inline constexpr u32 kLightDirection = 0x178, kAmbient = 0x184, kAmbientBytes = 0x190, kDirected = 0x194;
inline constexpr u32 kSize = 424;
inline constexpr u32 kFlagCorona = 0x100, kFlagScreenEffect = 0x8, kFlagSkyView = 0x4000;
inline constexpr u32 kFlagLightPrint = 0x2, kFlagColourAmbient = 0x8000, kFlagMinimumAmbient = 0x20000;
inline constexpr u32 kFlagNoGrid = 0x40000, kFlagLightingOrigin = 0x80000;
inline constexpr u32 kFlagCubeLight = 0x200, kFlagCubeLightSigned = 0x8000000;
}  // namespace entity

// SceneLightRecord.
namespace scene_light {
inline constexpr u32 kOrigin = 0x00, kColour = 0x0c, kRadius = 0x18, kFlags = 0x1c, kLocalOrigin = 0x20;
inline constexpr u32 kSize = 44;
}  // namespace scene_light

// WorldLightRecord.
namespace world_light {
inline constexpr u32 kOrigin = 0x00, kColour = 0x0c, kIntensity = 0x18, kLeaf = 0x1c, kTraced = 0x20;
inline constexpr u32 kDirected = 0x24, kSlope = 0x28, kDirection = 0x2c, kVisitStamp = 0x38;
inline constexpr u32 kSize = 60;
}  // namespace world_light

// The back end's context.
using backend::kBackendEntity;
inline constexpr Address kBackendOrientation = backend::kBackEndOrientation;  // origin, axes at +0xc
inline constexpr Address kBackendSceneFlags = 0xcdadf0;   // +0x4c
inline constexpr Address kBackendAreaBytes = 0xcdadf4;    // +0x50
inline constexpr Address kBackendEntityCount = 0xcdaf1c;
inline constexpr Address kBackendEntities = 0xcdaf20;
inline constexpr Address kBackendLights = backend::kLightArray;
inline constexpr Address kBackendTimeMs = backend::kBackEndTimeMs;
inline constexpr Address kBackendMirrorView = backend::kBackEndViewMirrored;
inline constexpr Address kBackendSceneNumber = 0xcdb090;
inline constexpr Address kBackendFrameCount = 0xcdb094;
inline constexpr Address kBackendViewport = 0xcdb0ac;
inline constexpr Address kBackendProjection = 0xcdb0c4;
inline constexpr Address kCurrentView = kSceneDescription;
using renderer::kSceneLightCount;
using renderer::kSceneLights;
using renderer::kCurrentOrientation;
inline constexpr Address kCurrentSceneEntity = renderer::kCurrentEntity;
using renderer::kFrameBufferIndex;
inline constexpr Address kLoadedWorld = world::kCurrentWorld;
using images::kWhiteImage;
inline constexpr Address kFlareShader = 0xcdbdb0;
inline constexpr Address kSpecialViewActive = kNestedViewFlag;
inline constexpr Address kSkyViewOrigin = 0xcdc8ec;
inline constexpr Address kSkyViewAxis = 0xcdc8f8;
inline constexpr Address kViewWorldMatrix = 0xcdc644;
inline constexpr Address kViewProjectionMatrix = 0xcdc4b8;
using backend::kStencilBits;

// Light levels.
inline constexpr Address kLightScale = images::kOverbrightScale;
inline constexpr Address kLightByteMax = images::kOverbrightScaleByte;
inline constexpr Address kOverbrightShift = images::kOverbrightBits;
using shading::kSineTable;

// The entity light pass's globals.
inline constexpr Address kLightCube = 0xcdb2bc;
inline constexpr Address kLightPointLocal = 0xcdb304;
inline constexpr Address kLightPoint = 0xcdb310;
inline constexpr Address kLightRadius = 0xcdb31c;
inline constexpr Address kLightLeaves = 0xcdb320;
inline constexpr Address kLightCount = 0xcdb334;
inline constexpr Address kVertexLights = 0xcdb338;
inline constexpr Address kVertexLightCount = 0xcdb538;
inline constexpr Address kDlightsPresent = 0xcdb53c;
using backend::kColourCallback;
inline constexpr Address kStatEntityLights = 0xcdb294;
inline constexpr Address kLightDirectionTable = 0x4d6004;
inline constexpr u32 kCandidateCapacity = 1532;

// The world's light settings.
inline constexpr Address kWorldAmbient = 0x9af010;
inline constexpr Address kWorldSunColour = 0x9af020;
inline constexpr Address kWorldSunDirection = 0x9af02c;
inline constexpr Address kWorldSunPresent = 0x9af038;
inline constexpr Address kLightVisitStamp = 0x9af03c;

// Console-variable record words.
namespace cvar {
using renderer::cvar_word::kShadowMode;
inline constexpr Address kEffectPosition = 0xd3e4b8;
inline constexpr Address kEffectAim = 0xd3e400;
inline constexpr Address kEffectSky = 0xd3e474;
inline constexpr Address kCoronaSize = 0xd3e524;
inline constexpr Address kFlares = 0xd3cf88;
inline constexpr Address kFlareFade = 0xd3e4b0;
inline constexpr Address kFlareSize = 0xd3cf54;
inline constexpr Address kEntityLightOff = 0xd3e50c;
inline constexpr Address kEntityLightScale = 0xd3cef0;
inline constexpr Address kEntityLightAdd = 0xd3e4c4;
inline constexpr Address kWorldLightShift = world::cvar_word::kMapOverbright;
inline constexpr Address kSunDebug = 0xd3cf04;
inline constexpr Address kLightLines = 0xd3e4a8;
inline constexpr Address kAmbientScale = 0xd3e3f0;
inline constexpr Address kDirectedScale = 0xd3e4c8;
inline constexpr Address kLightDebug = 0xd3cf10;
}  // namespace cvar

// Image constants.
inline constexpr Address kUnitDouble = kOneD;
inline constexpr Address kChannelMax = kByteScaleF;
inline constexpr Address kFarDistance = kFarLightDistance;
inline constexpr Address kStrengthFactor = 0x4d6050;
inline constexpr Address kNegativeIntensity = kMinusOneF;
inline constexpr Address kDebugLineBrightness = kInverseByteScaleF;
inline constexpr Address kScaleBase = kFadeShowAbove;  // one float of the image serves both
inline constexpr Address kNegativeZeroDouble = kZeroD;

// Neighbours reached by address.
namespace routine {
inline constexpr Address kWorldOrientation = 0x4628a0; // ()
}  // namespace routine

// The entity-axes transforms of the lighting: a world point or direction in
// the axes of the entity record at `e`.
struct Vec {
  double x, y, z;
};
Vec entity_local_point(const Machine& m, Ptr e, Vec world);
Vec entity_axes(const Machine& m, Ptr e, Vec direction);
inline Vec load_vec(const Machine& m, Ptr at) { return {m.f32(at), m.f32(at + 4), m.f32(at + 8)}; }
inline void store_vec(Machine& m, Ptr at, Vec v) {
  m.set_f32(at, to_f32(v.x));
  m.set_f32(at + 4, to_f32(v.y));
  m.set_f32(at + 8, to_f32(v.z));
}

// Collision trace of a point from `start` to `end` through the world (mask
// 1) through the renderer's service table, into `result` (60 bytes).
void trace_world(Machine& m, Address caller, Ptr result, Ptr start, Ptr end);

// 1 << (n & 31) as a float: the scale of a light shift difference.
inline double shift_factor(i32 n) { return double(i32(u32(1) << (u32(n) & 31))); }

}  // namespace engine::renderer::lighting
