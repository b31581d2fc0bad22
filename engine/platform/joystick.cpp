// The joystick, polled once a frame: buttons and sixteen direction bits
// become key events, a fifth and sixth axis a trackball.
#include "engine/common/image_data.h"
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kDisabledText = 0x4f0fd4, kNoDriverText = 0x4f0fa8, kNoDeviceText = 0x4f0f78;
constexpr Address kCapsFailedText = 0x4f0f3c;
constexpr Address kDebugFormat = 0x4f0ff0;
constexpr Address kDirectionKeys = 0x4f0c18;
const ImageF64 kFractionScale{kJoystickScaleD};
const ImageF32 kFractionLow{kMinusOneF};
const ImageF32 kFractionHigh{kOneF};
constexpr u32 kInfoSize = 52, kCapsSize = 404;
constexpr u32 kFirstButtonKey = 185;
constexpr u32 kHasHat = 0x10;

void clear_info(Machine& m, u32 flags) {
  for (u32 i = 0; i < kInfoSize; i += 4) m.set_u32(JoystickState::info.at(kJoystick) + i, 0);
  set(m, kJoystick, JoystickState::info_size, kInfoSize);
  set(m, kJoystick, JoystickState::info_flags, flags);
}

template <Address Caller>
void post_key(Machine& m, u32 key, i32 down) {
  Calls<Caller>::call(m, sys_post_event, m.u32(kLastMessageTime), kEventKey, i32(key), down, 0u, Ptr(0));
}

}  // namespace

GUEST_CDECL(0x4578b0, input_joystick_axis_fraction, double, (u32 position)) {
  const double product = double(i32(position - 0x8000)) * kFractionScale(m);
  if (product < double(kFractionLow(m))) return kFractionLow(m);
  if (product > double(kFractionHigh(m))) return kFractionHigh(m);
  return product;
}

GUEST_CDECL(0x457900, input_joystick_axis_offset, i32, (u32 position)) { return i32(position - 32768); }

GUEST_CDECL(0x457700, input_joystick_startup, void, ()) {
  set(m, kJoystick, JoystickState::available, 0);
  if (cvar_int(m, kJoystickEnableVariable) == 0) {
    engine_print(m, self, kDisabledText);
    return;
  }
  const u32 count = win32::call(m, self, win32::joyGetNumDevs);
  if (count == 0) {
    engine_print(m, self, kNoDriverText);
    return;
  }
  u32 result = 0;
  bool found = false;
  for (u32 id = 0; id < count; ++id) {
    set(m, kJoystick, JoystickState::id, id);
    clear_info(m, 0x400);
    result = win32::call(m, self, win32::joyGetPosEx, id, JoystickState::info.at(kJoystick));
    if (result == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    engine_print(m, self, kNoDeviceText, result);
    return;
  }
  for (u32 i = 0; i < kCapsSize; i += 4) m.set_u32(JoystickState::caps.at(kJoystick) + i, 0);
  result = win32::call(m, self, win32::joyGetDevCapsA, get(m, kJoystick, JoystickState::id),
                       JoystickState::caps.at(kJoystick), kCapsSize);
  if (result != 0) {
    engine_print(m, self, kCapsFailedText, result);
    return;
  }
  const Ptr caps = JoystickState::caps.at(kJoystick);
  engine_print(m, self, Address(0x4f0f28));
  engine_print(m, self, Address(0x4f0f1c), caps + 12);
  engine_print(m, self, Address(0x4f0f10), caps + 152);
  engine_print(m, self, Address(0x4f0f04), caps + 120);
  engine_print(m, self, Address(0x4f0eec), m.u32(caps + 68), m.u32(caps + 116));
  engine_print(m, self, Address(0x4f0edc), m.u32(caps + 112), m.u32(caps + 108));
  engine_print(m, self, Address(0x4f0ed0), m.u32(caps + 104));
  engine_print(m, self, (m.u32(caps + 104) & kHasHat) ? Address(0x4f0ec8) : Address(0x4f0ec0));
  set(m, kJoystick, JoystickState::previous_buttons, 0u);
  set(m, kJoystick, JoystickState::previous_directions, 0u);
  set(m, kJoystick, JoystickState::available, 1);
}

GUEST_CDECL(0x457910, input_joystick_frame, void, ()) {
  if (get(m, kJoystick, JoystickState::available) == 0) return;
  clear_info(m, 0xFF);
  if (win32::call(m, self, win32::joyGetPosEx, get(m, kJoystick, JoystickState::id),
                  JoystickState::info.at(kJoystick)) != 0)
    return;
  auto axis = [&](u32 i) { return get(m, kJoystick, JoystickState::axes, i); };
  if (cvar_int(m, kJoystickDebugVariable) != 0) {
    engine_print(m, self, kDebugFormat, get(m, kJoystick, JoystickState::buttons), get(m, kJoystick, JoystickState::hat),
                 call(m, input_joystick_axis_fraction, axis(0)), call(m, input_joystick_axis_fraction, axis(1)),
                 call(m, input_joystick_axis_fraction, axis(2)), call(m, input_joystick_axis_fraction, axis(3)),
                 call(m, input_joystick_axis_offset, axis(4)), call(m, input_joystick_axis_offset, axis(5)));
  }

  const u32 buttons = get(m, kJoystick, JoystickState::buttons);
  const u32 previous_buttons = get(m, kJoystick, JoystickState::previous_buttons);
  const u32 button_count = get(m, kJoystick, JoystickState::button_count);
  for (u32 i = 0; i < button_count && i < 32; ++i) {
    const u32 mask = 1u << i;
    if ((buttons & mask) != (previous_buttons & mask)) post_key<self>(m, kFirstButtonKey + i, (buttons & mask) ? 1 : 0);
  }
  set(m, kJoystick, JoystickState::previous_buttons, buttons);

  const u32 axis_count = get(m, kJoystick, JoystickState::axis_count);
  const double threshold = cvar_float(m, kJoystickThresholdVariable);
  u32 directions = 0;
  for (u32 i = 0; i < axis_count && i < 4; ++i) {
    const double f = call(m, input_joystick_axis_fraction, axis(i));
    if (f < -threshold) {
      directions |= 1u << (2 * i);
    } else if (f > threshold) {
      directions |= 1u << (2 * i + 1);
    }
  }
  const u32 hat = get(m, kJoystick, JoystickState::hat);
  if ((get(m, kJoystick, JoystickState::capabilities) & kHasHat) && hat != 0xFFFF) {
    if (hat == 0) directions |= 1u << 12;
    if (hat == 18000) directions |= 1u << 13;
    if (hat == 9000) directions |= 1u << 14;
    if (hat == 27000) directions |= 1u << 15;
  }
  const u32 previous_directions = get(m, kJoystick, JoystickState::previous_directions);
  for (u32 i = 0; i < 16; ++i) {
    const u32 mask = 1u << i;
    if ((directions & mask) != (previous_directions & mask))
      post_key<self>(m, m.u32(kDirectionKeys + 4 * i), (directions & mask) ? 1 : 0);
  }
  set(m, kJoystick, JoystickState::previous_directions, directions);

  if (axis_count >= 6) {
    const double scale = cvar_float(m, kJoystickBallScaleVariable);
    const i32 x = ftol(double(call(m, input_joystick_axis_offset, axis(4))) * scale);
    const i32 y = ftol(double(call(m, input_joystick_axis_offset, axis(5))) * scale);
    if (x != 0 || y != 0)
      call(m, sys_post_event, m.u32(kLastMessageTime), kEventMouse, x, y, 0u, Ptr(0));
  }
}

}  // namespace engine
