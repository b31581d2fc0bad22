// The shader definition parser: one braced definition of the script text,
// with its shader-level keywords, conditional sections and stage blocks,
// read into the build area.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"
#include "engine/utilities/math.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer::shaders;
using renderer::call_service;
using renderer::renderer_print;

namespace {

// Shader-level keywords and their messages.
constexpr Address kNoOpenBraceFormat = 0x4f95c0;   // (token, name)
constexpr Address kEndOfTextFormat = 0x4f89d0;     // (name)
constexpr Address kUnknownKeywordFormat = 0x4f8998;  // (token, name)
constexpr Address kFogOnlyStagesFormat = 0x4f8948;   // (name)
constexpr Address kSkipLine3 = 0x4f9008;
constexpr Address kSurfaceParam = 0x4f8ffc;
constexpr Address kSkipLineWords[] = {0x4f8fec, 0x4f8fdc, 0x4f8fcc, 0x4f8fbc};
constexpr Address kGlobalLight = 0x4f8fb0;
constexpr Address kSkipLine5 = 0x4f8fa8;
constexpr Address kDeform = 0x4f8f98;
constexpr Address kSkipLineWord = 0x4f8f8c;
constexpr Address kValueA8 = 0x4f8f7c;
constexpr Address kValueA8MissingFormat = 0x4f8f48;
constexpr Address kNoMipmaps = 0x4ee6bc;
constexpr Address kNoSizeReduction = 0x4ee6b0;
constexpr Address kFullPrecision = 0x4f95b4;
constexpr Address kFlagB8 = 0x4f8f38;
constexpr Address kFlag60 = 0x4f8f28;
constexpr Address kVectorCc = 0x4f8f1c;
constexpr Address kVectorCcFourthFormat = 0x4f8ecc;
constexpr Address kShaderWave = 0x4f8ec4;
constexpr Address kSortFirstClass = 0x4f88dc;
constexpr Address kSky = 0x4f8eb8;
constexpr Address kFlagA4 = 0x4f8eac;
constexpr Address kIgnoredWord = 0x4f8ea4;
constexpr Address kCode9c = 0x4f8e98;
constexpr Address kCode9cMissingFormat = 0x4f8e68;
constexpr std::pair<Address, i32> kCode9cWords[] = {{0x4f8e5c, 0}, {0x4f8e48, 1}, {0x4f8e34, 3}, {0x4f8e28, 2}};
constexpr Address kScaleA0 = 0x4f8e1c;
constexpr Address kScaleA0MissingFormat = 0x4f8de8;
constexpr Address kCull = 0x4f8de0;
constexpr Address kCullMissingFormat = 0x4f8db4;
constexpr Address kCullBadFormat = 0x4f8d50;  // (token, name)
constexpr Address kCullOffWords[] = {kTextNone, 0x4f8da8, 0x4f8da0};
constexpr Address kCullOnWords[] = {0x4f8d98, 0x4f8d8c, 0x4f8d80};
constexpr Address kFogOnly = 0x4f8d48;
constexpr Address kSort = 0x4f8d40;
constexpr Address kSectionOpen = 0x4f8d3c;
constexpr Address kSectionClose = 0x4f8cb8;
constexpr Address kConditionMultitexture = 0x4f8d34;
constexpr Address kConditionNoMultitexture = 0x4f8d2c;
constexpr Address kConditionFalse = kTextZero;
constexpr Address kConditionTrue = kTextOne;
constexpr Address kConditionBadFormat = 0x4f8cec;   // (token, name)
constexpr Address kSectionEndOfTextFormat = 0x4f8cc0;  // (name)
constexpr Address kSectionUnderflowFormat = 0x4f8c8c;  // (name)
const ImageF32 kDegreesScale{kViewAngleFactor};
const ImageF64 kRadiansScale{kRingDegrees};

// Stage keywords and their messages.
constexpr Address kStageEndOfTextFormat = 0x4f8c6c;  // no argument
constexpr Address kStageUnknownFormat = 0x4f8a70;    // (token, name)
constexpr Address kMap = 0x4ec8e0;
constexpr Address kMapWhite = 0x4f95a8;
constexpr Address kMapLightmap = 0x4f959c;
constexpr Address kMapMissingFormat = 0x4f8c2c;
constexpr Address kNoImageFormat = 0x4f8bec;  // (token, name)
constexpr Address kClampMap = 0x4f9590;
constexpr Address kClampMapMissingFormat = 0x4f8ba8;
constexpr Address kAnimMap = 0x4f9588;
constexpr Address kAnimMapMarked = 0x4f957c;
constexpr Address kAnimSpeedMissingFormat = 0x4f8a2c;
constexpr Address kAnimTooManyFormat = 0x4f908c;
constexpr Address kAlphaFunc = 0x4f9570;
constexpr Address kAlphaFuncMissingFormat = 0x4f8b64;
constexpr Address kAlphaFuncBadFormat = 0x4f9524;
constexpr std::pair<Address, u32> kAlphaFuncWords[] = {
    {0x4f956c, 0x10000000}, {0x4f9564, 0x20000000}, {0x4f955c, 0x40000000}};
constexpr Address kDepthFunc = 0x4f9518;
constexpr Address kDepthFuncMissingFormat = 0x4f8b20;
constexpr Address kDepthFuncBadFormat = 0x4f94d8;
constexpr Address kDepthFuncLequal = 0x4f9510;
constexpr Address kDepthFuncEqual = 0x4f9508;
constexpr Address kFlag2c0 = 0x4f94d0;
constexpr Address kBlendFunc = 0x4f94c4;
constexpr Address kBlendMissingFormat = 0x4f9480;
constexpr Address kBlendAdd = 0x4e4d1c;
constexpr Address kBlendFilter = 0x4f94bc;
constexpr Address kBlendBlend = 0x4f94b4;
constexpr Address kRgbGen = 0x4f9478;
constexpr Address kRgbGenMissingFormat = 0x4f9440;
constexpr Address kRgbGenBadFormat = 0x4f935c;
constexpr Address kAlphaGen = 0x4f9350;
constexpr Address kAlphaGenMissingFormat = 0x4f9314;
constexpr Address kAlphaGenBadFormat = 0x4f923c;
constexpr Address kTcGen[] = {0x4f91b8, 0x4f91b0};
constexpr Address kTcGenBadFormat = 0x4f9138;
constexpr Address kTcGenUnknownFormat = 0x4f90d8;
constexpr Address kTcMod = 0x4f91a8;
constexpr Address kTcModSeparator = kTextSeparator;
constexpr Address kDepthWrite[] = {0x4f919c, 0x4f9190};
constexpr Address kNoDepthTest = 0x4f9184;
constexpr Address kSecondBundle = 0x4f9178;
constexpr Address kNoMultitextureFormat = 0x4f8ad8;
constexpr Address kThirdBundleFormat = 0x4f8aa0;
constexpr Address kFlag134 = 0x4f9168;
constexpr Address kNoBlendFormat = 0x4f904c;
constexpr Address kDepthWriteFormat = 0x4f900c;

// Generator words shared by the colour and alpha tables.
constexpr Address kGenConstWave = 0x4f942c;
constexpr Address kGenIdentity = 0x4f9420;
constexpr Address kGenIdentityLighting = 0x4f940c;
constexpr Address kGenCode15 = kTextSharedKeyword;
constexpr Address kGenEntity[] = {renderer::kEntityWord, 0x4f93f8};
constexpr Address kGenOneMinusEntity = 0x4f93e8;
constexpr Address kGenVertex[] = {0x4f93e0, 0x4f93d4};
constexpr Address kGenExactVertex = 0x4f93c8;
constexpr Address kGenLightingDiffuse = 0x4f93b8;
constexpr Address kGenOneMinusVertex = 0x4f93a8;
constexpr Address kGenConst[] = {0x4f93a0, 0x4f9394};
constexpr Address kAlphaSpecular = 0x4f9300;
constexpr Address kAlphaCode8MissingFormat = 0x4f92a8;
constexpr Address kAlphaCode13 = 0x4f92a4;
constexpr Address kAlphaCode14 = 0x4f9298;
constexpr Address kAlphaConstRangeFormat = 0x4f91f8;  // (value, name)
constexpr Address kAlphaConstMissingFormat = 0x4f91c0;
constexpr Address kAlphaCode19 = 0x4f928c;
constexpr Address kAlphaCode20 = 0x4f9278;
const ImageF32 kColourByteScale{kByteScaleF};
const ImageF64 kSpecularScale{kSpecularScaleD};

constexpr std::pair<Address, i32> kTcGenWords[] = {{0x4f912c, 4}, {0x4f9120, 2}, {0x4f9118, 3}, {0x4f9110, 3}};
constexpr Address kTcGenVector = 0x4f9108;

constexpr Address kFloatsMissingFormat = 0x4f89fc;
constexpr Address kBlendBadFormat = 0x4f95fc;  // (token, name)
constexpr std::pair<Address, i32> kSourceFactors[] = {{0x4f5828, 2}, {0x4f5820, 1}, {0x4f57e0, 3},
                                                      {0x4f57f0, 4}, {0x4f5830, 5}, {0x4f5808, 6},
                                                      {0x4f57d0, 7}, {0x4f965c, 8}, {0x4f9644, 9}};
constexpr std::pair<Address, i32> kDestinationFactors[] = {{0x4f5828, 0x20}, {0x4f5820, 0x10}, {0x4f5830, 0x50},
                                                           {0x4f5808, 0x60}, {0x4f57d0, 0x70}, {0x4f965c, 0x80},
                                                           {0x4f968c, 0x30}, {0x4f9674, 0x40}};

constexpr u32 kTcModLineSize = 1024;

// A definition may hold no more stage blocks than the build area has stages.
const Literal kTooManyStagesFormat{"The shader %s has more than eight stages.\n"};

template <class... Args>
void warn(Machine& m, Address caller, Address format, const Args&... args) {
  renderer_print(m, caller, 3, format, args...);
}

bool is_any(Machine& m, Ptr token, std::initializer_list<Address> words) {
  for (Address w : words)
    if (is_keyword(m, token, w)) return true;
  return false;
}

bool empty(const Machine& m, Ptr token) { return m.u8(token) == 0; }

float number(Machine& m, Ptr token) { return to_f32(token_number(m, token)); }

// The low byte of a colour component scaled to 0..255, truncated.
u8 colour_byte(const Machine& m, float component) { return u8(ftol(double(component) * kColourByteScale(m))); }

void skip_line(Machine& m, Address caller, Ptr text) { routines::call_direct(m, caller, text_skip_rest_of_line, text); }

// The stage parser: one stage block into stage_build[index]; false fails
// the whole definition.
class StageParser {
 public:
  StageParser(Machine& m, Address caller, Ptr text, u32 index)
      : m_(m), self_(caller), text_(text), index_(index), stage_(stage_at(kStageBuild, index)) {}

  bool run() {
    set(m_, stage_, ShaderStage::Active{}, 1);
    set(m_, stage_, ShaderStage::NoMipmaps{}, m_.i32(kDefaultNoMipmaps));
    set(m_, stage_, ShaderStage::NoSizeReduction{}, m_.i32(kDefaultNoSizeReduction));
    set(m_, stage_, ShaderStage::FullPrecision{}, m_.i32(kDefaultFullPrecision));
    for (;;) {
      const Ptr token = read(true);
      if (empty(m_, token)) {
        warn(m_, self_, kStageEndOfTextFormat);
        return false;
      }
      if (m_.u8(token) == '}') break;
      if (!keyword(token)) return false;
    }
    finish();
    return true;
  }

 private:
  Ptr read(bool line_breaks) { return read_token(m_, self_, text_, line_breaks); }
  Ptr bundle() const { return bundle_at(stage_, bundle_); }
  bool is(Ptr token, Address word) { return is_keyword(m_, token, word); }

  Ptr lookup_image(Ptr name, i32 wrap) {
    return routines::call_dispatched(m_, self_, render_image_for_name, name,
                                     get(m_, stage_, ShaderStage::NoMipmaps{}) == 0 ? 1 : 0,
                                     get(m_, stage_, ShaderStage::NoSizeReduction{}) == 0 ? 1 : 0,
                                     get(m_, stage_, ShaderStage::FullPrecision{}), wrap);
  }

  bool keyword(Ptr token) {
    if (is(token, kNoMipmaps)) {
      set(m_, stage_, ShaderStage::NoMipmaps{}, 1);
    } else if (is(token, kNoSizeReduction)) {
      set(m_, stage_, ShaderStage::NoSizeReduction{}, 1);
    } else if (is(token, kFullPrecision)) {
      set(m_, stage_, ShaderStage::FullPrecision{}, 1);
    } else if (is(token, kMap)) {
      return map(kGlRepeat, kMapMissingFormat, true);
    } else if (is(token, kClampMap)) {
      return map(kGlClamp, kClampMapMissingFormat, false);
    } else if (is(token, kAnimMap) || is(token, kAnimMapMarked)) {
      return animated(is(token, kAnimMapMarked));
    } else if (is(token, kAlphaFunc)) {
      const Ptr t = read(false);
      if (empty(m_, t)) {
        warn(m_, self_, kAlphaFuncMissingFormat, build_name());
        return false;
      }
      alpha_test_ = 0;
      bool known = false;
      for (const auto& [word, bits] : kAlphaFuncWords)
        if (!known && is(t, word)) alpha_test_ = bits, known = true;
      if (!known) warn(m_, self_, kAlphaFuncBadFormat, t, build_name());
    } else if (is(token, kDepthFunc)) {
      const Ptr t = read(false);
      if (empty(m_, t)) {
        warn(m_, self_, kDepthFuncMissingFormat, build_name());
        return false;
      }
      if (is(t, kDepthFuncLequal)) {
        depth_func_ = 0;
      } else if (is(t, kDepthFuncEqual)) {
        depth_func_ = 0x800;
      } else {
        warn(m_, self_, kDepthFuncBadFormat, t, build_name());
      }
    } else if (is(token, kFlag2c0)) {
      set(m_, stage_, ShaderStage::Flag2c0{}, 1);
    } else if (is(token, kBlendFunc)) {
      blend_function();
    } else if (is(token, kRgbGen)) {
      colour_generator();
    } else if (is(token, kAlphaGen)) {
      alpha_generator();
    } else if (is_any(m_, token, {kTcGen[0], kTcGen[1]})) {
      texture_generator();
    } else if (is(token, kTcMod)) {
      texture_modifier();
    } else if (is_any(m_, token, {kDepthWrite[0], kDepthWrite[1]})) {
      depth_write_ = 0x100;
      explicit_depth_write_ = true;
    } else if (is(token, kNoDepthTest)) {
      depth_test_ = 0x400;
    } else if (is(token, kSecondBundle)) {
      if (m_.u32(kMultitextureEntry) == 0) {
        warn(m_, self_, kNoMultitextureFormat, build_name());
        return false;
      }
      set(m_, stage_, ShaderStage::Combine{}, (get(m_, stage_, ShaderStage::Combine{}) & ~3u) | 1u);
      if (++bundle_ > 1) {
        warn(m_, self_, kThirdBundleFormat, build_name());
        return false;
      }
    } else if (is(token, kFlag134)) {
      set(m_, bundle(), TextureBundle::Flag134{}, 1);
    } else {
      warn(m_, self_, kStageUnknownFormat, token, build_name());
      return false;
    }
    return true;
  }

  bool map(i32 wrap, Address missing_format, bool special_names) {
    const Ptr t = read(false);
    if (empty(m_, t)) {
      warn(m_, self_, missing_format, build_name());
      return false;
    }
    if (special_names && is(t, kMapWhite)) {
      set(m_, bundle(), TextureBundle::Images{}, m_.u32(kWhiteImage));
      return true;
    }
    if (special_names && is(t, kMapLightmap)) {
      set(m_, bundle(), TextureBundle::Lightmap{}, 1);
      const i32 lightmap = get(m_, kShaderBuild, ShaderRecord::LightmapIndex{});
      set(m_, bundle(), TextureBundle::Images{},
          lightmap < 0 ? m_.u32(kWhiteImage) : m_.u32(kLightmapImages + 4 * u32(lightmap)));
      return true;
    }
    const Ptr image = lookup_image(t, wrap);
    if (image == 0) {
      warn(m_, self_, kNoImageFormat, t, build_name());
      return false;
    }
    set(m_, bundle(), TextureBundle::Images{}, image);
    return true;
  }

  bool animated(bool marked) {
    set(m_, kShaderBuild, ShaderRecord::AnimationBits{}, get(m_, kShaderBuild, ShaderRecord::AnimationBits{}) | 1u);
    if (marked) set(m_, bundle(), TextureBundle::AnimationBits{}, get(m_, bundle(), TextureBundle::AnimationBits{}) | 1u);
    const Ptr speed = read(false);
    if (empty(m_, speed)) {
      warn(m_, self_, kAnimSpeedMissingFormat, build_name());
      return false;
    }
    set(m_, bundle(), TextureBundle::AnimationSpeed{}, number(m_, speed));
    for (;;) {
      const Ptr t = read(false);
      if (empty(m_, t)) return true;
      const i32 count = get(m_, bundle(), TextureBundle::ImageCount{});
      if (count < 0 || u32(count) >= kAnimationCapacity) {
        warn(m_, self_, kAnimTooManyFormat, build_name());
        continue;
      }
      const Ptr image = lookup_image(t, kGlRepeat);
      if (image == 0) {
        warn(m_, self_, kNoImageFormat, t, build_name());
        return false;
      }
      set(m_, bundle(), TextureBundle::Images{}, image, u32(count));
      set(m_, bundle(), TextureBundle::ImageCount{}, count + 1);
    }
  }

  void blend_function() {
    const Ptr first = read(false);
    if (empty(m_, first)) {
      warn(m_, self_, kBlendMissingFormat, build_name());
      return;
    }
    if (is(first, kBlendAdd)) {
      source_ = 2, destination_ = 0x20;
    } else if (is(first, kBlendFilter)) {
      source_ = 3, destination_ = 0x10;
    } else if (is(first, kBlendBlend)) {
      source_ = 5, destination_ = 0x60;
    } else {
      source_ = routines::call_direct(m_, self_, render_shader_parse_src_blend, first);
      const Ptr second = read(false);
      if (empty(m_, second)) {
        warn(m_, self_, kBlendMissingFormat, build_name());
        return;
      }
      destination_ = routines::call_direct(m_, self_, render_shader_parse_dst_blend, second);
    }
    if (!explicit_depth_write_) depth_write_ = 0;
  }

  // Three numbers into constant colour bytes (the alpha byte is left).
  void constant_colour() {
    const StackBuffer values(m_, 12);
    std::memset(m_.ptr(values), 0, 12);
    routines::call_direct(m_, self_, render_shader_parse_floats, text_, 3, values.address());
    for (u32 k = 0; k < 3; ++k)
      set(m_, stage_, ShaderStage::ConstantColour{}, colour_byte(m_, m_.f32(values + 4 * k)), k);
  }

  void waveform(u32 offset) {
    routines::call_direct(m_, self_, render_shader_parse_waveform, text_, stage_ + offset);
  }

  void colour_generator() {
    const Ptr t = read(false);
    if (empty(m_, t)) {
      warn(m_, self_, kRgbGenMissingFormat, build_name());
      return;
    }
    i32 code = 0;
    if (is(t, kWaveWord)) {
      code = 8;
      waveform(ShaderStage::ColourWave::offset);
    } else if (is(t, kGenConstWave)) {
      code = 9;
      constant_colour();
      waveform(ShaderStage::ColourWave::offset);
    } else if (is(t, kGenIdentity)) {
      code = 1;
    } else if (is(t, kGenIdentityLighting)) {
      code = 2;
    } else if (is(t, kGenCode15)) {
      code = 15;
    } else if (is_any(m_, t, {kGenEntity[0], kGenEntity[1]})) {
      code = 3;
    } else if (is(t, kGenOneMinusEntity)) {
      code = 4;
    } else if (is_any(m_, t, {kGenVertex[0], kGenVertex[1]})) {
      code = 6;
      if (get(m_, stage_, ShaderStage::AlphaGen{}) == 0) set(m_, stage_, ShaderStage::AlphaGen{}, 4);
    } else if (is(t, kGenExactVertex)) {
      code = 5;
    } else if (is(t, kGenLightingDiffuse)) {
      code = 10;
    } else if (is(t, kGenOneMinusVertex)) {
      code = 7;
    } else if (is_any(m_, t, {kGenConst[0], kGenConst[1]})) {
      code = 12;
      constant_colour();
    } else {
      warn(m_, self_, kRgbGenBadFormat, t, build_name());
      return;
    }
    set(m_, stage_, ShaderStage::ColourGen{}, code);
  }

  void alpha_generator() {
    const Ptr t = read(false);
    if (empty(m_, t)) {
      warn(m_, self_, kAlphaGenMissingFormat, build_name());
      return;
    }
    i32 code = 0;
    if (is(t, kWaveWord)) {
      code = 7;
      waveform(ShaderStage::AlphaWave::offset);
    } else if (is(t, kGenIdentity)) {
      code = 0;
    } else if (is(t, kGenCode15)) {
      code = 16;
    } else if (is_any(m_, t, {kGenEntity[0], kGenEntity[1]})) {
      code = 2;
    } else if (is(t, kGenOneMinusEntity)) {
      code = 3;
    } else if (is_any(m_, t, {kGenVertex[0], kGenVertex[1]})) {
      code = 4;
    } else if (is(t, kAlphaSpecular)) {
      code = 6;
      set(m_, kShaderBuild, ShaderRecord::ExtraVertexData{}, 1);
      set(m_, stage_, ShaderStage::AlphaParam1{}, 255.0f);
      const float vector[3] = {-960.0f, 1980.0f, 96.0f};
      for (u32 k = 0; k < 3; ++k) set(m_, stage_, ShaderStage::AlphaVector{}, vector[k], k);
      const Ptr scale = read(false);
      if (!empty(m_, scale)) {
        set(m_, stage_, ShaderStage::AlphaParam1{}, to_f32(double(number(m_, scale)) * kSpecularScale(m_)));
        routines::call_direct(m_, self_, render_shader_parse_floats, text_, 3, ShaderStage::AlphaVector::at(stage_));
      }
    } else if (is(t, kGenOneMinusVertex)) {
      code = 5;
    } else if (is(t, kSortFirstClass)) {
      code = 8;
      const Ptr value = read(false);
      if (empty(m_, value)) {
        set(m_, kShaderBuild, ShaderRecord::DistanceRange{}, 256.0f);
        warn(m_, self_, kAlphaCode8MissingFormat, build_name());
      } else {
        set(m_, kShaderBuild, ShaderRecord::DistanceRange{}, number(m_, value));
      }
    } else if (is(t, kAlphaCode13) || is(t, kAlphaCode14)) {
      code = is(t, kAlphaCode13) ? 13 : 14;
      set(m_, kShaderBuild, ShaderRecord::ExtraVertexData{}, 1);
      set(m_, stage_, ShaderStage::AlphaParam0{}, 0.0f);
      set(m_, stage_, ShaderStage::AlphaParam1{}, 1.0f);
      const Ptr low = read(false);
      if (!empty(m_, low)) {
        set(m_, stage_, ShaderStage::AlphaParam0{}, number(m_, low));
        const Ptr high = read(false);
        if (!empty(m_, high)) set(m_, stage_, ShaderStage::AlphaParam1{}, number(m_, high));
      }
    } else if (is_any(m_, t, {kGenConst[0], kGenConst[1]})) {
      const Ptr value = read(false);
      if (empty(m_, value)) {
        warn(m_, self_, kAlphaConstMissingFormat, build_name());
        return;
      }
      const i32 a = ftol(double(number(m_, value)) * kColourByteScale(m_));
      if (a < 0 || a > 255) {
        warn(m_, self_, kAlphaConstRangeFormat, a, build_name());
        return;
      }
      code = 15;
      set(m_, stage_, ShaderStage::ConstantColour{}, u8(a), 3);
    } else if (is(t, kAlphaCode19)) {
      code = 19;
    } else if (is(t, kAlphaCode20)) {
      code = 20;
    } else {
      warn(m_, self_, kAlphaGenBadFormat, t, build_name());
      return;
    }
    set(m_, stage_, ShaderStage::AlphaGen{}, code);
  }

  void texture_generator() {
    const Ptr t = read(false);
    if (empty(m_, t)) {
      warn(m_, self_, kTcGenBadFormat, build_name());
      return;
    }
    for (const auto& [word, code] : kTcGenWords) {
      if (!is(t, word)) continue;
      set(m_, bundle(), TextureBundle::TexGen{}, code);
      if (code == 4) set(m_, kShaderBuild, ShaderRecord::ExtraVertexData{}, 1);
      return;
    }
    if (is(t, kTcGenVector)) {
      set(m_, bundle(), TextureBundle::TexGen{}, 6);
      routines::call_direct(m_, self_, render_shader_parse_floats, text_, 3, TextureBundle::GenVector0::at(bundle()));
      routines::call_direct(m_, self_, render_shader_parse_floats, text_, 3, TextureBundle::GenVector1::at(bundle()));
      return;
    }
    warn(m_, self_, kTcGenUnknownFormat, build_name());
  }

  void texture_modifier() {
    const StackBuffer line(m_, kTcModLineSize);
    const std::string separator = crt::read_text(m_, kTcModSeparator, 16);
    u32 length = 0;
    bool full = false;
    m_.set_u8(line, 0);
    for (;;) {
      const Ptr t = read(false);
      if (empty(m_, t)) break;
      // Tokens that would not fit the line are left out, with the rest of it.
      const std::string piece = crt::read_text(m_, t, kTcModLineSize) + separator;
      if (full || length + piece.size() >= kTcModLineSize) {
        full = true;
        continue;
      }
      crt::write_text(m_, line + length, piece, true);
      length += u32(piece.size());
    }
    routines::call_direct(m_, self_, render_shader_parse_tex_mod, line.address(), stage_, i32(bundle_));
  }

  void finish() {
    if (get(m_, stage_, ShaderStage::ColourGen{}) == 0) {
      i32 code;
      if (bundle_ == 0 && get(m_, bundle_at(stage_, 0), TextureBundle::Lightmap{}) != 0) {
        code = 1;
      } else {
        code = source_ == 0 || source_ == 2 || source_ == 5 ? 2 : 1;
      }
      set(m_, stage_, ShaderStage::ColourGen{}, code);
    }
    if (source_ == 2 && destination_ == 0x10) {
      source_ = destination_ = 0;
      depth_write_ = 0x100;
    }
    if (depth_test_ == 0x400) depth_write_ = 0;
    const u32 state = depth_func_ | depth_test_ | alpha_test_ | u32(destination_) | u32(source_) | depth_write_;
    set(m_, stage_, ShaderStage::StateBits{}, state);
    set(m_, stage_, ShaderStage::Active{}, 1);
    if (index_ > 0) {
      if ((state & 0xff) == 0) warn(m_, self_, kNoBlendFormat, build_name());
      if ((state & 0x100) != 0) warn(m_, self_, kDepthWriteFormat, build_name());
    }
  }

  Machine& m_;
  Address self_;
  Ptr text_;
  u32 index_;
  Ptr stage_;
  u32 bundle_ = 0;
  i32 source_ = 0, destination_ = 0;
  u32 depth_write_ = 0x100;
  bool explicit_depth_write_ = false;
  u32 depth_func_ = 0, alpha_test_ = 0, depth_test_ = 0;
};

}  // namespace

GUEST_CDECL(0x475e20, render_shader_parse_definition, i32, (Ptr text)) {
  const auto read = [&](bool line_breaks) { return read_token(m, self, text, line_breaks); };
  const auto is = [&](Ptr token, Address word) { return is_keyword(m, token, word); };
  const auto skip = [&] { skip_line(m, self, text); };
  const Ptr name = build_name();

  Ptr token = read(true);
  if (m.u8(token) != '{') {
    warn(m, self, kNoOpenBraceFormat, token, name);
    return 0;
  }
  u32 stages = 0;
  i32 depth = 0;
  for (;;) {
    token = read(true);
    if (empty(m, token)) {
      warn(m, self, kEndOfTextFormat, name);
      return 0;
    }
    if (m.u8(token) == '}') break;
    if (m.u8(token) == '{') {
      if (stages >= kStageCapacity) {
        warn(m, self, kTooManyStagesFormat.address(), name);
        return 0;
      }
      if (!StageParser(m, self, text, stages).run()) return 0;
      ++stages;
      continue;
    }

    if (call(m, string_icompare_n, token, kSkipLine3, 3) == 0) {
      skip();
    } else if (is(token, kSurfaceParam)) {
      const Ptr t = read(false);
      perform_call<Cdecl, u32>(m, self, [&] { cpu::dispatch(m, kApplySurfaceParam); }, t,
                               ShaderRecord::SurfaceFlags::at(kShaderBuild), ShaderRecord::ContentFlags::at(kShaderBuild));
    } else if (is_any(m, token, {kSkipLineWords[0], kSkipLineWords[1], kSkipLineWords[2], kSkipLineWords[3]})) {
      skip();
    } else if (is(token, kGlobalLight)) {
      float v[6];
      for (float& x : v) x = number(m, read(false));
      for (u32 k = 0; k < 3; ++k) m.set_f32(kGlobalLightColour + 4 * k, v[k]);
      call(m, vec3_normalize, kGlobalLightColour);
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(kGlobalLightColour + 4 * k, to_f32(double(m.f32(kGlobalLightColour + 4 * k)) * double(v[3])));
      const double a = double(v[4]) * double(kDegreesScale(m)) * kRadiansScale(m);
      const double b = double(v[5]) * double(kDegreesScale(m)) * kRadiansScale(m);
      m.set_f32(kGlobalLightDirection, to_f32(std::cos(a) * std::cos(b)));
      m.set_f32(kGlobalLightDirection + 4, to_f32(std::sin(a) * std::cos(b)));
      m.set_f32(kGlobalLightDirection + 8, to_f32(std::sin(b)));
    } else if (call(m, string_icompare_n, token, kSkipLine5, 5) == 0) {
      skip();
    } else if (is(token, kDeform)) {
      call(m, render_shader_parse_deform, text);
    } else if (is(token, kSkipLineWord)) {
      skip();
    } else if (is(token, kValueA8)) {
      const Ptr t = read(false);
      if (empty(m, t)) {
        warn(m, self, kValueA8MissingFormat, name);
      } else {
        set(m, kShaderBuild, ShaderRecord::Value0a8{}, number(m, t));
      }
    } else if (is(token, kNoMipmaps)) {
      m.set_u32(kDefaultNoMipmaps, 1);
    } else if (is(token, kNoSizeReduction)) {
      m.set_u32(kDefaultNoSizeReduction, 1);
    } else if (is(token, kFullPrecision)) {
      m.set_u32(kDefaultFullPrecision, 1);
    } else if (is(token, kFlagB8)) {
      set(m, kShaderBuild, ShaderRecord::Flag0b8{}, 1);
    } else if (is(token, kFlag60)) {
      set(m, kShaderBuild, ShaderRecord::Flag060{}, 1);
    } else if (is(token, kVectorCc)) {
      if (call(m, render_shader_parse_floats, text, 3, ShaderRecord::Vector0cc::at(kShaderBuild)) == 0) return 0;
      const Ptr t = read(false);
      if (empty(m, t)) {
        warn(m, self, kVectorCcFourthFormat, name);
      } else {
        set(m, kShaderBuild, ShaderRecord::Value0d8{}, number(m, t));
        skip();
      }
    } else if (is(token, kShaderWave)) {
      call(m, render_shader_parse_waveform, text, ShaderRecord::Wave::at(kShaderBuild));
    } else if (is(token, kSortFirstClass)) {
      set(m, kShaderBuild, ShaderRecord::SortValue{}, 1.0f);
    } else if (is(token, kSky)) {
      call(m, render_shader_parse_sky, text);
    } else if (is(token, kFlagA4)) {
      set(m, kShaderBuild, ShaderRecord::Flag0a4{}, 1);
      set(m, kShaderBuild, ShaderRecord::SortValue{}, 2.0f);
    } else if (is(token, kIgnoredWord)) {
      read(false);
    } else if (is(token, kCode9c)) {
      const Ptr t = read(false);
      if (empty(m, t)) {
        warn(m, self, kCode9cMissingFormat, name);
      } else {
        for (const auto& [word, code] : kCode9cWords)
          if (is(t, word)) {
            set(m, kShaderBuild, ShaderRecord::Code09c{}, code);
            break;
          }
        set(m, kShaderBuild, ShaderRecord::Scale{}, 1.0f);
      }
    } else if (is(token, kScaleA0)) {
      const Ptr t = read(false);
      if (empty(m, t)) {
        warn(m, self, kScaleA0MissingFormat, name);
      } else {
        set(m, kShaderBuild, ShaderRecord::Scale{}, number(m, t));
      }
    } else if (is(token, kCull)) {
      const Ptr t = read(false);
      if (empty(m, t)) {
        warn(m, self, kCullMissingFormat, name);
      } else if (is_any(m, t, {kCullOffWords[0], kCullOffWords[1], kCullOffWords[2]})) {
        set(m, kShaderBuild, ShaderRecord::CullMode{}, 2);
      } else if (is_any(m, t, {kCullOnWords[0], kCullOnWords[1], kCullOnWords[2]})) {
        set(m, kShaderBuild, ShaderRecord::CullMode{}, 1);
      } else {
        warn(m, self, kCullBadFormat, t, name);
      }
    } else if (is(token, kFogOnly)) {
      const Ptr stage = stage_at(kStageBuild, 0);
      set(m, bundle_at(stage, 0), TextureBundle::Images{}, m.u32(kWhiteImage));
      set(m, stage, ShaderStage::Active{}, 1);
      set(m, stage, ShaderStage::StateBits{}, 0x65u);
      m.set_u32(kFogOnlyFlag, 1);
      std::memmove(m.ptr(kFogStageBuild), m.ptr(stage), ShaderStage::size);
    } else if (is(token, kSort)) {
      perform_call<Cdecl, void>(m, self, [&] { cpu::dispatch(m, kParseSort); }, text);
    } else if (is(token, kSectionOpen)) {
      const Ptr t = read(false);
      bool condition = false;
      if (is(t, kConditionMultitexture)) {
        condition = m.u32(kMultitextureEntry) != 0;
      } else if (is(t, kConditionNoMultitexture)) {
        condition = m.u32(kMultitextureEntry) == 0;
      } else if (is(t, kConditionFalse)) {
        condition = false;
      } else if (is(t, kConditionTrue)) {
        condition = true;
      } else {
        warn(m, self, kConditionBadFormat, t, name);
      }
      if (condition) {
        ++depth;
        continue;
      }
      skip();
      for (i32 skipping = 1; skipping > 0;) {
        const Ptr t2 = read(true);
        if (empty(m, t2)) {
          warn(m, self, kSectionEndOfTextFormat, name);
          break;
        }
        if (is(t2, kSectionOpen)) {
          ++skipping;
          skip();
        } else if (is(t2, kSectionClose)) {
          --skipping;
        } else {
          skip();
        }
      }
    } else if (is(token, kSectionClose)) {
      if (--depth < 0) warn(m, self, kSectionUnderflowFormat, name);
    } else {
      warn(m, self, kUnknownKeywordFormat, token, name);
      return 0;
    }
  }

  if (stages == 0 && get(m, kShaderBuild, ShaderRecord::Sky{}) == 0 && m.u32(kFogOnlyFlag) == 0 &&
      (get(m, kShaderBuild, ShaderRecord::ContentFlags{}) & 0x40) == 0 &&
      (get(m, kShaderBuild, ShaderRecord::SurfaceFlags{}) & 0x80) == 0)
    return 0;
  set(m, kShaderBuild, ShaderRecord::Defined{}, 1);
  if (stages != 0 && m.u32(kFogOnlyFlag) != 0) warn(m, self, kFogOnlyStagesFormat, name);
  return 1;
}

GUEST_CDECL(0x4779d0, render_shader_parse_floats, i32, (Ptr text, i32 count, Ptr out)) {
  for (i32 i = 0; i < count; ++i) {
    const Ptr t = read_token(m, self, text, false);
    if (empty(m, t)) {
      warn(m, self, kFloatsMissingFormat, build_name());
      return 0;
    }
    m.set_f32(out + 4 * u32(i), number(m, t));
  }
  return 1;
}

GUEST_CDECL(0x477a30, render_shader_parse_src_blend, i32, (Ptr token)) {
  for (const auto& [word, code] : kSourceFactors)
    if (is_keyword(m, token, word)) return code;
  warn(m, self, kBlendBadFormat, token, build_name());
  return 2;
}

GUEST_CDECL(0x477b30, render_shader_parse_dst_blend, i32, (Ptr token)) {
  for (const auto& [word, code] : kDestinationFactors)
    if (is_keyword(m, token, word)) return code;
  warn(m, self, kBlendBadFormat, token, build_name());
  return 0x20;
}

}  // namespace engine
