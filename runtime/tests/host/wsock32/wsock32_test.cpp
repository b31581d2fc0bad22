// The socket library over the system's sockets, on the loopback only.
#include "host/wsock32/wsock32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/mod/clocked_fixture.h"

namespace host {
namespace {

using u32 = std::uint32_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;

constexpr u32 kLoopback = 0x0100007Fu;  // 127.0.0.1 in network order
constexpr u32 kData = 0x300000, kAddress = 0x301000, kLength = 0x301100, kValue = 0x301200, kText = 0x302000;

class Wsock32 : public testing::ClockedHostFixture {
 protected:
  u32 api(std::string_view name, std::initializer_list<u32> args) {
    return ClockedHostFixture::api(resolver, "wsock32.dll", name, args);
  }
  u32 start() { return api("#115", {0x101, kValue}); }
  u32 last_error() { return api("#111", {}); }
  void put_endpoint(u32 at, u32 address, u16 port_network) {
    std::memset(m.ptr(at), 0, 16);
    m.set_u16(at, 2);
    m.set_u16(at + 2, port_network);
    m.set_u32(at + 4, address);
  }
  void put_text(u32 at, const std::string& s) { std::memcpy(m.ptr(at), s.c_str(), s.size() + 1); }
  ImportResolver resolver{wsock32_library()};
};

TEST_F(Wsock32, RefusedStartUpAnswersNotReadyAndWritesNothing) {
  socket_table(m).refuse_start = true;
  m.set_u32(kValue, 0xA5A5A5A5u);
  EXPECT_EQ(start(), kWsaNotReady);
  EXPECT_EQ(m.u32(kValue), 0xA5A5A5A5u);
  EXPECT_EQ(last_error(), kWsaNotReady);
  EXPECT_EQ(api("#23", {2, 2, 17}), kWsaSocketError);  // nothing opens before a start
  EXPECT_EQ(last_error(), kWsaNotStarted);
  EXPECT_EQ(api("#116", {}), 0u);
}

TEST_F(Wsock32, StartUpFillsTheVersionRecord) {
  EXPECT_EQ(api("#115", {0x0001, kValue}), kWsaVersionRefused);  // 1.0 is older than the library
  EXPECT_EQ(start(), 0u);
  EXPECT_EQ(m.u16(kValue), 0x0101);
  EXPECT_EQ(m.u16(kValue + 2), 0x0101);
  EXPECT_NE(m.u8(kValue + 4), 0);
}

TEST_F(Wsock32, ByteOrderAndDottedAddresses) {
  EXPECT_EQ(api("#9", {0x6d38}), 0x386du);
  EXPECT_EQ(api("#15", {0x12345678}), 0x7856u);
  EXPECT_EQ(api("#14", {0x0100007F}), 0x7F000001u);
  EXPECT_EQ(api("#8", {0x11223344}), 0x44332211u);
  const std::pair<const char*, u32> texts[] = {
      {"127.0.0.1", 0x0100007Fu}, {"10.1.2.3", 0x0302010Au}, {"255.255.255.255", 0xFFFFFFFFu},
      {"0x7f.1", 0x0100007Fu},    {"127.1", 0x0100007Fu},    {"1.2.3.256", 0xFFFFFFFFu},
      {"1.2..3", 0xFFFFFFFFu},    {"abc", 0xFFFFFFFFu},      {"1.2.3.4.5", 0xFFFFFFFFu},
      {"", 0xFFFFFFFFu},          {"08", 0xFFFFFFFFu},       {"010.0.0.1", 0x01000008u},
  };
  for (const auto& [text, expected] : texts) {
    put_text(kText, text);
    EXPECT_EQ(api("#10", {kText}), expected) << text;
  }
}

TEST_F(Wsock32, TwoSocketsOnTheLoopbackExchangeADatagram) {
  ASSERT_EQ(start(), 0u);
  const u32 a = api("#23", {2, 2, 17}), b = api("#23", {2, 2, 17});
  ASSERT_NE(a, kWsaSocketError);
  ASSERT_NE(b, kWsaSocketError);
  m.set_u32(kValue, 1);
  EXPECT_EQ(api("#12", {b, 0x8004667E, kValue}), 0u);
  EXPECT_EQ(api("#21", {a, 0xFFFF, 0x20, kValue, 4}), 0u);
  // Bind b to the first free port from 40000 on.
  u16 port = 0;
  for (u32 p = 40000; p < 40100 && port == 0; ++p) {
    put_endpoint(kAddress, kLoopback, u16(api("#9", {p})));
    if (api("#2", {b, kAddress, 16}) == 0) port = u16(api("#9", {p}));
  }
  ASSERT_NE(port, 0);

  // Nothing waiting yet: would block.
  m.set_i32(kLength, 16);
  EXPECT_EQ(api("#17", {b, kData, 64, 0, kAddress + 0x40, kLength}), kWsaSocketError);
  EXPECT_EQ(last_error(), u32(sys::kSocketWouldBlock));

  std::memcpy(m.ptr(kData), "hello there", 11);
  put_endpoint(kAddress, kLoopback, port);
  EXPECT_EQ(api("#20", {a, kData, 11, 0, kAddress, 16}), 11u);
  u32 n = kWsaSocketError;
  for (int tries = 0; tries < 200 && n == kWsaSocketError; ++tries) {
    m.set_i32(kLength, 16);
    n = api("#17", {b, kData + 0x100, 64, 0, kAddress + 0x40, kLength});
    if (n == kWsaSocketError) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(n, 11u);
  EXPECT_EQ(std::memcmp(m.ptr(kData + 0x100), "hello there", 11), 0);
  EXPECT_EQ(m.u16(kAddress + 0x40), 2);
  EXPECT_EQ(m.u32(kAddress + 0x44), kLoopback);
  EXPECT_NE(m.u16(kAddress + 0x42), 0);

  EXPECT_EQ(api("#3", {a}), 0u);
  EXPECT_EQ(api("#3", {a}), kWsaSocketError);  // closed already
  EXPECT_EQ(last_error(), kWsaNotSocket);
  EXPECT_EQ(api("#3", {b}), 0u);
}

TEST_F(Wsock32, ADatagramLongerThanTheBufferIsCutAndReported) {
  ASSERT_EQ(start(), 0u);
  const u32 a = api("#23", {2, 2, 17}), b = api("#23", {2, 2, 17});
  u16 port = 0;
  for (u32 p = 40100; p < 40200 && port == 0; ++p) {
    put_endpoint(kAddress, kLoopback, u16(api("#9", {p})));
    if (api("#2", {b, kAddress, 16}) == 0) port = u16(api("#9", {p}));
  }
  ASSERT_NE(port, 0);
  std::memcpy(m.ptr(kData), "0123456789", 10);
  put_endpoint(kAddress, kLoopback, port);
  ASSERT_EQ(api("#20", {a, kData, 10, 0, kAddress, 16}), 10u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  m.set_i32(kLength, 16);
  std::memset(m.ptr(kData + 0x100), 0, 16);
  EXPECT_EQ(api("#17", {b, kData + 0x100, 4, 0, kAddress + 0x40, kLength}), kWsaSocketError);
  EXPECT_EQ(last_error(), u32(sys::kSocketMessageTooLong));
  EXPECT_EQ(std::memcmp(m.ptr(kData + 0x100), "0123", 4), 0);
  EXPECT_EQ(m.u8(kData + 0x104), 0);
  EXPECT_EQ(m.u32(kAddress + 0x44), kLoopback);
}

TEST_F(Wsock32, RefusedRequests) {
  ASSERT_EQ(start(), 0u);
  struct Case {
    const char* what;
    const char* name;
    std::vector<u32> args;
    u32 error;
  };
  const u32 s = api("#23", {2, 2, 17});
  put_endpoint(kAddress, kLoopback, 0);
  m.set_u16(kAddress + 0x20, 6);  // an IPX address
  const Case cases[] = {
      {"ipx socket", "#23", {6, 2, 1000}, kWsaFamilyRefused},
      {"raw socket", "#23", {2, 3, 0}, kWsaTypeRefused},
      {"unknown handle", "#2", {0x999, kAddress, 16}, kWsaNotSocket},
      {"short address", "#2", {s, kAddress, 8}, kWsaFault},
      {"ipx address", "#2", {s, kAddress + 0x20, 16}, kWsaFamilyRefused},
      {"other option", "#21", {s, 0xFFFF, 4, kValue, 4}, kWsaBadOption},
      {"other control", "#12", {s, 0x4004667F, kValue}, kWsaInvalid},
  };
  for (const Case& c : cases) {
    std::vector<u32> args = c.args;
    u32 result = 0;
    switch (args.size()) {
      case 3: result = api(c.name, {args[0], args[1], args[2]}); break;
      case 5: result = api(c.name, {args[0], args[1], args[2], args[3], args[4]}); break;
    }
    EXPECT_EQ(result, kWsaSocketError) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
  }
}

TEST_F(Wsock32, HostNamesResolveToAHostRecordInGuestMemory) {
  ASSERT_EQ(start(), 0u);
  EXPECT_EQ(api("#57", {kText, 256}), 0u);
  EXPECT_NE(m.u8(kText), 0);
  EXPECT_EQ(api("#57", {kText, 1}), kWsaSocketError);  // no room for the name
  EXPECT_EQ(last_error(), kWsaFault);

  put_text(kText, "localhost");
  const u32 record = api("#52", {kText});
  ASSERT_NE(record, 0u);
  EXPECT_EQ(m.u16(record + 8), 2);
  EXPECT_EQ(m.u16(record + 10), 4);
  EXPECT_EQ(m.u32(m.u32(record + 4)), 0u);  // no aliases
  const u32 list = m.u32(record + 12);
  ASSERT_NE(m.u32(list), 0u);
  EXPECT_EQ(m.u8(m.u32(list)), 127);
  u32 count = 0;
  while (m.u32(list + 4 * count) != 0) ++count;
  EXPECT_GE(count, 1u);

  put_text(kText, "no-such-host.invalid");
  EXPECT_EQ(api("#52", {kText}), 0u);
  EXPECT_EQ(last_error(), u32(sys::kSocketHostNotFound));
}

}  // namespace
}  // namespace host
