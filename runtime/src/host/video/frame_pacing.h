// Frame pacing on the host state's clock.
//
// The frame limiter of the game's buffer swap (`pace_frames`): frames are
// due one period apart; a frame late by up to two periods keeps the rhythm
// but never banks more than half a period of credit; a frame later than that
// restarts the rhythm from now.
//
// The frame end of every drawing path (`frame_wait`): holds the game to the
// display (or to the limiter's period while the limiter is in use), then
// records the frame's time once, for the trace, the script's profile and the
// statistics overlay.
#pragma once

#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "host/video/video_state.h"

namespace host {

// The host state's limiter record.
struct FramePacing {
  std::optional<std::uint64_t> period_ns;  // of the last paced frame; none before the first
  std::uint64_t deadline_ns = 0;           // when the last paced frame was due
  bool skip_once = false;                  // the next call neither sleeps nor keeps the rhythm
};

}  // namespace host

namespace host::video {

// The buffer swap holds the game to this many frames a second.
inline constexpr double kGameFrameRate = 90.0;

// A limiter period this long past its deadline no longer sets the frame
// wait's period: the game has stopped drawing through the buffer swap.
inline constexpr std::uint64_t kPacerStaleNs = 250'000'000;

// The script keeps at most this many frame times.
inline constexpr std::size_t kScriptFrameTimeLimit = 65'536;

// One limiter step at `fps` frames a second: sleeps the game thread until
// the frame is due (counted in `time_asleep`). A rate that is not above 0
// changes nothing.
void pace_frames(::HostState& host, double fps);

// The frame period of the display the window is on: 1 / refresh rate, in
// single precision as SDL reports the rate, for rates of at least 24 Hz;
// 16,667,000 ns without a window, without a mode or for a lower or unknown
// rate.
std::uint64_t display_frame_period_ns(const VideoState* video);

// Ends one guest frame: waits for its slot, then records its time (the
// "frames" trace line, the script's frame list, the overlay's ring).
void frame_wait(cpu::MachineState& m);

}  // namespace host::video
