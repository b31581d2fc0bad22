// Language packs: another language's "pak1.pk3" for the run, from a disc
// or folder that holds packs. Preparing packs is not built yet: a pack
// that is asked for is not used, and start-up says why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Prepares the pack named by `language_pack` (from `language_disc`) for the
// run. None when no pack was asked for or the pack is in place; otherwise
// the reason it is not used. Never ends the program.
std::optional<std::string> prepare_language_pack(std::string_view language_disc, std::string_view language_pack,
                                                 const std::filesystem::path& base_folder);

}  // namespace host
