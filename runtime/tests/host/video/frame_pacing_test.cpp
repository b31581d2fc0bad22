#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "host/mod/clock.h"
#include "host/mod/host_state.h"
#include "host/script/script_state.h"
#include "host/video/frame_pacing.h"
#include "video_fixture.h"

namespace {

using host::FramePacing;
using host::video::frame_wait;
using host::video::kGameFrameRate;
using host::video::pace_frames;

constexpr std::uint64_t kPeriod = 11'111'111;          // 1/90 s
constexpr std::uint64_t kNoDisplayPeriod = 16'667'000;
constexpr std::uint64_t k60HzPeriod = 16'666'668;      // 1/60 in single precision

// A host state on a hand-driven clock, and a machine that reaches it.
struct PacedHost {
  PacedHost() {
    host::use_clock(*host, clock);
    m.host = host.get();
  }
  std::uint64_t now() const { return clock->monotonic_ns(); }
  FramePacing& pacing() { return host->frame_pacing.ensure(); }

  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  std::unique_ptr<::HostState> host = host::new_host_state("game");
  cpu::MachineState m;
};

TEST(FramePacing, TheFirstFrameOnlyStoresThePeriod) {
  PacedHost p;
  pace_frames(*p.host, kGameFrameRate);
  EXPECT_EQ(p.clock->sleeps(), 0u);
  EXPECT_EQ(p.pacing().period_ns, kPeriod);
  EXPECT_EQ(p.pacing().deadline_ns, p.now());
  EXPECT_EQ(p.host->time_asleep, 0.0);
}

// A game that draws in no time is held to 90 frames a second, and every
// sleep is counted as measured.
TEST(FramePacing, AFastGameIsHeldTo90FramesASecond) {
  PacedHost p;
  p.clock->set_oversleep_ns(50'000);  // the system wakes us a little late
  pace_frames(*p.host, kGameFrameRate);
  const std::uint64_t start = p.now();
  for (int frame = 0; frame < 90; ++frame) {
    p.clock->advance_ms(1);  // the game's own work
    pace_frames(*p.host, kGameFrameRate);
  }
  const double seconds = double(p.now() - start) / 1e9;
  EXPECT_GE(seconds, 90 * kPeriod / 1e9);
  EXPECT_LT(seconds, 90 * kPeriod / 1e9 + 0.0001) << "oversleeping is made up on the next frame";
  // Asleep: everything but the game's work.
  EXPECT_NEAR(p.host->time_asleep, seconds - 0.090, 1e-9);
}

TEST(FramePacing, ALateFrameKeepsTheRhythmWithAtMostHalfAPeriodOfCredit) {
  PacedHost p;
  const std::uint64_t start = p.now();
  pace_frames(*p.host, kGameFrameRate);  // due at the start
  pace_frames(*p.host, kGameFrameRate);  // held until one period
  EXPECT_EQ(p.now(), start + kPeriod);
  EXPECT_EQ(p.pacing().deadline_ns, start + kPeriod);

  p.clock->advance_ms(20);  // slow frame, late but within two periods
  pace_frames(*p.host, kGameFrameRate);
  EXPECT_EQ(p.clock->sleeps(), 1u);
  EXPECT_EQ(p.pacing().deadline_ns, p.now() - kPeriod / 2) << "credit is capped at half a period";

  const std::uint64_t before = p.now();
  pace_frames(*p.host, kGameFrameRate);  // a fast frame after the slow one
  EXPECT_EQ(p.now() - before, kPeriod - kPeriod / 2);
}

TEST(FramePacing, AFrameLaterThanTwoPeriodsRestartsTheRhythm) {
  PacedHost p;
  pace_frames(*p.host, kGameFrameRate);
  p.clock->advance_ms(30);
  pace_frames(*p.host, kGameFrameRate);
  EXPECT_EQ(p.clock->sleeps(), 0u);
  EXPECT_EQ(p.pacing().deadline_ns, p.now());
  const std::uint64_t restart = p.now();
  pace_frames(*p.host, kGameFrameRate);
  EXPECT_EQ(p.now(), restart + kPeriod);
}

TEST(FramePacing, SkipOnceNeitherSleepsNorKeepsTheRhythmAndIsCleared) {
  PacedHost p;
  pace_frames(*p.host, kGameFrameRate);
  p.clock->advance_ms(1);
  p.pacing().skip_once = true;
  pace_frames(*p.host, kGameFrameRate);
  EXPECT_EQ(p.clock->sleeps(), 0u);
  EXPECT_EQ(p.pacing().deadline_ns, p.now());
  EXPECT_FALSE(p.pacing().skip_once);
}

TEST(FramePacing, AChangedRateWaitsTheShorterOfTheTwoPeriods) {
  PacedHost p;
  const std::uint64_t start = p.now();
  pace_frames(*p.host, 30.0);
  pace_frames(*p.host, kGameFrameRate);
  EXPECT_EQ(p.now(), start + kPeriod);
  EXPECT_EQ(p.pacing().period_ns, kPeriod);
}

TEST(FramePacing, ARateThatIsNotAboveZeroChangesNothing) {
  for (double fps : {0.0, -90.0, std::numeric_limits<double>::quiet_NaN()}) {
    PacedHost p;
    p.pacing().skip_once = true;
    pace_frames(*p.host, fps);
    EXPECT_FALSE(p.pacing().period_ns.has_value());
    EXPECT_TRUE(p.pacing().skip_once);
    EXPECT_EQ(p.clock->sleeps(), 0u);
  }
}

// Without a window and with vertical sync off, the first frame (measured
// from the moment the host state was built) lasts one target period: the
// limiter's period while it is fresh, the display's otherwise.
TEST(FrameWait, TheTargetPeriodIsTheLimitersOnlyWhileItIsFresh) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> pacer_period;
    std::int64_t deadline_from_now_ns;
    std::uint64_t period;
  } cases[] = {
      {"no limiter period yet", std::nullopt, 0, kNoDisplayPeriod},
      {"limiter due now", kPeriod, 0, kPeriod},
      {"limiter due in the future", kPeriod, 5'000'000, kPeriod},
      {"limiter just under 250 ms late", kPeriod, -249'999'999, kPeriod},
      {"limiter 250 ms late", kPeriod, -250'000'000, kNoDisplayPeriod},
      {"limiter 300 ms late", kPeriod, -300'000'000, kNoDisplayPeriod},
  };
  for (const Case& c : cases) {
    PacedHost p;
    p.pacing().period_ns = c.pacer_period;
    p.pacing().deadline_ns = p.now() + c.deadline_from_now_ns;
    const std::uint64_t start = p.now();
    frame_wait(p.m);
    EXPECT_EQ(p.clock->slept_ns(), c.period) << c.what;
    EXPECT_EQ(p.host->frame_deadline_ns, start + c.period) << c.what;
    EXPECT_EQ(p.host->frame_end_ns, start + c.period) << c.what;
    EXPECT_DOUBLE_EQ(p.host->time_asleep, double(c.period) / 1e9) << c.what;
    EXPECT_TRUE(p.pacing().skip_once) << c.what << ": the limiter's next step starts afresh";
  }
}

TEST(FrameWait, WithoutVerticalSyncAFrameEndsNoSoonerThanAPeriodAfterTheLast) {
  struct Case {
    std::uint64_t work_ns;  // the guest's own time since the previous frame end
    std::uint64_t slept_ns;
  } cases[] = {
      {0, kNoDisplayPeriod},
      {5'000'000, kNoDisplayPeriod - 5'000'000},
      {kNoDisplayPeriod, 0},
      {40'000'000, 0},
  };
  for (const Case& c : cases) {
    PacedHost p;
    frame_wait(p.m);  // settles the previous frame end
    const std::uint64_t previous_end = p.host->frame_end_ns;
    const std::uint64_t slept_before = p.clock->slept_ns();
    p.clock->advance_ns(c.work_ns);
    frame_wait(p.m);
    EXPECT_EQ(p.clock->slept_ns() - slept_before, c.slept_ns) << c.work_ns;
    EXPECT_EQ(p.host->frame_end_ns, previous_end + std::max(c.work_ns, kNoDisplayPeriod)) << c.work_ns;
  }
}

TEST(FrameWait, OversleepCountsInTheFrameTimeAndTheTimeAsleep) {
  PacedHost p;
  p.clock->set_oversleep_ns(300'000);
  frame_wait(p.m);
  EXPECT_EQ(p.host->frame_deadline_ns - p.clock->kStartNs, kNoDisplayPeriod) << "the deadline as planned";
  EXPECT_EQ(p.host->frame_end_ns - p.clock->kStartNs, kNoDisplayPeriod + 300'000) << "the end as it happened";
  EXPECT_DOUBLE_EQ(p.host->time_asleep, double(kNoDisplayPeriod + 300'000) / 1e9);
}

TEST(FrameWait, TheFramesTraceLineNeedsExactlyFrames) {
  struct Case {
    std::optional<std::string> filter;
    const char* printed;
  } cases[] = {
      {"frames", "frame took 16.7 ms\n"},
      {std::nullopt, ""},
      {"Frames", ""},
      {"FRAMES", ""},
      {"frames2", ""},
      {"frame", ""},
      {"lfb", ""},
  };
  for (const Case& c : cases) {
    PacedHost p;
    p.m.import_filter = c.filter;
    ::testing::internal::CaptureStdout();
    frame_wait(p.m);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.filter.value_or("(none)");
  }
}

TEST(FrameWait, TheScriptKeepsFrameTimesWhileStepsAreLeftUpTo65536) {
  PacedHost p;
  host::ScriptState& script = p.host->script.emplace();
  frame_wait(p.m);
  EXPECT_TRUE(script.frame_times.empty()) << "no steps left: nothing recorded";

  script.tokens = {"wait:100"};
  p.clock->advance_ms(20);
  frame_wait(p.m);
  ASSERT_EQ(script.frame_times.size(), 1u);
  EXPECT_FLOAT_EQ(script.frame_times[0], 20.0f);

  for (int frame = 0; frame < 65'536; ++frame) frame_wait(p.m);
  EXPECT_EQ(script.frame_times.size(), 65'536u);
  EXPECT_FLOAT_EQ(script.frame_times.back(), 16.667f);
}

// With a window: the display's period, the vertical-sync deadline rule and
// the overlay's frame-time ring.
class FrameWaitOnWindow : public test_video::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    p.clock = clock;
    host::use_clock(*p.host, clock);
    fake().set_refresh_rate(60.0f);
    open();
    ASSERT_TRUE(video);
    on_window = &p.host->video.emplace(std::move(*video));
    video.reset();
  }
  void TearDown() override {
    p.host->video.reset();
    VideoTest::TearDown();
  }

  PacedHost p;
  host::video::VideoState* on_window = nullptr;
};

TEST_F(FrameWaitOnWindow, VerticalSyncDeadlineIsTheLaterOfHalfAPeriodAfterThePresentAndNineTenthsAfterTheLast) {
  constexpr std::uint64_t kHalf = k60HzPeriod / 2;          // 8,333,334
  constexpr std::uint64_t kNineTenths = 15'000'001;        // 0.9 x 1/60 s in single precision
  struct Case {
    std::int64_t present_from_now_ns;
    std::int64_t deadline_from_now_ns;  // the previous frame's
    std::uint64_t slept_ns;
  } cases[] = {
      {0, -16'666'668, kHalf},                         // the present's half period wins
      {0, -2'000'000, kNineTenths - 2'000'000},        // the previous deadline's rhythm wins
      {-8'333'334, -16'666'668, 0},                    // both already passed
      {-20'000'000, -30'000'000, 0},
      {-4'000'000, -30'000'000, kHalf - 4'000'000},
  };
  for (const Case& c : cases) {
    on_window->vsync = true;
    const std::uint64_t now = p.now();
    on_window->last_present_ns = now + c.present_from_now_ns;
    p.host->frame_deadline_ns = now + c.deadline_from_now_ns;
    const std::uint64_t slept_before = p.clock->slept_ns();
    frame_wait(p.m);
    EXPECT_EQ(p.clock->slept_ns() - slept_before, c.slept_ns) << c.present_from_now_ns << " " << c.deadline_from_now_ns;
    EXPECT_EQ(p.host->frame_deadline_ns,
              std::max(now + c.present_from_now_ns + kHalf, now + c.deadline_from_now_ns + kNineTenths));
  }
}

// A guest faster than the display, whose present waits for the next refresh
// as a synchronised swap does, settles at one frame per display period.
TEST_F(FrameWaitOnWindow, AFastGuestWithVerticalSyncSettlesAtOneFramePerPeriod) {
  on_window->vsync = true;
  const std::uint64_t origin = p.now();
  for (int frame = 0; frame < 30; ++frame) {
    p.clock->advance_ms(1);  // the guest's drawing
    frame_wait(p.m);
    const std::uint64_t since = p.now() - origin;
    p.clock->advance_ns(k60HzPeriod - since % k60HzPeriod);  // the swap returns at the refresh
    on_window->last_present_ns = p.now();
  }
  ASSERT_EQ(on_window->frame_times.size(), 30u);
  for (std::size_t i = 10; i < 30; ++i)
    EXPECT_NEAR(on_window->frame_times[i], 16.666668f, 0.0005f) << i;
}

TEST_F(FrameWaitOnWindow, WithoutVerticalSyncTheDisplayPeriodHoldsAndTheRingKeeps120) {
  on_window->vsync = false;
  for (int frame = 0; frame < 130; ++frame) frame_wait(p.m);
  ASSERT_EQ(on_window->frame_times.size(), 120u);
  EXPECT_FLOAT_EQ(on_window->frame_times.back(), 16.666668f);
  EXPECT_EQ(p.host->frame_end_ns - host::ManualClock::kStartNs, 130 * k60HzPeriod);
}

// The OpenGL frame end: limiter, frame wait, present. The frame's time is
// recorded once, not once by the wait and again by the present.
TEST_F(FrameWaitOnWindow, EachFrameEndRecordsOneFrameTime) {
  for (int frame = 1; frame <= 5; ++frame) {
    p.clock->advance_ms(2);
    pace_frames(*p.host, kGameFrameRate);
    frame_wait(p.m);
    host::video::present_frame(*on_window);
    EXPECT_EQ(on_window->frame_times.size(), std::size_t(frame));
  }
}

}  // namespace
