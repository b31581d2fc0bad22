// The stand-in SDL3 window with a real OpenGL context on Mesa, for the
// renderer's picture tests.
#pragma once

#include "cpu/guest.h"

namespace engine::testing {

// Opens the window for the machine's host (which must be set) and makes its
// context current through wglCreateContext, then binds every renderer GL
// call pointer by name as the library binding would. False when no window
// could be made. What the video layer prints while opening is swallowed.
bool open_mesa_window(guest::Machine& m);

}  // namespace engine::testing
