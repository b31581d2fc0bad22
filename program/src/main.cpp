// The program's entry: start-up with Zyrander's game table.
#include "program/src/game_table.h"
#include "loader/start/program_start.h"
#include "sys/fatal.h"
#include "sys/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments = sys::command_line_arguments(argc, argv);
  sys::run_or_end_process([&] { loader::program_start(game::game_table(), std::move(arguments)); });
  // At once: threads the game started may still be running.
  sys::exit_process(0);
}
