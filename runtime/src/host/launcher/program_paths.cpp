#include "host/launcher/program_paths.h"

#include "loader/path_text.h"
#include "sys/platform.h"

namespace host {

namespace {
std::optional<std::filesystem::path> parent_of(const std::string& file) {
  if (file.empty()) return std::nullopt;
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}
}  // namespace

std::optional<std::filesystem::path> program_folder() {
  if (auto appimage = sys::environment("APPIMAGE")) {
    if (auto folder = parent_of(*appimage)) return folder;
  }
  if (auto program = sys::running_program_path()) return parent_of(*program);
  return std::nullopt;
}

std::string program_stem() {
  if (auto program = sys::running_program_path()) {
    std::string stem = std::filesystem::path(*program).stem().string();
    if (!stem.empty()) return stem;
  }
  return "recomp";
}

std::optional<std::filesystem::path> per_user_data_folder(std::string_view app_name) {
  std::optional<std::filesystem::path> home = sys::user_data_home();
  if (!home) return std::nullopt;
  return *home / loader::path_from_text(kPerUserOrganisation) / loader::path_from_text(app_name);
}

}  // namespace host
