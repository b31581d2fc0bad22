// Connecting: the connect command, the resends, the out-of-band replies that
// move the state on, sequenced packets, the local server's map spawn and
// the server's disconnect notice.
#include "connection_fixture.h"
#include "engine/common/core.h"

namespace engine {
namespace {

using testing::kLocalServerText;

constexpr Address kPrintChallengeWrongState = 0x4e28b8;
constexpr Address kPrintAlreadyConnected = 0x4e2884;
constexpr Address kPrintConnectWrongState = 0x4e284c;
constexpr Address kPrintConnectOtherAddress = 0x4e2814;
constexpr Address kPrintConnectAddresses = 0x4e27fc;
constexpr Address kPrintUnknownKind = 0x4e2788;
constexpr Address kPrintOutOfBand = 0x4e2900;
constexpr Address kPrintRunt = 0x4e293c;
constexpr Address kPrintOtherHost = 0x4e2914;
constexpr Address kParser = 0x423d60;
constexpr Address kWritePacket = 0x41e890;

std::string out_of_band(const std::string& text) { return std::string(4, '\xff') + text; }

class Connecting : public testing::ConnectionFixture {
 protected:
  Connecting() {
    client_running(1);
    make_cvar(kCvarServerRunning, 0);
    world.variable_values["net_qport"] = 4242.0f;
  }

  void copy_bytes_to_server(Ptr a) { std::memcpy(m.ptr(kClientServerAddress), m.ptr(a), NetAddress::size); }

  void packet(Ptr from, const std::string& bytes) { invoke(client_packet_event, NetAddressValue{from}, message(bytes)); }

  i32 developer_prints_of(Address format) const {
    i32 n = 0;
    for (const auto& p : core.developer_prints) n += p.format == format;
    return n;
  }
};

TEST_F(Connecting, ConnectToAnAddressWithoutPortChallengesOnPort27960) {
  set_state(kActive);
  command(0x420f70, {"10.1.2.3"});
  EXPECT_EQ(state(), kChallenging);
  EXPECT_EQ(text_at(kClientServerName), "10.1.2.3");
  EXPECT_EQ(m.i32(kClientConnectTime), -99999);
  EXPECT_EQ(m.i32(kClientConnectCount), 0);
  const auto shown = prints_of(0x4e23a4);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].words, (std::vector<u32>{kClientServerName, 10, 1, 2, 3, 27960}));
  // The old connection was left first: three goodbye packets from state 8.
  EXPECT_EQ(count_calls(kWritePacket), 3u);
  EXPECT_EQ(world.stored_variables.back(), (std::pair<std::string, std::string>{"lastserver", "10.1.2.3"}));

  // The first challenge request leaves on the next frame, then every 3000 ms.
  for (i32 t : {0, 2999, 3000, 5999, 6000}) {
    m.set_i32(kClientTime, t);
    invoke(client_check_resend);
  }
  ASSERT_EQ(world.sent.size(), 3u);
  for (const auto& d : world.sent) {
    EXPECT_EQ(d.bytes, out_of_band("getchallenge"));
    EXPECT_EQ(d.ip, "10.1.2.3");
    EXPECT_EQ(d.port, 27960);
  }
  EXPECT_EQ(m.i32(kClientConnectCount), 3);
}

TEST_F(Connecting, AddressThatDoesNotParseLeavesTheClientDisconnected) {
  command(0x420f70, {"no.such.host"});
  EXPECT_EQ(state(), kDisconnected);
  EXPECT_EQ(prints_of(0x4e24e8).size(), 1u);
}

TEST_F(Connecting, ConnectWithoutExactlyOneArgumentOnlyPrintsUsage) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    world.calls.clear();
    command(0x420f70, args);
    EXPECT_TRUE(world.calls.empty());
  }
  EXPECT_EQ(prints_of(0x4e250c).size(), 2u);
}

TEST_F(Connecting, TypingTheLocalServerStopsItBeforeConnecting) {
  set_cvar(kCvarServerRunning, 1);
  command(0x420f70, {"localhost"});
  ASSERT_EQ(count_calls(0x4467c0), 1u);
  EXPECT_EQ(calls_to(0x4467c0)[0].word(0), 0x4e24fcu);
  EXPECT_EQ(order_of({0x4467c0, 0x447650, 0x40ac50}), (std::vector<Address>{0x4467c0, 0x447650, 0x40ac50}));
  // A loopback address skips the challenge.
  EXPECT_EQ(state(), kConnecting);
}

TEST_F(Connecting, ConnectPacketCarriesUserInfoThenThreeKeysInOrder) {
  set_state(kConnecting);
  m.set_i32(kClientChallenge, -77);
  m.set_u32(kCvarChangedFlags, 0x7);
  invoke(net_parse_address, text("192.168.0.9:1234"), kClientServerAddress);
  m.set_i32(kClientConnectTime, -99999);
  invoke(client_check_resend);
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].bytes,
            out_of_band("connect \"\\name\\player\\protocol\\1\\qport\\4242\\challenge\\-77\""));
  EXPECT_EQ(world.sent[0].port, 1234);
  EXPECT_EQ(m.u32(kCvarChangedFlags), 0x5u);
}

TEST_F(Connecting, ResendDoesNothingWhilePlayingADemoOrOutsideTheHandshake) {
  m.set_i32(kClientConnectTime, -99999);
  for (i32 s : {kDisconnected, kConnected, kActive}) {
    set_state(s);
    invoke(client_check_resend);
  }
  set_state(kChallenging);
  m.set_i32(kClientDemoPlaying, 1);
  invoke(client_check_resend);
  EXPECT_TRUE(world.sent.empty());
  EXPECT_EQ(m.i32(kClientConnectCount), 0);
}

// The out-of-band replies by state: what each does to the state and what
// it prints.
TEST_F(Connecting, OutOfBandRepliesMoveTheStateOnlyFromTheirOwnState) {
  struct Case {
    const char* text;
    i32 before, after;
    Address print;  // 0: none
  };
  const Case cases[] = {
      {"challengeResponse 55", kChallenging, kConnecting, 0},
      {"CHALLENGERESPONSE 55", kChallenging, kConnecting, 0},
      {"challengeResponse 55", kConnecting, kConnecting, kPrintChallengeWrongState},
      {"challengeResponse 55", kDisconnected, kDisconnected, kPrintChallengeWrongState},
      {"connectResponse", kConnecting, kConnected, 0},
      {"connectResponse", kConnected, kConnected, kPrintAlreadyConnected},
      {"connectResponse", kActive, kActive, kPrintAlreadyConnected},
      {"connectResponse", kChallenging, kChallenging, kPrintConnectWrongState},
  };
  const Ptr server = address(kAddressIp, {10, 0, 0, 1}, 27960);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in state " + std::to_string(c.before));
    core.prints.clear();
    std::memset(m.ptr(kClientConnection), 0, kClientConnectionSize);
    copy_bytes_to_server(server);
    set_state(c.before);
    packet(server, out_of_band(c.text));
    EXPECT_EQ(state(), c.after);
    if (c.print != 0) {
      ASSERT_EQ(core.prints.size(), 1u);
      EXPECT_EQ(core.prints[0].format, c.print);
    } else {
      EXPECT_TRUE(core.prints.empty());
    }
  }
}

TEST_F(Connecting, ChallengeReplyTakesTheNumberAndTheAnsweringAddress) {
  set_state(kChallenging);
  m.set_i32(kClientConnectCount, 5);
  m.set_i32(kClientConnectTime, 1234);
  copy_bytes_to_server(address(kAddressIp, {10, 0, 0, 1}, 27960));
  const Ptr other = address(kAddressIp, {10, 0, 0, 2}, 27961);
  packet(other, out_of_band("challengeResponse -31"));
  EXPECT_EQ(state(), kConnecting);
  EXPECT_EQ(m.i32(kClientChallenge), -31);
  EXPECT_EQ(m.i32(kClientConnectCount), 0);
  EXPECT_EQ(m.i32(kClientConnectTime), -99999);
  EXPECT_EQ(std::memcmp(m.ptr(kClientServerAddress), m.ptr(other), 20), 0);
}

TEST_F(Connecting, ConnectReplyOpensTheChannelWithThePortId) {
  const Ptr server = address(kAddressIp, {10, 0, 0, 1}, 27960);
  copy_bytes_to_server(server);
  set_state(kConnecting);
  packet(server, out_of_band("connectResponse"));
  EXPECT_EQ(state(), kConnected);
  EXPECT_EQ(m.i32(kClientLastPacketTime), -9999);
  EXPECT_EQ(get(m, kClientChannel, PacketChannel::port_id), 4242u);
  EXPECT_EQ(get(m, kClientChannel, PacketChannel::outgoing_sequence), 1);
  EXPECT_EQ(std::memcmp(m.ptr(kClientChannelRemote), m.ptr(server), 20), 0);
}

TEST_F(Connecting, ConnectReplyFromAnotherPortIsRefusedWithBothAddresses) {
  copy_bytes_to_server(address(kAddressIp, {10, 0, 0, 1}, 27960));
  set_state(kConnecting);
  packet(address(kAddressIp, {10, 0, 0, 1}, 27961), out_of_band("connectResponse"));
  EXPECT_EQ(state(), kConnecting);
  ASSERT_EQ(core.prints.size(), 2u);
  EXPECT_EQ(core.prints[0].format, kPrintConnectOtherAddress);
  EXPECT_EQ(core.prints[1].format, kPrintConnectAddresses);
  EXPECT_EQ(text_at(core.prints[1].word(0)), "10.0.0.1:27961");
  EXPECT_EQ(text_at(core.prints[1].word(1)), "10.0.0.1:27960");
}

TEST_F(Connecting, FourMarkerBytesAloneAreAnUnknownOutOfBandPacket) {
  set_state(kActive);
  packet(address(kAddressIp, {1, 2, 3, 4}, 5), std::string(4, '\xff'));
  EXPECT_EQ(developer_prints_of(kPrintOutOfBand), 1);
  EXPECT_EQ(developer_prints_of(kPrintUnknownKind), 1);
  EXPECT_EQ(count_calls(kParser), 0u);
}

TEST_F(Connecting, PrintPacketKeepsAtMost255CharactersButPrintsAll) {
  const std::string long_text(300, 'x');
  packet(address(kAddressIp, {1, 2, 3, 4}, 5), out_of_band("print\n") + long_text + '\0');
  EXPECT_EQ(text_at(kClientServerMessage), long_text.substr(0, 255));
  const auto shown = prints_of(0x4e0c6c);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(text_at(shown[0].word(0)), long_text);
}

TEST_F(Connecting, SequencedPacketsBeforeTheConnectReplyOnlyStampTheTime) {
  m.set_i32(kClientTime, 777);
  for (i32 s : {i32(kDisconnected), 2, i32(kChallenging), i32(kConnecting)}) {
    set_state(s);
    m.set_i32(kClientLastMessageTime, 0);
    packet(address(kAddressIp, {1, 2, 3, 4}, 5), std::string("\x01\x00\x00\x00hello", 9));
    EXPECT_EQ(m.i32(kClientLastMessageTime), 777);
  }
  EXPECT_EQ(count_calls(kParser), 0u);
  EXPECT_TRUE(core.prints.empty());
}

TEST_F(Connecting, RuntAndForeignPacketsAreDroppedWithTheirPrints) {
  const Ptr server = address(kAddressIp, {10, 0, 0, 1}, 27960);
  invoke(channel_open, u32(0), kClientChannel, NetAddressValue{server}, u32(1));
  set_state(kConnected);
  packet(server, std::string("\x01\x00\x00", 3));
  EXPECT_EQ(prints_of(kPrintRunt).size(), 1u);
  packet(address(kAddressIp, {10, 0, 0, 2}, 27960), std::string("\x01\x00\x00\x00hello", 9));
  EXPECT_EQ(developer_prints_of(kPrintOtherHost), 1);
  EXPECT_EQ(count_calls(kParser), 0u);
}

TEST_F(Connecting, AcceptedServerMessageIsParsedFromAfterTheChannelHeader) {
  const Ptr server = address(kAddressIp, {10, 0, 0, 1}, 27960);
  invoke(channel_open, u32(0), kClientChannel, NetAddressValue{server}, u32(1));
  set_state(kConnected);
  m.set_i32(kClientTime, 50);
  // As the server's channel sends it.
  const Ptr msg = message(std::string("\x05\x00\x00\x00\x02payload", 12));
  invoke(channel_scramble, msg);
  invoke(client_packet_event, NetAddressValue{address(kAddressIp, {10, 0, 0, 1}, 1)}, msg);
  ASSERT_EQ(world.parsed.size(), 1u);
  EXPECT_EQ(world.parsed[0], std::string("\x02payload", 8));
  EXPECT_EQ(m.i32(kClientServerMessageSequence), 5);
  EXPECT_EQ(m.i32(kClientLastMessageTime), 50);
}

TEST_F(Connecting, DisconnectNoticeLeavesOnlyWhenActiveQuietAndFromTheServer) {
  const Ptr server = address(kAddressIp, {10, 0, 0, 1}, 27960);
  struct Case {
    i32 state, silent_ms;
    Ptr from;
    bool leaves;
  };
  const Case cases[] = {
      {kActive, 3000, server, true},
      {kActive, 2999, server, false},
      {kPrimed, 5000, server, false},
      {kActive, 5000, address(kAddressIp, {10, 0, 0, 9}, 27960), false},
      {kActive, 5000, address(kAddressIp, {10, 0, 0, 1}, 1), true},
  };
  for (const Case& c : cases) {
    std::memset(m.ptr(kClientConnection), 0, kClientConnectionSize);
    invoke(channel_open, u32(0), kClientChannel, NetAddressValue{server}, u32(1));
    set_state(c.state);
    m.set_i32(kClientTime, 10000);
    m.set_i32(kClientLastMessageTime, 10000 - c.silent_ms);
    invoke(client_server_disconnect_notice, NetAddressValue{c.from});
    EXPECT_EQ(state() == kDisconnected, c.leaves) << c.state << " " << c.silent_ms;
  }
}

TEST_F(Connecting, MapSpawnWhileConnectedLocallyKeepsTheChannel) {
  const Ptr local = address(kAddressLoopback);
  invoke(channel_open, u32(0), kClientChannel, NetAddressValue{local}, u32(1));
  plant_text(kClientServerName, "LocalHost");
  set_state(kActive);
  m.set_u32(kClientGameState + 8, 99);
  m.set_u8(kUpdateReplyText, 'x');
  invoke(client_map_spawned);
  EXPECT_EQ(state(), kConnected);
  EXPECT_EQ(m.u32(kClientGameState + 8), 0u);
  EXPECT_EQ(m.u8(kUpdateReplyText), 0);
  EXPECT_EQ(m.i32(kClientLastPacketTime), -9999);
  EXPECT_EQ(get(m, kClientChannel, PacketChannel::outgoing_sequence), 1);
  EXPECT_EQ(count_calls(kWritePacket), 0u);
  EXPECT_EQ(order_of({0x40d520, 0x40c100, 0x424170, 0x458810}),
            (std::vector<Address>{0x40d520, 0x40c100, 0x424170, 0x424170, 0x458810}));
}

TEST_F(Connecting, MapSpawnWhileConnectedElsewhereConnectsLocallyAtOnce) {
  plant_text(kClientServerName, "10.0.0.1");
  set_state(kActive);
  m.set_i32(kClientTime, 100);
  invoke(client_map_spawned);
  EXPECT_EQ(count_calls(kWritePacket), 3u);  // goodbye to the old server
  EXPECT_EQ(state(), kConnecting);
  EXPECT_EQ(text_at(kClientServerName), "localhost");
  EXPECT_EQ(get(m, kClientServerAddress, NetAddress::type), kAddressLoopback);
  // The connect request went at once into the server's loopback queue.
  EXPECT_EQ(m.i32(loopback_queue(1) + kLoopbackSend), 1);
  EXPECT_EQ(m.i32(kClientConnectCount), 1);
}

TEST_F(Connecting, MapSpawnDoesNothingWhileTheClientIsNotRunning) {
  client_running(0);
  set_state(kActive);
  invoke(client_map_spawned);
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(state(), kActive);
}

TEST_F(Connecting, ReconnectRefusesNoAddressAndTheLocalServer) {
  for (const char* name : {"", "localhost"}) {
    plant_text(kClientServerName, name);
    command(0x420ef0, {});
  }
  EXPECT_EQ(prints_of(0x4e24a4).size(), 2u);
  plant_text(kClientServerName, "10.0.0.1");
  command(0x420ef0, {});
  ASSERT_EQ(count_calls(0x42c460), 1u);
  EXPECT_EQ(text_at(calls_to(0x42c460)[0].word(0)), "connect 10.0.0.1\n");
}

}  // namespace
}  // namespace engine
