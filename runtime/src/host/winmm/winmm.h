// winmm.dll for the game: the clock (shared with GetTickCount), the
// multimedia timers, the joystick fed by the gamepad, and MIDI stubs that
// make the game take its paths for a missing device.
#pragma once

#include <cstdint>
#include <span>

#include "host/mod/imports.h"

namespace host {

std::span<const ImportFunction> winmm_functions();
ImportLibrary winmm_library();

}  // namespace host
