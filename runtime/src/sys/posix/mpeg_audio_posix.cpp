#include "sys/mpeg_audio.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace sys {

namespace {

// The decoder reads the image in pieces of this size, as a read-ahead
// buffer would.
constexpr std::size_t kReadAhead = 64 * 1024;

struct HandleDeleter {
  void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Floats when the library's build offers them, 16-bit integers otherwise.
bool choose_output_format(mpg123_handle* handle) {
  if (mpg123_format_none(handle) != MPG123_OK) return false;
  const int channels = MPG123_MONO | MPG123_STEREO;
  if (mpg123_format2(handle, 0, channels, MPG123_ENC_FLOAT_32) == MPG123_OK &&
      mpg123_format_support(handle, 44100, MPG123_ENC_FLOAT_32) != 0)
    return true;
  return mpg123_format2(handle, 0, channels, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

void append_block(const unsigned char* audio, std::size_t bytes, int encoding, std::vector<float>& values) {
  if (encoding == MPG123_ENC_FLOAT_32) {
    const std::size_t count = bytes / sizeof(float);
    const std::size_t at = values.size();
    values.resize(at + count);
    std::memcpy(values.data() + at, audio, count * sizeof(float));
  } else if (encoding == MPG123_ENC_SIGNED_16) {
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      std::int16_t v;
      std::memcpy(&v, audio + i, 2);
      values.push_back(static_cast<float>(v) / 32768.0f);
    }
  }
}

}  // namespace

bool can_decode_mpeg_audio() { return true; }

std::optional<DecodedAudio> decode_mpeg_audio(std::span<const std::uint8_t> bytes) {
  Mpg123Handle handle(mpg123_new(nullptr, nullptr));
  if (!handle) return std::nullopt;
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (!choose_output_format(handle.get()) || mpg123_open_feed(handle.get()) != MPG123_OK) return std::nullopt;

  DecodedAudio data;
  int encoding = 0;
  std::size_t fed = 0;
  for (;;) {
    off_t frame_number = 0;
    unsigned char* audio = nullptr;
    std::size_t produced = 0;
    const int result = mpg123_decode_frame(handle.get(), &frame_number, &audio, &produced);
    if (result == MPG123_NEED_MORE) {
      if (fed == bytes.size()) break;  // the stream ends with the image
      const std::size_t piece = std::min(kReadAhead, bytes.size() - fed);
      if (mpg123_feed(handle.get(), bytes.data() + fed, piece) != MPG123_OK) break;
      fed += piece;
      continue;
    }
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK) break;
      data.rate = static_cast<std::uint32_t>(std::max(rate, 0L));
      data.channels = static_cast<std::uint32_t>(std::max(channels, 0));
      continue;
    }
    // Damaged frames are skipped by the library itself (it resynchronises);
    // whatever it reports as an error ends the stream.
    if (result != MPG123_OK) break;
    if (audio != nullptr && produced > 0) append_block(audio, produced, encoding, data.values);
  }
  if (data.channels == 0 || data.rate == 0 || data.values.empty()) return std::nullopt;
  return data;
}

}  // namespace sys

