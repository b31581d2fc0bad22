// The engine's tokenizers and info strings over text from files and from
// the network. Input: a flags byte, then the text, a key and a value (each
// ended by a NUL byte), then the info-string steps, one byte each. The
// tokenizers may write only their token buffer; the info-string operations
// only the info string's buffer and their value buffers; an info string of
// fewer than 1,024 characters never grows to that length.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/common/core_services.h"
#include "engine/text/info_string.h"
#include "engine/text/tokenizer.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;
using fuzz::EngineError;

constexpr Address kText = 0x01000000;
constexpr Address kInfo = 0x01100000;
constexpr Address kKey = 0x01200000;
constexpr Address kValue = 0x01300000;
constexpr Address kPosition = 0x01400000;
constexpr Address kPairKey = 0x01500000;
constexpr Address kPairValue = 0x01600000;
constexpr u32 kPairBufferSize = 1024;
constexpr u32 kCanary = 64;
constexpr u8 kCanaryByte = 0xc5;
constexpr std::size_t kLongestText = 0x8000;

// One machine for the whole run: every input plants what it reads. The
// engine's own bounded text routines answer.
fuzz::EngineMachine& machine() {
  static fuzz::EngineMachine f({.text_routines = false});
  return f;
}

void plant(Machine& m, Address at, const std::string& bytes) {
  std::memcpy(m.ptr(at), bytes.data(), bytes.size());
  m.set_u8(at + u32(bytes.size()), 0);
}

// A region of `size` bytes between canaries.
struct Target {
  Address at;
  u32 size;
};

void arm(Machine& m, const Target& t) {
  std::memset(m.ptr(t.at - kCanary), kCanaryByte, kCanary);
  std::memset(m.ptr(t.at + t.size), kCanaryByte, kCanary);
}

void check_canaries(const Machine& m, const Target& t, const char* what) {
  for (u32 i = 0; i < kCanary; ++i) {
    fuzz::check(m.u8(t.at - kCanary + i) == kCanaryByte, what);
    fuzz::check(m.u8(t.at + t.size + i) == kCanaryByte, what);
  }
}

u32 length_within(const Machine& m, Address at, u32 limit) {
  return u32(strnlen(reinterpret_cast<const char*>(m.ptr(at)), limit));
}

// Reads the whole text with one tokenizer; every call must move on or end.
void read_all(Machine& m, Address reader, const std::string& text, bool line_breaks) {
  const Target token{kTokenBuffer, kTokenBufferSize};
  m.set_u32(kPosition, kText);
  for (std::size_t calls = 0; m.u32(kPosition) != 0; ++calls) {
    fuzz::check(calls <= text.size() + 2, "a tokenizer kept returning without reaching the end");
    const Address before = m.u32(kPosition);
    const Address got = fuzz::balanced_call(m, reader, kPosition, i32(line_breaks));
    fuzz::check(got == kTokenBuffer || got == empty_token(), "a tokenizer returned another buffer");
    fuzz::check(length_within(m, got, kTokenBufferSize) < kTokenBufferSize, "a token without its end");
    check_canaries(m, token, "a tokenizer wrote outside its token buffer");
    const Address after = m.u32(kPosition);
    if (after == 0) break;
    fuzz::check(after >= kText && after <= kText + text.size(), "the text position left the text");
    if (after == before) {
      // Stopped at a line break: go on past it.
      fuzz::check(!line_breaks && m.u8(after) == '\n', "a tokenizer stood still");
      fuzz::balanced_call<void>(m, text_skip_rest_of_line().address, kPosition);
      fuzz::check(m.u32(kPosition) == after + 1, "skipping a line did not pass its line feed");
    }
  }
}

void tokenize(Machine& m, const std::string& text, u8 flags) {
  plant(m, kText, text);
  arm(m, {kTokenBuffer, kTokenBufferSize});
  read_all(m, text_read_token_ext().address, text, flags & 1);
  read_all(m, text_read_token_counted().address, text, flags & 2);

  m.set_u32(kPosition, kText);
  fuzz::balanced_call<void>(m, text_skip_braced_section().address, kPosition);
  const Address after = m.u32(kPosition);
  fuzz::check(after == 0 || (after >= kText && after <= kText + text.size()), "a braced section ran out of the text");
  fuzz::check(std::memcmp(m.ptr(kText), text.data(), text.size()) == 0, "a tokenizer changed the text");
}

void info_steps(Machine& m, const std::string& info, const std::string& steps) {
  // Room for the whole text: an over-long one must be refused, not cut here.
  const bool fits = info.size() < kInfoStringLimit;
  const Target buffer{kInfo, std::max<u32>(kInfoStringLimit, u32(info.size()) + 1)};
  static_assert(kInfoValueSelector + 4 == kInfoValueBuffers);
  const Target values{kInfoValueSelector, 4 + 2 * kInfoValueSize};  // the selector and both buffers
  const Target pair_key{kPairKey, kPairBufferSize}, pair_value{kPairValue, kPairBufferSize};
  for (const Target& t : {buffer, values, pair_key, pair_value}) arm(m, t);
  std::memset(m.ptr(kInfo), 0, buffer.size);
  plant(m, kInfo, info);
  const Address key = kKey, value = kValue;

  try {
    for (const char c : steps) {
      const u8 step = u8(c);
      switch (step % 4) {
        case 0: {
          const Address got = fuzz::balanced_call(m, infostring_get().address, kInfo, key);
          fuzz::check(got == info_missing_value() || got == kInfoValueBuffers ||
                          got == kInfoValueBuffers + kInfoValueSize,
                      "a value came back from outside the value buffers");
          fuzz::check(length_within(m, got, kInfoValueSize) < kInfoValueSize, "a value without its end");
          break;
        }
        case 1:
          fuzz::balanced_call<void>(m, infostring_set().address, kInfo, key, step & 0x10 ? value : Address(0));
          break;
        case 2: fuzz::balanced_call<void>(m, infostring_remove().address, kInfo, key); break;
        default: {
          m.set_u32(kPosition, kInfo);
          const u32 length = length_within(m, kInfo, buffer.size);
          for (u32 calls = 0; m.u8(m.u32(kPosition)) != 0; ++calls) {
            fuzz::check(calls <= length, "walking the pairs did not reach the end");
            fuzz::balanced_call<void>(m, infostring_next_pair().address, kPosition, kPairKey, kPairValue);
            const Address at = m.u32(kPosition);
            fuzz::check(at > kInfo && at <= kInfo + length, "the pair walk left the info string");
          }
          break;
        }
      }
      if (fits)
        fuzz::check(length_within(m, kInfo, kInfoStringLimit) < kInfoStringLimit, "an info string grew to 1,024");
    }
  } catch (const EngineError& error) {
    fuzz::check(error.code == 1, "an info string raised an error other than code 1");
  }
  check_canaries(m, buffer, "an info-string operation wrote outside the info string");
  check_canaries(m, values, "a value went outside the value buffers");
  check_canaries(m, pair_key, "the pair walk wrote outside its key buffer");
  check_canaries(m, pair_value, "the pair walk wrote outside its value buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input input(bytes, size);
  const u8 flags = input.byte();
  const std::string text = input.text_until('\0');
  const std::string key = input.text_until('\0');
  const std::string value = input.text_until('\0');
  const std::string steps = input.bytes(64);
  if (text.size() > kLongestText || key.size() > kLongestText || value.size() > kLongestText) return 0;

  Machine& m = machine().m;
  m.esp = cpu::kInitialEsp;
  m.x87_top = 0;
  plant(m, kKey, key);
  plant(m, kValue, value);
  tokenize(m, text, flags);
  info_steps(m, text, steps);
  return 0;
}
