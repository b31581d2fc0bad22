// Installing the game from its CD: recognising the CD, reading the patch
// archive and building a game folder from them. The CD's setup is not read
// yet: until it is, no folder is the game's CD.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disc/src/lib/disc.h"

namespace loader {
struct GameTable;
}

namespace host {

// One program file of the CD's setup and whether it is already the
// patch 1.02 version.
struct CdProgramFile {
  std::string path;
  bool at_patch_level = false;
};

// The game's CD as the installer needs it.
struct GameCd {
  std::filesystem::path path;
  std::vector<CdProgramFile> program_files;
};

// True when some program file of the CD is not version 1.02.
bool cd_needs_patch(const GameCd& cd);

struct NotGameCd {};
// Not the game's CD, a failure text, or the CD. Reads only.
using CdProbe = std::variant<NotGameCd, std::string, GameCd>;
CdProbe probe_game_cd(const loader::GameTable& game, const std::filesystem::path& folder);

// The usable contents of the UK patch archive.
struct PatchArchive {};
std::variant<PatchArchive, std::string> read_patch_archive(const loader::GameTable& game,
                                                           const std::filesystem::path& path);

// Creates `target` (which does not exist yet) and installs the game into it
// from the CD, with the patch when given. None, or a failure text.
std::optional<std::string> install_game_from_cd(const loader::GameTable& game, const GameCd& cd,
                                                const PatchArchive* patch, std::string_view language_pack,
                                                const std::filesystem::path& target,
                                                const disc::Progress& progress);

}  // namespace host
