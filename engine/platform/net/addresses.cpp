// The socket library's import thunks, address conversions, address texts,
// the local address table and the socket error texts.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/platform/net/net.h"

namespace engine {

using namespace routines;
using namespace net;

// Each thunk jumps through its import slot; the import removes its own
// arguments and returns to the thunk's caller.
GUEST_CDECL(0x45fc00, winsock_wsa_get_last_error, Tail, ()) { return tail_jump(m, m.u32(0x4d5310)); }
GUEST_CDECL(0x45fc06, winsock_gethostbyname, Tail, ()) { return tail_jump(m, m.u32(0x4d5318)); }
GUEST_CDECL(0x45fc0c, winsock_inet_addr, Tail, ()) { return tail_jump(m, m.u32(0x4d5314)); }
GUEST_CDECL(0x45fc12, winsock_recvfrom, Tail, ()) { return tail_jump(m, m.u32(0x4d52d8)); }
GUEST_CDECL(0x45fc18, winsock_sendto, Tail, ()) { return tail_jump(m, m.u32(0x4d52e4)); }
GUEST_CDECL(0x45fc1e, winsock_closesocket, Tail, ()) { return tail_jump(m, m.u32(0x4d52e8)); }
GUEST_CDECL(0x45fc24, winsock_bind, Tail, ()) { return tail_jump(m, m.u32(0x4d52dc)); }
GUEST_CDECL(0x45fc2a, winsock_htons, Tail, ()) { return tail_jump(m, m.u32(0x4d52ec)); }
GUEST_CDECL(0x45fc30, winsock_setsockopt, Tail, ()) { return tail_jump(m, m.u32(0x4d52f0)); }
GUEST_CDECL(0x45fc36, winsock_ioctlsocket, Tail, ()) { return tail_jump(m, m.u32(0x4d52f4)); }
GUEST_CDECL(0x45fc3c, winsock_socket, Tail, ()) { return tail_jump(m, m.u32(0x4d52e0)); }
GUEST_CDECL(0x45fc42, winsock_recv, Tail, ()) { return tail_jump(m, m.u32(0x4d52f8)); }
GUEST_CDECL(0x45fc48, winsock_send, Tail, ()) { return tail_jump(m, m.u32(0x4d52fc)); }
GUEST_CDECL(0x45fc4e, winsock_connect, Tail, ()) { return tail_jump(m, m.u32(0x4d5308)); }
GUEST_CDECL(0x45fc54, winsock_ntohl, Tail, ()) { return tail_jump(m, m.u32(0x4d530c)); }
GUEST_CDECL(0x45fc5a, winsock_gethostname, Tail, ()) { return tail_jump(m, m.u32(0x4d5300)); }
GUEST_CDECL(0x45fc60, winsock_wsa_startup, Tail, ()) { return tail_jump(m, m.u32(0x4d5304)); }

namespace {

constexpr u16 kInetFamily = 2;
constexpr u16 kIpxFamily = 6;

// Error texts: two jump tables in the image lead to case blocks, each of
// which returns one text.
constexpr Address kCaseIndexTable = 0x4593a0;   // byte per code 10004..10050
constexpr Address kCaseAddressTable = 0x459344;  // word per case
constexpr Address kHighCaseTable = 0x4593d0;     // word per code 10052..10064
constexpr Address kDefaultCase = 0x45932c;
constexpr Address kDefaultText = 0x4f1624;
constexpr Address kLowCases = 0x4591f3;
constexpr Address kLowCaseTexts[] = {0x4f1898, 0x4f188c, 0x4f1880, 0x4f1874, 0x4f1868, 0x4f185c, 0x4f184c, 0x4f183c,
                                     0x4f1830, 0x4f1824, 0x4f1814, 0x4f1808, 0x4f17f8, 0x4f17e8, 0x4f17d4, 0x4f17c0,
                                     0x4f17b0, 0x4f17a0, 0x4f1790, 0x4f1780, 0x4f176c, 0x4f1760};
constexpr Address kHighCases = 0x45929b;
constexpr Address kHighCaseTexts[] = {0x4f1740, 0x4f1728, 0x4f1718, 0x4f170c, 0x4f1700, 0x4f16f4, 0x4f16e4,
                                      0x4f16d4, 0x4f16c4, 0x4f16b4, 0x4f16a8, 0x4f1698, 0x4f1688};
constexpr u32 kCaseBlockSize = 6;

// The text of the case block at `block`; the default text for the default
// block and for any address that is not a block start.
template <std::size_t N>
Address case_text(Address block, Address first, const Address (&texts)[N]) {
  if (block < first || (block - first) % kCaseBlockSize != 0) return kDefaultText;
  const u32 i = (block - first) / kCaseBlockSize;
  return i < N ? texts[i] : kDefaultText;
}

constexpr Address kIpxByteFormat = 0x4f18a4;
constexpr Address kHostNameFormat = 0x4f1bec;
constexpr Address kHostAliasFormat = 0x4f1be0;
constexpr Address kLocalAddressFormat = 0x4f1bcc;

u32 text_length(const Machine& m, Ptr s) {
  u32 n = 0;
  while (m.u8(s + n) != 0) ++n;
  return n;
}

}  // namespace

GUEST_CDECL(0x4591c0, net_error_string, Ptr, ()) {
  const i32 code = i32(winsock(m, self, kWsaGetLastError));
  if (code == 10051) return 0x4f1750;
  if (code >= 10004 && code <= 10050) {
    const u32 index = m.u8(kCaseIndexTable + u32(code - 10004));
    return case_text(m.u32(kCaseAddressTable + 4 * index), kLowCases, kLowCaseTexts);
  }
  if (code >= 10052 && code <= 10064)
    return case_text(m.u32(kHighCaseTable + 4 * u32(code - 10052)), kHighCases, kHighCaseTexts);
  switch (code) {
    case 10091: return 0x4f1678;
    case 10092: return 0x4f1644;
    case 10093: return 0x4f1658;
    case 10101: return 0x4f166c;
    case 11001: return 0x4f1630;
    case 11002: return 0x4f15f8;
    case 11003: return 0x4f1608;
    case 11004: return 0x4f1618;
    default: return kDefaultText;
  }
}

GUEST_CDECL(0x459410, net_address_to_sockaddr, void, (Ptr address, Ptr sockaddr)) {
  std::memset(m.ptr(sockaddr), 0, 16);
  const u32 type = get(m, address, NetAddress::type);
  const u16 port = get(m, address, NetAddress::port);
  if (type == kAddressIpBroadcast) {
    m.set_u16(sockaddr, kInetFamily);
    m.set_u32(sockaddr + 4, 0xFFFFFFFFu);
    m.set_u16(sockaddr + 2, port);
  } else if (type == kAddressIp) {
    m.set_u16(sockaddr, kInetFamily);
    m.set_u32(sockaddr + 4, m.u32(NetAddress::ip.at(address)));
    m.set_u16(sockaddr + 2, port);
  } else if (type == kAddressIpx) {
    m.set_u16(sockaddr, kIpxFamily);
    std::memcpy(m.ptr(sockaddr + 2), m.ptr(NetAddress::ipx_net.at(address)), 10);
    m.set_u16(sockaddr + 12, port);
  } else if (type == kAddressIpxBroadcast) {
    m.set_u16(sockaddr, kIpxFamily);
    m.set_u32(sockaddr + 2, 0);
    std::memset(m.ptr(sockaddr + 6), 0xFF, 6);
    m.set_u16(sockaddr + 12, port);
  }
}

GUEST_CDECL(0x4594c0, net_sockaddr_to_address, void, (Ptr sockaddr, Ptr address)) {
  const u16 family = m.u16(sockaddr);
  if (family == kInetFamily) {
    set(m, address, NetAddress::type, kAddressIp);
    m.set_u32(NetAddress::ip.at(address), m.u32(sockaddr + 4));
    set(m, address, NetAddress::port, m.u16(sockaddr + 2));
  } else if (family == kIpxFamily) {
    set(m, address, NetAddress::type, kAddressIpx);
    std::memcpy(m.ptr(NetAddress::ipx_net.at(address)), m.ptr(sockaddr + 2), 10);
    set(m, address, NetAddress::port, m.u16(sockaddr + 12));
  }
}

GUEST_CDECL(0x459520, net_string_to_sockaddr, u32, (Ptr s, Ptr sockaddr)) {
  std::memset(m.ptr(sockaddr), 0, 16);
  if (text_length(m, s) == 21 && m.u8(s + 8) == '.') {
    m.set_u16(sockaddr, kIpxFamily);
    m.set_u16(sockaddr + 12, 0);
    const StackBuffer group(m, 8), value(m, 4);
    m.set_u8(group + 2, 0);
    // Network number from characters 0..7, node number from 9..20.
    for (u32 i = 0; i < 10; ++i) {
      const u32 at = i < 4 ? 2 * i : 9 + 2 * (i - 4);
      m.set_u8(group, m.u8(s + at));
      m.set_u8(group + 1, m.u8(s + at + 1));
      call(m, crt_sscanf, group.address(), kIpxByteFormat, value.address());
      m.set_u8(sockaddr + 2 + i, m.u8(value));
    }
    return 1;
  }
  m.set_u16(sockaddr, kInetFamily);
  m.set_u16(sockaddr + 2, 0);
  const i8 first = i8(m.u8(s));
  if (first >= '0' && first <= '9') {
    m.set_u32(sockaddr + 4, winsock(m, self, kInetAddr, s));
    return 1;
  }
  const Ptr host = winsock(m, self, kGetHostByName, s);
  if (host == 0) return 0;
  m.set_u32(sockaddr + 4, m.u32(m.u32(m.u32(host + 12))));
  return 1;
}

GUEST_CDECL(0x459780, net_string_to_address, u32, (Ptr s, Ptr address)) {
  const StackBuffer sockaddr(m, 16);
  if (call(m, net_string_to_sockaddr, s, sockaddr.address()) == 0) return 0;
  call(m, net_sockaddr_to_address, sockaddr.address(), address);
  return 1;
}

GUEST_CDECL(0x459ac0, net_address_is_local_network, u32, (NetAddressValue a)) {
  const u32 type = get(m, a, NetAddress::type);
  if (type == kAddressLoopback || type == kAddressIpx) return 1;
  if (type != kAddressIp) return 0;
  const i32 count = m.i32(kLocalAddressCount);
  for (i32 i = 0; i < count; ++i) {
    const Address entry = kLocalAddresses + 4 * u32(i);
    if (m.u8(a + 4) == m.u8(entry) && m.u8(a + 5) == m.u8(entry + 1) && m.u8(a + 6) == m.u8(entry + 2)) return 1;
  }
  return 0;
}

GUEST_CDECL(0x45a090, net_get_local_addresses, void, ()) {
  const StackBuffer name(m, 256);
  if (winsock(m, self, kGetHostName, name.address(), 256u) == kSocketError) {
    winsock(m, self, kWsaGetLastError);
    return;
  }
  const Ptr host = winsock(m, self, kGetHostByName, name.address());
  if (host == 0) {
    winsock(m, self, kWsaGetLastError);
    return;
  }
  engine_print(m, self, kHostNameFormat, m.u32(host));
  for (Ptr alias = m.u32(host + 4); m.u32(alias) != 0; alias += 4) engine_print(m, self, kHostAliasFormat, m.u32(alias));
  if (m.u16(host + 8) != kInetFamily) return;
  m.set_u32(kLocalAddressCount, 0);
  for (Ptr entry = m.u32(host + 12); m.u32(entry) != 0 && m.u32(kLocalAddressCount) < kLocalAddressMax; entry += 4) {
    const Ptr bytes = m.u32(entry);
    const u32 v = winsock(m, self, kNtohl, m.u32(bytes));
    const u32 count = m.u32(kLocalAddressCount);
    m.set_u32(kLocalAddresses + 4 * count, m.u32(bytes));
    engine_print(m, self, kLocalAddressFormat, v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
    m.set_u32(kLocalAddressCount, count + 1);
  }
}

}  // namespace engine
