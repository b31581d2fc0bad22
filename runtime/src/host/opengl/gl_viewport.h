// The game's viewport, scissor and buffer selection. Rectangles go through
// the wide-screen and HUD rescaling of the presentation before they reach
// the driver; front and back buffer selections go to the off-screen
// picture's colour attachment while the game draws into it.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"
#include "host/video/video_state.h"

namespace host::opengl {

// The buffer the driver is given for the game's glReadBuffer or
// glDrawBuffer `mode`: GL_FRONT_LEFT to GL_FRONT_AND_BACK become colour
// attachment 0 while the picture is off-screen; anything else passes.
std::uint32_t selected_buffer(const video::VideoState* video, std::uint32_t mode);

// The game's glViewport, glScissor (x, y, width, height), glReadBuffer and
// glDrawBuffer (mode): eax 0, arguments removed.
void gl_viewport(cpu::MachineState& m);
void gl_scissor(cpu::MachineState& m);
void gl_read_buffer(cpu::MachineState& m);
void gl_draw_buffer(cpu::MachineState& m);

}  // namespace host::opengl
