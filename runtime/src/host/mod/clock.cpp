#include "host/mod/clock.h"

#include <chrono>
#include <thread>

#include "host/mod/host_state.h"
#include "sys/platform.h"

namespace host {

namespace {

class SystemClock final : public Clock {
 public:
  std::uint64_t monotonic_ns() override { return sys::monotonic_ns(); }

  std::uint64_t utc_100ns() override {
    // The system clock counts from the Unix epoch (C++20).
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto units = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                           since_epoch)
                           .count();
    return units < 0 ? 0 : static_cast<std::uint64_t>(units);
  }

  void sleep_ns(std::uint64_t ns) override {
    if (ns == 0) {
      std::this_thread::yield();
      return;
    }
    sys::sleep_ns(ns);
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

void ManualClock::sleep_ns(std::uint64_t ns) {
  if (ns == 0) {
    yields_.fetch_add(1);
    return;
  }
  sleeps_.fetch_add(1);
  slept_ns_.fetch_add(ns);
  advance_ns(ns + oversleep_ns_.load());
}

void ManualClock::advance_ns(std::uint64_t ns) {
  now_ns_.fetch_add(ns);
  utc_100ns_.fetch_add(ns / 100);
}

void use_clock(::HostState& host, std::shared_ptr<Clock> clock) {
  host.clock = std::move(clock);
  host.clock_origin_ns = host.clock->monotonic_ns();
  host.frame_end_ns = host.clock_origin_ns;
  host.frame_deadline_ns = host.clock_origin_ns;
}

std::uint64_t run_time_ns(const ::HostState& host) {
  return host.clock->monotonic_ns() - host.clock_origin_ns;
}

double sleep_game_thread(::HostState& host, std::uint64_t ns) {
  Clock& clock = *host.clock;
  const std::uint64_t start = clock.monotonic_ns();
  clock.sleep_ns(ns);
  const double seconds = static_cast<double>(clock.monotonic_ns() - start) / 1e9;
  host.time_asleep += seconds;
  return seconds;
}

}  // namespace host
