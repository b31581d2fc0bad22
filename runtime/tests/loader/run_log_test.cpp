#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "loader/path_text.h"
#include "loader/run_log.h"
#include "support/child_process.h"
#include "sys/platform.h"

using loader::RunLog;
using test_support::read_file;
using test_support::TempFolder;

namespace {

const std::string kFirstLine = "Zyrander 1.0, on " + sys::platform_name();

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(RunLog, EachRunKeepsOnlyTheLogOfTheRunBefore) {
  TempFolder folder("runlog-rotation");
  for (int run = 1; run <= 3; ++run) {
    RunLog log;  // one per process
    loader::open_run_log_in(log, "Zyrander", "1.0", {folder.path()}, "recomp");
    log.write_line("run " + std::to_string(run));
  }
  EXPECT_EQ(read_file(folder.path() / "recomp.log"), kFirstLine + "\nrun 3\n");
  EXPECT_EQ(read_file(folder.path() / "recomp-previous.log"), kFirstLine + "\nrun 2\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(RunLog, LinesBeforeOpeningOrAfterAFailedWriterAreDropped) {
  TempFolder folder("runlog-drop");
  RunLog log;
  log.write_line("before the log is open");
  EXPECT_FALSE(log.path());
  loader::open_run_log_in(log, "Zyrander", "1.0", {folder.path()}, "game");
  log.write_line("kept");
  EXPECT_EQ(log.path(), folder.path() / "game.log");
  log.poison();
  log.write_line("after a writer failed");
  EXPECT_EQ(read_file(folder.path() / "game.log"), kFirstLine + "\nkept\n");
}

TEST(RunLog, FallsBackToTheNextFolderAndStaysClosedWhenNoneWorks) {
  TempFolder folder("runlog-fallback");
  const auto missing = folder.path() / "no" / "such" / "folder";
  {
    RunLog log;
    loader::open_run_log_in(log, "Zyrander", "1.0", {missing, folder.path()}, "recomp");
    EXPECT_EQ(log.path(), folder.path() / "recomp.log");
  }
  RunLog log;
  loader::open_run_log_in(log, "Zyrander", "1.0", {missing}, "recomp");
  log.write_line("dropped");
  EXPECT_FALSE(log.path());
}

TEST(RunLog, FirstLineNamesThePlatformItRunsOn) {
#if defined(_WIN32)
  EXPECT_EQ(loader::run_log_first_line("Zyrander", "1.0"), "Zyrander 1.0, on windows x86_64");
#elif defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(loader::run_log_first_line("Zyrander", "1.0"), "Zyrander 1.0, on linux x86_64");
#endif
}

TEST(RunLog, BesideTheProgramWhenItCanAndNothingToTell) {
  TempFolder folder("runlog-beside");
  bool asked = false;
  RunLog log;
  const loader::RunLogPlaces places{folder.path(), [&] {
                                      asked = true;
                                      return std::optional(folder.path() / "user");
                                    },
                                    "zyrander"};
  EXPECT_EQ(loader::open_run_log_at(log, "Zyrander", "1.0", places), std::nullopt);
  EXPECT_EQ(log.path(), folder.path() / "zyrander.log");
  EXPECT_FALSE(asked) << "the per-user folder is asked for only when needed";
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "user"));
}

TEST(RunLog, AProgramFolderThatCantHoldTheLogSendsItToTheMadePerUserFolder) {
  TempFolder folder("runlog-per-user");
  // A file where the program's folder should be: nothing can be made in it,
  // whoever runs the test.
  const auto program = folder.path() / "program";
  std::ofstream(program) << "not a folder";
  const auto per_user = folder.path() / "data" / "Viruruvado Rarer" / "Zyrander";
  const loader::RunLogPlaces places{program, [&] { return std::optional(per_user); }, "zyrander"};
  for (int run = 1; run <= 2; ++run) {
    RunLog log;
    EXPECT_EQ(loader::open_run_log_at(log, "Zyrander", "1.0", places),
              "The run log can't be written beside the program, so it is written to " +
                  loader::path_text(per_user / "zyrander.log") + ".");
    EXPECT_EQ(log.path(), per_user / "zyrander.log");
    log.write_line("run " + std::to_string(run));
  }
  // It rotates there as it would beside the program.
  EXPECT_EQ(read_file(per_user / "zyrander.log"), kFirstLine + "\nrun 2\n");
  EXPECT_EQ(read_file(per_user / "zyrander-previous.log"), kFirstLine + "\nrun 1\n");
}

TEST(RunLog, WithNoPlaceForTheLogThePlayerIsToldSo) {
  TempFolder folder("runlog-nowhere");
  const auto file = folder.path() / "file";
  std::ofstream(file) << "not a folder";
  struct Case {
    loader::RunLogPlaces places;
    std::string notice;
  } cases[] = {
      {{file, [&] { return std::optional(file / "user"); }, "zyrander"},
       "The run log can't be written beside the program nor in " + loader::path_text(file / "user") +
           ", so this run keeps no log."},
      {{std::nullopt, [] { return std::optional<std::filesystem::path>(); }, "zyrander"},
       "The run log can't be written beside the program and there is no per-user folder, so this run keeps "
       "no log."},
      {{file, {}, "zyrander"},
       "The run log can't be written beside the program and there is no per-user folder, so this run keeps "
       "no log."},
  };
  for (const Case& c : cases) {
    RunLog log;
    EXPECT_EQ(loader::open_run_log_at(log, "Zyrander", "1.0", c.places), c.notice);
    EXPECT_FALSE(log.path());
  }
}

TEST(RunLog, ConcurrentWritersNeverInterleave) {
  TempFolder folder("runlog-threads");
  RunLog log;
  loader::open_run_log_in(log, "Zyrander", "1.0", {folder.path()}, "recomp");
  constexpr int kLines = 3000;
  const std::string padding(300, '.');
  auto writer = [&](char name) {
    for (int i = 0; i < kLines; ++i) log.write_line(std::string(1, name) + " " + std::to_string(i) + " " + padding);
  };
  std::thread a(writer, 'A'), b(writer, 'B');
  a.join();
  b.join();

  const auto lines = lines_of(read_file(folder.path() / "recomp.log"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kFirstLine);
  const std::regex whole("([AB]) ([0-9]+) \\.{300}");
  int last[2] = {-1, -1};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, whole)) << "line " << i << ": " << lines[i].substr(0, 40);
    const int who = match[1] == "A" ? 0 : 1;
    const int n = std::stoi(match[2]);
    EXPECT_GT(n, last[who]);
    last[who] = n;
  }
  EXPECT_LE(lines.size(), 1u + 2 * kLines);
}

TEST(RunLog, UnattendedRule) {
  using O = std::optional<std::string>;
  struct Case {
    O script, headless;
    bool unattended;
  } cases[] = {
      {std::nullopt, std::nullopt, false}, {std::nullopt, "", true},    {std::nullopt, "0", true},
      {"", std::nullopt, false},           {" \t\r\n ", std::nullopt, false},
      {"steps.txt", std::nullopt, true},   {"  steps.txt ", std::nullopt, true},
      {"   ", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loader::is_unattended_given(c.script, c.headless), c.unattended)
        << "script " << c.script.value_or("<unset>") << ", headless " << c.headless.value_or("<unset>");
}
