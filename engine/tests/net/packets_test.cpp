// Opening the sockets, receiving and sending datagrams, the relay's header.
#include <cstring>

#include "net_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::net;
using Packets = NetTest;

constexpr u32 kUdp = 0x100, kIpx = 0x200;

TEST_F(Packets, OpeningASocketConfiguresAndBindsIt) {
  plant_text(0x4e233c, "localhost");
  struct Case {
    const char* what;
    const char* interface_text;  // nullptr: none
    i32 port;
    u32 bound_address;
    u16 bound_port;
  };
  winsock.hosts["lan"] = {kIp(192, 168, 0, 2)};
  const Case cases[] = {
      {"no interface", nullptr, 27960, 0, kPort(27960)},
      {"empty", "", 27961, 0, kPort(27961)},
      {"the any-interface name", "LOCALHOST", 5, 0, kPort(5)},
      {"named", "lan", -1, kIp(192, 168, 0, 2), 0},
      {"unknown name stays any", "nowhere", 7, 0, kPort(7)},
  };
  for (const Case& c : cases) {
    winsock.calls.clear();
    const Ptr name = c.interface_text ? text(c.interface_text) : 0;
    EXPECT_NE(invoke(net_open_ip_socket, name, c.port), 0u) << c.what;
    std::vector<u32> bind;
    for (const SocketCall& call : winsock.calls)
      if (call.name == "bind") bind = call.args;
    ASSERT_EQ(bind.size(), 5u) << c.what;
    EXPECT_EQ(bind[1], 2u);
    EXPECT_EQ(bind[2], c.bound_port) << c.what;
    EXPECT_EQ(bind[3], c.bound_address) << c.what;
    EXPECT_EQ(bind[4], 16u);
  }
  EXPECT_EQ(winsock.calls_of("ioctlsocket"), 1u);
  EXPECT_EQ(winsock.calls_of("setsockopt"), 1u);
}

TEST_F(Packets, OpeningFailuresCloseTheSocketAndSayWhy) {
  struct Case {
    Address thunk;
    u32 error;
    Address text;  // 0: silent
    bool closed;
  };
  const Case cases[] = {
      {0x45fc3c, 10047, 0, false},
      {0x45fc3c, 10055, 0x4f1998, false},
      {0x45fc36, 10022, 0x4f196c, true},
      {0x45fc30, 10022, 0x4f1934, true},
      {0x45fc24, 10048, 0x4f1910, true},
  };
  for (const Case& c : cases) {
    printed.clear();
    winsock.closed.clear();
    winsock.refuse[c.thunk] = c.error;
    EXPECT_EQ(invoke(net_open_ip_socket, Ptr(0), 27960), 0u);
    EXPECT_EQ(printed_format(c.text), c.text != 0) << std::hex << c.thunk;
    EXPECT_EQ(printed.size(), c.text != 0 ? 2u : 1u) << std::hex << c.thunk;  // the opening line, then the failure
    EXPECT_EQ(winsock.closed.size(), c.closed ? 1u : 0u);
  }
  winsock.refuse[0x45fc24] = 10048;
  printed.clear();
  EXPECT_EQ(invoke(net_open_ipx_socket, -1), 0u);
  EXPECT_TRUE(printed_format(0x4f1c34));
  EXPECT_EQ(invoke(net_open_ipx_socket, 27960), kIpx);
  EXPECT_EQ(winsock.calls.back().args, (std::vector<u32>{kIpx, 6, 0, 0, 14}));  // ipx bind: socket field not shown
}

TEST_F(Packets, ReceivedDatagramsFillTheMessageAndTheSender) {
  m.set_u32(kIpSocket, kUdp);
  m.set_u32(kIpxSocket, kIpx);
  const std::string ipx_from("\x06\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x6d\x38\x00\x00", 16);
  winsock.waiting[kIpx].push_back({"ipx datagram", ipx_from});
  winsock.waiting[kUdp].push_back({"udp datagram", sockaddr_bytes(kIp(10, 0, 0, 5), kPort(27960)) });
  const Ptr from = address(0), msg = message(64);
  m.set_i32(msg + 20, 99);
  ASSERT_EQ(invoke(net_receive_packet, from, msg), 1u);
  EXPECT_EQ(message_bytes(msg), "udp datagram");
  EXPECT_EQ(m.i32(msg + 20), 0);
  EXPECT_EQ(bytes_at(from, 8), address_bytes(4, {10, 0, 0, 5}).substr(0, 8));
  EXPECT_EQ(m.u16(from + 18), kPort(27960));
  ASSERT_EQ(invoke(net_receive_packet, from, msg), 1u);  // the IPX datagram waited
  EXPECT_EQ(message_bytes(msg), "ipx datagram");
  EXPECT_EQ(m.u32(from), 5u);
  EXPECT_EQ(invoke(net_receive_packet, from, msg), 0u);
  EXPECT_TRUE(printed.empty());  // would-block is silent
}

TEST_F(Packets, ADatagramThatFillsTheBufferIsDropped) {
  m.set_u32(kIpSocket, kUdp);
  winsock.waiting[kUdp].push_back({pattern(16), sockaddr_bytes(kIp(10, 0, 0, 5), kPort(1))});
  winsock.waiting[kUdp].push_back({pattern(15), sockaddr_bytes(kIp(10, 0, 0, 6), kPort(1))});
  const Ptr from = address(0), msg = message(16);
  m.set_i32(msg + 16, 3);
  EXPECT_EQ(invoke(net_receive_packet, from, msg), 0u);
  EXPECT_TRUE(printed_format(0x4f18a8));
  EXPECT_EQ(m.i32(msg + 16), 3);                   // the size stays
  EXPECT_EQ(m.u8(from + 7), 5);                    // the sender was written
  ASSERT_EQ(invoke(net_receive_packet, from, msg), 1u);
  EXPECT_EQ(m.i32(msg + 16), 15);
}

TEST_F(Packets, RelayedDatagramsAreKnownByTheRelaysAddressAndHeader) {
  m.set_u32(kIpSocket, kUdp);
  activate_relay(kIp(10, 9, 9, 9), kPort(1080));
  const std::string relay = sockaddr_bytes(kIp(10, 9, 9, 9), kPort(1080));
  const std::string header("\x00\x00\x00\x01\x0a\x00\x00\x05\x6d\x38", 10);
  struct Case {
    const char* what;
    std::string bytes, from;
    bool delivered;
    i32 read_count;
  };
  const Case cases[] = {
      {"through the relay", header + "payload", relay, true, 10},
      {"same bytes from elsewhere", header + "payload", sockaddr_bytes(kIp(10, 9, 9, 8), kPort(1080)), true, 0},
      {"short", header.substr(0, 9), relay, false, 0},
      {"fragment number set", std::string("\x00\x00\x01\x01", 4) + header.substr(4) + "x", relay, false, 0},
      {"ipv6 address type", std::string("\x00\x00\x00\x04", 4) + header.substr(4) + "x", relay, false, 0},
  };
  for (const Case& c : cases) {
    winsock.waiting[kUdp].push_back({c.bytes, c.from});
    const Ptr from = address(0), msg = message(64);
    EXPECT_EQ(invoke(net_receive_packet, from, msg), c.delivered ? 1u : 0u) << c.what;
    if (!c.delivered) continue;
    EXPECT_EQ(m.i32(msg + 20), c.read_count) << c.what;
    EXPECT_EQ(m.i32(msg + 16), i32(c.bytes.size())) << c.what;
    if (c.read_count == 10) {
      EXPECT_EQ(bytes_at(from, 8), address_bytes(4, {10, 0, 0, 5}).substr(0, 8));
      EXPECT_EQ(m.u16(from + 18), kPort(27960));
    }
  }
}

TEST_F(Packets, SendingPicksTheSocketAndTheRelay) {
  m.set_u32(kIpSocket, kUdp);
  m.set_u32(kIpxSocket, kIpx);
  const Ptr data = bytes("hello");
  invoke(net_send_packet, 5, data, NetAddressValue{address(4, {10, 0, 0, 5}, kPort(27960))});
  ASSERT_EQ(winsock.sent_to.size(), 1u);
  EXPECT_EQ(winsock.sent_to[0].bytes, "hello");
  EXPECT_EQ(winsock.sent_to[0].address, sockaddr_bytes(kIp(10, 0, 0, 5), kPort(27960)));

  activate_relay(kIp(10, 9, 9, 9), kPort(1080));
  invoke(net_send_packet, 5, data, NetAddressValue{address(4, {10, 0, 0, 5}, kPort(27960))});
  ASSERT_EQ(winsock.sent_to.size(), 2u);
  EXPECT_EQ(winsock.sent_to[1].bytes, std::string("\x00\x00\x00\x01\x0a\x00\x00\x05\x6d\x38", 10) + "hello");
  EXPECT_EQ(winsock.sent_to[1].address, sockaddr_bytes(kIp(10, 9, 9, 9), kPort(1080)));

  invoke(net_send_packet, 5, data, NetAddressValue{address(3, {}, kPort(27960))});  // broadcasts go directly
  EXPECT_EQ(winsock.sent_to[2].address, sockaddr_bytes(0xFFFFFFFFu, kPort(27960)));
  invoke(net_send_packet, 5, data, NetAddressValue{address(6, {}, kPort(27960))});
  EXPECT_EQ(winsock.calls.back().args[0], kIpx);

  // Too long for the relay's buffer: dropped with a message.
  printed.clear();
  invoke(net_send_packet, 4087, scratch(4087), NetAddressValue{address(4, {10, 0, 0, 5}, kPort(27960))});
  EXPECT_EQ(winsock.sent_to.size(), 4u);
  EXPECT_EQ(printed.size(), 1u);

  m.set_u32(kIpSocket, 0);
  invoke(net_send_packet, 5, data, NetAddressValue{address(4, {10, 0, 0, 5}, kPort(27960))});
  EXPECT_EQ(winsock.sent_to.size(), 4u);  // no socket: nothing sent

  // The loopback never comes here: a fatal error.
  const u32 esp = m.esp;
  try {
    invoke(net_send_packet, 5, data, NetAddressValue{address(2)});
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.text, "t" + std::to_string(0x4f18d8));
  }
  m.esp = esp;
}

TEST_F(Packets, SendFailuresAreSilentOnlyForWouldBlockAndUnavailableBroadcasts) {
  m.set_u32(kIpSocket, kUdp);
  struct Case {
    u32 type, error;
    bool message;
  };
  const Case cases[] = {{4, 10035, false}, {3, 10049, false}, {4, 10049, true}, {4, 10051, true}};
  for (const Case& c : cases) {
    printed.clear();
    winsock.refuse[0x45fc18] = c.error;
    invoke(net_send_packet, 1, bytes("x"), NetAddressValue{address(c.type, {10, 0, 0, 1}, 1)});
    EXPECT_EQ(printed_format(0x4f18fc), c.message) << c.type << " " << c.error;
  }
}

}  // namespace
}  // namespace engine::testing
