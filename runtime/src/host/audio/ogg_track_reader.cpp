#include "host/audio/ogg_track_reader.h"

#include <cmath>
#include <cstring>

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

std::uint32_t little_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

enum class HeaderCheck { NeedMore, Bad, Good };

// The decoder sizes its comment tables from counts in the comment header
// without checking them against the packet (a count of 2^29 + 1 allocates
// 8 bytes, then writes past them), so the header is checked first: every
// length it names must fit in what is left of its packet.
HeaderCheck check_comment_packet(const std::vector<std::uint8_t>& packet) {
  static constexpr std::uint8_t kComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
  if (packet.size() < sizeof kComment || std::memcmp(packet.data(), kComment, sizeof kComment) != 0)
    return HeaderCheck::Good;  // not a comment header: the decoder refuses it itself
  std::size_t at = sizeof kComment;
  auto next_length = [&](std::uint32_t& value) {
    if (packet.size() - at < 4) return false;
    value = little_u32(packet.data() + at);
    at += 4;
    return true;
  };
  std::uint32_t vendor = 0, comments = 0;
  if (!next_length(vendor) || vendor > packet.size() - at) return HeaderCheck::Bad;
  at += vendor;
  if (!next_length(comments) || comments > (packet.size() - at) / 4) return HeaderCheck::Bad;
  for (std::uint32_t i = 0; i < comments; ++i) {
    std::uint32_t length = 0;
    if (!next_length(length) || length > packet.size() - at) return HeaderCheck::Bad;
    at += length;
  }
  return HeaderCheck::Good;
}

// Finds the second packet of the stream (the comment header) in the Ogg
// pages at the start of `bytes` and checks it.
HeaderCheck check_headers(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::uint8_t> packet;
  int packets = 0;
  std::size_t at = 0;
  while (size - at >= 27) {
    const std::uint8_t* page = bytes + at;
    if (std::memcmp(page, "OggS", 4) != 0) return HeaderCheck::Bad;
    const std::size_t segments = page[26];
    if (size - at < 27 + segments) return HeaderCheck::NeedMore;
    std::size_t body = 0;
    for (std::size_t s = 0; s < segments; ++s) body += page[27 + s];
    if (size - at - 27 - segments < body) return HeaderCheck::NeedMore;
    const std::uint8_t* data = page + 27 + segments;
    for (std::size_t s = 0; s < segments; ++s) {
      const std::size_t length = page[27 + s];
      if (packets == 1) packet.insert(packet.end(), data, data + length);
      data += length;
      if (length < 255 && ++packets == 2) return check_comment_packet(packet);
    }
    at += 27 + segments + body;
  }
  return HeaderCheck::NeedMore;
}

}  // namespace

std::unique_ptr<OggTrackReader> OggTrackReader::open(std::unique_ptr<ByteSource> source) {
  std::unique_ptr<OggTrackReader> reader(new OggTrackReader(std::move(source)));
  // The decoder wants the headers whole: offer it more until it has them.
  while (reader->vorbis_ == nullptr) {
    if (!reader->read_more()) return nullptr;
    const HeaderCheck check = check_headers(reader->unread(), static_cast<std::size_t>(reader->unread_size()));
    if (check == HeaderCheck::Bad) return nullptr;
    if (check == HeaderCheck::NeedMore) continue;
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
