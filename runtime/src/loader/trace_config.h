// The diagnostic aids a run is configured with before the first guest
// call: the import trace from RECOMP_TRACE, and the error watch and the
// function watches from the first steps of the automation script.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cpu/machine_state.h"
#include "pe/loaded_module.h"
#include "sys/utf8.h"

namespace loader {

struct TraceSettings {
  bool trace_imports = false;
  std::optional<std::string> import_filter;  // none: every import is traced
};

// From the value of RECOMP_TRACE (none when unset): any value turns the
// import trace on; a value other than "1" that is valid UTF-8 filters it.
TraceSettings trace_settings(const std::optional<std::string>& recomp_trace);
void apply_trace_settings(cpu::MachineState& m, const TraceSettings& settings);

// The guest address of an "errors:" step: hexadecimal digits of either
// case after an optional "+", no prefix, at most 8 significant digits.
std::optional<std::uint32_t> parse_watch_address(std::string_view text);

// Takes an "errors:<address>" step and then a "watch:<module>" step off the
// front of the script, in that order only. "errors:" switches the function
// trace on (with the error watch when the address reads); "watch:" enters
// every export of the named loaded module (any case) into the watched names.
void consume_script_head(cpu::MachineState& m, std::deque<std::string>& steps,
                         std::span<const pe::LoadedModule> modules);

using sys::is_valid_utf8;

}  // namespace loader
