// Mouse input: motion summed between commands (or moving the menu pointer in
// cursor mode), then scaled by a rate-dependent gain into view turns, moves
// and the client game's share.
#include <cmath>

#include "engine/client/internal.h"
#include "engine/common/image_data.h"
#include "engine/utilities/numbers.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr ImageF64 kFilterFactor{kHalfD};
constexpr ImageF32 kNoMotion{kZeroF};
constexpr Address kTextMouseRate = 0x4e1498;

}  // namespace

GUEST_CDECL(0x41e100, input_mouse_event, void, (i32 dx, i32 dy, i32)) {
  if (m.i32(kClientCursorMode) == 0) {
    const auto add = [&](Address pair, i32 d) {
      const Address at = pair + 4 * (m.u32(kMouseAccumIndex) & 1);
      m.set_i32(at, i32(m.u32(at) + u32(d)));
    };
    add(kMouseAccumX, dx);
    add(kMouseAccumY, dy);
    return;
  }
  i32 x = i32(m.u32(kPointerX) + u32(dx));
  i32 y = i32(m.u32(kPointerY) + u32(dy));
  m.set_i32(kPointerX, x);
  m.set_i32(kPointerY, y);
  const i32 w = m.i32(kClientVideoWidth), h = m.i32(kClientVideoHeight);
  if (x < 0) x = 0;
  if (x > w) x = w;
  if (y < 0) y = 0;
  if (y > h) y = h;
  m.set_i32(kPointerX, x);
  m.set_i32(kPointerY, y);
}

GUEST_CDECL(0x41e2b0, input_mouse_move, void, (Ptr cmd)) {
  using C = UserCommand;
  const u32 index = m.u32(kMouseAccumIndex) & 1;
  float mx, my;
  if (cvar_int_of(m, client_cvar::mouse_filter) != 0) {
    mx = to_f32(double(i32(m.u32(kMouseAccumX) + m.u32(kMouseAccumX + 4))) * kFilterFactor(m));
    my = to_f32(double(i32(m.u32(kMouseAccumY) + m.u32(kMouseAccumY + 4))) * kFilterFactor(m));
  } else {
    mx = float(m.i32(kMouseAccumX + 4 * index));
    my = float(m.i32(kMouseAccumY + 4 * index));
  }
  const u32 next = index ^ 1;
  m.set_u32(kMouseAccumIndex, next);
  m.set_i32(kMouseAccumX + 4 * next, 0);
  m.set_i32(kMouseAccumY + 4 * next, 0);

  const float rate =
      to_f32(std::sqrt(double(mx) * mx + double(my) * my) / double(m.u32(kInputCommandMsec)));
  const float gain = to_f32(double(cvar_float_of(m, client_cvar::mouse_sensitivity)) +
                            double(rate) * cvar_float_of(m, client_cvar::mouse_accel));
  if (rate != kNoMotion(m) && cvar_int_of(m, client_cvar::show_mouse_rate) != 0)
    engine_print(m, self, kTextMouseRate, double(rate), double(gain));
  mx = to_f32(double(mx) * gain);
  my = to_f32(double(my) * gain);
  if (mx == kNoMotion(m) && my == kNoMotion(m)) return;

  const double yaw_scale = cvar_float_of(m, client_cvar::mouse_yaw);
  const double pitch_scale = cvar_float_of(m, client_cvar::mouse_pitch);
  m.set_f32(kDivertedMouse + 4, to_f32(double(m.f32(kDivertedMouse + 4)) - double(mx) * yaw_scale));
  m.set_f32(kDivertedMouse, to_f32(double(m.f32(kDivertedMouse)) + double(my) * pitch_scale));
  if (get(m, action_button(8), ButtonState::held) != 0) return;

  const auto move = [&](auto field, double amount) {
    set(m, cmd, field, i8(call(m, clamp_signed_byte, ftol(double(get(m, cmd, field)) + amount))));
  };
  const bool strafe = get(m, kButtonStrafe, ButtonState::held) != 0;
  if (strafe) {
    move(C::side_move, double(mx) * cvar_float_of(m, client_cvar::mouse_side));
    move(C::forward_move, -(double(my) * cvar_float_of(m, client_cvar::mouse_forward)));
    move(C::up_move, -(double(my) * cvar_float_of(m, client_cvar::mouse_up)));
  } else {
    m.set_f32(kClientViewAngles + 4, to_f32(double(m.f32(kClientViewAngles + 4)) - double(mx) * yaw_scale));
  }
  if ((m.i32(kMouseLookHeld) != 0 || cvar_int_of(m, client_cvar::free_look) != 0) && !strafe) {
    m.set_f32(kClientViewAngles, to_f32(double(m.f32(kClientViewAngles)) + double(my) * pitch_scale));
  } else {
    move(C::forward_move, -(double(my) * cvar_float_of(m, client_cvar::mouse_forward)));
  }
}

}  // namespace engine
