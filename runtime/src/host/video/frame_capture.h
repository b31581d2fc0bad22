// Screenshots for scripted runs: the picture the player would see now,
// whichever way the guest draws it: OpenGL, Glide (on the card or the
// processor), a DrawDibDraw frame or a DirectDraw primary surface.
#pragma once

#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"
#include "host/video/presentation.h"

namespace host::video {

// The picture of the newest OpenGL frame ended while a script ran; none
// before, or when there was no window to read. Game thread only.
std::optional<CapturedPicture>& latest_gl_frame();

// An RGB565 value as 8-bit red, green and blue (integer parts, no rounding).
struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};
Rgb expand_rgb565(std::uint16_t value);

// The first source that has a picture: the OpenGL frame, the DIB frame,
// Glide's front buffer, the primary surface. Changes nothing.
std::optional<CapturedPicture> capture_frame(cpu::MachineState& m);

}  // namespace host::video
