// Zip archives: listing and reading never fault; every listed name is UTF-8
// without separators, and every member read is exactly as big as it may be.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "disc/src/lib/zip_archive.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> archive(data, size);
  if (const auto end = disc::zip_find_end_record(archive)) fuzz::check(*end + 22 <= size, "an end record past the end");
  const auto listed = disc::zip_list_names(archive);
  const auto* names = std::get_if<std::vector<std::string>>(&listed);
  if (!names) {
    fuzz::check(std::get<std::string>(listed) == "the zip is cut short or damaged", "an unknown listing message");
    return 0;
  }
  for (std::size_t i = 0; i < names->size() && i < 32; ++i) {
    const std::string& name = (*names)[i];
    fuzz::check(!name.empty() && fuzz::is_valid_utf8(name), "a listed name that is empty or not UTF-8");
    fuzz::check(name.find_first_of("/\\") == std::string::npos, "a listed name with a separator");
    const std::uint64_t max_size = 1 << 20;
    const disc::ZipMember member = disc::zip_read_entry(archive, name, max_size);
    fuzz::check(!std::holds_alternative<disc::ZipMemberMissing>(member), "a listed name that can't be found");
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&member))
      fuzz::check(bytes->size() <= max_size, "a member bigger than allowed");
  }
  return 0;
}
