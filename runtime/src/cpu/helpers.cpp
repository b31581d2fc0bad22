#include "cpu/helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <string>

#include "cpu/machine_state.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace cpu {

namespace {

constexpr std::uint64_t kSpaceSize = 0x1'0000'0000ull;

template <class T>
T read(const std::uint8_t* base, GuestAddress a) {
  T v;
  std::memcpy(&v, base + a, sizeof v);
  return v;
}

template <class T>
void write(std::uint8_t* base, GuestAddress a, T v) {
  std::memcpy(base + a, &v, sizeof v);
}

template <class T>
T read(const MachineState& m, GuestAddress a) {
  return read<T>(m.mem_base, a);
}

template <class T>
void write(MachineState& m, GuestAddress a, T v) {
  write<T>(m.mem_base, a, v);
}

// Signed element step of the string instructions, as a wrapping addend.
template <class T>
std::uint32_t step_of(const MachineState& m) {
  constexpr auto size = static_cast<std::uint32_t>(sizeof(T));
  return m.df ? 0u - size : size;
}

// The flags of CMP a, b in the operands' width.
template <class T>
void set_compare_flags(MachineState& m, T a, T b) {
  constexpr int top = sizeof(T) * 8 - 1;
  const T diff = static_cast<T>(a - b);
  m.cf = a < b;
  m.zf = diff == 0;
  m.sf = static_cast<std::uint8_t>((diff >> top) & 1);
  m.of = static_cast<std::uint8_t>((static_cast<T>((a ^ b) & (a ^ diff)) >> top) & 1);
  m.parity_byte = static_cast<std::uint8_t>(diff);
}

// For a repeated string operation of `count` (> 0) elements of `size` bytes
// starting at `start`: when no element's address wraps around the 32-bit
// space, stores the lowest element address in `low` and returns true. The
// bytes touched are then [low, low + count * size), which ends at most
// size - 1 bytes into the guard above the space.
bool run_is_linear(GuestAddress start, std::uint32_t count, unsigned size, bool down,
                   std::uint64_t& low) {
  const std::uint64_t span = std::uint64_t(count - 1) * size;
  if (down) {
    if (span > start) return false;
    low = start - span;
  } else {
    if (start + span >= kSpaceSize) return false;
    low = start;
  }
  return true;
}

bool host_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool kHostHasAvx2 = host_has_avx2();

template <class T>
T load_host(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store_host(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

__m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 32-byte vectors never cross a call: 64-bit Windows keeps its stack
// aligned to 16 bytes only, and the compiler there would spill them with
// aligned stores.
__attribute__((target("avx2"), always_inline)) inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"), always_inline)) inline void store32(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The element value repeated over 64 bits.
template <class T>
std::uint64_t repeated(T value) {
  return value * (~std::uint64_t(0) / std::numeric_limits<T>::max());
}

// memmove of 1 to 64 bytes without a call: every byte is loaded before the
// first store.
void move_small(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
  if (len > 32) {
    const __m128i a = load16(src), b = load16(src + 16), c = load16(src + len - 32), d = load16(src + len - 16);
    store16(dst, a);
    store16(dst + 16, b);
    store16(dst + len - 32, c);
    store16(dst + len - 16, d);
  } else if (len >= 16) {
    const __m128i a = load16(src), b = load16(src + len - 16);
    store16(dst, a);
    store16(dst + len - 16, b);
  } else if (len >= 8) {
    const auto a = load_host<std::uint64_t>(src), b = load_host<std::uint64_t>(src + len - 8);
    store_host(dst, a);
    store_host(dst + len - 8, b);
  } else if (len >= 4) {
    const auto a = load_host<std::uint32_t>(src), b = load_host<std::uint32_t>(src + len - 4);
    store_host(dst, a);
    store_host(dst + len - 4, b);
  } else if (len >= 2) {
    const auto a = load_host<std::uint16_t>(src), b = load_host<std::uint16_t>(src + len - 2);
    store_host(dst, a);
    store_host(dst + len - 2, b);
  } else {
    *dst = *src;
  }
}

// memmove of 65 to 256 bytes, likewise.
__attribute__((target("avx2"))) void move_medium_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
  if (len <= 128) {
    const __m256i a = load32(src), b = load32(src + 32), c = load32(src + len - 64), d = load32(src + len - 32);
    store32(dst, a);
    store32(dst + 32, b);
    store32(dst + len - 64, c);
    store32(dst + len - 32, d);
    return;
  }
  const __m256i a = load32(src), b = load32(src + 32), c = load32(src + 64), d = load32(src + 96);
  const __m256i e = load32(src + len - 128), f = load32(src + len - 96), g = load32(src + len - 64),
                h = load32(src + len - 32);
  store32(dst, a);
  store32(dst + 32, b);
  store32(dst + 64, c);
  store32(dst + 96, d);
  store32(dst + len - 128, e);
  store32(dst + len - 96, f);
  store32(dst + len - 64, g);
  store32(dst + len - 32, h);
}

// A repeated MOVS other than the common forward copy into a destination
// outside the source: bulk where that gives exactly the bytes of the
// element-by-element copy, element-wise otherwise.
template <class T>
__attribute__((noinline)) void copy_other(std::uint8_t* base, GuestAddress source, GuestAddress destination,
                                          std::uint32_t count, bool down) {
  // Below this distance an overlapping copy replicates a short pattern;
  // chunking it would cost more than the element loop. Any distance of at
  // least one element makes the element copy the same as a byte copy in
  // the same direction, which chunks no longer than the distance repeat.
  constexpr std::uint64_t kMinChunk = 32;
  std::uint64_t src, dst;
  if (run_is_linear(source, count, sizeof(T), down, src) &&
      run_is_linear(destination, count, sizeof(T), down, dst)) {
    const std::uint64_t len = std::uint64_t(count) * sizeof(T);
    if (!down) {
      // Destination inside the source: every chunk reads bytes that earlier
      // chunks already wrote, exactly as the element loop does.
      const std::uint64_t gap = dst - src;
      if (dst > src && gap >= kMinChunk) {
        for (std::uint64_t off = 0; off < len; off += gap)
          std::memcpy(base + dst + off, base + src + off, std::min(gap, len - off));
        return;
      }
    } else if (dst >= src || dst + len <= src) {
      // Backward copies read every source byte before it is overwritten
      // unless the destination lies below the source and overlaps it.
      std::memmove(base + dst, base + src, len);
      return;
    } else if (src - dst >= kMinChunk) {
      // The mirror image of the forward overlap: chunks from the top down.
      const std::uint64_t gap = src - dst;
      for (std::uint64_t end = len; end > 0;) {
        const std::uint64_t chunk = std::min(gap, end);
        end -= chunk;
        std::memcpy(base + dst + end, base + src + end, chunk);
      }
      return;
    }
  }
  const std::uint32_t step = down ? 0u - std::uint32_t(sizeof(T)) : std::uint32_t(sizeof(T));
  GuestAddress s = source, d = destination;
  for (std::uint32_t k = 0; k < count; ++k, s += step, d += step) write<T>(base, d, read<T>(base, s));
}

template <class T>
void movs(MachineState& m, bool repeat) {
  if (!repeat) {
    const std::uint32_t step = step_of<T>(m);
    write<T>(m, m.edi, read<T>(m, m.esi));
    m.esi += step;
    m.edi += step;
    return;
  }
  const std::uint32_t count = m.ecx;
  if (count == 0) return;
  const GuestAddress source = m.esi, destination = m.edi;
  std::uint8_t* const base = m.mem_base;
  const std::uint64_t len = std::uint64_t(count) * sizeof(T);
  // The registers' final values do not depend on the copy, so they are set
  // first and the copy is the last call (a jump, with no frame of its own).
  m.ecx = 0;
  if (m.df) {
    m.esi = source - static_cast<std::uint32_t>(len);
    m.edi = destination - static_cast<std::uint32_t>(len);
    return copy_other<T>(base, source, destination, count, true);
  }
  m.esi = source + static_cast<std::uint32_t>(len);
  m.edi = destination + static_cast<std::uint32_t>(len);
  // Without wrapping, every source byte is read before it is overwritten
  // unless the destination starts inside the source.
  const std::uint64_t ahead = std::uint64_t(destination) - source;  // huge when below
  if (source + len - sizeof(T) < kSpaceSize && destination + len - sizeof(T) < kSpaceSize &&
      (ahead >= len || ahead == 0)) {
    if (len <= 64) return move_small(base + destination, base + source, len);
    if (len <= 256 && kHostHasAvx2) return move_medium_avx2(base + destination, base + source, len);
    std::memmove(base + destination, base + source, len);
    return;
  }
  copy_other<T>(base, source, destination, count, false);
}

// Stores the 64-bit `pattern` over `len` (> 16) bytes at p. Every store
// starts a whole number of elements (of up to 4 bytes) from p, so each one
// lays the pattern down in phase.
void fill_sse2(std::uint8_t* p, std::uint64_t len, std::uint64_t pattern) {
  const __m128i lanes = _mm_set1_epi64x(static_cast<long long>(pattern));
  std::uint64_t off = 0;
  for (; off + 64 <= len; off += 64) {
    store16(p + off, lanes);
    store16(p + off + 16, lanes);
    store16(p + off + 32, lanes);
    store16(p + off + 48, lanes);
  }
  for (; off + 16 <= len; off += 16) store16(p + off, lanes);
  if (off < len) store16(p + len - 16, lanes);
}

// fill_sse2 with 32-byte stores; `len` is more than 32.
__attribute__((target("avx2"))) void fill_avx2(std::uint8_t* p, std::uint64_t len, std::uint64_t pattern) {
  const __m256i lanes = _mm256_set1_epi64x(static_cast<long long>(pattern));
  std::uint64_t off = 0;
  for (; off + 128 <= len; off += 128) {
    store32(p + off, lanes);
    store32(p + off + 32, lanes);
    store32(p + off + 64, lanes);
    store32(p + off + 96, lanes);
  }
  for (; off + 32 <= len; off += 32) store32(p + off, lanes);
  if (off < len) store32(p + len - 32, lanes);
}

// Stores `value` over `len` bytes (a whole number of elements) at p.
template <class T>
void fill(std::uint8_t* p, std::uint64_t len, T value) {
  const std::uint64_t pattern = repeated(value);
  if (len <= 16) {
    // Each pair of stores starts a whole number of elements from p.
    if (len >= 8) {
      store_host(p, pattern);
      store_host(p + len - 8, pattern);
    } else if (len >= 4) {
      store_host(p, static_cast<std::uint32_t>(pattern));
      store_host(p + len - 4, static_cast<std::uint32_t>(pattern));
    } else if (len >= 2) {
      store_host(p, static_cast<std::uint16_t>(pattern));
      store_host(p + len - 2, static_cast<std::uint16_t>(pattern));
    } else {
      *p = static_cast<std::uint8_t>(pattern);
    }
    return;
  }
  // One byte value throughout (always so for bytes, and for clearing): the
  // library knows the best way to store a long run.
  if (len > 256 && pattern == 0x0101'0101'0101'0101ull * (pattern & 0xFF)) {
    std::memset(p, static_cast<int>(pattern & 0xFF), len);
    return;
  }
  if (len > 32 && kHostHasAvx2) return fill_avx2(p, len, pattern);
  fill_sse2(p, len, pattern);
}

// A repeated STOS going down or wrapping at 4 GiB.
template <class T>
__attribute__((noinline)) void fill_other(std::uint8_t* base, GuestAddress destination, std::uint32_t count,
                                          bool down, T value) {
  std::uint64_t low;
  if (run_is_linear(destination, count, sizeof(T), down, low)) {
    // Every element gets the same value, so the order does not matter.
    fill<T>(base + low, std::uint64_t(count) * sizeof(T), value);
    return;
  }
  const std::uint32_t step = down ? 0u - std::uint32_t(sizeof(T)) : std::uint32_t(sizeof(T));
  GuestAddress d = destination;
  for (std::uint32_t k = 0; k < count; ++k, d += step) write<T>(base, d, value);
}

template <class T>
void stos(MachineState& m, bool repeat) {
  const T value = static_cast<T>(m.eax);
  if (!repeat) {
    write<T>(m, m.edi, value);
    m.edi += step_of<T>(m);
    return;
  }
  const std::uint32_t count = m.ecx;
  if (count == 0) return;
  const GuestAddress destination = m.edi;
  const std::uint64_t len = std::uint64_t(count) * sizeof(T);
  m.ecx = 0;
  if (m.df) {
    m.edi = destination - static_cast<std::uint32_t>(len);
    return fill_other<T>(m.mem_base, destination, count, true, value);
  }
  m.edi = destination + static_cast<std::uint32_t>(len);
  if (destination + len - sizeof(T) < kSpaceSize) return fill<T>(m.mem_base + destination, len, value);
  fill_other<T>(m.mem_base, destination, count, false, value);
}

// --- Forward repeated compares, many elements at a time -------------------
//
// The wide scans read whole 16- and 32-byte blocks, which may run past the
// element that stops the repeat; but never into a 64 KiB granule that the
// element loop would not have reached, so a scan commits no guest memory
// that the processor would not have touched.

// Bytes from guest address `a` to the end of its granule. The granules
// tile the guest space exactly, the last one ending at 4 GiB.
std::uint64_t room_in_granule(GuestAddress a) { return sys::kGuestGranule - (a & (sys::kGuestGranule - 1)); }

// The elements at `a` are compared with those at `b` (CMPS) or with
// `pattern`, the accumulator repeated (SCAS). Lanes are element-sized and
// every block starts a whole number of elements from `a`, so the lowest set
// bit of a block's stop mask is the first byte of the first element that
// stops the repeat: an equal one for REPNE, a different one for REPE.

// The accumulator in every element-sized lane.
template <class T>
__m128i lanes_of(T acc) {
  if constexpr (sizeof(T) == 1) return _mm_set1_epi8(static_cast<char>(acc));
  else if constexpr (sizeof(T) == 2) return _mm_set1_epi16(static_cast<short>(acc));
  else return _mm_set1_epi32(static_cast<int>(acc));
}

template <class T, bool kStopOnEqual, bool kTwoRanges>
unsigned stop_mask16(const std::uint8_t* a, const std::uint8_t* b, __m128i lanes, std::uint64_t off) {
  const __m128i x = load16(a + off);
  const __m128i y = kTwoRanges ? load16(b + off) : lanes;
  __m128i equal;
  if constexpr (sizeof(T) == 1) equal = _mm_cmpeq_epi8(x, y);
  else if constexpr (sizeof(T) == 2) equal = _mm_cmpeq_epi16(x, y);
  else equal = _mm_cmpeq_epi32(x, y);
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(equal));
  return kStopOnEqual ? mask : mask ^ 0xFFFFu;
}

// Where the blocks after the one at `off` start: at the next `width`-byte
// boundary when the elements of `a` are aligned to their size (which keeps
// the blocks in phase with them), so that no load straddles two cache
// lines; right after it otherwise. The bytes in between were in the block.
template <class T>
std::uint64_t next_block(const std::uint8_t* a, std::uint64_t off, std::uint64_t width) {
  const auto at = reinterpret_cast<std::uintptr_t>(a);
  if (at % sizeof(T) != 0) return off + width;
  return ((at + off + width) & ~std::uintptr_t(width - 1)) - at;
}

// Offset of the first element in [from, to) that stops the repeat, or `to`.
// [0, to) is readable and at least 16 bytes, no element before `from`
// stops, and loads stay inside [0, to): a span shorter than a block takes
// the block that ends at `to`, whose elements before `from` set no bits.
template <class T, bool kStopOnEqual, bool kTwoRanges>
std::uint64_t find_stop_sse2(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t pattern, std::uint64_t from,
                             std::uint64_t to) {
  const __m128i lanes = _mm_set1_epi64x(static_cast<long long>(pattern));
  std::uint64_t off = from;
  for (; off + 16 <= to; off += 16)
    if (const unsigned s = stop_mask16<T, kStopOnEqual, kTwoRanges>(a, b, lanes, off))
      return off + std::countr_zero(s);
  if (off < to) {
    off = to - 16;
    if (const unsigned s = stop_mask16<T, kStopOnEqual, kTwoRanges>(a, b, lanes, off))
      return off + std::countr_zero(s);
  }
  return to;
}

template <class T, bool kTwoRanges>
__attribute__((target("avx2"), always_inline)) inline __m256i equal_elements32(const std::uint8_t* a,
                                                                              const std::uint8_t* b, __m256i lanes,
                                                                              std::uint64_t off) {
  const __m256i x = load32(a + off);
  const __m256i y = kTwoRanges ? load32(b + off) : lanes;
  if constexpr (sizeof(T) == 1) return _mm256_cmpeq_epi8(x, y);
  else if constexpr (sizeof(T) == 2) return _mm256_cmpeq_epi16(x, y);
  else return _mm256_cmpeq_epi32(x, y);
}

template <bool kStopOnEqual>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t stop_mask32(__m256i equal) {
  const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(equal));
  return kStopOnEqual ? mask : ~mask;
}

constexpr std::uint64_t kNoStop = ~std::uint64_t(0);

template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t first_stop_in_one(const std::uint8_t* a,
                                                                                     const std::uint8_t* b,
                                                                                     __m256i lanes,
                                                                                     std::uint64_t off) {
  const std::uint32_t s = stop_mask32<kStopOnEqual>(equal_elements32<T, kTwoRanges>(a, b, lanes, off));
  return s ? off + std::countr_zero(s) : kNoStop;
}

// The first stop in the 32-byte blocks at the offsets, in ascending order,
// or kNoStop; one test when there is none.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t first_stop_in_two(const std::uint8_t* a,
                                                                                     const std::uint8_t* b,
                                                                                     __m256i lanes,
                                                                                     std::uint64_t o0,
                                                                                     std::uint64_t o1) {
  const __m256i e0 = equal_elements32<T, kTwoRanges>(a, b, lanes, o0);
  const __m256i e1 = equal_elements32<T, kTwoRanges>(a, b, lanes, o1);
  // Any equal element (REPNE), or not all equal (REPE).
  const __m256i any = kStopOnEqual ? _mm256_or_si256(e0, e1) : _mm256_and_si256(e0, e1);
  if (stop_mask32<kStopOnEqual>(any) == 0) return kNoStop;
  if (const std::uint32_t s = stop_mask32<kStopOnEqual>(e0)) return o0 + std::countr_zero(s);
  return o1 + std::countr_zero(stop_mask32<kStopOnEqual>(e1));
}

// The four 32-byte blocks from `off` folded into one: a lane is all ones
// where any of them has an equal element (REPNE), or where all do (REPE).
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), always_inline)) inline __m256i any_of_four(const std::uint8_t* a,
                                                                         const std::uint8_t* b, __m256i lanes,
                                                                         std::uint64_t off) {
  const __m256i e0 = equal_elements32<T, kTwoRanges>(a, b, lanes, off);
  const __m256i e1 = equal_elements32<T, kTwoRanges>(a, b, lanes, off + 32);
  const __m256i e2 = equal_elements32<T, kTwoRanges>(a, b, lanes, off + 64);
  const __m256i e3 = equal_elements32<T, kTwoRanges>(a, b, lanes, off + 96);
  return kStopOnEqual ? _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3))
                      : _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
}

template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t first_stop_in_four(
    const std::uint8_t* a, const std::uint8_t* b, __m256i lanes, std::uint64_t o0, std::uint64_t o1,
    std::uint64_t o2, std::uint64_t o3) {
  const __m256i e0 = equal_elements32<T, kTwoRanges>(a, b, lanes, o0);
  const __m256i e1 = equal_elements32<T, kTwoRanges>(a, b, lanes, o1);
  const __m256i e2 = equal_elements32<T, kTwoRanges>(a, b, lanes, o2);
  const __m256i e3 = equal_elements32<T, kTwoRanges>(a, b, lanes, o3);
  const __m256i any = kStopOnEqual ? _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3))
                                   : _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
  if (stop_mask32<kStopOnEqual>(any) == 0) return kNoStop;
  if (const std::uint32_t s = stop_mask32<kStopOnEqual>(e0)) return o0 + std::countr_zero(s);
  if (const std::uint32_t s = stop_mask32<kStopOnEqual>(e1)) return o1 + std::countr_zero(s);
  if (const std::uint32_t s = stop_mask32<kStopOnEqual>(e2)) return o2 + std::countr_zero(s);
  return o3 + std::countr_zero(stop_mask32<kStopOnEqual>(e3));
}

// find_stop_sse2 with 32-byte blocks, four at a time; `to` is at least 32.
// The last 128 bytes or fewer take blocks that end at `to`.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t find_stop_avx2(const std::uint8_t* a,
                                                                                  const std::uint8_t* b,
                                                                                  std::uint64_t pattern,
                                                                                  std::uint64_t from,
                                                                                  std::uint64_t to) {
  const __m256i lanes = _mm256_set1_epi64x(static_cast<long long>(pattern));
  std::uint64_t off = from;
  if (to - off > 256) {
    if (const std::uint64_t stop = first_stop_in_one<T, kStopOnEqual, kTwoRanges>(a, b, lanes, off); stop != kNoStop)
      return stop;
    off = next_block<T>(a, off, 32);
  }
  if (to - off > 128 && to - off <= 256) {
    // Up to 256 bytes: all eight blocks in one test, which a run that goes
    // on past them passes.
    const __m256i any = kStopOnEqual ? _mm256_or_si256(any_of_four<T, true, kTwoRanges>(a, b, lanes, off),
                                                       any_of_four<T, true, kTwoRanges>(a, b, lanes, to - 128))
                                     : _mm256_and_si256(any_of_four<T, false, kTwoRanges>(a, b, lanes, off),
                                                        any_of_four<T, false, kTwoRanges>(a, b, lanes, to - 128));
    if (stop_mask32<kStopOnEqual>(any) == 0) return to;
  }
  for (; to - off > 128; off += 128)
    if (const std::uint64_t stop =
            first_stop_in_four<T, kStopOnEqual, kTwoRanges>(a, b, lanes, off, off + 32, off + 64, off + 96);
        stop != kNoStop)
      return stop;
  std::uint64_t stop;
  if (to - off > 64)
    stop = first_stop_in_four<T, kStopOnEqual, kTwoRanges>(a, b, lanes, off, off + 32, to - 64, to - 32);
  else if (to - off > 32)
    stop = first_stop_in_two<T, kStopOnEqual, kTwoRanges>(a, b, lanes, off, to - 32);
  else if (to > off)
    stop = first_stop_in_one<T, kStopOnEqual, kTwoRanges>(a, b, lanes, to - 32);
  else
    stop = kNoStop;
  return stop != kNoStop ? stop : to;
}

template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), noinline)) std::uint64_t find_stop_avx2_call(const std::uint8_t* a,
                                                                            const std::uint8_t* b,
                                                                            std::uint64_t pattern,
                                                                            std::uint64_t from, std::uint64_t to) {
  return find_stop_avx2<T, kStopOnEqual, kTwoRanges>(a, b, pattern, from, to);
}

template <class T, bool kStopOnEqual, bool kTwoRanges>
std::uint64_t find_stop(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t pattern, std::uint64_t from,
                        std::uint64_t to) {
  if (to >= 32 && kHostHasAvx2) return find_stop_avx2_call<T, kStopOnEqual, kTwoRanges>(a, b, pattern, from, to);
  return find_stop_sse2<T, kStopOnEqual, kTwoRanges>(a, b, pattern, from, to);
}

// The registers of a forward REPE/REPNE: the scanned range starts at `a`
// (esi for CMPS, edi for SCAS), the other at `b` (edi).
template <class T, bool kTwoRanges>
struct RepeatUp {
  explicit RepeatUp(const MachineState& m)
      : acc(static_cast<T>(m.eax)), a(kTwoRanges ? m.esi : m.edi), b(m.edi), count(m.ecx) {}
  std::uint64_t len() const { return std::uint64_t(count) * sizeof(T); }
  T acc;
  GuestAddress a, b;
  std::uint32_t count;
};

// The flags of the last compare of a forward REPE/REPNE, once the
// registers have moved past its elements.
template <class T, bool kTwoRanges>
__attribute__((noinline)) void flags_of_last_compare(MachineState& m) {
  constexpr unsigned n = sizeof(T);
  const T last = read<T>(m, m.edi - n);
  if (kTwoRanges) return set_compare_flags<T>(m, read<T>(m, m.esi - n), last);
  set_compare_flags<T>(m, static_cast<T>(m.eax), last);
}

// Registers and flags after a forward REPE/REPNE that element `stop` ended,
// or none when it is the count.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((always_inline)) inline void finish_repeat_up(MachineState& m, const RepeatUp<T, kTwoRanges>& r,
                                                            std::uint32_t stop) {
  constexpr unsigned n = sizeof(T);
  const bool stopped = stop < r.count;
  const std::uint32_t advance = (stopped ? stop + 1 : r.count) * n;
  if (kTwoRanges) m.esi = r.a + advance;
  m.edi = (kTwoRanges ? r.b : r.a) + advance;
  m.ecx = stopped ? r.count - stop - 1 : 0;
  // Only the last compare's flags survive; an equal compare's are known.
  if (stopped != kStopOnEqual) return flags_of_last_compare<T, kTwoRanges>(m);
  m.cf = 0, m.zf = 1, m.sf = 0, m.of = 0, m.parity_byte = 0;
}

// A forward REPE/REPNE from element `done` on, where the elements reach
// past the granules of the first ones: a granule at a time, continuing at
// address 0 where a range wraps. The few elements before a granule end that
// make no whole block, and an element that crosses it, are compared one at
// a time.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((noinline)) void repeat_up_long(MachineState& m, std::uint32_t done) {
  constexpr unsigned n = sizeof(T);
  const RepeatUp<T, kTwoRanges> r(m);
  const std::uint64_t pattern = repeated(r.acc);
  while (done < r.count) {
    const GuestAddress a = r.a + done * n, b = r.b + done * n;
    const std::uint8_t* const pa = m.mem_base + a;
    const std::uint8_t* const pb = m.mem_base + b;
    // A granule ends at 4 GiB, so a stretch never wraps.
    std::uint64_t room = std::min<std::uint64_t>(std::uint64_t(r.count - done) * n, room_in_granule(a));
    if (kTwoRanges) room = std::min(room, room_in_granule(b));
    room &= ~std::uint64_t(n - 1);
    if (room >= 16) {
      const std::uint64_t stop = find_stop<T, kStopOnEqual, kTwoRanges>(pa, pb, pattern, 0, room);
      if (stop < room) return finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, done + stop / n);
    } else {
      room = std::max<std::uint64_t>(room, n);
      for (std::uint64_t off = 0; off < room; off += n) {
        const T other = kTwoRanges ? load_host<T>(pb + off) : r.acc;
        if ((load_host<T>(pa + off) == other) == kStopOnEqual)
          return finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, done + off / n);
      }
    }
    done += static_cast<std::uint32_t>(room / n);
  }
  finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, r.count);
}

// After a wide scan of the run's bytes up to `to` that found its first stop
// at `off` (or `to` for none): the instruction is done, or goes on past `to`.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((always_inline)) inline void after_wide_scan(MachineState& m, const RepeatUp<T, kTwoRanges>& r,
                                                           std::uint64_t off, std::uint64_t to) {
  if (off < to) return finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, static_cast<std::uint32_t>(off / sizeof(T)));
  if (to == r.len()) return finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, r.count);
  repeat_up_long<T, kStopOnEqual, kTwoRanges>(m, static_cast<std::uint32_t>(to / sizeof(T)));
}

// repeat_up from byte `from` of the run up to `to`, which lie in the
// granules of the first elements.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((noinline)) void repeat_up_sse2(MachineState& m, std::uint64_t from, std::uint64_t to) {
  const RepeatUp<T, kTwoRanges> r(m);
  const std::uint64_t off = find_stop_sse2<T, kStopOnEqual, kTwoRanges>(m.mem_base + r.a, m.mem_base + r.b,
                                                                       kTwoRanges ? 0 : repeated(r.acc), from, to);
  after_wide_scan<T, kStopOnEqual, kTwoRanges>(m, r, off, to);
}

// repeat_up for REPNE SCASB, a byte search such as the string length: the
// library's memchr.
__attribute__((noinline)) void repeatne_scasb_memchr(MachineState& m, std::uint64_t from, std::uint64_t to) {
  const RepeatUp<std::uint8_t, false> r(m);
  const std::uint8_t* const pa = m.mem_base + r.a;
  const void* hit = std::memchr(pa + from, r.acc, to - from);
  const std::uint64_t off = hit ? static_cast<const std::uint8_t*>(hit) - pa : to;
  after_wide_scan<std::uint8_t, true, false>(m, r, off, to);
}

// The part of a forward REPE/REPNE that the first block settles: a run of
// up to 16 bytes, or a longer one (such as the count of the string-length
// idiom) that stops within the block, when the block lies in the granules
// of the first elements (and so below 4 GiB). Otherwise gives the span of
// the wide scan that follows: from the start, or past the block; to the
// run's end or to the end of those granules.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((always_inline)) inline bool settled_by_first_block(MachineState& m, const RepeatUp<T, kTwoRanges>& r,
                                                                  std::uint64_t room, std::uint64_t& from,
                                                                  std::uint64_t& to) {
  const std::uint64_t len = r.len();
  from = 0;
  to = len;
  if (len > 16 && len <= room) return false;
  // A stop found past a shorter run has an index past the count: none.
  if (const unsigned stops =
          stop_mask16<T, kStopOnEqual, kTwoRanges>(m.mem_base + r.a, m.mem_base + r.b, lanes_of(r.acc), 0)) {
    finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, std::countr_zero(stops) / sizeof(T));
    return true;
  }
  if (len <= 16) {
    finish_repeat_up<T, kStopOnEqual, kTwoRanges>(m, r, r.count);
    return true;
  }
  from = 16;
  to = room & ~std::uint64_t(sizeof(T) - 1);
  return false;
}

// repeat_up_sse2 on a host with AVX2; `to` is at least 32.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((target("avx2"), noinline)) void repeat_up_avx2(MachineState& m, std::uint64_t from, std::uint64_t to) {
  const RepeatUp<T, kTwoRanges> r(m);
  const std::uint64_t off = find_stop_avx2<T, kStopOnEqual, kTwoRanges>(m.mem_base + r.a, m.mem_base + r.b,
                                                                       kTwoRanges ? 0 : repeated(r.acc), from, to);
  after_wide_scan<T, kStopOnEqual, kTwoRanges>(m, r, off, to);
}

// Forward REPE/REPNE SCAS (edi against the accumulator) or CMPS (esi
// against edi), leaving registers and flags as the element loop does. A run
// that lies in the granules of its first elements takes one wide scan; a
// longer one looks at its first block alone first, then scans to the end
// of those granules before going on.
template <class T, bool kStopOnEqual, bool kTwoRanges>
__attribute__((noinline)) void repeat_up(MachineState& m) {
  const RepeatUp<T, kTwoRanges> r(m);
  std::uint64_t room = room_in_granule(r.a);
  if (kTwoRanges) room = std::min(room, room_in_granule(r.b));
  if (room < 16) return repeat_up_long<T, kStopOnEqual, kTwoRanges>(m, 0);
  std::uint64_t from, to;
  if (settled_by_first_block<T, kStopOnEqual, kTwoRanges>(m, r, room, from, to)) return;
  if constexpr (sizeof(T) == 1 && kStopOnEqual && !kTwoRanges) return repeatne_scasb_memchr(m, from, to);
  if (to >= 32 && kHostHasAvx2) return repeat_up_avx2<T, kStopOnEqual, kTwoRanges>(m, from, to);
  repeat_up_sse2<T, kStopOnEqual, kTwoRanges>(m, from, to);
}

template <class T>
void scas(MachineState& m, int mode) {
  const T acc = static_cast<T>(m.eax);
  const std::uint32_t step = step_of<T>(m);
  if (mode == 0) {
    set_compare_flags<T>(m, acc, read<T>(m, m.edi));
    m.edi += step;
    return;
  }
  if (m.ecx == 0) return;
  const bool stop_when_equal = mode != 1;
  if (!m.df) return stop_when_equal ? repeat_up<T, true, false>(m) : repeat_up<T, false, false>(m);
  GuestAddress d = m.edi;
  std::uint32_t c = m.ecx;
  T element;
  do {
    element = read<T>(m, d);
    d += step;
    --c;
  } while (c != 0 && (acc == element) != stop_when_equal);
  set_compare_flags<T>(m, acc, element);
  m.edi = d;
  m.ecx = c;
}

template <class T>
void cmps(MachineState& m, int mode) {
  const std::uint32_t step = step_of<T>(m);
  if (mode == 0) {
    set_compare_flags<T>(m, read<T>(m, m.esi), read<T>(m, m.edi));
    m.esi += step;
    m.edi += step;
    return;
  }
  if (m.ecx == 0) return;
  const bool stop_when_equal = mode != 1;
  if (!m.df) return stop_when_equal ? repeat_up<T, true, true>(m) : repeat_up<T, false, true>(m);
  GuestAddress s = m.esi, d = m.edi;
  std::uint32_t c = m.ecx;
  T a, b;
  do {
    a = read<T>(m, s);
    b = read<T>(m, d);
    s += step;
    d += step;
    --c;
  } while (c != 0 && (a == b) != stop_when_equal);
  set_compare_flags<T>(m, a, b);
  m.esi = s;
  m.edi = d;
  m.ecx = c;
}

// 2^k as a double, exactly where representable: 0 below the smallest
// denormal, infinity above the largest finite power.
double power_of_two(std::int64_t k) {
  if (k > 1023) return std::numeric_limits<double>::infinity();
  if (k >= -1022) return std::bit_cast<double>(std::uint64_t(k + 1023) << 52);
  if (k >= -1074) return std::bit_cast<double>(std::uint64_t(1) << (k + 1074));
  return 0.0;
}

// Nearest integer, ties to even, without depending on the host's rounding
// mode. The sign of a zero result follows the value, as on the x87.
// std::round is not used: mingw-w64's gives 1 for 0.49999999999999994.
// The fraction v - trunc(v) is exact, so the comparison with one half is
// too.
double round_half_even(double v) {
  double r = std::trunc(v);
  const double fraction = std::fabs(v - r);
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0)) r += std::copysign(1.0, v);
  return std::copysign(r, v);
}

double round_by_control(const MachineState& m, double v) {
  if (!std::isfinite(v)) return v;
  switch ((m.x87_control >> 10) & 3) {
    case 0: return round_half_even(v);
    case 1: return std::floor(v);
    case 2: return std::ceil(v);
    default: return std::trunc(v);
  }
}

}  // namespace

void fail_untranslated_instruction(MachineState&, GuestAddress address, const char* mnemonic) {
  char where[16];
  std::snprintf(where, sizeof where, "0x%08x", address);
  sys::fatal_error(std::string(mnemonic) + " at " + where + " isn't translated yet");
}

void div_u32(MachineState& m, std::uint32_t divisor) {
  if (divisor == 0) sys::fatal_error("attempt to divide by zero");
  const std::uint64_t dividend = (std::uint64_t(m.edx) << 32) | m.eax;
  m.eax = static_cast<std::uint32_t>(dividend / divisor);
  m.edx = static_cast<std::uint32_t>(dividend % divisor);
}

void idiv_i32(MachineState& m, std::int32_t divisor) {
  if (divisor == 0) sys::fatal_error("attempt to divide by zero");
  const auto dividend = static_cast<std::int64_t>((std::uint64_t(m.edx) << 32) | m.eax);
  if (divisor == -1 && dividend == std::numeric_limits<std::int64_t>::min())
    sys::fatal_error("attempt to divide with overflow");
  m.eax = static_cast<std::uint32_t>(dividend / divisor);
  m.edx = static_cast<std::uint32_t>(dividend % divisor);
}

void pushad(MachineState& m) {
  const GuestAddress s = m.esp;
  const std::uint32_t values[8] = {m.eax, m.ecx, m.edx, m.ebx, s, m.ebp, m.esi, m.edi};
  for (std::uint32_t i = 0; i < 8; ++i) write<std::uint32_t>(m, s - 4 * (i + 1), values[i]);
  m.esp = s - 32;
}

void rep_movs(MachineState& m, int size, bool repeat) {
  switch (size) {
    case 1: return movs<std::uint8_t>(m, repeat);
    case 2: return movs<std::uint16_t>(m, repeat);
    default: return movs<std::uint32_t>(m, repeat);
  }
}

void rep_stos(MachineState& m, int size, bool repeat) {
  switch (size) {
    case 1: return stos<std::uint8_t>(m, repeat);
    case 2: return stos<std::uint16_t>(m, repeat);
    default: return stos<std::uint32_t>(m, repeat);
  }
}

void rep_scas(MachineState& m, int size, int mode) {
  switch (size) {
    case 1: return scas<std::uint8_t>(m, mode);
    case 2: return scas<std::uint16_t>(m, mode);
    default: return scas<std::uint32_t>(m, mode);
  }
}

void rep_cmps(MachineState& m, int size, int mode) {
  switch (size) {
    case 1: return cmps<std::uint8_t>(m, mode);
    case 2: return cmps<std::uint16_t>(m, mode);
    default: return cmps<std::uint32_t>(m, mode);
  }
}

namespace {

// significand / 2^shift rounded to the nearest integer, ties to even, for
// shift 1..64 and beyond (where every significand rounds to 0).
std::uint64_t shift_right_nearest_even(std::uint64_t significand, int shift) {
  if (shift > 64) return 0;
  const std::uint64_t kept = shift == 64 ? 0 : significand >> shift;
  const std::uint64_t dropped = shift == 64 ? significand : significand & ((std::uint64_t(1) << shift) - 1);
  const std::uint64_t half = std::uint64_t(1) << (shift - 1);
  if (dropped > half || (dropped == half && (kept & 1) != 0)) return kept + 1;
  return kept;
}

// The finite extended value M x 2^(E - 16446) as the nearest double (ties to
// even), rounded once from the exact value as the processor's FSTP m64
// does, so the whole normal range and the denormals come out right. An
// exponent field of 0 counts as 1, as for the processor's denormals.
double extended_to_double(bool negative, int exponent, std::uint64_t significand) {
  const std::uint64_t sign = std::uint64_t(negative) << 63;
  if (significand == 0) return std::bit_cast<double>(sign);
  const int leading_zeros = std::countl_zero(significand);
  const std::uint64_t normalised = significand << leading_zeros;
  // Power of two of the leading set bit.
  const int top = std::max(exponent, 1) - 16383 - leading_zeros;
  if (top > 1023) return std::bit_cast<double>(sign | 0x7FF0'0000'0000'0000ull);
  if (top >= -1022) {
    // 53 significant bits; a carry out of them moves into the exponent
    // field, up to infinity.
    const std::uint64_t q = shift_right_nearest_even(normalised, 11);
    return std::bit_cast<double>(sign | ((std::uint64_t(top + 1023) << 52) + (q - (std::uint64_t(1) << 52))));
  }
  // Denormal: whole multiples of 2^-1074; rounding up to 2^52 of them gives
  // the smallest normal, whose encoding is that same number.
  const std::uint64_t q = shift_right_nearest_even(normalised, 11 + (-1022 - top));
  return std::bit_cast<double>(sign | q);
}

}  // namespace

double load_f80(MachineState& m, GuestAddress address) {
  const auto significand = read<std::uint64_t>(m, address);
  const auto sign_exponent = read<std::uint16_t>(m, address + 8);
  const bool negative = (sign_exponent & 0x8000) != 0;
  const int exponent = sign_exponent & 0x7FFF;
  if (exponent == 0 && significand == 0) return negative ? -0.0 : 0.0;
  if (exponent == 0x7FFF) {
    if ((significand << 1) == 0)
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return std::bit_cast<double>(0x7FF8'0000'0000'0000ull | (std::uint64_t(negative) << 63));
  }
  return extended_to_double(negative, exponent, significand);
}

void store_f80(MachineState& m, GuestAddress address, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  const unsigned e = static_cast<unsigned>(bits >> 52) & 0x7FF;
  const std::uint64_t f = bits & 0x000F'FFFF'FFFF'FFFFull;
  std::uint64_t significand;
  unsigned exponent;
  if (e == 0x7FF) {
    exponent = 0x7FFF;
    significand = 0x8000'0000'0000'0000ull | (f << 11);
  } else if (e == 0) {
    if (f == 0) {
      exponent = 0;
      significand = 0;
    } else {
      const int z = std::countl_zero(f);
      significand = f << z;
      exponent = 0x3C0C - z;
    }
  } else {
    exponent = e + 0x3C00;
    significand = 0x8000'0000'0000'0000ull | (f << 11);
  }
  write<std::uint64_t>(m, address, significand);
  write<std::uint16_t>(m, address + 8, static_cast<std::uint16_t>(sign | exponent));
}

double frndint(MachineState& m, double value) { return round_by_control(m, value); }

std::int32_t fist_i32(MachineState& m, double value) {
  const double r = round_by_control(m, value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int64_t fist_i64(MachineState& m, double value) {
  constexpr std::int64_t kIndefinite = std::numeric_limits<std::int64_t>::min();
  const double r = round_by_control(m, value);
  // The runtime's bounds, not 2^63: values in (9.2e18, 2^63) give the
  // indefinite too.
  if (!(r >= -9.3e18 && r <= 9.2e18)) return kIndefinite;
  if (r < -9223372036854775808.0) return kIndefinite;
  return static_cast<std::int64_t>(r);
}

void fscale(MachineState& m) {
  const double n = std::trunc(m.st(1));
  double scale;
  if (std::isnan(n)) {
    scale = n;
  } else {
    // Beyond +-2100 the power is infinity or zero anyway; clamping keeps
    // the conversion to an integer defined.
    scale = power_of_two(static_cast<std::int64_t>(std::clamp(n, -2100.0, 2100.0)));
  }
  m.st(0) = m.st(0) * scale;
}

}  // namespace cpu
