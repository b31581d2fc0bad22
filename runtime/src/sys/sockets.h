// IPv4 sockets of the host system for the game's socket library: datagram
// and stream sockets, host names and name look-up. Addresses and ports are
// in network byte order as the game keeps them; failures give Winsock's
// error codes, whatever the system, since those are what the game tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Winsock error codes the game tells apart.
inline constexpr int kSocketWouldBlock = 10035;         // WSAEWOULDBLOCK
inline constexpr int kSocketMessageTooLong = 10040;     // WSAEMSGSIZE
inline constexpr int kSocketFamilyNotSupported = 10047;  // WSAEAFNOSUPPORT
inline constexpr int kSocketAddressInUse = 10048;       // WSAEADDRINUSE
inline constexpr int kSocketAddressNotAvailable = 10049;  // WSAEADDRNOTAVAIL
inline constexpr int kSocketConnectionReset = 10054;    // WSAECONNRESET
inline constexpr int kSocketNotSocket = 10038;          // WSAENOTSOCK
inline constexpr int kSocketInvalidArgument = 10022;    // WSAEINVAL
inline constexpr int kSocketHostNotFound = 11001;       // WSAHOST_NOT_FOUND

struct Ipv4Endpoint {
  std::uint32_t address = 0;  // network byte order
  std::uint16_t port = 0;     // network byte order
};

// Starts the system's socket service once per process; false when the
// system has none to give.
bool sockets_start();

// The Winsock code of the last failure of a call below on this thread.
int socket_error();

// kind 1 stream (TCP), 2 datagram (UDP). kNoSocket on failure.
SocketHandle socket_open(int kind);
bool socket_set_nonblocking(SocketHandle s);
bool socket_set_broadcast(SocketHandle s);
bool socket_bind(SocketHandle s, Ipv4Endpoint local);
bool socket_connect(SocketHandle s, Ipv4Endpoint remote);
// Bytes sent or received, -1 on failure. A datagram longer than `size` is
// cut to `size` bytes and the failure is kSocketMessageTooLong, as on
// Windows; a refused earlier datagram is kSocketConnectionReset.
long socket_send_to(SocketHandle s, const void* data, std::size_t size, Ipv4Endpoint to);
long socket_receive_from(SocketHandle s, void* data, std::size_t size, Ipv4Endpoint& from);
long socket_send(SocketHandle s, const void* data, std::size_t size);
long socket_receive(SocketHandle s, void* data, std::size_t size);
void socket_close(SocketHandle s);

// This machine's host name; false on failure.
bool local_host_name(std::string& name);

struct HostAddresses {
  std::string name;                      // the canonical name
  std::vector<std::uint32_t> addresses;  // IPv4, network byte order
};
// The IPv4 addresses of a host name; false when it has none.
bool resolve_host(const std::string& name, HostAddresses& out);

}  // namespace sys
