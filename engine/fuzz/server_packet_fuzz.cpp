// Packets from outside to the server: out-of-band requests and sequenced
// packets of two clients (one over the loopback, one on the network) and of
// strangers. Input: a settings byte (sender, a matching channel header, the
// peer's scrambling), then the packet. Properties: the client slots stay in
// their states and their acknowledgements within the commands kept, and
// nothing is written outside the message buffer and the client array.
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/core_services.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/server/server.h"
#include "engine_fuzz_machine.h"
#include "engine/fuzz/guard_bytes.h"
#include "support/fuzz_support.h"

namespace server_fuzz_doubles {

using namespace guest;

constexpr Address kArguments = 0x00e40000;  // 16 texts of 1,024 bytes
constexpr Address kEmpty = 0x00e3ff00;
constexpr u32 kMostArguments = 16;
std::vector<std::string> arguments;

void store_arguments(Machine& m) {
  for (u32 i = 0; i < kMostArguments; ++i) {
    const std::string& s = i < arguments.size() ? arguments[i] : std::string();
    const std::size_t n = std::min<std::size_t>(s.size(), 1023);
    std::memcpy(m.ptr(kArguments + 1024 * i), s.data(), n);
    m.set_u8(kArguments + 1024 * i + u32(n), 0);
  }
}

// The game library answers yes to everything.
GUEST_CDECL(0x00c31000, game_entry, u32, ()) { return 0; }
GUEST_CDECL(0x42cc30, command_split_line, void, (Ptr text)) {
  arguments.clear();
  std::string word;
  for (u32 i = 0; i < 4096; ++i) {
    const u8 c = m.u8(text + i);
    if (c == 0 || c == ' ' || c == '\n') {
      if (!word.empty() && arguments.size() < kMostArguments) arguments.push_back(word);
      word.clear();
      if (c == 0) break;
    } else {
      word.push_back(char(c));
    }
  }
  store_arguments(m);
}
GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return i32(arguments.size()); }
GUEST_CDECL(0x42cb60, command_argument, Ptr, (i32 i)) {
  return i >= 0 && u32(i) < arguments.size() ? kArguments + 1024 * u32(i) : kEmpty;
}
GUEST_CDECL(0x42cb80, command_arguments_joined, Ptr, ()) { return kEmpty; }
GUEST_CDECL(0x42ed60, cvar_float_of, double, (Ptr)) { return 1.0; }
GUEST_CDECL(0x42fad0, cvar_collect_info_string, Ptr, (i32)) { return kEmpty; }
GUEST_CDECL(0x42f2a0, cvar_store_text, void, (Ptr, Ptr)) {}
GUEST_CDECL(0x42cec0, command_run_line, void, (Ptr)) {}
GUEST_CDECL(0x42d0a0, print_redirect_begin, void, (Ptr, i32, Ptr)) {}
GUEST_CDECL(0x42d0d0, print_redirect_end, void, ()) {}
GUEST_CDECL(0x459ac0, net_address_is_local_network, u32, (ByValue<20> a)) { return m.u32(a) == 2 ? 1 : 0; }
GUEST_CDECL(0x43d610, string_format_rotating, Ptr, (Ptr, VarArgs)) { return kEmpty; }

}  // namespace server_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;

constexpr Address kMessage = 0x00f00000;
constexpr Address kData = 0x00f10000;
constexpr Address kSender = 0x00f00100;
constexpr Address kVariables = 0x00d00000;
constexpr Address kClients = 0x02000000;
constexpr Address kEntities = 0x03000000;
constexpr Address kGameClients = 0x03100000;
constexpr Address kExports = 0x00c32000;
constexpr i32 kSlots = 2;
constexpr u32 kGuard = 256;
constexpr u8 kGuardByte = 0xa5;
constexpr i32 kCapacity = 16384;

constexpr fuzz::GuardBytes kGuards{kGuard, kGuardByte};
void arm(Machine& m, Address at, u32 size) { kGuards.arm(m, at, size); }
void check_guards(const Machine& m, Address at, u32 size, const char* what) { kGuards.check(m, at, size, what); }

void text(Machine& m, Address at, const char* s) { std::memcpy(m.ptr(at), s, std::strlen(s) + 1); }

Ptr variable(Machine& m, Address kept_at, i32 value, const char* value_text) {
  static u32 next = 0;
  const Ptr record = kVariables + 128 * (next++ % 64);
  std::memset(m.ptr(record), 0, 128);
  text(m, record + 64, value_text);
  m.set_u32(record + 4, record + 64);
  m.set_i32(record + 32, value);
  m.set_f32(record + 28, float(value));
  m.set_u32(kept_at, record);
  return record;
}

void address(Machine& m, Ptr at, u32 type, u8 last, u16 port) {
  std::memset(m.ptr(at), 0, 20);
  m.set_u32(at, type);
  if (type == kAddressIp) {
    m.set_u8(at + 4, 10);
    m.set_u8(at + 7, last);
  }
  m.set_u16(at + 18, port);
}

void set_up_server(fuzz::EngineMachine& f) {
  Machine& m = f.m;
  namespace d = server_fuzz_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x00c31000, d::guest_0x00c31000}, {0x42cc30, d::guest_0x42cc30}, {0x42cb50, d::guest_0x42cb50},
      {0x42cb60, d::guest_0x42cb60},     {0x42cb80, d::guest_0x42cb80}, {0x42ed60, d::guest_0x42ed60},
      {0x42fad0, d::guest_0x42fad0},     {0x42f2a0, d::guest_0x42f2a0}, {0x42cec0, d::guest_0x42cec0},
      {0x42d0a0, d::guest_0x42d0a0},     {0x42d0d0, d::guest_0x42d0d0}, {0x459ac0, d::guest_0x459ac0},
      {0x43d610, d::guest_0x43d610},
  };
  for (const auto& [at, function] : doubles) m.dispatch_map.insert(at, function);
  m.set_u8(d::kEmpty, 0);
  for (const auto& [at, s] : std::initializer_list<std::pair<Address, const char*>>{
           {0x4eb2a0, "loopback"}, {0x4eb28c, "%i.%i.%i.%i:%i"}, {0x4e233c, "localhost"}, {0x4e0808, ":"},
           {0x4ed864, "getstatus"}, {0x4ed85c, "getinfo"}, {0x4e2698, "getchallenge"}, {0x4e2abc, "connect"},
           {0x4e2a88, "rcon"}, {0x4e11f4, "disconnect"}, {0x4e26c0, "protocol"}, {0x4e26b8, "qport"},
           {0x4e2394, "challenge"}, {0x4e2b60, "password"}, {0x4ecfc4, "ip"}, {0x4dee14, "name"},
           {0x4e2b78, "rate"}, {0x4e2b6c, "snaps"}, {0x4ed768, "statusResponse\n%s\n%s"},
           {0x4ed780, "%i \"%s\"\n"}, {0x4e23a0, "%i"}, {0x4ecf84, "print %s"}}) {
    text(m, at, s);
  }
  // The engine's client commands.
  text(m, 0x00e3fe00, "disconnect");
  text(m, 0x00e3fe20, "userinfo");
  const u32 table[] = {0x00e3fe00, 0x443d80, 0x00e3fe20, 0x443ed0, 0, 0};
  std::memcpy(m.ptr(0x4ecd98), table, sizeof table);

  for (Address at : {kPacketPrintVariable, kDropPrintVariable, kPortIdVariable}) variable(m, at, 0, "");
  variable(m, server_cvar::max_clients, kSlots, "2");
  variable(m, server_cvar::remote_password, 0, "pw");
  variable(m, server_cvar::private_password, 0, "");
  variable(m, server_cvar::private_clients, 0, "0");
  variable(m, server_cvar::reconnect_limit, 3, "3");
  variable(m, server_cvar::flood_protect, 1, "1");
  variable(m, server_cvar::frame_rate, 20, "20");
  variable(m, server_cvar::name, 0, "fuzz");
  variable(m, server_cvar::map_name, 0, "test");
  variable(m, kCvarDeveloper, 2, "2");

  std::memset(m.ptr(kExports), 0, 0x68);
  m.set_i32(kExports, 4);
  for (u32 offset = 4; offset < 0x64; offset += 4) m.set_u32(kExports + offset, 0x00c31000);
  m.set_u32(kGameExports, kExports);

  std::memset(m.ptr(kServerLevel), 0, ServerLevel::size);
  m.set_i32(kServerState, kLevelRunning);
  set(m, kServerLevel, ServerLevel::id, 1000);
  set(m, kServerLevel, ServerLevel::previous_id, 900);
  for (i32 i = 0; i < kConfigStringCount; ++i) m.set_u32(kConfigStrings + 4 * u32(i), server_fuzz_doubles::kEmpty);
  std::memset(m.ptr(kEntities), 0, 708 * 16);
  for (i32 n = 0; n < 16; ++n) set(m, server_entity(n), ServerEntity::baseline_number, -1);
  set(m, kServerLevel, ServerLevel::game_entities, kEntities);
  set(m, kServerLevel, ServerLevel::game_entity_size, 708);
  set(m, kServerLevel, ServerLevel::game_entity_count, 16);
  set(m, kServerLevel, ServerLevel::game_clients, kGameClients);
  set(m, kServerLevel, ServerLevel::game_client_size, 2112);

  std::memset(m.ptr(kServerStatic), 0, ServerStatic::size);
  m.set_i32(kServerTime, 5000);
  m.set_u32(kServerClients, kClients);
  arm(m, kClients, ServerClient::size * kSlots);
  std::memset(m.ptr(kClients), 0, ServerClient::size * kSlots);
  // Slot 0 connected over the loopback, slot 1 in the game from the network.
  address(m, kSender, kAddressLoopback, 0, 0);
  f.call<void>(0x43ade0, 1u, kClients + ServerClient::channel, ByValue<20>{kSender}, 7u);
  set(m, kClients, ServerClient::state, kClientConnected);
  set(m, kClients, ServerClient::game_state_message, -1);
  const Ptr second = kClients + ServerClient::size;
  address(m, kSender, kAddressIp, 5, 0x1234);
  f.call<void>(0x43ade0, 1u, second + ServerClient::channel, ByValue<20>{kSender}, 9u);
  set(m, second, ServerClient::state, kClientActive);
  set(m, second, ServerClient::game_entity, kEntities + 708);
  set(m, second, ServerClient::rate, 25000);
  set(m, second, ServerClient::reliable_sequence, 70);
  set(m, second, ServerClient::reliable_acknowledge, 60);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  const u8 settings = input.byte();
  const std::string packet = input.rest();
  if (packet.size() > 1400) return 0;
  fuzz::EngineMachine f;
  Machine& m = f.m;
  set_up_server(f);

  switch (settings & 3) {
    case 0: address(m, kSender, kAddressLoopback, 0, 0); break;
    case 1: address(m, kSender, kAddressIp, 5, 0x1234); break;
    case 2: address(m, kSender, kAddressIp, 5, 0x9999); break;  // the same host behind a new port
    default: address(m, kSender, kAddressIp, 77, 0x1234); break;
  }
  // A channel header that matches the sender's slot reaches the client
  // message reader more often.
  std::string data;
  if (settings & 4) {
    const u32 sequence = 1 + (settings >> 5);
    const u16 port_id = (settings & 3) == 0 ? 7 : 9;
    data.append(reinterpret_cast<const char*>(&sequence), 4);
    data.append(reinterpret_cast<const char*>(&port_id), 2);
  }
  data += packet;
  arm(m, kData, kCapacity);
  std::memcpy(m.ptr(kData), data.data(), data.size());
  std::memset(m.ptr(kMessage), 0, MessageBuffer::size);
  set(m, kMessage, MessageBuffer::data, kData);
  set(m, kMessage, MessageBuffer::capacity, kCapacity);
  set(m, kMessage, MessageBuffer::size_written, i32(data.size()));
  try {
    if (settings & 8) f.call<void>(0x43b040, kMessage);  // scrambled as the peer sends it
    f.call<void>(0x4472c0, ByValue<20>{kSender}, kMessage);
  } catch (const fuzz::EngineError&) {
    return 0;
  }
  check_guards(m, kData, kCapacity, "a write outside the message buffer");
  check_guards(m, kClients, ServerClient::size * kSlots, "a write outside the client array");
  for (i32 i = 0; i < kSlots; ++i) {
    const Ptr c = kClients + ServerClient::size * u32(i);
    const i32 state = get(m, c, ServerClient::state);
    fuzz::check(state >= kClientFree && state <= kClientActive, "a slot in no state");
    if (state == kClientFree) continue;
    const i32 pending = get(m, c, ServerClient::reliable_sequence) - get(m, c, ServerClient::reliable_acknowledge);
    fuzz::check(pending >= 0 && pending <= 64, "an acknowledgement outside the commands kept");
  }
  fuzz::check(!f.bad_release, "a block released that was never handed out");
  return 0;
}
