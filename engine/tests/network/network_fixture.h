// Network tests: the engine texts the layer prints planted at their
// addresses, and helpers for addresses, message buffers and channels.
#pragma once

#include <string>

#include "engine/common/image_data.h"
#include "engine/network/network.h"
#include "../doubles/neighbours.h"

namespace engine::testing {

inline constexpr Address kLoopbackNameText = kTextLocalHost;

class NetworkTest : public EngineNeighbours {
 protected:
  NetworkTest() {
    plant_text(0x4eb29c, "nil");  // texts fit the gaps between the engine's own
    plant_text(0x4eb2a0, "loopback");
    plant_text(0x4eb28c, "%i.%i.%i.%i:%i");
    plant_text(0x4eb25c, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x:%i");
    plant_text(0x4eb234, "same host: bad address type\n");
    plant_text(0x4eb2ac, "same address: bad address type\n");
    plant_text(kLoopbackNameText, "localhost");
    plant_text(0x4e0808, ":");
    plant_text(0x4eb2d0, "connectionless %i\n");
    const Ptr client = text("client"), server = text("server");
    m.set_u32(0x4eb0d4, client);
    m.set_u32(0x4eb0d8, server);
    plant_text(0x4eb0f8, "packets");
    plant_text(0x4eb0ec, "drops");
    plant_text(0x4e26cc, "port_id");
    plant_text(0x4df958, "0");
    plant_text(0x4e23a0, "%i");
    plant_text(0x4eb104, "%s send %i s=%i ack=%i\n");
    plant_text(0x4eb120, "%s send %i s=%i fragment=%i,%i\n");
    plant_text(0x4eb144, "oversized");
    plant_text(0x4eb154, "%s: bad fragment\n");
    plant_text(0x4eb170, "%s: message too long %i\n");
    plant_text(0x4eb198, "%s: fragment gap %i\n");
    plant_text(0x4eb1b8, "%s: dropped %i at %i\n");
    plant_text(0x4eb1d8, "%s: stale %i at %i\n");
    plant_text(0x4eb1fc, "%s recv %i s=%i\n");
    plant_text(0x4eb210, "%s recv %i s=%i fragment=%i,%i\n");
    set_variable(kPacketPrintVariable, 0);
    set_variable(kDropPrintVariable, 0);
    set_variable(kPortIdVariable, 0x1234);
  }

  Ptr address(u32 type, std::initializer_list<u8> host = {}, u16 port_network_order = 0) {
    const Ptr at = scratch(20);
    std::memset(m.ptr(at), 0, 20);
    m.set_u32(at, type);
    u32 i = type == kAddressIp ? 4 : 8;
    for (u8 b : host) m.set_u8(at + i++, b);
    m.set_u16(at + 18, port_network_order);
    return at;
  }
  static std::string address_bytes(u32 type, std::initializer_list<u8> ip, u16 port_network_order = 0) {
    std::string b(20, '\0');
    std::memcpy(b.data(), &type, 4);
    u32 i = 4;
    for (u8 v : ip) b[i++] = char(v);
    std::memcpy(b.data() + 18, &port_network_order, 2);
    return b;
  }

  // A message buffer over `capacity` bytes of fresh scratch.
  Ptr message(i32 capacity) {
    const Ptr msg = scratch(28), data = scratch(u32(capacity));
    std::memset(m.ptr(msg), 0, 28);
    m.set_u32(msg + 8, data);
    m.set_i32(msg + 12, capacity);
    return msg;
  }
  Ptr message_with(const std::string& packet, i32 capacity = kDatagramBufferSize) {
    const Ptr msg = message(capacity);
    std::memcpy(m.ptr(m.u32(msg + 8)), packet.data(), packet.size());
    m.set_i32(msg + 16, i32(packet.size()));
    return msg;
  }
  std::string message_bytes(Ptr msg) const { return bytes_at(m.u32(msg + 8), u32(m.i32(msg + 16))); }

  Ptr open_channel(u32 socket, Ptr remote) {
    const Ptr channel = scratch(PacketChannel::size);
    std::memset(m.ptr(channel), 0xAB, PacketChannel::size);
    invoke(channel_open, socket, channel, NetAddressValue{remote}, 0x1234u);
    return channel;
  }
};

}  // namespace engine::testing
