// Two engine sockets over the runtime's socket library and the system's
// sockets, on the loopback.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host/mod/host_state.h"
#include "host/wsock32/wsock32.h"
#include "net_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::net;

class SystemSockets : public NetTest {
 protected:
  SystemSockets() {
    host_state = host::new_host_state(std::filesystem::temp_directory_path());
    m.host = host_state.get();
    const host::ImportResolver resolver{host::wsock32_library()};
    const std::pair<WinsockThunk, const char*> ordinals[] = {
        {kWsaGetLastError, "#111"}, {kGetHostByName, "#52"}, {kInetAddr, "#10"}, {kRecvFrom, "#17"},
        {kSendTo, "#20"},           {kCloseSocket, "#3"},    {kBind, "#2"},      {kHtons, "#9"},
        {kSetSockOpt, "#21"},       {kIoctlSocket, "#12"},   {kSocket, "#23"},   {kRecv, "#16"},
        {kSend, "#19"},             {kConnect, "#4"},        {kNtohl, "#14"},    {kGetHostName, "#57"},
        {kWsaStartup, "#115"},
    };
    for (const auto& [thunk, name] : ordinals)
      m.set_u32(thunk.slot, host::add_thunk(m, std::string("wsock32.dll!") + name, resolver.resolve("wsock32.dll", name)));
  }
  ~SystemSockets() override { m.host = nullptr; }
  std::unique_ptr<::HostState> host_state;
};

TEST_F(SystemSockets, TwoEngineSocketsExchangeAPacket) {
  ASSERT_EQ(invoke_at<Stdcall>(kWsaStartup.thunk, 0x101u, kSocketLibraryData), 0u);
  const Ptr interface_text = text("127.0.0.1");
  const u32 sender = invoke(net_open_ip_socket, interface_text, -1);
  ASSERT_NE(sender, 0u);
  u32 receiver = 0;
  u16 port = 0;
  for (u16 p = 41000; p < 41100 && receiver == 0; ++p) {
    receiver = invoke(net_open_ip_socket, interface_text, i32(p));
    port = p;
  }
  ASSERT_NE(receiver, 0u);

  m.set_u32(kIpSocket, sender);
  const std::string packet = "\xff\xff\xff\xff" "getinfo xyz";
  invoke(net_send_packet, i32(packet.size()), bytes(packet),
         NetAddressValue{address(kAddressIp, {127, 0, 0, 1}, kPort(port))});

  m.set_u32(kIpSocket, receiver);
  const Ptr from = address(0), msg = message(1400);
  u32 got = 0;
  for (int tries = 0; tries < 200 && got == 0; ++tries) {
    got = invoke(net_receive_packet, from, msg);
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(got, 1u);
  EXPECT_EQ(message_bytes(msg), packet);
  EXPECT_EQ(m.u32(from), kAddressIp);
  EXPECT_EQ(bytes_at(from + 4, 4), std::string("\x7f\x00\x00\x01", 4));
  EXPECT_NE(m.u16(from + 18), 0);
  EXPECT_TRUE(printed.size() >= 2u);  // the two opening lines, and no failure
  for (const auto& p : printed) EXPECT_TRUE(p.format == 0x4f19e0) << p.text;
}

}  // namespace
}  // namespace engine::testing
