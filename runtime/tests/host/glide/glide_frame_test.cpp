#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/glide/glide_fixture.h"
#include "host/glide/glide_frame.h"
#include "host/glide/glide_state_calls.h"
#include "host/user32/event_pump.h"
#include "host/video/video_state.h"

namespace host {
namespace {

using testing::GlideFixture;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

class GlideFrame : public GlideFixture {
 protected:
  void SetUp() override { clock = use_manual_clock(); }
  std::uint32_t clear(std::uint32_t colour, std::uint32_t alpha, std::uint32_t depth) {
    return call_glide<gr_buffer_clear>({colour, alpha, depth});
  }
  std::uint32_t swap() { return call_glide<gr_buffer_swap>({1}); }
  bool all_of(const std::vector<std::uint32_t>& pixels, std::uint32_t value) {
    return std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == value; });
  }
  bool all_depth(float value) {
    return std::all_of(glide().depth_buffer.begin(), glide().depth_buffer.end(),
                       [&](float d) { return d == value; });
  }
  std::vector<std::uint32_t>& back() { return glide().colour_buffers[glide().back_buffer]; }
  std::vector<std::uint32_t>& front() { return glide().colour_buffers[1 - glide().back_buffer]; }
  std::shared_ptr<ManualClock> clock;
};

TEST_F(GlideFrame, ClearFillsTheWholeBackBufferAndTheDepthValues) {
  struct Case {
    std::uint32_t colour, depth;
    std::uint32_t pixel;
    float depth_value;
  };
  const Case cases[] = {
      {0xFF102030, 0xFFFF, 0x102030, kInfinity},
      {0x00ABCDEF, 0, 0xABCDEF, 0.0f},
      {0x12000001, 0x12345, 0x000001, 9029.0f},   // only the low 16 bits of depth
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF, kInfinity},
  };
  open_with(1);
  call_glide<gr_depth_mask>({1});
  call_glide<gr_clip_window>({10, 10, 20, 20});  // the clip rectangle doesn't apply
  for (const Case& c : cases) {
    EXPECT_EQ(clear(c.colour, 0, c.depth), 0u);
    EXPECT_TRUE(all_of(back(), c.pixel)) << std::hex << c.colour;
    EXPECT_TRUE(all_of(front(), 0)) << "only the back buffer";
    EXPECT_TRUE(all_depth(c.depth_value)) << std::hex << c.depth;
    EXPECT_TRUE(glide().drew_3d);
  }
}

TEST_F(GlideFrame, MasksChooseWhatAClearTouches) {
  open_with(1);
  std::fill(back().begin(), back().end(), 0x777777);
  std::fill(glide().depth_buffer.begin(), glide().depth_buffer.end(), 5.0f);

  // Colour writes off: no pixel, and the frame still counts as 2D only.
  call_glide<gr_color_mask>({0, 1});
  call_glide<gr_depth_mask>({1});
  clear(0x102030, 0, 100);
  EXPECT_TRUE(all_of(back(), 0x777777));
  EXPECT_TRUE(all_depth(100.0f));
  EXPECT_FALSE(glide().drew_3d);

  // Depth writes off (as at open): the depth values stay.
  call_glide<gr_color_mask>({1, 0});
  call_glide<gr_depth_mask>({0});
  clear(0x102030, 0, 0xFFFF);
  EXPECT_TRUE(all_of(back(), 0x102030));
  EXPECT_TRUE(all_depth(100.0f));
}

TEST_F(GlideFrame, ClearOnAClosedGlideOnlyReturns) {
  EXPECT_EQ(clear(0x102030, 0, 0), 0u);
  EXPECT_FALSE(host_state->glide);
}

TEST_F(GlideFrame, SwapsAlternateTheBuffersAndShowTheOneJustDrawn) {
  open_with(1);
  clear(0xFF0000, 0, 0);
  EXPECT_EQ(swap(), 0u);
  EXPECT_EQ(glide().back_buffer, 1u);
  EXPECT_TRUE(all_of(front(), 0xFF0000));
  clear(0x00FF00, 0, 0);
  swap();
  EXPECT_EQ(glide().back_buffer, 0u);
  EXPECT_TRUE(all_of(front(), 0x00FF00));
  EXPECT_TRUE(all_of(back(), 0xFF0000)) << "a swap clears nothing";
  const std::optional<GlidePicture> shown = glide_picture(*host_state);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->front.pixels, reinterpret_cast<const std::uint8_t*>(front().data()));
  EXPECT_EQ(shown->shown_pictures, 2u);
}

TEST_F(GlideFrame, SwapClosesTheFrameBookkeeping) {
  open_with(1);
  GlideState& g = glide();
  g.drew_3d = true;
  g.background_applied = true;
  g.lfb_background.emplace(4, 0u);
  g.shown_pictures = 7;
  g.queue.states.push_back({});
  g.queue.triangles.resize(2);
  swap();
  EXPECT_TRUE(g.queue.triangles.empty()) << "the queue is drawn before the buffers change";
  EXPECT_FALSE(g.drew_3d);
  EXPECT_FALSE(g.background_applied);
  EXPECT_FALSE(g.lfb_background) << "a frame that drew 3D drops the 2D starting picture";
  EXPECT_EQ(g.swap_count, 1u);
  EXPECT_EQ(g.shown_pictures, 8u);

  // A 2D-only frame keeps it.
  g.lfb_background.emplace(4, 0u);
  swap();
  EXPECT_TRUE(g.lfb_background);
  EXPECT_EQ(g.swap_count, 2u);
}

TEST_F(GlideFrame, LongestFrameIsTheLongestTimeBetweenSwaps) {
  open_with(1);
  GlideState& g = glide();
  struct Step {
    std::uint64_t frame_ms;
    double longest;
  };
  const Step steps[] = {{30, 0.030}, {10, 0.030}, {45, 0.045}, {0, 0.045}};
  for (const Step& s : steps) {
    g.last_swap_time_ns = clock->monotonic_ns() - s.frame_ms * 1'000'000;
    swap();
    EXPECT_DOUBLE_EQ(g.longest_frame_seconds, s.longest) << s.frame_ms;
  }
  // A stored value that is not a number gives way to the next frame.
  g.longest_frame_seconds = std::nan("");
  g.last_swap_time_ns = clock->monotonic_ns() - 2'000'000;
  swap();
  EXPECT_DOUBLE_EQ(g.longest_frame_seconds, 0.002);
}

TEST_F(GlideFrame, EverySwapEndsAHostFrameOpenOrNot) {
  // Without a window the frame end waits a display period from the last.
  const std::uint64_t before = host_state->frame_end_ns;
  EXPECT_EQ(swap(), 0u);
  EXPECT_EQ(host_state->frame_end_ns, before + 16'667'000);
  open_with(1);
  swap();
  EXPECT_EQ(host_state->frame_end_ns, before + 2 * 16'667'000);
}

// A renderer-mode window whose SDL only records what the event pump shows.
struct Shown {
  const void* pixels = nullptr;
  int pitch = 0, width = 0, height = 0;
  int presents = 0;
};
Shown shown;
bool RECOMP_SDLCALL no_events(sdl3::SDL_Event*) { return false; }
bool RECOMP_SDLCALL record_update(sdl3::SDL_Texture*, const sdl3::SDL_Rect* area, const void* pixels, int pitch) {
  shown.pixels = pixels;
  shown.pitch = pitch;
  shown.width = area ? area->w : -1;
  shown.height = area ? area->h : -1;
  return true;
}
bool RECOMP_SDLCALL any_colour(sdl3::SDL_Renderer*, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {
  return true;
}
bool RECOMP_SDLCALL any_renderer(sdl3::SDL_Renderer*) { return true; }
bool RECOMP_SDLCALL any_texture(sdl3::SDL_Renderer*, sdl3::SDL_Texture*, const sdl3::SDL_FRect*,
                                const sdl3::SDL_FRect*) {
  return true;
}
bool RECOMP_SDLCALL count_present(sdl3::SDL_Renderer*) {
  ++shown.presents;
  return true;
}
sdl3::SDL_DisplayID RECOMP_SDLCALL no_display(sdl3::SDL_Window*) { return 0; }
const sdl3::SDL_DisplayMode* RECOMP_SDLCALL no_mode(sdl3::SDL_DisplayID) { return nullptr; }
sdl3::SDL_Texture* RECOMP_SDLCALL streaming_texture(sdl3::SDL_Renderer*, sdl3::SDL_PixelFormat,
                                                    sdl3::SDL_TextureAccess, int, int) {
  return reinterpret_cast<sdl3::SDL_Texture*>(0x9000);
}

TEST_F(GlideFrame, TheEventPumpPresentsEachSwappedPictureOnce) {
  video::VideoState& v = host_state->video.emplace();
  v.mode = video::PresentMode::Processor;
  v.clock = clock;
  v.sdl.SDL_PollEvent = no_events;
  v.sdl.SDL_UpdateTexture = record_update;
  v.sdl.SDL_SetRenderDrawColor = any_colour;
  v.sdl.SDL_RenderClear = any_renderer;
  v.sdl.SDL_RenderTexture = any_texture;
  v.sdl.SDL_RenderPresent = count_present;
  v.sdl.SDL_GetDisplayForWindow = no_display;
  v.sdl.SDL_GetCurrentDisplayMode = no_mode;
  v.sdl.SDL_CreateTexture = streaming_texture;
  shown = {};

  open_with(2);
  clear(0x336699, 0, 0);
  swap();
  EXPECT_EQ(shown.presents, 1);
  EXPECT_EQ(shown.pixels, front().data());
  EXPECT_EQ(shown.pitch, 1280 * 4);
  EXPECT_EQ(shown.width, 1280);
  EXPECT_EQ(shown.height, 960);
  // Nothing new: the next poll shows nothing.
  clock->advance_ms(1);
  pump_host_events(m);
  EXPECT_EQ(shown.presents, 1);
  swap();
  EXPECT_EQ(shown.presents, 2);
  EXPECT_EQ(shown.pixels, front().data());
}

}  // namespace
}  // namespace host

namespace host::testing {
namespace {

TEST(GlideFigures, TheFrameRateStepReadsAndRestartsTheStatistics) {
  auto host = new_host_state("game");
  EXPECT_FALSE(take_glide_figures(*host)) << "Glide closed: not in use";
  GlideState& glide = host->glide.emplace();
  glide.swap_count = 7;
  glide.draw_seconds = 1.5;
  glide.lfb_seconds = 0.25;
  glide.lfb_lock_count = 3;
  glide.longest_frame_seconds = 0.05;
  const std::optional<GlideFigures> figures = take_glide_figures(*host);
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->swaps, 7u);
  EXPECT_EQ(figures->seconds_drawing, 1.5);
  EXPECT_EQ(figures->seconds_2d, 0.25);
  EXPECT_EQ(figures->locks_2d, 3);
  EXPECT_EQ(figures->longest_frame, 0.05);
  EXPECT_FALSE(figures->card) << "drawn by the processor";
  const std::optional<GlideFigures> again = take_glide_figures(*host);
  EXPECT_EQ(again->swaps, 7u) << "the swaps are not reset";
  EXPECT_EQ(again->seconds_drawing, 0.0);
  EXPECT_EQ(again->locks_2d, 0.0);
  EXPECT_EQ(again->longest_frame, 0.0);
}

}  // namespace
}  // namespace host::testing
