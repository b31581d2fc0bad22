// The ISO 9660 file system of an image in 2,048-byte sectors: the input is
// the image from its volume descriptor (sector 16) on. The bytes may show a
// volume descriptor for a raw layout too, and then open with it.
#include "image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Bytes stored = fuzz::after_empty_sectors(2048, data, size);
  auto opened = disc::disc_open_bytes(disc::image_bytes_in_memory(stored), "input");
  if (auto* image = std::get_if<disc::DiscImage>(&opened)) {
    fuzz::check_layout(*image, stored);
    fuzz::check_image(*image);
  } else {
    fuzz::check(std::get<std::string>(opened) == "input isn't a CD image this can read", "an unexpected message");
    fuzz::check(!fuzz::layout_of(stored), "a volume descriptor was not seen");
  }
  return 0;
}
