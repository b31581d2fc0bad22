// Glide's buffer clear and buffer swap. The swap ends a Glide frame: the
// back buffer becomes the shown one, the frame's bookkeeping closes, and
// the host's frame end runs (pacing, then the event pump, which presents).
#pragma once

#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"
#include "host/script/script_state.h"

namespace host {

// Clears the back colour buffer to the low 24 bits of `colour` (when colour
// writes are on) and the depth values to the low 16 bits of `depth`, 0xFFFF
// being the farthest (when depth writes are on). `alpha` is ignored.
std::uint32_t gr_buffer_clear(cpu::MachineState& m, std::uint32_t colour, std::uint32_t alpha, std::uint32_t depth);

// The interval is ignored; the frame end runs whether or not Glide is open.
std::uint32_t gr_buffer_swap(cpu::MachineState& m, std::uint32_t swap_interval);

// What the script's frame-rate step reads while Glide is open (none while
// closed): the swaps, and the statistics since the last reading, which the
// reading sets back to 0.
std::optional<GlideFigures> take_glide_figures(::HostState& host);

}  // namespace host
