// What the program runs on its main thread: the run log and crash report,
// the options, the launcher, the language pack, the guest command line,
// the game folder (installing the game first where needed), and then the
// game on its own thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/video/desktop_size.h"
#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace loader {

// `arguments`: the command line without the program's name. Returns when
// the game's entry point has returned (exit code 0); ends the process
// itself with 0 when the player closes the launcher and with 1 when the
// game can't start or its thread ended through a fatal error.
void program_start(const GameTable& game, std::vector<std::string> arguments);

// The width and height the "resolution" patch option chooses; none for
// "Screen" or a choice that gives no size.
std::optional<host::DesktopSize> custom_resolution(const GameTable& game,
                                                   std::span<const std::uint64_t> choice_indexes);

// The game's command line: the table's, with the chosen renderer's and
// language's words, the screen size in place of "{desktop-width}" and
// "{desktop-height}", and the game arguments at the end (in double quotes
// when they hold blanks or are empty, so each stays one word). `desktop_size`
// is asked only when the size is needed and no resolution is chosen.
std::string guest_command_text(const GameTable& game, const LaunchOptions& options,
                               std::span<const std::string> game_arguments,
                               const std::function<std::optional<host::DesktopSize>()>& desktop_size);

}  // namespace loader
