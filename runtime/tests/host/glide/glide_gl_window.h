// Glide on the graphics card in a test: a window of the SDL3 stand-in whose
// OpenGL context is Mesa's (through EGL), the card's back end installed for
// the test's duration, and the run-log lines it writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/glide/glide_card.h"
#include "host/glide_gl/glide_gl_draw.h"
#include "host/glide_gl/glide_gl_install.h"
#include "host/mod/clock.h"
#include "host/mod/host_state.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace host::testing {

class GlideCardWindow {
 public:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }
  static std::vector<std::string>& log_lines() {
    static std::vector<std::string> lines;
    return lines;
  }

  GlideCardWindow() {
    fake().reset();
    log_lines().clear();
    glide_gl::forget_glide_anisotropy();
    install_glide_gl([](std::string_view line) { log_lines().emplace_back(line); });
  }
  ~GlideCardWindow() {
    install_glide_card_operations(nullptr);
    glide_gl::forget_glide_anisotropy();
    fake().reset();
  }
  GlideCardWindow(const GlideCardWindow&) = delete;
  GlideCardWindow& operator=(const GlideCardWindow&) = delete;

  // The window (presenting with OpenGL) into the host state; false where
  // the stand-in has no OpenGL context.
  bool open(::HostState& host, std::shared_ptr<Clock> clock) {
    if (!fake().has_gl()) return false;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::unique_ptr<video::VideoState> video = video::load_sdl_video("Zyrander", {}, {}, std::move(clock));
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (!video) return false;
    host.video.emplace(std::move(*video));
    return true;
  }
  // Drops the window before the stand-in is reset.
  static void close(::HostState& host) {
    host.glide.reset();
    host.video.reset();
  }
};

}  // namespace host::testing
