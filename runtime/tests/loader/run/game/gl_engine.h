// The OpenGL engine: an executable that draws the way the game does. Its
// entry point (translated code calling only through its import slots)
// registers a window class, makes a 1280 x 960 window, sets a pixel format,
// loads "opengl32" and takes its functions with GetProcAddress and
// wglGetProcAddress, makes its context with wglCreateContext, sets and
// reads back a gamma ramp, sets the filter of a mipmapped texture twice,
// then draws two frames:
//  - a menu frame: a centred 640 x 480 viewport and a scissor box inside it,
//    a clear to (0.25, 0.5, 0.75), a glReadPixels of the corner, SwapBuffers
//    and one PeekMessageA;
//  - a 3D frame: a whole-picture viewport, SwapBuffers, PeekMessageA.
// What it saw is kept in `gl_engine_report()` for the test to read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine_state.h"

namespace test_game {

struct GlEngineReport {
  bool finished = false;
  std::uint32_t opengl_module = 0, context = 0;
  std::string missing;                    // functions GetProcAddress gave no address for
  std::size_t extension_text_length = 0;
  bool gamma_read_back = false;           // GetDeviceGammaRamp gave the ramp that was set
  std::array<std::int32_t, 4> viewport{};      // as the driver holds it after the menu viewport
  std::array<std::int32_t, 4> scissor_box{};   // and after the scissor box
  std::array<std::uint8_t, 3> corner_pixel{};  // glReadPixels at (0, 0) after the clear
  bool menu_after_menu_frame = false, menu_after_3d_frame = true;
  std::uint64_t presented_frames = 0;
};
GlEngineReport& gl_engine_report();

std::vector<std::uint8_t> gl_engine_image();

inline constexpr std::uint32_t kGlWindowProc = 0x401100;
void gl_entry(cpu::MachineState& m);
void gl_window_proc(cpu::MachineState& m);

}  // namespace test_game
