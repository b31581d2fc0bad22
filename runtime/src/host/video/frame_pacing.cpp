#include "host/video/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/mod/clock.h"
#include "host/script/script_state.h"

namespace host::video {

namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

// A duration as single-precision seconds, the way the frame records keep it.
float seconds_f32(std::uint64_t ns) {
  return static_cast<float>(ns % kNsPerSecond) / 1e9f + static_cast<float>(ns / kNsPerSecond);
}

std::uint64_t ns_from_seconds(float seconds) {
  return static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(seconds) * 1e9));
}

std::uint64_t later_or_zero(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

}  // namespace

void pace_frames(::HostState& host, double fps) {
  if (!(fps > 0.0)) return;
  FramePacing& pacing = host.frame_pacing.ensure();
  Clock& clock = *host.clock;
  const auto period = static_cast<std::uint64_t>(std::llround(1e9 / fps));
  const bool rhythm = pacing.period_ns.has_value() && !pacing.skip_once;
  const std::uint64_t previous = pacing.period_ns.value_or(0);

  if (rhythm) {
    const std::uint64_t target = pacing.deadline_ns + std::min(period, previous);
    const std::uint64_t before = clock.monotonic_ns();
    if (target > before) sleep_game_thread(host, target - before);
  }

  const std::uint64_t now = clock.monotonic_ns();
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
  return ns_from_seconds(1.0f / mode->refresh_rate);
}

void frame_wait(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  Clock& clock = *host.clock;
  FramePacing& pacer = host.frame_pacing.ensure();
  VideoState* video = host.video.get();

  const std::uint64_t display_period = display_frame_period_ns(video);
  const bool vsync = video && video->vsync;
  const std::uint64_t last_present = video ? video->last_present_ns : host.frame_end_ns;

  std::uint64_t period = display_period;
  if (pacer.period_ns && later_or_zero(clock.monotonic_ns(), pacer.deadline_ns) < kPacerStaleNs)
    period = *pacer.period_ns;
  pacer.skip_once = true;

  std::uint64_t deadline = 0;
  if (vsync) {
    // Half a display period after the last present, but never much sooner
    // than a period after the previous deadline, so a fast guest settles at
    // one frame per refresh instead of drifting into the next one.
    const std::uint64_t after_present = last_present + later_or_zero(period, display_period / 2);
    const std::uint64_t after_previous = host.frame_deadline_ns + ns_from_seconds(seconds_f32(period) * 0.9f);
    deadline = std::max(after_present, after_previous);
  } else {
    deadline = host.frame_end_ns + period;
  }

  const std::uint64_t before = clock.monotonic_ns();
  if (deadline > before) sleep_game_thread(host, deadline - before);
  host.frame_deadline_ns = deadline;

  const std::uint64_t now = clock.monotonic_ns();
  const std::uint64_t frame_ns = later_or_zero(now, host.frame_end_ns);
  host.frame_end_ns = now;

  if (m.import_filter == "frames") {
    const double ms = (static_cast<double>(frame_ns / kNsPerSecond) +
                       static_cast<double>(frame_ns % kNsPerSecond) / 1e9) * 1000.0;
    std::printf("frame took %.1f ms\n", ms);
  }
  const float ms = seconds_f32(frame_ns) * 1000.0f;
  if (script_steps_left(host) && host.script->frame_times.size() < kScriptFrameTimeLimit)
    host.script->frame_times.push_back(ms);
  if (video) push_frame_time(*video, ms);
}

}  // namespace host::video
