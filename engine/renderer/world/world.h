// The renderer's world: the world map file and its lump decoders, the
// lighting colour conversions, the patch level-of-detail sharing, and the
// decal projection onto the world's surfaces.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/shaders/registered_shaders.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

// The file and its loading sequence.
GUEST_DECLARE(0x4830b0, render_set_external_visibility, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x483cf0, render_open_world_map, Cdecl, void, (Ptr));
GUEST_DECLARE(0x483c50, render_world_read_lump, Cdecl, void, (u32, Ptr, Ptr));
GUEST_DECLARE(0x483cc0, render_world_free_lump, Cdecl, void, (Ptr));

// Surfaces.
GUEST_DECLARE(0x484850, render_world_load_surfaces, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x484de0, render_world_surface_shader, Cdecl, Ptr, (u32, i32));
GUEST_DECLARE(0x484e80, render_world_build_face, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4851d0, render_world_build_triangles, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));

// The tree, inline models and visibility.
GUEST_DECLARE(0x485980, render_world_load_leaf_surfaces, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4856c0, render_world_load_nodes_and_leaves, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x485940, render_world_link_parents, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4855a0, render_world_load_inline_models, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4847c0, render_world_load_visibility, Cdecl, void, (Ptr));

// Fog volumes.
GUEST_DECLARE(0x485a00, render_world_load_fogs, Cdecl, void, (Ptr, Ptr, Ptr));

// Lighting.
GUEST_DECLARE(0x484720, render_scale_light_color, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x4845f0, render_hsv_to_rgb, Cdecl, void, (float, float, float, Ptr));
GUEST_DECLARE(0x4839c0, render_world_load_light_grid, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4830c0, render_world_load_lights, Cdecl, void, (Ptr));
GUEST_DECLARE(0x483220, render_world_load_leaf_lights, Cdecl, void, (Ptr));

// Patch level-of-detail sharing.
GUEST_DECLARE(0x483320, render_patch_row_has_merged_points, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x4833b0, render_patch_column_has_merged_points, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x4834a0, render_patch_share_lod_errors, Cdecl, void, (i32, Ptr));
GUEST_DECLARE(0x48352b, render_patch_share_lod_errors_matching, Cdecl, Tail, ());

// Decals.
GUEST_DECLARE(0x4828b0, render_project_decal, Cdecl, i32, (i32, Ptr, Ptr, i32, Ptr, i32, Ptr));
GUEST_DECLARE(0x482470, render_decal_collect_surfaces, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, i32, Ptr, Ptr));
GUEST_DECLARE(0x4825c0, render_decal_clip_fragment, Cdecl, void,
              (i32, Ptr, i32, Ptr, Ptr, i32, Ptr, i32, Ptr, Ptr, Ptr, Ptr, Ptr));

}  // namespace engine

namespace engine::renderer::world {

using namespace guest;

struct WorldRecord : Record<260> {
  using Name = Field<char, 0x00, 64>;
  using BaseName = Field<char, 0x40, 64>;
  using ShaderCount = Field<i32, 0x84>;
  using Shaders = Field<u32, 0x88>;
  using InlineModels = Field<u32, 0x8c>;
  using PlaneCount = Field<i32, 0x90>;
  using Planes = Field<u32, 0x94>;
  using NodeCount = Field<i32, 0x98>;
  using DecisionNodeCount = Field<i32, 0x9c>;
  using Nodes = Field<u32, 0xa0>;
  using SurfaceCount = Field<i32, 0xa4>;
  using Surfaces = Field<u32, 0xa8>;
  using LeafSurfaceCount = Field<i32, 0xac>;
  using LeafSurfaces = Field<u32, 0xb0>;
  using FogCount = Field<i32, 0xb4>;
  using Fogs = Field<u32, 0xb8>;
  using LightGridOrigin = Field<float, 0xbc, 3>;
  using LightGridSize = Field<float, 0xc8, 3>;
  using LightGridInverseSize = Field<float, 0xd4, 3>;
  using LightGridBounds = Field<i32, 0xe0, 3>;
  using LightGridData = Field<u32, 0xec>;
  using ClusterCount = Field<i32, 0xf0>;
  using ClusterBytes = Field<i32, 0xf4>;
  using Visibility = Field<u32, 0xf8>;
  using NoVisibility = Field<u32, 0xfc>;
};

struct LumpBuffer : Record<8> {
  using Data = Field<u32, 0>;
  using Length = Field<u32, 4>;
};

// The in-memory plane, also inside a planar face at +4.
struct WorldPlane : Record<20> {
  using Normal = Field<float, 0x00, 3>;
  using Distance = Field<float, 0x0c>;
  using Type = Field<u8, 0x10>;
  using SignBits = Field<u8, 0x11>;
};

struct WorldSurface : Record<16> {
  using VisitCounter = Field<i32, 0x00>;
  using Shader = Field<u32, 0x04>;
  using FogIndex = Field<i32, 0x08>;
  using Data = Field<u32, 0x0c>;
};

// A vertex of the file's vertex lump, of patch control points and of
// triangle soups.
struct WorldVertex : Record<44> {
  using Position = Field<float, 0x00, 3>;
  using TexCoord = Field<float, 0x0c, 2>;
  using LightmapCoord = Field<float, 0x14, 2>;
  using Normal = Field<float, 0x1c, 3>;
  using Colour = Field<u8, 0x28, 4>;
};

// One record of the surfaces lump.
struct FileSurface : Record<108> {
  using ShaderNumber = Field<u32, 0x00>;
  using FogNumber = Field<u32, 0x04>;
  using Type = Field<u32, 0x08>;
  using FirstVertex = Field<u32, 0x0c>;
  using VertexCount = Field<u32, 0x10>;
  using FirstIndex = Field<u32, 0x14>;
  using IndexCount = Field<u32, 0x18>;
  using Lightmap = Field<u32, 0x1c>;
  using FlareOrigin = Field<u32, 0x30, 3>;
  using BoundsMin = Field<u32, 0x3c, 3>;  // a flare's colour
  using BoundsMax = Field<u32, 0x48, 3>;
  using Normal = Field<u32, 0x54, 3>;
  using PatchWidth = Field<u32, 0x60>;
  using PatchHeight = Field<u32, 0x64>;
  using SubdivisionFactor = Field<float, 0x68>;
};

struct FaceSurface : Record<0x2c> {
  using Type = Field<i32, 0x00>;
  using Plane = Field<u8, 0x04, 20>;
  using PointCount = Field<i32, 0x20>;
  using IndexCount = Field<i32, 0x24>;
  using IndexOffset = Field<i32, 0x28>;
};
inline constexpr u32 kFacePoints = 0x2c;
inline constexpr u32 kFacePointSize = 32;
inline constexpr i32 kFacePointLimit = 64;

struct TriangleSurface : Record<0x44> {
  using Type = Field<i32, 0x00>;
  using BoundsMin = Field<float, 0x0c, 3>;
  using BoundsMax = Field<float, 0x18, 3>;
  using Centre = Field<float, 0x24, 3>;
  using Radius = Field<float, 0x30>;
  using IndexCount = Field<i32, 0x34>;
  using Indexes = Field<u32, 0x38>;
  using VertexCount = Field<i32, 0x3c>;
  using Vertexes = Field<u32, 0x40>;
};

struct FlareSurface : Record<40> {
  using Type = Field<i32, 0x00>;
  using Origin = Field<float, 0x04, 3>;
  using Normal = Field<float, 0x10, 3>;
  using Colour = Field<float, 0x1c, 3>;
};

struct PatchGridSurface : Record<0x58> {
  using Type = Field<i32, 0x00>;
  using LodOrigin = Field<float, 0x34, 3>;
  using LodRadius = Field<float, 0x40>;
  using LodFixed = Field<i32, 0x44>;
  using Width = Field<i32, 0x48>;
  using Height = Field<i32, 0x4c>;
  using WidthLodError = Field<u32, 0x50>;
  using HeightLodError = Field<u32, 0x54>;
};
inline constexpr u32 kPatchVertexes = 0x58;

// Surface-data type words.
inline constexpr i32 kFaceType = 2, kPatchType = 3, kTrianglesType = 4, kFlareType = 8;

struct BspNode : Record<72> {
  using Contents = Field<i32, 0x00>;
  using VisibleMark = Field<i32, 0x04>;
  using BoundsMin = Field<float, 0x08, 3>;
  using BoundsMax = Field<float, 0x14, 3>;
  using Parent = Field<u32, 0x20>;
  using Plane = Field<u32, 0x24>;
  using Front = Field<u32, 0x28>;
  using Back = Field<u32, 0x2c>;
  using Cluster = Field<i32, 0x30>;
  using Area = Field<i32, 0x34>;
  using Lights = Field<u32, 0x38>;
  using LightCount = Field<i32, 0x3c>;
  using FirstLeafSurface = Field<u32, 0x40>;
  using LeafSurfaceCount = Field<i32, 0x44>;
};

struct InlineModel : Record<32> {
  using BoundsMin = Field<float, 0x00, 3>;
  using BoundsMax = Field<float, 0x0c, 3>;
  using FirstSurface = Field<u32, 0x18>;
  using SurfaceCount = Field<i32, 0x1c>;
};

struct WorldFog : Record<92> {
  using Brush = Field<i32, 0x00>;
  using BoundsMin = Field<float, 0x04, 3>;
  using BoundsMax = Field<float, 0x10, 3>;
  using Colour = Field<u32, 0x1c>;
  using DepthScale = Field<float, 0x20>;
  using Parameters = Field<u32, 0x24, 9>;
  using SidePlane = Field<float, 0x48, 4>;
  using HasSide = Field<i32, 0x58>;
};

struct WorldLight : Record<60> {
  using Origin = Field<float, 0x00, 3>;
  using Colour = Field<float, 0x0c, 3>;
  using Radius = Field<float, 0x18>;
  using Leaf = Field<u32, 0x1c>;
  using WordA = Field<i32, 0x20>;
  using WordB = Field<i32, 0x24>;
  using Value = Field<float, 0x28>;
  using Vector = Field<float, 0x2c, 3>;
  using FrameStamp = Field<u32, 0x38>;
};

// Shader-record fields the world code reads.
namespace shader_field {
inline constexpr u32 kMissingDefinition = 0x50;
inline constexpr u32 kSurfaceFlags = 0x58;
inline constexpr u32 kDecalFlags = 0x5c;
inline constexpr u32 kSky = 0x64;
inline constexpr u32 kSubdivision = 0xa8;
inline constexpr u32 kFogParameters = 0xcc;
inline constexpr u32 kFogDepth = 0xd8;
}  // namespace shader_field

// Model-record fields the inline-model loader writes.
inline constexpr u32 kModelKind = 0x40;
inline constexpr u32 kModelData = 0x4c;
inline constexpr i32 kInlineModelKind = 1;

// Globals.
inline constexpr Address kWorld = 0x966b78;
inline constexpr Address kCurrentWorld = 0xcdbd80;
inline constexpr Address kExternalVisibility = 0xcdbd84;
inline constexpr Address kBigEndian = 0xaa0380;
inline constexpr Address kSunDirection = 0xcdc92c;
inline constexpr Address kLightmapCount = 0xcdbdb8;
inline constexpr Address kLightmapImages = 0xcdbdbc;
inline constexpr u32 kLightmapSlots = 256;
using shaders::kDefaultShader;
using images::kOverbrightBits;
inline constexpr Address kIdentityLight = images::kOverbrightScale;
inline constexpr Address kOriginVector = kZeroVector;
inline constexpr Address kVisitCounter = renderer::kViewCounter;
inline constexpr Address kWorldLights = 0xd267d0;
inline constexpr Address kWorldLightCount = 0xd3cee0;
inline constexpr i32 kWorldLightCapacity = 1532;
inline constexpr Address kSkipFace = 0x4fa944;
inline constexpr Address kSkipPatch = 0x4fa948;

// Console-variable record words.
namespace cvar_word {
inline constexpr Address kVertexLight = 0xd3e528;
inline constexpr Address kLightmapMode = 0xd3e3e8;
inline constexpr Address kSingleShader = 0xd3cf28;
inline constexpr Address kFullBright = 0xd3e538;
inline constexpr Address kSubdivisions = 0xd3cf70;
inline constexpr Address kMapOverbright = 0xd3e420;
}  // namespace cvar_word

// Engine constants.

// Neighbours reached by address.
inline constexpr Address kModelAlloc = 0x474110;            // () -> model record or 0
inline constexpr Address kPatchBuildGrid = 0x496500;        // (width, height, subdivision, points) -> grid
inline constexpr Address kTextureUpload = 0x46e460;         // (name, texels, w, h, 0, 0, 0, 0, wrap) -> image
inline constexpr Address kWorldEntityScan = 0x48e8d0;       // ()

// The world record's named fields of the world being loaded.
inline Ptr world_surface(const Machine& m, i32 index) {
  return m.u32(kWorld + WorldRecord::Surfaces::offset) + WorldSurface::size * u32(index);
}

// The world decoders' shared steps: byte order through the engine's
// routines, the error and print services, and tag-11 allocations.
u32 file_word(Machine& m, Address caller, u32 stored);
float file_float(Machine& m, Address caller, u32 stored);
Ptr alloc_world(Machine& m, Address caller, u32 bytes);
[[noreturn]] void lump_size_error(Machine& m, Address caller);
// An error of code 1 for what the file cannot hold; `text` is a format
// whose one value is the map's name.
[[noreturn]] void bad_map_error(Machine& m, Address caller, const Literal& text);

// The overbright shift of a lighting colour, applied to the three bytes at
// `source` and written to `destination` (alpha untouched).
void shift_light_colour(Machine& m, Ptr source, Ptr destination);

// The first fog volume of the current world past entry 0 whose box overlaps
// the cube of half-size `half` about `centre`; 0 for none.
i32 fog_volume_around(const Machine& m, const float centre[3], double half);

}  // namespace engine::renderer::world
