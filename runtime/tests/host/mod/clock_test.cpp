#include "host/mod/clock.h"

#include <gtest/gtest.h>

#include "host/mod/host_state.h"

namespace host {
namespace {

TEST(ManualClock, MovesOnlyWhenToldAndSleepsMoveItAtOnce) {
  ManualClock clock;
  const std::uint64_t start = clock.monotonic_ns();
  const std::uint64_t utc = clock.utc_100ns();
  EXPECT_EQ(clock.monotonic_ns(), start);

  clock.advance_ms(3);
  EXPECT_EQ(clock.monotonic_ns(), start + 3'000'000);
  EXPECT_EQ(clock.utc_100ns(), utc + 30'000);

  clock.sleep_ns(250'000);
  clock.sleep_ns(0);
  EXPECT_EQ(clock.monotonic_ns(), start + 3'250'000);
  EXPECT_EQ(clock.sleeps(), 1u);
  EXPECT_EQ(clock.slept_ns(), 250'000u);
  EXPECT_EQ(clock.yields(), 1u);
}

TEST(Clock, AHostStateStartsOnTheSystemClockAndCanBeGivenAnother) {
  const auto host = new_host_state("game");
  EXPECT_EQ(host->clock, system_clock());
  // The wall clock reads a date after 2020-01-01.
  EXPECT_GT(system_clock()->utc_100ns(), 1'577'836'800ull * 10'000'000ull);

  auto clock = std::make_shared<ManualClock>();
  clock->advance_ms(10);
  use_clock(*host, clock);
  EXPECT_EQ(host->clock_origin_ns, clock->monotonic_ns());
  EXPECT_EQ(run_time_ns(*host), 0u);
  // The first frame is measured from here, on the new clock.
  EXPECT_EQ(host->frame_end_ns, clock->monotonic_ns());
  EXPECT_EQ(host->frame_deadline_ns, clock->monotonic_ns());
  EXPECT_EQ(host->presented_frames, 0u);
  clock->advance_us(1500);
  EXPECT_EQ(run_time_ns(*host), 1'500'000u);
}

TEST(Clock, GameThreadSleepsAreMeasuredIntoTimeAsleep) {
  const auto host = new_host_state("game");
  auto clock = std::make_shared<ManualClock>();
  use_clock(*host, clock);
  host->time_asleep = 0.5;

  EXPECT_DOUBLE_EQ(sleep_game_thread(*host, 20'000'000), 0.02);
  EXPECT_DOUBLE_EQ(host->time_asleep, 0.52);
  EXPECT_DOUBLE_EQ(sleep_game_thread(*host, 0), 0.0);
  EXPECT_DOUBLE_EQ(host->time_asleep, 0.52);
  EXPECT_EQ(clock->sleeps(), 1u);
  EXPECT_EQ(clock->yields(), 1u);
}

TEST(Clock, AManualClockCanOversleepAndTheMeasuredSleepSaysSo) {
  const auto host = new_host_state("game");
  auto clock = std::make_shared<ManualClock>();
  use_clock(*host, clock);
  clock->set_oversleep_ns(250'000);
  EXPECT_DOUBLE_EQ(sleep_game_thread(*host, 1'000'000), 0.00125);
  EXPECT_EQ(clock->slept_ns(), 1'000'000u) << "as asked";
  EXPECT_EQ(run_time_ns(*host), 1'250'000u);
}

}  // namespace
}  // namespace host
