// Per-batch shading of the renderer's back end: the waveform evaluator and
// the vertex deforms, the colour, alpha and texture-coordinate generators
// and modifiers, fog factors, mesh vertex decoding and model surfaces,
// curved-patch subdivision, shader-named models and shader flag keywords.
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/backend/batch.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/view_globals.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace guest;

// Rounding and lighting colours.
GUEST_DECLARE(0x496210, render_round_float_to_int, Cdecl, i32, (float));
GUEST_DECLARE(0x496230, render_alpha_from_specular, Cdecl, void, (Ptr, float, Ptr));
GUEST_DECLARE(0x4963c0, render_colour_from_diffuse_light, Cdecl, void, (Ptr));

// Waveforms and vertex deforms.
GUEST_DECLARE(0x493130, render_wave_value, Cdecl, double, (Ptr));
GUEST_DECLARE(0x493280, render_deform_wave_normals, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4934c0, render_deform_noise_normals, Cdecl, void, (Ptr));
GUEST_DECLARE(0x493820, render_apply_deforms, Cdecl, void, ());
GUEST_DECLARE(0x493be0, render_vector_to_entity_space, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x493c50, render_deform_axial_sprites, Cdecl, void, ());
GUEST_DECLARE(0x4935f0, render_deform_text_stamp, Cdecl, void, (Ptr));

// Colour and alpha generators.
GUEST_DECLARE(0x494010, render_colour_from_entity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x494050, render_colour_from_entity_inverted, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4940c0, render_colour_constant, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4940f0, render_alpha_constant, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x494120, render_alpha_from_view_facing, Cdecl, void, (Ptr, float, float));
GUEST_DECLARE(0x494200, render_alpha_from_view_grazing, Cdecl, void, (Ptr, float, float));
GUEST_DECLARE(0x4942f0, render_alpha_from_entity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x494330, render_alpha_from_entity_b, Cdecl, void, (Ptr));
GUEST_DECLARE(0x494370, render_colour_from_wave, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x494480, render_alpha_from_wave, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4944f0, render_rgb_scale_by_fog_coords, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4945c0, render_alpha_scale_by_fog_coords, Cdecl, void, (Ptr));
GUEST_DECLARE(0x494650, render_rgba_scale_by_fog_coords, Cdecl, void, (Ptr));
GUEST_DECLARE(0x494730, render_rgba_scale_by_fog_factor, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4947d0, render_rgb_scale_by_fog_factor, Cdecl, void, (Ptr));
GUEST_DECLARE(0x494850, render_alpha_scale_by_fog_factor, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4948a0, render_colour_from_fog, Cdecl, void, (Ptr));

// Fog.
GUEST_DECLARE(0x494910, render_compute_fog_factors_global, Cdecl, void, ());
GUEST_DECLARE(0x4949d0, render_compute_fog_factors, Cdecl, void, ());
GUEST_DECLARE(0x494d30, render_texcoords_fog, Cdecl, void, (Ptr));

// Texture-coordinate generators and modifiers.
GUEST_DECLARE(0x4930b0, render_texmod_scale_about_centre, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x494fd0, render_texcoords_environment, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4950a0, render_texmod_sine_warp, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x495140, render_texmod_scale, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x495170, render_texmod_offset, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4951f0, render_texmod_view_offset, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x495240, render_texture_axes_for_direction, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x495330, render_texmod_axis_projection, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x495430, render_texmod_scroll, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x495510, render_texmod_transform, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x495560, render_texmod_rotate, Cdecl, void, (float, Ptr));

// Model surfaces.
GUEST_DECLARE(0x495660, render_mesh_lerp_vertexes, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, float, Ptr, float, i32));
GUEST_DECLARE(0x495a60, render_tessellate_mesh_surface, Cdecl, void, (Ptr));
GUEST_DECLARE(0x495cf0, render_tessellate_skeletal_surface, Cdecl, void, (Ptr));

// Curved patches.
GUEST_DECLARE(0x496500, render_patch_subdivide, Cdecl, Ptr, (i32, i32, float, Ptr));
GUEST_DECLARE(0x4972c0, render_map_vertex_midpoint, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x497380, render_patch_grid_transpose, Cdecl, void, (i32, i32, Ptr));

// Shader-named models and flag keywords.
GUEST_DECLARE(0x491e40, render_model_from_shader, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x491f20, render_shader_apply_flag_keyword, Cdecl, void, (Ptr, Ptr, Ptr));

}  // namespace engine

namespace engine::renderer::shading {

using namespace guest;

// The tessellation batch.
inline constexpr Address kBatchIndexes = backend::batch::kIndexes;
inline constexpr Address kBatchColours = backend::batch::kVertexColours;
using backend::batch::kStageColours;
inline constexpr Address kStageTexcoords[2] = {backend::batch::kStageTexcoords0, backend::batch::kStageTexcoords1};
using backend::batch::kFogFactors;
inline constexpr Address kBatchShader = backend::batch::kShader;
inline constexpr Address kBatchFog = backend::batch::kFogNumber;
inline constexpr Address kBatchIndexCount = backend::batch::kIndexCount;
inline constexpr Address kBatchVertexCount = backend::batch::kVertexCount;
inline constexpr Address kBatchStages = backend::batch::kStages;
inline constexpr u32 kVertexStride = 16;
inline constexpr u32 kBatchVertexLimit = 1000;

inline Ptr position(u32 i) { return backend::batch::kPositions + kVertexStride * i; }
inline Ptr normal(u32 i) { return backend::batch::kNormals + kVertexStride * i; }
inline Ptr texcoord(u32 i) { return backend::batch::kTexcoords + kVertexStride * i; }
inline i32 vertex_count(const Machine& m) { return m.i32(kBatchVertexCount); }

// The back end's view and entity.
inline constexpr Address kViewOrigin = backend::kBackEndView;
inline constexpr Address kViewAxis = backend::kBackEndViewAxes;  // three rows, forward first
inline constexpr Address kViewMirrored = backend::kBackEndViewMirrored;
inline constexpr Address kFarDistance = 0xcdb180;
inline constexpr Address kSceneIntTime = backend::kBackEndTimeMs;
inline constexpr Address kShaderTime = backend::kSceneTime;
inline constexpr Address kDeformTexts = 0xcdae1c;
inline constexpr Address kEntityOrigin = backend::kBackEndOrientation;  // its origin, then the axes
inline constexpr Address kEntityAxis = 0xcdb210;  // three rows
inline constexpr Address kEntityViewOrigin = 0xcdb234;
inline constexpr Address kBackEntity = backend::kBackEndEntity;
inline constexpr Address kSkyDrawn = backend::kSkyWord;
inline constexpr Address kWorldEntity = backend::kWorldEntityRecord;
inline constexpr Address kGlobalFogDensity = 0xcdc57c;
inline constexpr Address kGlobalFog = 0xcdc580;
inline constexpr Address kLightScale = images::kOverbrightScale;
inline constexpr Address kOrientationViewOrigin = 0xcdc638;
inline constexpr Address kSceneViewPosition = renderer::kSceneViewOrigin;
inline constexpr Address kWorldRecord = world::kCurrentWorld;
using images::kWhiteImage;
inline constexpr Address kBoneMatrices = entities::kBonePool;
inline constexpr Address kRoundScratch = 0x9b0dc4;

// Console-variable record words.
inline constexpr Address kMeshLerpCvar = entities::entity_cvar::kAnimLerp;
inline constexpr Address kSkeletonDisplayCvar = 0xd3cf48;
inline constexpr Address kSkyOffCvar = renderer::cvar_word::kSkyOff;
inline constexpr Address kSkyNearCvar = 0xd3e460;

// The five waveform tables of 1,024 floats.
inline constexpr Address kSineTable = 0xd213d0;
inline constexpr Address kSquareTable = 0xd223d0;
inline constexpr Address kTriangleTable = 0xd233d0;
inline constexpr Address kRisingTable = 0xd243d0;
inline constexpr Address kFallingTable = 0xd253d0;
inline double sine(const Machine& m, u32 index) { return m.f32(kSineTable + 4 * (index & 1023)); }

// A parameter with this bit pattern is taken from the entity being drawn.
inline constexpr u32 kEntityMarker = 0x4996b438;

// Records.
struct WaveRecord : Record<20> {
  using Form = Field<i32, 0x00>;
  using Base = Field<float, 0x04>;
  using Amplitude = Field<float, 0x08>;
  using Phase = Field<float, 0x0c>;
  using Frequency = Field<float, 0x10>;
};

struct DeformRecord : Record<52> {
  using Kind = Field<i32, 0x00>;
  using Vector = Field<float, 0x04, 3>;
  static constexpr u32 kWave = 0x10;
  using Amplitude = Field<float, 0x18>;
  using Frequency = Field<float, 0x20>;
  using Spread = Field<float, 0x24>;
  using RippleWidth = Field<float, 0x28>;
  using RippleHeight = Field<float, 0x2c>;
  using RippleSpeed = Field<float, 0x30>;
};

struct FogRecord : Record<92> {
  using Colour = Field<u32, 0x1c>;
  using DistanceScale = Field<float, 0x20>;
  static constexpr u32 kWave = 0x34;
  using Normal = Field<float, 0x48, 3>;
  using PlaneDistance = Field<float, 0x54>;
  using HasSurface = Field<i32, 0x58>;
};

struct EntityRecord : Record<424> {
  using OldFrame = Field<i16, 0x58>;
  using NewFrame = Field<i16, 0x5a>;
  using Scale = Field<float, 0x5c>;
  using BackLerp = Field<float, 0xa4>;
  using Colour = Field<u8, 0xb8, 4>;
  using ScrollSpeeds = Field<float, 0xbc, 2>;
  using WaveBytes = Field<u8, 0xcc, 4>;
  using ShaderParameters = Field<i16, 0xec, 2>;
  using OldFrameHeader = Field<u32, 0x154>;
  using NewFrameHeader = Field<u32, 0x158>;
  using Definition = Field<u32, 0x15c>;
  using FirstBone = Field<i32, 0x160>;
  using LightDirection = Field<float, 0x178, 3>;
  using AmbientLight = Field<float, 0x184, 3>;
  using AmbientColour = Field<u32, 0x190>;
  using DirectedLight = Field<float, 0x194, 3>;
  using DetailFactor = Field<float, 0x1a0>;
  using DetailFactorSecond = Field<float, 0x1a4>;
};

struct MapVertex : Record<44> {
  using Position = Field<float, 0, 3>;
  using TextureCoordinates = Field<float, 12, 2>;
  using LightMapCoordinates = Field<float, 20, 2>;
  using Normal = Field<float, 28, 3>;
  using Colour = Field<u8, 40, 4>;
};

struct PatchGrid : Record<0x58> {
  using SurfaceType = Field<i32, 0x00>;
  using BoundsMin = Field<float, 0x0c, 3>;
  using BoundsMax = Field<float, 0x18, 3>;
  using Centre = Field<float, 0x24, 3>;
  using Radius = Field<float, 0x30>;
  using LodCentre = Field<float, 0x34, 3>;
  using LodRadius = Field<float, 0x40>;
  using Width = Field<i32, 0x48>;
  using Height = Field<i32, 0x4c>;
  using ColumnErrors = Field<u32, 0x50>;
  using RowErrors = Field<u32, 0x54>;
  static constexpr u32 kVertexes = 0x58;
};
inline constexpr i32 kPatchGridSide = 65;

struct ShaderModelBody : Record<24> {
  using Width = Field<float, 0x00>;
  using Height = Field<float, 0x04>;
  using ScaledWidth = Field<float, 0x08>;
  using ScaledHeight = Field<float, 0x0c>;
  using Parameter = Field<u32, 0x10>;
  using Shader = Field<u32, 0x14>;
};

// Neighbours reached by address.
using renderer::kBatchEnsureRoom;
inline constexpr Address kAddQuadTextured = 0x48f620;     // (centre, left, up, colour, s1, t1, s2, t2)
inline constexpr Address kAddQuad = 0x48f8f0;             // (centre, left, up, colour)
inline constexpr Address kFlattenToGround = 0x48cc00;     // ()
using renderer::kBindTexture;

// OpenGL entry words.
inline constexpr Address kGlColor3f = 0xcdb7ec;
inline constexpr Address kGlPushMatrix = 0xcdb8b0;
inline constexpr Address kGlTranslatef = 0xcdb9e8;
inline constexpr Address kGlBegin = 0xcdbc54;
inline constexpr Address kGlTexCoord2fv = 0xcdb9c4;
inline constexpr Address kGlVertex3fv = 0xcdb9dc;
inline constexpr Address kGlVertex3f = 0xcdbbe0;
inline constexpr Address kGlEnd = 0xcdb820;
inline constexpr Address kGlPopMatrix = 0xcdbadc;
inline constexpr Address kGlDepthRange = 0xcdb844;

// The x87 store of `value` as an integer under the rounding mode in force,
// through the shared cell that keeps the last result.
i32 round_through_scratch(Machine& m, double value);

// A waveform table chosen through one of the engine image's jump tables:
// `jumps` holds five block addresses for forms 1 to 5, and `blocks` names
// the sine, triangle, square, rising and falling blocks in that order.
// 0 when the form is outside 1 to 5.
Address wave_table(const Machine& m, i32 form, Address jumps, const Address (&blocks)[5]);

// The fog record of fog number `n` in the world's fog array.
inline Ptr world_fog(const Machine& m, u32 n) { return m.u32(m.u32(kWorldRecord) + 0xb8) + FogRecord::size * n; }

// A float whose sign bit is set becomes +0.
inline float positive_part(float v) { return (f32_bits(v) & 0x80000000u) != 0 ? 0.0f : v; }

}  // namespace engine::renderer::shading
