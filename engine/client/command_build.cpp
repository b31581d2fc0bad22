// Building one user command: turn and look keys, movement keys, the mouse
// and the joystick, the pitch change limit, and the packed view angles.
#include "engine/client/internal.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/utilities/numbers.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr ImageF64 kMsecScale{kMsToSecondsD};
constexpr ImageF32 kKeyMoveScale{kMilesVolumeScale};
constexpr ImageF32 kPitchChangeLimit{0x4d56bc};
constexpr ImageF32 kAngleToShort{0x4d56b8};
constexpr ImageF64 kJoystickScale{kJoystickScaleD};
constexpr ImageF32 kJoystickSideScale{0x4d56a8};
constexpr ImageF32 kJoystickForwardScale{kSampleFractionScale};
constexpr Address kTextBadAxis = 0x4e1478;

constexpr Address kPitch = kClientViewAngles;
constexpr Address kYaw = kClientViewAngles + 4;

bool held(const Machine& m, Address button) { return get(m, button, ButtonState::held) != 0; }

// The angle rate of this frame.
float angle_rate(const Machine& m) {
  const double msec = m.i32(kClientFrameMsec);
  const double base = held(m, kButtonSpeed) ? double(cvar_float_of(m, client_cvar::angle_speed_key)) * msec : msec;
  return to_f32(base * kMsecScale(m));
}

void add_to_angle(Machine& m, Address angle, double change) { m.set_f32(angle, to_f32(double(m.f32(angle)) + change)); }

i8 clamp8(Machine& m, Address caller, i32 v) { return i8(routines::call_direct(m, caller, clamp_signed_byte, v)); }

}  // namespace

GUEST_CDECL(0x41de90, input_key_angles, void, ()) {
  const double r = angle_rate(m);
  const auto fraction = [&](Address b) { return call(m, input_button_fraction, b); };
  if (!held(m, kButtonStrafe)) {
    add_to_angle(m, kYaw, -(fraction(kButtonTurnRight) * cvar_float_of(m, client_cvar::yaw_speed) * r));
    add_to_angle(m, kYaw, fraction(kButtonTurnLeft) * cvar_float_of(m, client_cvar::yaw_speed) * r);
  }
  add_to_angle(m, kPitch, -(fraction(kButtonLookUp) * cvar_float_of(m, client_cvar::pitch_speed) * r));
  add_to_angle(m, kPitch, fraction(kButtonLookDown) * cvar_float_of(m, client_cvar::pitch_speed) * r);
}

GUEST_CDECL(0x41df60, input_key_move, void, (Ptr cmd)) {
  const auto part = [&](Address b) { return double(kKeyMoveScale(m)) * call(m, input_button_fraction, b); };
  i32 side = 0;
  if (held(m, kButtonStrafe)) {
    side = ftol(part(kButtonTurnRight));
    side = ftol(double(side) - part(kButtonTurnLeft));
  }
  side = ftol(double(side) + part(kButtonMoveRight));
  side = ftol(double(side) - part(kButtonMoveLeft));
  i32 up = ftol(part(kButtonUp));
  up = ftol(double(up) - part(kButtonDown));
  i32 forward = ftol(part(kButtonForward));
  forward = ftol(double(forward) - part(kButtonBack));
  set(m, cmd, UserCommand::forward_move, clamp8(m, self, forward));
  set(m, cmd, UserCommand::side_move, clamp8(m, self, side));
  set(m, cmd, UserCommand::up_move, clamp8(m, self, up));
}

GUEST_CDECL(0x41e190, input_joystick_axis_event, void, (i32 axis, i32 value, i32)) {
  if (axis < 0 || axis >= 6) com_error(m, self, kErrorDrop, kTextBadAxis, axis);
  m.set_i32(kJoystickAxes + 4 * u32(axis), value);
}

GUEST_CDECL(0x41e1d0, input_joystick_move, void, (Ptr cmd)) {
  const double r = angle_rate(m);
  const auto axis = [&](u32 i) { return double(m.i32(kJoystickAxes + 4 * i)); };
  const double j = kJoystickScale(m);
  add_to_angle(m, kYaw, -(axis(2) * cvar_float_of(m, client_cvar::yaw_speed) * r * j));
  const i32 side = ftol(axis(0) * cvar_float_of(m, client_cvar::mouse_side) * kJoystickSideScale(m) * j);
  set(m, cmd, UserCommand::side_move,
      clamp8(m, self, i32(u32(i32(get(m, cmd, UserCommand::side_move))) - u32(side))));
  add_to_angle(m, kPitch, -(axis(3) * cvar_float_of(m, client_cvar::pitch_speed) * r * j));
  const i32 forward = ftol(axis(1) * cvar_float_of(m, client_cvar::mouse_forward) * kJoystickForwardScale(m) * j);
  set(m, cmd, UserCommand::forward_move,
      clamp8(m, self, i32(u32(i32(get(m, cmd, UserCommand::forward_move))) - u32(forward))));
}

GUEST_CDECL(0x41e5b0, input_command_finish, void, (Ptr cmd)) {
  set(m, cmd, UserCommand::server_time, m.i32(kClientServerTime));
  for (u32 i = 0; i < 3; ++i) {
    const i32 packed = ftol(double(m.f32(kClientViewAngles + 4 * i)) * kAngleToShort(m));
    set(m, cmd, UserCommand::angles, i16(u16(u32(packed))), i);
  }
}

GUEST_CDECL(0x41e5f0, input_create_command, Ptr, (Ptr out)) {
  const float old_pitch = m.f32(kPitch), old_yaw = m.f32(kYaw);
  call(m, input_key_angles);

  const StackBuffer cmd(m, UserCommand::size);
  for (u32 i = 0; i < UserCommand::size; ++i) m.set_u8(cmd + i, 0);
  call(m, input_command_buttons, Ptr(cmd));
  call(m, input_key_move, Ptr(cmd));
  call(m, input_mouse_move, Ptr(cmd));
  call(m, input_joystick_move, Ptr(cmd));

  const double limit = kPitchChangeLimit(m);
  const double pitch = m.f32(kPitch);
  if (pitch - old_pitch > limit) {
    m.set_f32(kPitch, to_f32(double(old_pitch) + limit));
  } else if (double(old_pitch) - pitch > limit) {
    m.set_f32(kPitch, to_f32(double(old_pitch) - limit));
  }

  call(m, input_command_finish, Ptr(cmd));

  const i32 debug = cvar_int_of(m, client_cvar::debug_move);
  if (debug == 1 || debug == 2) {
    const double change = debug == 1 ? double(m.f32(kYaw)) - old_yaw : double(m.f32(kPitch)) - old_pitch;
    const u32 n = m.u32(kClientGraphCount);
    const Address entry = kClientGraphRing + 8 * (n & 1023);
    const i32 whole = ftol(change);
    m.set_f32(entry, float(whole < 0 ? i32(0u - u32(whole)) : whole));
    m.set_u32(entry + 4, 0);
    m.set_u32(kClientGraphCount, n + 1);
  }

  copy_bytes(m, out, cmd, UserCommand::size);
  return out;
}

}  // namespace engine
