// A datagram from the network through the engine's receive path and then
// the message readers. Input: a flags byte (relay active, sender is the
// relay, buffer size choice), then the datagram. The receive must fill the
// message within its buffer and set a read count the readers can start
// from; the readers must stay within the message they were given.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/common/core_services.h"
#include "engine/messages/message_buffer.h"
#include "engine/platform/net/net.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

// The socket library's side.
namespace packet_fuzz_doubles {
using namespace guest;
std::string datagram;
std::string sender;  // 16 bytes
bool waiting = false;
GUEST_STDCALL(0x61000000, wsa_get_last_error, u32, ()) { return 10035; }
// recvfrom as Winsock answers it: a datagram longer than the buffer is cut
// and reported as an error.
GUEST_STDCALL(0x61000010, recvfrom, u32, (u32, Ptr data, u32 size, u32, Ptr from, Ptr length)) {
  if (!waiting) return 0xFFFFFFFFu;
  waiting = false;
  std::memcpy(m.ptr(from), sender.data(), 16);
  m.set_i32(length, 16);
  if (datagram.size() > size) {
    std::memcpy(m.ptr(data), datagram.data(), size);
    return 0xFFFFFFFFu;
  }
  std::memcpy(m.ptr(data), datagram.data(), datagram.size());
  return u32(datagram.size());
}
}  // namespace packet_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
namespace doubles = packet_fuzz_doubles;

constexpr Address kMessage = 0x00f00000;
constexpr Address kData = 0x01000000;
constexpr Address kFrom = 0x00f10000;
constexpr u32 kCanary = 64;
constexpr u8 kCanaryByte = 0xc5;

// One machine for the whole run (every input plants what it reads), with
// the socket library's side planted. The engine's own bounded text routines
// answer: the receive path formats addresses with them.
struct PacketMachine : fuzz::EngineMachine {
  PacketMachine() : EngineMachine({.text_routines = false}) {
    m.dispatch_map.insert(0x61000000, doubles::guest_0x61000000);
    m.dispatch_map.insert(0x61000010, doubles::guest_0x61000010);
    m.set_u32(net::kWsaGetLastError.slot, 0x61000000);
    m.set_u32(net::kRecvFrom.slot, 0x61000010);
  }
};

Machine& machine() {
  static PacketMachine f;
  return f.m;
}

std::string sockaddr(u32 address, u16 port) {
  std::string b(16, '\0');
  b[0] = 2;
  std::memcpy(b.data() + 2, &port, 2);
  std::memcpy(b.data() + 4, &address, 4);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  const u8 flags = input.byte();
  doubles::datagram = input.rest();
  if (doubles::datagram.size() > 0x4000) return 0;
  static constexpr i32 capacities[] = {1, 10, 11, 64, 1400, 16384};
  const i32 capacity = capacities[(flags >> 2) % 6];

  Machine& m = machine();
  m.esp = cpu::kInitialEsp;
  m.x87_top = 0;
  const std::string relay = sockaddr(0x0109090Au, 0x3804);
  doubles::sender = flags & 2 ? relay : sockaddr(0x0500000Au, 0x386d);
  doubles::waiting = true;
  std::memcpy(m.ptr(net::kSocksRelayAddress), relay.data(), 16);
  m.set_u32(net::kSocksActive, flags & 1);
  m.set_u32(net::kIpSocket, 0x100);
  m.set_u32(net::kIpxSocket, 0);

  std::memset(m.ptr(kData - kCanary), kCanaryByte, u32(capacity) + 2 * kCanary);
  std::memset(m.ptr(kMessage), 0, MessageBuffer::size);
  set(m, kMessage, MessageBuffer::data, kData);
  set(m, kMessage, MessageBuffer::capacity, capacity);
  std::memset(m.ptr(kFrom), 0, 20);

  try {
    const u32 got = fuzz::balanced_call(m, 0x4597c0, kFrom, kMessage);
    for (u32 i = 0; i < kCanary; ++i) {
      fuzz::check(m.u8(kData - kCanary + i) == kCanaryByte, "the receive wrote before the buffer");
      fuzz::check(m.u8(kData + u32(capacity) + i) == kCanaryByte, "the receive wrote past the buffer");
    }
    if (got == 0) return 0;
    const i32 length = get(m, kMessage, MessageBuffer::size_written);
    const i32 skip = get(m, kMessage, MessageBuffer::read_pos);
    fuzz::check(length >= 0 && length < capacity, "a delivered datagram does not fit its buffer");
    fuzz::check(skip == 0 || (skip == 10 && length >= 10), "a read count the readers can't start from");
    fuzz::check(m.u32(kFrom) == 4, "a datagram from an IP socket with another sender type");
    // The readers over what was delivered: bytes, then texts, to the end.
    for (u32 turn = 0; turn < 64 && get(m, kMessage, MessageBuffer::read_pos) < length; ++turn) {
      if (turn % 3 == 2)
        fuzz::balanced_call(m, 0x4397e0, kMessage);  // text
      else
        fuzz::balanced_call<i32>(m, 0x439720, kMessage);  // byte
    }
    fuzz::check(get(m, kMessage, MessageBuffer::size_written) == length, "a reader changed the message size");
  } catch (const fuzz::EngineError&) {
  }
  return 0;
}
