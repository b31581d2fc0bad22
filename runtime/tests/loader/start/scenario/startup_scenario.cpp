// The program with the game run's test game in place of Zyrander's table:
// the test game's modules and translated stand-ins, with Zyrander's
// command line and a resolution option. Arguments go to start-up as the
// program's would; STARTUP_SCENARIO_PLAY=call-missing makes the game call
// an import the runtime lacks; STARTUP_SCENARIO_SDL names an SDL3 to load
// first, so that opening SDL3 by name finds it.

#include <cstdio>
#include <string>
#include <vector>

#include "loader/start/program_start.h"
#include "sys/fatal.h"
#include "sys/platform.h"
#include "test_game.h"

namespace {

constexpr std::string_view kCommandLine =
    "zyra2.exe +set r_mode -1 +set r_customwidth {desktop-width} +set r_customheight {desktop-height} "
    "+set com_maxfps 0 +set in_mouse -1 +set in_joystick 1 +exec zyra2-native-pad.cfg";
constexpr std::string_view kOnOff[] = {"off", "on", "more"};
constexpr std::string_view kResolution[] = {"Screen", "1280 x 720", "1600 x 900", "1920 x 1080"};
constexpr loader::PatchOption kPatchOptions[] = {
    {"hor_plus", "Field of view", kOnOff, 2, 0, 0},
    {"resolution", "Resolution", kResolution, 0, 0, 0},
};

}  // namespace

int main(int argc, char** argv) {
  if (auto play = sys::environment("STARTUP_SCENARIO_PLAY"); play && *play == "call-missing")
    test_game::set_play(test_game::Play::CallMissing);
  if (auto sdl = sys::environment("STARTUP_SCENARIO_SDL"); sdl && !sys::open_library(sdl->c_str())) {
    std::fprintf(stderr, "can't load %s\n", sdl->c_str());
    return 2;
  }
  static const test_game::TestGame game;  // outlives the game thread
  static loader::GameTable table = game.table;
  table.command_line = kCommandLine;
  table.patch_options = kPatchOptions;

  std::vector<std::string> arguments = sys::command_line_arguments(argc, argv);
  sys::run_or_end_process([&] { loader::program_start(table, std::move(arguments)); });
  sys::exit_process(0);
}
