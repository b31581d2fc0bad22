// Network start-up, the network console variables, opening and closing the
// sockets, and the SOCKS 5 relay's handshake.
#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/platform/net/net.h"

namespace engine {

using namespace routines;
using namespace net;

namespace {


constexpr Address kStartupFailed = 0x4f1d68;
constexpr Address kStartupDone = 0x4f1d50;
constexpr Address kNoFreePort = 0x4f1bfc;

constexpr Address kInterfaceName = 0x4f1c2c;
constexpr Address kPortName = 0x4f1c20;
constexpr u32 kLocalFlags = 0x10;
constexpr u32 kPortTries = 10;

struct NetVariable {
  Address pointer, name, default_text;
  u32 flags;
};
// In the order they are declared and watched.
constexpr NetVariable kVariables[] = {
    {kNoIpVariable, 0x4f1d44, 0x4df958, 0x21},         {kNoIpxVariable, 0x4f1d38, 0x4df958, 0x21},
    {kSocksEnabledVariable, 0x4f1d24, 0x4df958, 0x21}, {kSocksServerVariable, 0x4f1d14, 0x500a98, 0x21},
    {kSocksPortVariable, 0x4f1cfc, 0x4f1d0c, 0x21},    {kSocksUserVariable, 0x4f1ce8, 0x500a98, 0x21},
    {kSocksPasswordVariable, 0x4f1cd4, 0x500a98, 0x20},
};

// SOCKS messages.
constexpr Address kSocksStarting = 0x4f1ba4;
constexpr Address kSocksNoSocket = 0x4f1b80;
constexpr Address kSocksNoHost = 0x4f1b54;
constexpr Address kSocksHostNotIp = 0x4f1b0c;
constexpr Address kSocksConnectFailed = 0x4f1af0;
constexpr Address kSocksSendFailed = 0x4f1ad4;
constexpr Address kSocksReceiveFailed = 0x4f1a70;
constexpr Address kSocksBadReply = 0x4f19fc;
constexpr Address kSocksBadMethod = 0x4f1ab4;
constexpr Address kSocksRefusedCredentials = 0x4f1a8c;
constexpr Address kSocksRefusedAssociation = 0x4f1a4c;
constexpr Address kSocksBadAddressType = 0x4f1a1c;
const Literal kSocksCredentialsTooLong{"The SOCKS user name and password are too long together (61 characters at most).\n"};

constexpr u32 kHandshakeBufferSize = 64;

i32 integer_of(const Machine& m, Address pointer) { return m.i32(m.u32(pointer) + 32); }
Ptr text_of(const Machine& m, Address pointer) { return m.u32(m.u32(pointer) + 4); }

u32 text_length(const Machine& m, Ptr s) {
  u32 n = 0;
  while (m.u8(s + n) != 0) ++n;
  return n;
}

Ptr declare(Machine& m, Address self, Address name, Address default_text, u32 flags) {
  return call_routine<Ptr>(m, self, kCvarDeclare, name, default_text, flags);
}

Ptr declare_port(Machine& m, Address self) {
  const Ptr default_text = call_routine<Ptr>(m, self, kStringFormatRotating, kTextDecimalFormat, i32(kDefaultPort));
  return declare(m, self, kPortName, default_text, kLocalFlags);
}

void close_if_open(Machine& m, Address self, Address global) {
  const u32 s = m.u32(global);
  if (s == 0 || s == kSocketError) return;
  winsock(m, self, kCloseSocket, s);
  m.set_u32(global, 0);
}

}  // namespace

GUEST_CDECL(0x45a610, net_init, void, ()) {
  const u32 r = winsock(m, self, kWsaStartup, 0x101u, kSocketLibraryData);
  if (r != 0) {
    engine_print(m, self, kStartupFailed, r);
    return;
  }
  engine_print(m, self, kStartupDone);
  call(m, net_get_cvars);
  call(m, net_config, 1u);
}

GUEST_CDECL(0x45a4c0, net_get_cvars, u32, ()) {
  u32 modified = 0;
  for (const NetVariable& v : kVariables) {
    const Ptr record = m.u32(v.pointer);
    if (record != 0 && m.i32(record + 20) != 0) modified = 1;
    m.set_u32(v.pointer, declare(m, self, v.name, v.default_text, v.flags));
  }
  return modified;
}

GUEST_CDECL(0x45a3d0, net_config, void, (u32 enable)) {
  const u32 modified = call(m, net_get_cvars);
  if (integer_of(m, kNoIpVariable) != 0 && integer_of(m, kNoIpxVariable) != 0) enable = 0;
  bool stop = false, start = false;
  if (enable == m.u32(kNetworkingEnabled)) {
    if (modified == 1 && enable == 1) stop = start = true;
  } else {
    m.set_u32(kNetworkingEnabled, enable);
    stop = enable == 0;
    start = enable != 0;
  }
  if (stop) {
    close_if_open(m, self, kIpSocket);
    close_if_open(m, self, kSocksSocket);
    close_if_open(m, self, kIpxSocket);
    m.set_u32(kSocksActive, 0);  // the association ends with its control connection
  }
  if (start) {
    if (integer_of(m, kNoIpVariable) == 0) call(m, net_open_ip);
    if (integer_of(m, kNoIpxVariable) == 0) call(m, net_open_ipx);
  }
}

GUEST_CDECL(0x45a1c0, net_open_ip, void, ()) {
  const Ptr interface_variable = declare(m, self, kInterfaceName, kTextLocalHost, kLocalFlags);
  const Ptr port_variable = declare_port(m, self);
  const i32 port = m.i32(port_variable + 32);
  for (u32 i = 0; i < kPortTries; ++i) {
    const u32 s = call(m, net_open_ip_socket, m.u32(interface_variable + 4), port + i32(i));
    m.set_u32(kIpSocket, s);
    if (s == 0) continue;
    call_routine<void>(m, self, core::kCvarStoreNumber, kPortName, float(port + i32(i)));
    if (integer_of(m, kSocksEnabledVariable) != 0) call(m, net_open_socks, u32(port + i32(i)));
    call(m, net_get_local_addresses);
    return;
  }
  engine_print(m, self, kNoFreePort);
}

GUEST_CDECL(0x45a390, net_open_ipx, void, ()) {
  const Ptr port_variable = declare_port(m, self);
  m.set_u32(kIpxSocket, call(m, net_open_ipx_socket, m.i32(port_variable + 32)));
}

GUEST_CDECL(0x459c90, net_open_socks, void, (u32 local_port)) {
  engine_print(m, self, kSocksStarting);
  m.set_u32(kSocksActive, 0);
  const StackBuffer buffer(m, kHandshakeBufferSize), server(m, 16);
  auto fail = [&](Address text) { engine_print(m, self, text, call(m, net_error_string)); };

  const u32 s = winsock(m, self, kSocket, 2u, 1u, 6u);
  m.set_u32(kSocksSocket, s);
  if (s == kSocketError) return fail(kSocksNoSocket);
  const Ptr host = winsock(m, self, kGetHostByName, text_of(m, kSocksServerVariable));
  if (host == 0) return fail(kSocksNoHost);
  if (m.u16(host + 8) != 2) return engine_print(m, self, kSocksHostNotIp);

  std::memset(m.ptr(server), 0, 16);
  m.set_u16(server, 2);
  m.set_u32(server + 4, m.u32(m.u32(m.u32(host + 12))));
  m.set_u16(server + 2, u16(winsock(m, self, kHtons, u32(u16(integer_of(m, kSocksPortVariable))))));
  if (winsock(m, self, kConnect, s, server.address(), 16u) == kSocketError) return fail(kSocksConnectFailed);

  const Ptr user = text_of(m, kSocksUserVariable), password = text_of(m, kSocksPasswordVariable);
  const bool credentials = m.u8(user) != 0 || m.u8(password) != 0;
  // Each exchange: send `length` bytes of the buffer, read one reply into it.
  auto send = [&](u32 length) { return winsock(m, self, kSend, s, buffer.address(), length, 0u) != kSocketError; };
  auto receive = [&]() { return i32(winsock(m, self, kRecv, s, buffer.address(), kHandshakeBufferSize, 0u)); };

  m.set_u8(buffer, 5);
  if (credentials) {
    m.set_u8(buffer + 1, 2);
    m.set_u8(buffer + 2, 0);
    m.set_u8(buffer + 3, 2);
  } else {
    m.set_u8(buffer + 1, 1);
    m.set_u8(buffer + 2, 0);
  }
  if (!send(credentials ? 4 : 3)) return fail(kSocksSendFailed);
  i32 n = receive();
  if (n == i32(kSocketError)) return fail(kSocksReceiveFailed);
  if (n != 2 || m.u8(buffer) != 5) return engine_print(m, self, kSocksBadReply);
  const u8 method = m.u8(buffer + 1);
  if (method != 0 && method != 2) return engine_print(m, self, kSocksBadMethod);

  if (method == 2) {
    const u32 user_length = text_length(m, user), password_length = text_length(m, password);
    if (user_length + password_length > kHandshakeBufferSize - 3) return engine_print(m, self, kSocksCredentialsTooLong.address());
    m.set_u8(buffer, 1);
    m.set_u8(buffer + 1, u8(user_length));
    std::memcpy(m.ptr(buffer + 2), m.ptr(user), user_length);
    m.set_u8(buffer + 2 + user_length, u8(password_length));
    std::memcpy(m.ptr(buffer + 3 + user_length), m.ptr(password), password_length);
    if (!send(3 + user_length + password_length)) return fail(kSocksSendFailed);
    n = receive();
    if (n == i32(kSocketError)) return fail(kSocksReceiveFailed);
    if (n != 2 || m.u8(buffer) != 1) return engine_print(m, self, kSocksBadReply);
    if (m.u8(buffer + 1) != 0) return engine_print(m, self, kSocksRefusedCredentials);
  }

  m.set_u32(buffer, 0x01000305u);  // 5, 3, 0, 1: UDP ASSOCIATE, IPv4
  m.set_u32(buffer + 4, 0);
  m.set_u16(buffer + 8, u16(winsock(m, self, kHtons, u32(u16(local_port)))));
  if (!send(10)) return fail(kSocksSendFailed);
  n = receive();
  if (n == i32(kSocketError)) return fail(kSocksReceiveFailed);
  if (n < 10 || m.u8(buffer) != 5) return engine_print(m, self, kSocksBadReply);
  if (m.u8(buffer + 1) != 0) return engine_print(m, self, kSocksRefusedAssociation, u32(m.u8(buffer + 1)));
  if (m.u8(buffer + 3) != 1) return engine_print(m, self, kSocksBadAddressType, u32(m.u8(buffer + 3)));

  std::memset(m.ptr(kSocksRelayAddress), 0, 16);
  m.set_u16(kSocksRelayAddress, 2);
  m.set_u16(kSocksRelayAddress + 2, m.u16(buffer + 8));
  m.set_u32(kSocksRelayAddress + 4, m.u32(buffer + 4));
  m.set_u32(kSocksActive, 1);
}

}  // namespace engine
