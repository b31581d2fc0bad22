#include "shared/crt/thread_data.h"

#include <bitset>

#include "shared/crt/heap.h"
#include "shared/crt/strings.h"
#include "sys/fatal.h"

namespace crt {

Ptr thread_data(Machine& m, const Profile& p) {
  ModuleState& s = state(m, p);
  if (s.thread_data == 0) {
    const Ptr block = heap_allocate_zeroed(m, 1, ThreadData::size);
    if (block == 0) sys::fatal_error("the guest C runtime has no memory for its thread data");
    set(m, block, ThreadData::seed, kInitialSeed);
    s.thread_data = block;
  }
  return s.thread_data;
}

i32 rand_next(Machine& m, const Profile& p) {
  const Ptr block = thread_data(m, p);
  const u32 seed = get(m, block, ThreadData::seed) * 214013u + 2531011u;
  set(m, block, ThreadData::seed, seed);
  return static_cast<i32>((seed >> 16) & 0x7fff);
}

void rand_seed(Machine& m, const Profile& p, u32 seed) { set(m, thread_data(m, p), ThreadData::seed, seed); }

Ptr strtok(Machine& m, const Profile& p, Ptr text, Ptr delimiters) {
  const Ptr block = thread_data(m, p);
  std::bitset<256> is_delimiter;
  for (u8 c : read_text(m, delimiters)) is_delimiter.set(c);
  Ptr at = text != 0 ? text : get(m, block, ThreadData::token);
  // Called on without a text before any text was given: nothing to go on with.
  if (at == 0) return 0;
  auto byte = [&](Ptr a) -> u8 { return u64(a) < kSpaceTop - 1 ? m.u8(a) : 0; };
  while (byte(at) != 0 && is_delimiter.test(byte(at))) ++at;
  const Ptr start = at;
  for (; byte(at) != 0; ++at) {
    if (is_delimiter.test(byte(at))) {
      m.set_u8(at++, 0);
      break;
    }
  }
  set(m, block, ThreadData::token, at);
  return at == start ? 0 : start;
}

}  // namespace crt
