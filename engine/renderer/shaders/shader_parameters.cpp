// The parsers of the shader keywords with structured parameters: waveforms,
// texture-coordinate modifiers, vertex deformations and the sky.
#include <string>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace renderer::shaders;
using renderer::renderer_print;

namespace {

constexpr Address kMarkerText = 0x4f9754;
constexpr float kMarkerValue = 1234567.0f;
constexpr Address kRandomPhaseText = 0x4f96d8;
const ImageF32 kRandomPhaseScale{kRandomFractionScale};
const ImageF64 kOne{kOneD};
const ImageF64 kZeroSpread{kZeroD};
const ImageF32 kUnsetCloudHeight{kZeroF};

constexpr Address kWaveMissingFunctionFormat = 0x4f9804;
constexpr Address kWaveBadFunctionFormat = 0x4f9794;  // (token, name)
constexpr std::pair<Address, i32> kWaveFunctions[] = {{0x4f9800, 1}, {0x4f97f8, 2}, {0x4f97ec, 3},
                                                      {0x4f97e0, 4}, {0x4f97d0, 5}, {0x4f97c8, 8}};
constexpr Address kWaveMissingFormats[] = {0x4f9760, 0x4f9718, 0x4f96e0, 0x4f969c};

constexpr Address kTooManyModifiersFormat = 0x4f9a7c;
constexpr Address kModifierUnknownFormat = 0x4f9834;  // (token, name)

constexpr Address kDeformMissingFormat = 0x4f9c1c;
constexpr Address kTooManyDeformsFormat = 0x4f9bf4;
constexpr Address kDeformUnknownFormat = 0x4f9aac;  // (token, name)
constexpr Address kDeformNumbered = 0x4f9bc0;
constexpr Address kDeformBulge = 0x4f9bb8;
constexpr Address kDeformBulgeMissingFormat = 0x4f9b7c;
constexpr Address kDeformZeroSpreadFormat = 0x4f9b30;
constexpr Address kDeformNumbersMissingFormat = 0x4f9af0;
constexpr Address kDeformNormal = 0x4f9b28;
constexpr Address kDeformMove = 0x4deedc;
constexpr std::pair<Address, i32> kDeformPlain[] = {{0x4f9be0, 5}, {0x4f9bd4, 6}, {0x4f9bc8, 7}};

constexpr Address kSkyMissingFormat = 0x4f9c4c;
constexpr Address kSkyNoBoxText = 0x4f9c90;
constexpr Address kSkyImageFormat = 0x4f9c84;
constexpr Address kSkySuffixes = 0x4f87b8;

bool exactly(const Machine& m, Ptr token, Address text) {
  return crt::read_text(m, token, 1024) == crt::read_text(m, text, 1024);
}

float number(Machine& m, Ptr token) { return to_f32(token_number(m, token)); }

// A number of a waveform or modifier that may be the marker text.
float marked_number(Machine& m, Ptr token) { return exactly(m, token, kMarkerText) ? kMarkerValue : number(m, token); }

void set_extra_vertex_data(Machine& m) { set(m, kShaderBuild, ShaderRecord::ExtraVertexData{}, 1); }

}  // namespace

GUEST_CDECL(0x477c20, render_shader_parse_waveform, void, (Ptr text, Ptr out)) {
  Ptr t = read_token(m, self, text, false);
  if (m.u8(t) == 0) {
    renderer_print(m, self, 3, kWaveMissingFunctionFormat, build_name());
    return;
  }
  i32 function = 0;
  for (const auto& [word, code] : kWaveFunctions)
    if (function == 0 && is_keyword(m, t, word)) function = code;
  if (function == 0) {
    renderer_print(m, self, 3, kWaveBadFunctionFormat, t, build_name());
    function = 1;
  }
  set(m, out, Waveform::Function{}, function);
  for (u32 k = 0; k < 4; ++k) {
    t = read_token(m, self, text, false);
    if (m.u8(t) == 0) {
      renderer_print(m, self, 3, kWaveMissingFormats[k], build_name());
      return;
    }
    float value;
    if (exactly(m, t, kMarkerText)) {
      value = kMarkerValue;
    } else if (k == 2 && exactly(m, t, kRandomPhaseText)) {
      value = to_f32(double(float(call(m, crt_rand))) * double(kRandomPhaseScale(m)));
    } else {
      value = number(m, t);
    }
    m.set_f32(out + 4 + 4 * k, value);
  }
}

GUEST_CDECL(0x477e80, render_shader_parse_tex_mod, void, (Ptr line, Ptr stage, i32 bundle_index)) {
  const Ptr bundle = bundle_at(stage, u32(bundle_index));
  const i32 count = get(m, bundle, TextureBundle::ModifierCount{});
  if (u32(count) >= kModifierCapacity) renderer::renderer_error(m, self, kErrorDrop, kTooManyModifiersFormat, build_name());
  const Ptr record = get(m, bundle, TextureBundle::Modifiers{}) + TexCoordModifier::size * u32(count);
  set(m, bundle, TextureBundle::ModifierCount{}, count + 1);

  const StackBuffer cursor(m, 4);
  m.set_u32(cursor, line);
  const auto read = [&] { return read_token(m, self, cursor.address(), false); };
  // Reads `n` values into consecutive floats from `offset`; false (after
  // the warning) when one is missing.
  const auto values = [&](u32 offset, u32 n, bool marked, Address missing_first, Address missing_later) {
    for (u32 k = 0; k < n; ++k) {
      const Ptr t = read();
      if (m.u8(t) == 0) {
        renderer_print(m, self, 3, k == 0 ? missing_first : missing_later, build_name());
        return false;
      }
      m.set_f32(record + offset + 4 * k, marked ? marked_number(m, t) : number(m, t));
    }
    return true;
  };
  const auto kind = [&](i32 k) { set(m, record, TexCoordModifier::Kind{}, k); };

  const Ptr t = read();
  if (is_keyword(m, t, 0x4f9a74)) {
    if (values(0x08, 4, false, 0x4f9a40, 0x4f9a14)) kind(2);
  } else if (is_keyword(m, t, 0x4dee60)) {
    if (values(0x30, 2, false, 0x4f99e4, 0x4f99e4)) kind(4);
  } else if (is_keyword(m, t, 0x4f99dc)) {
    if (values(0x40, 2, true, 0x4f99a8, 0x4f99a8)) kind(3);
  } else if (is_keyword(m, t, 0x4f99a0)) {
    call(m, render_shader_parse_waveform, cursor.address(), record + 0x04);
    kind(5);
  } else if (is_keyword(m, t, 0x4f9994)) {
    if (values(0x18, 6, false, 0x4f9960, 0x4f9960)) kind(1);
  } else if (is_keyword(m, t, 0x4f9958)) {
    if (values(0x48, 1, true, 0x4f9924, 0x4f9924)) kind(6);
  } else if (is_keyword(m, t, 0x4de844)) {
    if (values(0x40, 2, true, 0x4f98f4, 0x4f98f4)) kind(9);
  } else if (is_keyword(m, t, 0x4f98e4)) {
    kind(7);
  } else if (is_keyword(m, t, 0x4f98d8)) {
    if (values(0x38, 2, false, 0x4f98ac, 0x4f98ac)) kind(10);
  } else if (is_keyword(m, t, 0x4f98a4)) {
    if (values(0x30, 2, false, 0x4f9860, 0x4f9860)) {
      for (u32 k = 0; k < 2; ++k)
        m.set_f32(record + 0x30 + 4 * k, to_f32(kOne(m) / double(m.f32(record + 0x30 + 4 * k))));
      set_extra_vertex_data(m);
      kind(11);
    }
  } else {
    renderer_print(m, self, 3, kModifierUnknownFormat, t, build_name());
  }
}

GUEST_CDECL(0x478540, render_shader_parse_deform, void, (Ptr text)) {
  const Ptr t = read_token(m, self, text, false);
  if (m.u8(t) == 0) {
    renderer_print(m, self, 3, kDeformMissingFormat, build_name());
    return;
  }
  const i32 count = get(m, kShaderBuild, ShaderRecord::DeformCount{});
  if (u32(count) >= kDeformCapacity) {
    renderer_print(m, self, 3, kTooManyDeformsFormat, build_name());
    return;
  }
  const Ptr record = deform_at(kShaderBuild, u32(count));
  set(m, kShaderBuild, ShaderRecord::DeformCount{}, count + 1);
  const auto kind = [&](i32 k) { set(m, record, VertexDeform::Kind{}, k); };
  const auto numbers = [&](u32 offset, u32 n, Address missing) {
    for (u32 k = 0; k < n; ++k) {
      const Ptr value = read_token(m, self, text, false);
      if (m.u8(value) == 0) {
        renderer_print(m, self, 3, missing, build_name());
        return false;
      }
      m.set_f32(record + offset + 4 * k, number(m, value));
    }
    return true;
  };

  for (const auto& [word, code] : kDeformPlain)
    if (is_keyword(m, t, word)) return kind(code);
  if (call(m, string_icompare_n, t, kDeformNumbered, 4) == 0) {
    const u8 digit = m.u8(t + 4);
    kind(8 + (digit >= '0' && digit <= '7' ? digit - '0' : 0));
    set_extra_vertex_data(m);
  } else if (is_keyword(m, t, kDeformBulge)) {
    if (!numbers(0x28, 3, kDeformBulgeMissingFormat)) return;
    set_extra_vertex_data(m);
    kind(3);
  } else if (is_keyword(m, t, kWaveWord)) {
    const Ptr value = read_token(m, self, text, false);
    if (m.u8(value) == 0) {
      renderer_print(m, self, 3, kDeformNumbersMissingFormat, build_name());
      return;
    }
    const float spread = number(m, value);
    if (double(spread) == kZeroSpread(m)) {
      renderer_print(m, self, 3, kDeformZeroSpreadFormat, build_name());
      set(m, record, VertexDeform::Spread{}, 100.0f);
    } else {
      set(m, record, VertexDeform::Spread{}, to_f32(kOne(m) / double(spread)));
    }
    call(m, render_shader_parse_waveform, text, record + 0x10);
    set_extra_vertex_data(m);
    kind(1);
  } else if (is_keyword(m, t, kDeformNormal)) {
    const Ptr amplitude = read_token(m, self, text, false);
    if (m.u8(amplitude) == 0) {
      renderer_print(m, self, 3, kDeformNumbersMissingFormat, build_name());
      return;
    }
    m.set_f32(record + 0x18, number(m, amplitude));
    const Ptr frequency = read_token(m, self, text, false);
    if (m.u8(frequency) == 0) {
      renderer_print(m, self, 3, kDeformNumbersMissingFormat, build_name());
      return;
    }
    m.set_f32(record + 0x20, number(m, frequency));
    set_extra_vertex_data(m);
    kind(2);
  } else if (is_keyword(m, t, kDeformMove)) {
    call(m, render_shader_parse_floats, text, 3, record + 0x04);
    call(m, render_shader_parse_waveform, text, record + 0x10);
    kind(4);
  } else {
    renderer_print(m, self, 3, kDeformUnknownFormat, t, build_name());
  }
}

GUEST_CDECL(0x478890, render_shader_parse_sky, void, (Ptr text)) {
  const auto box = [&](Ptr name, u32 field) {
    if (exactly(m, name, kSkyNoBoxText)) return;
    const StackBuffer path(m, 64);
    for (u32 i = 0; i < 6; ++i) {
      call(m, string_format_bounded, path.address(), 64, kSkyImageFormat, name, m.u32(kSkySuffixes + 4 * i));
      Ptr image = routines::call_dispatched(m, self, render_image_for_name, path.address(), 1, 1,
                                            m.i32(kDefaultFullPrecision), kGlClamp);
      if (image == 0) image = m.u32(kDefaultImage);
      m.set_u32(kShaderBuild + field + 4 * i, image);
    }
  };
  Ptr t = read_token(m, self, text, false);
  if (m.u8(t) == 0) return renderer_print(m, self, 3, kSkyMissingFormat, build_name());
  box(t, ShaderRecord::OuterBox::offset);
  t = read_token(m, self, text, false);
  if (m.u8(t) == 0) return renderer_print(m, self, 3, kSkyMissingFormat, build_name());
  set(m, kShaderBuild, ShaderRecord::CloudHeight{}, number(m, t));
  if (get(m, kShaderBuild, ShaderRecord::CloudHeight{}) == kUnsetCloudHeight(m))
    set(m, kShaderBuild, ShaderRecord::CloudHeight{}, 512.0f);
  perform_call<Cdecl, void>(m, self, [&] { cpu::dispatch(m, kSkyInitClouds); },
                            get(m, kShaderBuild, ShaderRecord::CloudHeight{}));
  t = read_token(m, self, text, false);
  if (m.u8(t) == 0) return renderer_print(m, self, 3, kSkyMissingFormat, build_name());
  box(t, ShaderRecord::InnerBox::offset);
  set(m, kShaderBuild, ShaderRecord::Sky{}, 1);
}

}  // namespace engine
