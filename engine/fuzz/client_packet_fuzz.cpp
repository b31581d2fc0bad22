// What reaches the client from outside: a packet from the network through
// the packet event (out-of-band replies of every kind, sequenced packets on
// an open channel), or a demo file played back through the demo reader.
// Input: a mode byte (bit 0: demo, bits 1-3: the connection state), then
// the packet or the file. The handlers must keep the client's tables within
// their bounds and the guest stack balanced; a damaged demo ends the
// playback or raises the engine error.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/client/client.h"
#include "engine/common/core.h"
#include "engine/common/core_services.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/utilities/byte_order.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace client_fuzz_doubles {
using namespace guest;
using namespace engine;
// The message parser: every message it gets must lie within its buffer.
GUEST_CDECL(0x423d60, parse_server_message, void, (Ptr msg)) {
  const i32 size = get(m, msg, MessageBuffer::size_written), capacity = get(m, msg, MessageBuffer::capacity);
  fuzz::check(size >= 0 && size <= capacity, "a message handed to the parser does not fit its buffer");
  fuzz::check(get(m, msg, MessageBuffer::read_pos) <= size, "a message handed to the parser is read past its end");
}
// Neighbours the client reaches that have nothing to add here.
GUEST_CDECL(0x41e890, write_packet, void, ()) { (void)m; }
GUEST_CDECL(0x43edd0, stop_sounds, void, (i32)) { (void)m; }
GUEST_CDECL(0x40d690, clear_fade, void, ()) { (void)m; }
GUEST_CDECL(0x40ac50, hide_widget, void, ()) { (void)m; }
GUEST_CDECL(0x458810, unload_cgame, void, ()) { (void)m; }
GUEST_CDECL(0x459980, send_packet, void, (i32, Ptr, NetAddressValue)) { (void)m; }
GUEST_CDECL(0x41ce60, shutdown_cgame, void, ()) { (void)m; }
// The console's variables: stores go nowhere, every value is 0 or empty.
GUEST_CDECL(0x42f2a0, cvar_store_text, Ptr, (Ptr, Ptr)) { return (void)m, 0; }
GUEST_CDECL(0x42ed60, cvar_float_of, double, (Ptr)) { return (void)m, 0.0; }
GUEST_CDECL(0x42ed80, cvar_text_of, Ptr, (Ptr)) { return (void)m, 0x500a98; }
}  // namespace client_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
namespace doubles = client_fuzz_doubles;

constexpr Address kMessage = 0x00f00000;
constexpr Address kData = 0x01000000;
constexpr Address kFrom = 0x00f10000;
constexpr Address kRunning = 0x00f20000;
constexpr u32 kMaxPacket = 0x4000;

struct ClientMachine : fuzz::EngineMachine {
  ClientMachine() {
    for (const auto& [at, entry] : std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
             {0x423d60, doubles::guest_0x423d60},
             {0x41e890, doubles::guest_0x41e890},
             {0x43edd0, doubles::guest_0x43edd0},
             {0x40d690, doubles::guest_0x40d690},
             {0x40ac50, doubles::guest_0x40ac50},
             {0x458810, doubles::guest_0x458810},
             {0x459980, doubles::guest_0x459980},
             {0x41ce60, doubles::guest_0x41ce60},
             {0x42f2a0, doubles::guest_0x42f2a0},
             {0x42ed60, doubles::guest_0x42ed60},
             {0x42ed80, doubles::guest_0x42ed80}})
      m.dispatch_map.insert(at, entry);
    for (const auto& [at, text] : std::initializer_list<std::pair<Address, const char*>>{
             {0x4e28ec, "challengeResponse"}, {0x4e28a8, "connectResponse"}, {0x4e27ec, "infoResponse"},
             {0x4e27e4, "disconnect"},        {0x4e27d4, "echo"},            {0x4e27cc, "updateResponse"},
             {0x4e27c4, "print"},             {0x4e27b0, "getserversResponse"},
             {0x4e26c0, "protocol"},          {0x4e2394, "challenge"},       {0x4e2df8, "nettype"},
             {0x4e233c, "localhost"},         {0x4eb28c, "%i.%i.%i.%i:%i"}, {0x4e0808, ":"},
             {0x4e21b4, "demos/%s.dem"},      {0x4e22e4, "demos/%s"},        {0x4e22f0, ".dem"},
             {0x4e2420, "demo"}})
      std::memcpy(m.ptr(at), text, std::strlen(text) + 1);
    fuzz::balanced_call(m, byteorder_init().address);
    // The client runs: leaving a server or a demo clears the records.
    m.set_u32(kCvarClientRunning, kRunning);
    m.set_i32(kRunning + kCvarInteger, 1);
  }
};

ClientMachine& client() {
  static ClientMachine f;
  return f;
}

void fresh_client(Machine& m, i32 state) {
  std::memset(m.ptr(kClientConnection), 0, kClientConnectionSize);
  std::memset(m.ptr(kClientGameStateRecord), 0, kClientGameStateRecordSize);
  std::memset(m.ptr(kClientLocalServers), 0, 20 * kLocalServerSlots);
  std::memset(m.ptr(kClientPingTable), 0, 1052 * kPingSlots);
  m.set_i32(kClientLocalServerCount, 0);
  m.set_i32(kServerListCount, 0);
  m.set_i32(kClientConnectionState, state);
}

void check_tables(const Machine& m) {
  const i32 servers = m.i32(kServerListCount);
  fuzz::check(servers >= -1 && servers <= i32(kServerListSlots), "the server list count left its range");
  fuzz::check(u32(m.i32(kClientLocalServerCount)) <= kLocalServerSlots, "the local server count left its range");
  bool terminated = false;
  for (u32 i = 0; i < 256 && !terminated; ++i) terminated = m.u8(kClientServerMessage + i) == 0;
  fuzz::check(terminated, "the server's print text runs past its field");
  for (u32 i = 0; i < kPingSlots; ++i) {
    bool info_ends = false;
    for (u32 k = 0; k < 1024 && !info_ends; ++k) info_ends = m.u8(ping_entry(i) + 0x1c + k) == 0;
    fuzz::check(info_ends, "a ping entry's text runs past its field");
  }
}

void packet(Machine& m, i32 state, const std::string& bytes) {
  fresh_client(m, state);
  // An open channel to a server on the loopback, as after the connect reply.
  std::memset(m.ptr(kFrom), 0, 20);
  m.set_u32(kFrom, kAddressLoopback);
  fuzz::balanced_call(m, channel_open().address, u32(0), kClientChannel, NetAddressValue{kFrom}, u32(1));
  std::memcpy(m.ptr(kClientServerAddress), m.ptr(kFrom), 20);
  const u32 capacity = u32(bytes.size()) + 16;
  std::memcpy(m.ptr(kData), bytes.data(), bytes.size());
  std::memset(m.ptr(kMessage), 0, MessageBuffer::size);
  set(m, kMessage, MessageBuffer::data, kData);
  set(m, kMessage, MessageBuffer::capacity, i32(capacity));
  set(m, kMessage, MessageBuffer::size_written, i32(bytes.size()));
  fuzz::balanced_call(m, client_packet_event().address, NetAddressValue{kFrom}, kMessage);
  check_tables(m);
}

void demo(Machine& m, fuzz::EngineMachine& f, const std::string& file) {
  fresh_client(m, kDisconnected);
  f.files["demos/fuzz.dem"] = file;
  const char line[] = "demo fuzz";
  std::memcpy(m.ptr(kData), line, sizeof line);
  fuzz::balanced_call(m, 0x42cc30, kData);  // the command line
  fuzz::balanced_call(m, demo_play_command().address);
  // Feed the rest as the time update would, until the playback ends.
  for (int turn = 0; turn < 4096 && m.i32(kClientDemoPlaying) != 0; ++turn)
    fuzz::balanced_call(m, demo_next_message().address);
  fuzz::check(m.i32(kClientDemoPlaying) == 0, "a finite demo did not end");
  fuzz::check(m.i32(kDemoFile) == 0, "an ended playback kept its file");
  f.open_files.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  const u8 mode = input.byte();
  const std::string rest = input.rest();
  if (rest.size() > kMaxPacket * 4) return 0;
  ClientMachine& f = client();
  Machine& m = f.m;
  m.esp = cpu::kInitialEsp;
  m.x87_top = 0;
  try {
    if (mode & 1)
      demo(m, f, rest);
    else if (rest.size() <= kMaxPacket)
      packet(m, i32((mode >> 1) & 7) + 1, rest);
  } catch (const fuzz::EngineError&) {
  }
  return 0;
}
