#include "sys/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sys {

namespace {

thread_local int last_error = 0;

int winsock_code(int e) {
  switch (e) {
    case EWOULDBLOCK: return kSocketWouldBlock;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN: return kSocketWouldBlock;
#endif
    case EINPROGRESS: return 10036;  // WSAEINPROGRESS
    case EBADF:
    case ENOTSOCK: return kSocketNotSocket;
    case EMSGSIZE: return kSocketMessageTooLong;
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT: return kSocketFamilyNotSupported;
    case EADDRINUSE: return kSocketAddressInUse;
    case EADDRNOTAVAIL: return kSocketAddressNotAvailable;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case ECONNREFUSED: return kSocketConnectionReset;  // a refused datagram, as Windows reports it
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ETIMEDOUT: return 10060;
    case EHOSTUNREACH: return 10065;
    case EACCES:
    case EPERM: return 10013;
    case EMFILE:
    case ENFILE: return 10024;
    default: return kSocketInvalidArgument;
  }
}

template <class R>
R failed(R result) {
  last_error = winsock_code(errno);
  return result;
}

int fd(SocketHandle s) { return static_cast<int>(s); }

sockaddr_in to_sockaddr(Ipv4Endpoint e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = e.port;
  a.sin_addr.s_addr = e.address;
  return a;
}

}  // namespace

bool sockets_start() { return true; }

int socket_error() { return last_error; }

SocketHandle socket_open(int kind) {
  const int type = kind == 1 ? SOCK_STREAM : SOCK_DGRAM;
  const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, kind == 1 ? IPPROTO_TCP : IPPROTO_UDP);
  if (s < 0) return failed(kNoSocket);
  return s;
}

bool socket_set_nonblocking(SocketHandle s) {
  const int flags = ::fcntl(fd(s), F_GETFL);
  if (flags < 0 || ::fcntl(fd(s), F_SETFL, flags | O_NONBLOCK) < 0) return failed(false);
  return true;
}

bool socket_set_broadcast(SocketHandle s) {
  const int on = 1;
  if (::setsockopt(fd(s), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) return failed(false);
  return true;
}

bool socket_bind(SocketHandle s, Ipv4Endpoint local) {
  const sockaddr_in a = to_sockaddr(local);
  if (::bind(fd(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) return failed(false);
  return true;
}

bool socket_connect(SocketHandle s, Ipv4Endpoint remote) {
  const sockaddr_in a = to_sockaddr(remote);
  if (::connect(fd(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) return failed(false);
  return true;
}

long socket_send_to(SocketHandle s, const void* data, std::size_t size, Ipv4Endpoint to) {
  const sockaddr_in a = to_sockaddr(to);
  const ssize_t n = ::sendto(fd(s), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (n < 0) return failed(-1L);
  return static_cast<long>(n);
}

long socket_receive_from(SocketHandle s, void* data, std::size_t size, Ipv4Endpoint& from) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  const ssize_t n = ::recvfrom(fd(s), data, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
  if (n < 0) return failed(-1L);
  from.address = a.sin_addr.s_addr;
  from.port = a.sin_port;
  if (static_cast<std::size_t>(n) > size) {
    last_error = kSocketMessageTooLong;
    return -1;
  }
  return static_cast<long>(n);
}

long socket_send(SocketHandle s, const void* data, std::size_t size) {
  const ssize_t n = ::send(fd(s), data, size, MSG_NOSIGNAL);
  if (n < 0) return failed(-1L);
  return static_cast<long>(n);
}

long socket_receive(SocketHandle s, void* data, std::size_t size) {
  const ssize_t n = ::recv(fd(s), data, size, 0);
  if (n < 0) return failed(-1L);
  return static_cast<long>(n);
}

void socket_close(SocketHandle s) { ::close(fd(s)); }

bool local_host_name(std::string& name) {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) < 0) return failed(false);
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
