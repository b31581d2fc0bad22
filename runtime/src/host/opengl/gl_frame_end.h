// The end of a game frame drawn with OpenGL: the game's SwapBuffers and
// wglSwapBuffers. It keeps the picture for a running script, holds the game
// to 90 frames a second, waits for the frame's slot, presents, acts on the
// HUD-size hotkey, hands the menu flag on, counts the frame and runs the
// window-system events.
#pragma once

#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"
#include "host/video/frame_capture.h"
#include "host/video/presentation.h"

namespace host::opengl {

// The HUD-size choices by index; the choice when the option is unset.
inline constexpr const char* kHudSizeChoices[] = {"Original", "75%", "100%", "125%", "150%"};
inline constexpr std::uint64_t kDefaultHudSize = 2;

// One frame end, in the order above.
void finish_gl_frame(cpu::MachineState& m);

// SwapBuffers and wglSwapBuffers (hdc): the frame end; answers 1.
std::uint32_t swap_buffers(cpu::MachineState& m, std::uint32_t hdc);

// The picture of the newest OpenGL frame ended while a script ran.
using video::latest_gl_frame;

// The HUD-size presses the frame end has acted on (game thread).
std::uint32_t& hud_presses_seen();

}  // namespace host::opengl
