// The automation script's steps, run at the start of every guest message
// poll: all steps up to the next wait, or to the end of the script, in
// order, before the guest sees any message they queued. The steps inject
// input, read and write guest memory, save and compare pictures, report
// sound levels, the frame rate and a profile, and can end the process with
// the run's verdict. Game thread only; reports go to standard output.
#pragma once

#include <cstdint>
#include <optional>

#include "cpu/machine_state.h"

namespace host {

// The pump's first step: the due steps; ends the process (standard output
// flushed, no guest code run after) when a step says so.
void run_script(cpu::MachineState& m);

// The due steps. A quit, or a failed expect or changed check, stops the
// steps and gives the exit status the process is to end with (0 and 3).
std::optional<std::uint32_t> run_script_steps(cpu::MachineState& m);

// A gamepad axis: sticks 0 to 3 take the value; triggers 4 and 5 are
// pressed from 0.5 up and stay pressed down to 0.3; other axes nothing.
void set_pad_axis(cpu::MachineState& m, std::uint8_t axis, float value);

}  // namespace host
