#include "host/audio/ogg_track_reader.h"

#include <cmath>

#define STB_VORBIS_HEADER_ONLY
#include "host/audio/stb_vorbis_settings.h"

namespace host {

namespace {

constexpr std::size_t kReadSize = 16 * 1024;
// Far beyond any real header or audio packet; unread bytes that grow past
// it mean a stream that never completes one.
constexpr std::size_t kLongestUnread = 4 * 1024 * 1024;

std::int16_t to_16_bit(float value) {
  if (!(value == value)) return 0;
  const float scaled = std::nearbyint(value * 32768.0f);
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(scaled);
}

}  // namespace

std::unique_ptr<OggTrackReader> OggTrackReader::open(std::unique_ptr<ByteSource> source) {
  std::unique_ptr<OggTrackReader> reader(new OggTrackReader(std::move(source)));
  // The decoder wants the headers whole: offer it more until it has them.
  while (reader->vorbis_ == nullptr) {
    if (!reader->read_more()) return nullptr;
    int used = 0, error = 0;
    reader->vorbis_ = stb_vorbis_open_pushdata(reader->unread(), reader->unread_size(), &used, &error, nullptr);
    if (reader->vorbis_ != nullptr) {
      reader->consume(used);
    } else if (error != VORBIS_need_more_data) {
      return nullptr;
    }
  }
  const stb_vorbis_info info = stb_vorbis_get_info(reader->vorbis_);
  if (info.channels < 1 || info.channels > 255) return nullptr;
  reader->channels_ = static_cast<std::uint32_t>(info.channels);
  reader->rate_ = info.sample_rate;
  return reader;
}

OggTrackReader::~OggTrackReader() {
  if (vorbis_ != nullptr) stb_vorbis_close(vorbis_);
}

bool OggTrackReader::read_more() {
  if (failed_) return false;
  // Drop what was used before growing.
  if (consumed_ > 0) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  if (bytes_.size() + kReadSize > kLongestUnread) return false;
  const std::size_t had = bytes_.size();
  bytes_.resize(had + kReadSize);
  const std::optional<std::size_t> got = source_->read(bytes_.data() + had, kReadSize);
  bytes_.resize(had + (got ? *got : 0));
  if (!got) failed_ = true;
  return got && *got > 0;
}

void OggTrackReader::consume(int count) {
  if (count > 0) consumed_ += static_cast<std::size_t>(count);
}

CdTrackDecoder::Packet OggTrackReader::next_packet(std::vector<std::int16_t>& samples) {
  samples.clear();
  for (;;) {
    if (unread_size() == 0 && !read_more()) return failed_ ? Packet::Error : Packet::End;
    int channels = 0, frames = 0;
    float** output = nullptr;
    const int used = stb_vorbis_decode_frame_pushdata(vorbis_, unread(), unread_size(), &channels, &output, &frames);
    if (used == 0 && frames == 0) {
      // The next packet is not whole yet.
      if (read_more()) continue;
      return failed_ ? Packet::Error : Packet::End;
    }
    consume(used);
    if (frames <= 0 || output == nullptr) return Packet::Samples;  // a packet without sound
    const auto count = static_cast<std::uint32_t>(channels);
    if (count != channels_) return Packet::Error;
    samples.resize(static_cast<std::size_t>(frames) * count);
    for (int f = 0; f < frames; ++f)
      for (std::uint32_t c = 0; c < count; ++c) samples[f * count + c] = to_16_bit(output[c][f]);
    return Packet::Samples;
  }
}

}  // namespace host
