// Out-of-band exchanges besides the server channel (update host, master
// list, remote console, pings, the local search) and the client's small
// console commands.
#include "connection_fixture.h"
#include "engine/common/core.h"
#include "engine/messages/message_buffer.h"
#include "engine/utilities/byte_order.h"

namespace engine {
namespace {

std::string out_of_band(const std::string& text) { return std::string(4, '\xff') + text; }

std::string entry(u8 a, u8 b, u8 c, u8 d, u16 port) {
  return std::string{char(a), char(b), char(c), char(d), char(port >> 8), char(port & 0xff)} + "\\";
}

class Browsing : public testing::ConnectionFixture {
 protected:
  Browsing() {
    client_running(1);
    make_cvar(client_cvar::remote_password, 0);
    make_cvar(client_cvar::remote_address, 0);
    make_cvar(client_cvar::update_request, 1);
    for (auto [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4e257c, "rcon "}, {0x4e2df8, "nettype"}, {0x4e2e00, "one"}, {0x4e2df4, "two"},
             {0x4e2df0, "oth"}, {0x4e2e70, "getinfo local"}, {0x4e2f60, "getinfo ping"},
             {0x4e2ee4, "1.1.1.1"}, {0x4e2ecc, "2.2.2.2"}, {0x4e2ebc, "getservers %s"}, {0x4e2eb8, " %s"},
             {0x4e2eb0, " suffix"}, {0x4e2428, "suffixvar"}, {0x4e23f0, "9.9.9.9"}, {0x4e2370, "getupdate \"%s\""},
             {0x4e2388, "renderer"}, {0x4e2380, "version"}, {0x4e2724, "updatereply"},
             {0x4e2f84, "busy_line"}, {0x4e2484, "="}, {0x4df4d4, "%d"}, {0x4df838, "videomode"}})
      plant_text(at, s);
    // The transport table: types 3 and 4 share the first branch, 5 and 6 the second.
    plant_i32s(0x422dc8, {0x422d00, 0x422d00, 0x422d40, 0x422d40});
  }

  void set_text_variable(Address global, const std::string& value) {
    m.set_u32(m.u32(global) + kCvarString, text(value));
  }

  void list_reply(const std::string& entries) {
    invoke(client_server_list_reply, NetAddressValue{address(kAddressIp, {5, 5, 5, 5}, 27950)},
           message(out_of_band("getserversResponse\\") + entries));
  }

  void info_reply(Ptr from, const std::string& info, const std::string& second = "more") {
    invoke(client_server_info_response, NetAddressValue{from}, message(info + '\0' + second + '\0'));
  }
};

// ---------------------------------------------------------------------------
// The master's list

TEST_F(Browsing, ListReplyTakesAtMost256EntriesAndKeepsThePortInNetworkOrder) {
  m.set_i32(kServerListCount, -1);
  std::string entries;
  for (int i = 0; i < 300; ++i) entries += entry(10, 0, u8(i >> 8), u8(i), 0x6d38);
  list_reply(entries);
  EXPECT_EQ(m.i32(kServerListCount), 256);
  const Ptr last = kServerList + 20 * 255;
  EXPECT_EQ(get(m, last, NetAddress::type), kAddressIp);
  EXPECT_EQ(get(m, last, NetAddress::ip, 3), 255);
  EXPECT_EQ(invoke(byteorder_be16, get(m, last, NetAddress::port)), 27960u);
}

TEST_F(Browsing, ListReplyStopsAtTheEndMarkAndAtAMalformedEntry) {
  list_reply(entry(1, 2, 3, 4, 1) + "EOT" + entry(5, 6, 7, 8, 2));
  EXPECT_EQ(m.i32(kServerListCount), 1);
  list_reply(entry(1, 1, 1, 1, 1) + std::string("\x02\x02\x02\x02\x00\x01x", 7) + entry(3, 3, 3, 3, 3));
  EXPECT_EQ(m.i32(kServerListCount), 2);
  list_reply(std::string("\x04\x04\x04", 3));  // an entry cut short
  EXPECT_EQ(m.i32(kServerListCount), 2);
}

TEST_F(Browsing, ListStopsGrowingAt2048) {
  m.set_i32(kServerListCount, 2040);
  std::string entries;
  for (int i = 0; i < 20; ++i) entries += entry(10, 0, 0, u8(i), 1);
  list_reply(entries);
  EXPECT_EQ(m.i32(kServerListCount), 2048);
  EXPECT_EQ(get(m, kServerList + 20 * 2047, NetAddress::ip, 3), 7);
  EXPECT_EQ(m.u32(kUpdateHostAddress), 0u);  // the list ends where the update host's address begins
}

// ---------------------------------------------------------------------------
// Remote console

TEST_F(Browsing, RemoteConsoleNeedsAPasswordAndAnAddress) {
  command(0x421110, {"status"});
  EXPECT_EQ(prints_of(0x4e2584).size(), 1u);
  set_text_variable(client_cvar::remote_password, "secret");
  command(0x421110, {"status"});
  EXPECT_EQ(prints_of(0x4e2528).size(), 1u);
  EXPECT_TRUE(world.sent.empty());

  set_text_variable(client_cvar::remote_address, "3.3.3.3");
  command(0x421110, {"kick", "bob"});
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].bytes, out_of_band("rcon secret kick bob ") + '\0');
  EXPECT_EQ(world.sent[0].ip, "3.3.3.3");
  EXPECT_EQ(world.sent[0].port, 27960);
}

TEST_F(Browsing, RemoteConsoleWhileConnectedGoesToTheServer) {
  set_text_variable(client_cvar::remote_password, "pw");
  set_text_variable(client_cvar::remote_address, "3.3.3.3");
  const Ptr server = address(kAddressIp, {4, 4, 4, 4}, 27961);
  invoke(channel_open, u32(0), kClientChannel, NetAddressValue{server}, u32(1));
  set_state(kConnected);
  command(0x421110, {"status"});
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].ip, "4.4.4.4");
  EXPECT_EQ(world.sent[0].port, 27961);
}

// ---------------------------------------------------------------------------
// Update host

TEST_F(Browsing, UpdateRequestAndItsReplyCarryTheSameChallenge) {
  const Ptr version = scratch(0x40);
  m.set_u32(version + kCvarString, text("1.02"));
  m.set_u32(0xad6628, version);
  plant_text(kClientRenderConfig, "GL card");
  invoke(client_request_update_info);
  ASSERT_EQ(world.sent.size(), 1u);
  const std::string challenge = text_at(kUpdateChallengeText);
  EXPECT_EQ(world.sent[0].bytes,
            out_of_band("getupdate \"\\challenge\\" + challenge + "\\renderer\\GL card\\version\\1.02\""));
  EXPECT_EQ(world.sent[0].port, 27951);

  // A reply with another challenge, or from another host, is ignored.
  set_words({"updateResponse", "\\challenge\\x" + challenge});
  invoke(client_update_reply, NetAddressValue{address(kAddressIp, {9, 9, 9, 9}, 1)});
  set_words({"updateResponse", "\\challenge\\" + challenge});
  invoke(client_update_reply, NetAddressValue{address(kAddressIp, {9, 9, 9, 8}, 1)});
  EXPECT_EQ(m.u8(kUpdateReplyText), 0);
  EXPECT_TRUE(world.stored_variables.empty());

  set_words({"updateResponse", "\\challenge\\" + challenge + "\\motd\\hi"});
  invoke(client_update_reply, NetAddressValue{address(kAddressIp, {9, 9, 9, 9}, 1)});
  EXPECT_EQ(text_at(kUpdateReplyText), "\\challenge\\" + challenge + "\\motd\\hi");
  ASSERT_EQ(world.stored_variables.size(), 1u);
  EXPECT_EQ(world.stored_variables[0].first, "updatereply");
}

TEST_F(Browsing, UpdateRequestIsOffWithItsVariable) {
  set_cvar(client_cvar::update_request, 0);
  invoke(client_request_update_info);
  EXPECT_TRUE(world.sent.empty());
}

// ---------------------------------------------------------------------------
// Pings and the local search

TEST_F(Browsing, PingSlotsAreReusedByAgeAndAnswerTime) {
  m.set_i32(kClientTime, 10000);
  for (u32 i = 0; i < kPingSlots; ++i) {
    set(m, ping_entry(i), ServerPingEntry::port, u16(1));
    set(m, ping_entry(i), ServerPingEntry::start_time, 9600 + i32(i));  // pending, younger than 500 ms
  }
  set(m, ping_entry(5), ServerPingEntry::start_time, 9550);  // the oldest
  EXPECT_EQ(invoke(client_ping_slot_get), ping_entry(5));
  EXPECT_EQ(get(m, ping_entry(5), ServerPingEntry::port), 1);  // taken as it is

  set(m, ping_entry(9), ServerPingEntry::ping, 499);
  set(m, ping_entry(12), ServerPingEntry::ping, 500);
  EXPECT_EQ(invoke(client_ping_slot_get), ping_entry(12));
  EXPECT_EQ(get(m, ping_entry(12), ServerPingEntry::port), 0);

  set(m, ping_entry(3), ServerPingEntry::start_time, 9499);  // pending for 501 ms
  EXPECT_EQ(invoke(client_ping_slot_get), ping_entry(3));
}

TEST_F(Browsing, AnswersFillTheFirstPendingPingOfTheirHostThenTheLocalList) {
  m.set_i32(kClientTime, 1000);
  command(0x423090, {"7.7.7.7"});
  command(0x423090, {"7.7.7.7:27961"});
  ASSERT_EQ(world.sent.size(), 2u);
  EXPECT_EQ(world.sent[0].bytes, out_of_band("getinfo ping"));
  m.set_i32(kClientTime, 1040);
  info_reply(address(kAddressIp, {7, 7, 7, 7}, 27961), "\\protocol\\1\\name\\a");
  EXPECT_EQ(get(m, ping_entry(0), ServerPingEntry::ping), 41);
  EXPECT_EQ(get(m, ping_entry(1), ServerPingEntry::ping), 0);
  EXPECT_EQ(text_at(ServerPingEntry::info.at(ping_entry(0))), "\\protocol\\1\\name\\a\\nettype\\one");

  // The second ping went to a host on the IPX network.
  const Ptr ipx_host = address(kAddressIpx);
  std::memcpy(m.ptr(ping_entry(1)), m.ptr(ipx_host), 18);
  info_reply(address(kAddressIpx), "\\protocol\\1");
  EXPECT_EQ(text_at(ServerPingEntry::info.at(ping_entry(1))), "\\protocol\\1\\nettype\\two");
  // Both answered: a third answer from the host is a local server, once.
  info_reply(address(kAddressIp, {7, 7, 7, 7}, 27960), "\\protocol\\1");
  info_reply(address(kAddressIp, {7, 7, 7, 7}, 27962), "\\protocol\\1");
  EXPECT_EQ(m.i32(kClientLocalServerCount), 1);
  EXPECT_EQ(prints_of(0x4e2de8).size(), 1u);
}

TEST_F(Browsing, AnswerWithAnotherProtocolIsOnlyPrinted) {
  info_reply(address(kAddressIp, {7, 7, 7, 7}, 1), "\\protocol\\2");
  EXPECT_EQ(m.i32(kClientLocalServerCount), 0);
  EXPECT_EQ(core.developer_prints.size(), 1u);
}

TEST_F(Browsing, FullLocalListDropsNewServers) {
  for (u32 i = 0; i < kLocalServerSlots; ++i) {
    const Ptr slot = kClientLocalServers + 20 * i;
    set(m, slot, NetAddress::type, kAddressIp);
    set(m, slot, NetAddress::ip, u8(i), 3);
    set(m, slot, NetAddress::port, u16(1));
  }
  info_reply(address(kAddressIp, {1, 1, 1, 1}, 1), "\\protocol\\1");
  EXPECT_EQ(prints_of(0x4e2e1c).size(), 1u);
}

TEST_F(Browsing, LocalSearchClearsTheListAndBroadcastsSixteenDatagrams) {
  m.set_i32(kClientLocalServerCount, 3);
  set(m, kClientLocalServers, NetAddress::port, u16(5));
  command(0x422de0, {});
  EXPECT_EQ(m.i32(kClientLocalServerCount), 0);
  EXPECT_EQ(get(m, kClientLocalServers, NetAddress::port), 0);
  ASSERT_EQ(world.sent.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(world.sent[i].bytes, "getinfo local");
    EXPECT_EQ(world.sent[i].type, i % 2 == 0 ? kAddressIpBroadcast : kAddressIpxBroadcast);
    EXPECT_EQ(world.sent[i].port, 27960 + (i / 2) % 4);
  }
}

TEST_F(Browsing, MasterQueryPicksItsMasterAndAddsTheSuffix) {
  command(0x422ed0, {"1"});
  EXPECT_EQ(prints_of(0x4e2f24).size(), 1u);
  command(0x422ed0, {"1", "68", "full"});
  command(0x422ed0, {"0", "68"});
  world.variable_values["suffixvar"] = 1.0f;
  command(0x422ed0, {"2", "%s%n"});
  ASSERT_EQ(world.sent.size(), 3u);
  EXPECT_EQ(world.sent[0].ip, "1.1.1.1");
  EXPECT_EQ(world.sent[0].port, 27950);
  EXPECT_EQ(world.sent[0].bytes, out_of_band("getservers 68 full"));
  EXPECT_EQ(world.sent[1].ip, "2.2.2.2");
  EXPECT_EQ(world.sent[2].bytes, out_of_band("getservers %s%n suffix"));
  EXPECT_EQ(m.i32(kServerListCount), -1);
}

// ---------------------------------------------------------------------------
// Console commands

TEST_F(Browsing, VideoModeAsksTheRendererAndKeepsTheModeWhenApplied) {
  m.set_u32(kClientRendererExports + 4 * 46, 0x423ff0);  // a recorded routine answers for the renderer
  world.answers[0x423ff0] = 1;
  command(0x4223d0, {"3"});
  ASSERT_EQ(count_calls(0x423ff0), 1u);
  EXPECT_EQ(calls_to(0x423ff0)[0].word(0), 3u);
  EXPECT_EQ(calls_to(0x423ff0)[0].word(1), kClientRenderConfig);
  EXPECT_EQ(count_calls(0x40d280), 1u);
  EXPECT_EQ(world.stored_variables.back(), (std::pair<std::string, std::string>{"videomode", "3"}));

  world.answers[0x423ff0] = 0;
  command(0x4223d0, {"x"});
  EXPECT_EQ(calls_to(0x423ff0)[1].word(0), 0u);
  EXPECT_EQ(world.stored_variables.size(), 1u);
  command(0x4223d0, {});
  EXPECT_EQ(prints_of(0x4e29d8).size(), 1u);
}

TEST_F(Browsing, BusyLineRunsOnlyOnceTheRendererIsUp) {
  command(0x423130, {"map", "e1"});
  EXPECT_TRUE(world.calls.empty());
  m.set_i32(kClientRendererStarted, 1);
  world.answers.clear();
  command(0x423130, {"map", "e1"});
  EXPECT_EQ(order_of({0x424150, 0x42c540}), (std::vector<Address>{0x424150, 0x42c540}));
  EXPECT_EQ(text_at(calls_to(0x42c540)[0].word(1)), "busy_line map e1\n");
  EXPECT_EQ(m.i32(kClientBusy), 0);
  command(0x423130, {});
  EXPECT_EQ(text_at(calls_to(0x42c540)[1].word(1)), "busy_line\n");
}

TEST_F(Browsing, PopupFillsMissingArgumentsWithDefaults) {
  command(0x423250, {"a", "b", "c"});
  ASSERT_EQ(count_calls(0x40cf10), 1u);
  const auto call = calls_to(0x40cf10)[0];
  EXPECT_EQ(text_at(call.word(0)), "a");
  EXPECT_EQ(text_at(call.word(2)), "c");
  EXPECT_EQ(call.word(3), 300u);
  EXPECT_EQ(call.word(4), 200u);
  EXPECT_EQ(text_at(call.word(5)), "");
  EXPECT_TRUE(prints_of(0x4e2f90).empty());

  command(0x423250, {"a", "b"});
  EXPECT_EQ(prints_of(0x4e2f90).size(), 1u);
  EXPECT_EQ(text_at(calls_to(0x40cf10)[1].word(2)), "");
  command(0x423250, {"a", "b", "c", "640", "480", "x", "y", "z"});
  const auto full = calls_to(0x40cf10)[2];
  EXPECT_EQ(full.word(3), 640u);
  EXPECT_EQ(full.word(4), 480u);
  EXPECT_EQ(text_at(full.word(7)), "z");
}

TEST_F(Browsing, ConfigurationPrintListsSetStringsOnlyWhenActive) {
  m.set_u32(kClientGameState + 4 * 2, 1);
  m.set_u32(kClientGameState + 4 * 9, 4);
  command(0x4213d0, {});
  EXPECT_EQ(prints_of(0x4e2450).size(), 1u);
  set_state(kActive);
  command(0x4213d0, {});
  const auto lines = prints_of(0x4e25ec);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value(0), 2);
  EXPECT_EQ(lines[1].value(0), 9);
  EXPECT_EQ(lines[1].word(1), kClientGameStateStrings + 4);
}

TEST_F(Browsing, EnvironmentCommandSetsAndShowsVariables) {
  command(0x420d70, {"ZY_TEST", "one", "two"});
  command(0x420d70, {"ZY_TEST"});
  const auto shown = prints_of(0x4e247c);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(text_at(shown[0].word(1)), "one two ");
  command(0x420d70, {"ZY_MISSING"});
  EXPECT_EQ(prints_of(0x4e246c).size(), 1u);
  command(0x420d70, {});
  EXPECT_EQ(core.prints.size(), 2u);
}

TEST_F(Browsing, SoundRestartTouchesTheRendererOnlyWhenOutputSettingsChanged) {
  set_state(kActive);
  command(0x421350, {});
  EXPECT_EQ(count_calls(0x461d60), 0u);
  EXPECT_EQ(calls_to(0x43e840)[0].word(0), 0u);
  EXPECT_EQ(count_calls(0x4414c0), 0u);

  world.calls.clear();
  set_state(kConnected);
  world.answers[0x45aee0] = 1;
  world.answers[0x461d60] = scratch(4 * 51);
  command(0x421350, {});
  EXPECT_EQ(calls_to(0x43e840)[0].word(0), 1u);
  EXPECT_EQ(count_calls(0x461d60), 1u);
  EXPECT_EQ(count_calls(0x4414c0), 2u);  // once by each restart
}

}  // namespace
}  // namespace engine
