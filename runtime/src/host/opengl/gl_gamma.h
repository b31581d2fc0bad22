// The game's gamma ramp. The real display's ramp is never touched: while
// the game draws into the off-screen picture, its ramp goes to the
// presentation, whose shader applies it when the picture reaches the
// window. Any other presentation has no ramp, and the calls fail as they do
// on a display without gamma support.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/machine_state.h"

namespace host::opengl {

// 256 red values, then 256 green, then 256 blue, as Win32 lays them out.
inline constexpr std::uint32_t kGammaRampValues = 768;
using GammaRamp = std::array<std::uint16_t, kGammaRampValues>;

// The ramp the game last set successfully; the identity ramp (v x 257) at
// start. Game-thread state.
GammaRamp& current_gamma_ramp();
GammaRamp identity_gamma_ramp();

// gdi32's GetDeviceGammaRamp and SetDeviceGammaRamp (hdc, ramp): eax TRUE
// or FALSE, 2 arguments removed.
void get_device_gamma_ramp(cpu::MachineState& m);
void set_device_gamma_ramp(cpu::MachineState& m);

}  // namespace host::opengl
