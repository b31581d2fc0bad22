// The host event pump: on the game thread, at every message poll and at
// every frame end, the window system's events become guest input and the
// newest Glide or DirectDraw picture is shown.
#pragma once

#include <cstdint>

#include "cpu/machine_state.h"

namespace host {

// Frames stopped this long count as idle, and the window is repainted at
// most once a display period then.
inline constexpr std::uint64_t kIdleAfterNs = 50'000'000;
inline constexpr std::uint64_t kIdleRepaintNs = 16'667'000;

// Drains the window-system events into `translate_host_event`, mouse
// positions and motion in 640x480 guest units, then presents the emulated
// picture when it is new (or the window has been idle). Without a window
// it does nothing.
void pump_host_events(cpu::MachineState& m);

}  // namespace host
