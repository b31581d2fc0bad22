// A modern game controller playing the 2000 game: its sticks, buttons and
// triggers are kept for the game's joystick functions; its sticks also move
// the guest mouse cursor, and a few buttons act as the left mouse button
// and the Escape key. In a menu (the last presented frame was a menu
// screen) both sticks move the cursor, A clicks and B is Escape; in play
// the right stick alone moves it, faster sideways than up and down.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"

namespace host {

// SDL gamepad buttons the runtime acts on.
inline constexpr std::uint8_t kPadSouth = 0;  // A
inline constexpr std::uint8_t kPadEast = 1;   // B
inline constexpr std::uint8_t kPadStart = 6;

struct GamepadState {
  std::uint64_t last_poll_ns = 0;  // monotonic
  float axes[4] = {};              // left x, left y, right x, right y; about -1..1, y down
  float cursor_remainder[2] = {};  // motion not yet a whole guest pixel
  std::uint32_t pad_buttons = 0;   // bit b while button b is held
  bool left_trigger = false, right_trigger = false;
  bool pad_holds_left_button = false;  // A holds the guest's left mouse button
};

// The gamepad area, made on first use with the host state's start as its
// last poll.
GamepadState& gamepad_of(::HostState& host);

// An SDL gamepad axis event: sticks 0..3 and triggers 4, 5.
void gamepad_axis_event(GamepadState& pad, std::uint8_t axis, std::int16_t value);

// Once per pump round: moves the cursor by the sticks for the time since
// the last poll (at most 0.1 s) and posts WM_MOUSEMOVE when it moved.
void gamepad_poll(cpu::MachineState& m);
void gamepad_poll_at(::HostState& host, std::uint64_t now_ns, bool menu);

// A button event that is no hotkey.
void pad_button_event(cpu::MachineState& m, std::uint32_t button, bool down);
void pad_button_event_in(::HostState& host, std::uint32_t button, bool down, bool menu);

// What the joystick functions read: the pad's left stick, buttons and
// triggers, and whether the last presented frame was a menu screen. The
// game run installs it as the host state's gamepad reader; before the pad
// area exists it reads as at rest.
GamepadReading gamepad_reading(const ::HostState& host);

// The gamepad went away: everything back to rest, letting go of a mouse
// button it held.
void gamepad_reset(cpu::MachineState& m);

}  // namespace host
