#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "loader/run_log.h"
#include "support/child_process.h"

using loader::RunLog;
using test_support::read_file;
using test_support::TempFolder;

namespace {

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
  EXPECT_EQ(read_file(folder.path() / "recomp.log"), "Zyrander 1.0, on windows x86_64\nrun 3\n");
  EXPECT_EQ(read_file(folder.path() / "recomp-previous.log"), "Zyrander 1.0, on windows x86_64\nrun 2\n");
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
  EXPECT_EQ(read_file(folder.path() / "game.log"), "Zyrander 1.0, on windows x86_64\nkept\n");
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
  EXPECT_EQ(lines[0], "Zyrander 1.0, on windows x86_64");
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
