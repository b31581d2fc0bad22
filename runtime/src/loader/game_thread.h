// The game thread: all guest code runs on it, and guest calls nest as host
// calls, so it gets a 512 MiB stack. The main thread only waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "sys/platform.h"

namespace loader {

inline constexpr std::size_t kGameThreadStackSize = 0x20000000;

enum class GameThreadEnd { Normal, Fatal };

class GameThread {
 public:
  // Blocks until the thread has ended; says how. Call once.
  GameThreadEnd wait();

 private:
  friend GameThread spawn_game_thread(std::function<void()> run_body);
  GameThread(sys::ThreadHandle thread, std::shared_ptr<GameThreadEnd> end)
      : thread_(thread), end_(std::move(end)) {}
  sys::ThreadHandle thread_;
  std::shared_ptr<GameThreadEnd> end_;
};

// Starts `run_body` (the game run, which owns everything it was given) on
// the game thread. A thread that cannot be created is a fatal error.
GameThread spawn_game_thread(std::function<void()> run_body);

}  // namespace loader
