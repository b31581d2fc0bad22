// The languages a disc image holds: the image read from memory, its files
// listed, and the language table's packs found among them; and pack codes,
// which become paths only when they are plain letters and digits.
#include <cstdint>

#include "disc/src/lib/disc.h"
#include "host/language_pack/language_pack.h"
#include "support/fuzz_support.h"

namespace {

bool lower_equal(std::string_view a, std::string_view b) { return host::codes_equal(a, b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16));
  if (host::is_usable_language_code(text))
    for (char c : text)
      fuzz::check(c != '/' && c != '\\' && c != '.' && c != ':', "a code that can leave its folder");

  auto opened = disc::disc_open_bytes(disc::image_bytes_in_memory({data, data + size}), "fuzz");
  auto* image = std::get_if<disc::DiscImage>(&opened);
  if (!image) return 0;
  std::vector<std::string> paths;
  for (const disc::DiscEntry& entry : disc::disc_list_files(*image)) paths.push_back(entry.path);
  const std::vector<std::string> codes = host::languages_in_listing(paths);
  std::size_t row = 0;
  for (const std::string& code : codes) {
    // In table order, each once, each with its pack listed.
    while (row < std::size(host::LANGUAGE_PACKS) && host::LANGUAGE_PACKS[row].code != code) ++row;
    fuzz::check(row < std::size(host::LANGUAGE_PACKS), "a code out of the table or out of its order");
    ++row;
    bool listed = false;
    for (const std::string& path : paths) listed = listed || lower_equal(path, host::language_pack_path_on_cd(code));
    fuzz::check(listed, "a language whose pack is not listed");
  }
  return 0;
}
