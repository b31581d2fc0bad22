// Joystick 0 of winmm is the SDL gamepad, read through the host state's
// gamepad reader.
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

inline constexpr std::uint32_t kJoyCapsSize = 404;         // the Windows JOYCAPSA record
inline constexpr std::uint32_t kJoyErrorParameters = 165;  // joyGetDevCapsA: no such joystick
inline constexpr std::uint32_t kJoyErrorUnplugged = 167;   // joyGetPosEx: no such joystick

// The guest word that holds the address of the engine's console variable
// allowing the partial-deflection button; the variable's integer value is
// the word at offset 32 of its record.
inline constexpr std::uint32_t kPartialDeflectionVariable = 0xC9F298;

struct JoystickPosition {
  std::uint32_t x = 0x8000, y = 0x8000;
  std::uint32_t buttons = 0;  // bit n: button n + 1
  std::uint32_t hat = 0xFFFF;  // hundredths of a degree; 0xFFFF centred
};

// Joystick 0 as the gamepad reads now.
JoystickPosition joystick_position(const cpu::MachineState& m, const ::HostState& host);

// joyGetNumDevs, joyGetDevCapsA, joyGetPosEx with the import convention.
void joy_get_num_devs(cpu::MachineState& m);
void joy_get_dev_caps_a(cpu::MachineState& m);
void joy_get_pos_ex(cpu::MachineState& m);

}  // namespace host
