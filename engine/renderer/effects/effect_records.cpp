// The registry of effect textures and the parser of one layer block of an
// effect definition.
#include "engine/renderer/effects/effect_lists.h"
#include "engine/text/tokenizer.h"
#include "engine/utilities/digest.h"

namespace engine {

using namespace renderer::effects;
using routines::call_dispatched;
using Layer = EffectLayer;

GUEST_CDECL(0x47e630, render_effect_registry_init, void, ()) {
  call(m, render_zero_triple, kRegistry);
  call(m, crt_atexit, decltype(render_effect_registry_release())::address);
}

GUEST_CDECL(0x47e650, render_effect_registry_release, void, ()) { call(m, array_free, kRegistry); }

GUEST_THISCALL(0x47e660, render_zero_triple, Ptr, (Ptr self_record)) {
  for (u32 i = 0; i < 3; ++i) m.set_u32(self_record + 4 * i, 0);
  return self_record;
}

GUEST_THISCALL(0x47f0b0, render_effect_parse_definition, void, (Ptr layer, Ptr cursor)) {
  auto token = [&] { return call_dispatched(m, self, text_read_token_counted, cursor, 1); };
  auto integer = [&] { return call_dispatched(m, self, crt_atoi, token()); };
  auto real = [&] { return call_dispatched(m, self, crt_atof, token()); };
  auto as_float = [&] { return float(integer()); };
  auto flag = [&] { return integer() != 0 ? 1 : 0; };
  for (u32 k = 0; k < 3; ++k) set(m, layer, Layer::origin, as_float(), k);
  set(m, layer, Layer::start_colour, u32(integer()));
  set(m, layer, Layer::end_colour, u32(integer()));
  set(m, layer, Layer::extra_min, as_float());
  set(m, layer, Layer::extra_max, as_float());
  set(m, layer, Layer::interval_min, to_f32(real()));
  set(m, layer, Layer::interval_max, to_f32(real()));
  set(m, layer, Layer::life_min, as_float());
  set(m, layer, Layer::life_max, as_float());
  set(m, layer, Layer::velocity_angle, as_float());
  set(m, layer, Layer::velocity_spread, as_float());
  set(m, layer, Layer::accel_angle, as_float());
  set(m, layer, Layer::accel_spread, as_float());
  set(m, layer, Layer::speed_min, to_f32(real()));
  set(m, layer, Layer::speed_max, to_f32(real()));
  set(m, layer, Layer::accel_min, to_f32(real()));
  set(m, layer, Layer::accel_max, to_f32(real()));
  set(m, layer, Layer::sway_min, to_f32(real()));
  set(m, layer, Layer::sway_max, to_f32(real()));
  set(m, layer, Layer::sway, flag());
  set(m, layer, Layer::timed, flag());
  set(m, layer, Layer::halt, flag());
  set(m, layer, Layer::unused_64, to_f32(real()));
  set(m, layer, Layer::bolt, flag());
  set(m, layer, Layer::bolt_min, ftol(real()));
  set(m, layer, Layer::bolt_max, ftol(real()));
  set(m, layer, Layer::bolt_scale, to_f32(real()));
  set(m, layer, Layer::bolt_depth, ftol(real()));
  set(m, layer, Layer::wander, flag());
  set(m, layer, Layer::wander_chance, integer());
  set(m, layer, Layer::home_step, integer());
}

}  // namespace engine
