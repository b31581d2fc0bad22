// MPEG audio (layer III, "MP3") decoded to interleaved floats: by libmpg123
// on POSIX systems and by the system's own MP3 codec (the audio compression
// manager) on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sys {

struct DecodedAudio {
  std::vector<float> values;  // interleaved, nominally -1 .. 1
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;  // frames a second
};

// Whether this system can decode MPEG audio at all.
bool can_decode_mpeg_audio();

// The whole stream decoded; damaged frames are skipped where the decoder
// can find the next one, and decoding ends at the first error it can't get
// past. None when nothing decodes.
std::optional<DecodedAudio> decode_mpeg_audio(std::span<const std::uint8_t> bytes);

}  // namespace sys
