// Reads the game's module files, in game table order, as images placed at
// the table's bases.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "loader/game_table.h"
#include "pe/loaded_module.h"

namespace loader {

// The run stops with "<relative path> is missing from <game folder>",
// "a game file can't be read: <why>" (also for a folder, a named pipe or
// a device in its place) or "a game file isn't a 32-bit Windows program"
// (also for an image that would cover another's addresses).
std::vector<pe::LoadedModule> load_game_modules(std::span<const ModuleFileEntry> modules,
                                                const std::filesystem::path& game_folder);

}  // namespace loader
