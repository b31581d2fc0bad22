// MD4 (RFC 1320) in the reference implementation's split, over guest
// records, and the fold of a digest into one checksum word.
#include <bit>

#include "engine/utilities/digest.h"
#include "shared/crt/strings.h"

namespace engine {

namespace {

constexpr u32 kInitialState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
constexpr u32 kRound2 = 0x5a827999u;
constexpr u32 kRound3 = 0x6ed9eba1u;

u32 f(u32 x, u32 y, u32 z) { return (x & y) | (~x & z); }
u32 g(u32 x, u32 y, u32 z) { return (x & y) | (x & z) | (y & z); }
u32 h(u32 x, u32 y, u32 z) { return x ^ y ^ z; }

}  // namespace

GUEST_CDECL(0x438520, md4_init, void, (Ptr context)) {
  for (u32 i = 0; i < 4; ++i) set(m, context, Md4Context::state, kInitialState[i], i);
  set(m, context, Md4Context::bit_count, 0u, 0);
  set(m, context, Md4Context::bit_count, 0u, 1);
}

GUEST_CDECL(0x438550, md4_update, void, (Ptr context, Ptr input, u32 length)) {
  const u32 low = get(m, context, Md4Context::bit_count, 0);
  u32 index = (low >> 3) & 0x3f;
  const u32 new_low = low + (length << 3);
  u32 high = get(m, context, Md4Context::bit_count, 1);
  if (new_low < (length << 3)) ++high;
  high += length >> 29;
  set(m, context, Md4Context::bit_count, new_low, 0);
  set(m, context, Md4Context::bit_count, high, 1);

  const u32 part = 64 - index;
  u32 i = 0;
  if (length >= part) {
    crt::memmove(m, Md4Context::block.at(context, index), input, part);
    call(m, md4_transform, Md4Context::state.at(context), Md4Context::block.at(context));
    for (i = part; i + 63 < length; i += 64) call(m, md4_transform, Md4Context::state.at(context), input + i);
    index = 0;
  }
  crt::memmove(m, Md4Context::block.at(context, index), input + i, length - i);
}

GUEST_CDECL(0x438610, md4_final, void, (Ptr digest, Ptr context)) {
  StackBuffer bits(m, 8);
  call(m, md4_encode, Ptr(bits), Md4Context::bit_count.at(context), 8u);
  const u32 index = (get(m, context, Md4Context::bit_count, 0) >> 3) & 0x3f;
  const u32 padding = index < 56 ? 56 - index : 120 - index;
  call(m, md4_update, context, kMd4Padding, padding);
  call(m, md4_update, context, Ptr(bits), 8u);
  call(m, md4_encode, digest, Md4Context::state.at(context), 16u);
  std::memset(m.ptr(context), 0, crt::room(context, Md4Context::size));
}

GUEST_CDECL(0x438680, md4_transform, void, (Ptr state, Ptr block)) {
  StackBuffer words(m, 64);
  call(m, md4_decode, Ptr(words), block, 64u);
  u32 x[16];
  for (u32 i = 0; i < 16; ++i) x[i] = m.u32(words + 4 * i);
  u32 a = m.u32(state), b = m.u32(state + 4), c = m.u32(state + 8), d = m.u32(state + 12);

  auto r1 = [&](u32& w, u32 p, u32 q, u32 r, u32 k, int s) { w = std::rotl(w + f(p, q, r) + x[k], s); };
  auto r2 = [&](u32& w, u32 p, u32 q, u32 r, u32 k, int s) { w = std::rotl(w + g(p, q, r) + x[k] + kRound2, s); };
  auto r3 = [&](u32& w, u32 p, u32 q, u32 r, u32 k, int s) { w = std::rotl(w + h(p, q, r) + x[k] + kRound3, s); };

  for (u32 k = 0; k < 16; k += 4) {
    r1(a, b, c, d, k, 3);
    r1(d, a, b, c, k + 1, 7);
    r1(c, d, a, b, k + 2, 11);
    r1(b, c, d, a, k + 3, 19);
  }
  for (u32 k = 0; k < 4; ++k) {
    r2(a, b, c, d, k, 3);
    r2(d, a, b, c, k + 4, 5);
    r2(c, d, a, b, k + 8, 9);
    r2(b, c, d, a, k + 12, 13);
  }
  for (u32 k : {0u, 2u, 1u, 3u}) {
    r3(a, b, c, d, k, 3);
    r3(d, a, b, c, k + 8, 9);
    r3(c, d, a, b, k + 4, 11);
    r3(b, c, d, a, k + 12, 15);
  }
  m.set_u32(state, m.u32(state) + a);
  m.set_u32(state + 4, m.u32(state + 4) + b);
  m.set_u32(state + 8, m.u32(state + 8) + c);
  m.set_u32(state + 12, m.u32(state + 12) + d);
}

GUEST_CDECL(0x438cf0, md4_encode, void, (Ptr output, Ptr input, u32 length)) {
  for (u32 i = 0; i < length; i += 4) {
    const u32 word = m.u32(input + i);
    for (u32 k = 0; k < 4; ++k) m.set_u8(output + i + k, u8(word >> (8 * k)));
  }
}

GUEST_CDECL(0x438d40, md4_decode, void, (Ptr output, Ptr input, u32 length)) {
  for (u32 i = 0; i < length; i += 4) {
    u32 word = 0;
    for (u32 k = 0; k < 4; ++k) word |= u32(m.u8(input + i + k)) << (8 * k);
    m.set_u32(output + i, word);
  }
}

GUEST_CDECL(0x438d90, md4_fold_checksum, u32, (Ptr data, i32 length)) {
  StackBuffer context(m, Md4Context::size);
  StackBuffer digest(m, 16);
  call(m, md4_init, Ptr(context));
  call(m, md4_update, Ptr(context), data, u32(length));
  call(m, md4_final, Ptr(digest), Ptr(context));
  u32 checksum = 0;
  for (u32 i = 0; i < 16; i += 4) {
    u32 word = 0;
    for (u32 k = 0; k < 4; ++k) word |= u32(m.u8(digest + i + k)) << (8 * k);
    checksum ^= word;
  }
  return checksum;
}

}  // namespace engine
