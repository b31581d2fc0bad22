// The surfaces of scene entities for each model kind: world sub-models,
// mesh models, IDP4 models and model definitions (skeletons and animated
// meshes), with the skeletal pose, the model culling, detail and fog
// helpers they share, and the IDP4 skinned-surface tessellator.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/shaders/registered_shaders.h"

namespace engine {

using namespace guest;

// World sub-models.
GUEST_DECLARE(0x485d40, render_add_brush_model_surfaces, Cdecl, void, (Ptr));
GUEST_DECLARE(0x486070, render_patch_dlight_bits, Cdecl, u32, (Ptr, u32));

// Detail, fog and culling of model spheres.
GUEST_DECLARE(0x486aa0, render_projected_sphere_size, Cdecl, double, (float, Ptr));
GUEST_DECLARE(0x487090, render_lod_fraction, Cdecl, double, (Ptr, float, float, float));
GUEST_DECLARE(0x487120, render_sphere_fog_number, Cdecl, i32, (Ptr, float));
GUEST_DECLARE(0x489900, render_cull_anim_frames, Cdecl, i32, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x48a500, render_lod_triangle_counts, Cdecl, void, (Ptr, float, Ptr, Ptr, i32));

// Model definitions: skeletons and animated meshes.
GUEST_DECLARE(0x487210, render_anim_frame_record, Cdecl, Ptr, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4872d0, render_build_skeletal_surfaces, Cdecl, void, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x489b40, render_add_animated_model_surfaces, Cdecl, void, (Ptr));

// Mesh models.
GUEST_DECLARE(0x486c50, render_add_mesh_model_surfaces, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4869b0, render_mesh_model_lod, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x486b70, render_mesh_model_fog_number, Cdecl, i32, (Ptr, Ptr));

// IDP4 models.
GUEST_DECLARE(0x48a820, render_add_idp4_model_surfaces, Cdecl, void, (Ptr));
GUEST_DECLARE(0x48a870, render_tess_skeletal_surface, Cdecl, void, (Ptr));

}  // namespace engine

namespace engine::renderer::entities {

using namespace guest;

// Scene-entity fields these routines read or leave for the back end.
namespace entity {
inline constexpr u32 kFlags = 0x04, kModel = 0x08, kLightingOrigin = 0x0c, kNoSphereTest = 0x40, kOrigin = 0x44;
inline constexpr u32 kAnimation = 0x50, kOldAnimation = 0x54, kOldFrame = 0x58, kFrame = 0x5a, kScale = 0x5c;
inline constexpr u32 kControllersOn = 0x60;
inline constexpr u32 kAnimation2 = 0x64, kOldAnimation2 = 0x68, kFrame2 = 0x6c, kOldFrame2 = 0x6e;
inline constexpr u32 kBlendWeight = 0x70, kBlendAnimation = 0x78, kBlendFrame = 0x7c, kActive = 0x80;
inline constexpr u32 kBlendWeight2 = 0x84, kBlendAnimation2 = 0x8c, kBlendFrame2 = 0x90, kActive2 = 0x94;
inline constexpr u32 kOldOrigin = 0x98, kBackLerp = 0xa4, kBackLerp2 = 0xa8;
inline constexpr u32 kVariantBase = 0xac, kSkin = 0xb0, kCustomShader = 0xb4;
inline constexpr u32 kSurfaceBytes = 0xcc, kSurfaceByteCount = 36;
inline constexpr u32 kControllerBones = 0xf0, kControllerRotations = 0x104;
inline constexpr u32 kOldFrameRecord = 0x154, kFrameRecord = 0x158, kDefinition = 0x15c, kFirstBonePose = 0x160;
inline constexpr u32 kLightReached = 0x170;
inline constexpr u32 kDetail = 0x1a0, kPortalDetail = 0x1a4;
}  // namespace entity

// Entity flag bits.
inline constexpr u32 kPortalOnly = 0x1, kNoStencilShadow = 0x4, kMotionBox = 0x10, kStencilShadow = 0x800;
inline constexpr u32 kOverlayShader = 0x10000, kLightOrigin = 0x80000, kProjectedShadow = 0x100000;
inline constexpr u32 kWrapFrames = 0x200000, kCastsShadow = 0x4000000;

// Surface-byte bits.
inline constexpr u8 kSurfaceHidden = 0x4, kSurfacePair = 0x40;

// Model-definition fields.
namespace definition {
inline constexpr u32 kSurfaceCount = 0x80, kAnimationCount = 0x88, kSurfaces = 0xa0, kScale = 0xa4;
inline constexpr u32 kDetailScale = 0xa8, kDetailBias = 0xac, kOriginOffset = 0xbc, kSkeleton = 0xe4;
inline constexpr u32 kAnimations = 0x168;
inline constexpr u32 kSurfaceSize = 348, kSurfaceShaders = 0x140, kSurfaceShaderCount = 0x150;
inline constexpr u32 kAnimationCache = 0xb8;  // in a ModelAnimation
}  // namespace definition

// Globals.
inline constexpr Address kModelScale = 0x966e20;
inline constexpr Address kModelOffset = 0x966c80;
inline constexpr Address kControllerMap = 0x966c8c;
inline constexpr Address kBonePool = 0xca12c0;
inline constexpr Address kBonePoolUsed = 0x96ce30;
inline constexpr u32 kBonePoolSize = 2000, kBonePoseSize = 64;
inline constexpr Address kSurfaceRefs = 0x966e30;
inline constexpr Address kSurfaceRefNext = 0x966e1c;
inline constexpr u32 kSurfaceRefCount = 2048, kSurfaceRefSize = 12;
inline constexpr Address kFrameCurrent = 0x966e28;
inline constexpr Address kFrameOld = 0x966e24;
inline constexpr Address kViewPortalFlag = 0xcdc47c;
inline constexpr Address kSpecialViewActive = kNestedViewFlag;
using shaders::kShaderTable;
using images::kSkinCount;
using images::kSkinTable;
inline constexpr Address kShadowVolumeShader = shaders::kThirdBuiltin;
inline constexpr Address kShadowProjectionShader = shaders::kNamedBuiltins[0];

// Console-variable record words.
namespace entity_cvar {
inline constexpr Address kLodScale = 0xd3e4c0;
inline constexpr Address kLodBias = 0xd3e414;
using renderer::cvar_word::kShadowMode;
inline constexpr Address kSkeletalDebug = 0xd3e48c;
inline constexpr Address kAnimLerp = 0xd3e4b4;
}  // namespace entity_cvar

// Engine constants.
inline constexpr Address kLowClamp = kZeroF;       // T0
inline constexpr Address kHighClamp = kOneF;       // T1
using renderer::kLodScaleCap;  // TS
inline constexpr Address kFogRadiusFactor = kHalfF;
inline constexpr u32 kShadowCasterSort = 0x40800000;  // 4.0

// Surface types this code queues.
inline constexpr i32 kAnimatedSurfaceType = 11, kSkeletalSurfaceType = 12;

// Neighbours reached by address.
inline constexpr Address kMarkSubmodelLights = 0x48ec10;   // (sub-model)
inline constexpr Address kComputeEntityLight = 0x48ed10;   // (scene view, entity, lighting point)
inline constexpr Address kDebugDrawNumber = 0x4808c0;      // (point, value, size, r, g, b, decimals)
using renderer::kRoundToInt;
using renderer::kBatchEnsureRoom;

// Helpers shared by the model-definition paths.

// The detail fraction of a model sphere, stored in the entity's field for
// the view being built; `scale_first` puts the definition's detail scale
// before the console variable's in the product.
void store_detail_fraction(Machine& m, Address caller, Ptr e, Ptr definition, float radius, Ptr centre,
                           bool scale_first);

// The shader of definition surface `ds` (surface `s`) by the custom shader,
// the skin or the surface byte's variant.
Ptr definition_surface_shader(Machine& m, Address caller, Ptr e, Ptr ds, u32 s, u8 surface_byte);

// Queues a model-definition surface record with its shadow, own and overlay
// passes.
void queue_definition_surface(Machine& m, Address caller, Ptr e, Ptr record, Ptr ds, Ptr shader, u8 surface_byte,
                              i32 fog, bool hidden);

// The triangle counts drawn above a model on request.
void show_triangle_counts(Machine& m, Address caller, Ptr e, i32 skeleton);

// The culling of a model by two animation frames, `radius_at` giving where a
// frame keeps its radius; 0 inside, 1 crossing, 2 outside.
i32 cull_two_frames(Machine& m, Address caller, Ptr e, Ptr a, Ptr b, u32 radius_at);

}  // namespace engine::renderer::entities
