#include "loader/crash_report.h"

#include <cstdio>
#include <fstream>

#include "loader/path_text.h"
#include "loader/run_log.h"
#include "sys/fatal.h"
#include "sys/platform.h"
#include "sys/sdl3_api.h"
#include "sys/sdl_library.h"

namespace loader {

namespace {

constexpr const char* kCrashFile = "recomp-crash.log";
constexpr const char* kMessageBoxFunction = "SDL_ShowSimpleMessageBox";

void print_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A NUL-terminated text cannot carry a NUL: drop them, so nothing after one
// goes missing from the box (standard error gets the text unchanged).
std::string without_nuls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\0') out.push_back(c);
  return out;
}

}  // namespace

void install_crash_report(std::string title) {
  sys::set_fatal_hook([title = std::move(title)](const sys::FatalError& error) {
    write_crash_report(title, error.description());
  });
  sys::report_host_faults();
}

void write_crash_report(std::string_view title, std::string_view description) {
  std::string error_text = std::string(title) + " stopped with an error:\n\n" + std::string(description);
  const std::string backtrace = sys::backtrace_text();
  write_log_line("\n" + error_text + "\n\nbacktrace:\n" + backtrace);

  {
    std::ofstream crash(kCrashFile, std::ios::binary | std::ios::out | std::ios::trunc);
    crash.write(error_text.data(), static_cast<std::streamsize>(error_text.size()));
  }

  std::string message = std::move(error_text);
  if (auto path = run_log_path())
    message += "\n\nPlease send this file with your report:\n" + path_text(*path);

  if (is_unattended()) {
    print_to_stderr(message);
  } else {
    // If the box itself fails fatally, the text is already on standard
    // error and in the crash file; the nested failure ends the process.
    show_error_box(title, message);
  }
}

void show_error_box(std::string_view title, std::string_view text) {
  print_to_stderr(text);
  void* sdl = sys::sdl_library();
  if (!sdl) return;
  auto show = reinterpret_cast<sdl3::SDL_ShowSimpleMessageBox_fn>(sys::sdl_symbol(sdl, kMessageBoxFunction));
  if (!show) sys::fatal_error(std::string("this SDL3 has no ") + kMessageBoxFunction);
  const std::string c_title = without_nuls(title);
  const std::string c_text = without_nuls(text);
  show(sdl3::SDL_MESSAGEBOX_ERROR, c_title.c_str(), c_text.c_str(), nullptr);
}

}  // namespace loader
