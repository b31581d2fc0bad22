// Game data registration, configuration strings and reliable server
// commands.
#include "server_fixture.h"

namespace engine {
namespace {

class ServerState : public testing::ServerFixture {};

TEST_F(ServerState, GameDataLookups) {
  invoke(server_register_game_data, 0x58000000u, 7, 708, 0x59000000u, 2112);
  EXPECT_EQ(m.u32(0xa5e548), 0x58000000u);
  EXPECT_EQ(m.i32(0xa5e54c), 708);
  EXPECT_EQ(m.i32(0xa5e550), 7);
  EXPECT_EQ(m.u32(0xa5e554), 0x59000000u);
  EXPECT_EQ(m.i32(0xa5e558), 2112);
  EXPECT_EQ(invoke(server_game_entity, 3), 0x58000000u + 3 * 708);
  EXPECT_EQ(invoke(server_game_client, 2), 0x59000000u + 2 * 2112);
  EXPECT_EQ(invoke(server_game_entity_for_server_entity, server_entity(5)), 0x58000000u + 5 * 708);

  const Ptr e = scratch(708);
  for (const i32 n : {0, 1023}) {
    m.set_i32(e, n);
    EXPECT_EQ(invoke(server_entity_for_game_entity, e), 0x9cd53cu + 580 * u32(n));
  }
  EXPECT_EQ(server_entity(1023) + 580, 0xa5e53cu) << "the last record ends where the distance limit starts";
  for (const i32 n : {1024, -1}) {
    m.set_i32(e, n);
    expect_error(kErrorDrop, 0x4ed24c, [&] { invoke(server_entity_for_game_entity, e); });
  }
  expect_error(kErrorDrop, 0x4ed24c, [&] { invoke(server_entity_for_game_entity, 0u); });

  struct Case {
    i32 distance, stored;
  };
  for (const Case c : {Case{0, 0}, Case{-32, 0}, Case{1, 1089}, Case{100, 17424}, Case{65536, i32(65568u * 65568u)}}) {
    invoke(server_set_snapshot_distance_limit, c.distance);
    EXPECT_EQ(m.i32(0xa5e53c), c.stored) << c.distance;
  }
  invoke(server_set_snapshot_sky_enabled, 5u);
  EXPECT_EQ(m.u32(0xa5e540), 5u);
}

TEST_F(ServerState, ConfigStringsBeforeALevelAreNotStored) {
  make_clients(2);
  invoke(config_string_set, 5, text("ignored"));
  EXPECT_EQ(m.u32(kConfigStrings + 20), 0u);
  EXPECT_EQ(invoke(config_string_get, 5), 0u);
}

TEST_F(ServerState, ConfigStringChangesAreAnnouncedOnlyWhileRunningOrAsked) {
  make_clients(3);
  set(m, client(0), ServerClient::state, kClientActive);
  set(m, client(1), ServerClient::state, kClientPrimed);
  set(m, client(2), ServerClient::state, kClientConnected);
  empty_config_strings();

  m.set_i32(kServerState, kLevelLoading);
  invoke(config_string_set, 9, text("quiet"));
  EXPECT_EQ(config(9), "quiet");
  EXPECT_TRUE(commands(client(0)).empty());

  set(m, kServerLevel, ServerLevel::announce_while_loading, 1);
  invoke(config_string_set, 9, text("told"));
  EXPECT_EQ(commands(client(0)), std::vector<std::string>{"cs 9 \"told\"\n"});

  set(m, kServerLevel, ServerLevel::announce_while_loading, 0);
  m.set_i32(kServerState, kLevelRunning);
  invoke(config_string_set, 9, text("told"));
  EXPECT_EQ(commands(client(0)).size(), 1u) << "an unchanged text is not sent again";
  invoke(config_string_set, 9, 0u);
  EXPECT_EQ(config(9), "");
  EXPECT_EQ(commands(client(0)).back(), "cs 9 \"\"\n");
  EXPECT_EQ(commands(client(1)).size(), 2u) << "primed clients get broadcasts";
  EXPECT_TRUE(commands(client(2)).empty()) << "connected clients wait for the game state";

  invoke(config_text_set, 31, text("last"));
  EXPECT_EQ(config(767), "last");
  for (const i32 bad : {-1, 1200}) {
    EXPECT_EQ(expect_error(kErrorDrop, 0x4ed3a8, [&] { invoke(config_string_set, bad, text("x")); }).first_value,
              u32(bad));
    EXPECT_EQ(expect_error(kErrorDrop, 0x4ed3cc, [&] { invoke(config_string_get, bad); }).first_value, u32(bad));
  }
}

TEST_F(ServerState, IndexRangesFillFromOneAndIgnoreCase) {
  make_clients(1);
  empty_config_strings();
  EXPECT_EQ(invoke(config_model_index, text("models/Box.md")), 1);
  EXPECT_EQ(invoke(config_model_index, text("models/other")), 2);
  EXPECT_EQ(invoke(config_model_index, text("MODELS/box.MD")), 1);
  EXPECT_EQ(config(33), "models/Box.md") << "the first spelling is kept";
  EXPECT_EQ(invoke(config_sound_index, text("a.wav")), 1);
  EXPECT_EQ(config(417), "a.wav");
  EXPECT_EQ(invoke(config_resource_index, text("r")), 1);
  EXPECT_EQ(config(673), "r");
  EXPECT_EQ(invoke(config_item_index, text("i")), 1);
  EXPECT_EQ(config(897), "i");
  EXPECT_EQ(invoke(config_model_index, 0u), 0);
  EXPECT_EQ(invoke(config_model_index, text("")), 0);
  EXPECT_EQ(invoke(config_index_find_or_add, text("new"), 416, 256, 0), 0);
  EXPECT_EQ(config(418), "") << "a lookup without the add flag changes nothing";

  for (i32 i = 3; i < 384; ++i) EXPECT_EQ(invoke(config_model_index, text("m" + std::to_string(i))), i);
  expect_error(kErrorDrop, 0x4ed3f0, [&] { invoke(config_model_index, text("one too many")); });
  EXPECT_EQ(invoke(config_index_find_or_add, text("one too many"), 32, 384, 0), 0) << "no error without adding";

  EXPECT_EQ(expect_error(kErrorDrop, 0x4ed428, [&] { invoke(config_index_find_or_add, text("n"), 1200, 4, 1); }).first_value, 1200u);
  EXPECT_EQ(expect_error(kErrorDrop, 0x4ed408, [&] { invoke(config_index_find_or_add, text("n"), 0, -1, 1); }).first_value, u32(-1));
  // A range that runs past the table stops at its end instead of reading on.
  expect_error(kErrorDrop, 0x4ed3a8, [&] { invoke(config_index_find_or_add, text("n"), 1199, 10, 1); });
}

TEST_F(ServerState, ReliableRingHoldsSixtyFourUnacknowledgedCommands) {
  make_clients(1);
  const Ptr c = client(0);
  set(m, c, ServerClient::reliable_acknowledge, 10);
  set(m, c, ServerClient::reliable_sequence, 10);
  for (i32 i = 0; i < 64; ++i) invoke(server_queue_reliable_command, c, text("cmd " + std::to_string(i)));
  EXPECT_TRUE(services_s.dropped.empty());
  EXPECT_EQ(text_at(c + ServerClient::reliable_commands + 1024 * (74 & 63)), "cmd 63");
  invoke(server_queue_reliable_command, c, text("overflow"));
  ASSERT_EQ(services_s.dropped.size(), 1u);
  EXPECT_EQ(services_s.dropped[0], std::make_pair(c, std::string("reliable overflow")));
  EXPECT_EQ(get(m, c, ServerClient::reliable_sequence), 75) << "the sequence keeps the increment";
  EXPECT_EQ(text_at(c + ServerClient::reliable_commands + 1024 * (75 & 63)), "cmd 0") << "the oldest stays";

  const std::string long_text(2000, 'x');
  set(m, c, ServerClient::reliable_acknowledge, 75);
  invoke(server_queue_reliable_command, c, text(long_text));
  EXPECT_EQ(text_at(c + ServerClient::reliable_commands + 1024 * (76 & 63)), long_text.substr(0, 1023));
}

TEST_F(ServerState, BroadcastsReachPrimedAndActiveClientsAndEchoOnADedicatedConsole) {
  invoke(server_send_server_command, 0u, text("print %s"), text("nobody"));
  EXPECT_TRUE(core.prints.empty()) << "no client array, no echo";

  make_clients(3);
  make_variable(kCvarServerOnly, 1);
  set(m, client(0), ServerClient::state, kClientActive);
  set(m, client(1), ServerClient::state, kClientZombie);
  set(m, client(2), ServerClient::state, kClientPrimed);
  invoke(server_send_server_command, 0u, text("print \"%s\"\n"), text("a\nb"));
  EXPECT_EQ(commands(client(0)), std::vector<std::string>{"print \"a\nb\"\n"});
  EXPECT_TRUE(commands(client(1)).empty());
  EXPECT_EQ(commands(client(2)).size(), 1u);
  ASSERT_EQ(prints_of(0x4ed6fc).size(), 1u);
  EXPECT_EQ(text_at(prints_of(0x4ed6fc)[0].word(0)), "print \"a\\nb\"\\n");

  invoke(server_send_server_command, 0u, text("cs 1 x"));
  EXPECT_EQ(prints_of(0x4ed6fc).size(), 1u) << "other broadcasts are not echoed";
  invoke(server_send_server_command, client(1), text("to %i"), 7);
  EXPECT_EQ(commands(client(1)), std::vector<std::string>{"to 7"});
}

TEST_F(ServerState, EscapedLinesStopBeforeTheBufferEnds) {
  EXPECT_EQ(text_at(invoke(server_escape_line_feeds, text("one\ntwo"))), "one\\ntwo");
  const std::string escaped = text_at(invoke(server_escape_line_feeds, text(std::string(2000, '\n'))));
  EXPECT_EQ(escaped.size(), 1022u);
  EXPECT_EQ(text_at(invoke(server_escape_line_feeds, text(std::string(3000, 'a')))).size(), 1021u);
}

}  // namespace
}  // namespace engine
