// The engine's message readers and delta decoders over a message from the
// network. Input: a trace level, a count of read steps and the steps, then
// the message bytes. The readers may read past the message into the bytes
// behind it (the decoders trust the message), but may write only into the
// record or buffer they fill.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/common/core_services.h"
#include "engine/messages/delta.h"
#include "engine/messages/message_buffer.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;
using fuzz::EngineError;

constexpr Address kMessage = 0x00f00000;
constexpr Address kData = 0x01000000;
constexpr u32 kBehindData = 0x8000;  // bytes behind the message that reads may reach, set for each input
constexpr Address kRecords = 0x00e00000;
constexpr u32 kCanary = 64;
constexpr u8 kCanaryByte = 0xc5;
constexpr Address kTraceVariable = 0x00d00000;
constexpr Address kFieldNames = 0x00d10000;

// One machine for the whole run: every input plants what it reads. The
// engine's own bounded text routines answer.
fuzz::EngineMachine& machine() {
  static fuzz::EngineMachine f({.text_routines = false});
  return f;
}

void fill(Machine& m, Address at, u32 count, u8 value) { std::memset(m.ptr(at), value, count); }

// Field tables like the engine's: every word but the ones the entity reader
// derives, floats and integers of several widths; a dictionary of a few masks.
void plant_image_data(Machine& m) {
  static constexpr i32 widths[] = {32, 8, 16, -16, 10, 1, 24, -8, 0, 0};
  u32 n = 0;
  for (u32 offset = 4; offset < 488 && n < 73; offset += 4) {
    if ((offset >= 0x060 && offset < 0x06c) || (offset >= 0x084 && offset < 0x090) ||
        (offset >= 0x128 && offset < 0x198) || offset >= 0x1b4)
      continue;
    const Address entry = kEntityFields + 12 * n;
    m.set_u32(entry, kFieldNames);
    m.set_u32(entry + 4, offset);
    m.set_i32(entry + 8, widths[n % 10]);
    ++n;
  }
  for (u32 i = 0; i < 49; ++i) {
    const Address entry = kPlayerFields + 12 * i;
    m.set_u32(entry, kFieldNames);
    m.set_u32(entry + 4, i < 44 ? 4 * i : 0x3b0 + 4 * (i - 44));
    m.set_i32(entry + 8, widths[i % 10]);
  }
  std::memcpy(m.ptr(kFieldNames), "field", 6);
  m.set_i32(kChangeMaskCount, 3);
  fill(m, kChangeMasks, 16 * 31, 0);
  for (u32 e = 0; e < 31; ++e) m.set_u8(kChangeMasks + 16 * e + 4 + e % 10, u8(1u << (e % 8)));
  // The quaternion routine's constants.
  m.set_f64(0x4d57b0, 3.14159265358979323846 / 180.0);
  m.set_f64(0x4d5390, 1.0);
  m.set_f64(0x4d5688, 0.5);
  m.set_f64(0x4d5738, 0.0);
  m.set_i32(0x4ebbd4, 1);
  m.set_i32(0x4ebbd8, 2);
  m.set_i32(0x4ebbdc, 0);
  m.set_f32(0x4d5700, -1.0f);
  m.set_u32(client_cvar::show_messages, kTraceVariable);
}

// A target of `size` bytes between canaries.
struct Target {
  Address at;
  u32 size;
};

void arm(Machine& m, const Target& t) {
  fill(m, t.at - kCanary, kCanary, kCanaryByte);
  fill(m, t.at + t.size, kCanary, kCanaryByte);
}
void check_canaries(const Machine& m, const Target& t) {
  for (u32 i = 0; i < kCanary; ++i) {
    fuzz::check(m.u8(t.at - kCanary + i) == kCanaryByte, "a reader wrote before its target");
    fuzz::check(m.u8(t.at + t.size + i) == kCanaryByte, "a reader wrote past its target");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  static constexpr i32 levels[] = {0, 1, 2, 4, -1, -2};
  const i32 trace = levels[input.byte() % 6];
  const u32 step_count = input.byte() % 16;
  const std::string steps = input.bytes(step_count);
  const std::string data = input.rest();
  if (data.size() > 0x10000) return 0;

  fuzz::EngineMachine& f = machine();
  Machine& m = f.m;
  m.esp = cpu::kInitialEsp;
  m.x87_top = 0;
  plant_image_data(m);
  m.set_i32(kTraceVariable + 32, trace);
  std::memcpy(m.ptr(kData), data.data(), data.size());
  fill(m, kData + u32(data.size()), kBehindData, 0x5a);
  fill(m, kMessage, MessageBuffer::size, 0);
  set(m, kMessage, MessageBuffer::data, kData);
  set(m, kMessage, MessageBuffer::capacity, i32(data.size()));
  set(m, kMessage, MessageBuffer::size_written, i32(data.size()));

  // From-records of the decoders, then their targets.
  const Address from = kRecords;
  for (u32 i = 0; i < 2048; ++i) m.set_u8(from + i, u8(i * 13));
  const Target entity{kRecords + 0x1000, EntityNetState::size}, player{kRecords + 0x2000, PlayerNetState::size},
      command{kRecords + 0x3000, UserCommand::size}, sounds{kRecords + 0x4000, SoundEvent::size * kMaxSoundEvents},
      count{kRecords + 0x6000, 4}, block{kRecords + 0x7000, 256};
  for (const Target& t : {entity, player, command, sounds, count, block}) arm(m, t);
  const Target text{kReadTextBuffer, kReadTextSize}, line{kReadLineBuffer, kReadTextSize};

  try {
    for (const char c : steps) {
      const u8 step = u8(c);
      switch (step % 14) {
        case 0: {
          const i32 bits = i32(step >> 4) * 2 + 1;  // 1 to 31
          f.call<i32>(0x439520, kMessage, step & 1 ? -bits : bits);
          break;
        }
        case 1: {
          const i32 v = f.call<i32>(0x439720, kMessage);
          fuzz::check(v >= -1 && v <= 255, "a byte read out of range");
          break;
        }
        case 2: {
          const i32 v = f.call<i32>(0x439750, kMessage);
          fuzz::check(v >= -32768 && v <= 32767, "a 16-bit value read out of range");
          break;
        }
        case 3: f.call<i32>(0x439780, kMessage); break;
        case 4: f.call<double>(0x4397b0, kMessage); break;
        case 5:
        case 6: {
          const Target& t = step % 14 == 5 ? text : line;
          const Address got = f.call(step % 14 == 5 ? 0x4397e0 : 0x439840, kMessage);
          fuzz::check(got == t.at, "a text reader returned another buffer");
          const u32 length = u32(strnlen(reinterpret_cast<const char*>(m.ptr(got)), kReadTextSize));
          fuzz::check(length < kReadTextSize, "a text read without its end");
          fuzz::check(std::memchr(m.ptr(got), '%', length) == nullptr, "a '%' reached a text");
          break;
        }
        case 7: f.call<void>(0x4398a0, kMessage, block.at, i32(step >> 4) * 16); break;
        case 8: f.call<i32>(0x439930, kMessage, 7, i32(step >> 4) + 1); break;
        case 9: {
          const i32 number = f.call<i32>(0x439520, kMessage, kEntityNumberBits);
          f.call<void>(0x439e70, kMessage, from, entity.at, number);
          break;
        }
        case 10: f.call<void>(0x43a680, kMessage, step & 0x10 ? from : 0, player.at); break;
        case 11: f.call<void>(0x439a50, kMessage, from, command.at); break;
        case 12: f.call<void>(0x43ac30, kMessage, sounds.at, count.at); break;
        default: f.call<void>(0x439350, kMessage); break;
      }
      const i32 read_pos = get(m, kMessage, MessageBuffer::read_pos);
      fuzz::check(read_pos >= 0 && u32(read_pos) <= data.size() + kBehindData, "the reader ran far past the message");
    }
  } catch (const EngineError&) {
  }

  for (const Target& t : {entity, player, command, sounds, count, block}) check_canaries(m, t);
  fuzz::check(get(m, kMessage, MessageBuffer::size_written) == i32(data.size()), "a reader changed the message size");
  fuzz::check(std::memcmp(m.ptr(kData), data.data(), data.size()) == 0, "a reader changed the message");
  return 0;
}
