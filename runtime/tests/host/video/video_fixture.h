// The video suite's fixture: the SDL3 stand-in loaded (so the runtime's
// open of SDL3 by name finds it), reset around every test, a hand-driven
// clock, and helpers to read the stand-in's call record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/video/presentation.h"
#include "host/video/video_state.h"
#include "host/mod/clock.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace test_video {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { fake().reset(); }
  void TearDown() override {
    video.reset();
    fake().reset();
  }

  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  // Opens the video with the given environment, keeping what it printed.
  void open(const host::video::VideoEnvironment& environment = {}, const std::vector<std::uint8_t>& icon = {}) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    video = host::video::load_sdl_video("Zyrander", icon, environment, clock);
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
  }

  // Opens an OpenGL window and gives the game a frame buffer of w x h.
  void open_frame_buffer(int w, int h) {
    open();
    ASSERT_TRUE(video);
    ASSERT_EQ(video->mode, host::video::PresentMode::Window);
    host::video::set_game_frame_size(*video, w, h);
    ASSERT_EQ(video->mode, host::video::PresentMode::FrameBuffer);
  }

  std::vector<std::string> calls() const { return fake().call_lines(); }
  bool called(const std::string& line) const { return fake().called(line); }
  // Position of the first call that begins with `prefix`; -1 when none.
  long position(const std::string& prefix) const {
    const auto lines = calls();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    return -1;
  }
  long count(const std::string& prefix) const {
    const auto lines = calls();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  std::unique_ptr<host::video::VideoState> video;
  std::string out, err;
};

}  // namespace test_video
