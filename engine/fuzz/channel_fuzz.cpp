// The packet channel's acceptance and fragment reassembly over packets from
// the network, and the network layer's handling of outside texts (address
// texts, and texts sent back in connectionless packets over the loopback).
// Input: a settings byte, then packets, each a 16-bit length and its bytes.
// Properties: nothing is written outside the channel record, the message
// buffer and the loopback slots; a whole message lies inside the caller's
// buffer; the gathered fragment length stays within its buffer.
#include <cstring>
#include <string>

#include "engine/network/network.h"
#include "engine_fuzz_machine.h"
#include "engine/fuzz/guard_bytes.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;

constexpr Address kChannel = 0x01000000;
constexpr Address kMessage = 0x00f00000;
constexpr Address kData = 0x00f10000;
constexpr Address kRemote = 0x00f00100;
constexpr Address kText = 0x00e00000;
constexpr Address kVariables = 0x00d00000;
constexpr u32 kGuard = 256;
constexpr u8 kGuardByte = 0xa5;

constexpr fuzz::GuardBytes kGuards{kGuard, kGuardByte};
void arm(Machine& m, Address at, u32 size) { kGuards.arm(m, at, size); }
void check_guards(const Machine& m, Address at, u32 size, const char* what) { kGuards.check(m, at, size, what); }

void plant_engine_data(Machine& m, u8 settings) {
  static constexpr std::pair<Address, const char*> texts[] = {
      {0x4eb29c, "nil"}, {0x4eb2a0, "loopback"}, {0x4eb28c, "%i.%i.%i.%i:%i"}, {0x4e233c, "localhost"},
      {0x4e0808, ":"}, {0x4eb154, "%s bad\n"}, {0x4eb170, "%s long %i\n"}, {0x4eb198, "%s gap %i\n"},
      {0x4eb1b8, "%s drop %i %i\n"}, {0x4eb1d8, "%s stale %i %i\n"}, {0x4eb1fc, "%s %i %i\n"},
      {0x4eb210, "%s %i %i %i %i\n"}, {0x4eb2d0, "%i\n"}, {0x4eb144, "long"}};
  for (const auto& [at, text] : texts) std::memcpy(m.ptr(at), text, std::strlen(text) + 1);
  std::memcpy(m.ptr(kText), "client\0server", 14);
  m.set_u32(0x4eb0d4, kText);
  m.set_u32(0x4eb0d8, kText + 7);
  // The console variables' records: packet print, drop print, port id.
  for (u32 i = 0; i < 3; ++i) {
    std::memset(m.ptr(kVariables + 64 * i), 0, 40);
    m.set_u32(std::array<Address, 3>{kPacketPrintVariable, kDropPrintVariable, kPortIdVariable}[i], kVariables + 64 * i);
  }
  m.set_i32(kVariables + 32, settings & 2 ? 1 : 0);
  m.set_i32(kVariables + 64 + 32, settings & 4 ? 1 : 0);
}

void accept_packets(fuzz::EngineMachine& f, fuzz::Input& input, bool scramble_first, i32 capacity) {
  Machine& m = f.m;
  while (input.left() > 0) {
    const u32 length = (input.byte() | (input.byte() << 8)) % (kPacketBufferSize + 1);
    const std::string packet = input.bytes(length);
    arm(m, kData, u32(capacity));
    std::memcpy(m.ptr(kData), packet.data(), packet.size());
    std::memset(m.ptr(kMessage), 0, 28);
    m.set_u32(kMessage + 8, kData);
    m.set_i32(kMessage + 12, capacity);
    m.set_i32(kMessage + 16, i32(packet.size()));
    // Packets as the peer scrambled them reach the reassembly more often.
    if (scramble_first) f.call<void>(0x43b040, kMessage);
    const u32 whole = f.call(0x43b160, kChannel, kMessage);
    const i32 size = m.i32(kMessage + 16), read_pos = m.i32(kMessage + 20);
    if (whole == 1) {
      fuzz::check(size >= 0 && size <= capacity, "a whole message larger than its buffer");
      fuzz::check(read_pos >= 0 && read_pos <= size, "a whole message read from outside itself");
    }
    const i32 gathered = get(m, kChannel, PacketChannel::fragment_length);
    fuzz::check(gathered >= 0 && gathered <= kFragmentBufferSize, "the gathered fragments overran their buffer");
    check_guards(m, kData, u32(capacity), "a write outside the message buffer");
    check_guards(m, kChannel, PacketChannel::size, "a write outside the channel");
    fuzz::check(m.u32(kMessage + 8) == kData && m.i32(kMessage + 12) == capacity, "the buffer record was changed");
  }
}

// An address text and a connectionless reply built from it, over the loopback.
void outside_text(fuzz::EngineMachine& f, const std::string& text) {
  Machine& m = f.m;
  std::memcpy(m.ptr(kText + 64), text.data(), text.size());
  m.set_u8(kText + 64 + u32(text.size()), 0);
  arm(m, kRemote, 20);
  const u32 parsed = f.call(0x43ba40, kText + 64, kRemote);
  const u32 type = m.u32(kRemote);
  fuzz::check(parsed == 0 ? type == kAddressBad : type == kAddressLoopback || type == kAddressIp,
              "a parsed address of the wrong type");
  check_guards(m, kRemote, 20, "a write outside the parsed address");
  f.call(0x43b630, NetAddressValue{kRemote});

  const Address queue = loopback_queue(0);
  arm(m, queue, kLoopbackQueueSize);
  std::memset(m.ptr(kRemote), 0, 20);
  m.set_u32(kRemote, kAddressLoopback);
  std::memcpy(m.ptr(kText + 0x2000), "%s", 3);
  m.set_u32(kText + 0x2010, kText + 64);
  f.call<void>(0x43b9c0, 1u, NetAddressValue{kRemote}, kText + 0x2000, kText + 64);
  check_guards(m, queue, kLoopbackQueueSize, "a write outside the loopback queue");
  std::memset(m.ptr(kMessage), 0, 28);
  m.set_u32(kMessage + 8, kData);
  m.set_i32(kMessage + 12, kDatagramBufferSize);
  if (f.call(0x43b810, 0u, kRemote, kMessage) == 1) {
    const i32 size = m.i32(kMessage + 16);
    fuzz::check(size == i32(text.size()) + 4 && text.size() + 4 <= kLoopbackPacketMax,
                "a loopback packet that isn't the text sent");
    fuzz::check(std::memcmp(m.ptr(kData + 4), text.data(), text.size()) == 0, "the text arrived changed");
  } else {
    fuzz::check(text.size() + 4 > kLoopbackPacketMax, "a short text was not delivered");
  }
  m.set_i32(queue + kLoopbackGet, 0);
  m.set_i32(queue + kLoopbackSend, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  fuzz::EngineMachine f;
  Machine& m = f.m;
  const u8 settings = input.byte();
  plant_engine_data(m, settings);
  try {
    if (settings & 0x80) {
      outside_text(f, input.text_until('\0').substr(0, 2000));
      return 0;
    }
    std::memset(m.ptr(kRemote), 0, 20);
    m.set_u32(kRemote, kAddressLoopback);
    arm(m, kChannel, PacketChannel::size);
    f.call<void>(0x43ade0, u32(settings & 1), kChannel, NetAddressValue{kRemote}, 7u);
    const i32 capacity = settings & 8 ? 3000 : i32(kDatagramBufferSize);
    accept_packets(f, input, (settings & 0x10) != 0, capacity);
  } catch (const fuzz::EngineError&) {
  }
  return 0;
}
