// Test-side handle on the SDL3 stand-in (fake_sdl3.cpp): loads it by full
// path, so that the runtime's later open of SDL3 by name finds it, and
// reaches its controls and a few of its SDL3 functions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sys/sdl3_api.h"
#include "sys/platform.h"

namespace fake_sdl3 {

class Control {
 public:
  // Loads the stand-in once per process; a second path is refused.
  static Control& load(const char* path) {
    static Control control(path);
    return control;
  }

  // Back to a fresh SDL3: everything made so far is gone.
  void reset() const { reset_(); }
  // Only the call record starts again.
  void forget_calls() const { forget_calls_(); }
  std::string calls() const { return calls_(); }
  std::vector<std::string> call_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(calls());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool called(const std::string& line) const {
    for (const auto& l : call_lines())
      if (l == line) return true;
    return false;
  }
  // Whether an OpenGL window gets a real OpenGL context.
  bool has_gl() const { return has_gl_(); }
  void fail(const char* name) const { fail_(name); }
  void hide_gl(const char* name) const { hide_gl_(name); }
  void break_shaders_after(int good_sources) const { break_shaders_after_(good_sources); }
  void set_desktop(int w, int h) const { set_desktop_(w, h); }
  void set_refresh_rate(float rate) const { set_refresh_rate_(rate); }
  bool resize_window(int w, int h) const { return resize_window_(w, h); }
  void push_event(const sdl3::SDL_Event& event) const { push_event_(&event); }
  int pending_events() const { return pending_events_(); }
  // Surfaces made and not yet destroyed.
  int live_surfaces() const { return live_surfaces_(); }
  // The samples put into the last audio stream opened (32-bit floats).
  std::vector<float> audio_samples() const {
    std::size_t bytes = 0;
    const void* data = audio_data_(&bytes);
    std::vector<float> samples(bytes / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(float));
    return samples;
  }

  // The window renderers' draw calls, one line each: "fill x,y,w,h r,g,b,a",
  // "rect x,y,w,h r,g,b,a" (an outline), "text x,y scale r,g,b,a TEXT",
  // "clear r,g,b,a".
  std::vector<std::string> draws() const {
    std::vector<std::string> lines;
    std::istringstream in(draws_());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void forget_draws() const { forget_draws_(); }
  // Answers the next file or folder dialog with the path (null: cancelled).
  void answer_dialog(const char* path) const { answer_dialog_(path); }
  // What SDL_GetPrefPath gives (null: no folder).
  void set_pref_path(const char* path) const { set_pref_path_(path); }
  void set_usable_bounds(int w, int h) const { set_usable_bounds_(w, h); }
  std::uint64_t delays() const { return delays_(); }

  void* library() const { return library_; }
  template <class F>
  F symbol(const char* name) const {
    return reinterpret_cast<F>(sys::library_symbol(library_, name));
  }

 private:
  explicit Control(const char* path) : library_(sys::open_library(path)) {
    if (!library_) {
      std::fprintf(stderr, "can't load the SDL3 stand-in %s\n", path);
      std::abort();
    }
    reset_ = symbol<void (*)()>("fake_sdl3_reset");
    forget_calls_ = symbol<void (*)()>("fake_sdl3_forget_calls");
    calls_ = symbol<const char* (*)()>("fake_sdl3_calls");
    has_gl_ = symbol<bool (*)()>("fake_sdl3_has_gl");
    fail_ = symbol<void (*)(const char*)>("fake_sdl3_fail");
    hide_gl_ = symbol<void (*)(const char*)>("fake_sdl3_hide_gl");
    break_shaders_after_ = symbol<void (*)(int)>("fake_sdl3_break_shaders_after");
    set_desktop_ = symbol<void (*)(int, int)>("fake_sdl3_set_desktop");
    set_refresh_rate_ = symbol<void (*)(float)>("fake_sdl3_set_refresh_rate");
    resize_window_ = symbol<bool (*)(int, int)>("fake_sdl3_resize_window");
    push_event_ = symbol<void (*)(const void*)>("fake_sdl3_push_event");
    pending_events_ = symbol<int (*)()>("fake_sdl3_pending_events");
    live_surfaces_ = symbol<int (*)()>("fake_sdl3_live_surfaces");
    audio_data_ = symbol<const void* (*)(std::size_t*)>("fake_sdl3_audio_data");
    draws_ = symbol<const char* (*)()>("fake_sdl3_draws");
    forget_draws_ = symbol<void (*)()>("fake_sdl3_forget_draws");
    answer_dialog_ = symbol<void (*)(const char*)>("fake_sdl3_answer_dialog");
    set_pref_path_ = symbol<void (*)(const char*)>("fake_sdl3_set_pref_path");
    set_usable_bounds_ = symbol<void (*)(int, int)>("fake_sdl3_set_usable_bounds");
    delays_ = symbol<std::uint64_t (*)()>("fake_sdl3_delays");
  }

  void* library_;
  void (*reset_)();
  void (*forget_calls_)();
  const char* (*calls_)();
  bool (*has_gl_)();
  void (*fail_)(const char*);
  void (*hide_gl_)(const char*);
  void (*break_shaders_after_)(int);
  void (*set_desktop_)(int, int);
  void (*set_refresh_rate_)(float);
  bool (*resize_window_)(int, int);
  void (*push_event_)(const void*);
  int (*pending_events_)();
  int (*live_surfaces_)();
  const void* (*audio_data_)(std::size_t*);
  const char* (*draws_)();
  void (*forget_draws_)();
  void (*answer_dialog_)(const char*);
  void (*set_pref_path_)(const char*);
  void (*set_usable_bounds_)(int, int);
  std::uint64_t (*delays_)();
};

}  // namespace fake_sdl3

// Skips the rest of the running test where the stand-in makes no OpenGL
// context (built without EGL, as for Windows: wine has no display to give one).
#define SKIP_WITHOUT_STAND_IN_GL(control) \
  if ((control).has_gl()) {               \
  } else                                  \
    GTEST_SKIP() << "the SDL3 stand-in has no OpenGL context here (no EGL, as under wine)"
