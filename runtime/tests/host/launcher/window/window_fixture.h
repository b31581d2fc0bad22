// The launcher against the SDL3 stand-in: a fresh stand-in per test, the
// run log in a folder of the test's own, a test game whose folders the
// tests make, and helpers that make SDL events.
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "host/hotkeys/hotkeys.h"
#include "host/launcher/launcher_loop.h"
#include "launcher_fixtures.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace launcher_test {

namespace fs = std::filesystem;

inline sdl3::SDL_Event key(std::uint32_t code) {
  sdl3::SDL_Event e{};
  e.type = sdl3::SDL_EVENT_KEY_DOWN;
  e.key.key = code;
  e.key.down = true;
  return e;
}
inline sdl3::SDL_Event pad(std::uint8_t button) {
  sdl3::SDL_Event e{};
  e.type = sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  e.gbutton.button = button;
  e.gbutton.down = true;
  return e;
}
inline sdl3::SDL_Event quit_request() {
  sdl3::SDL_Event e{};
  e.type = sdl3::SDL_EVENT_QUIT;
  return e;
}
inline sdl3::SDL_Event mouse(std::uint32_t type, float x, float y) {
  sdl3::SDL_Event e{};
  e.type = type;
  if (type == sdl3::SDL_EVENT_MOUSE_MOTION) {
    e.motion.x = x, e.motion.y = y;
  } else {
    e.button.x = x, e.button.y = y, e.button.down = true, e.button.button = 1;
  }
  return e;
}
inline sdl3::SDL_Event click(float x, float y) { return mouse(sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN, x, y); }
// `path` must outlive the event's handling.
inline sdl3::SDL_Event drop(const std::string& path) {
  sdl3::SDL_Event e{};
  e.type = sdl3::SDL_EVENT_DROP_FILE;
  e.drop.data = path.c_str();
  return e;
}

inline constexpr std::uint32_t kReturn = 13, kEscape = 27, kRight = 0x4000004F, kLeft = 0x40000050,
                               kDown = 0x40000051, kUp = 0x40000052, kF10 = 0x40000043, kF11 = 0x40000044,
                               kF8 = 0x40000041, kBackspace = 8;

inline constexpr std::string_view kFieldOfView[] = {"Off", "On", "Wide"};
inline constexpr std::string_view kHudSize[] = {"Original", "75%", "100%", "125%", "150%"};
inline constexpr loader::PatchOption kOptions[] = {
    {"hor_plus", "Field of view", kFieldOfView, 1, 0, 0},
    {"hud_size", "HUD size", kHudSize, 2, 0, 1},
};

class LauncherWindow : public ::testing::Test {
 protected:
  LauncherWindow()
      : sdl_(fake_sdl3::Control::load(FAKE_SDL3)), folder_("launcher-window"), log_path_(folder_.path() / "t.log") {
    sdl_.reset();
    host::forget_launcher_caches();
    while (host::picked_path_slot().take() || host::patch_path_slot().take() || host::language_disc_slot().take()) {
    }
    loader::open_run_log_in(loader::run_log(), "Zyrander", "test", {folder_.path()}, "t");
    game_.table.patch_options = kOptions;
    game_.table.version = "0.1.0";
    hotkeys_before_ = host::current_hotkeys();
    host::set_hotkeys({kF10, kF11, kF8});
    fs::create_directories(program());
  }
  ~LauncherWindow() override { host::set_hotkeys(hotkeys_before_); }

  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    std::istringstream in(test_support::read_file(log_path_));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("launcher: ")) out.push_back(line.substr(10));
    return out;
  }
  bool logged(const std::string& line) const {
    for (const std::string& l : log_lines())
      if (l == line) return true;
    return false;
  }

  void push(std::initializer_list<sdl3::SDL_Event> events) const {
    for (const sdl3::SDL_Event& e : events) sdl_.push_event(e);
  }

  loader::LaunchOptions settings(const std::string& folder) const {
    loader::LaunchOptions o;
    o.folder = folder;
    o.choice_indexes = {1, 2};
    return o;
  }
  fs::path program() const { return folder_.path() / "prog"; }
  // A folder the fake world takes for the game's CD.
  std::string cd_folder(bool needs_patch) {
    const std::string cd = loader::path_text(folder_.path() / "cd");
    fs::create_directories(cd);
    world_.cds[cd] = {host::CdState::Kind::Installable, needs_patch};
    return cd;
  }
  host::SettingsPlace place() const {
    const fs::path per_user = folder_.path() / "user" / "launcher.ini";
    return {program(), "zyrander", [per_user] { return std::optional<fs::path>(per_user); }};
  }
  fs::path settings_file() const { return program() / "zyrander.settings.ini"; }
  host::LauncherResult run(const loader::LaunchOptions& o) {
    const host::LauncherContext context{{"--launcher"}, place(), world_.services()};
    return host::run_launcher(game_.table, o, context);
  }
  // A folder the fake world takes for the game.
  std::string good_folder() {
    const std::string good = loader::path_text(folder_.path() / "good");
    fs::create_directories(good);
    world_.good_folders.insert(good);
    return good;
  }

  const fake_sdl3::Control& sdl_;
  test_support::TempFolder folder_;
  fs::path log_path_;
  startup_test::TestGame game_;
  FakeWorld world_;
  host::HotkeyValues hotkeys_before_{};
};

// A window of the stand-in for the drawing tests.
inline host::LauncherVideo open_window(const loader::GameTable& game) {
  std::optional<host::LauncherVideo> video = host::launcher_video_open(game);
  if (!video) {
    ADD_FAILURE() << "the stand-in gave no window";
    std::abort();
  }
  return *video;
}

}  // namespace launcher_test
