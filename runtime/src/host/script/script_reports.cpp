#include "host/script/script_reports.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

namespace host {

namespace {


// Shares of a span of `seconds`; a span of no length shares nothing.
double share(double part, double seconds) { return seconds > 0.0 ? part / seconds * 100.0 : 0.0; }

// IEEE total order as unsigned integers: negatives reversed below positives.
std::uint32_t total_order_key(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

std::string interval_line(std::vector<float> intervals) {
  std::sort(intervals.begin(), intervals.end(),
            [](float a, float b) { return total_order_key(a) < total_order_key(b); });
  const float last = static_cast<float>(intervals.size() - 1);
  const auto at = [&](float q) { return static_cast<double>(intervals[static_cast<std::size_t>(last * q)]); };
  return format_text("frames shown %.1f ms apart in the middle, 10%% to 90%% %.1f to %.1f, 1%% %.1f, longest %.1f",
                at(0.5f), at(0.1f), at(0.9f), at(0.99f), static_cast<double>(intervals.back()));
}

}  // namespace

std::string format_text(const char* pattern, ...) {
  va_list args, again;
  va_start(args, pattern);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, pattern, again);
  va_end(again);
  return text;
}

std::uint32_t count_colours(std::span<const std::uint8_t> rgb) {
  std::unordered_set<std::uint32_t> colours;
  for (std::size_t at = 0; at + 3 <= rgb.size() && colours.size() <= 255; at += 3)
    colours.insert(rgb[at] | rgb[at + 1] << 8 | rgb[at + 2] << 16);
  return static_cast<std::uint32_t>(colours.size());
}

double frame_difference(const RgbPicture& a, const RgbPicture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty() || a.rgb.size() != b.rgb.size()) return 1.0;
  const std::size_t pixels = a.rgb.size() / 3;
  if (pixels == 0) return 1.0;
  std::size_t differing = 0;
  for (std::size_t p = 0; p < pixels; ++p)
    differing += !std::equal(a.rgb.begin() + 3 * p, a.rgb.begin() + 3 * p + 3, b.rgb.begin() + 3 * p);
  return static_cast<double>(differing) / static_cast<double>(pixels);
}

std::uint32_t long_samples_playing(std::span<const MilesSampleFigures> samples) {
  std::uint32_t count = 0;
  for (const MilesSampleFigures& s : samples) {
    if (s.status != 4 || !s.data_bytes) continue;
    const std::uint64_t frames = *s.data_bytes / std::max<std::uint64_t>(s.bytes_per_frame, 1);
    count += static_cast<double>(frames) / s.rate > 20.0;
  }
  return count;
}

std::string audio_line(const AudioFigures& audio) {
  return format_text("sound peak %.3f, music peak %.3f, long Miles samples playing %u",
                static_cast<double>(audio.sound_peak), static_cast<double>(audio.music_peak),
                long_samples_playing(audio.samples));
}

std::vector<std::string> fps_report(FpsSpan span) {
  std::vector<std::string> lines;
  const double rate = span.seconds > 0.0 ? static_cast<double>(span.frames) / span.seconds : 0.0;
  lines.push_back(format_text("%.1f frames a second", rate));
  const double f = static_cast<double>(std::max<std::uint64_t>(span.frames, 1));
  if (const std::optional<GlideFigures>& glide = span.glide) {
    lines.push_back(format_text("%.0f%% of the time drawing, %.0f%% on 2D, %.1f 2D locks a frame",
                           share(glide->seconds_drawing, span.seconds), share(glide->seconds_2d, span.seconds),
                           glide->locks_2d / f));
    lines.push_back(format_text("longest frame %.0f ms", glide->longest_frame * 1000.0));
    if (const std::optional<GlideFigures::Card>& card = glide->card) {
      lines.push_back(format_text(
          "a frame on the card: %.0f draws (%.0f with the same settings as the one before), %.0f triangles, "
          "%.1f textures sent, %.0f KB sent, %.2f reads",
          card->draws / f, card->same_draws / f, card->triangles / f, card->textures_sent / f,
          static_cast<double>(card->bytes_sent) / 1024.0 / f, card->reads / f));
    }
  }
  lines.push_back(format_text("%.0f%% asleep, %.0f%% putting frames on screen", share(span.seconds_asleep, span.seconds),
                         share(span.seconds_presenting, span.seconds)));
  if (!span.intervals.empty()) lines.push_back(interval_line(std::move(span.intervals)));
  return lines;
}

std::vector<std::string> profile_report(std::uint64_t frames, std::uint64_t total_ns, std::vector<ImportTime> times) {
  frames = std::max<std::uint64_t>(frames, 1);
  std::stable_sort(times.begin(), times.end(), [](const ImportTime& a, const ImportTime& b) { return a.ns > b.ns; });
  std::uint64_t runtime_ns = 0;
  for (const ImportTime& t : times) runtime_ns += t.ns;
  const auto per_frame_ms = [&](std::uint64_t ns) { return static_cast<double>(ns) / static_cast<double>(frames) / 1e6; };
  std::vector<std::string> lines;
  lines.push_back(format_text("profile: %llu frames, %.2f ms a frame, %.2f ms of it in runtime calls, %.2f ms in game code",
                         static_cast<unsigned long long>(frames), per_frame_ms(total_ns), per_frame_ms(runtime_ns),
                         per_frame_ms(total_ns > runtime_ns ? total_ns - runtime_ns : 0)));
  for (std::size_t i = 0; i < times.size() && i < 15; ++i) {
    lines.push_back(format_text("profile: %9.3f ms/frame %8llu calls/frame %s", per_frame_ms(times[i].ns),
                           static_cast<unsigned long long>(times[i].calls / frames), times[i].name.c_str()));
  }
  return lines;
}

std::vector<std::string> hit_report(const std::unordered_map<std::uint32_t, std::uint64_t>& counts,
                                    std::uint32_t base) {
  const std::uint32_t end = base + 0x1000000u;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> hits;
  for (const auto& [address, count] : counts)
    if (address >= base && address < end) hits.emplace_back(address, count);
  std::sort(hits.begin(), hits.end());
  std::vector<std::string> lines;
  for (const auto& [address, count] : hits)
    lines.push_back(format_text("hit %06x %llu", address - base + 0x400000u, static_cast<unsigned long long>(count)));
  return lines;
}

}  // namespace host
