#include "host/wsock32/wsock32.h"

#include <cstring>
#include <string>

#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;
using i32 = std::int32_t;
using u64 = std::uint64_t;

constexpr u32 kInet = 2;        // AF_INET
constexpr u32 kStream = 1;      // SOCK_STREAM
constexpr u32 kDatagram = 2;    // SOCK_DGRAM
constexpr u32 kSocketLevel = 0xFFFF;
constexpr u32 kBroadcastOption = 0x20;
constexpr u32 kNonBlocking = 0x8004667Eu;  // FIONBIO
constexpr u32 kSockaddrSize = 16;

u32 fail(MachineState& m, u32 code, u32 result = kWsaSocketError) {
  socket_table(m).last_error = code;
  return result;
}
u32 fail_from_system(MachineState& m, u32 result = kWsaSocketError) {
  return fail(m, static_cast<u32>(sys::socket_error()), result);
}

// The system socket of a guest handle; nullptr (and the error set) when
// there is none.
const sys::SocketHandle* find_socket(MachineState& m, u32 handle) {
  SocketTable& table = socket_table(m);
  if (!table.started) {
    table.last_error = kWsaNotStarted;
    return nullptr;
  }
  const auto it = table.open.find(handle);
  if (it == table.open.end()) {
    table.last_error = kWsaNotSocket;
    return nullptr;
  }
  return &it->second;
}

// A guest sockaddr_in; false (and WSAEFAULT or WSAEAFNOSUPPORT) when it is
// short or of another family.
bool read_endpoint(MachineState& m, GuestAddress address, u32 length, sys::Ipv4Endpoint& out) {
  if (address == 0 || length < kSockaddrSize) {
    fail(m, kWsaFault);
    return false;
  }
  if (m.u16(address) != kInet) {
    fail(m, kWsaFamilyRefused);
    return false;
  }
  out.port = m.u16(address + 2);
  out.address = m.u32(address + 4);
  return true;
}

void write_endpoint(MachineState& m, GuestAddress address, GuestAddress length_at, sys::Ipv4Endpoint e) {
  if (address == 0 || length_at == 0 || m.i32(length_at) < i32(kSockaddrSize)) return;
  std::memset(m.ptr(address), 0, kSockaddrSize);
  m.set_u16(address, kInet);
  m.set_u16(address + 2, e.port);
  m.set_u32(address + 4, e.address);
  m.set_i32(length_at, kSockaddrSize);
}


u32 socket_(MachineState& m, u32 family, u32 type, u32 /*protocol*/) {
  SocketTable& table = socket_table(m);
  if (!table.started) return fail(m, kWsaNotStarted);
  if (family != kInet) return fail(m, kWsaFamilyRefused);
  if (type != kStream && type != kDatagram) return fail(m, kWsaTypeRefused);
  const sys::SocketHandle s = sys::socket_open(static_cast<int>(type));
  if (s == sys::kNoSocket) return fail_from_system(m);
  const u32 handle = table.next_handle;
  table.next_handle += 4;
  table.open.emplace(handle, s);
  return handle;
}

u32 closesocket_(MachineState& m, u32 handle) {
  if (find_socket(m, handle) == nullptr) return kWsaSocketError;
  SocketTable& table = socket_table(m);
  sys::socket_close(table.open.at(handle));
  table.open.erase(handle);
  return 0;
}

u32 bind_(MachineState& m, u32 handle, GuestAddress address, u32 length) {
  const sys::SocketHandle* s = find_socket(m, handle);
  sys::Ipv4Endpoint local;
  if (s == nullptr || !read_endpoint(m, address, length, local)) return kWsaSocketError;
  return sys::socket_bind(*s, local) ? 0 : fail_from_system(m);
}

u32 connect_(MachineState& m, u32 handle, GuestAddress address, u32 length) {
  const sys::SocketHandle* s = find_socket(m, handle);
  sys::Ipv4Endpoint remote;
  if (s == nullptr || !read_endpoint(m, address, length, remote)) return kWsaSocketError;
  return sys::socket_connect(*s, remote) ? 0 : fail_from_system(m);
}

u32 ioctlsocket_(MachineState& m, u32 handle, u32 command, GuestAddress argument) {
  const sys::SocketHandle* s = find_socket(m, handle);
  if (s == nullptr) return kWsaSocketError;
  if (command != kNonBlocking || argument == 0) return fail(m, kWsaInvalid);
  // Sockets start blocking, and nothing of the game switches one back.
  if (m.u32(argument) == 0) return 0;
  return sys::socket_set_nonblocking(*s) ? 0 : fail_from_system(m);
}

u32 setsockopt_(MachineState& m, u32 handle, u32 level, u32 option, GuestAddress value, u32 length) {
  const sys::SocketHandle* s = find_socket(m, handle);
  if (s == nullptr) return kWsaSocketError;
  if (level != kSocketLevel || option != kBroadcastOption) return fail(m, kWsaBadOption);
  if (value == 0 || length < 1) return fail(m, kWsaFault);
  if (m.u8(value) == 0 && (length < 4 || m.u32(value) == 0)) return 0;  // off: the system's default
  return sys::socket_set_broadcast(*s) ? 0 : fail_from_system(m);
}

u32 sendto_(MachineState& m, u32 handle, GuestAddress data, u32 length, u32 /*flags*/, GuestAddress address,
            u32 address_length) {
  const sys::SocketHandle* s = find_socket(m, handle);
  sys::Ipv4Endpoint to;
  if (s == nullptr || !read_endpoint(m, address, address_length, to)) return kWsaSocketError;
  if (i32(length) < 0 || !fits_guest_space(data, length)) return fail(m, kWsaFault);
  const long n = sys::socket_send_to(*s, m.ptr(data), length, to);
  return n < 0 ? fail_from_system(m) : static_cast<u32>(n);
}

u32 recvfrom_(MachineState& m, u32 handle, GuestAddress data, u32 length, u32 /*flags*/, GuestAddress address,
              GuestAddress address_length) {
  const sys::SocketHandle* s = find_socket(m, handle);
  if (s == nullptr) return kWsaSocketError;
  if (i32(length) < 0 || !fits_guest_space(data, length)) return fail(m, kWsaFault);
  if (address != 0 && (address_length == 0 || m.i32(address_length) < i32(kSockaddrSize))) return fail(m, kWsaFault);
  sys::Ipv4Endpoint from;
  const long n = sys::socket_receive_from(*s, m.ptr(data), length, from);
  if (n < 0) {
    const u32 code = static_cast<u32>(sys::socket_error());
    // A datagram cut to the buffer still names its sender.
    if (code == static_cast<u32>(sys::kSocketMessageTooLong)) write_endpoint(m, address, address_length, from);
    return fail(m, code);
  }
  write_endpoint(m, address, address_length, from);
  return static_cast<u32>(n);
}

u32 send_(MachineState& m, u32 handle, GuestAddress data, u32 length, u32 /*flags*/) {
  const sys::SocketHandle* s = find_socket(m, handle);
  if (s == nullptr) return kWsaSocketError;
  if (i32(length) < 0 || !fits_guest_space(data, length)) return fail(m, kWsaFault);
  const long n = sys::socket_send(*s, m.ptr(data), length);
  return n < 0 ? fail_from_system(m) : static_cast<u32>(n);
}

u32 recv_(MachineState& m, u32 handle, GuestAddress data, u32 length, u32 /*flags*/) {
  const sys::SocketHandle* s = find_socket(m, handle);
  if (s == nullptr) return kWsaSocketError;
  if (i32(length) < 0 || !fits_guest_space(data, length)) return fail(m, kWsaFault);
  const long n = sys::socket_receive(*s, m.ptr(data), length);
  return n < 0 ? fail_from_system(m) : static_cast<u32>(n);
}

u32 gethostname_(MachineState& m, GuestAddress buffer, u32 length) {
  if (!socket_table(m).started) return fail(m, kWsaNotStarted);
  std::string name;
  if (!sys::local_host_name(name)) return fail_from_system(m);
  if (buffer == 0 || name.size() + 1 > length) return fail(m, kWsaFault);
  std::memcpy(m.ptr(buffer), name.c_str(), name.size() + 1);
  return 0;
}

// The answer block: the 16-byte hostent, an empty alias list, the address
// pointers with their terminator, the addresses and the name. One per run,
// replaced by the next call as Winsock's per-thread record is.
u32 gethostbyname_(MachineState& m, GuestAddress name_text) {
  SocketTable& table = socket_table(m);
  if (!table.started) return fail(m, kWsaNotStarted, 0);
  if (name_text == 0) return fail(m, kWsaFault, 0);
  const std::string name = read_guest_bytes(m, name_text, 256);
  sys::HostAddresses found;
  if (!sys::resolve_host(name, found)) return fail_from_system(m, 0);
  const u32 count = static_cast<u32>(found.addresses.size());
  const u32 aliases = 16, pointers = aliases + 4, addresses = pointers + 4 * (count + 1),
            text = addresses + 4 * count, size = text + static_cast<u32>(found.name.size()) + 1;
  if (table.host_record != 0) guest_heap_free(m, table.host_record);
  const GuestAddress block = guest_heap_alloc(m, size);
  table.host_record = block;
  std::memset(m.ptr(block), 0, size);
  m.set_u32(block + 0, block + text);
  m.set_u32(block + 4, block + aliases);
  m.set_u16(block + 8, kInet);
  m.set_u16(block + 10, 4);
  m.set_u32(block + 12, block + pointers);
  for (u32 i = 0; i < count; ++i) {
    m.set_u32(block + pointers + 4 * i, block + addresses + 4 * i);
    m.set_u32(block + addresses + 4 * i, found.addresses[i]);
  }
  std::memcpy(m.ptr(block + text), found.name.c_str(), found.name.size() + 1);
  return block;
}

// One part of a dotted address: decimal, octal with a leading 0, or
// hexadecimal with 0x. False when it is no number.
bool read_part(const std::string& s, std::size_t& i, u64& value) {
  u32 base = 10;
  if (i < s.size() && s[i] == '0') {
    base = 8;
    if (i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
  }
  const std::size_t start = i;
  value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    u32 digit;
    if (c >= '0' && c <= '9') digit = u32(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = u32(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = u32(c - 'A' + 10);
    else break;
    if (digit >= base) return false;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return false;
  }
  return i > start || base == 8;  // a lone "0" is a number
}

}  // namespace

// inet_addr's text forms: a, a.b, a.b.c and a.b.c.d, the last part filling
// the remaining bytes; INADDR_NONE for anything else.
u32 parse_dotted_address(const std::string& s) {
  u64 parts[4];
  std::size_t count = 0, i = 0;
  while (true) {
    if (count == 4 || !read_part(s, i, parts[count])) return 0xFFFFFFFFu;
    ++count;
    if (i == s.size() || s[i] == ' ') break;
    if (s[i] != '.') return 0xFFFFFFFFu;
    ++i;
  }
  u32 host = 0;
  for (std::size_t p = 0; p + 1 < count; ++p) {
    if (parts[p] > 255) return 0xFFFFFFFFu;
    host |= u32(parts[p]) << (24 - 8 * p);
  }
  const u64 last_limit = count == 1 ? 0xFFFFFFFFu : count == 2 ? 0xFFFFFFu : count == 3 ? 0xFFFFu : 0xFFu;
  if (parts[count - 1] > last_limit) return 0xFFFFFFFFu;
  host |= u32(parts[count - 1]);
  return (host >> 24) | ((host >> 8) & 0xFF00u) | ((host << 8) & 0xFF0000u) | (host << 24);
}

namespace {

u32 inet_addr_(MachineState& m, GuestAddress text) {
  if (text == 0) return 0xFFFFFFFFu;
  return parse_dotted_address(read_guest_bytes(m, text, 64));
}

u32 swap32(MachineState&, u32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }
u32 swap16(MachineState&, u32 v) { return ((v >> 8) & 0xFFu) | ((v & 0xFFu) << 8); }

u32 WSAGetLastError_(MachineState& m) { return socket_table(m).last_error; }

// WSADATA (Winsock 1.1, 400 bytes): versions, description, status, limits.
u32 WSAStartup_(MachineState& m, u32 version, GuestAddress data) {
  SocketTable& table = socket_table(m);
  if (table.refuse_start || !sys::sockets_start()) return table.last_error = kWsaNotReady;
  const u32 major = version & 0xFF, minor = (version >> 8) & 0xFF;
  if (major < 1 || (major == 1 && minor < 1)) return table.last_error = kWsaVersionRefused;
  if (data == 0) return table.last_error = kWsaFault;
  std::memset(m.ptr(data), 0, 400);
  m.set_u16(data + 0, 0x0101);
  m.set_u16(data + 2, 0x0101);
  const char description[] = "Sockets of the host system";
  std::memcpy(m.ptr(data + 4), description, sizeof description);
  const char status[] = "Running";
  std::memcpy(m.ptr(data + 261), status, sizeof status);
  m.set_u16(data + 390, 256);    // iMaxSockets
  m.set_u16(data + 392, 65467);  // iMaxUdpDg
  table.started = true;
  return 0;
}

u32 WSACleanup_(MachineState& m) {
  socket_table(m).started = false;
  return 0;
}

constexpr ImportFunction kWsock32[] = {
    {"#2", stdcall_import<bind_>},
    {"#3", stdcall_import<closesocket_>},
    {"#4", stdcall_import<connect_>},
    {"#8", stdcall_import<swap32>},   // htonl
    {"#9", stdcall_import<swap16>},   // htons
    {"#10", stdcall_import<inet_addr_>},
    {"#12", stdcall_import<ioctlsocket_>},
    {"#14", stdcall_import<swap32>},  // ntohl
    {"#15", stdcall_import<swap16>},  // ntohs
    {"#16", stdcall_import<recv_>},
    {"#17", stdcall_import<recvfrom_>},
    {"#19", stdcall_import<send_>},
    {"#20", stdcall_import<sendto_>},
    {"#21", stdcall_import<setsockopt_>},
    {"#23", stdcall_import<socket_>},
    {"#52", stdcall_import<gethostbyname_>},
    {"#57", stdcall_import<gethostname_>},
    {"#111", stdcall_import<WSAGetLastError_>},
    {"#115", stdcall_import<WSAStartup_>},
    {"#116", stdcall_import<WSACleanup_>},
};

}  // namespace

SocketTable::~SocketTable() {
  for (const auto& [handle, s] : open) sys::socket_close(s);
}

SocketTable& socket_table(MachineState& m) { return host_of(m).sockets.ensure(); }

ImportLibrary wsock32_library() { return {"wsock32.dll", {kWsock32}}; }

}  // namespace host
