// What the script's steps print about pictures, sound and time: the colour
// count of a shot, the share of pixels that changed, the audio line and
// the frame-rate, profile and call-count reports. Lines without their line
// feed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/script/script_state.h"

namespace host {

// Distinct colours, counted up to 256 (256: that many or more).
std::uint32_t count_colours(std::span<const std::uint8_t> rgb);

// printf into a string, for the report lines.
std::string format_text(const char* pattern, ...);

// The fraction of pixels that differ; 1 for pictures of different sizes or
// without pixels.
double frame_difference(const RgbPicture& a, const RgbPicture& b);

// Samples playing (status 4) with sound data lasting more than 20 seconds.
std::uint32_t long_samples_playing(std::span<const MilesSampleFigures> samples);
std::string audio_line(const AudioFigures& audio);

// The span an fps report covers.
struct FpsSpan {
  std::uint64_t frames = 0;
  double seconds = 0.0;
  std::optional<GlideFigures> glide;
  double seconds_asleep = 0.0, seconds_presenting = 0.0;
  std::vector<float> intervals;  // ms between presented frames, in order
};
std::vector<std::string> fps_report(FpsSpan span);

// One import's time while profiling.
struct ImportTime {
  std::string name;  // "library!function"
  std::uint64_t calls = 0, ns = 0;
};
// `times` in the order collected; the largest 15 totals are listed.
std::vector<std::string> profile_report(std::uint64_t frames, std::uint64_t total_ns, std::vector<ImportTime> times);

// The call counts of the 16 MiB from `base`, by address, shown at their
// offset from 0x400000.
std::vector<std::string> hit_report(const std::unordered_map<std::uint32_t, std::uint64_t>& counts,
                                    std::uint32_t base);

}  // namespace host
