// The client's server time: activation on the first usable snapshot, the
// per-frame update, the delta's adjustment rules, and demo pacing.
#include "server_message_fixture.h"

namespace engine {
namespace {

using R = ClientSnapshotRecord;

class ServerTime : public testing::ServerMessageFixture {
 protected:
  ServerTime() {
    plant_text(0x4e12e8, "activate");
    plant_text(0x500a98, "");
    m.set_i32(kClientConnectionState, kActive);
    m.set_i32(kClientTime, 1000);
    snapshot(5000, 0);
  }

  void snapshot(i32 time, i32 flags, bool fresh = true) {
    set(m, kClientSnapshot, R::valid, 1);
    set(m, kClientSnapshot, R::server_time, time);
    set(m, kClientSnapshot, R::flags, flags);
    if (fresh) m.set_i32(kClientNewSnapshots, 1);
  }
  void frame() { invoke(client_set_server_time); }
  i32 shown() const { return m.i32(kClientServerTime); }
  i32 delta() const { return m.i32(kClientServerTimeDelta); }
};

TEST_F(ServerTime, TheClientWaitsForASnapshotTheServerCountsAsActive) {
  m.set_i32(kClientConnectionState, kPrimed);
  for (int i = 0; i < 3; ++i) {
    snapshot(5000 + 50 * i, 2);
    frame();
    EXPECT_EQ(m.i32(kClientConnectionState), kPrimed);
  }
  EXPECT_TRUE(calls.empty());

  const Ptr command = m.u32(client_cvar::activation_command);
  m.set_u32(command + kCvarString, text("say hi"));
  snapshot(6000, 0);
  frame();
  EXPECT_EQ(m.i32(kClientConnectionState), kActive);
  EXPECT_EQ(m.i32(kClientOldSnapshotTime), 6000);
  EXPECT_EQ(delta(), 5000);
  EXPECT_EQ(m.i32(kDemoBaseTime), 6000);
  EXPECT_EQ(shown(), 6000) << "the same frame shows the time";
  EXPECT_EQ(m.i32(kClientTimeExtrapolated), 1);
  EXPECT_EQ(calls, (std::vector<testing::Call>{{"reset_pause", {}},
                                               {"append", {"say hi"}},
                                               {"store", {"activate", ""}},
                                               {"show_view", {}}}));
}

TEST_F(ServerTime, TheDeltaIsResetHalvedOrNudged) {
  const struct {
    i32 delta, implied;
    bool extrapolated;
    i32 expected;
    Address print;
  } cases[] = {
      {0, 501, false, 501, 0x4e12dc},    // more than 500 ms off: reset
      {0, 500, false, 250, 0x4e12d4},    // exactly 500: halfway
      {0, -500, false, -250, 0x4e12d4},
      {0, 101, false, 50, 0x4e12d4},
      {0, 100, false, 1, 0},             // exactly 100: slow
      {0, 100, true, -2, 0},
      {10, -3, false, 11, 0},
      {200, -1, false, 99, 0x4e12d4},
      {-201, 0, false, -101, 0x4e12d4},  // rounds toward minus infinity
  };
  set_cvar(client_cvar::show_time_delta, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.delta) + " " + ::testing::PrintToString(c.implied));
    core.prints.clear();
    m.set_i32(kClientServerTimeDelta, c.delta);
    m.set_i32(kClientTimeExtrapolated, c.extrapolated ? 1 : 0);
    m.set_i32(kClientServerTime, 77);
    snapshot(1000 + c.implied, 0);
    invoke(client_adjust_time_delta);
    EXPECT_EQ(delta(), c.expected);
    EXPECT_EQ(m.i32(kClientNewSnapshots), 0);
    EXPECT_EQ(m.i32(kClientTimeExtrapolated), 0);
    EXPECT_EQ(shown(), c.print == 0x4e12dc ? 1000 + c.implied : 77);
    ASSERT_EQ(core.prints.size(), c.print != 0 ? 2u : 1u);
    if (c.print != 0) EXPECT_EQ(core.prints[0].format, c.print);
    EXPECT_EQ(core.prints.back().format, 0x4e12d0u);
    EXPECT_EQ(core.prints.back().value(0), c.expected);
  }
}

TEST_F(ServerTime, TheShownTimeFollowsTheClockAndNeverGoesBack) {
  m.set_i32(kClientServerTimeDelta, 3900);
  m.set_i32(kClientNewSnapshots, 0);
  set_cvar(client_cvar::time_nudge, 20);
  frame();
  EXPECT_EQ(shown(), 4880);
  EXPECT_EQ(m.i32(kClientTimeExtrapolated), 0) << "more than 5 ms behind the snapshot";

  m.set_i32(kClientServerTimeDelta, 3800);  // a smaller delta would go back
  m.set_i32(kClientTime, 1010);
  frame();
  EXPECT_EQ(shown(), 4880);

  m.set_i32(kClientServerTimeDelta, 3995);
  frame();
  EXPECT_EQ(m.i32(kClientTimeExtrapolated), 1) << "within 5 ms of the snapshot";

  // A paused local game keeps its time.
  set_cvar(kCvarPaused, 1);
  set_cvar(kCvarServerRunning, 1);
  m.set_i32(kClientTime, 5000);
  frame();
  EXPECT_EQ(shown(), 4985);
}

TEST_F(ServerTime, TimeGoingBackIsAnErrorUnlessTheServerStartedAMap) {
  frame();
  snapshot(4000, 0);
  expect_error(kErrorDrop, 0x4e12f8, [&] { frame(); });

  snapshot(4000, 4);
  frame();
  EXPECT_EQ(calls_to("new_server").size(), 1u);
  EXPECT_EQ(m.i32(kClientPreviousSnapshotFlags), 4);
  EXPECT_EQ(m.i32(kClientOldSnapshotTime), 4000);

  set(m, kClientSnapshot, R::valid, 0);
  expect_error(kErrorDrop, 0x4e1324, [&] { frame(); });
}

TEST_F(ServerTime, OtherStatesLeaveTheTimeAlone) {
  for (const i32 state : {kDisconnected, kConnected, kLoading, kCinematic}) {
    m.set_i32(kClientConnectionState, state);
    set(m, kClientSnapshot, R::valid, 0);
    frame();
    EXPECT_EQ(shown(), 0);
  }
}

TEST_F(ServerTime, DemosAreReadAtThePaceOfTheShownTime) {
  m.set_i32(kClientDemoPlaying, 1);
  m.set_i32(kClientConnectionState, kPrimed);
  m.set_i32(kClientNewSnapshots, 0);
  frame();
  EXPECT_EQ(m.i32(kDemoFirstFrameDone), 1);
  EXPECT_TRUE(calls.empty()) << "the first frame reads nothing";

  // Each demo message brings the next snapshot, 100 ms on.
  i32 next = 5000;
  next_demo_message = [&] {
    snapshot(next, 0);
    next += 100;
  };
  m.set_i32(kClientTime, 2000);
  frame();
  EXPECT_EQ(m.i32(kClientConnectionState), kActive);
  EXPECT_EQ(m.i32(kDemoBaseTime), 5000);
  // Messages are read until the snapshot is ahead of the shown time.
  EXPECT_EQ(calls_to("demo_next").size(), 2u);
  EXPECT_EQ(get(m, kClientSnapshot, R::server_time), 5100);
  EXPECT_EQ(delta(), 3000) << "not adjusted in a demo";

  // Timed playback: 50 ms a frame from the base time.
  set_cvar(client_cvar::demo_timing, 1);
  calls.clear();
  frame();
  EXPECT_EQ(shown(), 5050);
  EXPECT_EQ(m.i32(kDemoTimingStart), 777);
  frame();
  EXPECT_EQ(shown(), 5100);
  EXPECT_EQ(get(m, kClientSnapshot, R::server_time), 5200);

  // The end of the demo leaves the loop.
  calls.clear();
  next_demo_message = [&] { m.set_i32(kClientConnectionState, kDisconnected); };
  for (int i = 0; i < 4 && m.i32(kClientConnectionState) == kActive; ++i) frame();
  EXPECT_EQ(m.i32(kClientConnectionState), kDisconnected);
  EXPECT_EQ(calls_to("demo_next").size(), 1u);
}

TEST_F(ServerTime, AFrozenDemoStandsStill) {
  m.set_i32(kClientDemoPlaying, 1);
  set_cvar(client_cvar::demo_freeze, 1);
  m.set_i32(kClientServerTime, 4000);
  m.set_i32(kClientServerTimeDelta, 3900);
  frame();
  EXPECT_EQ(shown(), 4000);
  EXPECT_TRUE(calls_to("demo_next").empty());
}

}  // namespace
}  // namespace engine
