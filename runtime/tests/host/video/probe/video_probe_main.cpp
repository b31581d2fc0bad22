// Runs the video set-up in a process of its own, for the tests that need a
// process without SDL3 or with another SDL3 stand-in than the suite's.
//
//   video_probe setup|desktop [--sdl=<library file>]
//
// --sdl loads that library first, so that opening SDL3 by name finds it.
// Prints what the set-up gave on standard output; a fatal error is printed
// as "fatal: <message>" on standard error and ends the probe with 1.

#include <cstdio>
#include <cstring>
#include <string>

#include "host/video/video_state.h"
#include "sys/fatal.h"
#include "sys/platform.h"

int main(int argc, char** argv) {
  // The tests compare what it prints byte for byte: "\n" stays "\n".
  sys::use_binary_standard_streams();
  if (argc < 2) {
    std::fprintf(stderr, "usage: video_probe setup|desktop [--sdl=<library>]\n");
    return 2;
  }
  const std::string what = argv[1];
  void* library = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sdl=", 6) == 0 && !(library = sys::open_library(argv[i] + 6))) {
      std::fprintf(stderr, "can't load %s\n", argv[i] + 6);
      return 2;
    }
  }
  try {
    if (what == "setup") {
      const auto video = host::video::load_sdl_video("Zyrander", {});
      if (!video)
        std::printf("video: none\n");
      else
        std::printf("video: mode %u\n", static_cast<unsigned>(video->mode));
    } else if (what == "desktop") {
      const auto size = host::video::query_desktop_size();
      if (!size)
        std::printf("desktop: none\n");
      else
        std::printf("desktop: %dx%d\n", size->first, size->second);
    } else {
      std::fprintf(stderr, "unknown probe %s\n", what.c_str());
      return 2;
    }
  } catch (const sys::FatalError& e) {
    std::fprintf(stderr, "fatal: %s\n", e.message().c_str());
    return 1;
  }
  if (library) {
    auto calls = reinterpret_cast<const char* (*)()>(sys::library_symbol(library, "fake_sdl3_calls"));
    if (calls) std::printf("calls:\n%s", calls());
  }
  return 0;
}
