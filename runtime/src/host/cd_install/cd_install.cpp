#include "host/cd_install/cd_install.h"

namespace host {

namespace {
std::string text_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
}  // namespace

bool cd_needs_patch(const GameCd& cd) {
  for (const CdProgramFile& file : cd.program_files)
    if (!file.at_patch_level) return true;
  return false;
}

CdProbe probe_game_cd(const loader::GameTable&, const std::filesystem::path&) { return NotGameCd{}; }

std::variant<PatchArchive, std::string> read_patch_archive(const loader::GameTable&,
                                                           const std::filesystem::path& path) {
  return text_of(path) + " can't be used: patch archives can't be read yet";
}

std::optional<std::string> install_game_from_cd(const loader::GameTable&, const GameCd& cd, const PatchArchive*,
                                                std::string_view, const std::filesystem::path&,
                                                const disc::Progress&) {
  return "Installing from " + text_of(cd.path) + " isn't possible yet";
}

}  // namespace host
