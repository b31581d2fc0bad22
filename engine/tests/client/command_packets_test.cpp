// Command timing and packets: numbering and the command period, the send
// decision, and the packet's layout read back bit by bit.
#include "server_message_fixture.h"
#include "engine/common/core.h"

namespace engine {
namespace {

// Reads a packet the way the server does: least significant bit first,
// texts from the next whole byte.
class BitReader {
 public:
  explicit BitReader(const std::vector<u8>& bytes) : bytes_(bytes) {}
  u32 bits(int count) {
    u32 v = 0;
    for (int i = 0; i < count; ++i, ++pos_) v |= u32((bytes_.at(pos_ / 8) >> (pos_ % 8)) & 1) << i;
    return v;
  }
  std::string text() {
    if (pos_ % 8) pos_ += 8 - pos_ % 8 + 8;  // the byte after a partial one is skipped
    std::string s;
    while (char c = char(bits(8))) s.push_back(c);
    return s;
  }
  bool done() const { return (pos_ + 7) / 8 >= bytes_.size(); }

 private:
  const std::vector<u8>& bytes_;
  std::size_t pos_ = 0;
};

struct SentCommand {
  i32 time;
  i16 angles[3];
  i8 moves[3];
  u8 buttons, extra;
};

class CommandPackets : public testing::ServerMessageFixture {
 protected:
  CommandPackets() {
    plant_text(0x4e14a4, "maxpackets");
    plant_text(0x4e14b8, "15");
    plant_text(0x4e14b4, "100");
    plant_text(0x4e14dc, "packetdup");
    plant_text(0x4df958, "0");
    plant_text(0x4e14ec, "5");
    m.set_i32(kClientConnectionState, kActive);
    m.set_i32(kClientTime, 10000);
    m.set_i32(kClientChannelOutgoing, 40);
    set(m, kClientChannelRemote, NetAddress::type, kAddressIp);
    m.set_u8(kClientChannelRemote + 4, 10);
  }

  void command(i32 n, i32 time, i16 yaw, i8 forward, u8 buttons) {
    const Ptr c = kClientUserCommands + 20 * (u32(n) & 63);
    for (u32 i = 0; i < 20; ++i) m.set_u8(c + i, 0);
    set(m, c, UserCommand::server_time, time);
    set(m, c, UserCommand::angles, yaw, 1);
    set(m, c, UserCommand::forward_move, forward);
    set(m, c, UserCommand::buttons, buttons);
  }

  static std::vector<SentCommand> read_commands(BitReader& r, u32 count) {
    std::vector<SentCommand> out;
    SentCommand base{};
    for (u32 j = 0; j < count; ++j) {
      SentCommand c = base;
      c.time = r.bits(1) ? i32(u32(base.time) + r.bits(8)) : i32(r.bits(32));
      for (auto& a : c.angles) a = r.bits(1) ? i16(r.bits(16)) : a;
      for (auto& v : c.moves) v = r.bits(1) ? i8(r.bits(8)) : v;
      c.buttons = r.bits(1) ? u8(r.bits(8)) : c.buttons;
      c.extra = r.bits(1) ? u8(r.bits(8)) : c.extra;
      out.push_back(c);
      base = c;
    }
    return out;
  }
};

TEST_F(CommandPackets, CommandsAreNumberedWithTheirPeriodCutTo200) {
  m.set_i32(kClientConnectionState, kLoading);
  m.set_u32(kEngineFrameTime, 5000);
  invoke(input_new_command);
  EXPECT_EQ(m.i32(kClientCommandNumber), 0) << "no commands before the client game runs";

  m.set_i32(kClientConnectionState, kPrimed);
  m.set_i32(kClientServerTime, 4321);
  m.set_i32(kClientCommandNumber, 64);
  invoke(input_new_command);
  EXPECT_EQ(m.u32(kInputCommandMsec), 200u);
  EXPECT_EQ(m.u32(kInputLastCommandTime), 5000u);
  EXPECT_EQ(m.i32(kClientCommandNumber), 65);
  EXPECT_EQ(m.i32(kClientUserCommands + 20 * 1), 4321) << "command 65 takes the entry of command 1";

  m.set_u32(kEngineFrameTime, 5016);
  invoke(input_new_command);
  EXPECT_EQ(m.u32(kInputCommandMsec), 16u);
}

TEST_F(CommandPackets, TheSendDecision) {
  const auto ready = [&] { return invoke(input_ready_to_send); };
  m.set_i32(kClientDemoPlaying, 1);
  EXPECT_EQ(ready(), 0);
  m.set_i32(kClientDemoPlaying, 0);
  m.set_i32(kClientConnectionState, kCinematic);
  EXPECT_EQ(ready(), 0);

  // Before the client game runs: a heartbeat once a second.
  set(m, out_packet(39), OutPacketRecord::client_time, 0);
  m.set_i32(kClientConnectionState, kConnected);
  m.set_i32(kClientLastPacketTime, 9001);
  EXPECT_EQ(ready(), 0);
  m.set_i32(kClientLastPacketTime, 9000);
  EXPECT_EQ(ready(), 1);

  // In the game: the rate of the variable, 1000 / 30 = 33 ms apart.
  m.set_i32(kClientConnectionState, kActive);
  set(m, out_packet(39), OutPacketRecord::client_time, 9968);
  EXPECT_EQ(ready(), 0);
  set(m, out_packet(39), OutPacketRecord::client_time, 9967);
  EXPECT_EQ(ready(), 1);

  // A server on this machine or network: every frame.
  set(m, out_packet(39), OutPacketRecord::client_time, 10000);
  m.set_u8(kClientChannelRemote + 4, 192);
  EXPECT_EQ(ready(), 1);
  set(m, kClientChannelRemote, NetAddress::type, kAddressLoopback);
  EXPECT_EQ(ready(), 1);
  set(m, kClientChannelRemote, NetAddress::type, kAddressIp);
  m.set_u8(kClientChannelRemote + 4, 10);

  // Out-of-range rates are written back first, then read again.
  calls.clear();
  set_cvar(client_cvar::max_packets, 10);
  set(m, out_packet(39), OutPacketRecord::client_time, 9950);
  EXPECT_EQ(ready(), 0) << "still 10 here: 1000 / 10 = 100 ms";
  EXPECT_EQ(calls_to("store"), (std::vector<testing::Call>{{"store", {"maxpackets", "15"}}}));
  calls.clear();
  set_cvar(client_cvar::max_packets, 101);
  EXPECT_EQ(ready(), 1);
  EXPECT_EQ(calls_to("store"), (std::vector<testing::Call>{{"store", {"maxpackets", "100"}}}));
}

TEST_F(CommandPackets, APacketCarriesAcknowledgementsReliableCommandsAndRecentMoves) {
  m.set_i32(kClientServerId, 77);
  m.set_i32(kClientServerMessageSequence, 500);
  m.set_i32(kClientServerCommandSequence, 12);
  m.set_i32(kClientReliableAcknowledge, 3);
  m.set_i32(kClientReliableSequence, 5);
  plant_text(kClientReliableCommands + 1024 * 4, "say one");
  plant_text(kClientReliableCommands + 1024 * 5, "say two");
  set(m, kClientSnapshot, ClientSnapshotRecord::valid, 1);
  set(m, kClientSnapshot, ClientSnapshotRecord::message_number, 500);

  // Packet dup 1: the commands since the packet two back (command 7).
  set(m, out_packet(38), OutPacketRecord::command_number, 7);
  m.set_i32(kClientCommandNumber, 10);
  command(8, 1000, 90, 127, 1);
  command(9, 1016, 90, 100, 0);
  command(10, 2000, -5, 100, 0x80);
  invoke(input_write_packet);

  ASSERT_EQ(sent.size(), 1u);
  BitReader r(sent[0]);
  EXPECT_EQ(r.bits(32), 77u);
  EXPECT_EQ(r.bits(32), 500u);
  EXPECT_EQ(r.bits(32), 12u);
  for (const auto& [s, t] : {std::pair{4u, "say one"}, std::pair{5u, "say two"}}) {
    EXPECT_EQ(r.bits(8), 4u);
    EXPECT_EQ(r.bits(32), s);
    EXPECT_EQ(r.text(), t);
  }
  EXPECT_EQ(r.bits(8), 2u) << "coded against the newest snapshot";
  EXPECT_EQ(r.bits(8), 3u);
  const auto moves = read_commands(r, 3);
  EXPECT_TRUE(r.done());
  EXPECT_EQ(moves[0].time, 1000);
  EXPECT_EQ(moves[1].time, 1016);
  EXPECT_EQ(moves[2].time, 2000);
  EXPECT_EQ(moves[0].angles[1], 90);
  EXPECT_EQ(moves[2].angles[1], -5);
  EXPECT_EQ(moves[0].moves[0], 127);
  EXPECT_EQ(moves[1].moves[0], 100);
  EXPECT_EQ(moves[2].buttons, 0x80);

  const Ptr record = out_packet(40);
  EXPECT_EQ(get(m, record, OutPacketRecord::command_number), 10);
  EXPECT_EQ(get(m, record, OutPacketRecord::server_time), 2000);
  EXPECT_EQ(get(m, record, OutPacketRecord::client_time), 10000);
  EXPECT_EQ(m.i32(kClientLastPacketTime), 10000);
  EXPECT_EQ(calls_to("send")[0].arguments, (std::vector<std::string>{std::to_string(kClientChannel),
                                                                       std::to_string(sent[0].size())}));
}

TEST_F(CommandPackets, MovesAreSentWholeWithoutACurrentSnapshot) {
  set(m, out_packet(38), OutPacketRecord::command_number, 9);
  m.set_i32(kClientCommandNumber, 10);
  command(10, 3000, 0, 0, 0);
  const struct {
    const char* what;
    std::function<void()> set_up;
  } cases[] = {
      {"no valid snapshot", [] {}},
      {"the newest message had no snapshot", [&] {
         set(m, kClientSnapshot, ClientSnapshotRecord::valid, 1);
         m.set_i32(kClientServerMessageSequence, 3);
       }},
      {"a demo waits for a whole snapshot", [&] { m.set_i32(kDemoWaiting, 1); }},
      {"deltas turned off", [&] { set_cvar(client_cvar::no_delta_moves, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    m.set_i32(kClientChannelOutgoing, 40);
    c.set_up();
    invoke(input_write_packet);
    BitReader r(sent.at(0));
    r.bits(96);
    EXPECT_EQ(r.bits(8), 3u);
  }
}

TEST_F(CommandPackets, HeartbeatsCarryNoMovesAndLongRunsAreCut) {
  // Packet dup out of range is written back; no commands since: no moves.
  set_cvar(client_cvar::packet_dup, 9);
  m.set_i32(kClientCommandNumber, 4);
  set(m, out_packet(39 - 9), OutPacketRecord::command_number, 4);
  invoke(input_write_packet);
  EXPECT_EQ(calls_to("store"), (std::vector<testing::Call>{{"store", {"packetdup", "5"}}}));
  EXPECT_EQ(sent.at(0).size(), 12u) << "three words and nothing else";
  EXPECT_EQ(get(m, out_packet(40), OutPacketRecord::server_time), 0);

  // More than 32 pending: the newest 32, with a note.
  set_cvar(client_cvar::packet_dup, 0);
  m.set_i32(kClientCommandNumber, 100);
  for (i32 n = 60; n <= 100; ++n) command(n, 10 * n, 0, 0, 0);
  set(m, out_packet(40), OutPacketRecord::command_number, 10);
  m.set_i32(kClientChannelOutgoing, 41);
  invoke(input_write_packet);
  EXPECT_EQ(prints_of(0x4e14c4).size(), 1u);
  BitReader r(sent.at(1));
  r.bits(96);
  r.bits(8);
  EXPECT_EQ(r.bits(8), 32u);
  EXPECT_EQ(read_commands(r, 32).front().time, 690);
}

TEST_F(CommandPackets, ReliableCommandsBeyondTheRingAreNotRepeated) {
  // An acknowledgement far below the newest command (from a server's
  // snapshot) still sends at most the 64 commands the ring holds.
  m.set_i32(kClientReliableAcknowledge, i32(0x80000000));
  m.set_i32(kClientReliableSequence, 100);
  invoke(input_write_packet);
  BitReader r(sent.at(0));
  r.bits(96);
  u32 items = 0;
  while (!r.done() && r.bits(8) == 4) {
    EXPECT_EQ(r.bits(32), 37u + items);
    r.text();
    ++items;
  }
  EXPECT_EQ(items, 64u);
}

TEST_F(CommandPackets, SendingWaitsForTheStateAndThePause) {
  m.set_i32(kClientConnectionState, kChallenging);
  invoke(input_send_command);
  EXPECT_TRUE(sent.empty());
  m.set_i32(kClientConnectionState, kActive);
  set_cvar(kCvarPaused, 1);
  set_cvar(kCvarServerRunning, 1);
  invoke(input_send_command);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(m.i32(kClientCommandNumber), 0);

  set_cvar(kCvarPaused, 0);
  invoke(input_send_command);
  EXPECT_EQ(m.i32(kClientCommandNumber), 1);
  EXPECT_EQ(sent.size(), 1u);

  set_cvar(client_cvar::show_net, 1);
  invoke(input_send_command);
  EXPECT_EQ(sent.size(), 1u) << "too soon for the rate";
  EXPECT_EQ(prints_of(0x4e14f0).size(), 1u);
}

}  // namespace
}  // namespace engine
