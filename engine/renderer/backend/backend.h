// The back end's shading: the one tessellation batch every surface is drawn
// through, its index-list drawing, the stage iterators with their colour,
// texture-coordinate and dynamic-light passes, and the quad emitters that
// build geometry vertex by vertex.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/batch.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_binding.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/twod/twod.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace guest;

// The batch.
GUEST_DECLARE(0x47c510, render_batch_start, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x47e210, render_batch_flush, Cdecl, void, ());

// Index lists.
GUEST_DECLARE(0x47cce0, render_draw_batch_elements, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x47cde0, render_draw_strip_elements, Cdecl, void, (i32, Ptr, Address));
GUEST_DECLARE(0x47cd50, render_array_element_discrete, Stdcall, void, (i32));

// Stage iterators and their passes.
GUEST_DECLARE(0x47c640, render_stage_iterator_generic, Cdecl, void, ());
GUEST_DECLARE(0x47cf40, render_bind_animated_image, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47d400, render_compute_stage_colours, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47da90, render_compute_stage_texcoords, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47cfe0, render_project_dynamic_lights, Cdecl, void, ());
GUEST_DECLARE(0x47dd10, render_stage_iterator_vertex_lit, Cdecl, void, ());
GUEST_DECLARE(0x47df20, render_stage_iterator_lightmapped, Cdecl, void, ());

// Quad emitters.
GUEST_DECLARE(0x4804f0, render_quad_batch_start, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x480510, render_quad_batch_end, Cdecl, void, ());
GUEST_DECLARE(0x480590, render_strip_mark, Cdecl, void, ());
GUEST_DECLARE(0x4805a0, render_strip_close, Cdecl, void, ());
GUEST_DECLARE(0x480610, render_quad_vertex3v, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4806d0, render_quad_vertex3, Cdecl, void, (float, float, float));
GUEST_DECLARE(0x480790, render_quad_vertex2, Cdecl, void, (float, float));
GUEST_DECLARE(0x480850, render_quad_set_colour, Cdecl, void, (float, float, float, float));
GUEST_DECLARE(0x4808a0, render_quad_set_texcoord, Cdecl, void, (float, float));

}  // namespace engine

namespace engine::renderer::backend {

using namespace guest;

// Shader records as the back end reads them.
namespace shader {
inline constexpr u32 kName = 0x00;
inline constexpr u32 kSort = 0x4c;
inline constexpr u32 kSky = 0x64;
inline constexpr u32 kDistanceRange = 0xac;
inline constexpr u32 kCullMode = 0xb4;
inline constexpr u32 kPolygonOffset = 0xb8;
inline constexpr u32 kStageCount = 0x190, kStageList = 0x194;
inline constexpr u32 kFogStageCount = 0x1b4, kFogStageList = 0x1b8;
inline constexpr u32 kViewFogStageCount = 0x1d8, kViewFogStageList = 0x1dc;
inline constexpr u32 kAllowsFlagged = 0x200;
inline constexpr u32 kFogFactorBits = 0x204;
inline constexpr u32 kStageIterator = 0x20c;
}  // namespace shader

namespace stage {
inline constexpr u32 kFogSource = 0x004;
inline constexpr u32 kBundle0 = 0x008;
inline constexpr u32 kBundle0Lightmap = 0x134;
inline constexpr u32 kBundle0VertexLightmap = 0x138;
inline constexpr u32 kBundle1 = 0x144;
inline constexpr u32 kBundle1ImageCount = 0x244;
inline constexpr u32 kBundle1Lightmap = 0x270;
inline constexpr u32 kMultitexture = 0x280;
inline constexpr u32 kColourWave = 0x284;
inline constexpr u32 kColourGen = 0x298;
inline constexpr u32 kAlphaWave = 0x29c;
inline constexpr u32 kAlphaGen = 0x2b0;
inline constexpr u32 kStateBits = 0x2b4;
inline constexpr u32 kFogMode = 0x2b8;
inline constexpr u32 kDetail = 0x2c0;
inline constexpr u32 kAlphaParam0 = 0x2d0, kAlphaParam1 = 0x2d4;
inline constexpr u32 kAlphaVector = 0x2d8;
inline constexpr u32 kConstantColour = 0x2e4;
inline constexpr u32 kBundleSize = 0x13c;
}  // namespace stage

namespace bundle {
inline constexpr u32 kImageCount = 0x100;
inline constexpr u32 kSpeed = 0x104;
inline constexpr u32 kTexGen = 0x108;
inline constexpr u32 kVectorS = 0x10c, kVectorT = 0x118;
inline constexpr u32 kModifierCount = 0x124;
inline constexpr u32 kModifiers = 0x128;
inline constexpr u32 kEntityFrame = 0x134;
inline constexpr u32 kFlags = 0x138;
inline constexpr u32 kModifierSize = 76;
}  // namespace bundle

// Globals the back end reads or keeps.
inline constexpr Address kArraysSetOnce = 0x736d44;
inline constexpr Address kStatStripBegins = 0x736d48;
inline constexpr Address kStatStripElements = 0x736d4c;
inline constexpr Address kQuadColour = 0x736d64;
inline constexpr Address kQuadTexcoord = 0x736d68;
inline constexpr Address kStripFirstVertex = 0xcdb544;
using twod::k2dColour;
inline constexpr Address kShaderTime = kSceneTime;
inline constexpr Address kViewFogSwitch = 0xcdb1e8;         // the back end's ViewParameters word +0x264
inline constexpr Address kViewSkyFogSwitch = 0xcdb1ec;      // its word +0x268
inline constexpr Address kSceneOverlayFlags = renderer::kSceneFlags;  // byte: bit 0 hides the debug overlays
inline constexpr Address kSceneFade = 0xcdc8e8;
inline constexpr Address kIdentityLight = images::kOverbrightScale;
inline constexpr Address kIdentityLightByte = images::kOverbrightScaleByte;
using world::kCurrentWorld;
inline constexpr Address kShadowShader = shaders::kThirdBuiltin;
inline constexpr Address kDlightImage = images::kLightFalloffImage;
inline constexpr Address kHardwareType = kHardwareKind;
inline constexpr Address kCurrentTextureUnit = kCurrentUnit;
inline constexpr Address kBlendModeWord = kCombineConfig;
inline constexpr Address kBlendCombineWord = kStageValue;

// Back-end counters, reported and cleared once a frame.
inline constexpr Address kCountBatches = 0xcdb284;
inline constexpr Address kCountVertexes = 0xcdb288;
inline constexpr Address kCountIndexes = 0xcdb28c;
inline constexpr Address kCountIndexPasses = 0xcdb290;
inline constexpr Address kCountLightVertexes = 0xcdb29c;
inline constexpr Address kCountLightIndexes = 0xcdb2a0;

// Console-variable record words.
namespace cvar {
using world::cvar_word::kVertexLight;
inline constexpr Address kFlaggedIterator = 0xd3e488;
inline constexpr Address kDebugSort = 0xd3e4bc;
inline constexpr Address kShowTriangles = 0xd3cf30;
inline constexpr Address kShowNormals = 0xd3cf20;
inline constexpr Address kPrimitiveMode = 0xd3e3fc;
inline constexpr Address kGlLog = renderer::kLogCountVariable;
inline constexpr Address kPolygonOffsetFactor = 0xd3e4a4;
inline constexpr Address kPolygonOffsetUnits = 0xd3cefc;
inline constexpr Address kDetail = 0xd3e454;
using world::cvar_word::kLightmapMode;
}  // namespace cvar

// Extension entries, 0 when the driver lacks them.
inline constexpr Address kGlLockArrays = kVertexArrayLockEntry;
inline constexpr Address kGlUnlockArrays = kVertexArrayUnlockEntry;
inline constexpr Address kGlMultiTexCoord2f = kMultitextureCoordEntry;

// Image constants.
using renderer::kFadeShowAbove;
inline constexpr Address kFadeShowBelow = 0x4d5f78;
using renderer::kAxisLength;
inline constexpr Address kLightCentre = kHalfD;
inline constexpr Address kLightScaleNumerator = 0x4d5f88;
inline constexpr Address kLightAttenuation = 0x4d5f84;

// Engine texts.
inline constexpr Address kIndexOverflowText = 0x4fa4c0;
inline constexpr Address kVertexOverflowText = 0x4fa494;
inline constexpr Address kLockedText = 0x4fa308;
inline constexpr Address kUnlockedText = 0x4fa2d8;
inline constexpr Address kFlushedText = 0x4fa488;
inline constexpr Address kGenericShaderText = 0x4fa31c;
inline constexpr Address kBadMultitextureText = 0x4fa2ec;
inline constexpr Address kNoVertexColoursText = 0x4fa37c;
inline constexpr Address kBadFogModeText = 0x4fa344;
inline constexpr Address kBadTexGenText = 0x4fa3d4;
inline constexpr Address kVertexLitShaderText = 0x4fa40c;
inline constexpr Address kLightmappedShaderText = 0x4fa448;

// Jump tables of the engine image.
inline constexpr Address kColourGenTable = 0x47d9f0;
inline constexpr Address kAlphaGenTable = 0x47da30;
inline constexpr Address kTexGenTable = 0x47dcc4;
inline constexpr Address kTexModTable = 0x47dcdc;

// Neighbours reached by address.
namespace routine {
using renderer::kBindTexture;
using renderer::kTextureUnit;
using renderer::kCull;
using renderer::kTexEnv;
using renderer::kApplyStateBits;
using renderer::kGlLogComment;
inline constexpr Address kShadowBatchEnd = 0x48c7a0;    // ()
inline constexpr Address kDrawBatchNormals = 0x47c3f0;  // (batch, depth tested)
inline constexpr Address kIteratorFlagged = 0x47c4e0;
inline constexpr Address kDeformGeometry = 0x493820;    // ()
inline constexpr Address kFogFactors = 0x4949d0;        // ()
using renderer::kRoundToInt;
using renderer::kLightVertexColours;

// Colour generators, each ending in the colour array.
inline constexpr Address kColourFromEntity = 0x494010;
inline constexpr Address kColourOneMinusEntity = 0x494050;
inline constexpr Address kColourConstant = 0x4940c0;
inline constexpr Address kAlphaConstant = 0x4940f0;
inline constexpr Address kAlphaViewDot = 0x494120;
inline constexpr Address kAlphaViewDotInverse = 0x494200;
inline constexpr Address kAlphaFromEntity = 0x4942f0;
inline constexpr Address kAlphaOneMinusEntity = 0x494330;
inline constexpr Address kColourWave = 0x494370;
inline constexpr Address kAlphaWave = 0x494480;
inline constexpr Address kAlphaFromLightVector = 0x496230;
inline constexpr Address kColourFromFog = 0x4948a0;
inline constexpr Address kFogRgbByCoords = 0x4944f0;
inline constexpr Address kFogAlphaByCoords = 0x4945c0;
inline constexpr Address kFogRgbaByCoords = 0x494650;
inline constexpr Address kFogRgbaByFactor = 0x494730;
inline constexpr Address kFogRgbByFactor = 0x4947d0;
inline constexpr Address kFogAlphaByFactor = 0x494850;

// Texture-coordinate generators and modifiers, each ending in the output.
inline constexpr Address kTexcoordsFog = 0x494d30;
inline constexpr Address kTexcoordsEnvironment = 0x494fd0;
inline constexpr Address kTexmodWaveA = 0x4950a0;
inline constexpr Address kTexmodWaveB = 0x4930b0;
inline constexpr Address kTexmodScale = 0x495140;
inline constexpr Address kTexmodOffset = 0x495170;
inline constexpr Address kTexmodViewOffset = 0x4951f0;
inline constexpr Address kTexmodAxisProjection = 0x495330;
inline constexpr Address kTexmodScroll = 0x495430;
inline constexpr Address kTexmodTransform = 0x495510;
inline constexpr Address kTexmodRotate = 0x495560;
}  // namespace routine

// OpenGL enumerants the back end passes.
namespace gl {
inline constexpr u32 kLines = 0x0001, kTriangles = 0x0004, kTriangleStrip = 0x0005;
inline constexpr u32 kUnsignedByte = 0x1401, kUnsignedInt = 0x1405, kFloat = 0x1406;
inline constexpr u32 kVertexArray = 0x8074, kColorArray = 0x8076, kTexCoordArray = 0x8078;
inline constexpr u32 kTexture2d = 0x0de1, kPolygonOffsetFill = 0x8037;
inline constexpr u32 kTextureEnv = 0x2300;
inline constexpr u32 kTexture0 = 0x84c0, kTexture1 = 0x84c1;
inline constexpr u32 kModulate = 0x2100, kAdd = 0x0104, kReplace = 0x1e01, kCombine = 0x8570;
inline constexpr u32 kCombineRgb = 0x8571, kInterpolate = 0x8575, kPrimaryColor = 0x8577, kPrevious = 0x8578;
inline constexpr u32 kSource0Rgb = 0x8580, kSource1Rgb = 0x8581, kSource2Rgb = 0x8582, kSource3RgbNv = 0x8583;
inline constexpr u32 kOperand0Rgb = 0x8590, kOperand1Rgb = 0x8591, kOperand2Rgb = 0x8592, kOperand3RgbNv = 0x8593;
inline constexpr u32 kZero = 0, kSrcColor = 0x0300, kOneMinusSrcColor = 0x0301, kSrcAlpha = 0x0302;
}  // namespace gl

// Draws `count` indexes at `indexes` the way the primitive-mode variable
// asks: the choice every index-list drawing of the back end ends in.
void draw_indexes(Machine& m, Address caller, i32 count, Ptr indexes);

// Binds the frame of a bundle's images that the time or the entity's frame
// picks.
void bind_bundle_frame(Machine& m, Address caller, Ptr bundle);

// The dynamic-light pass when the batch asks for one, then the arrays are
// unlocked: the common end of every stage iterator.
void finish_lights_and_unlock(Machine& m, Address caller);

// The arrays locked for the batch's vertexes, when the driver can.
void lock_arrays(Machine& m, Address caller);

}  // namespace engine::renderer::backend
