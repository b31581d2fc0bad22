// The body of the game thread: loads the game's modules, builds guest
// memory, the machine and the host state, maps and binds the modules and
// runs the engine's entry point. Returns when that entry point returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/mod/imports.h"
#include "loader/game_table.h"

namespace loader {

inline constexpr cpu::GuestAddress kGuestStackLimit = 0x6FC00000u;
inline constexpr cpu::GuestAddress kGuestStackBase = 0x70000000u;  // one past the top

// Libraries brought by a game whose entry points run before the
// executable's, in this order.
inline constexpr std::string_view kStartupLibraries[] = {"msvcrt.dll", "msvcirt.dll",
                                                         "corvellib.dll"};

// Every library the runtime answers imports of.
std::vector<host::ImportLibrary> runtime_import_libraries();

// `guest_flags`: one value per GuestFlagEntry of the table; `choice_indexes`:
// one chosen index per PatchOption; `command_text`: the guest command line.
// Any failure is a fatal error of the calling (game) thread.
void run_game(const GameTable& game, std::filesystem::path game_folder, std::vector<bool> guest_flags,
              std::vector<std::uint64_t> choice_indexes, std::string command_text);

}  // namespace loader
