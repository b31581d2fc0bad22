// CD track files as the Ogg reader takes them, fed in pieces of any size:
// a stream is refused or read to its end, never a fault or a hang, and
// every packet holds whole frames.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/audio/ogg_track_reader.h"
#include "support/fuzz_support.h"

namespace {

class PieceSource final : public host::ByteSource {
 public:
  PieceSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  std::optional<std::size_t> read(std::uint8_t* buffer, std::size_t count) override {
    const std::size_t n = std::min({count, size_ - at_, piece_});
    std::copy_n(data_ + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0, piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks how much each read gives, so packets straddle reads.
  const std::size_t piece = std::size_t{data[0]} * 64 + 1;
  auto reader = host::OggTrackReader::open(std::make_unique<PieceSource>(data + 1, size - 1, piece));
  if (!reader) return 0;
  fuzz::check(reader->channels() >= 1 && reader->channels() <= 255, "a channel count out of range");
  std::vector<std::int16_t> samples;
  std::size_t packets = 0;
  while (reader->next_packet(samples) == host::CdTrackDecoder::Packet::Samples) {
    fuzz::check(samples.size() % reader->channels() == 0, "a packet of partial frames");
    fuzz::check(++packets <= size + 1, "more packets than bytes: the reader does not come to an end");
  }
  return 0;
}
