// The packet channel: numbering, fragments and their reassembly over the
// loopback, stale and missing packets, scrambling, diagnostics.
#include "network_fixture.h"

namespace engine::testing {
namespace {

class Channel : public NetworkTest {
 protected:
  Ptr loopback = address(kAddressLoopback);
  Ptr remote_ip = address(kAddressIp, {10, 0, 0, 2}, 0x386d);

  void send(Ptr channel, const std::string& message) {
    invoke(channel_send, channel, i32(message.size()), bytes(message));
  }

  // A packet as the peer's channel would send it, scrambled.
  std::string packet(u32 sequence, const std::string& body, bool from_client) {
    std::string raw(4, '\0');
    std::memcpy(raw.data(), &sequence, 4);
    if (from_client) raw += std::string("\x34\x12", 2);
    raw += body;
    const Ptr msg = message_with(raw);
    invoke(channel_scramble, msg);
    return message_bytes(msg);
  }
  static std::string fragment_header(u32 start, i16 piece) {
    std::string h(6, '\0');
    std::memcpy(h.data(), &start, 4);
    std::memcpy(h.data() + 4, &piece, 2);
    return h;
  }

  // Offers a received packet to the channel: the message when it is whole.
  std::optional<std::string> accept(Ptr channel, const std::string& received, i32 capacity = kDatagramBufferSize) {
    const Ptr msg = message_with(received, capacity);
    if (invoke(channel_accept, channel, msg) == 0) return std::nullopt;
    const i32 read_pos = m.i32(msg + 20);
    return message_bytes(msg).substr(u32(read_pos));
  }

  // Every packet the loopback holds for `socket`, in order.
  std::vector<std::string> loopback_packets(u32 socket) {
    std::vector<std::string> out;
    for (;;) {
      const Ptr msg = message(kDatagramBufferSize), from = scratch(20);
      if (invoke(net_loopback_receive, socket, from, msg) == 0) return out;
      out.push_back(message_bytes(msg));
    }
  }

  // The unscrambled header and body of a sent packet.
  std::string descrambled(const std::string& sent_packet) {
    const Ptr msg = message_with(sent_packet);
    invoke(channel_descramble, msg);
    return message_bytes(msg);
  }
};

TEST_F(Channel, InitDeclaresThePrintVariablesAndThePortId) {
  invoke(channel_init, 0xbeefu);
  ASSERT_EQ(variables.size(), 3u);
  EXPECT_EQ(variables[0].name, "packets");
  EXPECT_EQ(variables[1].name, "drops");
  EXPECT_EQ(variables[2].name, "port_id");
  EXPECT_EQ(variables[0].default_text, "0");
  EXPECT_EQ(variables[2].default_text, "48879");
  EXPECT_EQ(variables[0].flags, 0x100u);
  EXPECT_EQ(variables[1].flags, 0x100u);
  EXPECT_EQ(variables[2].flags, 0x10u);
  EXPECT_EQ(m.u32(kPacketPrintVariable), variables[0].record);
  EXPECT_EQ(m.u32(kDropPrintVariable), variables[1].record);
  EXPECT_EQ(m.u32(kPortIdVariable), variables[2].record);
}

TEST_F(Channel, OpenClearsTheRecordAndNumbersFromOne) {
  const Ptr channel = open_channel(1, remote_ip);
  EXPECT_EQ(get(m, channel, PacketChannel::socket), 1u);
  EXPECT_EQ(bytes_at(PacketChannel::remote.at(channel), 20), bytes_at(remote_ip, 20));
  EXPECT_EQ(get(m, channel, PacketChannel::port_id), 0x1234u);
  EXPECT_EQ(get(m, channel, PacketChannel::incoming_sequence), 0);
  EXPECT_EQ(get(m, channel, PacketChannel::outgoing_sequence), 1);
  EXPECT_EQ(get(m, channel, PacketChannel::fragment_length), 0);
  EXPECT_EQ(bytes_at(PacketChannel::fragment_buffer.at(channel), 49152), std::string(49152, '\0'));
}

TEST_F(Channel, ShortMessagesGoOutAsOnePacketWithTheirHeader) {
  for (u32 socket : {0u, 1u}) {
    sent.clear();
    const Ptr channel = open_channel(socket, remote_ip);
    send(channel, "0123456789");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), socket == 0 ? 16u : 14u) << "client packets carry the port id";
    EXPECT_EQ(sent[0].address, bytes_at(remote_ip, 20));
    const std::string header = socket == 0 ? std::string("\x01\0\0\0\x34\x12", 6) : std::string("\x01\0\0\0", 4);
    EXPECT_EQ(descrambled(sent[0].bytes), header + "0123456789");
    EXPECT_NE(sent[0].bytes, header + "0123456789") << "the payload travels scrambled";
    EXPECT_EQ(get(m, channel, PacketChannel::outgoing_sequence), 2);
  }
}

TEST_F(Channel, LongMessagesGoOutAsFragmentsOfOneSequence) {
  struct Case {
    u32 length;
    std::vector<i16> pieces;  // empty: one whole packet
  };
  const Case cases[] = {{1299, {}}, {1300, {1300, 0}}, {2600, {1300, 1300, 0}}, {2601, {1300, 1300, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    sent.clear();
    const Ptr channel = open_channel(1, remote_ip);
    invoke(channel_send, channel, i32(c.length), bytes(pattern(c.length)));  // one message before
    sent.clear();
    const std::string message = pattern(c.length, c.length);
    send(channel, message);
    EXPECT_EQ(get(m, channel, PacketChannel::outgoing_sequence), 3);
    if (c.pieces.empty()) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(descrambled(sent[0].bytes), std::string("\x02\0\0\0", 4) + message);
      continue;
    }
    ASSERT_EQ(sent.size(), c.pieces.size());
    u32 start = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const std::string p = descrambled(sent[i].bytes);
      EXPECT_EQ(p.substr(0, 4), std::string("\x02\0\0\x80", 4)) << "fragment " << i;
      EXPECT_EQ(p.substr(4, 6), fragment_header(start, c.pieces[i])) << "fragment " << i;
      EXPECT_EQ(p.substr(10), message.substr(start, u32(c.pieces[i])));
      start += u32(c.pieces[i]);
    }
  }
}

TEST_F(Channel, AMessageIsReassembledOverTheLoopback) {
  const Ptr client = open_channel(0, loopback), server = open_channel(1, loopback);
  for (u32 length : {10u, 5000u, 2600u, 1300u}) {
    SCOPED_TRACE(length);
    const std::string message = pattern(length, length);
    send(client, message);
    const std::vector<std::string> packets = loopback_packets(1);
    EXPECT_EQ(packets.size(), length < 1300 ? 1u : length / 1300 + 1);
    std::optional<std::string> whole;
    for (std::size_t i = 0; i < packets.size(); ++i) {
      whole = accept(server, packets[i]);
      if (i + 1 < packets.size()) EXPECT_EQ(whole, std::nullopt) << "packet " << i;
    }
    EXPECT_EQ(whole, message);
    EXPECT_EQ(get(m, server, PacketChannel::incoming_sequence), get(m, client, PacketChannel::outgoing_sequence) - 1);
    EXPECT_EQ(get(m, server, PacketChannel::dropped), 0);
  }
}

TEST_F(Channel, AReassembledMessageStartsWithItsSequenceAndReadsOnBehindIt) {
  const Ptr client = open_channel(0, loopback), server = open_channel(1, loopback);
  const std::string message = pattern(3000);
  send(client, message);
  const std::vector<std::string> packets = loopback_packets(1);
  ASSERT_EQ(packets.size(), 3u);
  accept(server, packets[0]);
  accept(server, packets[1]);
  const Ptr msg = message_with(packets[2]);
  ASSERT_EQ(invoke(channel_accept, server, msg), 1u);
  EXPECT_EQ(m.i32(msg + 16), 3004);
  EXPECT_EQ(m.i32(msg + 20), 4);
  EXPECT_EQ(message_bytes(msg), std::string("\x01\0\0\0", 4) + message) << "without the fragment bit";
  EXPECT_EQ(get(m, server, PacketChannel::fragment_length), 0);
}

TEST_F(Channel, StaleAndMissingPackets) {
  const Ptr server = open_channel(1, loopback);
  set(m, server, PacketChannel::incoming_sequence, 2);
  set_variable(kDropPrintVariable, 1);
  EXPECT_EQ(accept(server, packet(5, "five", true)), "five");
  EXPECT_EQ(get(m, server, PacketChannel::dropped), 2);
  EXPECT_EQ(get(m, server, PacketChannel::incoming_sequence), 5);
  EXPECT_EQ(accept(server, packet(5, "again", true)), std::nullopt);
  EXPECT_EQ(accept(server, packet(4, "late", true)), std::nullopt);
  EXPECT_EQ(get(m, server, PacketChannel::incoming_sequence), 5);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"loopback: dropped 2 at 5\n", "loopback: stale 5 at 5\n",
                                                       "loopback: stale 4 at 5\n"}));
}

TEST_F(Channel, DiagnosticsFollowTheirVariables) {
  struct Case {
    i32 packet_print, drop_print;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {0, 0, {}},
      {0, 1, {"loopback: dropped 1 at 3\n", "loopback: stale 3 at 3\n"}},
      {1, 0,
       {"client send 11 s=1 ack=0\n", "server recv 11 s=1\n", "client send 11 s=2 ack=0\n", "server recv 11 s=3\n",
        "loopback: dropped 1 at 3\n", "server recv 11 s=3\n", "loopback: stale 3 at 3\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.size());
    const Ptr client = open_channel(0, loopback), server = open_channel(1, loopback);
    const std::string late = packet(3, "hello", true);
    set_variable(kPacketPrintVariable, c.packet_print);
    set_variable(kDropPrintVariable, c.drop_print);
    printed.clear();
    send(client, "hello");
    accept(server, loopback_packets(1).at(0));
    send(client, "hello");
    loopback_packets(1);  // lost on the way
    accept(server, late);
    accept(server, late);
    EXPECT_EQ(printed_texts(), c.texts);
  }
}

TEST_F(Channel, ALostMiddleFragmentStallsTheMessageUntilANewSequence) {
  const Ptr client = open_channel(0, loopback), server = open_channel(1, loopback);
  set_variable(kDropPrintVariable, 1);
  send(client, pattern(2700));
  const std::vector<std::string> packets = loopback_packets(1);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(accept(server, packets[0]), std::nullopt);
  EXPECT_EQ(accept(server, packets[2]), std::nullopt);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"loopback: fragment gap 1\n"});
  EXPECT_EQ(get(m, server, PacketChannel::fragment_length), 1300) << "the gathered bytes are kept";
  EXPECT_EQ(get(m, server, PacketChannel::incoming_sequence), 0);

  send(client, "next");
  EXPECT_EQ(accept(server, loopback_packets(1).at(0)), "next");
  EXPECT_EQ(get(m, server, PacketChannel::dropped), 1);
}

TEST_F(Channel, BadFragmentsAreDropped) {
  const Ptr server = open_channel(1, loopback);
  set_variable(kDropPrintVariable, 1);
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"negative piece", fragment_header(0, -1) + "abc"},
      {"piece beyond the packet", fragment_header(0, 10) + "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printed.clear();
    EXPECT_EQ(accept(server, packet(kFragmentBit | 1, c.body, true)), std::nullopt);
    EXPECT_EQ(printed_texts(), std::vector<std::string>{"loopback: bad fragment\n"});
  }
  // Pieces that together pass the fragment buffer.
  set_variable(kDropPrintVariable, 0);
  const std::string piece = pattern(1300);
  for (u32 start = 0; start + 1300 < 49152; start += 1300)
    EXPECT_EQ(accept(server, packet(kFragmentBit | 2, fragment_header(start, 1300) + piece, true)), std::nullopt);
  set_variable(kDropPrintVariable, 1);
  printed.clear();
  EXPECT_EQ(accept(server, packet(kFragmentBit | 2, fragment_header(37 * 1300, 1300) + piece, true)), std::nullopt);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"loopback: dropped 1 at 2\n", "loopback: bad fragment\n"}));
  EXPECT_EQ(get(m, server, PacketChannel::fragment_length), 37 * 1300);
}

TEST_F(Channel, AMessageLargerThanTheCallersBufferIsRefusedAlways) {
  const Ptr client = open_channel(0, loopback), server = open_channel(1, loopback);
  send(client, pattern(3000));
  const std::vector<std::string> packets = loopback_packets(1);
  accept(server, packets[0]);
  accept(server, packets[1]);
  EXPECT_EQ(accept(server, packets[2], 3003), std::nullopt);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"loopback: message too long 3000\n"});
}

TEST_F(Channel, ScramblingIsUndoneExactlyAndSparesTheFirstSixBytes) {
  for (u32 n = 0; n <= 1400; ++n) {
    const std::string original = pattern(n, n);
    const Ptr msg = message_with(original);
    invoke(channel_scramble, msg);
    const std::string scrambled = message_bytes(msg);
    EXPECT_EQ(scrambled.substr(0, 6), original.substr(0, 6)) << n;
    if (n <= 6) EXPECT_EQ(scrambled, original) << n;
    if (n >= 16) EXPECT_NE(scrambled, original) << n;
    invoke(channel_descramble, msg);
    ASSERT_EQ(message_bytes(msg), original) << n;
  }
}

TEST_F(Channel, PacketsLongerThanTheLimitCantBeScrambled) {
  auto refused = [&](auto operation) {
    const Ptr msg = message_with(pattern(1401));
    try {
      invoke(operation, msg);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.code, 1);
      EXPECT_EQ(error.text, "oversized");
    }
    EXPECT_EQ(message_bytes(msg), pattern(1401)) << "unchanged";
  };
  refused(channel_scramble);
  refused(channel_descramble);
}

}  // namespace
}  // namespace engine::testing
