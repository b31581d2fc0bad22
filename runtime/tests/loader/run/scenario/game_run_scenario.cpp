// Stands in for the program with the test game: opens the run log in the
// current folder, installs the crash report, checks the game folder and
// runs the game on the game thread, turning a fatal end of that thread
// into exit code 1 as start-up does.
//
//   game_run_scenario <normal|call-missing|tour|scripted> <game folder>
//
// "tour" and "scripted" run the test game built with the tour engine and
// the scripted engine.

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/launcher/program_paths.h"
#include "loader/crash_report.h"
#include "loader/game_folder.h"
#include "loader/game_thread.h"
#include "loader/run/game_run.h"
#include "loader/run_log.h"
#include "sys/platform.h"
#include "test_game.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: game_run_scenario <normal|call-missing|tour|scripted> <game folder>\n");
    return 2;
  }
  const std::string play = argv[1];
  if (play == "normal") {
    test_game::set_play(test_game::Play::Normal);
  } else if (play == "call-missing") {
    test_game::set_play(test_game::Play::CallMissing);
  } else if (play != "tour" && play != "scripted") {
    std::fprintf(stderr, "unknown play %s\n", play.c_str());
    return 2;
  }
  const std::filesystem::path folder = argv[2];

  // Outlives the game thread.
  static const test_game::TestGame game(play == "tour"       ? test_game::Engine::Tour
                                        : play == "scripted" ? test_game::Engine::Scripted
                                                             : test_game::Engine::Plain);
  loader::open_run_log_in(loader::run_log(), game.table.title, game.table.version,
                          {std::filesystem::current_path()}, host::program_stem());
  loader::install_crash_report(std::string(game.table.title));

  if (auto report = loader::check_game_folder(game.table, folder)) {
    std::fprintf(stderr, "%s\n", report->c_str());
    return 2;
  }
  loader::GameThread thread = loader::spawn_game_thread([folder] {
    loader::run_game(game.table, folder, {}, {2, 1}, "zyra2.exe +set test 1");
  });
  if (thread.wait() == loader::GameThreadEnd::Fatal) sys::exit_process(1);
  return 0;
}
