#include "loader/game_thread.h"

#include <exception>
#include <string>

#include "sys/fatal.h"

namespace loader {

namespace {

// The top of the game thread: a fatal error was reported where it was
// raised; anything else escaping the run is reported here.
GameThreadEnd run_to_end(const std::function<void()>& body) {
  try {
    body();
    return GameThreadEnd::Normal;
  } catch (const sys::FatalError&) {
  } catch (const std::exception& e) {
    sys::report_fatal(sys::FatalError(e.what(), "unknown location"));
  } catch (...) {
    sys::report_fatal(sys::FatalError("an unknown error", "unknown location"));
  }
  return GameThreadEnd::Fatal;
}

}  // namespace

GameThread spawn_game_thread(std::function<void()> run_body) {
  auto end = std::make_shared<GameThreadEnd>(GameThreadEnd::Fatal);
  std::string error;
  auto thread = sys::start_thread(
      kGameThreadStackSize,
      [end, body = std::move(run_body)] { *end = run_to_end(body); }, &error);
  if (!thread) sys::fatal_error("couldn't start the game's thread: " + error);
  return GameThread(*thread, std::move(end));
}

GameThreadEnd GameThread::wait() {
  sys::join_thread(thread_);  // the join orders the thread's write of *end_ before this read
  return *end_;
}

}  // namespace loader
