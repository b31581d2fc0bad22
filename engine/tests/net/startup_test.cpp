// Network start-up, the variables, opening and closing, and the SOCKS 5
// handshake.
#include <cstring>

#include "net_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::net;
using NetStartup = NetTest;

TEST_F(NetStartup, ARefusedStartUpLeavesNetworkingOff) {
  winsock.startup_result = 10091;
  invoke(net_init);
  EXPECT_TRUE(printed_format(0x4f1d68));
  EXPECT_EQ(winsock.calls.size(), 1u);  // WSAStartup only
  EXPECT_TRUE(variables.empty());
  EXPECT_EQ(m.u32(kNetworkingEnabled), 0u);
}

TEST_F(NetStartup, StartUpOpensBothSocketsOnTheFirstFreePort) {
  plant_text(0x4e233c, "localhost");
  winsock.refuse[0x45fc24] = 10048;  // the first port is taken
  invoke(net_init);
  EXPECT_EQ(m.u32(kNetworkingEnabled), 1u);
  EXPECT_NE(m.u32(kIpSocket), 0u);
  EXPECT_EQ(m.u32(kIpxSocket), 0x200u);
  // The seven watched (by net_init, then again by net_config), the interface
  // and port, the port again for IPX.
  ASSERT_EQ(variables.size(), 7u + 7u + 2u + 1u);
  EXPECT_EQ(variables[0].name, "net_noip");
  EXPECT_EQ(variables[6].flags, 0x20u);
  EXPECT_EQ(winsock.calls_of("bind"), 3u);  // two UDP tries, one IPX
  EXPECT_EQ(winsock.calls_of("gethostname"), 1u);
  ASSERT_EQ(winsock.stored.size(), 1u);  // the port in use
  EXPECT_EQ(winsock.stored[0].first, "net_port");
  EXPECT_EQ(winsock.stored[0].second, 27961.0f);
}

TEST_F(NetStartup, ConfigurationChangesOnlyWhatItMust) {
  invoke(net_init);
  const u32 opened = winsock.calls_of("socket");
  invoke(net_config, 1u);  // unchanged, nothing modified
  EXPECT_EQ(winsock.calls_of("socket"), opened);
  m.set_i32(m.u32(kSocksUserVariable) + 20, 1);  // a watched variable changed: reopen
  invoke(net_config, 1u);
  EXPECT_EQ(winsock.closed.size(), 2u);
  EXPECT_EQ(winsock.calls_of("socket"), opened + 2);
  m.set_i32(m.u32(kSocksUserVariable) + 20, 0);
  m.set_u32(kSocksSocket, 0xFFFFFFFFu);
  invoke(net_config, 0u);
  EXPECT_EQ(winsock.closed.size(), 4u);  // never the -1 handle
  EXPECT_EQ(m.u32(kIpSocket), 0u);
  EXPECT_EQ(m.u32(kIpxSocket), 0u);
  // Both kinds switched off: on behaves as off.
  set_variable(kNoIpVariable, 1);
  set_variable(kNoIpxVariable, 1);
  EXPECT_EQ(m.u32(kNetworkingEnabled), 0u);
}

struct Handshake {
  const char* what;
  std::string user, password;
  std::vector<std::string> replies;
  bool active;
  Address message;  // the failure's text, 0 for none
};

TEST_F(NetStartup, Socks5Handshakes) {
  const std::string associated("\x05\x00\x00\x01\x0a\x09\x09\x09\x04\x38", 10);
  const Handshake cases[] = {
      {"no credentials", "", "", {std::string("\x05\x00", 2), associated}, true, 0},
      {"credentials", "bob", "pw", {std::string("\x05\x02", 2), std::string("\x01\x00", 2), associated}, true, 0},
      {"method 2 without credentials offered", "", "", {std::string("\x05\x02", 2), std::string("\x01\x00", 2), associated}, true, 0},
      {"credentials refused", "bob", "pw", {std::string("\x05\x02", 2), std::string("\x01\x01", 2)}, false, 0x4f1a8c},
      {"short method reply", "", "", {std::string("\x05", 1)}, false, 0x4f19fc},
      {"long method reply", "", "", {std::string("\x05\x00\x00", 3)}, false, 0x4f19fc},
      {"wrong version", "", "", {std::string("\x04\x00", 2)}, false, 0x4f19fc},
      {"no acceptable method", "", "", {std::string("\x05\xff", 2)}, false, 0x4f1ab4},
      {"short association reply", "", "", {std::string("\x05\x00", 2), associated.substr(0, 9)}, false, 0x4f19fc},
      {"association refused", "", "", {std::string("\x05\x00", 2), std::string("\x05\x02\x00\x01\0\0\0\0\0\0", 10)}, false, 0x4f1a4c},
      {"domain name relay", "", "", {std::string("\x05\x00", 2), std::string("\x05\x00\x00\x03\0\0\0\0\0\0", 10)}, false, 0x4f1a1c},
      {"connection closed", "", "", {std::string("\x05\x00", 2)}, false, 0x4f1a70},
  };
  winsock.hosts["proxy"] = {kIp(10, 9, 9, 1)};
  for (const Handshake& c : cases) {
    SCOPED_TRACE(c.what);
    printed.clear();
    winsock.sent.clear();
    winsock.replies.assign(c.replies.begin(), c.replies.end());
    plant_variable_text(kSocksServerVariable, "proxy");
    plant_variable_text(kSocksPortVariable, "1080");
    plant_variable_text(kSocksUserVariable, c.user);
    plant_variable_text(kSocksPasswordVariable, c.password);
    std::memset(m.ptr(kSocksRelayAddress), 0, 16);
    invoke(net_open_socks, 27960u);
    EXPECT_EQ(m.u32(kSocksActive), c.active ? 1u : 0u);
    if (c.message) EXPECT_TRUE(printed_format(c.message));
    ASSERT_FALSE(winsock.sent.empty());
    const bool offered = !c.user.empty() || !c.password.empty();
    EXPECT_EQ(winsock.sent[0], offered ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3));
    if (c.replies[0] == std::string("\x05\x02", 2) && winsock.sent.size() > 1) {
      const std::string expected = std::string("\x01", 1) + char(c.user.size()) + c.user + char(c.password.size()) + c.password;
      EXPECT_EQ(winsock.sent[1], expected);
    }
    if (c.active) {
      EXPECT_EQ(winsock.sent.back(), std::string("\x05\x03\x00\x01\x00\x00\x00\x00\x6d\x38", 10));
      EXPECT_EQ(bytes_at(kSocksRelayAddress, 16), sockaddr_bytes(kIp(10, 9, 9, 9), 0x3804));
    }
  }
}

TEST_F(NetStartup, Socks5RefusesCredentialsThatDoNotFitTheBuffer) {
  winsock.hosts["proxy"] = {kIp(10, 9, 9, 1)};
  winsock.replies = {std::string("\x05\x02", 2)};
  plant_variable_text(kSocksServerVariable, "proxy");
  plant_variable_text(kSocksPortVariable, "1080");
  plant_variable_text(kSocksUserVariable, std::string(40, 'u'));
  plant_variable_text(kSocksPasswordVariable, std::string(22, 'p'));
  invoke(net_open_socks, 27960u);
  EXPECT_EQ(m.u32(kSocksActive), 0u);
  EXPECT_EQ(winsock.sent.size(), 1u);  // the offer only
}

TEST_F(NetStartup, Socks5ConnectionFailures) {
  plant_variable_text(kSocksServerVariable, "nowhere");
  plant_variable_text(kSocksPortVariable, "1080");
  plant_variable_text(kSocksUserVariable, "");
  plant_variable_text(kSocksPasswordVariable, "");
  invoke(net_open_socks, 1u);
  EXPECT_TRUE(printed_format(0x4f1b54));
  winsock.hosts["nowhere"] = {kIp(1, 1, 1, 1)};
  winsock.refuse[0x45fc4e] = 10061;
  invoke(net_open_socks, 1u);
  EXPECT_TRUE(printed_format(0x4f1af0));
  EXPECT_NE(m.u32(kSocksSocket), 0u);  // kept until the next stop
  EXPECT_EQ(m.u32(kSocksActive), 0u);
}

}  // namespace
}  // namespace engine::testing
