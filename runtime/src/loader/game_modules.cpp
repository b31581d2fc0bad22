#include "loader/game_modules.h"

#include <string>

#include "loader/game_folder.h"
#include "loader/path_text.h"
#include "sys/fatal.h"

namespace loader {

std::vector<pe::LoadedModule> load_game_modules(std::span<const ModuleFileEntry> modules,
                                                const std::filesystem::path& game_folder) {
  std::vector<pe::LoadedModule> loaded;
  loaded.reserve(modules.size());
  for (const ModuleFileEntry& entry : modules) {
    const std::optional<std::filesystem::path> found = find_file_nocase(game_folder, entry.path);
    if (!found) {
      sys::fatal_error(std::string(entry.path) + " is missing from " + path_text(game_folder));
    }
    std::string error;
    const std::optional<std::vector<std::uint8_t>> bytes = read_whole_file(*found, &error);
    if (!bytes) sys::fatal_error("a game file can't be read: " + error);
    pe::LoadedModule module = pe::load_module_image(entry.path, *bytes, entry.base);
    // Copied into guest memory one after another, overlapping images would
    // overwrite each other's code and data.
    for (const pe::LoadedModule& earlier : loaded) {
      if (pe::images_overlap(earlier.image, module.image))
        sys::fatal_error("a game file isn't a 32-bit Windows program");
    }
    loaded.push_back(std::move(module));
  }
  return loaded;
}

}  // namespace loader
