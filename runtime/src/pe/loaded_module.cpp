#include "pe/loaded_module.h"

#include <algorithm>

#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace pe {

namespace {

constexpr const char* kNotAProgram = "a game file isn't a 32-bit Windows program";

std::string module_name(std::string_view relative_path) {
  const std::size_t slash = relative_path.rfind('/');
  std::string name(slash == std::string_view::npos ? relative_path
                                                   : relative_path.substr(slash + 1));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

LoadedModule load_module_image(std::string_view relative_path, std::span<const std::uint8_t> file,
                               std::uint64_t base) {
  // Guest addresses are 32-bit: an image that doesn't fit below 4 GiB at its
  // base would wrap its addresses onto other memory. The parser refuses a
  // larger SizeOfImage before it makes the image buffer.
  if (base >= sys::kGuestSpaceSize) sys::fatal_error(kNotAProgram);
  std::optional<PeImage> image = parse_pe_image(file, std::min(kLargestImage, sys::kGuestSpaceSize - base));
  if (!image) sys::fatal_error(kNotAProgram);
  rebase(*image, static_cast<std::uint32_t>(base));
  return LoadedModule{module_name(relative_path), std::move(*image)};
}

}  // namespace pe
