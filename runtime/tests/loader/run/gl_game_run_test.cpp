// A whole game run of the OpenGL engine on the SDL3 stand-in: the game's
// own calls reach the driver, the viewport rescaling, the menu flag, the
// gamma ramp, the frame end and a scripted screenshot.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "gl_engine.h"
#include "host/mod/host_state.h"
#include "host/opengl/gl_texture_parameters.h"
#include "host/script/png_writer.h"
#include "host/script/script_state.h"
#include "host/video/frame_capture.h"
#include "loader/run/game_run.h"
#include "support/child_process.h"
#include "support/fake_sdl3/fake_sdl3_control.h"
#include "sys/platform.h"
#include "test_game.h"

using namespace test_game;
using test_support::TempFolder;

namespace {

// Stands in for the script runner: a step "shot:<name>" waits for a picture
// and saves it as <output folder>/<name>.png.
void scripted_shot(cpu::MachineState& m) {
  host::ScriptState& script = host::script_of(host::host_of(m));
  if (script.tokens.empty() || !script.tokens.front().starts_with("shot:")) return;
  const std::optional<host::video::CapturedPicture> picture = host::video::capture_frame(m);
  if (!picture) return;
  const std::string name = script.tokens.front().substr(5);
  host::write_png(script.output_folder + "/" + name + ".png", picture->width, picture->height, picture->rgb);
  script.tokens.pop_front();
}

struct Png {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rows;  // filter byte and pixels, row after row
};

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::optional<Png> read_png(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  if (file.size() < 8 + 25) return std::nullopt;
  Png png;
  std::vector<std::uint8_t> z;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(file, at);
    const std::string type(file.begin() + at + 4, file.begin() + at + 8);
    if (type == "IHDR") png.width = be32(file, at + 8), png.height = be32(file, at + 12);
    if (type == "IDAT") z.insert(z.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
    at += 12 + length;
  }
  png.rows.resize(std::size_t{png.height} * (1 + std::size_t{png.width} * 3));
  uLongf size = static_cast<uLongf>(png.rows.size());
  if (uncompress(png.rows.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK) return std::nullopt;
  if (size != png.rows.size()) return std::nullopt;
  return png;
}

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
    host::host_of(m).pump_steps.run_script = scripted_shot;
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

  const std::optional<Png> png = read_png(shots_.path() / "cleared.png");
  ASSERT_TRUE(png) << out;
  EXPECT_EQ(png->width, 1280u);
  EXPECT_EQ(png->height, 960u);
  const std::size_t row = 1 + std::size_t{png->width} * 3;
  for (std::size_t at : {std::size_t{0}, (png->height / 2) * row + 640 * 3, (png->height - 1) * row + 1279 * 3}) {
    EXPECT_EQ((std::vector<std::uint8_t>(png->rows.begin() + at + 1, png->rows.begin() + at + 4)),
              (std::vector<std::uint8_t>{64, 128, 191}))
        << "byte " << at;
  }
}

}  // namespace
