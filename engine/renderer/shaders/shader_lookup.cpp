// Every shader is obtained here: found by its name without extension and
// its lightmap index, parsed from its script definition, or made from the
// image of the same name; then finished and registered.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"
#include "engine/utilities/digest.h"
#include "shared/crt/strings.h"

namespace engine::renderer::shaders {

Ptr read_token(Machine& m, Address caller, Ptr text, bool line_breaks) {
  return routines::call_direct(m, caller, text_read_token_counted, text, line_breaks ? 1 : 0);
}

namespace {
// Calls made by the parsers' shared helpers name the definition parser.
constexpr Address kParserEntry = 0x475e20;
}  // namespace

bool is_keyword(Machine& m, Ptr token, Address keyword) {
  return routines::call_direct(m, kParserEntry, string_icompare, token, keyword) == 0;
}

double token_number(Machine& m, Ptr token) { return routines::call_direct(m, kParserEntry, crt_atof, token); }

u32 shader_name_hash(Machine& m, Address caller, Ptr name) {
  return routines::call_direct(m, caller, file_name_hash, name);
}

Ptr find_name_entry(Machine& m, Address caller, Ptr name, bool track) {
  Ptr entry = m.u32(kNameBuckets + 4 * shader_name_hash(m, caller, name));
  for (;;) {
    if (track) m.set_u32(kNameCurrent, entry);
    if (entry == 0 || routines::call_direct(m, caller, string_icompare, entry, name) == 0) return entry;
    entry = get(m, entry, ShaderNameEntry::BucketNext{});
  }
}

}  // namespace engine::renderer::shaders

namespace engine {

using namespace renderer::shaders;
using renderer::call_service;
using renderer::renderer_print;

namespace {

constexpr Address kReportFormat = 0x4f8938;
constexpr Address kNoImageFormat = 0x4f8914;
using renderer::images::kImageExtension;
constexpr u32 kNameSize = 64;

// The name up to its first '.', cut to fit a 64-byte buffer.
void strip_extension(Machine& m, Ptr name, Ptr into) {
  u32 n = 0;
  while (n < kNameSize - 1 && m.u8(name + n) != 0 && m.u8(name + n) != '.') ++n;
  std::memmove(m.ptr(into), m.ptr(name), n);
  m.set_u8(into + n, 0);
}

void start_build(Machine& m, Address caller, Ptr stripped, i32 lightmap) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, kSubmitCommands); });
  std::memset(m.ptr(kShaderBuild), 0, ShaderRecord::size);
  std::memset(m.ptr(kFogStageBuild), 0, ShaderStage::size * kStageCapacity);
  std::memset(m.ptr(kStageBuild), 0, ShaderStage::size * kStageCapacity);
  std::memset(m.ptr(kAltStageBuild), 0, ShaderStage::size * kStageCapacity);
  std::memset(m.ptr(kTexModBuild), 0, kTexModBuildSize);
  routines::call_direct(m, caller, string_copy_bounded, kShaderBuild, stripped, i32(kNameSize));
  for (Address flag : {kDefaultFullPrecision, kDefaultNoMipmaps, kDefaultNoSizeReduction, kFogOnlyFlag})
    m.set_u32(flag, 0);
  set(m, kShaderBuild, ShaderRecord::Scale{}, 1.0f);
  set(m, kShaderBuild, ShaderRecord::LightmapIndex{}, lightmap);
  for (u32 i = 0; i < kStageCapacity; ++i)
    for (u32 b = 0; b < 2; ++b)
      set(m, bundle_at(stage_at(kStageBuild, i), b), TextureBundle::Modifiers{}, kTexModBuild + 0x980 * b + 0x130 * i);
  set(m, kShaderBuild, ShaderRecord::ExtraVertexData{}, 0);
  for (u32 k = 0; k < 3; ++k) set(m, kShaderBuild, ShaderRecord::StartFlags{}, 1, k);
}

void set_stage(Machine& m, u32 index, Ptr image, i32 colour, i32 alpha, u32 state) {
  const Ptr stage = stage_at(kStageBuild, index);
  set(m, stage, ShaderStage::Active{}, 1);
  set(m, bundle_at(stage, 0), TextureBundle::Images{}, image);
  set(m, stage, ShaderStage::ColourGen{}, colour);
  set(m, stage, ShaderStage::AlphaGen{}, alpha);
  set(m, stage, ShaderStage::StateBits{}, state);
}

}  // namespace

GUEST_CDECL(0x4759b0, render_shader_lookup_or_create, Ptr, (Ptr name, i32 lightmap, i32 mipmapped,
                                                              i32 allow_size_reduction, i32 repeat)) {
  if (m.u8(name) == 0) return m.u32(kDefaultShader);
  if (lightmap >= 0 && lightmap >= m.i32(kLightmapCount)) lightmap = -3;
  const StackBuffer stripped(m, kNameSize);
  strip_extension(m, name, stripped);

  Ptr entry = find_name_entry(m, self, stripped, true);
  if (entry != 0) {
    for (Ptr s = get(m, entry, ShaderNameEntry::Shaders{}); s != 0; s = get(m, s, ShaderRecord::Next{})) {
      if (get(m, s, ShaderRecord::LightmapIndex{}) == lightmap) return s;
      if (s == m.u32(kDefaultShader)) return s;
    }
  } else {
    entry = call_service(m, self, renderer::kAllocTag3, ShaderNameEntry::size);
    std::memset(m.ptr(entry), 0, ShaderNameEntry::size);
    call(m, crt_strncpy, entry, stripped.address(), kNameSize);
    const u32 bucket = shader_name_hash(m, self, stripped);
    set(m, entry, ShaderNameEntry::BucketNext{}, m.u32(kNameBuckets + 4 * bucket));
    m.set_u32(kNameBuckets + 4 * bucket, entry);
    m.set_u32(kNameCurrent, entry);
  }

  start_build(m, self, stripped, lightmap);

  const Ptr definition = get(m, m.u32(kNameCurrent), ShaderNameEntry::Definition{});
  if (definition != 0) {
    if (renderer::cvar_int(m, kParseReportCvar) != 0) renderer_print(m, self, 0, kReportFormat, name);
    const StackBuffer text(m, 4);
    m.set_u32(text, definition);
    if (call(m, render_shader_parse_definition, text.address()) == 0)
      set(m, kShaderBuild, ShaderRecord::Defaulted{}, 1);
    if (lightmap == -3 && (get(m, kShaderBuild, ShaderRecord::SurfaceFlags{}) & 0x400) == 0)
      set(m, stage_at(kStageBuild, 0), ShaderStage::ColourGen{}, 5);
    return call(m, render_shader_finalise);
  }

  const StackBuffer file(m, kNameSize);
  call(m, string_copy_bounded, file.address(), name, i32(kNameSize));
  call(m, path_add_missing_extension, file.address(), i32(kNameSize), kImageExtension);
  const Ptr image = routines::call_dispatched(m, self, render_image_for_name, file.address(), mipmapped,
                                              allow_size_reduction, 0, repeat != 0 ? kGlRepeat : kGlClamp);
  if (image == 0) {
    renderer_print(m, self, 3, kNoImageFormat, name);
    set(m, kShaderBuild, ShaderRecord::Defaulted{}, 1);
    return call(m, render_shader_finalise);
  }
  const Ptr white = m.u32(kWhiteImage);
  switch (lightmap) {
    case -1: set_stage(m, 0, image, 10, 0, 0x100); break;
    case -3: set_stage(m, 0, image, 5, 1, 0x100); break;
    case -4:
      set_stage(m, 0, image, 15, 16, 0x465);
      set(m, stage_at(kStageBuild, 0), ShaderStage::FullPrecision{}, 1);
      break;
    case -2:
      set_stage(m, 0, white, 2, 0, 0x100);
      set_stage(m, 1, image, 1, 0, 0x13);
      break;
    default:
      set_stage(m, 0, m.u32(kLightmapImages + 4 * u32(lightmap)), 1, 0, 0x100);
      set(m, bundle_at(stage_at(kStageBuild, 0), 0), TextureBundle::Lightmap{}, 1);
      set_stage(m, 1, image, 1, 0, 0x13);
      break;
  }
  return call(m, render_shader_finalise);
}

}  // namespace engine
