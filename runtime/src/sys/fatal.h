// Fatal errors: conditions that end the run at once. `fatal_error` runs the
// process-wide report hook on the failing thread (so the report's backtrace
// shows where it happened) and then unwinds that thread with FatalError.
// Thread bodies catch FatalError at their top; nothing else may.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "sys/source_location.h"

namespace sys {

class FatalError : public std::exception {
 public:
  FatalError(std::string message, std::string location)
      : message_(std::move(message)), location_(std::move(location)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  // "file:line:column" of the place that raised it.
  const std::string& location() const { return location_; }
  // "panicked at <location>:\n<message>", the form the reports show.
  std::string description() const;

 private:
  std::string message_;
  std::string location_;
};

using FatalHook = std::function<void(const FatalError&)>;

// Installs the hook every fatal error passes through first (the crash
// report). It stays until replaced.
void set_fatal_hook(FatalHook hook);

// Runs the hook for `error` once. A fatal error raised while the hook runs
// on the same thread cannot be reported again: the process ends with 1.
void report_fatal(const FatalError& error);

[[noreturn]] void fatal_error(std::string message, SourceLocation where = SourceLocation::current());

// Host faults in translated code or the runtime (a bad memory access, a
// division fault, an illegal instruction; on Windows any exception nothing
// handled) end the process like fatal errors: from this call on, each is
// reported through the hook on the faulting thread, with that thread's
// backtrace, and the process ends with 1. A fault while the same thread is
// still reporting one ends the process with 1 at once. Installing twice
// changes nothing.
void report_host_faults();

// "0x" and the address in lower-case hexadecimal, no leading zeros.
std::string hex_address(const void* address);

// The platform's fault handler ends here: `message` says what went wrong,
// `code_address` is the faulting instruction (none when unknown).
[[noreturn]] void end_with_host_fault(const std::string& message, const void* code_address);

// Top-of-thread guard for threads other than the game thread: any fatal
// error (or stray exception) reported and the whole process ended with 1.
void run_or_end_process(const std::function<void()>& body);

}  // namespace sys
