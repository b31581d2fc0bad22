#include "sys/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace sys {

namespace {

thread_local int last_error = 0;

template <class R>
R failed(R result) {
  last_error = ::WSAGetLastError();
  return result;
}

SOCKET sock(SocketHandle s) { return static_cast<SOCKET>(s); }

sockaddr_in to_sockaddr(Ipv4Endpoint e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = e.port;
  a.sin_addr.s_addr = e.address;
  return a;
}

}  // namespace

bool sockets_start() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

int socket_error() { return last_error; }

SocketHandle socket_open(int kind) {
  const SOCKET s = ::socket(AF_INET, kind == 1 ? SOCK_STREAM : SOCK_DGRAM, kind == 1 ? IPPROTO_TCP : IPPROTO_UDP);
  if (s == INVALID_SOCKET) return failed(kNoSocket);
  // Handles are never inherited by programs started later.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return static_cast<SocketHandle>(s);
}

bool socket_set_nonblocking(SocketHandle s) {
  u_long on = 1;
  if (::ioctlsocket(sock(s), FIONBIO, &on) == SOCKET_ERROR) return failed(false);
  return true;
}

bool socket_set_broadcast(SocketHandle s) {
  const BOOL on = TRUE;
  if (::setsockopt(sock(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == SOCKET_ERROR)
    return failed(false);
  return true;
}

bool socket_bind(SocketHandle s, Ipv4Endpoint local) {
  const sockaddr_in a = to_sockaddr(local);
  if (::bind(sock(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == SOCKET_ERROR) return failed(false);
  return true;
}

bool socket_connect(SocketHandle s, Ipv4Endpoint remote) {
  const sockaddr_in a = to_sockaddr(remote);
  if (::connect(sock(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == SOCKET_ERROR) return failed(false);
  return true;
}

long socket_send_to(SocketHandle s, const void* data, std::size_t size, Ipv4Endpoint to) {
  const sockaddr_in a = to_sockaddr(to);
  const int n = ::sendto(sock(s), static_cast<const char*>(data), static_cast<int>(size), 0,
                         reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (n == SOCKET_ERROR) return failed(-1L);
  return n;
}

long socket_receive_from(SocketHandle s, void* data, std::size_t size, Ipv4Endpoint& from) {
  sockaddr_in a{};
  int length = sizeof a;
  const int n = ::recvfrom(sock(s), static_cast<char*>(data), static_cast<int>(size), 0,
                           reinterpret_cast<sockaddr*>(&a), &length);
  from.address = a.sin_addr.s_addr;
  from.port = a.sin_port;
  if (n == SOCKET_ERROR) return failed(-1L);
  return n;
}

long socket_send(SocketHandle s, const void* data, std::size_t size) {
  const int n = ::send(sock(s), static_cast<const char*>(data), static_cast<int>(size), 0);
  if (n == SOCKET_ERROR) return failed(-1L);
  return n;
}

long socket_receive(SocketHandle s, void* data, std::size_t size) {
  const int n = ::recv(sock(s), static_cast<char*>(data), static_cast<int>(size), 0);
  if (n == SOCKET_ERROR) return failed(-1L);
  return n;
}

void socket_close(SocketHandle s) { ::closesocket(sock(s)); }

bool local_host_name(std::string& name) {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) == SOCKET_ERROR) return failed(false);
  name = buffer;
  return true;
}

bool resolve_host(const std::string& name, HostAddresses& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
    last_error = kSocketHostNotFound;
    return false;
  }
  out = {};
  out.name = list->ai_canonname ? list->ai_canonname : name;
  for (const addrinfo* i = list; i != nullptr; i = i->ai_next) {
    const std::uint32_t a = reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (std::uint32_t b : out.addresses) seen = seen || a == b;
    if (!seen) out.addresses.push_back(a);
  }
  ::freeaddrinfo(list);
  return !out.addresses.empty();
}

}  // namespace sys
