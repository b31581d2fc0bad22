// What the game learns of its process and what its threads, TLS and
// synchronisation calls do: the command line and environment the guest
// sees, the startup and version records, the last error, debug output and
// the end of the run. The guest has one thread, so nothing here waits.
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

ImportLibrary kernel32_process_library();

// The guest copies of the command line (8- and 16-bit) and the empty
// environment block, made on first use and kept for the run.
void make_process_strings(cpu::MachineState& m);

// The end of the run: "the game exited with code <code>" (or, for
// TerminateProcess, "the game ended itself with code <code>") on standard
// output, then the whole process ends with that code.
[[noreturn]] void end_game_process(std::uint32_t code, bool terminated);

// MulDiv: (a x b + c / 2) / c in 64 bits, truncating, low 32 bits; -1 for c = 0.
std::uint32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace host
