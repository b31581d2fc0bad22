#include "host/video/frame_pacing.h"

#include <algorithm>
#include <cmath>

namespace host::video {

void pace_frames(FramePacing& pacing, double fps, const Clock& clock, double& time_asleep) {
  if (!(fps > 0.0)) return;
  const auto period = static_cast<std::uint64_t>(std::llround(1e9 / fps));
  const bool rhythm = pacing.period_ns.has_value() && !pacing.skip_once;
  const std::uint64_t previous = pacing.period_ns.value_or(0);

  if (rhythm) {
    const std::uint64_t target = pacing.deadline_ns + std::min(period, previous);
    const std::uint64_t before = clock.now_ns();
    if (target > before) {
      clock.sleep_ns(target - before);
      const std::uint64_t after = clock.now_ns();
      time_asleep += double(after - before) / 1e9;
    }
  }

  const std::uint64_t now = clock.now_ns();
  std::uint64_t deadline = now;
  if (rhythm && now < pacing.deadline_ns + 2 * previous) {
    const std::uint64_t half = period / 2;
    const std::uint64_t credit_floor = now > half ? now - half : 0;
    deadline = std::max(pacing.deadline_ns + previous, credit_floor);
  }
  pacing.period_ns = period;
  pacing.deadline_ns = deadline;
  pacing.skip_once = false;
}

std::uint64_t display_frame_period_ns(const VideoState* video) {
  constexpr std::uint64_t kFallback = 16'667'000;
  if (!video) return kFallback;
  const sdl3::SDL_DisplayMode* mode =
      video->sdl.SDL_GetCurrentDisplayMode(video->sdl.SDL_GetDisplayForWindow(video->window));
  if (!mode || !(mode->refresh_rate >= 24.0f)) return kFallback;
  const float seconds = 1.0f / mode->refresh_rate;
  return static_cast<std::uint64_t>(std::nearbyint(double(seconds) * 1e9));
}

}  // namespace host::video
