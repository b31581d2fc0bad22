// MDF images: the input is the image's raw 2,352-byte sectors (Mode 1 or
// Mode 2) from sector 16 on, opened from a file as the user picks it.
#include "image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = fuzz::temporary_folder() / "game.mdf";
  const fuzz::Bytes image = fuzz::after_empty_sectors(2352, data, size);
  fuzz::write_file(path, image);
  auto opened = disc::disc_open_image(path);
  if (auto* disc_image = std::get_if<disc::DiscImage>(&opened)) {
    fuzz::check(disc_image->sector_size() == 2352, "raw sectors read as another size");
    fuzz::check_layout(*disc_image, image);
    fuzz::check_image(*disc_image);
  } else {
    fuzz::check(!fuzz::layout_of(image), "a volume descriptor was not seen");
  }
  return 0;
}
