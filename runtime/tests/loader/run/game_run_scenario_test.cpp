// The game run end to end, in a child process that stands in for the
// program: what it prints, the files it leaves and how it ends, with the
// run's diagnostic settings.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

#include "support/child_process.h"
#include "test_game.h"

using test_support::ChildResult;
using test_support::read_file;
using test_support::TempFolder;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

const std::string kLoaded = "3 modules loaded, 6 functions, 4 imports for the runtime\n";
const std::string kStartup = "msvcrt.dll entry: return 0, instance 13000000, reason 1, reserved 0\n";
const std::string kPlayed = "user Player, library data\n";
const std::string kReturned = "the game's entry point returned\n";
const std::string kWatched =
    "GetGameAPI(%, 0, 0, 0, 0, 0, 0) floats (%, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000)\n"
    "  = eax 11003010 st0 0.0000 top 0\n";

// The watched report of the i-th call of GetGameAPI.
std::string watched(int i) {
  std::string text = kWatched;
  char value[16];
  std::snprintf(value, sizeof value, "%.3f", static_cast<double>(std::bit_cast<float>(std::uint32_t(i))));
  text.replace(text.find('%'), 1, std::to_string(i));
  text.replace(text.find('%'), 1, value);
  return text;
}

// Windows' C runtime ends printed lines with a carriage return too.
std::string unix_lines(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class GameRunScenario : public ::testing::Test {
 protected:
  GameRunScenario() : folder_("game-run-scenario") {
    test_game::install(folder_.path() / "game");
  }

  ChildResult run(const std::string& play, Env env) {
    for (const char* name : {"RECOMP_TRACE", "RECOMP_SCRIPT", "RECOMP_IMPORTS", "RECOMP_OUT", "APPIMAGE"})
      env.try_emplace(name, std::nullopt);
    env.try_emplace("RECOMP_HEADLESS", "1");
    ChildResult r = test_support::run_child(GAME_RUN_SCENARIO, {play, (folder_.path() / "game").string()},
                                            folder_.path(), env);
    r.out = unix_lines(r.out);
    r.err = unix_lines(r.err);
    return r;
  }
  std::string crash_report() const { return read_file(folder_.path() / "recomp-crash.log"); }
  bool crashed() const { return std::filesystem::exists(folder_.path() / "recomp-crash.log"); }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
};

}  // namespace

TEST_F(GameRunScenario, AGameWhoseEntryPointReturnsEndsWithZero) {
  const ChildResult r = run("normal", {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kLoaded + kStartup + kPlayed + kReturned);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(crashed());
  // The run log has the check of each module, all supported.
  const std::string log = read_file(folder() / "game_run_scenario.log");
  EXPECT_NE(log.find("checked zyra2.exe ("), std::string::npos) << log;
  EXPECT_EQ(log.find("different version"), std::string::npos) << log;
}

TEST_F(GameRunScenario, RecompImportsListsWhatTheRuntimeLacks) {
  const auto list = folder() / "imports.txt";
  const ChildResult r = run("normal", {{"RECOMP_IMPORTS", list.string()}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(list), "zyrnet.dll!ZyrConnect\nzyrnet.dll!#7");
}

TEST_F(GameRunScenario, RecompTraceTracesImportCalls) {
  const std::string get_user = "advapi32.dll!GetUserNameA [403100, 403140, 0] from 0x401020\n";
  const std::string close_key = "advapi32.dll!RegCloseKey [80000002, 0, 0] from 0x401024\n";
  struct Case {
    const char* value;
    std::string traced;
  } cases[] = {
      {"1", get_user + close_key},
      {"Reg", close_key},
#ifndef _WIN32  // cmd can't set a variable to nothing
      {"", get_user + close_key},
#endif
      {"regclose", ""},  // the filter is case-sensitive
  };
  for (const Case& c : cases) {
    const ChildResult r = run("normal", {{"RECOMP_TRACE", c.value}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kLoaded + kStartup + c.traced + kPlayed + kReturned) << "RECOMP_TRACE=" << c.value;
  }
}

TEST_F(GameRunScenario, AnUnimplementedImportEndsInTheCrashReport) {
  const ChildResult r = run("call-missing", {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kLoaded + kStartup);
  const std::string report = crash_report();
  EXPECT_NE(report.find("\nthe runtime doesn't have zyrnet.dll!ZyrConnect yet"), std::string::npos) << report;
  EXPECT_NE(r.err.find(report), std::string::npos) << r.err;

  // Traced, the call is printed before the run stops.
  const ChildResult traced = run("call-missing", {{"RECOMP_TRACE", "Zyr"}});
  EXPECT_EQ(traced.exit_code, 1);
  EXPECT_EQ(traced.out, kLoaded + kStartup + "zyrnet.dll!ZyrConnect [1, 2, 3] from 0x401030\n");
}

TEST_F(GameRunScenario, ErrorsAndWatchAtTheHeadOfTheScript) {
  const std::string error_line = "game error from 0x401005: engine data | 0x7 | 0x0 | 0x0 | 0x0\n";
  const std::string three_watched = watched(1) + watched(2) + watched(3);
  const std::string entered = "error function entered 1 times\n";
  struct Case {
    const char* script;
    std::string printed;
  } cases[] = {
      {"errors:401010\nwatch:ZiruZ86.DLL", three_watched + error_line + kPlayed + entered},
      {"errors:+00401010", error_line + kPlayed + entered},
      {"errors:xyz", kPlayed + entered},  // the trace without the error watch
      {"watch:ziruz86.dll errors:401010", three_watched + kPlayed},  // only in that order
      {"wait:1 errors:401010", kPlayed},  // only at the head
      {"watch:zyrnet.dll", kPlayed},
  };
  for (const Case& c : cases) {
    const ChildResult r = run("normal", {{"RECOMP_SCRIPT", c.script}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kLoaded + kStartup + c.printed + kReturned) << "RECOMP_SCRIPT=" << c.script;
  }
}
