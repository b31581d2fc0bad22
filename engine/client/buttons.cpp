// Input buttons: key holds recorded by the press and release commands, the
// held fraction of the command period, and the button byte of a command.
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr Address kTextThreeKeys = 0x4e1458;
constexpr ImageF32 kFractionLow{kZeroF};
constexpr ImageF32 kFractionHigh{kOneF};

}  // namespace

GUEST_CDECL(0x41da40, input_button_press, void, (Ptr b)) {
  const Ptr first = command_argument(m, self, 1);
  const i32 key = m.u8(first) == 0 ? -1 : call(m, crt_atoi, first);
  if (key == get(m, b, ButtonState::key_a) || key == get(m, b, ButtonState::key_b)) return;
  if (get(m, b, ButtonState::key_a) == 0) {
    set(m, b, ButtonState::key_a, key);
  } else if (get(m, b, ButtonState::key_b) == 0) {
    set(m, b, ButtonState::key_b, key);
  } else {
    engine_print(m, self, kTextThreeKeys);
    return;
  }
  if (get(m, b, ButtonState::held) != 0) return;
  set(m, b, ButtonState::press_time, call(m, crt_atoi, command_argument(m, self, 2)));
  set(m, b, ButtonState::held, 1);
  set(m, b, ButtonState::pressed_since, 1);
}

GUEST_CDECL(0x41dac0, input_button_release, void, (Ptr b)) {
  const Ptr first = command_argument(m, self, 1);
  if (m.u8(first) == 0) {
    set(m, b, ButtonState::key_b, 0);
    set(m, b, ButtonState::key_a, 0);
    set(m, b, ButtonState::held, 0);
    return;
  }
  const i32 key = call(m, crt_atoi, first);
  if (get(m, b, ButtonState::key_a) == key) {
    set(m, b, ButtonState::key_a, 0);
  } else if (get(m, b, ButtonState::key_b) == key) {
    set(m, b, ButtonState::key_b, 0);
  } else {
    return;
  }
  if (get(m, b, ButtonState::key_a) != 0 || get(m, b, ButtonState::key_b) != 0) return;
  set(m, b, ButtonState::held, 0);
  const i32 t = call(m, crt_atoi, command_argument(m, self, 2));
  const i32 held = get(m, b, ButtonState::held_msec);
  if (t != 0) {
    set(m, b, ButtonState::held_msec, i32(u32(held) + u32(t) - u32(get(m, b, ButtonState::press_time))));
  } else {
    set(m, b, ButtonState::held_msec, i32(u32(held) + m.u32(kInputCommandMsec) / 2));
  }
}

GUEST_CDECL(0x41db50, input_button_fraction, double, (Ptr b)) {
  const i32 now = m.i32(kEngineFrameTime);
  i32 v = get(m, b, ButtonState::held_msec);
  set(m, b, ButtonState::held_msec, 0);
  if (get(m, b, ButtonState::held) != 0) {
    const i32 pressed = get(m, b, ButtonState::press_time);
    v = pressed == 0 ? now : i32(u32(v) + u32(now) - u32(pressed));
    set(m, b, ButtonState::press_time, now);
  }
  const double f = double(v) / double(m.u32(kInputCommandMsec));
  if (less_or_unordered(f, kFractionLow(m))) return kFractionLow(m);
  if (greater_ordered(f, kFractionHigh(m))) return kFractionHigh(m);
  return f;
}

GUEST_CDECL(0x41e540, input_command_buttons, void, (Ptr cmd)) {
  u8 bits = get(m, cmd, UserCommand::buttons);
  for (u32 i = 0; i < 7; ++i) {
    const Ptr b = action_button(i);
    if (get(m, b, ButtonState::held) != 0 || get(m, b, ButtonState::pressed_since) != 0) bits |= u8(1u << i);
    set(m, b, ButtonState::pressed_since, 0);
  }
  const i32 run = cvar_int_of(m, kCvarAlwaysRun) == 0 ? 1 : 0;
  if (get(m, kButtonSpeed, ButtonState::held) == run) bits |= 0x08;
  if (m.i32(kKeysDownCount) != 0 && m.i32(kClientKeyCatchers) == 0) bits |= 0x80;
  set(m, cmd, UserCommand::buttons, bits);
}

// The console commands of the buttons: each hands its button's record on.
GUEST_CDECL(0x41dbf0, input_press_up, void, ()) { call(m, input_button_press, Ptr(kButtonUp)); }
GUEST_CDECL(0x41dc00, input_release_up, void, ()) { call(m, input_button_release, Ptr(kButtonUp)); }
GUEST_CDECL(0x41dc10, input_press_down, void, ()) { call(m, input_button_press, Ptr(kButtonDown)); }
GUEST_CDECL(0x41dc20, input_release_down, void, ()) { call(m, input_button_release, Ptr(kButtonDown)); }
GUEST_CDECL(0x41dc30, input_press_turn_left, void, ()) { call(m, input_button_press, Ptr(kButtonTurnLeft)); }
GUEST_CDECL(0x41dc40, input_release_turn_left, void, ()) { call(m, input_button_release, Ptr(kButtonTurnLeft)); }
GUEST_CDECL(0x41dc50, input_press_turn_right, void, ()) { call(m, input_button_press, Ptr(kButtonTurnRight)); }
GUEST_CDECL(0x41dc60, input_release_turn_right, void, ()) { call(m, input_button_release, Ptr(kButtonTurnRight)); }
GUEST_CDECL(0x41dc70, input_press_forward, void, ()) { call(m, input_button_press, Ptr(kButtonForward)); }
GUEST_CDECL(0x41dc80, input_release_forward, void, ()) { call(m, input_button_release, Ptr(kButtonForward)); }
GUEST_CDECL(0x41dc90, input_press_back, void, ()) { call(m, input_button_press, Ptr(kButtonBack)); }
GUEST_CDECL(0x41dca0, input_release_back, void, ()) { call(m, input_button_release, Ptr(kButtonBack)); }
GUEST_CDECL(0x41dcb0, input_press_look_up, void, ()) { call(m, input_button_press, Ptr(kButtonLookUp)); }
GUEST_CDECL(0x41dcc0, input_release_look_up, void, ()) { call(m, input_button_release, Ptr(kButtonLookUp)); }
GUEST_CDECL(0x41dcd0, input_press_look_down, void, ()) { call(m, input_button_press, Ptr(kButtonLookDown)); }
GUEST_CDECL(0x41dce0, input_release_look_down, void, ()) { call(m, input_button_release, Ptr(kButtonLookDown)); }
GUEST_CDECL(0x41dcf0, input_press_move_left, void, ()) { call(m, input_button_press, Ptr(kButtonMoveLeft)); }
GUEST_CDECL(0x41dd00, input_release_move_left, void, ()) { call(m, input_button_release, Ptr(kButtonMoveLeft)); }
GUEST_CDECL(0x41dd10, input_press_move_right, void, ()) { call(m, input_button_press, Ptr(kButtonMoveRight)); }
GUEST_CDECL(0x41dd20, input_release_move_right, void, ()) { call(m, input_button_release, Ptr(kButtonMoveRight)); }
GUEST_CDECL(0x41dd40, input_press_speed, void, ()) { call(m, input_button_press, Ptr(kButtonSpeed)); }
GUEST_CDECL(0x41dd50, input_release_speed, void, ()) { call(m, input_button_release, Ptr(kButtonSpeed)); }
GUEST_CDECL(0x41dd60, input_press_strafe, void, ()) { call(m, input_button_press, Ptr(kButtonStrafe)); }
GUEST_CDECL(0x41dd70, input_release_strafe, void, ()) { call(m, input_button_release, Ptr(kButtonStrafe)); }
GUEST_CDECL(0x41dda0, input_press_action0, void, ()) { call(m, input_button_press, Ptr(action_button(0))); }
GUEST_CDECL(0x41ddb0, input_release_action0, void, ()) { call(m, input_button_release, Ptr(action_button(0))); }
GUEST_CDECL(0x41ddc0, input_press_action1, void, ()) { call(m, input_button_press, Ptr(action_button(1))); }
GUEST_CDECL(0x41dd30, input_release_action1, void, ()) { call(m, input_button_release, Ptr(action_button(1))); }
GUEST_CDECL(0x41ddd0, input_press_action2, void, ()) { call(m, input_button_press, Ptr(action_button(2))); }
GUEST_CDECL(0x41dde0, input_release_action2, void, ()) { call(m, input_button_release, Ptr(action_button(2))); }
GUEST_CDECL(0x41ddf0, input_press_action3, void, ()) { call(m, input_button_press, Ptr(action_button(3))); }
GUEST_CDECL(0x41de00, input_release_action3, void, ()) { call(m, input_button_release, Ptr(action_button(3))); }
GUEST_CDECL(0x41de10, input_press_action4, void, ()) { call(m, input_button_press, Ptr(action_button(4))); }
GUEST_CDECL(0x41de20, input_release_action4, void, ()) { call(m, input_button_release, Ptr(action_button(4))); }
GUEST_CDECL(0x41de30, input_press_action5, void, ()) { call(m, input_button_press, Ptr(action_button(5))); }
GUEST_CDECL(0x41de40, input_release_action5, void, ()) { call(m, input_button_release, Ptr(action_button(5))); }
GUEST_CDECL(0x41de50, input_press_action6, void, ()) { call(m, input_button_press, Ptr(action_button(6))); }
GUEST_CDECL(0x41de60, input_release_action6, void, ()) { call(m, input_button_release, Ptr(action_button(6))); }
GUEST_CDECL(0x41dd80, input_press_action8, void, ()) { call(m, input_button_press, Ptr(action_button(8))); }
GUEST_CDECL(0x41dd90, input_release_action8, void, ()) { call(m, input_button_release, Ptr(action_button(8))); }

}  // namespace engine
