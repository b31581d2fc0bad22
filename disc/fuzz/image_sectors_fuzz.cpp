// The sector reader over every layout: the input picks the layout of the 16
// empty sectors put before it, a first sector, a byte count and read sizes;
// the rest is the stored image from sector 16 on. Every read is checked
// against the stored bytes themselves.
#include "image_fuzz_support.h"

namespace {

// The user data of logical sectors [first, first + sectors) straight from
// the stored bytes, or none where one lies past their end.
std::optional<fuzz::Bytes> expected(const fuzz::Bytes& stored, const disc::DiscImage& image, std::uint64_t first,
                                    std::uint64_t count) {
  fuzz::Bytes out;
  for (std::uint64_t sector = first; out.size() < count; ++sector) {
    const std::uint64_t at = sector * image.sector_size() + image.data_offset();
    if (at + disc::kSectorBytes > stored.size()) return std::nullopt;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(disc::kSectorBytes, count - out.size()));
    out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(at),
               stored.begin() + static_cast<std::ptrdiff_t>(at + take));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const fuzz::Layout layout = fuzz::kLayouts[input.byte() % 4];
  const std::uint64_t first = input.word();
  const std::uint64_t count = input.word() % (256u << 10);
  std::uint8_t read_sizes[4];
  for (std::uint8_t& r : read_sizes) r = input.byte();
  const std::size_t used = size - input.left();
  const fuzz::Bytes stored = fuzz::after_empty_sectors(layout.sector_size, data + used, size - used);

  auto opened = disc::disc_open_bytes(disc::image_bytes_in_memory(stored), "input");
  auto* image = std::get_if<disc::DiscImage>(&opened);
  if (!image) {
    fuzz::check(!fuzz::layout_of(stored), "a volume descriptor was not seen");
    return 0;
  }
  fuzz::check_layout(*image, stored);

  // Far sectors only make sense within a few of the image's end.
  const std::uint64_t sectors_stored = stored.size() / image->sector_size() + 2;
  const std::uint64_t start = first % sectors_stored;
  auto got = disc::disc_read_sectors(*image, start, count);
  const auto want = expected(stored, *image, start, count);
  if (want) {
    fuzz::check(std::holds_alternative<fuzz::Bytes>(got) && std::get<fuzz::Bytes>(got) == *want,
                "sectors read differ from the stored bytes");
  } else {
    fuzz::check(std::holds_alternative<std::string>(got), "sectors past the end were read");
  }
  fuzz::check(std::holds_alternative<std::string>(disc::disc_read_sectors(*image, first | (1ull << 62), 1)),
              "a sector far past the end was read");

  // A stream over the same sectors, with the chosen read sizes.
  disc::DiscFile file = disc::disc_open_file(std::move(*image), {"stream", start, count});
  fuzz::Bytes streamed, buffer(256 * 20);
  for (std::size_t turn = 0;; ++turn) {
    auto part = file.read(std::span(buffer.data(), 1 + read_sizes[turn % 4] * 20u));
    if (std::holds_alternative<std::string>(part)) {
      fuzz::check(!want, "a stream over readable sectors failed");
      return 0;
    }
    const std::size_t n = std::get<std::size_t>(part);
    if (n == 0) break;
    streamed.insert(streamed.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  fuzz::check(want && streamed == *want, "the stream differs from the stored bytes");
  return 0;
}
