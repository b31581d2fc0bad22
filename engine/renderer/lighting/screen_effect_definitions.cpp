// The screen effects' definitions: the three effect objects, the loader of
// their blocks in the definition file, the reload at each asset reset and
// the two hooks through which the world text places the sun.
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/lighting/screen_effects.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/text/strings.h"
#include "engine/text/tokenizer.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr Address kNoFileText = 0x4fb1a8;
constexpr Address kNoBlockText = 0x4fb168;
constexpr Address kNoConeText = 0x4fb138;
constexpr Address kNoHalfSizeText = 0x4fb100;
constexpr Address kNoPositionText = 0x4fb0c8;
constexpr Address kNoShaderText = 0x4fb090;
constexpr Address kNoGlareStrengthText = 0x4fb040;
constexpr Address kNoGlareShaderText = 0x4fb010;
constexpr Address kNoFadeText = 0x4fafd8;
constexpr Address kUnendedText = 0x4faf9c;
constexpr Address kNoLayersText = 0x4faf78;
constexpr Address kSunNoGlareText = 0x4faf4c;

// The record has room for 20 layers; a block that lists more loses the rest.
const Literal kTooManyLayersText("Screen effect %s lists more than 20 layers; the rest are left out.\n");

void static_init(Machine& m, Ptr object, Address vtable) {
  m.set_u32(object + effect::kVtable, vtable);
  for (u32 i = 0; i < 4; ++i) m.set_f32(object + effect::kColour + 4 * i, 1.0f);
}

template <Address Caller>
Ptr lookup_shader(Machine& m, Ptr name) {
  return routines::call_dispatched(m, Caller, render_shader_lookup_or_create, name, -1, 0, 0, 0);
}

}  // namespace

GUEST_CDECL(0x48ae20, render_sun_effect_static_init, void, ()) { static_init(m, effect::kSun, effect::kEffectVtable); }
GUEST_CDECL(0x48ae60, render_entity_effect_static_init, void, ()) {
  static_init(m, effect::kEntity, effect::kEffectVtable);
}
GUEST_CDECL(0x48aea0, render_corona_effect_static_init, void, ()) {
  static_init(m, effect::kCorona, effect::kCoronaVtable);
}

GUEST_THISCALL(0x48b690, render_load_screen_effects, void, (Ptr object, Ptr name)) {
  m.set_i32(object + effect::kLoaded, 0);
  StackBuffer words(m, 8);
  const Ptr buffer = words, cursor = Ptr(words) + 4;
  m.set_u32(buffer, 0);
  if (call_service<i32>(m, self, kLoadFile, effect::kFileName, buffer) == -1) {
    renderer_print(m, self, 3, kNoFileText);
    return;
  }
  auto read = [&](i32 line_breaks) { return call(m, text_read_token_counted, cursor, line_breaks); };
  auto is = [&](Ptr token, Address word) { return call(m, string_icompare, token, word) == 0; };
  auto release = [&] { call_service<u32>(m, self, kReleaseLoadedFile, m.u32(buffer)); };

  m.set_u32(cursor, m.u32(buffer));
  for (Ptr token = read(1);; token = read(1)) {
    if (m.u32(cursor) == 0) {
      renderer_print(m, self, 3, kNoBlockText, name);
      release();
      return;
    }
    if (is(token, effect::kBlockWord) && is(read(0), name)) break;
  }

  m.set_f32(object + effect::kCone, 0.8f);
  m.set_f32(object + effect::kGlareStrength, 0.7f);
  m.set_i32(object + effect::kLayerCount, 0);
  m.set_u32(object + effect::kGlareShader, 0);
  m.set_i32(object + effect::kGlareFade, 0);
  m.set_i32(object + effect::kGlareActive, 0);
  m.set_i32(object + effect::kLoaded, 1);

  // A value on its keyword's line, or an empty token.
  auto value = [&]() -> Ptr {
    const Ptr token = read(0);
    return m.u8(token) == 0 ? 0 : token;
  };
  auto number = [&](Ptr token) { return to_f32(call(m, crt_atof, token)); };

  bool ended = false;
  for (Ptr token = read(1); m.u32(cursor) != 0; token = read(1)) {
    if (is(token, effect::kConeWord)) {
      if (const Ptr v = value())
        m.set_f32(object + effect::kCone, number(v));
      else
        renderer_print(m, self, 3, kNoConeText);
    } else if (is(token, effect::kLayerWord)) {
      const i32 k = m.i32(object + effect::kLayerCount);
      if (k < 0 || u32(k) >= effect::kMaxLayers) {
        renderer_print(m, self, 3, kTooManyLayersText.address(), name);
        continue;
      }
      const Ptr layer = object + effect::kLayers + effect::kLayerSize * u32(k);
      m.set_f32(layer + effect::kLayerAlpha, 1.0f);
      Ptr v = value();
      if (v == 0) {
        renderer_print(m, self, 3, kNoHalfSizeText, k);
        continue;
      }
      m.set_f32(layer + effect::kLayerHalfSize, number(v));
      if ((v = value()) == 0) {
        renderer_print(m, self, 3, kNoPositionText, k);
        continue;
      }
      m.set_f32(layer + effect::kLayerPosition, number(v));
      if ((v = value()) == 0) {
        renderer_print(m, self, 3, kNoShaderText, k);
        continue;
      }
      m.set_u32(layer + effect::kLayerShader, lookup_shader<self>(m, v));
      if ((v = value()) != 0) m.set_f32(layer + effect::kLayerAlpha, number(v));
      m.set_i32(object + effect::kLayerCount, k + 1);
    } else if (is(token, effect::kGlareStrengthWord)) {
      if (const Ptr v = value())
        m.set_f32(object + effect::kGlareStrength, number(v));
      else
        renderer_print(m, self, 3, kNoGlareStrengthText);
    } else if (is(token, effect::kGlareShaderWord)) {
      if (const Ptr v = value())
        m.set_u32(object + effect::kGlareShader, lookup_shader<self>(m, v));
      else
        renderer_print(m, self, 3, kNoGlareShaderText);
    } else if (is(token, effect::kFadeWord)) {
      if (const Ptr v = value())
        m.set_i32(object + effect::kGlareFade, call(m, crt_atoi, v));
      else
        renderer_print(m, self, 3, kNoFadeText);
    } else if (is(token, effect::kEndWord)) {
      ended = true;
      break;
    }
  }
  if (!ended) renderer_print(m, self, 3, kUnendedText, name);

  if (m.i32(object + effect::kLayerCount) == 0) renderer_print(m, self, 3, kNoLayersText);
  if (m.u32(object + effect::kGlareShader) == 0 && is(name, effect::kSunName))
    renderer_print(m, self, 3, kSunNoGlareText);
  m.set_i32(object + effect::kGlareBase, m.i32(kBackendTimeMs) - m.i32(object + effect::kGlareFade));
  release();
}

GUEST_THISCALL(0x48aee0, render_corona_effect_load, void, (Ptr object, Ptr name)) {
  call(m, render_load_screen_effects, object, name);
  m.set_u32(object + effect::kCoronaShader, lookup_shader<self>(m, effect::kCoronaShaderName));
}

GUEST_CDECL(0x48bf90, render_reload_screen_effects, void, ()) {
  m.set_u8(effect::kMapPositionSet, 0);
  call(m, render_load_screen_effects, effect::kSun, effect::kSunName);
  call(m, render_load_screen_effects, effect::kEntity, effect::kEntityName);
  call(m, render_load_screen_effects, effect::kCorona, effect::kCoronaName);
  m.set_u32(effect::kCorona + effect::kCoronaShader, lookup_shader<self>(m, effect::kCoronaShaderName));
}

GUEST_CDECL(0x48bf50, render_set_sun_effect_position, void, (Ptr v)) {
  m.set_u8(effect::kMapPositionSet, 1);
  for (u32 i = 0; i < 3; ++i) m.set_u32(effect::kMapPosition + 4 * i, m.u32(v + 4 * i));
}

GUEST_CDECL(0x48bf80, render_set_sun_effect_in_sky, void, ()) { m.set_u8(effect::kSun + effect::kSky, 1); }

}  // namespace engine
