// Sound images as the engine hands them to Miles samples (WAVE and MP3 are
// outside input): decoding never faults or hangs, and a result has
// channels and a rate.
#include <cmath>
#include <cstdint>
#include <span>

#include "host/audio/miles_decoding.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = host::decode_sound_image(std::span<const std::uint8_t>(data, size));
  if (!decoded) return 0;
  fuzz::check(decoded->channels >= 1, "a decoded sound without channels");
  fuzz::check(decoded->rate > 0 && std::isfinite(decoded->rate), "a decoded sound without a rate");
  return 0;
}
