// The runtime's time source. Everything the host services do with time goes
// through the Clock of the host state: the tick count and its throttle, the
// calendar, Sleep, the multimedia timers, message waits and frame pacing.
// A run uses the system clock; tests give the host state a ManualClock and
// move time themselves, so nothing in a test waits for real.
//
//   auto clock = std::make_shared<host::ManualClock>();
//   host::use_clock(host, clock);   // also restarts the tick origin
//   clock->advance_ms(50);          // GetTickCount now reads 50 more
//
// Sleeps that count as the game thread being idle (Sleep, the tick throttle,
// message waits, frame pacing) go through `sleep_game_thread`, which adds
// the measured time to `time_asleep`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

struct HostState;

namespace host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds from an arbitrary zero. Any thread.
  virtual std::uint64_t monotonic_ns() = 0;
  // The wall clock: 100-nanosecond intervals since 1970-01-01 00:00 UTC
  // (0 for a host clock set before 1970).
  virtual std::uint64_t utc_100ns() = 0;
  // Blocks the calling thread for `ns`; 0 only gives up the rest of the
  // time slice.
  virtual void sleep_ns(std::uint64_t ns) = 0;
};

// The host's clocks (shared, lives for the process).
std::shared_ptr<Clock> system_clock();

// A clock that moves only when told. A sleep returns at once after moving
// the time by its length, so time measured around it is exact; sleeps and
// yields are counted for the tests to check. Time reads are safe from any
// thread (the timer waker reads it).
class ManualClock final : public Clock {
 public:
  // Starts far from zero, so "before the start" stays representable.
  static constexpr std::uint64_t kStartNs = 1'000'000'000'000ull;
  // 2000-01-01 00:00:00 UTC.
  static constexpr std::uint64_t kStartUtc100ns = 946'684'800ull * 10'000'000ull;

  std::uint64_t monotonic_ns() override { return now_ns_.load(); }
  std::uint64_t utc_100ns() override { return utc_100ns_.load(); }
  void sleep_ns(std::uint64_t ns) override;

  // Moves both the monotonic time and the wall clock.
  void advance_ns(std::uint64_t ns);
  void advance_us(std::uint64_t us) { advance_ns(us * 1000); }
  void advance_ms(std::uint64_t ms) { advance_ns(ms * 1'000'000); }
  void set_utc_100ns(std::uint64_t value) { utc_100ns_.store(value); }
  // Every later sleep wakes this much after the time asked, as a system
  // sleep may.
  void set_oversleep_ns(std::uint64_t ns) { oversleep_ns_.store(ns); }

  std::uint64_t sleeps() const { return sleeps_.load(); }  // non-zero sleeps
  std::uint64_t slept_ns() const { return slept_ns_.load(); }  // as asked, without oversleep
  std::uint64_t yields() const { return yields_.load(); }  // sleeps of 0

 private:
  std::atomic<std::uint64_t> now_ns_{kStartNs};
  std::atomic<std::uint64_t> utc_100ns_{kStartUtc100ns};
  std::atomic<std::uint64_t> sleeps_{0}, slept_ns_{0}, yields_{0};
  std::atomic<std::uint64_t> oversleep_ns_{0};
};

// Gives the host state another clock and restarts the tick origin and the
// frame records on it.
// For the start of a run (tests); timers set earlier keep their old clock.
void use_clock(::HostState& host, std::shared_ptr<Clock> clock);

// Nanoseconds of the host state's clock since `clock_origin_ns`.
std::uint64_t run_time_ns(const ::HostState& host);

// Sleeps the game thread for `ns` through the host state's clock and adds
// the measured time to `time_asleep`; returns that time in seconds.
double sleep_game_thread(::HostState& host, std::uint64_t ns);

}  // namespace host
