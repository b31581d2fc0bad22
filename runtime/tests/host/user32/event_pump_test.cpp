#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/clock.h"
#include "host/user32/event_pump.h"
#include "host/user32/host_events.h"
#include "window_fixture.h"

namespace host::testing {
namespace {

// --- mouse positions into the 640 x 480 guest space ----------------------------------

int window_w = 0, window_h = 0;
bool window_size(sdl3::SDL_Window*, int* w, int* h) {
  *w = window_w;
  *h = window_h;
  return true;
}

struct MappingCase {
  const char* name;
  int window_w, window_h;
  float x, y, xrel, yrel;
  float guest_x, guest_y, guest_xrel, guest_yrel;
};

TEST(GuestUnits, MousePositionsMapIntoTheLargestCentredFourThreeBox) {
  const MappingCase cases[] = {
      {"1280 x 720: left edge of the box", 1280, 720, 160, 0, 0, 0, 0, 0, 0, 0},
      {"1280 x 720: bottom right corner", 1280, 720, 1120, 720, 0, 0, 640, 480, 0, 0},
      {"1280 x 720: the left border lies outside, unclamped", 1280, 720, 0, 360, 0, 0, -160.0f * 640 / 960, 240, 0,
       0},
      {"1280 x 720: motion is scaled too", 1280, 720, 640, 360, 96, 72, 320, 240, 64, 48},
      {"640 x 960: bars above and below", 640, 960, 320, 240, 0, 0, 320, 0, 0, 0},
      {"0 x 0 counts as 1 x 1", 0, 0, 0, 0, 1, 1, 0, 0, 640, 480},
  };
  video::VideoState video;
  video.sdl.SDL_GetWindowSize = window_size;
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    window_w = c.window_w;
    window_h = c.window_h;
    sdl3::SDL_Event event{};
    event.motion.type = sdl3::SDL_EVENT_MOUSE_MOTION;
    event.motion.x = c.x;
    event.motion.y = c.y;
    event.motion.xrel = c.xrel;
    event.motion.yrel = c.yrel;
    to_guest_units(video, event);
    EXPECT_FLOAT_EQ(event.motion.x, c.guest_x);
    EXPECT_FLOAT_EQ(event.motion.y, c.guest_y);
    EXPECT_FLOAT_EQ(event.motion.xrel, c.guest_xrel);
    EXPECT_FLOAT_EQ(event.motion.yrel, c.guest_yrel);

    sdl3::SDL_Event click{};
    click.button.type = sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN;
    click.button.x = c.x;
    click.button.y = c.y;
    to_guest_units(video, click);
    EXPECT_FLOAT_EQ(click.button.x, c.guest_x);
    EXPECT_FLOAT_EQ(click.button.y, c.guest_y);
  }

  window_w = 1280;
  window_h = 720;
  sdl3::SDL_Event wheel{};
  wheel.wheel.type = sdl3::SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.y = 3.0f;
  wheel.wheel.mouse_x = 1000.0f;
  to_guest_units(video, wheel);
  EXPECT_EQ(wheel.wheel.y, 3.0f) << "the wheel is left as it is";
  EXPECT_EQ(wheel.wheel.mouse_x, 1000.0f);
}

// --- choosing and presenting the emulated picture ---------------------------------------

// What the picture sources answer, set by each test.
struct Pictures {
  std::vector<std::uint16_t> directdraw = std::vector<std::uint16_t>(640 * 480, 0x07E0);
  bool directdraw_shown = true;
  std::optional<GlidePicture> glide;
  std::vector<std::uint32_t> glide_pixels = std::vector<std::uint32_t>(800 * 600, 0x00FF0000);
  int directdraw_asks = 0;
};
Pictures& pictures() {
  static Pictures p;
  return p;
}

std::optional<PixelView> directdraw_picture(::HostState&) {
  Pictures& p = pictures();
  ++p.directdraw_asks;
  if (!p.directdraw_shown) return std::nullopt;
  return PixelView{640, 480, 640 * 2, 2, reinterpret_cast<const std::uint8_t*>(p.directdraw.data())};
}
std::optional<GlidePicture> glide_picture(::HostState&) { return pictures().glide; }

class EventPump : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    pictures() = Pictures{};
    use_clock(*host_state, clock);
    host_state->picture_sources.directdraw = directdraw_picture;
    host_state->picture_sources.glide = glide_picture;
    open_game_window();
    ASSERT_EQ(video().mode, video::PresentMode::Processor);
  }

  // Pumps once; whether the renderer showed a picture, and with which pitch.
  std::optional<std::string> pump() {
    fake().forget_calls();
    pump_host_events(m);
    const auto lines = fake().call_lines();
    if (std::find(lines.begin(), lines.end(), "SDL_RenderPresent") == lines.end()) return std::nullopt;
    for (const std::string& line : lines)
      if (line.starts_with("SDL_UpdateTexture")) return line;
    return "presented without an update";
  }
  // A frame of the DirectDraw path ends now.
  void end_frame() {
    ++host_state->presented_frames;
    host_state->frame_end_ns = clock->monotonic_ns();
  }
  void open_glide(std::uint64_t shown) {
    GlidePicture g;
    g.shown_pictures = shown;
    g.front = PixelView{800, 600, 800 * 4, 4, reinterpret_cast<const std::uint8_t*>(pictures().glide_pixels.data())};
    pictures().glide = g;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(EventPump, PresentsOnlyANewFrameWhileFramesCome) {
  end_frame();
  EXPECT_EQ(pump(), "SDL_UpdateTexture(1280)") << "the first picture";
  clock->advance_ms(10);
  EXPECT_EQ(pump(), std::nullopt) << "no new frame, not idle";
  end_frame();
  EXPECT_EQ(pump(), "SDL_UpdateTexture(1280)") << "a new frame id";
  clock->advance_ms(10);
  EXPECT_EQ(pump(), std::nullopt);
  EXPECT_EQ(video().presented_source, 0u);
  EXPECT_EQ(video().presented_frame, 2u);
}

TEST_F(EventPump, AnIdleWindowIsRepaintedAboutOnceADisplayPeriodAndCountsTheRepaint) {
  end_frame();
  ASSERT_TRUE(pump());
  const std::size_t times = video().frame_times.size();
  clock->advance_ms(49);
  EXPECT_EQ(pump(), std::nullopt) << "frames stopped only 49 ms ago";
  clock->advance_ms(1);
  EXPECT_TRUE(pump()) << "50 ms without a frame";
  ASSERT_EQ(video().frame_times.size(), times + 1);
  EXPECT_FLOAT_EQ(video().frame_times.back(), 50.0f) << "the time since the last present";
  clock->advance_ms(16);
  EXPECT_EQ(pump(), std::nullopt) << "16 ms after the repaint";
  clock->advance_us(667);
  EXPECT_TRUE(pump()) << "16.667 ms after it";
  EXPECT_FLOAT_EQ(video().frame_times.back(), 16.667f);

  // A new frame presented because it is idle is not counted as a repaint.
  clock->advance_ms(20);
  ++host_state->presented_frames;
  const std::size_t before = video().frame_times.size();
  EXPECT_TRUE(pump());
  EXPECT_EQ(video().frame_times.size(), before);
}

TEST_F(EventPump, GlideOpeningForcesOnePresentOfItsPicture) {
  end_frame();
  ASSERT_TRUE(pump());
  open_glide(host_state->presented_frames);  // the same number as the last DirectDraw frame
  EXPECT_EQ(pump(), "SDL_UpdateTexture(3200)") << "the Glide front buffer, 800 x 4 bytes a row";
  EXPECT_EQ(video().presented_source, 1u);
  clock->advance_ms(100);
  EXPECT_EQ(pump(), std::nullopt) << "Glide open: no idle repaint";
  pictures().glide->shown_pictures += 1;
  EXPECT_TRUE(pump());
  pictures().glide.reset();
  EXPECT_TRUE(pump()) << "closing Glide changes the kind again";
  EXPECT_EQ(video().presented_source, 0u);
}

TEST_F(EventPump, NoPictureStillRecordsTheFrameAndTheEventsAreDrained) {
  pictures().directdraw_shown = false;
  end_frame();
  fake().push_event(key(true, 4, 'a'));
  EXPECT_EQ(pump(), std::nullopt);
  EXPECT_EQ(fake().pending_events(), 0);
  EXPECT_FALSE(queued().empty()) << "the key reached the guest";
  EXPECT_EQ(video().presented_frame, 1u) << "recorded as presented";
  EXPECT_EQ(host_state->present_seconds, 0.0);
  pictures().directdraw_shown = true;
  clock->advance_ms(10);
  EXPECT_EQ(pump(), std::nullopt) << "the frame counts as shown";
}

TEST_F(EventPump, GlideOnTheCardIsNotShownByTheRenderer) {
  open_glide(1);
  pictures().glide->on_card = true;
  EXPECT_EQ(pump(), std::nullopt);
  EXPECT_EQ(pictures().directdraw_asks, 0) << "the DirectDraw picture is not asked while Glide is open";
}

TEST(EventPumpWithoutWindow, DoesNothing) {
  auto host = new_host_state("game");
  int asked = 0;
  static int* asked_at = nullptr;
  asked_at = &asked;
  host->picture_sources.directdraw = [](::HostState&) -> std::optional<PixelView> {
    ++*asked_at;
    return std::nullopt;
  };
  cpu::MachineState m;
  m.host = host.get();
  pump_host_events(m);
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace host::testing
