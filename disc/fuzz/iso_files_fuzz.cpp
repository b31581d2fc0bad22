// The ISO 9660 file system of an image in 2,048-byte sectors: the input is
// the image from its volume descriptor (sector 16) on.
#include "image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto opened = disc::disc_open_bytes(disc::image_bytes_in_memory(fuzz::after_empty_sectors(2048, data, size)), "input");
  if (auto* image = std::get_if<disc::DiscImage>(&opened)) {
    fuzz::check(image->sector_size() == 2048 && image->data_offset() == 0, "sectors of 2048 bytes read as another layout");
    fuzz::check_image(*image);
  } else {
    fuzz::check(std::get<std::string>(opened) == "input isn't a CD image this can read", "an unexpected message");
    fuzz::check(size < 2048 || std::string_view(reinterpret_cast<const char*>(data) + 1, 5) != "CD001",
                "a volume descriptor was not seen");
  }
  return 0;
}
