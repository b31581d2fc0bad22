// The model table: models registered by name, loaded from mesh files (IDP3
// with detail levels, IDP4 with weighted vertexes), from model definitions
// of the model system or from a shader's image, and the queries that read
// them.
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/view_globals.h"
#include "engine/renderer/world/visibility.h"

namespace engine {

using namespace guest;

// Registry and registration.
GUEST_DECLARE(0x4740e0, render_model_record, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x474110, render_model_alloc, Cdecl, Ptr, ());
GUEST_DECLARE(0x474170, render_models_clear, Cdecl, void, ());
GUEST_DECLARE(0x4741b0, render_model_touch, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4742b0, render_load_model_by_name, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x474858, render_load_model_by_name_entry2, Cdecl, Tail, ());
GUEST_DECLARE(0x475100, render_reset_assets, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4751a0, render_finish_asset_loading, Cdecl, void, ());
GUEST_DECLARE(0x475220, render_models_init, Cdecl, void, ());
GUEST_DECLARE(0x475280, render_model_list_command, Cdecl, void, ());
GUEST_DECLARE(0x4757c0, render_reload_definition_models, Cdecl, void, ());

// Mesh files.
GUEST_DECLARE(0x474c10, render_mesh_model_decode, Cdecl, i32, (Ptr, i32, Ptr, Ptr));
GUEST_DECLARE(0x474e4f, render_mesh_model_decode_return, Cdecl, void, ());

// Queries.
GUEST_DECLARE(0x475300, render_model_lerp_tag, Cdecl, void, (Ptr, i32, i32, i32, float, Ptr));
GUEST_DECLARE(0x47534d, render_model_lerp_tag_return, Cdecl, Tail, ());
GUEST_DECLARE(0x475510, render_model_bounds, Cdecl, void, (i32, Ptr, Ptr));
GUEST_DECLARE(0x475640, render_model_radius, Cdecl, float, (i32));
GUEST_DECLARE(0x475780, render_model_definition_handle, Cdecl, i32, (i32));

}  // namespace engine

namespace engine::renderer::models {

using namespace guest;

struct ModelRecord : Record<112> {
  using Name = Field<char, 0x00, 64>;
  using Kind = Field<i32, 0x40>;
  using Index = Field<i32, 0x44>;
  using DataSize = Field<i32, 0x48>;
  using WorldSubmodel = Field<u32, 0x4c>;
  using Levels = Field<u32, 0x50, 4>;
  using DefinitionHandle = Field<i32, 0x60>;
  using ShaderBody = Field<u32, 0x64>;
  using LevelCount = Field<i32, 0x68>;
  using Stamp = Field<i32, 0x6c>;
};

enum ModelKind : i32 {
  kBad = 0,
  kWorldSubmodel = 1,
  kMesh = 2,
  kWeightedMesh = 3,
  kDefinition = 5,
  kShaderModel = 6,
};

struct ShaderModelBody : Record<24> {
  using Width = Field<float, 0x00>;
  using Height = Field<float, 0x04>;
  using ScaledWidth = Field<float, 0x08>;
  using ScaledHeight = Field<float, 0x0c>;
  using Scale = Field<float, 0x10>;
  using Shader = Field<u32, 0x14>;
};

// IDP3 files.
inline constexpr u32 kMeshIdent = 0x33504449;  // "IDP3"
inline constexpr i32 kMeshVersion = 15;
struct MeshHeader : Record<0x6c> {
  using Ident = Field<u32, 0x00>;
  using Version = Field<i32, 0x04>;
  using FrameCount = Field<i32, 0x4c>;
  using TagCount = Field<i32, 0x50>;
  using SurfaceCount = Field<i32, 0x54>;
  using FramesOffset = Field<i32, 0x5c>;
  using TagsOffset = Field<i32, 0x60>;
  using SurfacesOffset = Field<i32, 0x64>;
  using EndOffset = Field<i32, 0x68>;
};
struct MeshFrame : Record<56> {
  using Mins = Field<float, 0x00, 3>;
  using Maxs = Field<float, 0x0c, 3>;
  using Centre = Field<float, 0x18, 3>;
  using Radius = Field<float, 0x24>;
};
struct MeshTag : Record<112> {
  using Name = Field<char, 0x00, 64>;
  using Origin = Field<float, 0x40, 3>;
  using Axes = Field<float, 0x4c, 9>;
};
struct MeshSurface : Record<108> {
  using Ident = Field<i32, 0x00>;
  using Name = Field<char, 0x04, 64>;
  using Flags = Field<i32, 0x44>;
  using FrameCount = Field<i32, 0x48>;
  using ShaderCount = Field<i32, 0x4c>;
  using VertexCount = Field<i32, 0x50>;
  using TriangleCount = Field<i32, 0x54>;
  using TrianglesOffset = Field<i32, 0x58>;
  using ShadersOffset = Field<i32, 0x5c>;
  using TexCoordsOffset = Field<i32, 0x60>;
  using PositionsOffset = Field<i32, 0x64>;
  using EndOffset = Field<i32, 0x68>;
};
struct MeshShader : Record<68> {
  using Name = Field<char, 0x00, 64>;
  using Index = Field<i32, 0x40>;
};
inline constexpr i32 kMeshSurfaceType = 6;

// IDP4 files.
inline constexpr u32 kWeightedIdent = 0x34504449;  // "IDP4"
inline constexpr i32 kWeightedVersion = 1;
struct WeightedHeader : Record<0x60> {
  using Ident = Field<u32, 0x00>;
  using Version = Field<i32, 0x04>;
  using FrameCount = Field<i32, 0x48>;
  using MatrixCount = Field<i32, 0x4c>;
  using FramesOffset = Field<i32, 0x50>;
  using LodCount = Field<i32, 0x54>;
  using LodsOffset = Field<i32, 0x58>;
  using EndOffset = Field<i32, 0x5c>;
};
inline constexpr u32 kWeightedFrameHead = 0x38;
inline constexpr u32 kMatrixBytes = 48;
struct WeightedLod : Record<12> {
  using SurfaceCount = Field<i32, 0x00>;
  using SurfacesOffset = Field<i32, 0x04>;
  using EndOffset = Field<i32, 0x08>;
};
struct WeightedSurface : Record<168> {
  using Ident = Field<i32, 0x00>;
  using ShaderName = Field<char, 0x44, 64>;
  using ShaderIndex = Field<i32, 0x84>;
  using VertexCount = Field<i32, 0x8c>;
  using VerticesOffset = Field<i32, 0x90>;
  using TriangleCount = Field<i32, 0x94>;
  using TrianglesOffset = Field<i32, 0x98>;
  using EndOffset = Field<i32, 0xa4>;
};
inline constexpr u32 kWeightedVertexHead = 36;
inline constexpr u32 kWeightBytes = 20;

inline constexpr i32 kMaxSurfaceVertexes = 1000;
inline constexpr i32 kMaxSurfaceTriangles = 2000;

// Globals.
inline constexpr Address kModelTable = 0xcdc980;
inline constexpr Address kModelCount = 0xcefbc0;
inline constexpr u32 kModelCapacity = 700;
using images::kRegistrationSequence;
using images::kRegistrationOpen;
inline constexpr Address kRenderReady = renderer::kRegistrationFlag;
inline constexpr Address kViewCluster = world::kLastViewCluster;
using entities::entity_cvar::kLodBias;  // console-variable record word
inline constexpr Address kLoadingModel = 0xcdad28;

inline Ptr model_at(u32 index) { return kModelTable + ModelRecord::size * index; }

// Model-system services of the renderer's service table.
inline constexpr u32 kModelDefinitionForHandle = 28;
inline constexpr u32 kModelRelease = 29;
inline constexpr u32 kModelRegister = 30;
inline constexpr u32 kModelBoundsScaled = 31;
inline constexpr u32 kModelRadius = 32;

// A model definition as the registry reads it.
inline constexpr u32 kDefinitionSurfaceCount = 0x80;
inline constexpr u32 kDefinitionSurfacesOffset = 0xa0;
inline constexpr u32 kDefinitionSurfaceBytes = 348;
inline constexpr u32 kDefinitionShaderNames = 0x40;
inline constexpr u32 kDefinitionShaderIndexes = 0x140;
inline constexpr u32 kDefinitionShaderNameCount = 0x150;
inline constexpr u32 kDefinitionSurfaceFlags = 0x154;

// Neighbours reached by guest address.
using renderer::kShaderLookupOrCreate;
inline constexpr Address kModelFromShader = 0x491e40;       // (name) -> body or 0
inline constexpr Address kShaderSystemReset = 0x47a370;
inline constexpr Address kDebugDrawImages = 0x4717d0;  // (quiet)
inline constexpr Address kImagesFreeUnused = 0x470300;
using renderer::kSubmitCommands;
inline constexpr Address kSceneReset = 0x47b390;
inline constexpr Address kScreenEffectsInit = 0x48bf90;
inline constexpr Address kFlaresReset = 0x48bfe0;

// ShaderRecord fields the model code reads.
inline constexpr u32 kShaderIndex = 0x44;
inline constexpr u32 kShaderDefaulted = 0x50;
inline constexpr u32 kShaderScale = 0xa0;

// Decoders with the length of the file they were handed, so that nothing of
// a model lies outside the file (the guest entry trusts the header's size).
bool decode_mesh(Machine& m, Address caller, Ptr record, i32 level, Ptr file, u32 length, Ptr name);
bool decode_weighted(Machine& m, Address caller, Ptr record, Ptr file, u32 length, Ptr name);

// The weighted mesh's frames from `frame` on (its head already converted
// when `head_done`), then its LOD tables and surfaces; false when a part of
// the model lies outside the copy of `size` bytes.
bool convert_weighted_body(Machine& m, Address caller, Ptr copy, u32 size, i32 frame, bool head_done, Ptr name);

}  // namespace engine::renderer::models
