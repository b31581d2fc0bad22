// Raw deflate: whatever zlib decodes, we decode to the same bytes; a
// decoded stream decodes again at exactly its size and fails one byte
// short; earlier output is never changed. The first input byte picks the
// bytes already in the output and the window.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "disc/src/lib/inflate.h"
#include "support/fuzz_support.h"

namespace {

constexpr std::size_t kLimit = 1 << 20;

// zlib's raw inflate: the bytes when the stream ends cleanly within kLimit.
bool zlib_inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.resize(kLimit + 1);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END && out.size() <= kLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::span<const std::uint8_t> stream(data + 1, size - 1);

  std::vector<std::uint8_t> before;
  for (std::size_t i = 0; i < std::size_t(choice & 0x3F) * 10; ++i) before.push_back(static_cast<std::uint8_t>(i * 7));
  const std::size_t window = (choice & 0x40) ? 32768 : (choice & 0x80) ? 5 : 0;

  std::vector<std::uint8_t> output = before;
  const auto error = disc::inflate_append(stream, kLimit, output, window);
  fuzz::check(output.size() >= before.size() && std::equal(before.begin(), before.end(), output.begin()),
              "bytes written before the call were changed");
  fuzz::check(output.size() - before.size() <= kLimit, "more bytes than the limit");
  if (error) {
    if (before.empty()) {
      std::vector<std::uint8_t> reference;
      fuzz::check(!zlib_inflate(stream.data(), stream.size(), reference), "zlib decodes a stream we refuse");
    }
    return 0;
  }

  const std::size_t produced = output.size() - before.size();
  if (before.empty()) {
    std::vector<std::uint8_t> reference;
    if (zlib_inflate(stream.data(), stream.size(), reference))
      fuzz::check(reference == output, "zlib decodes the stream to other bytes");
  }
  std::vector<std::uint8_t> again = before;
  fuzz::check(!disc::inflate_append(stream, produced, again, window) && again == output,
              "the stream does not decode again at exactly its size");
  if (produced > 0) {
    std::vector<std::uint8_t> short_output = before;
    fuzz::check(disc::inflate_append(stream, produced - 1, short_output, window).value_or("") ==
                    "deflate data is longer than it says",
                "one byte short of its size the stream still decodes");
  }
  return 0;
}
