#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "loader/game_folder.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "support/child_process.h"
#include "sys/sha256.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using test_support::read_file;
using test_support::TempFolder;

namespace fs = std::filesystem;

namespace {

std::string digest_of(const std::string& content) {
  return sys::sha256_hex({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A game of three module files whose accepted contents are known texts:
// each file is accepted as "<path> one" or "<path> two".
class TestGame {
 public:
  TestGame() {
    const char* paths[] = {"zyra2.exe", "zyra/ziruz86.dll", "zyra/cziruz86.dll"};
    for (int i = 0; i < 3; ++i) {
      digests_[i] = digest_of(std::string(paths[i]) + " one") + " " +
                    digest_of(std::string(paths[i]) + " two");
      modules_[i] = {paths[i], digests_[i], "", 0x400000u + 0x1000000u * i};
    }
    table.title = "Zyrander";
    table.needs_text = "the whole game";
    table.module_files = modules_;
  }
  // Writes every module (or the first `count`) in its first version.
  void install(const fs::path& folder, int count = 3) const {
    for (int i = 0; i < count; ++i)
      write(folder / modules_[i].path, std::string(modules_[i].path) + " one");
  }
  loader::GameTable table;

 private:
  std::string digests_[3];
  loader::ModuleFileEntry modules_[3];
};

std::string report_for(const fs::path& folder, const std::string& lists) {
  return "Zyrander can't start, because of the files in this folder:\n" + loader::path_text(folder) +
         "\n" + lists +
         "\nZyrander needs the whole game.\n\nPut this program in the game's folder, or put the "
         "game's files in a folder named game beside it, or start it with the folder as its "
         "argument.";
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(FindFileNocase, FindsNamesInAnyAsciiCaseAndGivesTheSpellingOnDisk) {
  TempFolder folder("nocase-find");
  write(folder.path() / "ZYRA2.EXE", "x");
  write(folder.path() / "Zyra" / "ZiruZ86.dll", "x");
  const fs::path cafe = folder.path() / loader::path_from_text("caf\xc3\xa9.txt");
  write(cafe, "x");

  EXPECT_EQ(loader::find_file_nocase(folder.path(), "zyra2.exe"), folder.path() / "ZYRA2.EXE");
  EXPECT_EQ(loader::find_file_nocase(folder.path(), "zyra/ziruz86.dll"),
            folder.path() / "Zyra" / "ZiruZ86.dll");
  EXPECT_EQ(loader::find_file_nocase(folder.path(), "zyra"), folder.path() / "Zyra");
  EXPECT_EQ(loader::find_file_nocase(folder.path(), "CAF\xc3\xa9.TXT"), cafe);
}

TEST(FindFileNocase, PathsThatNeverMatch) {
  TempFolder folder("nocase-miss");
  write(folder.path() / "ZYRA2.EXE", "x");
  write(folder.path() / "Zyra" / "ZiruZ86.dll", "x");
  write(folder.path() / loader::path_from_text("caf\xc3\xa9.txt"), "x");
  for (const char* relative : {
           "zyra//ziruz86.dll",       // doubled "/"
           "/zyra2.exe",              // leading "/"
           "zyra2.exe/",              // trailing "/"
           "",                        // nothing at all
           "./zyra2.exe",             // "." is not listed
           "zyra/../zyra2.exe",       // nor is ".."
           "zyra2.ex",                // a prefix
           "zyra2.exe/inner",         // a file taken for a folder
           "CAF\xc3\x89.TXT",         // only ASCII letters fold
       }) {
    EXPECT_EQ(loader::find_file_nocase(folder.path(), relative), std::nullopt) << relative;
  }
  EXPECT_EQ(loader::find_file_nocase(folder.path() / "absent", "zyra2.exe"), std::nullopt);
}

TEST(GameFolderDiscovery, CandidatesInOrderLeavingOutUnknownBases) {
  using Paths = std::vector<fs::path>;
  EXPECT_EQ(loader::game_folder_candidates(fs::path("/prog"), fs::path("/base")),
            (Paths{"game", "/prog/game", "/base/game", ".", "/prog"}));
  EXPECT_EQ(loader::game_folder_candidates(std::nullopt, fs::path("/base")),
            (Paths{"game", "/base/game", "."}));
  EXPECT_EQ(loader::game_folder_candidates(std::nullopt, std::nullopt), (Paths{"game", "."}));
}

TEST(GameFolderDiscovery, FirstCandidateHoldingTheExecutableWins) {
  TestGame game;
  TempFolder root("discovery");
  const fs::path with_game = root.path() / "here" / "game";
  const fs::path program = root.path() / "program";
  const fs::path empty = root.path() / "empty";
  fs::create_directories(empty);
  write(with_game / "Zyra2.exe", "x");
  write(program / "ZYRA2.EXE", "x");

  const std::vector<fs::path> first{with_game, empty, program};
  EXPECT_EQ(loader::discover_game_folder_among(game.table, first), loader::path_text(with_game));
  const std::vector<fs::path> last{empty, root.path(), program};
  EXPECT_EQ(loader::discover_game_folder_among(game.table, last), loader::path_text(program));
  const std::vector<fs::path> none{empty, root.path() / "absent"};
  EXPECT_EQ(loader::discover_game_folder_among(game.table, none), "game");
}

TEST(CheckGameFolder, ReportsMissingAndDifferentFiles) {
  TestGame game;
  TempFolder folder("check-report");
  const fs::path canonical = fs::canonical(folder.path());

  game.install(folder.path(), 1);
  EXPECT_EQ(loader::check_game_folder(game.table, folder.path()),
            report_for(canonical, "\nMissing: zyra/ziruz86.dll, zyra/cziruz86.dll\n"));

  game.install(folder.path());
  EXPECT_EQ(loader::check_game_folder(game.table, folder.path()), std::nullopt);

  // The second accepted version counts as supported, anything else doesn't.
  write(folder.path() / "zyra" / "ziruz86.dll", "zyra/ziruz86.dll two");
  write(folder.path() / "zyra2.exe", "zyra2.exe three");
  fs::remove(folder.path() / "zyra" / "cziruz86.dll");
  EXPECT_EQ(loader::check_game_folder(game.table, folder.path()),
            report_for(canonical, "\nMissing: zyra/cziruz86.dll\n\nFrom a different version: zyra2.exe\n"));
}

TEST(CheckGameFolder, FilesThatCantBeReadAreReportedWithTheReason) {
  TestGame game;
  TempFolder logs("check-unreadable-log");
  TempFolder folder("check-unreadable");
  loader::open_run_log_in(loader::run_log(), "Zyrander", "test", {logs.path()}, "unreadable");
  game.install(folder.path());
  fs::remove(folder.path() / "zyra2.exe");
  fs::create_directories(folder.path() / "zyra2.exe");  // found, but no file
  std::string lists = "\nCan't be read: zyra2.exe (a folder, not a file)";
#ifndef _WIN32
  // Nothing writes to the pipe: reading it would wait for ever.
  fs::remove(folder.path() / "zyra" / "ziruz86.dll");
  ASSERT_EQ(mkfifo((folder.path() / "zyra" / "ziruz86.dll").c_str(), 0600), 0);
  lists += ", zyra/ziruz86.dll (a named pipe, not a file)";
#endif
  write(folder.path() / "zyra" / "cziruz86.dll", "other");  // read, but another version
  lists += "\n\nFrom a different version: zyra/cziruz86.dll\n";
  EXPECT_EQ(loader::check_game_folder(game.table, folder.path()), report_for(fs::canonical(folder.path()), lists));

  // The log says why, once, and claims no size or digest for it.
  loader::check_game_folder(game.table, folder.path());
  const std::vector<std::string> lines =
      lines_starting(read_file(logs.path() / "unreadable.log"), "checked zyra2.exe ");
  EXPECT_EQ(lines, std::vector<std::string>{"checked zyra2.exe (" + loader::path_text(folder.path() / "zyra2.exe") +
                                            "): can't be read: a folder, not a file"});
#ifndef _WIN32
  EXPECT_EQ(lines_starting(read_file(logs.path() / "unreadable.log"), "checked zyra/ziruz86.dll "),
            std::vector<std::string>{"checked zyra/ziruz86.dll (" +
                                     loader::path_text(folder.path() / "zyra" / "ziruz86.dll") +
                                     "): can't be read: a named pipe, not a file"});
#endif
}

#ifndef _WIN32
TEST(CheckGameFolder, AFileWithoutReadPermissionIsReportedSo) {
  TestGame game;
  TempFolder folder("check-denied");
  game.install(folder.path());
  const fs::path exe = folder.path() / "zyra2.exe";
  fs::permissions(exe, fs::perms::none);
  if (access(exe.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without permission";
  EXPECT_EQ(loader::check_game_folder(game.table, folder.path()),
            report_for(fs::canonical(folder.path()), "\nCan't be read: zyra2.exe (Permission denied)\n"));
}
#endif

TEST(CheckGameFolder, AMissingFolderLacksEverything) {
  TestGame game;
  TempFolder folder("check-absent");
  const fs::path absent = folder.path() / "absent";
  EXPECT_EQ(loader::check_game_folder(game.table, absent),
            report_for(absent, "\nMissing: zyra2.exe, zyra/ziruz86.dll, zyra/cziruz86.dll\n"));
}

TEST(CheckGameFolder, EachFileContentIsLoggedOncePerPlace) {
  TestGame game;
  TempFolder logs("check-log");
  TempFolder folder("check-log-game");
  loader::open_run_log_in(loader::run_log(), "Zyrander", "test", {logs.path()}, "checks");
  game.install(folder.path());
  write(folder.path() / "zyra" / "cziruz86.dll", "other");

  // Several threads at once, then again: one line per file.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { loader::check_game_folder(game.table, folder.path()); });
  for (auto& t : threads) t.join();
  loader::check_game_folder(game.table, folder.path());

  const std::string exe = loader::path_text(folder.path() / "zyra2.exe");
  const std::string cz = loader::path_text(folder.path() / "zyra" / "cziruz86.dll");
  const std::string exe_line = "checked zyra2.exe (" + exe + "): 13 bytes, sha256 " +
                               digest_of("zyra2.exe one") + ", supported";
  const std::string cz_line = "checked zyra/cziruz86.dll (" + cz + "): 5 bytes, sha256 " +
                              digest_of("other") + ", different version";
  std::vector<std::string> lines = lines_starting(read_file(logs.path() / "checks.log"), "checked ");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], exe_line);
  EXPECT_EQ(lines[2], cz_line);

  // A changed file is new content: one more line.
  write(folder.path() / "zyra2.exe", "zyra2.exe two");
  loader::check_game_folder(game.table, folder.path());
  lines = lines_starting(read_file(logs.path() / "checks.log"), "checked ");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "checked zyra2.exe (" + exe + "): 13 bytes, sha256 " +
                          digest_of("zyra2.exe two") + ", supported");
}
