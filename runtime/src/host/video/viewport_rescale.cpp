#include "host/video/viewport_rescale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host::video {

namespace {
thread_local bool viewport_seen = false;
thread_local bool screen_shown = false;

constexpr double kHudFactors[] = {0.0, 0.75, 1.0, 1.25, 1.5};

// x1 - x0 with 32-bit wrap-around, as the guest's arithmetic would give.
std::int32_t extent(std::int32_t from, std::int32_t to) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}
}  // namespace

std::int32_t round_saturating(double z) {
  if (std::isnan(z)) return 0;
  const double r = std::round(z);
  if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

double hud_size_factor(std::optional<std::uint64_t> choice) {
  const std::uint64_t index = choice.value_or(2);
  return index < 5 ? kHudFactors[index] : 1.0;
}

GuestRect rescale_rect(GuestRect r, bool viewport, int W, int H, double hud_factor, bool& menu_seen) {
  const int ox = (W - 640) / 2, oy = (H - 480) / 2;
  if (viewport && r.x == ox && r.y == oy && r.w == 640 && r.h == 480) menu_seen = true;
  const double x = r.x, y = r.y, w = r.w, h = r.h;

  if (menu_seen) {
    const double s = std::min(W / 640.0, H / 480.0);
    if (s <= 1.0) return r;
    const double bx = (W - 640.0 * s) * 0.5, by = (H - 480.0 * s) * 0.5;
    const std::int32_t x0 = round_saturating((x - ox) * s + bx);
    const std::int32_t x1 = round_saturating((x - ox + w) * s + bx);
    const std::int32_t y0 = round_saturating((y - oy) * s + by);
    const std::int32_t y1 = round_saturating((y - oy + h) * s + by);
    return {x0, y0, extent(x0, x1), extent(y0, y1)};
  }

  const double u = hud_factor == 0.0 ? 1.0 : std::max(H * hud_factor / 480.0, 1.0);
  if (!(2.0 * h < H && 2.0 * w < W && u > 1.0)) return r;
  const double cx = x + w * 0.5, cy = y + h * 0.5;
  const double ax = cx < W / 3.0 ? 0.0 : cx > 2.0 * W / 3.0 ? double(W) : W * 0.5;
  const double ay = cy < H * 0.5 ? 0.0 : double(H);  // OpenGL's y runs upward
  const std::int32_t x0 = round_saturating((x - ax) * u + ax);
  const std::int32_t x1 = round_saturating((x + w - ax) * u + ax);
  const std::int32_t y0 = round_saturating((y - ay) * u + ay);
  const std::int32_t y1 = round_saturating((y + h - ay) * u + ay);
  return {x0, y0, extent(x0, x1), extent(y0, y1)};
}

bool& menu_viewport_seen() { return viewport_seen; }
bool& menu_screen_shown() { return screen_shown; }

void hand_on_menu_flag() {
  screen_shown = viewport_seen;
  viewport_seen = false;
}

void rescale_viewport_rect(cpu::MachineState& m, bool viewport, int picture_width, int picture_height,
                           double hud_factor, GlRectFunction driver) {
  const GuestRect asked{m.i32(m.esp + 4), m.i32(m.esp + 8), m.i32(m.esp + 12), m.i32(m.esp + 16)};
  const GuestRect r = rescale_rect(asked, viewport, picture_width, picture_height, hud_factor, viewport_seen);
  driver(r.x, r.y, r.w, r.h);
}

}  // namespace host::video
