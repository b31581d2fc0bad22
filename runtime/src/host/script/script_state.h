// The automation script's area of the host state: the steps of
// RECOMP_SCRIPT (the script text itself, not a file name) still to run, and
// the output folder for what the steps write.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/host_state.h"

namespace host {

struct ScriptState {
  std::deque<std::string> tokens;  // steps not yet run, in script order
  std::string output_folder = ".";
  bool active = false;  // the script holds anything other than white space
  std::vector<float> frame_times;  // ms, recorded by the frame wait while steps are left
};

// From the two variables' values (none: unset). Text that is not valid
// UTF-8 counts as an empty script; it is split at every run of Unicode
// white space.
ScriptState parse_script_text(const std::optional<std::string>& script,
                              const std::optional<std::string>& output_folder);

// From RECOMP_SCRIPT and RECOMP_OUT.
ScriptState parse_script();

// The host-state starter that reads the script when the run begins.
void start_script_area(::HostState& host);

// The host state's script area, read from the environment if it wasn't yet.
ScriptState& script_of(::HostState& host);

// Whether a script is running: its area is made and steps are left.
bool script_steps_left(const ::HostState& host);

}  // namespace host
