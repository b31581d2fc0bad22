// Where the game's files are: the game folder when the command line names
// none, a file under a folder whose names may differ in case from the game
// table's, and whether a folder holds every module file in a supported
// version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/game_table.h"

namespace loader {

// Follows `relative_path` ("/"-separated) down from `folder`, taking at each
// level the first entry, in the order the system lists them, whose name
// equals the piece with ASCII letters compared without regard to case. The
// full path as spelled on disk, or none. An empty piece never matches.
std::optional<std::filesystem::path> find_file_nocase(const std::filesystem::path& folder,
                                                      std::string_view relative_path);

// The places a game folder is looked for, in order: "game", "game" beside
// the running program, "game" in the base folder, ".", the running
// program's folder. Places whose base is unknown are left out.
std::vector<std::filesystem::path> game_folder_candidates(
    const std::optional<std::filesystem::path>& program_folder,
    const std::optional<std::filesystem::path>& base_folder);

// The first candidate that holds the game's executable, as text; "game"
// when none does.
std::string discover_game_folder_among(const GameTable& game,
                                       std::span<const std::filesystem::path> candidates);

// Discovery with the running program's folder from the system and the
// start-up's base folder (the launcher's override, else the program folder).
std::string discover_game_folder(const GameTable& game,
                                 const std::optional<std::filesystem::path>& base_folder);

// None when every module file is present, readable and in an accepted
// version; otherwise the report for the player, which names the missing
// files, those that can't be read (with the reason) and those of another
// version. Logs one "checked" line per file content (or reason it can't be
// read) and place, once per process.
std::optional<std::string> check_game_folder(const GameTable& game,
                                             const std::filesystem::path& folder);

// Writes "checked <path> (<found>): <size> bytes, sha256 <digest>, <verdict>"
// to the run log the first time this found path and digest are seen.
void log_module_check(const ModuleFileEntry& entry, std::string_view found_path,
                      std::uint64_t size, std::string_view digest);

// Writes "checked <path> (<found>): can't be read: <reason>" to the run log
// the first time this found path and reason are seen.
void log_unreadable_module(const ModuleFileEntry& entry, std::string_view found_path, std::string_view reason);

// True when `digest` is one of the entry's blank-separated accepted digests.
bool digest_accepted(const ModuleFileEntry& entry, std::string_view digest);

// The whole content of a regular file, or none with a few words on why in
// `error`. Anything but a regular file (a folder, a named pipe, a device)
// is refused without being read or waited on.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                         std::string* error);

}  // namespace loader
