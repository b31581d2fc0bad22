// Menus and the HUD keep their 640x480 pixel sizes while the game's 3D view
// fills a much larger picture. The runtime enlarges them where the game
// states its rectangles, in glViewport and glScissor: a frame that sets a
// 640x480 viewport centred in the picture is a menu frame, and its
// rectangles scale uniformly so the 640x480 block fills the picture's largest
// centred 4:3 area; in other frames, rectangles smaller than half the
// picture both ways are HUD elements and grow by the chosen HUD size away
// from their nearest edge or corner.
#pragma once

#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"
#include "host/gl/gl_api.h"

namespace host::video {

struct GuestRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const GuestRect&) const = default;
};

// Rounds halves away from zero into a signed 32-bit value, saturating; not
// a number gives 0.
std::int32_t round_saturating(double z);

// The HUD scale of the "hud_size" choice: none counts as choice 2 ("100%");
// a choice above 4 counts as 1.0.
double hud_size_factor(std::optional<std::uint64_t> choice);

// Rescales one rectangle for a picture of W x H. `menu_seen` is the frame's
// menu flag: a matching viewport sets it, and while it is set every
// rectangle is scaled as a menu's.
GuestRect rescale_rect(GuestRect r, bool viewport, int W, int H, double hud_factor, bool& menu_seen);

// The game thread's per-frame flags: set by this frame's menu viewport, and
// what the last presented frame showed.
bool& menu_viewport_seen();
bool& menu_screen_shown();
// At the buffer swap: the frame's flag becomes the shown one and is cleared.
void hand_on_menu_flag();

using GlRectFunction = void(RECOMP_GLAPI*)(gl::GLint, gl::GLint, gl::GLsizei, gl::GLsizei);

// The body of the game's glViewport (viewport true) and glScissor: reads x,
// y, width, height at esp+4..esp+16, rescales them for the picture size and
// calls the driver's function with the result. The caller sets eax and
// removes the arguments.
void rescale_viewport_rect(cpu::MachineState& m, bool viewport, int picture_width, int picture_height,
                           double hud_factor, GlRectFunction driver);

}  // namespace host::video
