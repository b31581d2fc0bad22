#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "host/video/frame_pacing.h"
#include "manual_clock.h"

namespace {

using host::video::FramePacing;
using host::video::kGameFrameRate;
using host::video::pace_frames;
using test_video::ManualClock;

constexpr std::uint64_t kPeriod = 11'111'111;  // 1/90 s

TEST(FramePacing, TheFirstFrameOnlyStoresThePeriod) {
  ManualClock clock;
  FramePacing pacing;
  double asleep = 0.0;
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_EQ(pacing.period_ns, kPeriod);
  EXPECT_EQ(pacing.deadline_ns, clock.now_ns());
  EXPECT_EQ(asleep, 0.0);
}

// A game that draws in no time is held to 90 frames a second, and every
// sleep is counted as measured.
TEST(FramePacing, AFastGameIsHeldTo90FramesASecond) {
  ManualClock clock;
  clock.oversleep_ns = 50'000;  // the system wakes us a little late
  FramePacing pacing;
  double asleep = 0.0;
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  const std::uint64_t start = clock.now_ns();
  for (int frame = 0; frame < 90; ++frame) {
    clock.advance_ms(1.0);  // the game's own work
    pace_frames(pacing, kGameFrameRate, clock, asleep);
  }
  const double seconds = double(clock.now_ns() - start) / 1e9;
  EXPECT_GE(seconds, 90 * kPeriod / 1e9);
  EXPECT_LT(seconds, 90 * kPeriod / 1e9 + 0.0001) << "oversleeping is made up on the next frame";
  // Asleep: everything but the game's work.
  EXPECT_NEAR(asleep, seconds - 0.090, 1e-9);
}

TEST(FramePacing, ALateFrameKeepsTheRhythmWithAtMostHalfAPeriodOfCredit) {
  ManualClock clock(0);
  FramePacing pacing;
  double asleep = 0.0;
  pace_frames(pacing, kGameFrameRate, clock, asleep);  // due at 0
  pace_frames(pacing, kGameFrameRate, clock, asleep);  // held until one period
  EXPECT_EQ(clock.now_ns(), kPeriod);
  EXPECT_EQ(pacing.deadline_ns, kPeriod);

  clock.advance_ms(20.0);  // slow frame, late but within two periods
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  EXPECT_EQ(clock.sleeps().size(), 1u);
  EXPECT_EQ(pacing.deadline_ns, clock.now_ns() - kPeriod / 2) << "credit is capped at half a period";

  const std::uint64_t before = clock.now_ns();
  pace_frames(pacing, kGameFrameRate, clock, asleep);  // a fast frame after the slow one
  EXPECT_EQ(clock.now_ns() - before, kPeriod - kPeriod / 2);
}

TEST(FramePacing, AFrameLaterThanTwoPeriodsRestartsTheRhythm) {
  ManualClock clock(0);
  FramePacing pacing;
  double asleep = 0.0;
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  clock.advance_ms(30.0);
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_EQ(pacing.deadline_ns, clock.now_ns());
  const std::uint64_t restart = clock.now_ns();
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  EXPECT_EQ(clock.now_ns(), restart + kPeriod);
}

TEST(FramePacing, SkipOnceNeitherSleepsNorKeepsTheRhythmAndIsCleared) {
  ManualClock clock(0);
  FramePacing pacing;
  double asleep = 0.0;
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  clock.advance_ms(1.0);
  pacing.skip_once = true;
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_EQ(pacing.deadline_ns, clock.now_ns());
  EXPECT_FALSE(pacing.skip_once);
}

TEST(FramePacing, AChangedRateWaitsTheShorterOfTheTwoPeriods) {
  ManualClock clock(0);
  FramePacing pacing;
  double asleep = 0.0;
  pace_frames(pacing, 30.0, clock, asleep);
  pace_frames(pacing, kGameFrameRate, clock, asleep);
  EXPECT_EQ(clock.now_ns(), kPeriod);
  EXPECT_EQ(pacing.period_ns, kPeriod);
}

TEST(FramePacing, ARateThatIsNotAboveZeroChangesNothing) {
  for (double fps : {0.0, -90.0, std::numeric_limits<double>::quiet_NaN()}) {
    ManualClock clock;
    FramePacing pacing;
    pacing.skip_once = true;
    double asleep = 0.0;
    pace_frames(pacing, fps, clock, asleep);
    EXPECT_FALSE(pacing.period_ns.has_value());
    EXPECT_TRUE(pacing.skip_once);
  }
}

// One smoke run on the real clock: the cap holds with real sleeps too.
TEST(FramePacing, RealSleepsHoldTheCap) {
  FramePacing pacing;
  double asleep = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 10; ++frame) pace_frames(pacing, kGameFrameRate, host::video::system_clock(), asleep);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 9 * kPeriod / 1e9 - 0.001);
  EXPECT_GT(asleep, 0.0);
}

}  // namespace
