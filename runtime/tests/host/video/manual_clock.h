// A clock the test moves by hand; a sleep moves it by the time asked plus a
// chosen oversleep, as a real sleep would.
#pragma once

#include <cstdint>
#include <vector>

#include "host/video/clock.h"

namespace test_video {

class ManualClock final : public host::video::Clock {
 public:
  explicit ManualClock(std::uint64_t start_ns = 1'000'000'000) : now_(start_ns) {}
  std::uint64_t now_ns() const override { return now_; }
  void sleep_ns(std::uint64_t ns) const override {
    sleeps_.push_back(ns);
    now_ += ns + oversleep_ns;
  }
  void advance_ns(std::uint64_t ns) { now_ += ns; }
  void advance_ms(double ms) { now_ += static_cast<std::uint64_t>(ms * 1e6); }
  const std::vector<std::uint64_t>& sleeps() const { return sleeps_; }

  std::uint64_t oversleep_ns = 0;

 private:
  mutable std::uint64_t now_;
  mutable std::vector<std::uint64_t> sleeps_;
};

}  // namespace test_video
