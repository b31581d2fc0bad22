// The client connects to the engine's own server over the loopback: the
// connect request from the resend step, the server's connect reply through
// the client's packet event, then the first packet on the channel and the
// server's game state accepted back on it.
#include <cstring>

#include "../server/game_fixture.h"
#include "engine/client/client.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/utilities/byte_order.h"

namespace engine {

std::vector<std::string> loopback_parsed_messages;

namespace loopback_doubles {

GUEST_CDECL(0x459ac0, loopback_is_local, u32, (NetAddressValue a)) { return m.u32(a) == kAddressLoopback ? 1 : 0; }
GUEST_CDECL(0x423d60, record_server_message, void, (Ptr msg)) {
  const Ptr data = get(m, msg, MessageBuffer::data);
  const i32 from = get(m, msg, MessageBuffer::read_pos), to = get(m, msg, MessageBuffer::size_written);
  loopback_parsed_messages.emplace_back(reinterpret_cast<const char*>(m.ptr(data + u32(from))), std::size_t(to - from));
}
}  // namespace loopback_doubles

namespace {

auto& parsed_messages = loopback_parsed_messages;

constexpr Address kMsg = 0x5c100000;
constexpr Address kData = 0x5c110000;
constexpr Address kFrom = 0x5c120000;
constexpr Address kPayloadMsg = 0x5c130000;
constexpr Address kPayload = 0x5c140000;

class LoopbackConnect : public testing::GameFixture {
 protected:
  LoopbackConnect() {
    parsed_messages.clear();
    quarter_map(1);
    for (auto [at, s] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4eb2a0, "loopback"},         {0x4eb28c, "%i.%i.%i.%i:%i"},     {0x4e0808, ":"},
             {0x4ed864, "getstatus"},        {0x4ed85c, "getinfo"},            {0x4e2698, "getchallenge"},
             {0x4e2abc, "connect"},          {0x4e2a88, "rcon"},               {0x4e26c0, "protocol"},
             {0x4e26b8, "qport"},            {0x4e2394, "challenge"},          {0x4e2b60, "password"},
             {0x4ecfc4, "ip"},               {0x4e233c, "localhost"},          {0x4dee14, "name"},
             {0x4e2b78, "rate"},             {0x4e2b6c, "snaps"},              {0x4e28a8, "connectResponse"},
             {0x4e28ec, "challengeResponse"}, {0x4ece0c, "challengeResponse %i"},
             {0x4ed02c, "print protocol %i"}, {0x4ecf84, "print %s"},          {0x4e23a0, "%i"},
             {0x4e26a8, "connect \"%s\""},   {0x4e26cc, "net_qport"},          {0x4ed110, "left"},
         })
      plant_text(at, s);
    make_variable(kPacketPrintVariable, 0);
    make_variable(kDropPrintVariable, 0);
    make_variable(kPortIdVariable, 0);
    make_variable(server_cvar::private_password, 0, "");
    make_variable(server_cvar::private_clients, 0);
    make_variable(server_cvar::reconnect_limit, 3);
    const Ptr table = scratch(24);
    m.set_u32(table, text("disconnect"));
    m.set_u32(table + 4, 0x443d80);
    m.set_u32(table + 8, text("userinfo"));
    m.set_u32(table + 12, 0x443ed0);
    m.set_u32(table + 16, 0);
    std::memcpy(m.ptr(0x4ecd98), m.ptr(table), 24);
    m.dispatch_map.insert(0x459ac0, loopback_doubles::guest_0x459ac0);
    m.dispatch_map.insert(0x423d60, loopback_doubles::guest_0x423d60);
    start_level();
  }

  void reset(Ptr msg, Ptr data) {
    std::memset(m.ptr(msg), 0, MessageBuffer::size);
    invoke(bitbuf_init, msg, data, 16384);
  }

  // Hands everything waiting in a loopback queue to its side's packet event.
  int deliver(u32 socket) {
    int n = 0;
    for (;;) {
      reset(kMsg, kData);
      if (invoke(net_loopback_receive, socket, kFrom, kMsg) == 0) return n;
      ++n;
      if (socket == 1)
        invoke(server_packet_event, NetAddressValue{kFrom}, kMsg);
      else
        invoke(client_packet_event, NetAddressValue{kFrom}, kMsg);
    }
  }
};

TEST_F(LoopbackConnect, ClientReachesTheServerThroughTheHandshake) {
  // As the connect command leaves it for the local server.
  m.set_i32(kClientConnectionState, kConnecting);
  invoke(net_parse_address, text("localhost"), kClientServerAddress);
  m.set_i32(kClientConnectTime, -99999);
  invoke(client_check_resend);
  ASSERT_EQ(deliver(1), 1);

  const Ptr c = client(0);
  ASSERT_EQ(get(m, c, ServerClient::state), kClientConnected);
  ASSERT_EQ(deliver(0), 1);
  EXPECT_EQ(m.i32(kClientConnectionState), kConnected);
  EXPECT_EQ(m.i32(kClientLastPacketTime), -9999);
  EXPECT_EQ(get(m, kClientChannelRemote, NetAddress::type), kAddressLoopback);

  // The client's first packet on the channel (no level id, nothing
  // acknowledged) brings the game state back on it.
  reset(kPayloadMsg, kPayload);
  invoke(bitbuf_put_i32, kPayloadMsg, 0);
  invoke(bitbuf_put_i32, kPayloadMsg, 0);
  invoke(bitbuf_put_i32, kPayloadMsg, 0);
  invoke(channel_send, kClientChannel, get(m, kPayloadMsg, MessageBuffer::size_written), kPayload);
  ASSERT_EQ(deliver(1), 1);
  EXPECT_EQ(get(m, c, ServerClient::game_state_message), 1);
  ASSERT_EQ(deliver(0), 1);
  ASSERT_EQ(parsed_messages.size(), 1u);
  EXPECT_FALSE(parsed_messages[0].empty());
  EXPECT_EQ(m.i32(kClientServerMessageSequence), 1);
}

}  // namespace
}  // namespace engine
