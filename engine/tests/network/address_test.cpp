// Network addresses, the loopback queues, datagrams and connectionless texts.
#include "network_fixture.h"

namespace engine::testing {
namespace {

using Addresses = NetworkTest;

TEST_F(Addresses, ComparisonsOfHostsAndWholeAddresses) {
  struct Case {
    const char* what;
    u32 type_a;
    std::initializer_list<u8> host_a;
    u16 port_a;
    u32 type_b;
    std::initializer_list<u8> host_b;
    u16 port_b;
    u32 same_host, same;
  };
  const Case cases[] = {
      {"ip, same port", 4, {10, 0, 0, 1}, 0x6d38, 4, {10, 0, 0, 1}, 0x6d38, 1, 1},
      {"ip, ports differ", 4, {10, 0, 0, 1}, 0x6d38, 4, {10, 0, 0, 1}, 0x6e38, 1, 0},
      {"ip, hosts differ", 4, {10, 0, 0, 1}, 0x6d38, 4, {10, 0, 0, 2}, 0x6d38, 0, 0},
      {"loopbacks with other bytes", 2, {1, 2, 3}, 5, 2, {9, 9}, 7, 1, 1},
      {"ipx, ports differ", 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2, 1, 0},
      {"ipx, last node byte differs", 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 1, 0, 0},
      {"types differ", 4, {10, 0, 0, 1}, 1, 5, {10, 0, 0, 1}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr a = address(c.type_a, c.host_a, c.port_a), b = address(c.type_b, c.host_b, c.port_b);
    EXPECT_EQ(invoke(net_address_same_host, NetAddressValue{a}, NetAddressValue{b}), c.same_host);
    EXPECT_EQ(invoke(net_address_same, NetAddressValue{a}, NetAddressValue{b}), c.same);
  }
  EXPECT_TRUE(printed.empty());
}

TEST_F(Addresses, ComparingTypesWithoutAHostPrintsAndGivesZero) {
  for (u32 type : {0u, 1u, 3u, 6u}) {
    printed.clear();
    const Ptr a = address(type), b = address(type);
    EXPECT_EQ(invoke(net_address_same_host, NetAddressValue{a}, NetAddressValue{b}), 0u);
    EXPECT_EQ(invoke(net_address_same, NetAddressValue{a}, NetAddressValue{b}), 0u);
    ASSERT_EQ(printed.size(), 2u) << "type " << type;
    EXPECT_EQ(printed[0].format, 0x4eb234u);
    EXPECT_EQ(printed[1].format, 0x4eb2acu);
  }
}

TEST_F(Addresses, OnlyTypeTwoIsLoopback) {
  for (u32 type = 0; type < 7; ++type)
    EXPECT_EQ(invoke(net_address_is_loopback, NetAddressValue{address(type)}), type == 2 ? 1u : 0u);
}

TEST_F(Addresses, FormattedIntoTheOneStaticBuffer) {
  struct Case {
    Ptr at;
    const char* text;
  };
  const Case cases[] = {
      {address(kAddressLoopback, {1, 2, 3, 4}, 0x6d38), "loopback"},
      {address(kAddressNone), "nil"},
      {address(kAddressIp, {192, 168, 0, 1}, 0x386d), "192.168.0.1:27960"},
      {address(kAddressIp, {255, 0, 0, 7}, 0xffff), "255.0.0.7:-1"},  // the port is a signed 16-bit value
      {address(kAddressIpx, {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 0xa6}, 0x0100), "deadbeef:0102030405a6:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(invoke(net_format_address, NetAddressValue{c.at}), kFormattedAddress);
    EXPECT_EQ(text_at(kFormattedAddress), c.text);
  }
}

TEST_F(Addresses, ParsedFromTexts) {
  hosts["10.0.0.1"] = address_bytes(kAddressIp, {10, 0, 0, 1});
  hosts["everyone"] = address_bytes(kAddressIp, {255, 255, 255, 255});
  struct Case {
    const char* text;
    u32 result;
    std::string bytes;  // the whole address after the call (type only when empty)
    u32 type;
  };
  const Case cases[] = {
      {"localhost", 1, address_bytes(kAddressLoopback, {}), 2},
      {"10.0.0.1", 1, address_bytes(kAddressIp, {10, 0, 0, 1}, 0x386d), 4},
      {"10.0.0.1:27961", 1, address_bytes(kAddressIp, {10, 0, 0, 1}, 0x396d), 4},
      {"10.0.0.1:", 1, address_bytes(kAddressIp, {10, 0, 0, 1}, 0), 4},
      {"10.0.0.1:70000", 1, address_bytes(kAddressIp, {10, 0, 0, 1}, 0x7011), 4},  // 70000 & 0xffff = 4464
      {"LOCALHOST", 0, "", 1},
      {"nowhere:5", 0, "", 1},
      {"everyone", 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Ptr out = scratch(20);
    std::memset(m.ptr(out), 0xEE, 20);
    EXPECT_EQ(invoke(net_parse_address, text(c.text), out), c.result);
    EXPECT_EQ(m.u32(out), c.type);
    if (!c.bytes.empty()) EXPECT_EQ(bytes_at(out, 20), c.bytes);
  }
}

class Loopback : public NetworkTest {
 protected:
  Ptr loopback = address(kAddressLoopback);
  void send(u32 socket, const std::string& packet) {
    invoke(net_loopback_send, socket, i32(packet.size()), bytes(packet), NetAddressValue{loopback});
  }
  // The next packet waiting for `socket`, or nothing.
  std::optional<std::string> receive(u32 socket) {
    const Ptr msg = message(kDatagramBufferSize), from = scratch(20);
    std::memset(m.ptr(from), 0xEE, 20);
    if (invoke(net_loopback_receive, socket, from, msg) == 0) return std::nullopt;
    EXPECT_EQ(bytes_at(from, 20), address_bytes(kAddressLoopback, {}));
    return message_bytes(msg);
  }
};

TEST_F(Loopback, EachSideReceivesWhatTheOtherSent) {
  send(0, "from the client");
  send(1, "from the server");
  EXPECT_EQ(receive(1), "from the client");
  EXPECT_EQ(receive(0), "from the server");
  EXPECT_EQ(receive(0), std::nullopt);
  EXPECT_EQ(receive(1), std::nullopt);
}

TEST_F(Loopback, AQueueKeepsTheLastSixtyFourPackets) {
  for (u32 count : {64u, 70u}) {
    SCOPED_TRACE(count);
    for (u32 i = 0; i < count; ++i) send(0, "packet " + std::to_string(i));
    for (u32 i = count - 64; i < count; ++i) EXPECT_EQ(receive(1), "packet " + std::to_string(i));
    EXPECT_EQ(receive(1), std::nullopt);
  }
}

TEST_F(Loopback, APacketLongerThanASlotIsRefusedWithoutTouchingTheNextSlot) {
  send(0, "first");
  const Ptr queue = loopback_queue(1);
  const std::string next_slot = bytes_at(queue + kLoopbackSlotSize, kLoopbackSlotSize);
  send(0, std::string(1401, 'x'));
  EXPECT_EQ(m.i32(queue + kLoopbackSend), 1) << "not counted";
  EXPECT_EQ(bytes_at(queue + kLoopbackSlotSize, kLoopbackSlotSize), next_slot);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].developer);
  EXPECT_NE(printed[0].text.find("1401"), std::string::npos) << printed[0].text;

  send(0, std::string(1400, 'y'));  // a full slot is fine
  EXPECT_EQ(receive(1), "first");
  EXPECT_EQ(receive(1), std::string(1400, 'y'));
  EXPECT_EQ(receive(1), std::nullopt);
}

TEST_F(Loopback, DatagramsGoByAddressType) {
  const std::string packet = "\x01\x02\x03payload";
  invoke(net_send_datagram, 0u, i32(packet.size()), bytes(packet), NetAddressValue{address(kAddressNone)});
  invoke(net_send_datagram, 0u, i32(packet.size()), bytes(packet), NetAddressValue{address(kAddressBad)});
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(m.i32(loopback_queue(1) + kLoopbackSend), 0);

  const Ptr remote = address(kAddressIp, {1, 2, 3, 4}, 0x386d);
  invoke(net_send_datagram, 0u, i32(packet.size()), bytes(packet), NetAddressValue{remote});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, packet);
  EXPECT_EQ(sent[0].address, bytes_at(remote, 20));

  invoke(net_send_datagram, 0u, i32(packet.size()), bytes(packet), NetAddressValue{loopback});
  EXPECT_EQ(receive(1), packet);
  EXPECT_TRUE(printed.empty());
}

TEST_F(Loopback, PacketPrintNamesConnectionlessDatagramsOnly) {
  set_variable(kPacketPrintVariable, 1);
  invoke(net_send_datagram, 0u, 9, bytes("\xff\xff\xff\xffhello"), NetAddressValue{loopback});
  invoke(net_send_datagram, 0u, 9, bytes("\xff\xff\xff\x00hello"), NetAddressValue{loopback});
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"connectionless 9\n"});
}

TEST_F(Loopback, ConnectionlessTextsBehindTheMarker) {
  invoke(net_send_connectionless_text, 1u, NetAddressValue{loopback}, text("abc"));
  EXPECT_EQ(receive(0), std::string("\xff\xff\xff\xff" "abc"));

  const Ptr remote = address(kAddressIp, {1, 2, 3, 4}, 0x386d);
  invoke(net_send_connectionless_text, 1u, NetAddressValue{remote}, text("%s %i"), text("status"), 42);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, std::string("\xff\xff\xff\xff" "status 42"));

  // A text longer than the buffer is cut where it ends.
  const std::string long_text(60000, 'z');
  invoke(net_send_connectionless_text, 1u, NetAddressValue{remote}, text("%s"), text(long_text));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].bytes.size(), kDatagramBufferSize);
  EXPECT_EQ(sent[1].bytes.substr(4), long_text.substr(0, kDatagramBufferSize - 4));
}

}  // namespace
}  // namespace engine::testing
