#include "net_fixture.h"

#include <cstring>

#include "shared/crt/strings.h"

namespace engine::testing {

NetTest* NetTest::current = nullptr;

u32 FakeWinsock::calls_of(const std::string& name) const {
  u32 n = 0;
  for (const SocketCall& c : calls) n += c.name == name;
  return n;
}

}  // namespace engine::testing

namespace net_test_doubles {

using namespace guest;
using engine::testing::Datagram;
using engine::testing::FakeWinsock;
using engine::testing::NetTest;

FakeWinsock& ws() { return NetTest::current->winsock; }

constexpr Address kBase = 0x61000000;
constexpr u32 kFail = 0xFFFFFFFFu;

// The refusal planted for this function, if any (taken once).
bool refused(u32 thunk) {
  const auto it = ws().refuse.find(thunk);
  if (it == ws().refuse.end()) return false;
  ws().last_error = it->second;
  ws().refuse.erase(it);
  return true;
}
void note(const char* name, std::vector<u32> args) { ws().calls.push_back({name, std::move(args)}); }
std::string bytes(Machine& m, Ptr at, u32 n) { return std::string(reinterpret_cast<const char*>(m.ptr(at)), n); }

GUEST_STDCALL(0x61000000, fake_wsa_get_last_error, u32, ()) { return ws().last_error; }
GUEST_STDCALL(0x61000010, fake_gethostbyname, Ptr, (Ptr name)) {
  note("gethostbyname", {name});
  const std::string text = crt::read_text(m, name);
  const auto it = ws().hosts.find(text);
  if (it == ws().hosts.end()) {
    ws().last_error = 11001;
    return 0;
  }
  const Ptr record = 0x62000000;
  const Ptr aliases = record + 0x20, list = record + 0x100, addresses = record + 0x200, texts = record + 0x300;
  std::memset(m.ptr(record), 0, 0x800);
  crt::write_text(m, texts, text, true);
  m.set_u32(record, texts);
  u32 at = texts + 0x40;
  for (std::size_t i = 0; i < ws().host_aliases.size(); ++i) {
    crt::write_text(m, at, ws().host_aliases[i], true);
    m.set_u32(aliases + 4 * u32(i), at);
    at += 0x40;
  }
  m.set_u32(record + 4, aliases);
  m.set_u16(record + 8, ws().host_family);
  m.set_u16(record + 10, 4);
  m.set_u32(record + 12, list);
  for (std::size_t i = 0; i < it->second.size(); ++i) {
    m.set_u32(addresses + 4 * u32(i), it->second[i]);
    m.set_u32(list + 4 * u32(i), addresses + 4 * u32(i));
  }
  return record;
}
GUEST_STDCALL(0x61000020, fake_inet_addr, u32, (Ptr text)) {
  note("inet_addr", {text});
  return crt::read_text(m, text) == "10.0.0.7" ? 0x0700000Au : 0xFFFFFFFFu;
}
GUEST_STDCALL(0x61000030, fake_recvfrom, u32, (u32 s, Ptr data, u32 size, u32 flags, Ptr from, Ptr length)) {
  note("recvfrom", {s, data, size, flags, from, length});
  auto& queue = ws().waiting[s];
  if (queue.empty()) {
    ws().last_error = 10035;
    return kFail;
  }
  const Datagram d = queue.front();
  queue.pop_front();
  if (d.bytes.size() > size) {
    ws().last_error = 10040;
    return kFail;
  }
  std::memcpy(m.ptr(data), d.bytes.data(), d.bytes.size());
  std::memcpy(m.ptr(from), d.address.data(), 16);
  m.set_i32(length, s == 0x200 ? 14 : 16);
  return u32(d.bytes.size());
}
GUEST_STDCALL(0x61000040, fake_sendto, u32, (u32 s, Ptr data, u32 size, u32 flags, Ptr to, u32 to_length)) {
  note("sendto", {s, data, size, flags, to, to_length});
  if (refused(0x45fc18)) return kFail;
  ws().sent_to.push_back({bytes(m, data, size), bytes(m, to, 16)});
  return size;
}
GUEST_STDCALL(0x61000050, fake_closesocket, u32, (u32 s)) {
  note("closesocket", {s});
  ws().closed.push_back(s);
  return 0;
}
GUEST_STDCALL(0x61000060, fake_bind, u32, (u32 s, Ptr address, u32 length)) {
  note("bind", {s, m.u16(address), m.u16(address + 2), m.u32(address + 4), length});
  return refused(0x45fc24) ? kFail : 0;
}
GUEST_STDCALL(0x61000070, fake_htons, u32, (u32 v)) { return u16((v & 0xFFFF) >> 8 | (v & 0xFF) << 8); }
GUEST_STDCALL(0x61000080, fake_setsockopt, u32, (u32 s, u32 level, u32 option, Ptr value, u32 length)) {
  note("setsockopt", {s, level, option, m.u32(value), length});
  return refused(0x45fc30) ? kFail : 0;
}
GUEST_STDCALL(0x61000090, fake_ioctlsocket, u32, (u32 s, u32 command, Ptr value)) {
  note("ioctlsocket", {s, command, m.u32(value)});
  return refused(0x45fc36) ? kFail : 0;
}
GUEST_STDCALL(0x610000a0, fake_socket, u32, (u32 family, u32 type, u32 protocol)) {
  note("socket", {family, type, protocol});
  if (refused(0x45fc3c)) return kFail;
  if (family == 6) return 0x200;  // the one IPX socket
  const u32 s = ws().next_socket;
  ws().next_socket += 4;
  return s;
}
GUEST_STDCALL(0x610000b0, fake_recv, u32, (u32 s, Ptr data, u32 size, u32 flags)) {
  note("recv", {s, data, size, flags});
  if (ws().replies.empty()) {
    ws().last_error = 10054;
    return kFail;
  }
  const std::string reply = ws().replies.front();
  ws().replies.pop_front();
  const u32 n = u32(std::min<std::size_t>(reply.size(), size));
  std::memcpy(m.ptr(data), reply.data(), n);
  return n;
}
GUEST_STDCALL(0x610000c0, fake_send, u32, (u32 s, Ptr data, u32 size, u32 flags)) {
  note("send", {s, data, size, flags});
  if (refused(0x45fc48)) return kFail;
  ws().sent.push_back(bytes(m, data, size));
  return size;
}
GUEST_STDCALL(0x610000d0, fake_connect, u32, (u32 s, Ptr address, u32 length)) {
  note("connect", {s, m.u16(address), m.u16(address + 2), m.u32(address + 4), length});
  return refused(0x45fc4e) ? kFail : 0;
}
GUEST_STDCALL(0x610000e0, fake_ntohl, u32, (u32 v)) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
GUEST_STDCALL(0x610000f0, fake_gethostname, u32, (Ptr buffer, u32 size)) {
  note("gethostname", {buffer, size});
  if (refused(0x45fc5a)) return kFail;
  crt::write_text(m, buffer, ws().host_name, true);
  return 0;
}
GUEST_STDCALL(0x61000100, fake_wsa_startup, u32, (u32 version, Ptr data)) {
  note("WSAStartup", {version, data});
  return ws().startup_result;
}

GUEST_CDECL(0x42f2c0, fake_cvar_store_number, void, (Ptr name, float value)) {
  ws().stored.emplace_back(crt::read_text(m, name), value);
}

}  // namespace net_test_doubles

namespace engine::testing {

NetTest::NetTest() {
  current = this;
  namespace d = net_test_doubles;
  const std::pair<engine::net::WinsockThunk, cpu::DispatchMap::Function> slots[] = {
      {net::kWsaGetLastError, d::guest_0x61000000}, {net::kGetHostByName, d::guest_0x61000010},
      {net::kInetAddr, d::guest_0x61000020},        {net::kRecvFrom, d::guest_0x61000030},
      {net::kSendTo, d::guest_0x61000040},          {net::kCloseSocket, d::guest_0x61000050},
      {net::kBind, d::guest_0x61000060},            {net::kHtons, d::guest_0x61000070},
      {net::kSetSockOpt, d::guest_0x61000080},      {net::kIoctlSocket, d::guest_0x61000090},
      {net::kSocket, d::guest_0x610000a0},          {net::kRecv, d::guest_0x610000b0},
      {net::kSend, d::guest_0x610000c0},            {net::kConnect, d::guest_0x610000d0},
      {net::kNtohl, d::guest_0x610000e0},           {net::kGetHostName, d::guest_0x610000f0},
      {net::kWsaStartup, d::guest_0x61000100},
  };
  u32 i = 0;
  for (const auto& [thunk, function] : slots) {
    const Address at = 0x61000000 + 0x10 * i++;
    m.dispatch_map.insert(at, function);
    m.set_u32(thunk.slot, at);
  }
  // The real address routines in place of the neighbours' stand-ins.
  m.dispatch_map.insert(0x459780, engine::guest_0x459780);
  m.dispatch_map.insert(0x459980, engine::guest_0x459980);
  m.dispatch_map.insert(0x42f2c0, d::guest_0x42f2c0);

  // Texts printed here: each names its own address, so a test can tell
  // which one came.
  const Address texts[] = {0x4f1d68, 0x4f1d50, 0x4f1bfc, 0x4f1ba4, 0x4f1b80, 0x4f1b54, 0x4f1b0c, 0x4f1af0, 0x4f1ad4,
                           0x4f1a70, 0x4f19fc, 0x4f1ab4, 0x4f1a8c, 0x4f1a4c, 0x4f1a1c, 0x4f19e0, 0x4f19bc, 0x4f1998,
                           0x4f196c, 0x4f1934, 0x4f1910, 0x4f1cb0, 0x4f1c88, 0x4f1c54, 0x4f1c34, 0x4f18c4, 0x4f18a8,
                           0x4f18d8, 0x4f18fc, 0x4f1bec, 0x4f1be0, 0x4f1bcc};
  for (Address t : texts) plant_text(t, "t" + std::to_string(t));
  plant_text(0x4f18a4, "%x");
  plant_text(0x4f1678, "network not ready");
  plant_text(0x4f1624, "unknown error");
  // Console variable names and defaults.
  plant_text(0x4f1d44, "net_noip");
  plant_text(0x4f1d38, "net_noipx");
  plant_text(0x4f1d24, "net_socksEnabled");
  plant_text(0x4f1d14, "net_socksServer");
  plant_text(0x4f1cfc, "net_socksPort");
  plant_text(0x4f1d0c, "1080");
  plant_text(0x4f1ce8, "net_socksUsername");
  plant_text(0x4f1cd4, "net_socksPassword");
  plant_text(0x500a98, "");
  plant_text(0x4f1c2c, "net_ip");
  plant_text(0x4f1c20, "net_port");
}

NetTest::~NetTest() { current = nullptr; }

Ptr NetTest::sockaddr_in(u32 address, u16 port) { return bytes(sockaddr_bytes(address, port)); }

std::string NetTest::sockaddr_bytes(u32 address, u16 port) {
  std::string b(16, '\0');
  b[0] = 2;
  std::memcpy(b.data() + 2, &port, 2);
  std::memcpy(b.data() + 4, &address, 4);
  return b;
}

void NetTest::activate_relay(u32 address, u16 port) {
  const std::string b = sockaddr_bytes(address, port);
  std::memcpy(m.ptr(net::kSocksRelayAddress), b.data(), 16);
  m.set_u32(net::kSocksActive, 1);
}

void NetTest::plant_variable_text(Address global, const std::string& text) {
  Ptr record = m.u32(global);
  if (record == 0) {
    record = scratch(40);
    std::memset(m.ptr(record), 0, 40);
    m.set_u32(global, record);
  }
  m.set_u32(record + 4, this->text(text));
  m.set_i32(record + 32, std::atoi(text.c_str()));
}

}  // namespace engine::testing
