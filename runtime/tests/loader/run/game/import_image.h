// Executables for the test game's engines: an image whose import directory
// names its libraries and functions, with the lookup and address tables
// filled alike, as a linker leaves them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace test_game {

struct ImportedLibrary {
  std::string_view dll;
  std::vector<std::string_view> functions;
};

// Where the import directory's parts go in the image.
struct ImportLayout {
  std::uint32_t base = 0x400000, size = 0x8000;
  std::uint32_t descriptors = 0x2000, lookup = 0x2100, slots = 0x2200, names = 0x2300;  // RVAs
};

std::vector<std::uint8_t> image_with_imports(std::span<const ImportedLibrary> libraries,
                                             const ImportLayout& layout = {});

// The guest address of a function's import slot; the run stops when the
// image imports no such function.
std::uint32_t import_slot(std::span<const ImportedLibrary> libraries, std::string_view function,
                          const ImportLayout& layout = {});

}  // namespace test_game
