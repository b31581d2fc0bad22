// The game's socket library (wsock32, Winsock 1.1, imported by ordinal)
// over the system's IPv4 sockets. Only IPv4 datagram and stream sockets
// exist; an IPX socket is refused as an unsupported family. When the
// system's socket service can't start, WSAStartup refuses as "network not
// ready" and the game stays off the network.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/mod/imports.h"
#include "sys/sockets.h"

namespace host {

inline constexpr std::uint32_t kWsaNotReady = 10091;         // WSASYSNOTREADY
inline constexpr std::uint32_t kWsaVersionRefused = 10092;   // WSAVERNOTSUPPORTED
inline constexpr std::uint32_t kWsaNotStarted = 10093;       // WSANOTINITIALISED
inline constexpr std::uint32_t kWsaFault = 10014;            // WSAEFAULT
inline constexpr std::uint32_t kWsaNotSocket = 10038;        // WSAENOTSOCK
inline constexpr std::uint32_t kWsaBadOption = 10042;        // WSAENOPROTOOPT
inline constexpr std::uint32_t kWsaTypeRefused = 10044;      // WSAESOCKTNOSUPPORT
inline constexpr std::uint32_t kWsaFamilyRefused = 10047;    // WSAEAFNOSUPPORT
inline constexpr std::uint32_t kWsaInvalid = 10022;          // WSAEINVAL
inline constexpr std::uint32_t kWsaSocketError = 0xFFFFFFFFu;  // SOCKET_ERROR and INVALID_SOCKET

// The game's sockets: guest handle -> system socket.
struct SocketTable {
  SocketTable() = default;
  ~SocketTable();
  SocketTable(const SocketTable&) = delete;
  SocketTable& operator=(const SocketTable&) = delete;

  bool started = false;
  std::uint32_t last_error = 0;
  std::uint32_t next_handle = 0x100;
  std::map<std::uint32_t, sys::SocketHandle> open;
  std::uint32_t host_record = 0;  // guest block of the last gethostbyname answer
  // Set by tests to refuse the start-up as a system without sockets would.
  bool refuse_start = false;
};

// The socket table of a run (made on first use).
SocketTable& socket_table(cpu::MachineState& m);

// inet_addr: the address in network byte order, 0xFFFFFFFF for a text
// that is no address.
std::uint32_t parse_dotted_address(const std::string& text);

ImportLibrary wsock32_library();

}  // namespace host
