// Window-system events (SDL3) as a 2000-era Win32 game expects its input:
// window messages with virtual keys, Set-1 scan codes and positions on a
// 640x480 screen, the DirectInput key and button state, the gamepad, and
// the runtime's three hotkeys, which the game never sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "sys/sdl3_api.h"

namespace host {

namespace video {
struct VideoState;
}

struct ScanCode {
  std::uint8_t code = 0;
  bool extended = false;  // an "e0" key: bit 24 of the key messages' lParam
};

// The Set-1 scan code of an SDL scancode; none for keys without one.
std::optional<ScanCode> windows_scan_code(std::uint32_t sdl_scancode);
// The DirectInput code of an SDL scancode; 0 for none.
std::uint32_t dik_of_scancode(std::uint32_t sdl_scancode);
// The Win32 virtual key of an SDL keycode; 0 for none.
std::uint32_t virtual_key_of(std::uint32_t keycode);

// One event into queue messages and input state. A quit event ends the
// program with exit code 0.
void translate_host_event(cpu::MachineState& m, const sdl3::SDL_Event& event);

// What a hotkey does when pressed (binding order: stats, fullscreen, HUD size).
void run_hotkey(::HostState& host, std::size_t binding);

// Mouse positions and motion of an event from window points into 640x480
// guest units over the largest centred 4:3 area of the window (the OpenGL
// modes; the processor's renderer converts its own).
void to_guest_units(const video::VideoState& video, sdl3::SDL_Event& event);

}  // namespace host
