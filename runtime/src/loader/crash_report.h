// The crash report: every fatal error passes through it on the failing
// thread. It keeps the details (with a backtrace) in the run log, leaves
// "recomp-crash.log" in the current directory and tells the player, in an
// error box or, when no one watches, on standard error.
#pragma once

#include <string>
#include <string_view>

namespace loader {

// Makes write_crash_report, bound to the game's title, the process-wide
// fatal-error hook for the rest of the process, and reports host faults
// (bad memory accesses and the like) through it too.
void install_crash_report(std::string title);

// `description` is the fatal error's "panicked at <location>:\n<message>".
void write_crash_report(std::string_view title, std::string_view description);

// Prints `text` to standard error, then shows it in SDL3's error box when
// SDL3 can be loaded (returning when the player closes it). An SDL3
// without SDL_ShowSimpleMessageBox is a fatal error.
void show_error_box(std::string_view title, std::string_view text);

}  // namespace loader
