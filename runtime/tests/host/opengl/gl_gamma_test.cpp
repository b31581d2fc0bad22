// The game's gamma ramp through gdi32: it reaches the presentation's ramp
// texture while the game draws off-screen, and both calls fail otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gl_driver_fixture.h"
#include "host/opengl/gl_discovery.h"
#include "host/opengl/gl_gamma.h"
#include "host/video/presentation.h"
#include "host/video/video_state.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace host::opengl {
namespace {

constexpr std::uint32_t kGuestRamp = 0x00500000;
constexpr std::uint32_t kDeviceContext = 0x10001;

class GammaRampCalls : public testing::OpenGLTest {
 protected:
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }
  GammaRampCalls() {
    fake().reset();
    current_gamma_ramp() = identity_gamma_ramp();
    const ImportResolver resolver{opengl_gdi32_library()};
    get_ramp_ = add_thunk(m, "gdi32.dll!GetDeviceGammaRamp", resolver.resolve("gdi32.dll", "GetDeviceGammaRamp"));
    set_ramp_ = add_thunk(m, "gdi32.dll!SetDeviceGammaRamp", resolver.resolve("gdi32.dll", "SetDeviceGammaRamp"));
  }
  ~GammaRampCalls() override {
    host_state->video.reset();
    fake().reset();
    current_gamma_ramp() = identity_gamma_ramp();
  }

  // The window, with the game's picture off-screen.
  void open_off_screen_window() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::unique_ptr<video::VideoState> video = video::load_sdl_video("Zyrander", {}, {});
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(video);
    video::set_game_frame_size(*video, 800, 600);
    ASSERT_EQ(video->mode, video::PresentMode::FrameBuffer);
    host_state->video.emplace(std::move(*video));
  }

  std::uint32_t set(const GammaRamp& ramp, std::string* printed) {
    for (std::uint32_t i = 0; i < kGammaRampValues; ++i) m.set_u16(kGuestRamp + 2 * i, ramp[i]);
    ::testing::internal::CaptureStdout();
    const std::uint32_t result = call(set_ramp_, {kDeviceContext, kGuestRamp});
    *printed = ::testing::internal::GetCapturedStdout();
    return result;
  }
  // GetDeviceGammaRamp into a buffer filled with 0xCCCC; the buffer after.
  std::uint32_t get(GammaRamp& ramp) {
    for (std::uint32_t i = 0; i <= kGammaRampValues; ++i) m.set_u16(kGuestRamp + 2 * i, 0xCCCC);
    const std::uint32_t result = call(get_ramp_, {kDeviceContext, kGuestRamp});
    for (std::uint32_t i = 0; i < kGammaRampValues; ++i) ramp[i] = m.u16(kGuestRamp + 2 * i);
    EXPECT_EQ(m.u16(kGuestRamp + 2 * kGammaRampValues), 0xCCCC) << "written past the ramp";
    return result;
  }

  // The presentation's ramp texture as the driver holds it: 256 texels R, G, B.
  std::vector<std::uint16_t> ramp_texels() {
    video::VideoState& video = *host_state->video;
    using GetTexImage = void(RECOMP_GLAPI*)(gl::GLenum, gl::GLint, gl::GLenum, gl::GLenum, void*);
    const auto get_tex_image = reinterpret_cast<GetTexImage>(video.sdl.SDL_GL_GetProcAddress("glGetTexImage"));
    EXPECT_NE(get_tex_image, nullptr);
    std::vector<std::uint16_t> texels(768);
    gl::GLint bound = 0;
    video.gl.glGetIntegerv(gl::GL_TEXTURE_BINDING_2D, &bound);
    video.gl.glBindTexture(gl::GL_TEXTURE_2D, video.target.ramp_texture);
    video.gl.glPixelStorei(gl::GL_PACK_ALIGNMENT, 2);
    if (get_tex_image) get_tex_image(gl::GL_TEXTURE_2D, 0, gl::GL_RGB, gl::GL_UNSIGNED_SHORT, texels.data());
    video.gl.glPixelStorei(gl::GL_PACK_ALIGNMENT, 4);
    video.gl.glBindTexture(gl::GL_TEXTURE_2D, static_cast<gl::GLuint>(bound));
    return texels;
  }

  std::uint32_t get_ramp_ = 0, set_ramp_ = 0;
};

GammaRamp with_red(std::uint16_t at0, std::uint16_t at128, std::uint16_t at255) {
  GammaRamp ramp = identity_gamma_ramp();
  ramp[0] = at0;
  ramp[128] = at128;
  ramp[255] = at255;
  return ramp;
}

TEST_F(GammaRampCalls, WithoutTheOffScreenPictureBothCallsFail) {
  const GammaRamp dark = with_red(0, 1000, 2000);
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "straight into the window" : "no window");
    host_state->video.reset();
    if (window) host_state->video.emplace().mode = video::PresentMode::Window;
    std::string printed;
    EXPECT_EQ(set(dark, &printed), 0u);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(current_gamma_ramp(), identity_gamma_ramp());
    GammaRamp read{};
    EXPECT_EQ(get(read), 0u);
    EXPECT_EQ(read[0], 0xCCCC) << "nothing written";
  }
}

TEST_F(GammaRampCalls, TheGamesRampReachesThePresentation) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  ASSERT_NO_FATAL_FAILURE(open_off_screen_window());

  GammaRamp read{};
  EXPECT_EQ(get(read), 1u);
  EXPECT_EQ(read, identity_gamma_ramp()) << "before any set, the identity ramp";

  GammaRamp green_lifted = identity_gamma_ramp();
  green_lifted[256 + 3] = 4000;
  GammaRamp blue_changed = green_lifted;
  blue_changed[2 * 256 + 7] = 1;
  struct Step {
    const char* what;
    GammaRamp ramp;
    std::string printed;
  };
  const Step steps[] = {
      {"the identity ramp first prints nothing", identity_gamma_ramp(), ""},
      {"a new ramp prints its red entries", with_red(10, 20, 30), "gamma ramp: red 10 20 30\n"},
      {"red as the identity's, green lifted", green_lifted, "gamma ramp: red 0 32896 65535\n"},
      {"the same ramp again prints nothing", green_lifted, ""},
      {"a change in blue prints the unchanged red", blue_changed, "gamma ramp: red 0 32896 65535\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::string printed;
    EXPECT_EQ(set(s.ramp, &printed), 1u);
    EXPECT_EQ(printed, s.printed);
    EXPECT_EQ(get(read), 1u);
    EXPECT_EQ(read, s.ramp);
    // Texel i holds red[i], green[i], blue[i].
    const std::vector<std::uint16_t> texels = ramp_texels();
    for (std::uint32_t i = 0; i < 256; ++i)
      for (std::uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(texels[3 * i + c], s.ramp[256 * c + i]) << "texel " << i << " channel " << c;
  }
}

}  // namespace
}  // namespace host::opengl
