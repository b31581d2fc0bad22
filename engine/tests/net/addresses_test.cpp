// Address conversions, address texts, the local address table and the
// socket error texts.
#include <cstring>

#include "net_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::net;
using SocketAddresses = NetTest;

TEST_F(SocketAddresses, ErrorTextsFollowTheImageTablesAndTheSingleCodes) {
  // The image's tables: codes 10004.. lead through a case byte to a block;
  // plant a few of them.
  std::memset(m.ptr(0x4593a0), 22, 47);  // every low code: the default case
  for (u32 i = 0; i < 23; ++i) m.set_u32(0x459344 + 4 * i, i < 22 ? 0x4591f3 + 6 * i : 0x45932c);
  m.set_u8(0x4593a0 + (10035 - 10004), 3);  // would block: the fourth block
  m.set_u8(0x4593a0 + (10004 - 10004), 0);
  for (u32 i = 0; i < 13; ++i) m.set_u32(0x4593d0 + 4 * i, 0x45929b + 6 * i);
  struct Case {
    u32 code;
    Address text;
  };
  const Case cases[] = {
      {10004, 0x4f1898}, {10035, 0x4f1874}, {10036, 0x4f1624}, {10051, 0x4f1750}, {10052, 0x4f1740},
      {10054, 0x4f1718}, {10064, 0x4f1688}, {10091, 0x4f1678}, {10092, 0x4f1644}, {10093, 0x4f1658},
      {10101, 0x4f166c}, {11001, 0x4f1630}, {11002, 0x4f15f8}, {11003, 0x4f1608}, {11004, 0x4f1618},
      {10003, 0x4f1624}, {10065, 0x4f1624}, {0, 0x4f1624},     {u32(-1), 0x4f1624},
  };
  for (const Case& c : cases) {
    winsock.last_error = c.code;
    EXPECT_EQ(invoke(net_error_string), c.text) << c.code;
  }
}

TEST_F(SocketAddresses, EngineAddressesBecomeSocketAddresses) {
  struct Case {
    const char* what;
    u32 type;
    std::initializer_list<u8> host;
    std::string expected;  // 16 bytes
  };
  const std::string none(16, '\0');
  const Case cases[] = {
      {"broadcast", 3, {1, 2, 3, 4}, std::string("\x02\x00\x6d\x38\xff\xff\xff\xff", 8) + std::string(8, '\0')},
      {"ip", 4, {10, 0, 0, 9}, std::string("\x02\x00\x6d\x38\x0a\x00\x00\x09", 8) + std::string(8, '\0')},
      {"ipx", 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::string("\x06\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x6d\x38\x00\x00", 16)},
      {"ipx broadcast", 6, {1, 2, 3}, std::string("\x06\x00\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\x6d\x38\x00\x00", 16)},
      {"loopback", 2, {}, none},
      {"bad", 1, {}, none},
  };
  for (const Case& c : cases) {
    const Ptr out = scratch(16);
    std::memset(m.ptr(out), 0xCC, 16);
    invoke(net_address_to_sockaddr, address(c.type, c.host, kPort(27960)), out);
    EXPECT_EQ(bytes_at(out, 16), c.expected) << c.what;
  }
}

TEST_F(SocketAddresses, SocketAddressesBecomeEngineAddresses) {
  const Ptr ip = sockaddr_in(kIp(192, 168, 1, 5), kPort(27961));
  Ptr out = address(0);
  invoke(net_sockaddr_to_address, ip, out);
  EXPECT_EQ(bytes_at(out, 20), address_bytes(4, {192, 168, 1, 5}, kPort(27961)));

  const Ptr ipx = bytes(std::string("\x06\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x6d\x38\x00\x00", 16));
  out = address(0);
  invoke(net_sockaddr_to_address, ipx, out);
  EXPECT_EQ(m.u32(out), 5u);
  EXPECT_EQ(bytes_at(out + 8, 10), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10));
  EXPECT_EQ(m.u16(out + 18), 0x386d);

  out = address(7, {1, 2, 3, 4}, 9);
  const std::string before = bytes_at(out, 20);
  invoke(net_sockaddr_to_address, bytes(std::string(16, '\0')), out);  // family 0 writes nothing
  EXPECT_EQ(bytes_at(out, 20), before);
}

TEST_F(SocketAddresses, TextsAreReadAsIpxDottedOrHostNames) {
  winsock.hosts["server.example"] = {kIp(10, 1, 2, 3), kIp(10, 1, 2, 4)};
  struct Case {
    const char* text;
    u32 result;
    std::string expected;
    const char* call;  // the look-up the text went to, if any
  };
  const std::string ip_tail(8, '\0');
  const Case cases[] = {
      {"0a0b0c0d.010203040506", 1, std::string("\x06\x00\x0a\x0b\x0c\x0d\x01\x02\x03\x04\x05\x06\x00\x00\x00\x00", 16), nullptr},
      {"10.0.0.7", 1, std::string("\x02\x00\x00\x00\x0a\x00\x00\x07", 8) + ip_tail, "inet_addr"},
      {"1nvalid", 1, std::string("\x02\x00\x00\x00\xff\xff\xff\xff", 8) + ip_tail, "inet_addr"},
      {"server.example", 1, std::string("\x02\x00\x00\x00\x0a\x01\x02\x03", 8) + ip_tail, "gethostbyname"},
      {"0a0b0c0dx010203040506", 1, std::string("\x02\x00\x00\x00\xff\xff\xff\xff", 8) + ip_tail, "inet_addr"},
      {"nowhere", 0, std::string(16, '\0'), "gethostbyname"},
      {"\xe9t\xe9", 0, std::string(16, '\0'), "gethostbyname"},
  };
  for (const Case& c : cases) {
    winsock.calls.clear();
    const Ptr out = scratch(16);
    std::memset(m.ptr(out), 0xCC, 16);
    EXPECT_EQ(invoke(net_string_to_sockaddr, text(c.text), out), c.result) << c.text;
    if (c.result == 1 || c.expected != std::string(16, '\0')) EXPECT_EQ(bytes_at(out, 16), c.expected) << c.text;
    EXPECT_EQ(winsock.calls.size(), c.call ? 1u : 0u) << c.text;
    if (c.call && !winsock.calls.empty()) EXPECT_EQ(winsock.calls[0].name, c.call) << c.text;
  }
  // Through the engine address: a failed look-up leaves it untouched.
  const Ptr target = address(9, {9, 9, 9, 9}, 9);
  const std::string before = bytes_at(target, 20);
  EXPECT_EQ(invoke(net_string_to_address, text("nowhere"), target), 0u);
  EXPECT_EQ(bytes_at(target, 20), before);
  EXPECT_EQ(invoke(net_string_to_address, text("server.example"), target), 1u);
  EXPECT_EQ(bytes_at(target, 8), address_bytes(4, {10, 1, 2, 3}, 0).substr(0, 8));
  EXPECT_EQ(m.u16(target + 18), 0);  // the parser sets the port afterwards
}

TEST_F(SocketAddresses, LocalNetworkIsTheFirstThreeBytesOfALocalAddress) {
  auto local = [&](u32 type, std::initializer_list<u8> host) {
    return invoke(net_address_is_local_network, NetAddressValue{address(type, host)});
  };
  EXPECT_EQ(local(4, {192, 168, 1, 9}), 0u);  // empty table
  EXPECT_EQ(local(2, {}), 1u);
  EXPECT_EQ(local(5, {1}), 1u);
  EXPECT_EQ(local(3, {}), 0u);
  EXPECT_EQ(local(6, {}), 0u);
  m.set_u32(kLocalAddresses, kIp(10, 0, 0, 1));
  m.set_u32(kLocalAddresses + 4, kIp(192, 168, 1, 20));
  m.set_u32(kLocalAddressCount, 2);
  EXPECT_EQ(local(4, {192, 168, 1, 9}), 1u);
  EXPECT_EQ(local(4, {192, 168, 2, 20}), 0u);
  EXPECT_EQ(local(4, {10, 0, 0, 200}), 1u);
  m.set_u32(kLocalAddressCount, 1);  // only the count's entries are read
  EXPECT_EQ(local(4, {192, 168, 1, 9}), 0u);
}

TEST_F(SocketAddresses, LocalAddressesKeepTheFirstSixteen) {
  std::vector<u32> many;
  for (u8 i = 1; i <= 18; ++i) many.push_back(kIp(10, 0, 0, i));
  winsock.hosts["testhost"] = many;
  winsock.host_aliases = {"alias1", "alias2"};
  invoke(net_get_local_addresses);
  ASSERT_EQ(m.u32(kLocalAddressCount), 16u);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(m.u32(kLocalAddresses + 4 * i), many[i]);
  EXPECT_EQ(printed.size(), 1u + 2u + 16u);
  EXPECT_EQ(printed.back().format, 0x4f1bccu);

  // Failures keep the table as it was.
  winsock.hosts.clear();
  invoke(net_get_local_addresses);
  EXPECT_EQ(m.u32(kLocalAddressCount), 16u);
  winsock.hosts["testhost"] = {kIp(1, 2, 3, 4)};
  winsock.refuse[0x45fc5a] = 10050;
  invoke(net_get_local_addresses);
  EXPECT_EQ(m.u32(kLocalAddressCount), 16u);
  winsock.host_family = 6;
  invoke(net_get_local_addresses);
  EXPECT_EQ(m.u32(kLocalAddressCount), 16u);
}

TEST_F(SocketAddresses, ThunksJumpThroughTheirSlots) {
  winsock.last_error = 10060;
  EXPECT_EQ(invoke_at<Stdcall>(0x45fc00), 10060u);
  EXPECT_EQ(invoke_at<Stdcall>(0x45fc2a, 0x1234u), 0x3412u);
  EXPECT_EQ(invoke_at<Stdcall>(0x45fc54, 0x01020304u), 0x04030201u);
}

}  // namespace
}  // namespace engine::testing
