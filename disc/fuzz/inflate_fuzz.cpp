// Raw deflate: whatever zlib decodes, we decode to the same bytes; a
// decoded stream decodes again at exactly its size and fails one byte
// short; earlier output is never changed. The first input byte picks the
// bytes already in the output and the window.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disc/src/lib/inflate.h"
#include "support/fuzz_support.h"

namespace {

constexpr std::size_t kLimit = 1 << 20;

// zlib's raw inflate: the bytes when the stream ends cleanly within kLimit.
// The buffer is made once: clearing a fresh megabyte each run would be most
// of the run.
std::optional<std::span<const std::uint8_t>> zlib_inflate(std::span<const std::uint8_t> stream) {
  static std::vector<std::uint8_t> buffer(kLimit + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = buffer.data();
  z.avail_out = static_cast<uInt>(buffer.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t produced = z.total_out;
  inflateEnd(&z);
  if (status != Z_STREAM_END || produced > kLimit) return std::nullopt;
  return std::span<const std::uint8_t>(buffer.data(), produced);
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
    if (before.empty()) fuzz::check(!zlib_inflate(stream), "zlib decodes a stream we refuse");
    return 0;
  }

  const std::size_t produced = output.size() - before.size();
  if (before.empty())
    if (const auto reference = zlib_inflate(stream))
      fuzz::check(std::equal(reference->begin(), reference->end(), output.begin(), output.end()),
                  "zlib decodes the stream to other bytes");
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
