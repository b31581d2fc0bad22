// gdi32.dll for the game. The picture reaches the screen only through the
// runtime's own presentation, so the 2D drawing, palette and font calls are
// stubs with fixed answers, over the fixed device-context and object
// handles of user32. The pixel-format, gamma-ramp and buffer-swap names
// belong to the OpenGL layer, whose own "gdi32.dll" description is listed
// before this one so that it answers them first.
#pragma once

#include <span>

#include "host/mod/imports.h"

namespace host {

std::span<const ImportFunction> gdi32_functions();
ImportLibrary gdi32_library();

}  // namespace host
