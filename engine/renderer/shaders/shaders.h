// The renderer's shaders: the script index, the lookup that parses a script
// definition or makes a default shader from an image, the parsers of
// definitions, stages and their parameters, the finisher that registers a
// built shader, and the exports that hand out handles.
#pragma once

#include <string>

#include "cpu/guest.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/images/builtin_images.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/shaders/registered_shaders.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace guest;

// Lookup and parsing.
GUEST_DECLARE(0x4759b0, render_shader_lookup_or_create, Cdecl, Ptr, (Ptr, i32, i32, i32, i32));
GUEST_DECLARE(0x475e20, render_shader_parse_definition, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4779d0, render_shader_parse_floats, Cdecl, i32, (Ptr, i32, Ptr));
GUEST_DECLARE(0x477a30, render_shader_parse_src_blend, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x477b30, render_shader_parse_dst_blend, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x477c20, render_shader_parse_waveform, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x477e80, render_shader_parse_tex_mod, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x478540, render_shader_parse_deform, Cdecl, void, (Ptr));
GUEST_DECLARE(0x478890, render_shader_parse_sky, Cdecl, void, (Ptr));

// Finishing and registration.
GUEST_DECLARE(0x478a60, render_shader_finalise, Cdecl, Ptr, ());
GUEST_DECLARE(0x479a00, render_shader_handle_3d, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x479a50, render_shader_handle_2d, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x479aa0, render_shader_handle_variant, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x479bc0, render_shader_record, Cdecl, Ptr, (i32));
GUEST_DECLARE(0x479bf0, render_shader_list_command, Cdecl, void, ());

// The shader system's start, reset and end.
GUEST_DECLARE(0x479dd0, render_shader_system_start, Cdecl, void, ());
GUEST_DECLARE(0x47a370, render_shader_system_reset, Cdecl, void, ());
GUEST_DECLARE(0x47a310, render_shader_system_shutdown, Cdecl, void, ());
GUEST_DECLARE(0x47a220, render_shader_name_entry, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x47a2d0, render_shader_register_named_builtins, Cdecl, void, ());

}  // namespace engine

namespace engine::renderer::shaders {

using namespace guest;

struct Waveform : Record<20> {
  using Function = Field<i32, 0x00>;
  using Base = Field<float, 0x04>;
  using Amplitude = Field<float, 0x08>;
  using Phase = Field<float, 0x0c>;
  using Frequency = Field<float, 0x10>;
};

struct TexCoordModifier : Record<0x4c> {
  using Kind = Field<i32, 0x00>;
  using Wave = Field<u8, 0x04, 20>;
  using Matrix = Field<float, 0x18, 4>;
  using Translation = Field<float, 0x28, 2>;
  using Scale = Field<float, 0x30, 2>;
  using Scroll = Field<float, 0x38, 2>;
  using Pair = Field<float, 0x40, 2>;
  using Single = Field<float, 0x48>;
};

struct VertexDeform : Record<0x34> {
  using Kind = Field<i32, 0x00>;
  using Vector = Field<float, 0x04, 3>;
  using Wave = Field<u8, 0x10, 20>;
  using Spread = Field<float, 0x24>;
  using Bulge = Field<float, 0x28, 3>;
};

struct TextureBundle : Record<0x13c> {
  using Images = Field<u32, 0x000, 64>;
  using ImageCount = Field<i32, 0x100>;
  using AnimationSpeed = Field<float, 0x104>;
  using TexGen = Field<i32, 0x108>;
  using GenVector0 = Field<float, 0x10c, 3>;
  using GenVector1 = Field<float, 0x118, 3>;
  using ModifierCount = Field<i32, 0x124>;
  using Modifiers = Field<u32, 0x128>;
  using Lightmap = Field<i32, 0x12c>;
  using Unused130 = Field<i32, 0x130>;
  using Flag134 = Field<i32, 0x134>;
  using AnimationBits = Field<u32, 0x138>;
};

struct ShaderStage : Record<0x2ec> {
  using Active = Field<i32, 0x000>;
  using ListMark = Field<i32, 0x004>;
  static constexpr u32 kBundle[2] = {0x008, 0x144};
  using Combine = Field<u32, 0x280>;
  using ColourWave = Field<u8, 0x284, 20>;
  using ColourGen = Field<i32, 0x298>;
  using AlphaWave = Field<u8, 0x29c, 20>;
  using AlphaGen = Field<i32, 0x2b0>;
  using StateBits = Field<u32, 0x2b4>;
  using BlendAdjust = Field<i32, 0x2b8>;
  using ExtraMark = Field<i32, 0x2bc>;
  using Flag2c0 = Field<i32, 0x2c0>;
  using NoMipmaps = Field<i32, 0x2c4>;
  using NoSizeReduction = Field<i32, 0x2c8>;
  using FullPrecision = Field<i32, 0x2cc>;
  using AlphaParam0 = Field<float, 0x2d0>;
  using AlphaParam1 = Field<float, 0x2d4>;
  using AlphaVector = Field<float, 0x2d8, 3>;
  using ConstantColour = Field<u8, 0x2e4, 4>;
};

struct ShaderRecord : Record<0x214> {
  using Name = Field<char, 0x000, 64>;
  using LightmapIndex = Field<i32, 0x040>;
  using Handle = Field<i32, 0x044>;
  using SortedIndex = Field<i32, 0x048>;
  using SortValue = Field<float, 0x04c>;
  using Defaulted = Field<i32, 0x050>;
  using Defined = Field<i32, 0x054>;
  using SurfaceFlags = Field<u32, 0x058>;
  using ContentFlags = Field<u32, 0x05c>;
  using Flag060 = Field<i32, 0x060>;
  using Sky = Field<i32, 0x064>;
  using CloudHeight = Field<float, 0x068>;
  using OuterBox = Field<u32, 0x06c, 6>;
  using InnerBox = Field<u32, 0x084, 6>;
  using Code09c = Field<i32, 0x09c>;
  using Scale = Field<float, 0x0a0>;
  using Flag0a4 = Field<i32, 0x0a4>;
  using Value0a8 = Field<float, 0x0a8>;
  // The distance of alpha generator 8; also the distance within which a
  // surface opens a view through itself.
  using DistanceRange = Field<float, 0x0ac>;
  using CullMode = Field<i32, 0x0b4>;
  using Flag0b8 = Field<i32, 0x0b8>;
  using ExtraVertexData = Field<i32, 0x0bc>;
  using StartFlags = Field<i32, 0x0c0, 3>;
  using Vector0cc = Field<float, 0x0cc, 3>;
  using Value0d8 = Field<float, 0x0d8>;
  using Wave = Field<u8, 0x0dc, 20>;
  using DeformCount = Field<i32, 0x0f0>;
  static constexpr u32 kDeforms = 0x0f4;
  using StageCount = Field<i32, 0x190>;
  using Stages = Field<u32, 0x194, 8>;
  using FogCount = Field<i32, 0x1b4>;
  using FogStages = Field<u32, 0x1b8, 8>;
  using AltCount = Field<i32, 0x1d8>;
  using AltStages = Field<u32, 0x1dc, 8>;
  using VertexLit = Field<i32, 0x1fc>;
  using SingleVertexColour = Field<i32, 0x200>;
  using ListBits = Field<u32, 0x204>;
  using AnimationBits = Field<u32, 0x208>;
  using StageIterator = Field<u32, 0x20c>;
  using Next = Field<u32, 0x210>;
};

struct ShaderNameEntry : Record<0x4c> {
  using Name = Field<char, 0x00, 64>;
  using Definition = Field<u32, 0x40>;
  using Shaders = Field<u32, 0x44>;
  using BucketNext = Field<u32, 0x48>;
};

inline constexpr u32 kStageCapacity = 8;
inline constexpr u32 kModifierCapacity = 4;
inline constexpr u32 kDeformCapacity = 3;
inline constexpr u32 kAnimationCapacity = 64;
inline constexpr u32 kBucketCount = 1024;
inline constexpr u32 kShaderCapacity = 1024;

// The build area.
inline constexpr Address kShaderBuild = 0x7352e8;
inline constexpr Address kStageBuild = 0x72f9c0;
inline constexpr Address kTexModBuild = 0x731120;
inline constexpr u32 kTexModBuildSize = 4864;
inline constexpr Address kAltStageBuild = 0x732420;
inline constexpr Address kFogStageBuild = 0x733b80;
inline constexpr Address kDefaultFullPrecision = 0x7352e0;
inline constexpr Address kDefaultNoMipmaps = 0x736504;
inline constexpr Address kDefaultNoSizeReduction = 0x73650c;
inline constexpr Address kFogOnlyFlag = 0x736508;
inline constexpr Address kNameCurrent = 0x735500;
inline constexpr Address kNameBuckets = 0x735504;
inline constexpr Address kScriptText = 0x7354fc;

// Words of other parts of the renderer.
using images::kDefaultImage;
using images::kDensityRampImage;
using images::kWhiteImage;
using world::kLightmapImages;
using world::kLightmapCount;
inline constexpr Address kMultitextureEntry = backend::kActiveTextureEntry;
inline constexpr Address kGlobalLightColour = 0xcdc920;
inline constexpr Address kGlobalLightDirection = world::kSunDirection;
using backend::kAdditiveCombine;

// Console-variable record words.
inline constexpr Address kParseReportCvar = 0xd3e51c;
inline constexpr Address kVertexLightCvar = world::cvar_word::kVertexLight;
inline constexpr Address kSingleStagePathsOffCvar = 0xd3e410;

// Neighbours reached by address.
using renderer::kSubmitCommands;
inline constexpr Address kParseSort = 0x475860;             // (text address)
inline constexpr Address kNameEntryCreate = 0x47a6a0;       // (name, bucket) -> entry
inline constexpr Address kApplySurfaceParam = 0x491f20;     // (name, surface flags, content flags)
inline constexpr Address kSkyInitClouds = 0x492620;         // (height as float)
inline constexpr Address kImageReload = 0x46f9e0;           // (name, mip, reduce, precision, wrap) -> image

// Stage iterators.
inline constexpr Address kIteratorGeneric = kGenericStageIterator;
inline constexpr Address kIteratorSky = 0x4927a0;
inline constexpr Address kIteratorVertexColour = 0x47dd10;
inline constexpr Address kIteratorLightmapped = 0x47df20;

// The keyword "wave" of the colour and alpha generators and of the deforms.
inline constexpr Address kWaveWord = 0x4f9438;

inline constexpr i32 kGlClamp = 0x2900, kGlRepeat = 0x2901;

inline Ptr stage_at(Address list, u32 index) { return list + ShaderStage::size * index; }
inline Ptr bundle_at(Ptr stage, u32 bundle) { return stage + ShaderStage::kBundle[0] + TextureBundle::size * bundle; }
inline Ptr deform_at(Ptr shader, u32 index) { return shader + ShaderRecord::kDeforms + VertexDeform::size * index; }

// The next token at the text position whose address is `text`; line breaks
// are crossed only when `line_breaks` is set.
Ptr read_token(Machine& m, Address caller, Ptr text, bool line_breaks);
// Whether `token` is the keyword text at `keyword`, ignoring case.
bool is_keyword(Machine& m, Ptr token, Address keyword);
// The token's number, as the C runtime reads it.
double token_number(Machine& m, Ptr token);
// The name of the shader being built, for warnings.
inline constexpr Ptr build_name() { return kShaderBuild; }

// The bucket of a shader name (its file-name hash).
u32 shader_name_hash(Machine& m, Address caller, Ptr name);
// The name's entry in the index, or 0; the walk leaves `shader_name_current`
// at each entry it visits when `track` is set.
Ptr find_name_entry(Machine& m, Address caller, Ptr name, bool track);

}  // namespace engine::renderer::shaders
