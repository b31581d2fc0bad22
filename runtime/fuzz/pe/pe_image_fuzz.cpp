// A module file of the game: parsed, moved to another base and back, and
// loaded the way the game run loads it.
#include <algorithm>
#include <cstdint>
#include <span>

#include "pe/loaded_module.h"
#include "pe/pe_image.h"
#include "support/fuzz_support.h"
#include "sys/fatal.h"

namespace {

// Two fix-ups closer than a word change the same bytes twice, and moving
// such an image there and back need not restore it.
bool fixups_apart(const pe::PeImage& image) {
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t address : image.relocations) offsets.push_back(address - image.base);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  for (std::size_t i = 1; i < offsets.size(); ++i)
    if (offsets[i] - offsets[i - 1] < 4) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::optional<pe::PeImage> parsed = pe::parse_pe_image(file);
  if (parsed) {
    const pe::PeImage& image = *parsed;
    // Names go on into logs and lookup tables as UTF-8 text.
    for (const pe::ImageExport& x : image.exports)
      if (x.name) fuzz::check(fuzz::is_valid_utf8(*x.name), "an export name that is not UTF-8");
    for (const pe::ImageImport& x : image.imports) {
      fuzz::check(fuzz::is_valid_utf8(x.dll), "an import's library name that is not UTF-8");
      if (x.name) fuzz::check(fuzz::is_valid_utf8(*x.name), "an import name that is not UTF-8");
    }

    // Moving the image away and back restores it when no fix-ups overlap.
    const std::uint32_t elsewhere = image.base ^ 0x10010000u;
    pe::PeImage moved = image;
    pe::rebase(moved, elsewhere);
    fuzz::check(moved.base == elsewhere, "rebase left the base");
    pe::rebase(moved, image.base);
    if (fixups_apart(image)) fuzz::check(moved == image, "moving there and back changed the image");
    fuzz::check(pe::images_overlap(image, image) == !image.bytes.empty(), "an image does not overlap itself");
  }

  // The game run's load at one of the module bases.
  for (const std::uint64_t base : {std::uint64_t{0x400000}, std::uint64_t{0xFFFF0000u}}) {
    try {
      const pe::LoadedModule module = pe::load_module_image("Zyra/ZIRUZ86.DLL", file, base);
      fuzz::check(parsed.has_value(), "loaded a file the parser refused");
      fuzz::check(module.name == "ziruz86.dll", "the module's name");
      fuzz::check(module.image.base == base, "the module's base");
      fuzz::check(base + module.image.bytes.size() <= 0x1'0000'0000ull, "the module reaches past 4 GiB");
    } catch (const sys::FatalError& error) {
      fuzz::check(std::string_view(error.message()) == "a game file isn't a 32-bit Windows program",
                  "an unexpected error loading the module");
    }
  }
  return 0;
}
