// Tests of the engine's sockets: a scripted socket library planted behind
// the import slots, recording every call, and the engine texts the layer
// prints at their addresses.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/net/net.h"
#include "../network/network_fixture.h"

namespace engine::testing {

struct Datagram {
  std::string bytes;
  std::string address;  // the sockaddr's 16 bytes
};

struct SocketCall {
  std::string name;
  std::vector<u32> args;
};

// What the scripted socket library answers and what it was asked.
struct FakeWinsock {
  u32 startup_result = 0;
  u32 last_error = 0;
  u32 next_socket = 0x100;
  std::map<u32, u32> refuse;  // function thunk -> error code for its next call
  std::map<u32, std::deque<Datagram>> waiting;  // per socket
  std::deque<std::string> replies;              // recv answers of the control connection
  std::vector<Datagram> sent_to;
  std::vector<std::string> sent;                // send on the control connection
  std::vector<SocketCall> calls;
  std::vector<u32> closed;
  std::vector<std::pair<std::string, float>> stored;  // cvar_store_number
  std::map<std::string, std::vector<u32>> hosts;  // name -> IPv4 addresses (network order)
  std::string host_name = "testhost";
  u16 host_family = 2;
  std::vector<std::string> host_aliases;
  u32 calls_of(const std::string& name) const;
};

class NetTest : public NetworkTest {
 protected:
  NetTest();
  ~NetTest() override;

 public:
  FakeWinsock winsock;

  // A sockaddr_in (network-order address and port) in scratch.
  Ptr sockaddr_in(u32 address, u16 port);
  static std::string sockaddr_bytes(u32 address, u16 port);
  // Plants the SOCKS relay as set up and active.
  void activate_relay(u32 address, u16 port);
  void plant_variable_text(Address global, const std::string& text);

  static NetTest* current;

 protected:
};

inline constexpr u32 kIp(u8 a, u8 b, u8 c, u8 d) { return u32(a) | u32(b) << 8 | u32(c) << 16 | u32(d) << 24; }
inline constexpr u16 kPort(u16 host_order) { return u16(host_order >> 8 | host_order << 8); }

}  // namespace engine::testing
