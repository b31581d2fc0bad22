#include "sys/fatal.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "sys/platform.h"

namespace sys {

namespace {
std::mutex hook_lock;
FatalHook installed_hook;
thread_local bool reporting = false;

std::string format_location(const SourceLocation& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
         std::to_string(where.column());
}
}  // namespace

std::string hex_address(const void* address) {
  auto value = reinterpret_cast<std::uintptr_t>(address);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

std::string FatalError::description() const {
  return "panicked at " + location_ + ":\n" + message_;
}

void set_fatal_hook(FatalHook hook) {
  std::lock_guard<std::mutex> guard(hook_lock);
  installed_hook = std::move(hook);
}

void report_fatal(const FatalError& error) {
  if (reporting) {
    // A second failure inside the report: what the report printed to
    // standard error so far is all the player gets.
    exit_process(1);
  }
  FatalHook hook;
  {
    std::lock_guard<std::mutex> guard(hook_lock);
    hook = installed_hook;
  }
  if (!hook) return;
  reporting = true;
  try {
    hook(error);
  } catch (...) {
    exit_process(1);
  }
  reporting = false;
}

void fatal_error(std::string message, SourceLocation where) {
  FatalError error(std::move(message), format_location(where));
  report_fatal(error);
  throw error;
}

void end_with_host_fault(const std::string& message, const void* code_address) {
  // No source location to give: the faulting instruction stands in for it.
  report_fatal(FatalError(message, code_address ? hex_address(code_address) : "unknown location"));
  exit_process(1);
}

void run_or_end_process(const std::function<void()>& body) {
  try {
    body();
    return;
  } catch (const FatalError&) {
    // Reported where it was raised.
  } catch (const std::exception& e) {
    report_fatal(FatalError(e.what(), "unknown location"));
  } catch (...) {
    report_fatal(FatalError("an unknown error", "unknown location"));
  }
  exit_process(1);
}

}  // namespace sys
