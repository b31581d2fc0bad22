// MPEG audio (MP3 streams, and the MPEG layer III content of a WAVE file),
// decoded by the platform's MPEG audio decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/audio/miles_state.h"

namespace host {

// Whether this build has an MP3 decoder.
bool can_decode_mp3();

// Interleaved float values with the channel count and rate of the stream;
// none unless there are channels, a rate and at least one value.
std::optional<SampleData> decode_mp3(std::span<const std::uint8_t> bytes);

}  // namespace host
