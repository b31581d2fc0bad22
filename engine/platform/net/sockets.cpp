// The UDP and IPX sockets: opening one, receiving one datagram and sending
// one, through the SOCKS 5 relay while it is active.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/platform/net/net.h"

namespace engine {

using namespace routines;
using namespace net;

namespace {

constexpr Address kOpeningOnInterface = 0x4f19e0;
constexpr Address kOpening = 0x4f19bc;
constexpr Address kReceiveFailed = 0x4f18c4;
constexpr Address kTooLarge = 0x4f18a8;
constexpr Address kBadAddressType = 0x4f18d8;
constexpr Address kSendFailed = 0x4f18fc;

const Literal kRelayedTooLong{"A datagram of %i bytes is too long for the SOCKS relay and was not sent.\n"};

struct OpenTexts {
  Address socket, nonblocking, broadcast, bind;
};
constexpr OpenTexts kIpTexts{0x4f1998, 0x4f196c, 0x4f1934, 0x4f1910};
constexpr OpenTexts kIpxTexts{0x4f1cb0, 0x4f1c88, 0x4f1c54, 0x4f1c34};

constexpr u32 kSolSocket = 0xFFFF, kSoBroadcast = 0x20, kFionbio = 0x8004667Eu;

// Creates a non-blocking broadcast datagram socket and binds it to the
// address `fill` writes; 0 with the step's message on failure.
template <class Fill>
u32 open_datagram_socket(Machine& m, Address self, u32 family, u32 protocol, const OpenTexts& texts, u32 address_size,
                         Fill&& fill) {
  const u32 s = winsock(m, self, kSocket, family, 2u, protocol);
  if (s == kSocketError) {
    if (winsock(m, self, kWsaGetLastError) != kFamilyNotSupported)
      engine_print(m, self, texts.socket, call_direct(m, self, net_error_string));
    return 0;
  }
  const StackBuffer one(m, 4), address(m, 16);
  m.set_u32(one, 1);
  auto give_up = [&](Address text) {
    engine_print(m, self, text, call_direct(m, self, net_error_string));
    winsock(m, self, kCloseSocket, s);
    return 0u;
  };
  if (winsock(m, self, kIoctlSocket, s, kFionbio, one.address()) == kSocketError) return give_up(texts.nonblocking);
  if (winsock(m, self, kSetSockOpt, s, kSolSocket, kSoBroadcast, one.address(), 4u) == kSocketError)
    return give_up(texts.broadcast);
  std::memset(m.ptr(address), 0, 16);
  fill(address.address());
  if (winsock(m, self, kBind, s, address.address(), address_size) == kSocketError) return give_up(texts.bind);
  return s;
}

u16 port_field(Machine& m, Address self, i32 port) {
  return port == -1 ? 0 : u16(winsock(m, self, kHtons, u32(u16(port))));
}

bool is_socket_set(u32 s) { return s != 0; }

}  // namespace

GUEST_CDECL(0x459b20, net_open_ip_socket, u32, (Ptr interface_text, i32 port)) {
  if (interface_text != 0)
    engine_print(m, self, kOpeningOnInterface, interface_text, port);
  else
    engine_print(m, self, kOpening, port);
  return open_datagram_socket(m, self, 2, 17, kIpTexts, 16, [&](Ptr address) {
    if (interface_text == 0 || m.u8(interface_text) == 0 || call(m, crt_stricmp, interface_text, kTextLocalHost) == 0)
      m.set_u32(address + 4, 0);
    else
      call(m, net_string_to_sockaddr, interface_text, address);  // an unknown name stays "any"
    m.set_u16(address + 2, port_field(m, self, port));
    m.set_u16(address, 2);
  });
}

GUEST_CDECL(0x45a270, net_open_ipx_socket, u32, (i32 port)) {
  return open_datagram_socket(m, self, 6, 1000, kIpxTexts, 14, [&](Ptr address) {
    m.set_u16(address, 6);
    m.set_u16(address + 12, port_field(m, self, port));
  });
}

GUEST_CDECL(0x4597c0, net_receive_packet, u32, (Ptr from, Ptr msg)) {
  const StackBuffer address(m, 16), length(m, 4);
  for (u32 i = 0; i < 2; ++i) {
    const u32 s = m.u32(i == 0 ? kIpSocket : kIpxSocket);
    if (!is_socket_set(s)) continue;
    m.set_i32(length, 16);
    const i32 maximum = m.i32(msg + 12);
    const u32 n = winsock(m, self, kRecvFrom, s, m.u32(msg + 8), u32(maximum), 0u, address.address(), length.address());
    if (n == kSocketError) {
      const u32 error = winsock(m, self, kWsaGetLastError);
      if (error != kWouldBlock && error != kConnectionReset)
        engine_print(m, self, kReceiveFailed, call(m, net_error_string));
      continue;
    }
    if (i == 0) std::memset(m.ptr(address + 8), 0, 8);
    const u32 reported = u32(m.i32(length)) <= 16 ? u32(m.i32(length)) : 16;
    if (i == 0 && m.u32(kSocksActive) != 0 &&
        std::memcmp(m.ptr(address), m.ptr(kSocksRelayAddress), reported) == 0) {
      const Ptr data = m.u32(msg + 8);
      if (i32(n) < i32(kSocksHeaderSize) || m.u8(data) != 0 || m.u8(data + 1) != 0 || m.u8(data + 2) != 0 ||
          m.u8(data + 3) != 1)
        continue;
      set(m, from, NetAddress::type, kAddressIp);
      m.set_u32(NetAddress::ip.at(from), m.u32(data + 4));
      set(m, from, NetAddress::port, m.u16(data + 8));
      m.set_i32(msg + 20, i32(kSocksHeaderSize));
    } else {
      call(m, net_sockaddr_to_address, address.address(), from);
      m.set_i32(msg + 20, 0);
    }
    if (i32(n) == maximum) {
      engine_print(m, self, kTooLarge, call_dispatched(m, self, net_format_address, NetAddressValue{from}));
      continue;
    }
    m.set_i32(msg + 16, i32(n));
    return 1;
  }
  return 0;
}

GUEST_CDECL(0x459980, net_send_packet, void, (i32 length, Ptr data, NetAddressValue to)) {
  const u32 type = get(m, to, NetAddress::type);
  u32 s = 0;
  if (type == kAddressIpBroadcast || type == kAddressIp)
    s = m.u32(kIpSocket);
  else if (type == kAddressIpx || type == kAddressIpxBroadcast)
    s = m.u32(kIpxSocket);
  else
    com_error(m, self, kErrorFatal, kBadAddressType);
  if (s == 0) return;
  const StackBuffer address(m, 16);
  call(m, net_address_to_sockaddr, to.address, address.address());
  u32 sent;
  if (m.u32(kSocksActive) != 0 && type == kAddressIp) {
    // The relay's buffer has room for 4,086 bytes behind the header.
    if (length < 0 || u32(length) > kSocksSendBufferSize - kSocksHeaderSize) {
      engine_print(m, self, kRelayedTooLong.address(), length);
      return;
    }
    m.set_u32(kSocksSendBuffer, 0x01000000u);
    m.set_u32(kSocksSendBuffer + 4, m.u32(address + 4));
    m.set_u16(kSocksSendBuffer + 8, m.u16(address + 2));
    std::memmove(m.ptr(kSocksSendBuffer + kSocksHeaderSize), m.ptr(data), u32(length));
    sent = winsock(m, self, kSendTo, s, kSocksSendBuffer, u32(length) + kSocksHeaderSize, 0u, kSocksRelayAddress, 16u);
  } else {
    sent = winsock(m, self, kSendTo, s, data, u32(length), 0u, address.address(), 16u);
  }
  if (sent != kSocketError) return;
  const u32 error = winsock(m, self, kWsaGetLastError);
  if (error == kWouldBlock) return;
  if (error == kAddressNotAvailable && (type == kAddressIpBroadcast || type == kAddressIpxBroadcast)) return;
  engine_print(m, self, kSendFailed, call(m, net_error_string));
}

}  // namespace engine
