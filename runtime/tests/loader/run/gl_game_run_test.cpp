// A whole game run of the OpenGL engine on the SDL3 stand-in: the game's
// own calls reach the driver, the viewport rescaling, the menu flag, the
// gamma ramp, the frame end and a scripted screenshot through the script runner.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "gl_engine.h"
#include "host/mod/host_state.h"
#include "host/opengl/gl_texture_parameters.h"
#include "host/script/png_reading.h"
#include "loader/run/game_run.h"
#include "support/child_process.h"
#include "support/fake_sdl3/fake_sdl3_control.h"
#include "sys/platform.h"
#include "test_game.h"

using namespace test_game;
using test_support::TempFolder;

namespace {

std::vector<std::string>& logged() {
  static std::vector<std::string> lines;
  return lines;
}

class OpenGlGameRun : public ::testing::Test {
 protected:
  OpenGlGameRun() : folder_("gl-game-run"), shots_("gl-game-shots") {
    fake().reset();
    install(folder_.path(), Engine::OpenGl);
    logged().clear();
    host::opengl::forget_anisotropy_level();  // chosen once per run, and this is a new run
  }
  ~OpenGlGameRun() override {
    on_engine_entry(nullptr);
    sys::set_environment("RECOMP_SCRIPT", "");
    fake().reset();
  }
  static const fake_sdl3::Control& fake() { return fake_sdl3::Control::load(FAKE_SDL3); }

  TempFolder folder_, shots_;
  TestGame game{Engine::OpenGl};
};

TEST_F(OpenGlGameRun, TheGamesOwnCallsDrawPresentAndAScriptSavesThePicture) {
  SKIP_WITHOUT_STAND_IN_GL(fake());
  sys::set_environment("RECOMP_SCRIPT", "shot:cleared");
  sys::set_environment("RECOMP_OUT", shots_.path().string());
  on_engine_entry([](cpu::MachineState& m) {
    host::host_of(m).log_line = [](std::string_view line) { logged().emplace_back(line); };
  });
  ::testing::internal::CaptureStdout();
  loader::run_game(game.table, folder_.path(), {}, {}, "zyra2.exe");
  const std::string out = ::testing::internal::GetCapturedStdout();

  const GlEngineReport& report = gl_engine_report();
  ASSERT_TRUE(report.finished) << out;
  EXPECT_EQ(report.missing, "") << "every function has an address";
  EXPECT_NE(report.opengl_module, 0u);
  EXPECT_NE(report.context, 0u);
  EXPECT_EQ(report.extension_text_length, 125u);
  EXPECT_TRUE(report.gamma_read_back);
  EXPECT_EQ(report.viewport, (std::array<std::int32_t, 4>{0, 0, 1280, 960}))
      << "the centred 640 x 480 menu viewport fills the picture";
  EXPECT_EQ(report.scissor_box, (std::array<std::int32_t, 4>{20, 20, 200, 100})) << "and its boxes grow with it";
  EXPECT_EQ(report.corner_pixel, (std::array<std::uint8_t, 3>{64, 128, 191}));
  EXPECT_TRUE(report.menu_after_menu_frame);
  EXPECT_FALSE(report.menu_after_3d_frame);
  EXPECT_EQ(report.presented_frames, 2u);
  EXPECT_TRUE(fake().called("SDL_GL_SwapWindow")) << "the frames were presented";
  int anisotropy_lines = 0;
  for (const std::string& line : logged()) anisotropy_lines += line.starts_with("anisotropic filtering ");
  EXPECT_EQ(anisotropy_lines, 1) << "two textures, one choice";

  EXPECT_NE(out.find("frame 1 saved as cleared.png, 1 colours\n"), std::string::npos) << out;
  const std::optional<png_reading::Decoded> png = png_reading::decode_file(shots_.path() / "cleared.png");
  ASSERT_TRUE(png) << out;
  EXPECT_EQ(png->width, 1280);
  EXPECT_EQ(png->height, 960);
  std::vector<std::uint8_t> cleared;
  for (int i = 0; i < 1280 * 960; ++i) cleared.insert(cleared.end(), {64, 128, 191});
  EXPECT_TRUE(png->rgb == cleared) << "every pixel the clear colour";
}

}  // namespace
