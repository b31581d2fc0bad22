#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "loader/game_thread.h"
#include "sys/fatal.h"

namespace {

std::vector<std::string> reported;

class GameThread : public ::testing::Test {
 protected:
  void SetUp() override {
    reported.clear();
    sys::set_fatal_hook([](const sys::FatalError& e) { reported.push_back(e.message()); });
  }
  void TearDown() override { sys::set_fatal_hook(nullptr); }
};

}  // namespace

TEST_F(GameThread, TellsHowTheRunEnded) {
  struct Case {
    const char* name;
    std::function<void()> body;
    loader::GameThreadEnd end;
    std::vector<std::string> reports;
  } cases[] = {
      {"returns", [] {}, loader::GameThreadEnd::Normal, {}},
      {"fatal error", [] { sys::fatal_error("the runtime doesn't have x yet"); },
       loader::GameThreadEnd::Fatal, {"the runtime doesn't have x yet"}},
      // Anything else escaping the run is reported at the thread's top.
      {"other exception", [] { throw std::runtime_error("stray"); }, loader::GameThreadEnd::Fatal,
       {"stray"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    reported.clear();
    EXPECT_EQ(loader::spawn_game_thread(c.body).wait(), c.end);
    EXPECT_EQ(reported, c.reports);
  }
}

TEST_F(GameThread, RunsOnItsOwnThread) {
  std::thread::id ran_on;
  loader::spawn_game_thread([&] { ran_on = std::this_thread::get_id(); }).wait();
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, std::this_thread::get_id());
}
