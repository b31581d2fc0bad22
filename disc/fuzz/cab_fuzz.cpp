// Cabinets anywhere in the input: reading never faults; names are UTF-8
// base names and the files fit the 64 MiB the cabinet may unpack to.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "disc/src/lib/cab_archive.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const disc::CabResult result = disc::cab_read_files(std::span<const std::uint8_t>(data, size));
  const auto* files = std::get_if<std::vector<disc::CabFile>>(&result);
  if (!files) return 0;
  fuzz::check(files->size() <= 4096, "more files than a cabinet may list");
  for (const disc::CabFile& file : *files) {
    fuzz::check(fuzz::is_valid_utf8(file.name), "a name that is not UTF-8");
    fuzz::check(file.name.find_first_of("/\\") == std::string::npos, "a name with a separator");
    // Files may share a folder's bytes, so only each one is bounded.
    fuzz::check(file.data.size() <= 67108864, "a file past 64 MiB");
  }
  return 0;
}
