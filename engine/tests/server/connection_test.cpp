// A client's way into the game over the loopback with packets made as a
// client makes them: the connect request, the game state, the first move,
// its commands and its disconnect; challenges for clients on the network.
#include <cstring>

#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "game_fixture.h"

namespace engine {
namespace {

constexpr Address kEncodeUserCommand = 0x439960;

// A loopback client is on the local network.
GUEST_CDECL(0x459ac0, is_local_network, u32, (NetAddressValue a)) { return m.u32(a) == kAddressLoopback ? 1 : 0; }
// Datagrams to the network go nowhere.
GUEST_CDECL(0x43b940, send_datagram, void, (u32, i32, Ptr, NetAddressValue)) {}

constexpr Address kClientChannel = 0x5c000000;
constexpr Address kMsg = 0x5c100000;
constexpr Address kData = 0x5c110000;
constexpr Address kFrom = 0x5c120000;
constexpr Address kPayloadMsg = 0x5c130000;
constexpr Address kPayload = 0x5c140000;
constexpr i32 kPortId = 7;

class Connection : public testing::GameFixture {
 protected:
  Connection() {
    quarter_map(1);
    for (auto [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4eb2a0, "loopback"},
             {0x4eb28c, "%i.%i.%i.%i:%i"},
             {0x4e0808, ":"},
             {0x4ed864, "getstatus"},
             {0x4ed85c, "getinfo"},
             {0x4e2698, "getchallenge"},
             {0x4e2abc, "connect"},
             {0x4e2a88, "rcon"},
             {0x4e26c0, "protocol"},
             {0x4e26b8, "qport"},
             {0x4e2394, "challenge"},
             {0x4e2b60, "password"},
             {0x4ecfc4, "ip"},
             {0x4e233c, "localhost"},
             {0x4dee14, "name"},
             {0x4e2b78, "rate"},
             {0x4e2b6c, "snaps"},
             {0x4e28a8, "connectResponse"},
             {0x4ece0c, "challengeResponse %i"},
             {0x4ed02c, "print protocol %i"},
             {0x4ecfe0, "print no challenge"},
             {0x4ecfc8, "print bad challenge"},
             {0x4ecf84, "print %s"},
             {0x4ecf48, "print full"},
             {0x4ed884, "port changed\n"},
             {0x4ecf90, "reconnect %s\n"},
             {0x4ed150, "bad element %i\n"},
             {0x4ed120, "extra bytes %i\n"},
             {0x4ed1d8, "lost %s %i\n"},
             {0x4ed1c0, "lost commands"},
             {0x4ed110, "left"},
             {0x4ed23c, "few moves\n"},
             {0x4ed21c, "many moves\n"},
         })
      plant_text(at, s);
    make_variable(kPacketPrintVariable, 0);
    make_variable(kDropPrintVariable, 0);
    make_variable(kPortIdVariable, kPortId);
    make_variable(server_cvar::private_password, 0, "");
    make_variable(server_cvar::private_clients, 0);
    make_variable(server_cvar::reconnect_limit, 3);
    // The engine's own client commands.
    const Ptr table = scratch(24);
    m.set_u32(table, text("disconnect"));
    m.set_u32(table + 4, 0x443d80);
    m.set_u32(table + 8, text("userinfo"));
    m.set_u32(table + 12, 0x443ed0);
    m.set_u32(table + 16, 0);
    plant_u32(0x4ecd98, 0);
    std::memcpy(m.ptr(0x4ecd98), m.ptr(table), 24);
    m.dispatch_map.insert(0x459ac0, guest_0x459ac0);
    start_level();
    std::memset(m.ptr(kFrom), 0, 20);
    m.set_u32(kFrom, kAddressLoopback);
    invoke(channel_open, 0u, kClientChannel, NetAddressValue{kFrom}, u32(kPortId));
  }

  void reset(Ptr msg, Ptr data) {
    std::memset(m.ptr(msg), 0, MessageBuffer::size);
    invoke(bitbuf_init, msg, data, 16384);
  }
  // An out-of-band line from `from` handed to the server.
  void out_of_band(const std::string& line, Ptr from = kFrom) {
    reset(kMsg, kData);
    m.set_u32(kData, 0xffffffffu);
    std::memcpy(m.ptr(kData + 4), line.data(), line.size());
    m.set_u8(kData + 4 + u32(line.size()), 0);
    set(m, kMsg, MessageBuffer::size_written, i32(line.size() + 5));
    invoke(server_packet_event, NetAddressValue{from}, kMsg);
  }
  // The payload, sent on the client's channel and handed to the server.
  void send_payload() {
    invoke(channel_send, kClientChannel, get(m, kPayloadMsg, MessageBuffer::size_written), kPayload);
    reset(kMsg, kData);
    ASSERT_EQ(invoke(net_loopback_receive, 1u, kFrom + 64, kMsg), 1u);
    invoke(server_packet_event, NetAddressValue{kFrom + 64}, kMsg);
  }
  void begin_payload(i32 id, i32 message_ack, i32 reliable_ack) {
    reset(kPayloadMsg, kPayload);
    invoke(bitbuf_put_i32, kPayloadMsg, id);
    invoke(bitbuf_put_i32, kPayloadMsg, message_ack);
    invoke(bitbuf_put_i32, kPayloadMsg, reliable_ack);
  }
  void put_moves(std::initializer_list<i32> times) {
    invoke(bitbuf_put_u8, kPayloadMsg, client_element::moves);
    invoke(bitbuf_put_u8, kPayloadMsg, i32(times.size()));
    const Ptr commands = scratch(20 * 33);
    std::memset(m.ptr(commands), 0, 20 * 33);
    u32 k = 1;
    for (i32 t : times) {
      m.set_i32(commands + 20 * k, t);
      invoke_at<Cdecl, void>(kEncodeUserCommand, kPayloadMsg, commands + 20 * (k - 1), commands + 20 * k);
      ++k;
    }
  }
  void put_command(i32 sequence, const std::string& line) {
    invoke(bitbuf_put_u8, kPayloadMsg, client_element::command);
    invoke(bitbuf_put_i32, kPayloadMsg, sequence);
    invoke(bitbuf_put_text, kPayloadMsg, text(line));
  }
  // The out-of-band replies waiting for the client, without their marker.
  std::vector<std::string> replies() {
    std::vector<std::string> out;
    for (;;) {
      reset(kMsg, kData);
      if (invoke(net_loopback_receive, 0u, kFrom + 32, kMsg) == 0) return out;
      if (m.u32(kData) != 0xffffffffu) continue;
      const i32 size = get(m, kMsg, MessageBuffer::size_written);
      out.emplace_back(reinterpret_cast<const char*>(m.ptr(kData + 4)), std::size_t(size - 4));
    }
  }
};

TEST_F(Connection, LoopbackClientConnectsEntersPlaysAndLeaves) {
  out_of_band("connect \"\\protocol\\1\\qport\\7\\name\\Ann\\rate\\5000\\snaps\\20\"");
  EXPECT_EQ(replies(), std::vector<std::string>{"connectResponse"});
  const Ptr c = client(0);
  ASSERT_EQ(get(m, c, ServerClient::state), kClientConnected);
  EXPECT_EQ(text_at(c + ServerClient::name), "Ann");
  EXPECT_EQ(get(m, c, ServerClient::rate), 99999) << "a local client's rate is not limited";
  EXPECT_EQ(get(m, c, ServerClient::snapshot_interval), 50);
  EXPECT_EQ(get(m, c, ServerClient::game_state_message), -1);
  EXPECT_EQ(get(m, c, ServerClient::last_connect_time), 300 + 800);
  EXPECT_EQ(text_at(c + ServerClient::user_info), "\\protocol\\1\\qport\\7\\name\\Ann\\rate\\5000\\snaps\\20\\ip\\localhost");
  EXPECT_EQ(calls_named("connect"), std::vector<std::string>{"connect 0 1"});

  // The first packet, under no level's id, brings the game state.
  begin_payload(0, 0, 0);
  send_payload();
  EXPECT_EQ(get(m, c, ServerClient::state), kClientPrimed);
  EXPECT_EQ(get(m, c, ServerClient::game_state_message), 1);
  EXPECT_EQ(get(m, c, ServerClient::last_packet_time), server_time(m));

  // A packet that acknowledges nothing newer is ignored.
  begin_payload(0, 1, 0);
  send_payload();
  EXPECT_EQ(get(m, c, ServerClient::game_state_message), 1) << "the game state is not sent again";

  // The first move puts the client into the game, then runs the moves.
  begin_payload(1000, 1, 0);
  put_moves({310, 320});
  send_payload();
  EXPECT_EQ(get(m, c, ServerClient::state), kClientActive);
  EXPECT_EQ(get(m, c, ServerClient::delta_message), -1) << "entering starts with a full snapshot";
  EXPECT_EQ(get(m, c + ServerClient::frames + 1104, ServerSnapshotFrame::acknowledged_time), server_time(m));
  EXPECT_EQ(calls_named("enter"), std::vector<std::string>{"enter 0"});
  EXPECT_EQ(calls_named("input"), (std::vector<std::string>{"input 0 310", "input 0 320"}));
  EXPECT_EQ(m.i32(c + ServerClient::last_user_command), 320);

  // A command of the game, one repeated, then the engine's own disconnect.
  begin_payload(1000, 1, 0);
  put_command(1, "wave");
  put_command(1, "wave");
  put_command(2, "disconnect");
  send_payload();
  EXPECT_EQ(calls_named("command"), std::vector<std::string>{"command 0"});
  EXPECT_EQ(get(m, c, ServerClient::state), kClientZombie);
  EXPECT_EQ(calls_named("leave"), std::vector<std::string>{"leave 0"});
  EXPECT_EQ(commands(c).back(), "disconnect");

  // A zombie's packets advance its channel and nothing else.
  const i32 last = get(m, c, ServerClient::last_packet_time);
  invoke(server_run_frame, 50);
  begin_payload(1000, 1, 0);
  put_command(3, "wave");
  send_payload();
  EXPECT_EQ(get(m, c, ServerClient::last_packet_time), last);
  EXPECT_EQ(calls_named("command").size(), 1u);
}

TEST_F(Connection, AcknowledgementsOutsideTheKeptCommandsAreTakenAsAll) {
  out_of_band("connect \"\\protocol\\1\\qport\\7\\name\\Bo\"");
  const Ptr c = client(0);
  for (int k = 0; k < 10; ++k) invoke(server_queue_reliable_command, c, text("cmd"));
  struct Case {
    i32 acknowledged, kept;
  };
  // A false acknowledgement must not send the client billions of commands
  // nor keep it from being dropped when its queue overflows.
  for (const Case k : {Case{4, 4}, Case{-2000000000, 10}, Case{11, 10}, Case{10, 10}}) {
    SCOPED_TRACE(k.acknowledged);
    set(m, c, ServerClient::reliable_acknowledge, 0);
    begin_payload(0, -1, k.acknowledged);
    send_payload();
    EXPECT_EQ(get(m, c, ServerClient::reliable_acknowledge), k.kept);
  }
}

TEST_F(Connection, CommandGapsDropTheClient) {
  out_of_band("connect \"\\protocol\\1\\qport\\7\\name\\Bo\"");
  begin_payload(1000, 0, 0);
  put_command(3, "wave");
  send_payload();
  EXPECT_EQ(get(m, client(0), ServerClient::state), kClientZombie);
  EXPECT_TRUE(calls_named("command").empty());
}

TEST_F(Connection, RefusalsLeaveEverySlotAsItWas) {
  struct Case {
    const char* line;
    std::string reply;
  };
  game.refuse[0] = "banned";
  const Case cases[] = {
      {"connect \"\\protocol\\2\\qport\\7\"", "print protocol 1"},
      {"connect \"\\qport\\7\"", "print protocol 1"},
      {"connect \"\\protocol\\1\\qport\\7\\name\\Cy\"", "print banned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    out_of_band(c.line);
    EXPECT_EQ(replies(), std::vector<std::string>{c.reply});
    EXPECT_EQ(get(m, client(0), ServerClient::state), kClientFree);
  }
}

TEST_F(Connection, NetworkClientsNeedTheirChallenge) {
  const Ptr a = scratch(20);
  std::memset(m.ptr(a), 0, 20);
  m.set_u32(a, kAddressIp);
  m.set_u8(a + 4, 10);
  m.set_u8(a + 7, 5);
  m.set_u16(a + 18, 0x1234);
  // Replies to a network address go out through the platform's socket;
  // the challenge record is what the test reads.
  m.dispatch_map.insert(0x43b940, guest_0x43b940);
  out_of_band("connect \"\\protocol\\1\\qport\\9\\challenge\\5\"", a);
  EXPECT_EQ(get(m, client(0), ServerClient::state), kClientFree) << "no challenge was asked for";
  out_of_band("getchallenge", a);
  const i32 challenge = get(m, kChallenges, ChallengeRecord::challenge);
  EXPECT_EQ(get(m, kChallenges, ChallengeRecord::time), server_time(m));
  out_of_band("getchallenge", a);
  EXPECT_EQ(get(m, kChallenges + 32, ChallengeRecord::time), 0) << "the same address keeps its record";
  out_of_band("connect \"\\protocol\\1\\qport\\9\\challenge\\" + std::to_string(challenge + 1) + "\"", a);
  EXPECT_EQ(get(m, client(0), ServerClient::state), kClientFree);
  out_of_band("connect \"\\protocol\\1\\qport\\9\\name\\Di\\rate\\500\\challenge\\" + std::to_string(challenge) + "\"",
              a);
  EXPECT_EQ(get(m, client(0), ServerClient::state), kClientConnected);
  EXPECT_EQ(get(m, client(0), ServerClient::rate), 1000) << "a network client's rate is kept in its range";

  // The same host reconnecting within the limit is ignored.
  out_of_band("connect \"\\protocol\\1\\qport\\9\\name\\Di\\challenge\\" + std::to_string(challenge) + "\"", a);
  EXPECT_EQ(calls_named("connect").size(), 1u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

std::vector<std::string>* run_lines = nullptr;
GUEST_CDECL(0x42cec0, run_line, void, (Ptr line)) {
  std::string s;
  for (u8 c; (c = m.u8(line)) != 0; ++line) s.push_back(char(c));
  run_lines->push_back(s);
}
GUEST_CDECL(0x42d0a0, redirect_begin, void, (Ptr, i32, Ptr)) {}
GUEST_CDECL(0x42d0d0, redirect_end, void, ()) {}

class RemoteConsole : public Connection {
 protected:
  RemoteConsole() {
    run_lines = &lines;
    m.dispatch_map.insert(0x42cec0, guest_0x42cec0);
    m.dispatch_map.insert(0x42d0a0, guest_0x42d0a0);
    m.dispatch_map.insert(0x42d0d0, guest_0x42d0d0);
    plant_text(0x4df728, " ");
    plant_text(0x4ed814, "rcon from %s: %s\n");
    plant_text(0x4ed7fc, "bad rcon from %s: %s\n");
  }
  std::vector<std::string> lines;
};

TEST_F(RemoteConsole, OnlyTheRightPasswordRunsAndNoneIsLogged) {
  struct Case {
    const char* password;
    const char* request;
    Address refusal;  // 0: the line runs
  };
  const Case cases[] = {
      {"", "rcon \"\" status", 0x4ed7e4},
      {"", "rcon x status", 0x4ed7e4},
      {"pw", "rcon wrong status", 0x4ed7d0},
      {"pw", "rcon PW status", 0x4ed7d0},
      {"pw", "rcon pw map test", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    make_variable(server_cvar::remote_password, 0, c.password);
    lines.clear();
    core.prints.clear();
    core.developer_prints.clear();
    out_of_band(c.request);
    if (c.refusal != 0) {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(prints_of(c.refusal).size(), 1u);
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{"map test "});
    }
    // The request is logged with its sender and its command, never with
    // the password it carried.
    const Address logged_as = c.refusal != 0 ? 0x4ed7fc : 0x4ed814;
    std::size_t logged = 0;
    for (const testing::Printed& p : core.developer_prints)
      if (p.format == logged_as) {
        ++logged;
        EXPECT_EQ(text_at(p.word(0)), "loopback");
        EXPECT_EQ(text_at(p.word(1)), c.refusal != 0 ? "status" : "map");
      }
    EXPECT_EQ(logged, 1u);
    const std::string given = game.arguments.size() > 1 ? game.arguments[1] : "";
    for (const auto* printed : {&core.prints, &core.developer_prints})
      for (const testing::Printed& p : *printed)
        for (u32 w : p.words)
          if (!given.empty() && w >= 0x1000 && w < 0xf0000000u)
            EXPECT_EQ(text_at(w).find(given), std::string::npos) << "the request's password was logged";
  }
}

TEST_F(RemoteConsole, ClientsAreFoundByNumberOrName) {
  for (i32 n : {1, 3}) {
    set(m, client(n), ServerClient::state, kClientConnected);
    set(m, client(n), ServerClient::remote_type, u32(kAddressIp));
  }
  const std::string names[] = {"", "Ann^1", "", "Zed"};
  for (i32 n : {1, 3}) copy_name_into(client(n) + ServerClient::name, names[n]);
  struct Case {
    const char* argument;
    i32 slot;  // -1: none
  };
  for (const Case c : {Case{"3abc", 3}, Case{"1", 1}, Case{"2", -1}, Case{"9", -1}, Case{"-1", -1},
                       Case{"zed", 3}, Case{"ANN", 1}, Case{"ann^1", 1}, Case{"bob", -1}}) {
    SCOPED_TRACE(c.argument);
    command_line({"kick", c.argument});
    EXPECT_EQ(invoke(server_client_from_argument), c.slot < 0 ? 0u : client(c.slot));
  }
  // A kick drops the client and starts its zombie time.
  plant_text(0x4ec978, "kicked");
  command_line({"kick", "Zed"});
  invoke(server_cmd_kick);
  EXPECT_EQ(get(m, client(3), ServerClient::state), kClientZombie);
  EXPECT_EQ(get(m, client(3), ServerClient::last_packet_time), server_time(m));
  // One over the loopback is not kicked.
  set(m, client(1), ServerClient::remote_type, u32(kAddressLoopback));
  command_line({"kick", "1"});
  invoke(server_cmd_kick);
  EXPECT_EQ(get(m, client(1), ServerClient::state), kClientConnected);
}

}  // namespace
}  // namespace engine
