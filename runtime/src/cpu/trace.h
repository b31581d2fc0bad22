#pragma once

#include <string>

#include "cpu/machine_state.h"

namespace cpu {

// A trace argument: a value from 0x400000 to 0x6FFFFFFF is shown as the
// guest text it points to (first 80 characters), anything else in 0x-hex.
std::string format_trace_argument(const MachineState& m, std::uint32_t value);

}  // namespace cpu
