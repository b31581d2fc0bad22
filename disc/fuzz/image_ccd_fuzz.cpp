// CCD/IMG images: the input is the IMG's raw 2,352-byte sectors from sector
// 16 on. The image is opened by its CCD file and unpacked into a folder;
// nothing may be written outside it.
#include "image_fuzz_support.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = fuzz::fresh_folder("ccd");
  const fuzz::Bytes image = fuzz::after_empty_sectors(2352, data, size);
  fuzz::write_file(folder / "game.img", image);
  fuzz::write_file(folder / "game.ccd", "[CloneCD]\nVersion=3\n");

  auto opened = disc::disc_open_image(folder / "game.ccd");
  if (!std::holds_alternative<disc::DiscImage>(opened)) {
    fuzz::check(!fuzz::layout_of(image), "a volume descriptor was not seen");
    return 0;
  }
  fuzz::check_layout(std::get<disc::DiscImage>(opened), image);
  const disc::IsoListing listing = fuzz::check_image(std::get<disc::DiscImage>(opened));
  std::uint64_t total = 0;
  for (const disc::DiscEntry& entry : listing.files) total += entry.size;
  if (total > (8u << 20)) return 0;  // unpacking that much is slow, not more telling

  const auto failure = disc::disc_unpack(folder / "game.ccd", folder / "out", {});
  fuzz::check(!failure || failure->starts_with("The image ends early or can't be read at ") ||
                  failure->starts_with("The disc couldn't be unpacked into "),
              "an unexpected unpacking message");
  fuzz::check(failure || !listing.left_out, "a disc with folders left out was unpacked as whole");
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    fuzz::check(name == "game.img" || name == "game.ccd" || name == "out" || name == "out.unpacking",
                "unpacking wrote beside its folder");
  }
  const fs::path written = fs::exists(folder / "out") ? folder / "out" : folder / "out.unpacking";
  if (!fs::exists(written)) return 0;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(written)) {
    fuzz::check(!entry.is_symlink(), "unpacking made a link");
    if (entry.is_regular_file()) ++files;
  }
  if (!failure) fuzz::check(files <= listing.files.size(), "more files unpacked than listed");
  return 0;
}
