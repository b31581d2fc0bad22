// A level through the synthetic game library: its start anew and in place,
// the server frame with its pings and time-outs, and the server's stop.
#include "engine/network/network.h"
#include "game_fixture.h"

namespace engine {
namespace {

class Level : public testing::GameFixture {
 protected:
  Level() { quarter_map(1); }
  // Client n in the game over the network, as a connect and a first move
  // leave it.
  Ptr join(i32 n, i32 state = kClientActive) {
    const Ptr c = client(n);
    set(m, c, ServerClient::state, state);
    set(m, c, ServerClient::remote_type, 4u);
    set(m, c, ServerClient::game_entity, get(m, kServerLevel, ServerLevel::game_entities) + 708u * u32(n));
    set(m, c, ServerClient::rate, 25000);
    set(m, c, ServerClient::snapshot_interval, 50);
    set(m, c, ServerClient::last_packet_time, server_time(m));
    set(m, c, ServerClient::outgoing_sequence, 1);
    return c;
  }
};

TEST_F(Level, StartAnewSpawnsSettlesAndPublishes) {
  start_level("test$night");
  EXPECT_EQ(m.i32(kServerState), kLevelRunning);
  EXPECT_EQ(server_time(m), 300);
  EXPECT_EQ(game.frame_times, (std::vector<i32>{0, 100, 200}));
  const std::vector<std::string> expected = {"local client 1",
                                             "start 0 4321",
                                             "reset",
                                             "spawn test$night",
                                             "archive current/gs",
                                             "frame 0 100",
                                             "frame 100 100",
                                             "frame 200 100"};
  EXPECT_EQ(game.calls, expected);
  EXPECT_EQ(text_at(kMapBaseName), "test") << "the part before the '$' names the map";
  EXPECT_EQ(text_at(kMapFullName), "test$night");
  EXPECT_EQ(services_s.stored.at("mapname"), "test$night");
  EXPECT_EQ(services_s.stored.at("running"), "1");
  EXPECT_EQ(config(kConfigServerInfo), "\\server\\four");
  EXPECT_EQ(config(kConfigSystemInfo), "\\system\\eight");
  EXPECT_EQ(m.i32(kNextHeartbeatTime), -9999999) << "heartbeats go out with the next frame";
  EXPECT_EQ(get(m, kServerLevel, ServerLevel::id), 1000);
  EXPECT_EQ(get(m, kServerLevel, ServerLevel::previous_id), 1000);
  EXPECT_EQ(get(m, kServerStatic, ServerStatic::snapshot_base_flags), 4u);
  EXPECT_EQ(text_at(kSaveSlotName), "current");
  EXPECT_NE(get(m, kServerStatic, ServerStatic::snapshot_ring), 0u);
  // The spawned entities are linked and have baselines; the clients' do not.
  EXPECT_NE(get(m, server_entity(4), ServerEntity::sector), 0u);
  EXPECT_EQ(get(m, server_entity(4), ServerEntity::baseline_number), 4);
  EXPECT_EQ(get(m, server_entity(1), ServerEntity::baseline_number), -1);

  // The function table handed to the loader.
  ASSERT_EQ(game.import_table.size(), 105u);
  EXPECT_EQ(game.import_table[3], 0x42d340u);
  EXPECT_EQ(game.import_table[82], 0x444f90u);
  EXPECT_EQ(game.import_table[83], 0x444f90u);
  EXPECT_EQ(game.import_table[100], kDebugLines);
  EXPECT_EQ(game.import_table[101], kDebugLineCount);
  EXPECT_EQ(game.import_table[104], 0x444770u);
  // Every service of the server itself is there to be called.
  for (u32 k = 0; k < 105; ++k) {
    const Address at = game.import_table[k];
    if (at >= 0x441000 && at < 0x44a000)
      EXPECT_TRUE(m.dispatch_map.find(at) != nullptr) << "slot " << k << " has no code";
  }
}

TEST_F(Level, SameMapWithoutFlagsReloadsEverything) {
  start_level();
  game.calls.clear();
  m.set_i32(kFrameTime, 2000);
  start_level();
  EXPECT_EQ(game.loads, 2);
  EXPECT_EQ(game.unloads, 1);
  EXPECT_EQ(game.calls.at(1), "stop");
  EXPECT_EQ(get(m, kServerLevel, ServerLevel::previous_id), 2000);
  EXPECT_EQ(get(m, kServerStatic, ServerStatic::snapshot_base_flags), 0u) << "the flag bit flips at every start";
}

TEST_F(Level, RestartInPlaceKeepsLibraryClientsAndStrings) {
  start_level();
  join(1);
  join(2, kClientConnected);
  game.refuse[2] = "full";
  invoke(config_string_set, 8, text("kept"));
  game.calls.clear();

  invoke(server_cmd_restart_map);
  EXPECT_TRUE(game.calls.empty()) << "a restart in the frame of the start does nothing";

  m.set_i32(kFrameTime, 2500);
  invoke(server_cmd_restart_map);
  EXPECT_EQ(game.loads, 1) << "the library stays";
  EXPECT_EQ(get(m, kServerLevel, ServerLevel::previous_id), 1000);
  EXPECT_EQ(get(m, kServerLevel, ServerLevel::id), 2500);
  EXPECT_EQ(config(8), "kept");
  EXPECT_EQ(server_time(m), 300);
  EXPECT_EQ(get(m, client(1), ServerClient::state), kClientActive);
  EXPECT_EQ(get(m, client(2), ServerClient::state), kClientZombie) << "refused on the restart";
  EXPECT_EQ(calls_named("enter"), (std::vector<std::string>{"enter 1"}));
  EXPECT_EQ(calls_named("leave"), (std::vector<std::string>{"leave 2"}));
  EXPECT_EQ(calls_named("connect"), (std::vector<std::string>{"connect 1 0", "connect 2 0"}));
  EXPECT_EQ(calls_named("start"), std::vector<std::string>{});
}

TEST_F(Level, FullReloadCarriesAcceptedClientsBackToConnected) {
  start_level();
  join(0);
  join(3, kClientPrimed);
  set(m, client(3), ServerClient::remote_type, 0u);  // a bot without an address
  m.set_i32(kFrameTime, 3000);
  start_level("test");
  EXPECT_EQ(get(m, client(0), ServerClient::state), kClientConnected);
  EXPECT_EQ(get(m, client(3), ServerClient::state), kClientConnected);
  EXPECT_EQ(get(m, client(0), ServerClient::game_entity), 0u) << "the new library has not seen the client yet";

  // In the single-player mode, clients without an address are dropped.
  m.set_f32(m.u32(server_cvar::mode) + 28, 2.0f);
  m.set_i32(kFrameTime, 4000);
  start_level("test");
  EXPECT_EQ(get(m, client(3), ServerClient::state), kClientZombie);
  EXPECT_EQ(get(m, client(0), ServerClient::state), kClientConnected);
}

TEST_F(Level, FramesRunInWholeGameFramesOfTheFrameRate) {
  start_level();
  game.frame_times.clear();
  for (int i = 0; i < 10; ++i) invoke(server_run_frame, 16);  // 160 ms at 50 ms a frame
  EXPECT_EQ(game.frame_times, (std::vector<i32>{350, 400, 450}));
  EXPECT_EQ(get(m, kServerLevel, ServerLevel::time_residual), 10);
  EXPECT_EQ(server_time(m), 450);

  invoke(server_run_frame, 500);
  EXPECT_EQ(game.frame_times.size(), 13u) << "a long frame runs every game frame it holds";

  // A rate of 0 is repaired before the division.
  set_cvar(server_cvar::frame_rate, 0);
  invoke(server_run_frame, 100);
  EXPECT_EQ(services_s.stored.at("framerate"), "10");
  EXPECT_EQ(game.frame_times.back(), 1050);
}

TEST_F(Level, PausedServersAccumulateNothing) {
  start_level();
  set_cvar(kCvarPaused, 1);
  invoke(server_run_frame, 200);
  EXPECT_EQ(server_time(m), 300);
  join(0);
  join(1);
  invoke(server_run_frame, 50);
  EXPECT_EQ(m.i32(m.u32(kCvarPaused) + 32), 0) << "two clients with addresses unpause";
  EXPECT_EQ(server_time(m), 350);
}

TEST_F(Level, PingsAverageTheAcknowledgedFrames) {
  start_level();
  struct Case {
    const char* what;
    std::vector<std::pair<i32, i32>> frames;  // (sent, acknowledged)
    i32 state;
    i32 ping;
  };
  const Case cases[] = {
      {"two acknowledged", {{100, 150}, {200, 230}, {300, -1}}, kClientActive, 40},
      {"none acknowledged", {{100, -1}, {200, 0}}, kClientActive, 999},
      {"too slow", {{0, 1200}}, kClientActive, 999},
      {"not active", {{100, 150}}, kClientPrimed, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr cl = join(0, c.state);
    for (i32 k = 0; k < 32; ++k) m.set_i32(cl + ServerClient::frames + 1104u * u32(k) + 1096, 0);
    for (std::size_t k = 0; k < c.frames.size(); ++k) {
      const Ptr f = cl + ServerClient::frames + 1104u * u32(k);
      m.set_i32(f + 1092, c.frames[k].first);
      m.set_i32(f + 1096, c.frames[k].second);
    }
    m.set_i32(game_client(0) + 1044, -5);
    invoke(server_calculate_pings);
    EXPECT_EQ(get(m, cl, ServerClient::ping), c.ping);
    EXPECT_EQ(m.i32(game_client(0) + 1044), c.state == kClientActive ? c.ping : -5);
  }
  // A client whose entity gets no messages has ping 0.
  join(0);
  m.set_u8(get(m, client(0), ServerClient::game_entity) + 504, 2);
  invoke(server_calculate_pings);
  EXPECT_EQ(get(m, client(0), ServerClient::ping), 0);
}

TEST_F(Level, TimeOutsDropAfterSixSilentFramesAndZombiesAreFreed) {
  start_level();
  set_cvar(server_cvar::timeout, 1);
  const Ptr silent = join(0);
  set(m, silent, ServerClient::last_packet_time, -5000);
  const Ptr zombie = join(1, kClientZombie);
  set(m, zombie, ServerClient::last_packet_time, -5000);
  const Ptr future = join(2);
  set(m, future, ServerClient::last_packet_time, 999999);
  for (int frame = 1; frame <= 5; ++frame) invoke(server_check_timeouts);
  EXPECT_EQ(get(m, silent, ServerClient::state), kClientActive) << "five frames are not enough";
  EXPECT_EQ(get(m, zombie, ServerClient::state), kClientFree);
  EXPECT_EQ(get(m, future, ServerClient::last_packet_time), server_time(m)) << "a time ahead is pulled back";
  invoke(server_check_timeouts);
  EXPECT_EQ(get(m, silent, ServerClient::state), kClientFree) << "dropped and freed at once";
  EXPECT_EQ(calls_named("leave"), (std::vector<std::string>{"leave 0"}));

  // With one slot nothing times out.
  const Ptr lone = join(3);
  set(m, lone, ServerClient::last_packet_time, -5000);
  set_cvar(server_cvar::max_clients, 1);
  for (int frame = 0; frame < 8; ++frame) invoke(server_check_timeouts);
  set_cvar(server_cvar::max_clients, 4);
  EXPECT_EQ(get(m, lone, ServerClient::state), kClientActive);
}

TEST_F(Level, GameLibraryErrorsBecomeEngineErrors) {
  start_level();
  game.error_from = "frame";
  expect_error(kErrorDrop, kGameErrorText, [&] { invoke(server_run_frame, 50); });
  EXPECT_EQ(m.u32(kExports + game_export::error_text), 0u) << "the word is cleared first";

  m.set_i32(kExports + game_export::version, 5);
  game.calls.clear();
  expect_error(kErrorDrop, 0x4ed368, [&] { invoke(server_init_game_library); });
  EXPECT_TRUE(calls_named("start").empty());

  // An error left by the stop is raised after the unload.
  m.set_i32(kExports + game_export::version, 4);
  game.error_from = "stop";
  const int unloads = game.unloads;
  try {
    invoke(server_shutdown_game_library);
    ADD_FAILURE() << "no engine error was raised";
  } catch (const testing::RaisedError& e) {
    EXPECT_EQ(e.code, kErrorDrop);
    EXPECT_EQ(text_at(e.format), "game broke") << "the text copied before the unload";
  }
  EXPECT_EQ(game.unloads, unloads + 1);
  EXPECT_EQ(m.u32(kGameExports), 0u);
}

TEST_F(Level, StopSendsTwoFinalMessagesAndClearsEverything) {
  start_level();
  const Ptr c = join(0, kClientConnected);
  m.set_u32(c + ServerClient::channel, 1);  // the server's socket
  set(m, c, ServerClient::remote_type, 2u);  // over the loopback
  plant_text(0x4ed6c4, "stopping\n");
  plant_text(0x4ed6a4, "stopped\n");
  const i32 sent = m.i32(loopback_queue(0) + kLoopbackSend);
  invoke(server_stop, text("bye"));
  EXPECT_EQ(m.i32(loopback_queue(0) + kLoopbackSend), sent + 2) << "two messages, one right after the other";
  EXPECT_EQ(m.i32(kServerState), kLevelNone);
  EXPECT_EQ(server_clients(m), 0u);
  EXPECT_EQ(get(m, kServerStatic, ServerStatic::initialised), 0);
  EXPECT_EQ(m.u32(kGameExports), 0u);
  EXPECT_EQ(services_s.stored.at("running"), "0");
  EXPECT_EQ(calls_named("stop").size(), 1u);

  // A second stop finds nothing running.
  set_cvar(kCvarServerRunning, 0);
  const std::size_t calls = game.calls.size();
  invoke(server_stop, text("again"));
  EXPECT_EQ(game.calls.size(), calls);
}

}  // namespace
}  // namespace engine
