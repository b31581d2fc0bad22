// The game run end to end, in a child process that stands in for the
// program: what it prints, the files it leaves and how it ends, with the
// run's diagnostic settings.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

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
  explicit GameRunScenario(test_game::Engine engine = test_game::Engine::Plain) : folder_("game-run-scenario") {
    test_game::install(folder_.path() / "game", engine);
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

namespace {

// The test game with the tour engine, in a game folder that also holds a
// folder of saved games named in mixed case.
class GameTour : public GameRunScenario {
 protected:
  GameTour() : GameRunScenario(test_game::Engine::Tour) {
    const std::pair<const char*, const char*> saves[] = {
        {"Slot1.SAV", "first slot"}, {"slot2.sav", "second slot"}, {"slot10.sav", "tenth slot"}, {"Notes.TXT", "notes"}};
    std::filesystem::create_directories(saves_folder());
    for (const auto& [name, content] : saves) std::ofstream(saves_folder() / name, std::ios::binary) << content;
  }
  std::filesystem::path saves_folder() const { return folder() / "game" / "SaveGames"; }
  std::string registry_file() const { return read_file(folder() / "game" / "recomp-registry.txt"); }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the tour prints; `runs` is the count the registry held before.
std::string tour_output(int runs) {
  const std::string registry = runs == 0 ? "registry: create 0 (disposition 1), Runs was 0 (query 2), "
                                         : "registry: create 0 (disposition 2), Runs was " + std::to_string(runs) +
                                               " (query 0), ";
  return "3 modules loaded, 5 functions, 34 imports for the runtime\n" + kStartup +
         "slot1.sav: handle 104, 10 bytes: first slot\n"
         "Slot3.sav: handle 108, wrote 15, moved to 9, read 6: save 3, size 15 (high 0), closed 1\n"
         "C:\\GAME\\savegames\\*.sav: Slot1.SAV 10 Slot3.sav 15 slot10.sav 10 slot2.sav 11, then 0 (error 18), "
         "closed 1\n"
         "SAVEGAMES/SLOT?.SAV: Slot1.SAV 10 Slot3.sav 15 slot2.sav 11, then 0 (error 18), closed 1\n" +
         registry + "set 0, now " + std::to_string(runs + 1) + " (query 0, type 4, 4 bytes), close 0\n" +
         "command line: zyra2.exe +set test 1\n"
         "tls: slots 0 and 1, set 1, slot 0 holds 5a5a1234, slot 1 holds 0\n"
         "heap: 64 bytes, zeroed, in the heap area, size 64, freed 1\n"
         "virtual: 60000000 and 60030000, last word 0, then 12345678\n"
         "clock: Sleep(20) moved GetTickCount by 20 ms or more, and timeGetTime is not behind it\n"
         "ziruz86.dll entry: reason 1\n"
         "library: loaded at 11000000, GetGameAPI at 11001100 says library data\n"
         "ziruz86.dll entry: reason 0\n"
         "library: after a change it says changed data; freed 1, then 0\n"
         "ziruz86.dll entry: reason 1\n"
         "library: reloaded at 11000000, GetGameAPI says library data\n"
         "stack: every call left esp where it found it\n"
         "the game exited with code 3\n";
}

}  // namespace

TEST_F(GameTour, TheGameToursTheBaseServicesAndExitsWithItsCode) {
  const ChildResult first = run("tour", {});
  // POSIX keeps the low 8 bits of the status; Windows all 32.
  EXPECT_EQ(first.exit_code & 0xFF, 3) << first.err;
#ifdef _WIN32
  EXPECT_EQ(first.exit_code, 3);
#endif
  EXPECT_EQ(first.out, tour_output(0));
  EXPECT_EQ(first.err, "");
  EXPECT_FALSE(crashed());

  // The new file went into the folder as it is spelled on disk, under the
  // name the game gave it.
  EXPECT_EQ(read_file(saves_folder() / "Slot3.sav"), "zyrander save 3");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder() / "game")) {
    const std::string name = entry.path().filename().string();
    if (name == "SaveGames" || name == "savegames" || name == "SAVEGAMES") names.push_back(name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"SaveGames"});

  // The stored value is in the registry file, beside the table's seed.
  const std::string seed = "software\\talmora\\zyra2\\path=1:443a5c00\n";
  EXPECT_EQ(registry_file(), seed + "software\\talmora\\zyra2\\tour\\runs=4:01000000\n");

  // A second run finds the key and the value the first one stored.
  const ChildResult second = run("tour", {});
  EXPECT_EQ(second.exit_code & 0xFF, 3) << second.err;
  EXPECT_EQ(second.out, tour_output(1));
  EXPECT_EQ(registry_file(), seed + "software\\talmora\\zyra2\\tour\\runs=4:02000000\n");
}

TEST_F(GameTour, RecompTraceRegTracesOnlyTheRegistryCalls) {
  const ChildResult r = run("tour", {{"RECOMP_TRACE", "Reg"}});
  EXPECT_EQ(r.exit_code & 0xFF, 3) << r.err;

  // Import-trace lines ("<dll>!<name> [a, b, c] from 0x<caller>") apart;
  // files opened while the trace is on are reported too.
  std::vector<std::string> traced, opened;
  std::string rest;
  for (const std::string& line : lines_of(r.out)) {
    const std::size_t bang = line.find(".dll!"), bracket = line.find(" ["), from = line.find("] from 0x");
    if (bang != std::string::npos && bracket != std::string::npos && from != std::string::npos) {
      traced.push_back(line.substr(0, bracket) + line.substr(from + 1));
    } else if (line.starts_with("  opening ")) {
      opened.push_back(line);
    } else {
      rest += line + "\n";
    }
  }
  EXPECT_EQ(traced, (std::vector<std::string>{
                        "advapi32.dll!RegCreateKeyExA from 0x401000",
                        "advapi32.dll!RegQueryValueExA from 0x401000",
                        "advapi32.dll!RegSetValueExA from 0x401000",
                        "advapi32.dll!RegQueryValueExA from 0x401000",
                        "advapi32.dll!RegCloseKey from 0x401000",
                    }));
  ASSERT_EQ(opened.size(), 2u) << r.out;
  EXPECT_TRUE(opened[0].starts_with("  opening C:\\GAME\\SAVEGAMES\\slot1.sav as ")) << opened[0];
  EXPECT_TRUE(opened[0].ends_with("Slot1.SAV true")) << opened[0];
  EXPECT_TRUE(opened[1].starts_with("  opening savegames\\Slot3.sav as ")) << opened[1];
  EXPECT_TRUE(opened[1].ends_with("Slot3.sav false")) << opened[1];
  EXPECT_EQ(rest, tour_output(0));
}

namespace {

// The test game with the scripted engine, which polls and prints its messages.
class ScriptedRun : public GameRunScenario {
 protected:
  ScriptedRun() : GameRunScenario(test_game::Engine::Scripted) {}
};

// The lines of the run from the engine's first message on.
std::string from_first_message(const std::string& out) {
  const std::size_t at = out.find("message ");
  return at == std::string::npos ? out : out.substr(at);
}

}  // namespace

TEST_F(ScriptedRun, AScriptTypesClicksWaitsChecksAndEndsWithTheVerdict) {
  const ChildResult r = run("scripted", {{"RECOMP_SCRIPT",
                                          "key:65 type:hi wait:0.05 click:10,20 peek:404000 expect:404000,2a "
                                          "poke:404004,7 peek:404004 expect:404000,2b key:66"}});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(from_first_message(r.out),
            "message 100 41 0\n"
            "message 101 41 0\n"
            "message 100 48 0\n"
            "message 102 68 0\n"
            "message 101 48 0\n"
            "message 100 49 0\n"
            "message 102 69 0\n"
            "message 101 49 0\n"
            "peek 404000 = 0x2a\n"  // after the wait: the messages of the steps before were all taken first
            "expect 404000 = 0x2a: ok\n"
            "poke 404004 = 0x7\n"
            "peek 404004 = 0x7\n"
            "expect failed: 404000 holds 0x2a, not 0x2b\n")
      << "the click after the wait and the key after the failed check never reach the engine";
  EXPECT_FALSE(crashed());
}

TEST_F(ScriptedRun, QuitEndsTheRunWithZeroAndAnEmptyScriptLeavesTheEngineAlone) {
  const ChildResult quit = run("scripted", {{"RECOMP_SCRIPT", "click:10,20 wait:0.02 quit key:65"}});
  EXPECT_EQ(quit.exit_code, 0) << quit.err;
  EXPECT_EQ(from_first_message(quit.out),
            "message 200 0 14000a\n"
            "message 201 1 14000a\n"
            "message 202 0 14000a\n"
            "the script ended the run\n");

  const ChildResult none = run("scripted", {{"RECOMP_SCRIPT", " \n "}});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_TRUE(none.out.ends_with("the engine stopped polling\n" + kReturned)) << none.out;
  EXPECT_EQ(none.out.find("message "), std::string::npos);
}
