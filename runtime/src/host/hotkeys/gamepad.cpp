#include "host/hotkeys/gamepad.h"

#include <algorithm>
#include <cmath>

#include "host/dinput/dinput.h"
#include "host/dinput/message_queue.h"
#include "host/video/viewport_rescale.h"

namespace host {

namespace {

constexpr float kAxisScale = 32767.0f;
constexpr float kDeadZone = 0.18f;
constexpr double kLongestPollGap = 0.1;  // seconds

// Stick response: nothing in the dead zone, then a square curve to full tilt.
double response(float v) {
  const double m = std::clamp((std::fabs(static_cast<double>(v)) - kDeadZone) / (1.0 - kDeadZone), 0.0, 1.0);
  return (v < 0 ? -1.0 : 1.0) * m * m;
}

std::int32_t moved(std::int32_t from, std::int32_t by, std::int32_t last) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{from} + by, 0, last));
}

void drive_left_button(::HostState& host, GamepadState& pad, bool down) {
  pad.pad_holds_left_button = down;
  post_guest_message(host, {down ? kWmLButtonDown : kWmLButtonUp, down ? kMkLButton : 0u,
                            position_lparam(host.cursor_pos)});
}

}  // namespace

GamepadState& gamepad_of(::HostState& host) {
  if (!host.gamepad) host.gamepad.emplace().last_poll_ns = host.clock_origin_ns;
  return *host.gamepad;
}

void gamepad_axis_event(GamepadState& pad, std::uint8_t axis, std::int16_t value) {
  const float v = static_cast<float>(value) / kAxisScale;
  if (axis < 4) {
    pad.axes[axis] = v;
  } else if (axis == 4 || axis == 5) {
    // Pressed from one half, released below three tenths.
    bool& pressed = axis == 4 ? pad.left_trigger : pad.right_trigger;
    pressed = v >= (pressed ? 0.3f : 0.5f);
  }
}

void gamepad_poll(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  gamepad_poll_at(host, input_now_ns(host), video::menu_screen_shown());
}

void gamepad_poll_at(::HostState& host, std::uint64_t now_ns, bool menu) {
  GamepadState& pad = gamepad_of(host);
  const double dt =
      now_ns > pad.last_poll_ns ? std::min(static_cast<double>(now_ns - pad.last_poll_ns) / 1e9, kLongestPollGap) : 0.0;
  pad.last_poll_ns = now_ns;

  double d[2];
  if (menu) {
    d[0] = (response(pad.axes[0]) + response(pad.axes[2])) * 420.0 * dt;
    d[1] = (response(pad.axes[1]) + response(pad.axes[3])) * 420.0 * dt;
  } else {
    d[0] = response(pad.axes[2]) * 1400.0 * dt;
    d[1] = response(pad.axes[3]) * 800.0 * dt;
  }
  std::int32_t whole[2];
  for (int i = 0; i < 2; ++i) {
    const float t = static_cast<float>(d[i] + pad.cursor_remainder[i]);
    whole[i] = whole_part(t);
    pad.cursor_remainder[i] = t - static_cast<float>(whole[i]);
  }
  if (whole[0] == 0 && whole[1] == 0) return;
  host.cursor_pos.x = moved(host.cursor_pos.x, whole[0], 639);
  host.cursor_pos.y = moved(host.cursor_pos.y, whole[1], 479);
  post_guest_message(host, {kWmMouseMove, pad.pad_holds_left_button ? kMkLButton : 0u,
                            position_lparam(host.cursor_pos)});
}

void pad_button_event(cpu::MachineState& m, std::uint32_t button, bool down) {
  pad_button_event_in(host_of(m), button, down, video::menu_screen_shown());
}

void pad_button_event_in(::HostState& host, std::uint32_t button, bool down, bool menu) {
  if (button >= 32) return;
  GamepadState& pad = gamepad_of(host);
  if (down) {
    pad.pad_buttons |= 1u << button;
  } else {
    pad.pad_buttons &= ~(1u << button);
  }
  if (button == kPadStart || (button == kPadEast && menu)) {
    constexpr std::uint32_t kEscape = 27, kEscapeScan = 1;
    const std::uint32_t lparam = 1u | kEscapeScan << 16 | (down ? 0u : 0xC0000000u);
    post_guest_message(host, {down ? kWmKeyDown : kWmKeyUp, kEscape, lparam});
  } else if (button == kPadSouth) {
    // A click begun in a menu is always let go, menu or not.
    const bool release_held = !down && pad.pad_holds_left_button;
    if ((menu && down) || release_held) drive_left_button(host, pad, down);
  }
}

GamepadReading gamepad_reading(const ::HostState& host) {
  GamepadReading reading;
  if (const GamepadState* pad = host.gamepad.get()) {
    reading.left_x = pad->axes[0];
    reading.left_y = pad->axes[1];
    reading.buttons = pad->pad_buttons;
    reading.left_trigger = pad->left_trigger;
    reading.right_trigger = pad->right_trigger;
  }
  reading.menu_screen_shown = video::menu_screen_shown();
  return reading;
}

void gamepad_reset(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  GamepadState& pad = gamepad_of(host);
  const bool held = pad.pad_holds_left_button;
  const std::uint64_t now = input_now_ns(host);
  pad = GamepadState{};
  pad.last_poll_ns = now;
  if (held) {
    dinput_set_key(dinput_of(host), kDinputLeftButton, false, now);
    host.message_queue.push_back({kWmLButtonUp, 0, position_lparam(host.cursor_pos)});
  }
}

}  // namespace host
