// The registry file "recomp-registry.txt": what is read from it is written
// back the same way, and reading that back gives the same values.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/registry/registry.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  host::Registry registry;
  host::read_registry_text(text, registry);
  std::vector<std::string> left_out;
  const std::string written = host::registry_file_text(registry, &left_out);
  fuzz::check(left_out.empty(), "a name read from a line cannot be written as one");

  host::Registry again;
  host::read_registry_text(written, again);
  fuzz::check(again.values == registry.values, "the written file reads back as other values");
  fuzz::check(host::registry_file_text(again) == written, "writing the values again gives another file");

  for (const auto& [name, value] : registry.values)
    fuzz::check(host::lower_registry_name(name) == name, "a stored name that is not lower case");

  if (const auto bytes = host::decode_hex_pairs(text))
    fuzz::check(bytes->size() == text.size() / 2, "hex pairs decoded to the wrong length");
  return 0;
}
