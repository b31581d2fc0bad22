// Joystick 0 is the SDL gamepad: its left stick, buttons and triggers as a
// six-axis, fourteen-button joystick with a hat, numbered as the pad bind
// file binds JOY1 to JOY14.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "host/winmm/joystick.h"

namespace host {

namespace {

constexpr float kDeadZone = 0.18f;
constexpr float kFullDeflection = 0.85f;
constexpr std::uint32_t kCentre = 0x8000;

// Pad buttons kept as joystick buttons: A, B, X, Y, Back, Guide, the stick
// clicks and the shoulders (Start and the d-pad are not buttons here).
constexpr std::uint32_t kButtonMask = 0x7BF;
constexpr std::uint32_t kLeftTriggerButton = 1u << 11;
constexpr std::uint32_t kRightTriggerButton = 1u << 12;
constexpr std::uint32_t kPartialDeflectionButton = 1u << 13;
constexpr std::uint32_t kPadUp = 1u << 11, kPadDown = 1u << 12, kPadLeft = 1u << 13, kPadRight = 1u << 14;

std::uint32_t axis_position(float v) {
  if (std::isnan(v) || std::fabs(v) < kDeadZone) return kCentre;
  // At least 1 and exact in a double, so adding a half and taking the floor
  // rounds halves away from zero with no library rounding involved.
  const double position = static_cast<double>(std::clamp(v, -1.0f, 1.0f)) * 32767.0 + 32768.0;
  return static_cast<std::uint32_t>(std::floor(position + 0.5));
}

std::uint32_t hat_of(std::uint32_t pad_buttons) {
  if (pad_buttons & kPadUp) return 0;
  if (pad_buttons & kPadDown) return 18000;
  if (pad_buttons & kPadRight) return 9000;
  if (pad_buttons & kPadLeft) return 27000;
  return 0xFFFF;
}

bool partial_deflection_allowed(const cpu::MachineState& m) {
  const std::uint32_t variable = m.u32(kPartialDeflectionVariable);
  return variable != 0 && m.u32(variable + 32) != 0;
}

}  // namespace

JoystickPosition joystick_position(const cpu::MachineState& m, const ::HostState& host) {
  const GamepadReading pad = host.read_gamepad ? host.read_gamepad(host) : GamepadReading{};
  JoystickPosition position;
  if (!pad.menu_screen_shown) {
    position.x = axis_position(pad.left_x);
    position.y = axis_position(pad.left_y);
    position.buttons = pad.buttons & kButtonMask;
    if (pad.left_trigger) position.buttons |= kLeftTriggerButton;
    if (pad.right_trigger) position.buttons |= kRightTriggerButton;
    const float ax = std::fabs(pad.left_x), ay = std::fabs(pad.left_y);
    const float deflection = std::isnan(ax) ? ay : std::max(ax, ay);
    if (deflection >= kDeadZone && deflection < kFullDeflection && partial_deflection_allowed(m))
      position.buttons |= kPartialDeflectionButton;
    position.hat = hat_of(pad.buttons);
  }
  if (patch_choice(host, "left_stick") == 1u) position.buttons &= ~kPartialDeflectionButton;
  return position;
}

namespace {

std::uint32_t joyGetNumDevs(cpu::MachineState&) { return 1; }

std::uint32_t joyGetDevCapsA(cpu::MachineState& m, std::uint32_t joystick, cpu::GuestAddress record,
                             std::uint32_t size) {
  if (joystick != 0) return kJoyErrorParameters;
  std::uint8_t caps[kJoyCapsSize] = {};
  const auto put = [&caps](std::uint32_t offset, std::uint32_t value) { std::memcpy(caps + offset, &value, 4); };
  std::memcpy(caps + 4, "Controller", 10);
  put(40, 0xFFFF);  // X, Y and Z ranges 0 .. 0xFFFF
  put(48, 0xFFFF);
  put(56, 0xFFFF);
  put(60, 14);    // buttons
  put(64, 10);    // polling period, ms
  put(68, 1000);
  put(76, 0xFFFF);  // R, U and V ranges
  put(84, 0xFFFF);
  put(92, 0xFFFF);
  put(96, 0x3F);  // Z, R, U, V, a hat with four directions
  put(100, 6);    // axes
  put(104, 6);
  put(108, 32);   // maximum buttons
  // No more than the game's record holds.
  std::memcpy(m.ptr(record), caps, std::min(size, kJoyCapsSize));
  return 0;
}

std::uint32_t joyGetPosEx(cpu::MachineState& m, std::uint32_t joystick, cpu::GuestAddress record) {
  if (joystick != 0) return kJoyErrorUnplugged;
  const JoystickPosition position = joystick_position(m, host_of(m));
  m.set_u32(record + 8, position.x);
  m.set_u32(record + 12, position.y);
  for (std::uint32_t offset = 16; offset <= 28; offset += 4) m.set_u32(record + offset, kCentre);  // Z R U V
  m.set_u32(record + 32, position.buttons);
  m.set_u32(record + 36, static_cast<std::uint32_t>(std::popcount(position.buttons)));
  m.set_u32(record + 40, position.hat);
  return 0;
}

}  // namespace

void joy_get_num_devs(cpu::MachineState& m) { stdcall_import<joyGetNumDevs>(m); }
void joy_get_dev_caps_a(cpu::MachineState& m) { stdcall_import<joyGetDevCapsA>(m); }
void joy_get_pos_ex(cpu::MachineState& m) { stdcall_import<joyGetPosEx>(m); }

}  // namespace host
