// InstallShield 6 setups: the input is a u32 length, that many bytes of
// header file, and the rest as the cabinet volume. Reading and extracting
// never fault; names are safe and extracted files have their stated size.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "disc/src/lib/installshield.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::size_t header_size = input.word();
  const std::string header = input.bytes(header_size);
  const std::string volume = input.rest();
  const auto as_bytes = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };

  const auto read = disc::setup_read_header(as_bytes(header));
  const auto* entries = std::get_if<std::vector<disc::SetupFileEntry>>(&read);
  if (!entries) return 0;
  for (std::size_t i = 0; i < entries->size() && i < 16; ++i) {
    const disc::SetupFileEntry& entry = (*entries)[i];
    fuzz::check(!entry.name.empty() && entry.name != ".." && fuzz::is_valid_utf8(entry.name) &&
                    entry.name.find_first_of("/\\:") == std::string::npos,
                "a name that isn't safe");
    // A hostile size may ask for 64 MiB; the harness keeps its runs short.
    if (entry.expanded_size > (std::uint64_t(1) << 22)) continue;
    const auto file = disc::setup_extract_file(entry, as_bytes(volume));
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&file))
      fuzz::check(bytes->size() == entry.expanded_size, "a file of another size than its record says");
  }
  return 0;
}
