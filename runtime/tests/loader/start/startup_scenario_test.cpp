// Whole starts of the program, with the test game in place of Zyrander's
// table: the exit code, what is printed and the run log.
#include <gtest/gtest.h>

#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "loader/path_text.h"
#include "loader/run_log.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"
#include "support/synthetic_cd.h"
#include "test_game.h"

namespace fs = std::filesystem;
using startup_test::quoted;
using test_support::ChildResult;
using test_support::read_file;
using test_support::TempFolder;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

const std::string kHeader = "; Launcher settings for this recompiled game\n";
const std::string kReturned = "the game's entry point returned\n";

std::string command_text(int width, int height) {
  return "zyra2.exe +set r_mode -1 +set r_customwidth " + std::to_string(width) + " +set r_customheight " +
         std::to_string(height) + " +set com_maxfps 0 +set in_mouse -1 +set in_joystick 1 +exec zyra2-native-pad.cfg";
}

std::string unix_lines(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// The program seems to live in `<folder>/prog` (through APPIMAGE): its run
// log and settings file are there; it runs with `<folder>/cwd` current.
class StartupScenario : public ::testing::Test {
 protected:
  StartupScenario() : folder_("startup-scenario") {
    fs::create_directories(program_folder());
    fs::create_directories(current());
  }

  ChildResult run(const std::vector<std::string>& args, Env env = {}) {
    for (const char* name : {"RECOMP_TRACE", "RECOMP_SCRIPT", "RECOMP_IMPORTS", "RECOMP_OUT", "RECOMP_HEADLESS",
                             "RECOMP_SCALE", "RECOMP_FULLSCREEN", "RECOMP_ANISOTROPY", "RECOMP_GLIDE",
                             "RECOMP_COMMAND", "STARTUP_SCENARIO_PLAY"})
      env.try_emplace(name, std::nullopt);
    env.try_emplace("APPIMAGE", (program_folder() / "startup_scenario.AppImage").string());
    env.try_emplace("XDG_DATA_HOME", user_data().string());  // never the real user's
    ChildResult r = test_support::run_child(STARTUP_SCENARIO, args, current(), env);
    r.out = unix_lines(r.out);
    r.err = unix_lines(r.err);
    return r;
  }

  fs::path program_folder() const { return folder_.path() / "prog"; }
  fs::path current() const { return folder_.path() / "cwd"; }
  fs::path user_data() const { return folder_.path() / "user-data"; }
  // A name with a blank and a letter outside ASCII, as the command line
  // carries it.
  fs::path game() const { return folder_.path() / loader::path_from_text("the g\xc3\xa4me"); }
  std::string log() const { return unix_lines(read_file(program_folder() / "startup_scenario.log")); }
  std::string previous_log() const {
    return unix_lines(read_file(program_folder() / "startup_scenario-previous.log"));
  }
  void write_settings(const std::string& text) const {
    std::ofstream(program_folder() / "startup_scenario.settings.ini", std::ios::binary) << kHeader << text;
  }

 private:
  TempFolder folder_;
};

std::string missing_report(const std::string& folder) {
  return "Zyrander can't start, because of the files in this folder:\n" + folder +
         "\n\nMissing: zyra2.exe, zyra/ziruz86.dll, msvcrt.dll\n\nZyrander needs the test game.\n\nPut this program "
         "in the game's folder, or put the game's files in a folder named game beside it, or start it with the "
         "folder as its argument.";
}

}  // namespace

TEST_F(StartupScenario, WithoutAGameTheFolderReportEndsTheStart) {
  for (int start = 1; start <= 2; ++start) {
    const ChildResult r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, missing_report("game") + "\n");
  }
  const std::string log = this->log();
  EXPECT_EQ(log.rfind(loader::run_log_first_line("Zyrander", "test") + "\n", 0), 0u) << log;
  EXPECT_TRUE(has_line(log, "launcher: opening the window")) << log;
  EXPECT_TRUE(has_line(log, "launcher: no window: SDL3 couldn't be loaded")) << log;
  EXPECT_TRUE(has_line(log, "game folder: game")) << log;
  EXPECT_TRUE(has_line(log, "command: " + command_text(1920, 1080))) << log;
  EXPECT_NE(log.find(missing_report("game") + "\n"), std::string::npos) << log;
  // The run before is kept beside it.
  EXPECT_EQ(previous_log(), log);
  EXPECT_FALSE(fs::exists(current() / "recomp-crash.log"));
}

TEST_F(StartupScenario, PlayRunsTheGameInTheFolderGiven) {
  test_game::install(game());
  const ChildResult r = run({"--play", loader::path_text(game())});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(kReturned)) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string log = this->log();
  EXPECT_NE(log.find("game folder: " + loader::path_text(game()) + "\ncommand: " + command_text(1920, 1080) + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("launcher: "), std::string::npos) << "--play shows no launcher and reads no settings";
}

TEST_F(StartupScenario, ResolutionOptionAndGameArgumentsShapeTheCommand) {
  test_game::install(game());
  const ChildResult r =
      run({"--play", "--mod=resolution:1280 x 720", loader::path_text(game()), "+set", "sv_cheats", "1", "--scale=2",
           "+set", "name", "Big Bob"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has_line(log(), "command: " + command_text(1280, 720) + " +set sv_cheats 1 +set name \"Big Bob\""))
      << log();
}

TEST_F(StartupScenario, HeadlessSkipsTheLauncherAndFindsTheGameFolder) {
  // Discovery: "game" in the current directory.
  test_game::install(current() / "game");
  write_settings("folder=/nowhere\nskip_launcher=1\n");
  const ChildResult r = run({}, {{"RECOMP_HEADLESS", ""}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(kReturned)) << r.out;
  EXPECT_TRUE(has_line(log(), "game folder: game")) << log();
  EXPECT_EQ(log().find("launcher: "), std::string::npos);
}

TEST_F(StartupScenario, SettingsThatSkipTheLauncherChooseTheFolder) {
  test_game::install(game());
  write_settings("folder=" + loader::path_text(game()) + "\nscale=4\nskip_launcher=1\n");
  const ChildResult r = run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string log = this->log();
  EXPECT_TRUE(has_line(log, "launcher: skipped, as chosen; --launcher or Shift at start brings it back")) << log;
  EXPECT_TRUE(has_line(log, "launcher: game " + quoted(loader::path_text(game())) +
                                ", renderer the game's only one, scale 4, fullscreen true, 3D on the processor false"))
      << log;
  EXPECT_TRUE(has_line(log, "game folder: " + loader::path_text(game()))) << log;

  // "--window" starts it in a window; "--launcher" asks for the launcher,
  // which has no window here and goes on with the settings.
  const ChildResult shown = run({"--launcher", "--window"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_TRUE(has_line(this->log(), "launcher: game " + quoted(loader::path_text(game())) +
                                        ", renderer the game's only one, scale 4, fullscreen false, 3D on the "
                                        "processor false"))
      << this->log();
  EXPECT_TRUE(has_line(this->log(), "launcher: no window: SDL3 couldn't be loaded")) << this->log();
}

TEST_F(StartupScenario, AFatalErrorOfTheGameEndsWithOne) {
  test_game::install(game());
  const ChildResult r = run({"--play", loader::path_text(game())}, {{"STARTUP_SCENARIO_PLAY", "call-missing"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find(kReturned), std::string::npos) << r.out;
  const std::string crash = read_file(current() / "recomp-crash.log");
  EXPECT_EQ(crash.rfind("Zyrander stopped with an error:\n\npanicked at ", 0), 0u) << crash;
  EXPECT_NE(r.err.find(crash), std::string::npos) << r.err;
}

TEST_F(StartupScenario, DiscImageThatDoesNotOpenGetsItsOwnReport) {
  const fs::path iso = current() / "game.iso";
  std::ofstream(iso, std::ios::binary) << "not an image";
  const ChildResult r = run({"--play", loader::path_text(iso)});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Zyrander can't use this disc image:\n" + loader::path_text(iso) +
                       "\n\nNot a disc image this can read.\n\nZyrander needs the test game.\n");
  EXPECT_FALSE(has_line(log(), "game folder: " + loader::path_text(iso))) << "the image box ends the start first";
}

TEST_F(StartupScenario, LanguagePackThatCantBeUsedNeverStopsTheStart) {
  test_game::install(game());
  const ChildResult r = run({"--play", "--language-pack=deu", loader::path_text(game())});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("language pack not used: no language disc was given\n", 0), 0u) << r.out;
  EXPECT_TRUE(has_line(log(), "language pack not used: no language disc was given")) << log();
  const ChildResult bad = run({"--play", "--language-pack=../x", "--language-disc=.", loader::path_text(game())});
  EXPECT_EQ(bad.exit_code, 0) << bad.err;
  EXPECT_EQ(bad.out.rfind("language pack not used: the language pack code \"../x\" can't be used: a code is 1 to 8 "
                          "letters or digits\n",
                          0),
            0u)
      << bad.out;
}

TEST_F(StartupScenario, LanguageDiscPackIsCopiedOutAndUsed) {
  test_game::install(game());
  const synthetic_cd::Bytes pack = synthetic_cd::language_pack_bytes("DEU");
  const fs::path image = synthetic_cd::make_cd({{"INSTALL/ZYRA/DEU/PAK1.PK3", pack}}, synthetic_cd::CdForm::Iso,
                                               current() / "disc");
  const ChildResult r = run({"--play", "--language-pack=DEU", "--language-disc=" + loader::path_text(image),
                             loader::path_text(game())});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const fs::path extracted = program_folder() / "language-packs" / "DEU" / "pak1.pk3";
  EXPECT_EQ(r.out.rfind("language: Deutsch from " + loader::path_text(extracted) + "\n", 0), 0u) << r.out;
  EXPECT_EQ(read_file(extracted), std::string(pack.begin(), pack.end()));
  EXPECT_TRUE(r.out.ends_with(kReturned)) << r.out;
}

TEST_F(StartupScenario, TheGameIsInstalledFromItsCdImageAndRuns) {
  std::vector<synthetic_cd::Module> modules = {{"zyra2.exe", test_game::engine_image()},
                                               {"ziruz86.dll", test_game::library_image()},
                                               {"msvcrt.dll", test_game::startup_image()}};
  const fs::path image = synthetic_cd::make_cd(synthetic_cd::game_cd_files({modules}), synthetic_cd::CdForm::BinCue,
                                               current() / "cd");
  const ChildResult r = run({"--play", "--language-pack=DEU", loader::path_text(image)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const fs::path installed = program_folder() / "game";
  EXPECT_TRUE(has_line(r.out, "installed from " + loader::path_text(image) + " (DEU) into " +
                                  loader::path_text(installed)))
      << r.out;
  EXPECT_TRUE(has_line(r.out, "installing from the CD: 100%")) << r.out;
  EXPECT_TRUE(r.out.ends_with(kReturned)) << r.out;
  EXPECT_TRUE(has_line(log(), "installed zyra/pak0.pk3 (" + std::to_string(synthetic_cd::kPak0Size) + " bytes)"))
      << log();
  EXPECT_TRUE(has_line(log(), "game folder: " + loader::path_text(installed))) << log();
  EXPECT_EQ(read_file(installed / "zyra" / "pak1.pk3"), [] {
    const synthetic_cd::Bytes pack = synthetic_cd::language_pack_bytes("DEU");
    return std::string(pack.begin(), pack.end());
  }());
}

TEST_F(StartupScenario, OutOfRangeValuesNeverStopTheStart) {
  test_game::install(game());
  write_settings("folder=" + loader::path_text(game()) +
                 "\nscale=99999999999999\nmod.resolution=77\nmod.hor_plus=-1\nskip_launcher=1\n");
  const ChildResult r = run({"--scale=-4", "--anisotropy=99999999999", "--mod=resolution:12", "--renderer=none"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string log = this->log();
  EXPECT_TRUE(has_line(log, "command: " + command_text(1920, 1080))) << log;
  EXPECT_TRUE(has_line(log, "launcher: game " + quoted(loader::path_text(game())) +
                                ", renderer the game's only one, scale 3, fullscreen true, 3D on the processor false"))
      << log;
}

#ifndef _WIN32
TEST_F(StartupScenario, AProgramFolderThatCantHoldTheLogSendsItToThePerUserFolder) {
  test_game::install(game());
  // A file where the program's folder should be: no log can be made in it,
  // whoever runs the test.
  const fs::path not_a_folder = current() / "prog-file";
  std::ofstream(not_a_folder) << "x";
  const fs::path per_user = user_data() / "Viruruvado Rarer" / "Zyrander";
  const fs::path log = per_user / "startup_scenario.log";
  const ChildResult r =
      run({"--play", loader::path_text(game())}, {{"APPIMAGE", (not_a_folder / "startup_scenario.AppImage").string()}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "The run log can't be written beside the program, so it is written to " + loader::path_text(log) +
                       ".\n");
  const std::string text = unix_lines(read_file(log));
  EXPECT_EQ(text.rfind(loader::run_log_first_line("Zyrander", "test") + "\n", 0), 0u) << text;
  EXPECT_TRUE(has_line(text, "game folder: " + loader::path_text(game()))) << text;
}

TEST_F(StartupScenario, AGameFileThatIsANamedPipeIsReportedNotWaitedOn) {
  test_game::install(game());
  ASSERT_TRUE(fs::remove(game() / "Zyra2.exe"));
  ASSERT_EQ(mkfifo((game() / "Zyra2.exe").c_str(), 0600), 0);
  const ChildResult r = run({"--play", loader::path_text(game())});
  EXPECT_EQ(r.exit_code, 1);
  const std::string report = "Zyrander can't start, because of the files in this folder:\n" +
                             loader::path_text(fs::canonical(game())) +
                             "\n\nCan't be read: zyra2.exe (a named pipe, not a file)\n\nZyrander needs the test "
                             "game.\n\nPut this program in the game's folder, or put the game's files in a folder "
                             "named game beside it, or start it with the folder as its argument.";
  EXPECT_EQ(r.err, report + "\n");
  EXPECT_TRUE(has_line(log(), "checked zyra2.exe (" + loader::path_text(game() / "Zyra2.exe") +
                                  "): can't be read: a named pipe, not a file"))
      << log();
}
#endif

// RECOMP_SCRIPT=launcher:start writes the launcher's main page as a picture
// before anything else happens; the run then goes on unattended.
TEST_F(StartupScenario, TheScriptedLauncherPictureIsWritten) {
  const fs::path shots = current() / "shots";
  fs::create_directories(shots);
  const ChildResult r = run({}, {{"STARTUP_SCENARIO_SDL", FAKE_SDL3},
                                 {"RECOMP_SCRIPT", "wait:60 launcher:start quit"},
                                 {"RECOMP_OUT", loader::path_text(shots)}});
  EXPECT_EQ(r.out.rfind("launcher status: Game files are missing\nlauncher saved as start.png\n", 0), 0u) << r.out;
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(loader::path_text(shots / "start.png").c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  stbi_image_free(pixels);
}
