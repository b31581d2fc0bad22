#include <gtest/gtest.h>

#include <sstream>

#include "host/launcher/launcher_loop.h"
#include "host/launcher/launcher_start.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"
#include "sys/sdl_library.h"

namespace fs = std::filesystem;
using loader::LaunchOptions;
using startup_test::quoted;
using startup_test::TestGame;
using startup_test::write;
using test_support::TempFolder;

namespace {

const std::string kHeader = std::string(host::kSettingsHeader) + "\n";

// The launcher's lines of the process's run log, from here on.
class LauncherLog {
 public:
  explicit LauncherLog(const TempFolder& folder) : path_(folder.path() / "test.log") {
    loader::open_run_log_in(loader::run_log(), "Zyrander", "test", {folder.path()}, "test");
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(test_support::read_file(path_));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("launcher: ")) out.push_back(line.substr(10));
    return out;
  }

 private:
  fs::path path_;
};

// A program folder holding a settings file with `text`.
host::SettingsPlace place_with(const TempFolder& folder, const std::string& text) {
  write(folder.path() / "prog" / "zyrander.settings.ini", kHeader + text);
  return {folder.path() / "prog", "zyrander", [] { return std::nullopt; }};
}

}  // namespace

TEST(LauncherStart, WantedUnlessPlayScriptOrHeadless) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::optional<std::string> script, headless;
    bool wanted;
  } cases[] = {
      {{}, std::nullopt, std::nullopt, true},
      {{"--PLAY"}, std::nullopt, std::nullopt, false},
      {{"--play=1"}, std::nullopt, std::nullopt, true},
      {{}, "shot:a.png", std::nullopt, false},
      {{}, " \t\n", std::nullopt, true},
      {{}, std::nullopt, "", false},
      {{}, std::nullopt, "0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host::launcher_wanted(c.args, c.script, c.headless), c.wanted);
}

TEST(LauncherStart, GameStatusOfAFolder) {
  TempFolder folder("launcher-status");
  host::forget_launcher_caches();
  TestGame game;
  TestGame unlabelled("");
  const fs::path good = folder.path() / "good";
  game.install(good);
  const fs::path one = folder.path() / "one";
  game.install(one, 1);
  const fs::path old = folder.path() / "old";
  game.install(old);
  write(old / "zyra2.exe", "another version");
  write(folder.path() / "image.iso", "no image");
  const fs::path unreadable = folder.path() / "unreadable";
  game.install(unreadable);
  fs::remove(unreadable / "zyra2.exe");
  fs::create_directories(unreadable / "zyra2.exe");

  struct Case {
    const TestGame* game;
    fs::path folder;
    std::string text;
    bool ok;
  } cases[] = {
      {&game, good, "Found: patch 1.02", true},
      {&unlabelled, good, "Game files found", true},
      {&game, folder.path() / "none", "Game files are missing", false},
      {&game, one, "Missing: zyra/ziruz86.dll, zyra/cziruz86.dll", false},
      {&game, old, "From a different version: zyra2.exe", false},
      {&game, unreadable, "Can't be read: zyra2.exe (a folder, not a file)", false},
      {&game, folder.path() / "image.iso", "Not a disc image this can read", false},
  };
  for (const Case& c : cases) {
    const host::LauncherServices services = host::default_launcher_services(c.game->table, "unused");
    const host::GameStatus status = host::game_status(services, c.game->table, loader::path_text(c.folder), "");
    EXPECT_EQ(status.text, c.text) << c.folder;
    EXPECT_EQ(status.game_ok, c.ok) << c.folder;
  }
}

TEST(LauncherStart, SettingsSummary) {
  TestGame game;
  LaunchOptions o;
  o.folder = "C:\\Games\\\"Z\"";
  o.scale = 4;
  o.fullscreen = true;
  EXPECT_EQ(host::settings_summary(game.table, o),
            "game \"C:\\\\Games\\\\\\\"Z\\\"\", renderer the game's only one, scale 4, fullscreen true, "
            "3D on the processor false");
}

TEST(LauncherStart, SkippedOnlyWhenAskedAndTheGameChecksOut) {
  TempFolder folder("launcher-skip");
  LauncherLog log(folder);
  TestGame game;
  const fs::path good = folder.path() / "good";
  game.install(good);
  const std::string settings = "folder=" + loader::path_text(good) + "\nscale=5\nskip_launcher=1\n";
  const host::SettingsPlace place = place_with(folder, settings);
  const host::LauncherServices services = host::default_launcher_services(game.table, "unused");

  LaunchOptions o;
  EXPECT_TRUE(host::skip_launcher_check(game.table, services, std::vector<std::string>{}, o, place, false));
  EXPECT_EQ(o.folder, loader::path_text(good));
  EXPECT_EQ(o.scale, 5u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "skipped, as chosen; --launcher or Shift at start brings it back",
                             "game " + quoted(loader::path_text(good)) +
                                 ", renderer the game's only one, scale 5, fullscreen false, 3D on the processor false",
                         }));

  // "--launcher" reads nothing.
  LaunchOptions shown;
  EXPECT_FALSE(host::skip_launcher_check(game.table, services, std::vector<std::string>{"--LAUNCHER"}, shown, place, false));
  EXPECT_EQ(shown.scale, 3u);

  LaunchOptions shift;
  EXPECT_FALSE(host::skip_launcher_check(game.table, services, std::vector<std::string>{}, shift, place, true));
  EXPECT_EQ(log.lines().back(), "Shift held: showing the launcher");

  // A folder argument keeps the settings' folder out, and that one is bad.
  const std::string missing = loader::path_text(folder.path() / "gone");
  LaunchOptions moved;
  moved.folder = missing;
  EXPECT_FALSE(host::skip_launcher_check(game.table, services, std::vector<std::string>{missing}, moved, place, false));
  EXPECT_EQ(moved.folder, missing);
  EXPECT_EQ(log.lines().back(),
            "launcher skipping is on, but the game folder no longer checks out (Game files are missing): showing it");

  const std::size_t lines_before = log.lines().size();
  LaunchOptions not_asked;
  EXPECT_FALSE(host::skip_launcher_check(game.table, services, std::vector<std::string>{}, not_asked,
                                         place_with(folder, "folder=" + loader::path_text(good) + "\n"), false));
  EXPECT_EQ(not_asked.folder, loader::path_text(good));
  EXPECT_EQ(log.lines().size(), lines_before);
}

TEST(LauncherStart, WithoutAWindowTheLauncherGoesOnWithTheSettings) {
  TempFolder folder("launcher-nowindow");
  LauncherLog log(folder);
  TestGame game;
  LaunchOptions o;
  o.folder = "";
  o.fullscreen = true;
  const host::LauncherContext context{{"--launcher"}, place_with(folder, "folder=/g\nscale=2\n"),
                                      host::default_launcher_services(game.table, "unused")};
  const host::LauncherResult result = host::run_launcher(game.table, o, context);
  EXPECT_EQ(result.outcome, host::LauncherOutcome::NoWindow);
  EXPECT_EQ(result.options.folder, "/g");
  EXPECT_EQ(result.options.scale, 2u);
  EXPECT_TRUE(result.options.fullscreen);
  ASSERT_EQ(sys::sdl_library(), nullptr) << "this test runs where no SDL3 can be loaded";
  const std::string why = "SDL3 couldn't be loaded";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "game \"/g\", renderer the game's only one, scale 2, fullscreen true, 3D on the processor false",
                             "opening the window",
                             "no window: " + why,
                         }));
}
