// The OpenGL frame end: its rate, the HUD-size hotkey, the menu flag, the
// frame count and, on the SDL3 stand-in, the picture kept for a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gl_driver_fixture.h"
#include "host/kernel32/modules.h"
#include "host/mod/clock.h"
#include "host/opengl/gl_discovery.h"
#include "host/opengl/gl_frame_end.h"
#include "host/script/script_state.h"
#include "host/video/frame_pacing.h"
#include "host/video/presentation.h"
#include "host/video/video_state.h"
#include "host/video/viewport_rescale.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace host::opengl {
namespace {

using testing::OpenGLTest;

std::vector<std::pair<std::string, std::uint64_t>>& stored_choices() {
  static std::vector<std::pair<std::string, std::uint64_t>> stored;
  return stored;
}
void record_choice(const ::HostState&, std::string_view key, std::uint64_t choice) {
  stored_choices().emplace_back(std::string(key), choice);
}

class FrameEnd : public OpenGLTest {
 protected:
  FrameEnd() {
    install_opengl_names(*host_state);
    use_clock(*host_state, clock);
    host_state->patch_choice_store = record_choice;
    stored_choices().clear();
    hud_presses_seen() = 0;
    latest_gl_frame().reset();
    video::menu_viewport_seen() = false;
    video::menu_screen_shown() = false;
  }

  // wglSwapBuffers as the game calls it; gives what it printed.
  std::string swap(std::uint32_t* result = nullptr) {
    const std::uint32_t thunk = resolve_opengl_name(m, "wglSwapBuffers");
    ::testing::internal::CaptureStdout();
    const std::uint32_t eax = call(thunk, {kGlContextHandle});
    if (result) *result = eax;
    return ::testing::internal::GetCapturedStdout();
  }
  void run_script(const char* steps) { host_state->script.emplace(parse_script_text(steps, std::nullopt)); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(FrameEnd, HoldsTheGameToNinetyFramesASecondAndCountsEachFrame) {
  std::uint32_t result = 0;
  swap(&result);
  EXPECT_EQ(result, 1u);
  const std::uint64_t first = clock->monotonic_ns();
  const double asleep = host_state->time_asleep;
  swap();
  swap();
  EXPECT_EQ(clock->monotonic_ns() - first, 2 * 11'111'111u) << "a period of 1/90 s, one sleep a frame";
  EXPECT_NEAR(host_state->time_asleep - asleep, 2 * 0.011111111, 1e-9);
  EXPECT_EQ(host_state->presented_frames, 3u);

  // A frame that took longer than its period isn't held back.
  clock->advance_ms(40);
  const std::uint64_t late = clock->monotonic_ns();
  swap();
  EXPECT_EQ(clock->monotonic_ns(), late);
}

TEST_F(FrameEnd, GdiSwapBuffersIsTheSameFrameEnd) {
  const ImportResolver resolver{opengl_gdi32_library()};
  const cpu::ImportImplementation gdi = resolver.resolve("gdi32.dll", "SwapBuffers");
  ASSERT_NE(gdi, nullptr);
  const std::uint32_t thunk = add_thunk(m, "gdi32.dll!SwapBuffers", gdi);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call(thunk, {kGlContextHandle}), 1u);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(host_state->presented_frames, 1u);
}

TEST_F(FrameEnd, HudSizePressesStepTheChoiceOncePerFrame) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> before;  // none: the option isn't listed
    std::uint32_t presses;
    std::uint64_t after;
    const char* line;
  };
  const Case cases[] = {
      {"three presses wrap past 150%", 2, 3, 0, "note: HUD size Original (F8)\n"},
      {"unlisted counts as 100%", std::nullopt, 1, 3, "note: HUD size 125% (F8)\n"},
      {"from the last choice to the first", 4, 1, 0, "note: HUD size Original (F8)\n"},
      {"a whole turn comes back", 1, 5, 1, "note: HUD size 75% (F8)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_state->patch_choices.clear();
    if (c.before) host_state->patch_choices.emplace_back("hud_size", *c.before);
    stored_choices().clear();
    host_state->hud_size_presses += c.presses;

    EXPECT_EQ(swap(), c.line);
    EXPECT_EQ(patch_choice(*host_state, "hud_size"), c.after);
    EXPECT_EQ(host_state->patch_choices.size(), 1u);
    EXPECT_EQ(stored_choices(), (std::vector<std::pair<std::string, std::uint64_t>>{{"hud_size", c.after}}));
    EXPECT_EQ(swap(), "") << "presses are acted on once";
  }
}

TEST_F(FrameEnd, ACountThatWentBackKeepsTheChoice) {
  host_state->hud_size_presses = 7;
  swap();
  const std::optional<std::uint64_t> choice = patch_choice(*host_state, "hud_size");
  host_state->hud_size_presses = 3;
  EXPECT_EQ(swap(), "note: HUD size 150% (F8)\n");
  EXPECT_EQ(patch_choice(*host_state, "hud_size"), choice);
}

TEST_F(FrameEnd, AScriptChangesTheHudSizeButNotTheSettings) {
  run_script("wait:100");
  ++host_state->hud_size_presses;
  EXPECT_EQ(swap(), "note: HUD size 125% (F8)\n");
  EXPECT_EQ(patch_choice(*host_state, "hud_size"), 3u);
  EXPECT_TRUE(stored_choices().empty());
  EXPECT_FALSE(latest_gl_frame()) << "no window, no picture";
}

TEST_F(FrameEnd, HandsTheMenuFlagOnEveryFrame) {
  video::menu_viewport_seen() = true;
  swap();
  EXPECT_TRUE(video::menu_screen_shown());
  EXPECT_FALSE(video::menu_viewport_seen());
  swap();
  EXPECT_FALSE(video::menu_screen_shown());
}

class FrameEndWithWindow : public FrameEnd {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }
  FrameEndWithWindow() { fake().reset(); }
  ~FrameEndWithWindow() override {
    host_state->video.reset();
    fake().reset();
  }
  void open_window() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::unique_ptr<video::VideoState> video = video::load_sdl_video("Zyrander", {}, {}, clock);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(video);
    host_state->video.emplace(std::move(*video));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(call(resolve_opengl_name(m, "wglCreateContext"), {kGlContextHandle}), kGlContextHandle);
    ::testing::internal::GetCapturedStdout();
  }
  void clear_to(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    call(resolve_opengl_name(m, "glClearColor"), {red, green, blue, 0x3F800000});
    call(resolve_opengl_name(m, "glClear"), {0x4000});
  }
};

TEST_F(FrameEndWithWindow, KeepsThePictureOnlyWhileAScriptRunsAndPresentsEveryFrame) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  open_window();
  clear_to(0x3F800000, 0, 0);  // red
  fake().forget_calls();
  swap();
  EXPECT_TRUE(fake().called("SDL_GL_SwapWindow"));
  EXPECT_FALSE(latest_gl_frame());

  run_script("wait:100");
  clear_to(0, 0, 0x3F800000);  // blue
  swap();
  ASSERT_TRUE(latest_gl_frame());
  const video::CapturedPicture& picture = *latest_gl_frame();
  ASSERT_GT(picture.width * picture.height, 0u);
  ASSERT_EQ(picture.rgb.size(), 3u * picture.width * picture.height);
  EXPECT_EQ((std::vector<std::uint8_t>(picture.rgb.begin(), picture.rgb.begin() + 3)),
            (std::vector<std::uint8_t>{0, 0, 255}));
}

TEST_F(FrameEndWithWindow, AHudSizePressShowsItsNotice) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  open_window();
  ++host_state->hud_size_presses;
  swap();
  ASSERT_TRUE(host_state->video->message);
  EXPECT_EQ(host_state->video->message->text, "HUD size 125% (F8)");
  EXPECT_EQ(host_state->video->message->set_ns, clock->monotonic_ns());
}

}  // namespace
}  // namespace host::opengl
