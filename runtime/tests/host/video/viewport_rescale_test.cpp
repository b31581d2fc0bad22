#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cpu/machine_state.h"
#include "host/video/viewport_rescale.h"

namespace {

using host::video::GuestRect;
using host::video::hud_size_factor;
using host::video::rescale_rect;

TEST(ViewportRescale, MenuFramesScaleTheCentredBlockOntoTheLargest43Area) {
  struct Step {
    bool viewport;
    GuestRect asked, given;
  };
  struct Case {
    const char* name;
    int W, H;
    std::vector<Step> steps;
  } cases[] = {
      {"1280x960: the menu block fills the picture and a scissor follows it",
       1280, 960,
       {{true, {320, 240, 640, 480}, {0, 0, 1280, 960}}, {false, {420, 340, 100, 50}, {200, 200, 200, 100}}}},
      {"1920x1080: s = 2.25, centred sideways",
       1920, 1080,
       {{true, {640, 300, 640, 480}, {240, 0, 1440, 1080}}}},
      {"a full-picture viewport after the menu one grows past the picture",
       1280, 960,
       {{true, {320, 240, 640, 480}, {0, 0, 1280, 960}}, {true, {0, 0, 1280, 960}, {-640, -480, 2560, 1920}}}},
      {"640x480: s = 1 changes nothing, and HUD rectangles after it stay too",
       640, 480,
       {{true, {0, 0, 640, 480}, {0, 0, 640, 480}}, {false, {16, 16, 64, 64}, {16, 16, 64, 64}}}},
      {"only glViewport detects a menu; glScissor of the same block is a rectangle like any other",
       1280, 960,
       {{false, {320, 240, 640, 480}, {320, 240, 640, 480}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool menu = false;
    for (const Step& s : c.steps)
      EXPECT_EQ(rescale_rect(s.asked, s.viewport, c.W, c.H, hud_size_factor(4), menu), s.given);
  }
}

TEST(ViewportRescale, HudElementsGrowAwayFromTheirNearestEdgeOrCorner) {
  struct Case {
    const char* name;
    int W, H;
    std::optional<std::uint64_t> choice;
    GuestRect asked, given;
  } cases[] = {
      {"bottom left corner", 1920, 1080, 2, {16, 16, 64, 64}, {36, 36, 144, 144}},
      {"top right corner", 1920, 1080, 2, {1840, 1000, 64, 64}, {1740, 900, 144, 144}},
      {"middle third grows about the middle", 1920, 1080, 2, {928, 16, 64, 64}, {888, 36, 144, 144}},
      {"no choice counts as 100%", 1920, 1080, std::nullopt, {16, 16, 64, 64}, {36, 36, 144, 144}},
      {"Original never scales", 1920, 1080, 0, {16, 16, 64, 64}, {16, 16, 64, 64}},
      {"100% on 480 lines changes nothing", 640, 480, 2, {16, 16, 64, 64}, {16, 16, 64, 64}},
      {"a choice above 4 counts as 100%", 640, 480, 9, {16, 16, 64, 64}, {16, 16, 64, 64}},
      {"150% on 640x480", 640, 480, 4, {16, 16, 64, 64}, {24, 24, 96, 96}},
      {"half the width is the 3D view", 1920, 1080, 4, {0, 0, 960, 64}, {0, 0, 960, 64}},
      {"half the height is the 3D view", 1920, 1080, 4, {0, 0, 64, 540}, {0, 0, 64, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool menu = false;
    EXPECT_EQ(rescale_rect(c.asked, false, c.W, c.H, hud_size_factor(c.choice), menu), c.given);
    EXPECT_FALSE(menu);
  }
}

TEST(ViewportRescale, RoundingIsHalfAwayFromZeroAndSaturates) {
  using host::video::round_saturating;
  EXPECT_EQ(round_saturating(2.5), 3);
  EXPECT_EQ(round_saturating(-2.5), -3);
  EXPECT_EQ(round_saturating(-0.4), 0);
  EXPECT_EQ(round_saturating(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_saturating(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(round_saturating(std::nan("")), 0);

  // A huge menu rectangle saturates its corners; the extent wraps as 32-bit
  // arithmetic does instead of overflowing.
  bool menu = true;
  const GuestRect r = rescale_rect({-2000000000, 0, 2000000000, 480}, false, 12800, 9600, 1.0, menu);
  EXPECT_EQ(r.x, std::numeric_limits<std::int32_t>::min());
}

// The guest-facing body reads its four arguments above the return address
// and hands the result to the driver's function.
TEST(ViewportRescale, TheImportBodyReadsTheGuestStackAndCallsTheDriver) {
  std::vector<std::uint8_t> memory(0x100);
  cpu::MachineState m;
  m.mem_base = memory.data();
  m.esp = 0x40;
  const std::int32_t args[] = {320, 240, 640, 480};
  for (int i = 0; i < 4; ++i) m.store<std::int32_t>(m.esp + 4 + 4 * i, args[i]);

  static GuestRect called;
  auto driver = [](gl::GLint x, gl::GLint y, gl::GLsizei w, gl::GLsizei h) { called = {x, y, w, h}; };
  host::video::menu_viewport_seen() = false;
  host::video::rescale_viewport_rect(m, true, 1280, 960, 1.0, driver);
  EXPECT_EQ(called, (GuestRect{0, 0, 1280, 960}));
  EXPECT_TRUE(host::video::menu_viewport_seen());
  EXPECT_EQ(m.esp, 0x40u) << "the caller removes the arguments";

  // The swap hands the flag on and starts the next frame without it.
  host::video::hand_on_menu_flag();
  EXPECT_TRUE(host::video::menu_screen_shown());
  EXPECT_FALSE(host::video::menu_viewport_seen());
  host::video::hand_on_menu_flag();
  EXPECT_FALSE(host::video::menu_screen_shown());
}

}  // namespace
