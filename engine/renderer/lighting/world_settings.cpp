// The world map's light settings, read from its entity text after loading:
// the sun's colour and direction, the base ambient colour and the sun
// screen effect's place.
#include "engine/crt/crt.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/tokenizer.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr u32 kEntityTextSlot = 34;
constexpr Address kSunColourWord = 0x4fb244;
constexpr Address kSunAnglesWord = 0x4fb234;
constexpr Address kEffectPositionWord = 0x4fb228;
constexpr Address kEffectInSkyWord = 0x4fb210;
constexpr Address kAmbientWord = 0x4fb200;

bool same_text(const Machine& m, Ptr a, Ptr b) {
  for (u32 i = 0;; ++i) {
    const u8 x = m.u8(a + i), y = m.u8(b + i);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

GUEST_CDECL(0x48e8d0, render_parse_world_entity_text, void, ()) {
  const Ptr text = call_service<Ptr>(m, self, Service(kEntityTextSlot));
  m.set_u8(kWorldSunPresent, 0);
  m.set_i32(kDlightsPresent, 0);
  m.set_u32(kColourCallback, render_colour_from_light_cube().address);
  for (u32 k = 0; k < 3; ++k) m.set_f32(kWorldAmbient + 4 * k, 0.0f);
  if (text == 0) return;

  StackBuffer locals(m, 16);
  const Ptr cursor = locals, vector = Ptr(locals) + 4;
  auto scan3 = [&](Ptr token, Ptr out) { call(m, crt_sscanf, token, kThreeNumbers, out, out + 4, out + 8); };
  auto clear_vector = [&] {
    for (u32 k = 0; k < 3; ++k) m.set_f32(vector + 4 * k, 0.0f);
  };
  m.set_u32(cursor, text);
  do {
    const Ptr token = call(m, text_read_token, Ptr(cursor));
    if (same_text(m, token, kSunColourWord)) {
      scan3(call(m, text_read_token, Ptr(cursor)), kWorldSunColour);
      const double f = shift_factor(cvar_int(m, cvar::kWorldLightShift) - m.i32(kOverbrightShift));
      for (u32 k = 0; k < 3; ++k) m.set_f32(kWorldSunColour + 4 * k, to_f32(m.f32(kWorldSunColour + 4 * k) * f));
      m.set_u8(kWorldSunPresent, 1);
    } else if (same_text(m, token, kSunAnglesWord)) {
      clear_vector();
      scan3(call(m, text_read_token, Ptr(cursor)), vector);
      call(m, euler_to_axis, vector, kWorldSunDirection, Ptr(0), Ptr(0));
      m.set_u8(kWorldSunPresent, 1);
    } else if (same_text(m, token, kEffectPositionWord)) {
      clear_vector();
      scan3(call(m, text_read_token, Ptr(cursor)), vector);
      call(m, render_set_sun_effect_position, vector);
    } else if (same_text(m, token, kEffectInSkyWord)) {
      const double v = call(m, crt_atof, call(m, text_read_token, Ptr(cursor)));
      if (v != m.f64(kNegativeZeroDouble)) call(m, render_set_sun_effect_in_sky);
    } else if (same_text(m, token, kAmbientWord)) {
      scan3(call(m, text_read_token, Ptr(cursor)), kWorldAmbient);
    }
  } while (m.u32(cursor) != 0);
}

}  // namespace engine
