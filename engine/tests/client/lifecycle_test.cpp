// The client's life: start-up and teardown, the frame, leaving a server,
// the reliable-command ring and forwarding, and the renderer's load and
// services.
#include "connection_fixture.h"
#include "engine/common/core.h"
#include "engine/memory/tagged_memory.h"

namespace engine {
namespace {

constexpr Address kWritePacket = 0x41e890;
constexpr Address kUiStartup = 0x422130;

class ClientLife : public testing::ConnectionFixture {
 protected:
  ClientLife() {
    client_running(1);
    plant_text(0x4e2b98, "mousepitchsign");
    plant_text(0x4e2a20, "clientrunning");
    plant_text(0x4e25c4, "paused");
    make_cvar(kCvarPaused, 0);
    make_cvar(kCvarTimeScale, 1);
    make_cvar(client_cvar::fixed_frame_rate, 0);
    make_cvar(kCvarGraphSwitchB, 0);
    make_cvar(client_cvar::timeout, 200);
    make_cvar(kCvarDeveloper, 0);
    plant_f32(0x4d56c8, 1000.0f);
    plant_f64(0x4d56d0, 0.25);
  }

  std::string reliable(i32 n) const { return text_at(reliable_command_slot(n)); }
};

// ---------------------------------------------------------------------------
// Leaving

TEST_F(ClientLife, LeavingClearsTheConnectionAndGameRecordsButKeepsTheLasting) {
  set_state(kActive);
  m.set_i32(kClientDemoPlaying, 1);
  m.set_i32(kDemoFile, 0);
  m.set_i32(kClientReliableSequence, 3);
  m.set_u32(kClientChannel + 40, 77);
  m.set_u32(kClientGameStateRecord + 1000, 5);
  m.set_i32(kClientLocalServerCount, 2);
  m.set_u32(kServerList + 8, 0xabcd);
  m.set_u32(kClientPingTable + 4, 9);
  m.set_u32(kClientRenderConfig + 16, 640);
  invoke(client_leave_server);

  EXPECT_EQ(state(), kDisconnected);
  EXPECT_EQ(m.i32(kClientDemoPlaying), 0);
  EXPECT_EQ(m.i32(kClientReliableSequence), 0);
  EXPECT_EQ(m.u32(kClientChannel + 40), 0u);
  EXPECT_EQ(m.u32(kClientGameStateRecord + 1000), 0u);
  EXPECT_EQ(m.i32(kClientLocalServerCount), 2);
  EXPECT_EQ(m.u32(kServerList + 8), 0xabcdu);
  EXPECT_EQ(m.u32(kClientPingTable + 4), 9u);
  EXPECT_EQ(m.u32(kClientRenderConfig + 16), 640u);
  EXPECT_EQ(world.stored_variables.back(), (std::pair<std::string, std::string>{"leftserver", "1"}));
}

TEST_F(ClientLife, GoodbyeGoesOutOnlyFromTheConnectedStates) {
  for (i32 s = kDisconnected; s <= kCinematic; ++s) {
    world.calls.clear();
    set_state(s);
    world.answers.clear();
    invoke(client_leave_server);
    const std::size_t packets = count_calls(kWritePacket);
    EXPECT_EQ(packets, s >= kConnected ? 3u : 0u) << s;
  }
}

TEST_F(ClientLife, GoodbyePacketsCarryTheDisconnectAsNewestReliableCommand) {
  set_state(kActive);
  m.set_i32(kClientReliableSequence, 10);
  m.set_i32(kClientReliableAcknowledge, 8);
  // The packets are written before the records are cleared.
  invoke(client_queue_reliable_text, text("before"));
  const i32 sequence_before = m.i32(kClientReliableSequence);
  invoke(client_leave_server);
  EXPECT_EQ(sequence_before, 11);
  EXPECT_EQ(order_of({kWritePacket, 0x458810}),
            (std::vector<Address>{kWritePacket, kWritePacket, kWritePacket, 0x458810}));
}

TEST_F(ClientLife, LeavingDoesNothingWhileTheClientIsNotRunning) {
  client_running(0);
  set_state(kActive);
  m.set_i32(kClientReliableSequence, 4);
  invoke(client_leave_server);
  EXPECT_EQ(state(), kActive);
  EXPECT_EQ(m.i32(kClientReliableSequence), 4);
  EXPECT_TRUE(world.calls.empty());
}

TEST_F(ClientLife, DisconnectCommandRaisesTheErrorOnlyWhenConnected) {
  set_state(kDisconnected);
  command(0x420ed0, {});
  EXPECT_EQ(core.errors, 0);
  EXPECT_TRUE(core.prints.empty());
  set_state(kConnected);
  expect_error(kErrorDrop, 0x4e2488, [&] { command(0x420ed0, {}); });
}

TEST_F(ClientLife, LeaveToMenuShowsTheConsoleForDevelopersAndTheMenuOtherwise) {
  const Ptr console = scratch(0x100);
  m.set_u32(0x501170, console);
  invoke(client_leave_to_menu);
  ASSERT_EQ(count_calls(0x40b7c0), 1u);
  EXPECT_EQ(calls_to(0x40b7c0)[0].word(0), 0x4df7fcu);
  EXPECT_EQ(count_calls(0x49e7a0), 0u);

  world.calls.clear();
  set_cvar(kCvarDeveloper, 1);
  invoke(client_leave_to_menu);
  ASSERT_EQ(count_calls(0x49e7a0), 1u);
  EXPECT_EQ(calls_to(0x49e7a0)[0].word(0), console);  // ecx
  EXPECT_EQ(calls_to(0x49e7a0)[0].word(1), 1u);
  ASSERT_EQ(count_calls(0x498c10), 1u);
  EXPECT_EQ(calls_to(0x498c10)[0].word(0), 0x9b0e50u);
  EXPECT_EQ(calls_to(0x498c10)[0].word(1), console);
  EXPECT_EQ(count_calls(0x40b7c0), 0u);
}

TEST_F(ClientLife, ReleasingTheGameKeepsTheGameRecordClearingItDoesNot) {
  m.set_i32(kClientRendererStarted, 1);
  m.set_u32(kClientGameStateRecord + 8, 3);
  invoke(client_release_game);
  EXPECT_EQ(m.i32(kClientRendererStarted), 0);
  EXPECT_EQ(m.u32(kClientGameStateRecord + 8), 3u);
  ASSERT_EQ(count_calls(0x43edd0), 1u);
  EXPECT_EQ(calls_to(0x43edd0)[0].word(0), 1u);

  m.set_i32(kClientRendererStarted, 1);
  invoke(client_clear_game_state);
  EXPECT_EQ(m.i32(kClientRendererStarted), 1);
  EXPECT_EQ(m.u32(kClientGameStateRecord + 8), 0u);
  EXPECT_EQ(m.u32(kClientGameStateRecord + kClientGameStateRecordSize - 4), 0u);
}

// ---------------------------------------------------------------------------
// Reliable commands

TEST_F(ClientLife, RingHoldsSixtyFourUnacknowledgedCommands) {
  for (i32 i = 1; i <= 64; ++i) invoke(client_queue_reliable_text, text("cmd " + std::to_string(i)));
  EXPECT_EQ(reliable(64), "cmd 64");
  expect_error(kErrorDrop, 0x4e2128, [&] { invoke(client_queue_reliable_text, text("too many")); });
  m.set_i32(kClientReliableAcknowledge, 1);
  invoke(client_queue_reliable_text, text("after ack"));
  EXPECT_EQ(m.i32(kClientReliableSequence), 65);
  EXPECT_EQ(text_at(reliable_command_slot(1)), "after ack");  // the acknowledged command's slot
}

TEST_F(ClientLife, LongReliableTextIsCutTo1023Characters) {
  invoke(client_queue_reliable_text, text(std::string(1500, 'a')));
  EXPECT_EQ(reliable(1), std::string(1023, 'a'));
}

TEST_F(ClientLife, UnknownConsoleCommandsAreForwardedOnlyWhileActive) {
  struct Case {
    std::vector<std::string> words;
    i32 state, demo;
    const char* queued;  // nullptr: nothing queued
    bool prints;
  };
  const Case cases[] = {
      {{"-jump"}, kActive, 0, nullptr, false},
      {{"+jump"}, kActive, 0, nullptr, true},
      {{"say", "hello", "there"}, kActive, 0, "say hello there", false},
      {{"kill"}, kActive, 0, "kill", false},
      {{"kill"}, kPrimed, 0, nullptr, true},
      {{"kill"}, kActive, 1, nullptr, true},
  };
  for (const Case& c : cases) {
    std::memset(m.ptr(kClientConnection), 0, kClientConnectionSize);
    core.prints.clear();
    set_state(c.state);
    m.set_i32(kClientDemoPlaying, c.demo);
    set_words(c.words);
    invoke(client_forward_command);
    if (c.queued) {
      EXPECT_EQ(m.i32(kClientReliableSequence), 1);
      EXPECT_EQ(reliable(1), c.queued);
    } else {
      EXPECT_EQ(m.i32(kClientReliableSequence), 0) << c.words[0];
    }
    EXPECT_EQ(prints_of(0x4e2350).size(), c.prints ? 1u : 0u) << c.words[0];
  }
}

TEST_F(ClientLife, ForwardArgumentsCommandSendsItsArgumentsOnlyWhenActive) {
  set_state(kActive);
  command(0x420d30, {"give", "all"});
  EXPECT_EQ(reliable(1), "give all");
  command(0x420d30, {});
  EXPECT_EQ(m.i32(kClientReliableSequence), 1);
  set_state(kConnected);
  command(0x420d30, {"x"});
  EXPECT_EQ(prints_of(0x4e2450).size(), 1u);
  EXPECT_EQ(m.i32(kClientReliableSequence), 1);
}

TEST_F(ClientLife, ConfigurationTextByIndexWithinTheTable) {
  m.set_u32(kClientGameState + 4 * 1199, 3);
  plant_text(kClientGameStateStrings + 3, "last");
  EXPECT_EQ(text_at(invoke(client_configuration_text, 1199)), "last");
  EXPECT_EQ(invoke(client_configuration_text, 5), kClientGameStateStrings);
  for (i32 bad : {-1, 1200}) expect_error(kErrorDrop, 0x4e25cc, [&] { invoke(client_configuration_text, bad); });
}

TEST_F(ClientLife, InputStateReportsTheCentreViewFlagOnce) {
  const Ptr button = scratch(4), centered = scratch(4);
  m.set_i32(0xc9f490, 1);
  m.set_i32(kViewCentered, 1);
  EXPECT_EQ(invoke(client_take_input_state, button, centered), kDivertedMouse);
  EXPECT_EQ(m.i32(button), 1);
  EXPECT_EQ(m.i32(centered), 1);
  invoke(client_take_input_state, button, centered);
  EXPECT_EQ(m.i32(centered), 0);
}

// ---------------------------------------------------------------------------
// The frame

TEST_F(ClientLife, FrameDoesNothingWhileTheClientIsNotRunning) {
  client_running(0);
  m.set_i32(kClientTime, 100);
  m.set_i32(kClientFrameCount, 4);
  invoke(client_run_frame, 16);
  EXPECT_EQ(m.i32(kClientTime), 100);
  EXPECT_EQ(m.i32(kClientFrameCount), 4);
  EXPECT_TRUE(world.calls.empty());
}

TEST_F(ClientLife, FrameRunsItsStepsInOrderInEveryState) {
  invoke(client_run_frame, 16);
  EXPECT_EQ(order_of({kUiStartup, 0x41eb00, 0x41d590, 0x437b60, 0x424170, 0x43eea0}),
            (std::vector<Address>{kUiStartup, 0x41eb00, 0x41d590, 0x437b60, 0x424170, 0x43eea0}));
  EXPECT_EQ(m.i32(kClientTime), 16);
  EXPECT_EQ(m.i32(kClientFrameMsec), 16);
  EXPECT_EQ(m.i32(kClientFrameMsecCopy), 16);
  EXPECT_EQ(m.i32(kClientFrameCount), 1);
}

TEST_F(ClientLife, FixedFrameRateSetsTheFrameLength) {
  for (auto [rate, length] : std::initializer_list<std::pair<i32, i32>>{{30, 33}, {-40, -25}, {1000, 1}}) {
    set_cvar(client_cvar::fixed_frame_rate, float(rate));
    m.set_i32(kClientTime, 1000);
    invoke(client_run_frame, 16);
    EXPECT_EQ(m.i32(kClientFrameMsec), length);
    EXPECT_EQ(m.i32(kClientTime), 1000 + length);
  }
  // The fixed-rate line runs only when active, before the clocks move.
  EXPECT_EQ(count_calls(0x42c540), 0u);
  set_state(kActive);
  invoke(client_run_frame, 16);
  ASSERT_EQ(count_calls(0x42c540), 1u);
  EXPECT_EQ(calls_to(0x42c540)[0].word(1), 0x4e2960u);
}

TEST_F(ClientLife, TimeScaledFollowsTheScaleVariable) {
  struct Case {
    float value;
    i32 integer, scaled;
  };
  const Case cases[] = {{0.0f, 0, 0}, {1.5f, 1, 0}, {0.5f, 0, 1}, {2.0f, 2, 1}, {std::nanf(""), 0, 0}};
  for (const Case& c : cases) {
    const Ptr record = m.u32(kCvarTimeScale);
    m.set_f32(record + kCvarFloat, c.value);
    m.set_i32(record + kCvarInteger, c.integer);
    invoke(client_run_frame, 1);
    EXPECT_EQ(m.i32(kClientTimeScaled), c.scaled) << c.value;
  }
}

TEST_F(ClientLife, FrameLengthGoesToTheGraphWhenSwitchedOn) {
  set_cvar(kCvarGraphSwitchB, 1);
  invoke(client_run_frame, 20);
  ASSERT_EQ(count_calls(0x423e90), 1u);
  EXPECT_EQ(bits_f32(calls_to(0x423e90)[0].word(0)), 5.0f);
  EXPECT_EQ(calls_to(0x423e90)[0].word(1), 0u);
}

TEST_F(ClientLife, ChangedUserInfoIsQueuedOnceFromTheConnectStateOn) {
  m.set_u32(kCvarChangedFlags, 0x3);
  set_state(kChallenging);
  invoke(client_send_changed_userinfo);
  EXPECT_EQ(m.i32(kClientReliableSequence), 0);
  EXPECT_EQ(m.u32(kCvarChangedFlags), 0x3u);
  set_state(kConnecting);
  invoke(client_send_changed_userinfo);
  invoke(client_send_changed_userinfo);
  EXPECT_EQ(m.i32(kClientReliableSequence), 1);
  EXPECT_EQ(reliable(1), "userinfo \"\\name\\player\"");
  EXPECT_EQ(m.u32(kCvarChangedFlags), 0x1u);
}

TEST_F(ClientLife, TimeoutCountsFramesBeyondTheLimit) {
  struct Case {
    i32 state, paused, silent;
    i32 expected;  // the count after one more frame, from 5
  };
  // The limit is 200 x 1000 ms.
  const Case cases[] = {{kActive, 0, 200001, 6},   {kActive, 0, 200000, 0}, {kActive, 1, 999999, 0},
                        {kConnecting, 0, 999999, 0}, {kCinematic, 0, 999999, 0}, {kConnected, 0, 999999, 6}};
  for (const Case& c : cases) {
    set_state(c.state);
    set_cvar(kCvarPaused, float(c.paused));
    m.set_i32(kClientTime, 1000000);
    m.set_i32(kClientLastMessageTime, 1000000 - c.silent);
    m.set_i32(kClientTimeoutCount, 5);
    invoke(client_check_timeout);
    EXPECT_EQ(m.i32(kClientTimeoutCount), c.expected) << c.state << " " << c.silent;
  }
}

TEST_F(ClientLife, NewServerResetStopsSoundsAndClearsTheView) {
  m.set_f32(kClientViewAngles + 4, 90.0f);
  invoke(client_reset_for_new_server);
  EXPECT_EQ(m.f32(kClientViewAngles + 4), 0.0f);
  EXPECT_EQ(order_of({0x43edd0, 0x40d4f0, 0x45e910}), (std::vector<Address>{0x43edd0, 0x40d4f0, 0x45e910}));
  EXPECT_EQ(calls_to(0x43edd0)[0].word(0), 0u);
}

TEST_F(ClientLife, LoadingScreenRefreshesOnlyBeforeTheGameLoadsAndWithoutAWindow) {
  set_state(kLoading);
  invoke_at<Cdecl, u32>(0x423490);
  EXPECT_TRUE(world.calls.empty());
  set_state(kConnected);
  world.answers[0x40ab40] = 1;
  EXPECT_EQ((invoke_at<Cdecl, u32>(0x423490)), 1u);
  EXPECT_EQ(count_calls(0x424170), 0u);
  world.answers[0x40ab40] = 0;
  world.answers[0x424170] = 42;
  EXPECT_EQ((invoke_at<Cdecl, u32>(0x423490)), 42u);
}

// ---------------------------------------------------------------------------
// Start-up and teardown

TEST_F(ClientLife, StartupDeclaresRegistersAndStartsInOrder) {
  m.set_i32(kClientTime, 500);
  set_state(kActive);
  m.set_i32(kClientKeyCatchers, 0);
  // Every declared variable gets a record; the mouse pitch's is negative.
  const Ptr pitch = scratch(0x40);
  m.set_f32(pitch + kCvarFloat, -1.0f);
  world.answers[0x42ee00] = pitch;
  world.answers[0x461d60] = scratch(4 * 51);
  const std::size_t registered_before = core.registered.size();
  invoke(client_startup);
  EXPECT_EQ(state(), kDisconnected);
  EXPECT_EQ(m.i32(kClientKeyCatchers), 2);
  EXPECT_EQ(m.i32(kClientTime), 0);
  EXPECT_EQ(count_calls(0x42ee00), 42u);
  EXPECT_EQ(m.u32(client_cvar::mouse_pitch), pitch);
  EXPECT_EQ(m.u32(client_cvar::update_reply), pitch);
  EXPECT_EQ(calls_to(0x42ee00)[33].word(0), 0x4dee14u);
  EXPECT_EQ(calls_to(0x42ee00)[33].word(2), 0x3u);
  EXPECT_EQ(core.registered.size() - registered_before, 23u);
  EXPECT_EQ(core.registered[registered_before + 9], (std::pair<Address, Address>{0x4e2abc, 0x420f70}));
  // The derived mouse setting (a pitch below the threshold), the renderer's
  // pause reset, then running.
  EXPECT_EQ(world.stored_variables, (std::vector<std::pair<std::string, std::string>>{
                                        {"mousepitchsign", "1"}, {"paused", "0"}, {"clientrunning", "1"}}));
  EXPECT_EQ(order_of({0x41eb50, 0x437d20, 0x41d8d0, 0x461d60, kUiStartup, 0x423ff0, 0x42c590, kUiStartup}),
            (std::vector<Address>{0x41eb50, 0x437d20, 0x41d8d0, 0x461d60, kUiStartup, 0x423ff0, 0x42c590,
                                  kUiStartup}));
}

TEST_F(ClientLife, TeardownIsNotEnteredTwice) {
  m.set_i32(kClientTeardownActive, 1);
  invoke(client_teardown);
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(m.i32(kClientTeardownActive), 1);

  m.set_i32(kClientTeardownActive, 0);
  set_state(kActive);
  invoke(client_teardown);
  EXPECT_EQ(m.i32(kClientTeardownActive), 0);
  EXPECT_EQ(state(), kDisconnected);
  EXPECT_EQ(count_calls(0x42cdd0), 22u);
  EXPECT_EQ(calls_to(0x42cdd0)[2].word(0), 0x4e2dacu);
  EXPECT_EQ(calls_to(0x43e840)[0].word(0), 1u);
  EXPECT_EQ(order_of({0x43e840, 0x458810, 0x40e750, 0x42cdd0, 0x437dd0, 0x425610}).back(), 0x425610u);
}

// ---------------------------------------------------------------------------
// The renderer

TEST_F(ClientLife, RendererLoadHandsOverTheServiceTableAndCopiesTheExports) {
  const Ptr exports = scratch(4 * 51);
  for (u32 i = 0; i < 51; ++i) m.set_u32(exports + 4 * i, 0x700000 + i);
  world.answers[0x461d60] = exports;
  invoke(client_load_renderer);
  const auto exchange = calls_to(0x461d60);
  ASSERT_EQ(exchange.size(), 1u);
  EXPECT_EQ(exchange[0].word(0), 8u);
  EXPECT_EQ(m.u32(kClientRendererExports + 4 * 50), 0x700000u + 50);
  EXPECT_EQ(world.stored_variables.back().second, "0");

  world.answers[0x461d60] = 0;
  expect_error(kErrorFatal, 0x4e2974, [&] { invoke(client_load_renderer); });
}

TEST_F(ClientLife, RendererPrintLevels) {
  plant_text(0x4e0c6c, "%s");
  struct Case {
    i32 level, developer;
    int normal, developer_prints;
  };
  const Case cases[] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {3, 1, 0, 1}, {2, 1, 0, 0}, {2, 2, 0, 1}, {4, 2, 0, 0}, {-1, 2, 0, 0}};
  for (const Case& c : cases) {
    core.prints.clear();
    core.developer_prints.clear();
    set_cvar(kCvarDeveloper, float(c.developer));
    invoke(client_renderer_print, c.level, text("value %i"), 42);
    EXPECT_EQ(int(core.prints.size()), c.normal) << c.level;
    EXPECT_EQ(int(core.developer_prints.size()), c.developer_prints) << c.level;
    for (const auto& p : core.prints) EXPECT_EQ(text_at(p.word(0)), "value 42");
  }
}

TEST_F(ClientLife, ZeroedRendererBlocksAreClearedToTheLastByte) {
  for (i32 size : {1, 7, 64}) {
    // A block freed dirty comes back from the same heap.
    const Ptr dirty = invoke(client_renderer_alloc_zeroed, size);
    std::memset(m.ptr(dirty), 0xaa, std::size_t(size));
    invoke(client_renderer_free_all);
    const Ptr block = invoke(client_renderer_alloc_zeroed, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(block)), std::size_t(size)), std::string(std::size_t(size), '\0'));
  }
}

TEST_F(ClientLife, StatisticsAreKeptInArgumentOrder) {
  invoke(client_store_renderer_stats, 1, 2, 3, 4, 5, 6);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(m.i32(kClientRendererStats + 4 * i), i32(i + 1));
}

TEST_F(ClientLife, RendererShutdownCallsTheTeardownOnceAndForgetsTheTable) {
  invoke(client_shutdown_renderer);  // nothing loaded
  m.set_u32(kClientRendererExports, 0x423ff0);  // any recorded routine stands in for the teardown
  invoke(client_shutdown_renderer);
  ASSERT_EQ(count_calls(0x423ff0), 1u);
  EXPECT_EQ(calls_to(0x423ff0)[0].word(0), 1u);
  EXPECT_EQ(m.u32(kClientRendererExports), 0u);
}

}  // namespace
}  // namespace engine
