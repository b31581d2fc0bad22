// A module file of the game, parsed and moved to the base address the game
// table gives it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pe/pe_image.h"

namespace pe {

struct LoadedModule {
  std::string name;  // last component of the table's relative path, lower-cased
  PeImage image;
};

// Parses `file` (the whole content of the module file at `relative_path`,
// components separated by "/") and rebases it to `base`. The run stops with
// "a game file isn't a 32-bit Windows program" when the bytes are no 32-bit
// PE image or the image at `base` would reach past the 32-bit address space.
// Overlap with other modules is the caller's to check (images_overlap).
LoadedModule load_module_image(std::string_view relative_path, std::span<const std::uint8_t> file,
                               std::uint64_t base);

}  // namespace pe
