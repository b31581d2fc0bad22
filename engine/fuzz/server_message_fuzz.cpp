// Server messages to the client: game states, snapshots (whole or coded
// against one the client holds), server commands and texts. Input: a
// settings byte (trace level, whether a level and a first snapshot were
// received before, the message's sequence number), then the message.
// Properties: a bad message ends in the engine's error and nothing else; the
// configuration strings stay inside their area, the newest snapshot is one
// of this message or an earlier one, and nothing is written outside the
// client's records.
#include <cstring>
#include <string>
#include <vector>

#include "engine/client/client.h"
#include "engine/common/core_services.h"
#include "engine/messages/message_buffer.h"
#include "engine/fuzz/guard_bytes.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace client_message_fuzz_doubles {

using namespace guest;

// The client's neighbours: the user interface and the game release do
// nothing here; the game-state clear zeroes the per-game record as the
// client's own does.
GUEST_CDECL(0x40ac50, hide_main_widget, void, ()) { (void)m; }
GUEST_CDECL(0x4207d0, release_game, void, ()) { (void)m; }
GUEST_CDECL(0x4208e0, clear_game_state, void, ()) {
  std::memset(m.ptr(engine::kClientGameStateRecord), 0, engine::kClientGameStateRecordSize);
}
GUEST_CDECL(0x422130, ui_startup, void, ()) { (void)m; }
GUEST_CDECL(0x42f2a0, cvar_store_text, void, (Ptr, Ptr)) { (void)m; }
GUEST_CDECL(0x42f350, cvar_reset_flagged, void, ()) { (void)m; }
GUEST_CDECL(0x432500, store_number_list, void, (Ptr)) { (void)m; }
GUEST_CDECL(0x40d540, show_text, void, (Ptr, float)) { (void)m; }
GUEST_CDECL(0x40d560, show_placed_text, void, (i32, i32, Ptr, float)) { (void)m; }
GUEST_CDECL(0x4213a0, configuration_text, Ptr, (i32)) { return (void)m, Ptr(0x00e3ff00); }

}  // namespace client_message_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;

constexpr Address kMessage = 0x00f00000;
constexpr Address kData = 0x00f10000;
constexpr Address kTraceVariable = 0x00d00000;
constexpr Address kLabels = 0x00d00100;
constexpr Address kSnapshotOut = 0x03000000;
constexpr u32 kCapacity = 16384;
// Guards behind the records, short of the globals that follow them.
constexpr fuzz::GuardBytes kGuards{128, 0xa5};
constexpr Address kServerCommandsEnd = kClientServerCommands + 64 * 1024;

// The delta decoders' tables in the engine image.
constexpr Address kEntityFields = 0x4ea228;
constexpr Address kPlayerFields = 0x4ea598;
constexpr Address kChangeMaskCount = 0x4e6220;
constexpr Address kChangeMasks = 0x4e6228;

// A message written least significant bit first; texts from the next
// whole byte (the byte after a partial one is skipped).
struct BitWriter {
  std::vector<u8> bytes;
  int bit = 0;
  BitWriter& bits(u32 value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit == 0) bytes.push_back(0);
      if (i < 32 && ((value >> i) & 1)) bytes.back() = u8(bytes.back() | (1u << bit));
      bit = (bit + 1) & 7;
    }
    return *this;
  }
  BitWriter& text(const char* s) {
    if (bit != 0) bytes.push_back(0);
    bit = 0;
    for (; *s; ++s) bytes.push_back(u8(*s));
    bytes.push_back(0);
    return *this;
  }
};

void plant_image_data(Machine& m) {
  static constexpr i32 widths[] = {32, 8, 16, -16, 10, 1, 24, -8, 0, 0};
  for (u32 i = 0; i < 73; ++i) {
    m.set_u32(kEntityFields + 12 * i, 0);
    m.set_u32(kEntityFields + 12 * i + 4, 4 + 4 * i);
    m.set_i32(kEntityFields + 12 * i + 8, widths[i % 10]);
  }
  for (u32 i = 0; i < 49; ++i) {
    m.set_u32(kPlayerFields + 12 * i, 0);
    m.set_u32(kPlayerFields + 12 * i + 4, 4 * i);
    m.set_i32(kPlayerFields + 12 * i + 8, widths[i % 10]);
  }
  m.set_i32(kChangeMaskCount, 3);
  std::memset(m.ptr(kChangeMasks), 0, 16 * 31);
  for (u32 e = 0; e < 31; ++e) m.set_u8(kChangeMasks + 16 * e + 4 + e % 10, u8(1u << (e % 8)));
  m.set_f64(0x4d57b0, 3.14159265358979323846 / 180.0);
  m.set_f64(0x4d5390, 1.0);
  m.set_f64(0x4d5688, 0.5);
  m.set_f64(0x4d5738, 0.0);
  m.set_i32(0x4ebbd4, 1);
  m.set_i32(0x4ebbd8, 2);
  m.set_i32(0x4ebbdc, 0);
  m.set_f32(0x4d5700, -1.0f);
  // Keys of the system information, a label for some kinds, empty texts.
  std::memcpy(m.ptr(0x4e358c), "id", 3);
  std::memcpy(m.ptr(0x4e2348), "keep", 5);
  std::memcpy(m.ptr(0x4e3584), "sums", 5);
  m.set_u8(0x00e3ff00, 0);
  std::memcpy(m.ptr(kLabels), "label", 6);
  for (u32 k = 0; k < 10; ++k) m.set_u32(0x4e2fc8 + 4 * k, k % 3 == 0 ? 0 : kLabels);
}

void load(Machine& m, const std::vector<u8>& data) {
  if (!data.empty()) std::memcpy(m.ptr(kData), data.data(), data.size());
  std::memset(m.ptr(kMessage), 0, MessageBuffer::size);
  set(m, kMessage, MessageBuffer::data, kData);
  set(m, kMessage, MessageBuffer::capacity, i32(kCapacity));
  set(m, kMessage, MessageBuffer::size_written, i32(data.size()));
}

// A level with baselines for entities 3 and 9 and a whole first snapshot
// (message 1) of entities 3, 9 and 12.
void receive_level(fuzz::EngineMachine& f) {
  BitWriter w;
  w.bits(2, 8).bits(0, 32).bits(3, 8).bits(1, 16).text("\\id\\4").bits(4, 8).bits(3, 10).bits(0, 2);
  w.bits(4, 8).bits(9, 10).bits(0, 2).bits(0, 8);
  w.bits(7, 8).bits(0, 32).bits(1000, 32).bits(0, 8).bits(0, 8).bits(0, 8).bits(0, 8).bits(0, 55);
  for (const u32 n : {3u, 9u, 12u}) w.bits(n, 10).bits(0, 2);
  w.bits(1023, 10).bits(0, 1);
  f.m.set_i32(kClientServerMessageSequence, 1);
  load(f.m, w.bytes);
  f.call<void>(0x423d60, kMessage);
}

void check_state(const Machine& m) {
  const i32 used = m.i32(kClientGameStateDataCount);
  fuzz::check(used >= 0 && used <= i32(kConfigStringArea), "the string area's fill outside the area");
  for (u32 i = 0; i < u32(kConfigStringCount); ++i) {
    const u32 offset = m.u32(kClientGameState + 4 * i);
    fuzz::check(offset < kConfigStringArea, "a configuration string outside the area");
    bool ended = false;
    for (u32 at = offset; at < kConfigStringArea && !ended; ++at) ended = m.u8(kClientGameStateStrings + at) == 0;
    fuzz::check(ended, "a configuration string running past the area");
  }
  const i32 newest = get(m, kClientSnapshot, ClientSnapshotRecord::message_number);
  fuzz::check(newest >= 0 && newest <= m.i32(kClientServerMessageSequence), "a snapshot from no message received");
  if (get(m, kClientSnapshot, ClientSnapshotRecord::valid) != 0) {
    fuzz::check(0 == std::memcmp(m.ptr(snapshot_slot(newest)), m.ptr(kClientSnapshot), ClientSnapshotRecord::size),
                "the newest snapshot not in its ring entry");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  const u8 settings = input.byte();
  const std::string body = input.rest();
  if (body.size() > kCapacity - 64) return 0;
  fuzz::EngineMachine f;
  Machine& m = f.m;
  namespace d = client_message_fuzz_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x40ac50, d::guest_0x40ac50}, {0x4207d0, d::guest_0x4207d0}, {0x4208e0, d::guest_0x4208e0},
      {0x422130, d::guest_0x422130}, {0x42f2a0, d::guest_0x42f2a0}, {0x42f350, d::guest_0x42f350},
      {0x432500, d::guest_0x432500}, {0x40d540, d::guest_0x40d540}, {0x40d560, d::guest_0x40d560},
      {0x4213a0, d::guest_0x4213a0},
  };
  for (const auto& [at, function] : doubles) m.dispatch_map.insert(at, function);
  plant_image_data(m);
  // The client's records as a fresh start leaves them: guest memory may
  // come back from an earlier input.
  std::memset(m.ptr(kClientGameStateRecord), 0, kClientGameStateRecordSize);
  std::memset(m.ptr(kClientServerCommands), 0, 64 * 1024);
  for (const Address word : {kClientServerMessageSequence, kClientServerCommandSequence, kClientConnectionState,
                             kClientCgameStarted, kClientDemoPlaying, kDemoWaiting, kClientReliableAcknowledge,
                             kClientConnectCount, kClientChannelOutgoing, kClientTime})
    m.set_u32(word, 0);
  std::memset(m.ptr(kTraceVariable), 0, 64);
  m.set_u32(client_cvar::show_messages, kTraceVariable);
  m.set_i32(kClientGameStateDataCount, 1);

  kGuards.arm(m, kClientGameStateRecord + kClientGameStateRecordSize + 128, 0);
  kGuards.arm(m, kServerCommandsEnd + 128, 0);
  if (settings & 4) {
    try {
      receive_level(f);
    } catch (const fuzz::EngineError&) {
      fuzz::fail("the level set up before the message was refused");
    }
  }
  m.set_i32(kTraceVariable + 32, settings & 3);
  const i32 sequence = 2 + (settings >> 3);
  m.set_i32(kClientServerMessageSequence, sequence);
  load(m, std::vector<u8>(body.begin(), body.end()));
  try {
    f.call<void>(0x423d60, kMessage);
  } catch (const fuzz::EngineError& e) {
    fuzz::check(e.code == kErrorDrop, "a server message raised an error other than a dropped connection");
  }
  kGuards.check(m, kClientGameStateRecord + kClientGameStateRecordSize + 128, 0, "a write past the client's game record");
  kGuards.check(m, kServerCommandsEnd + 128, 0, "a write past the server commands");
  check_state(m);

  // What the message left must read back through the client game's copy.
  const i32 newest = get(m, kClientSnapshot, ClientSnapshotRecord::message_number);
  try {
    f.call<i32>(0x41c6d0, newest, kSnapshotOut);
  } catch (const fuzz::EngineError&) {
    fuzz::fail("the newest snapshot could not be copied");
  }
  return 0;
}
