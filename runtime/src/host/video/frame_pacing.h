// The frame limiter of the game's buffer swap: frames are due one period
// apart; a frame late by up to two periods keeps the rhythm but never banks
// more than half a period of credit; a frame later than that restarts the
// rhythm from now.
#pragma once

#include <cstdint>
#include <optional>

#include "host/video/clock.h"
#include "host/video/video_state.h"

namespace host::video {

// The buffer swap holds the game to this many frames a second.
inline constexpr double kGameFrameRate = 90.0;

// The host state's pacing record.
struct FramePacing {
  std::optional<std::uint64_t> period_ns;  // of the last paced frame; none before the first
  std::uint64_t deadline_ns = 0;           // when the last paced frame was due
  bool skip_once = false;                  // the next call neither sleeps nor keeps the rhythm
};

// One pacing step at `fps` frames a second: sleeps until the frame is due and
// adds the measured sleep, in seconds, to `time_asleep`. A rate that is not
// above 0 changes nothing.
void pace_frames(FramePacing& pacing, double fps, const Clock& clock, double& time_asleep);

// The frame period of the display the window is on: 1 / refresh rate, in
// single precision as SDL reports the rate, for rates of at least 24 Hz;
// 16,667,000 ns without a window, without a mode or for a lower or unknown
// rate.
std::uint64_t display_frame_period_ns(const VideoState* video);

}  // namespace host::video
