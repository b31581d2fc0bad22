// The game's viewport, scissor and buffer selection, through the names its
// renderer looks up, into a stand-in driver that records what it was given.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gl_driver_fixture.h"
#include "host/opengl/gl_discovery.h"
#include "host/video/video_state.h"
#include "host/video/viewport_rescale.h"

namespace host::opengl {
namespace {

using testing::OpenGLTest;
using video::GuestRect;
using video::PresentMode;

struct DriverCall {
  std::string name;
  GuestRect rect;
  std::uint32_t mode = 0;
  bool operator==(const DriverCall&) const = default;
};
std::vector<DriverCall> driver_calls;

void RECOMP_GLAPI driver_viewport(gl::GLint x, gl::GLint y, gl::GLsizei w, gl::GLsizei h) {
  driver_calls.push_back({"glViewport", {x, y, w, h}});
}
void RECOMP_GLAPI driver_scissor(gl::GLint x, gl::GLint y, gl::GLsizei w, gl::GLsizei h) {
  driver_calls.push_back({"glScissor", {x, y, w, h}});
}
void RECOMP_GLAPI driver_read_buffer(gl::GLenum mode) { driver_calls.push_back({"glReadBuffer", {}, mode}); }
void RECOMP_GLAPI driver_draw_buffer(gl::GLenum mode) { driver_calls.push_back({"glDrawBuffer", {}, mode}); }

int window_pixel_width = 0, window_pixel_height = 0;
bool RECOMP_SDLCALL window_size_in_pixels(sdl3::SDL_Window*, int* w, int* h) {
  *w = window_pixel_width;
  *h = window_pixel_height;
  return true;
}

class ViewportAndBuffers : public OpenGLTest {
 protected:
  ViewportAndBuffers() {
    driver_calls.clear();
    video::menu_viewport_seen() = false;
    video::menu_screen_shown() = false;
    offer("glViewport", driver_viewport);
    offer("glScissor", driver_scissor);
    offer("glReadBuffer", driver_read_buffer);
    offer("glDrawBuffer", driver_draw_buffer);
    install_loader();
  }
  ~ViewportAndBuffers() override {
    video::menu_viewport_seen() = false;
    video::menu_screen_shown() = false;
  }

  // The game draws into the off-screen picture of that size.
  void off_screen(int width, int height) {
    video::VideoState& video = host_state->video.emplace();
    video.mode = PresentMode::FrameBuffer;
    video.target.width = static_cast<std::uint32_t>(width);
    video.target.height = static_cast<std::uint32_t>(height);
  }
  // The game draws straight into a window of that many pixels.
  void into_window(int width, int height) {
    video::VideoState& video = host_state->video.emplace();
    video.mode = PresentMode::Window;
    video.sdl.SDL_GetWindowSizeInPixels = window_size_in_pixels;
    window_pixel_width = width;
    window_pixel_height = height;
  }
  void hud_size(std::uint64_t choice) { host_state->patch_choices = {{"hud_size", choice}}; }

  // What the driver was given for one rectangle call.
  GuestRect rectangle(const char* name, GuestRect r) {
    driver_calls.clear();
    EXPECT_EQ(call_words(add_thunk(m, name, wrapped_opengl_function(name)),
                         {std::uint32_t(r.x), std::uint32_t(r.y), std::uint32_t(r.w), std::uint32_t(r.h)}, 20),
              0u);
    EXPECT_EQ(driver_calls.size(), 1u);
    return driver_calls.empty() ? GuestRect{} : driver_calls.back().rect;
  }
  std::uint32_t buffer(const char* name, std::uint32_t mode) {
    driver_calls.clear();
    EXPECT_EQ(call_words(add_thunk(m, name, wrapped_opengl_function(name)), {mode}, 8), 0u);
    EXPECT_EQ(driver_calls.size(), 1u);
    return driver_calls.empty() ? 0 : driver_calls.back().mode;
  }
};

TEST_F(ViewportAndBuffers, RectanglesFollowTheWorkedExamples) {
  struct Step {
    const char* name;
    GuestRect asked, given;
  };
  struct Case {
    const char* what;
    int W, H;
    std::optional<std::uint64_t> choice;
    std::vector<Step> steps;
    bool menu_after;
  };
  const Case cases[] = {
      {"1920x1080: the centred 640x480 viewport fills the height, the whole surface grows past it",
       1920, 1080, std::nullopt,
       {{"glViewport", {640, 300, 640, 480}, {240, 0, 1440, 1080}},
        {"glViewport", {0, 0, 1920, 1080}, {-1200, -675, 4320, 2430}}},
       true},
      {"640x480: the menu viewport changes nothing, and the HUD transform is off for the frame",
       640, 480, 4,
       {{"glViewport", {0, 0, 640, 480}, {0, 0, 640, 480}}, {"glScissor", {16, 16, 64, 64}, {16, 16, 64, 64}}},
       true},
      {"1280x960 at 100%: HUD boxes grow from their corner, the middle third and the top",
       1280, 960, 2,
       {{"glScissor", {10, 10, 100, 50}, {20, 20, 200, 100}},
        {"glScissor", {590, 10, 100, 50}, {540, 20, 200, 100}},
        {"glScissor", {1170, 900, 100, 50}, {1060, 840, 200, 100}}},
       false},
      {"a rectangle set before the menu viewport was a HUD box; one after it is a menu box",
       1280, 960, 2,
       {{"glScissor", {10, 10, 100, 50}, {20, 20, 200, 100}},
        {"glViewport", {320, 240, 640, 480}, {0, 0, 1280, 960}},
        {"glScissor", {330, 250, 100, 50}, {20, 20, 200, 100}}},
       true},
      {"Original leaves HUD boxes alone", 1280, 960, 0, {{"glScissor", {10, 10, 100, 50}, {10, 10, 100, 50}}}, false},
      {"half the surface wide is not a HUD box", 1280, 960, 2, {{"glViewport", {0, 0, 640, 50}, {0, 0, 640, 50}}},
       false},
      {"a scissor box of the centred 640x480 block detects no menu", 1280, 960, 2,
       {{"glScissor", {320, 240, 640, 480}, {320, 240, 640, 480}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    video::menu_viewport_seen() = false;
    off_screen(c.W, c.H);
    host_state->patch_choices.clear();
    if (c.choice) hud_size(*c.choice);
    for (const Step& s : c.steps) EXPECT_EQ(rectangle(s.name, s.asked), s.given) << s.name;
    EXPECT_EQ(video::menu_viewport_seen(), c.menu_after);
  }
}

TEST_F(ViewportAndBuffers, TheSurfaceSizeComesFromHowTheGameDraws) {
  // Straight into the window: its pixel size, asked at each call.
  into_window(1280, 960);
  EXPECT_EQ(rectangle("glViewport", {320, 240, 640, 480}), (GuestRect{0, 0, 1280, 960}));
  video::menu_viewport_seen() = false;
  window_pixel_width = 1920;
  window_pixel_height = 1080;
  EXPECT_EQ(rectangle("glViewport", {640, 300, 640, 480}), (GuestRect{240, 0, 1440, 1080}));

  // No window, or the processor draws: 640x480, where 150% HUD boxes grow.
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "processor" : "no window");
    video::menu_viewport_seen() = false;
    host_state->video.reset();
    if (window) host_state->video.emplace().mode = PresentMode::Processor;
    hud_size(4);
    EXPECT_EQ(rectangle("glScissor", {16, 16, 64, 64}), (GuestRect{24, 24, 96, 96}));
    EXPECT_EQ(rectangle("glViewport", {0, 0, 640, 480}), (GuestRect{0, 0, 640, 480}));
    EXPECT_TRUE(video::menu_viewport_seen());
  }
}

TEST_F(ViewportAndBuffers, FrontAndBackBuffersGoToTheOffScreenPicture) {
  struct Case {
    std::uint32_t asked, window, off_screen;
  };
  const Case cases[] = {
      {0x405, 0x405, 0x8CE0},  // GL_BACK
      {0x400, 0x400, 0x8CE0},  // GL_FRONT_LEFT, the first
      {0x408, 0x408, 0x8CE0},  // GL_FRONT_AND_BACK, the last
      {0x3FF, 0x3FF, 0x3FF},   {0x409, 0x409, 0x409},
      {0, 0, 0},               // GL_NONE
  };
  for (const char* name : {"glReadBuffer", "glDrawBuffer"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << name << " 0x" << std::hex << c.asked);
      host_state->video.reset();
      EXPECT_EQ(buffer(name, c.asked), c.asked) << "no window";
      into_window(640, 480);
      EXPECT_EQ(buffer(name, c.asked), c.window);
      off_screen(640, 480);
      EXPECT_EQ(buffer(name, c.asked), c.off_screen);
      EXPECT_EQ(driver_calls.back().name, name);
    }
  }
}

TEST_F(ViewportAndBuffers, WithoutAContextTheRunStopsBeforeTheFrameChanges) {
  gl_proc_loader = nullptr;
  off_screen(1280, 960);
  for (const char* name : {"glViewport", "glScissor", "glReadBuffer", "glDrawBuffer"}) {
    const std::uint32_t thunk = add_thunk(m, name, wrapped_opengl_function(name));
    for (const std::uint32_t word : {480u, 640u, 240u, 320u, kReturnSentinel}) m.push32(word);
    const std::uint32_t esp = m.esp;
    EXPECT_EQ(host::testing::fatal_message([&] { cpu::dispatch(m, thunk); }),
              std::string("\"") + name + "\" called before wglCreateContext");
    EXPECT_EQ(m.esp, esp) << name << " removed its arguments";
    m.esp += 20;
  }
  EXPECT_FALSE(video::menu_viewport_seen()) << "the centred 640x480 viewport was never set";
  EXPECT_TRUE(driver_calls.empty());
}

}  // namespace
}  // namespace host::opengl
