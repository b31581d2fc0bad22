#include "host/audio/miles_mp3.h"

#include "sys/mpeg_audio.h"

namespace host {

bool can_decode_mp3() { return sys::can_decode_mpeg_audio(); }

std::optional<SampleData> decode_mp3(std::span<const std::uint8_t> bytes) {
  std::optional<sys::DecodedAudio> decoded = sys::decode_mpeg_audio(bytes);
  if (!decoded || decoded->channels == 0 || decoded->rate == 0 || decoded->values.empty()) return std::nullopt;
  SampleData data;
  data.values = std::move(decoded->values);
  data.channels = decoded->channels;
  data.rate = static_cast<double>(decoded->rate);
  return data;
}

}  // namespace host
