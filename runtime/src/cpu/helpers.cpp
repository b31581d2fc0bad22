#include "cpu/helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "cpu/machine_state.h"
#include "sys/fatal.h"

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

// A repeated MOVS other than the common forward copy into a destination
// outside the source: bulk where that gives exactly the bytes of the
// element-by-element copy, element-wise otherwise.
template <class T>
__attribute__((noinline)) void copy_other(std::uint8_t* base, GuestAddress source, GuestAddress destination,
                                          std::uint32_t count, bool down) {
  // Below this distance a forward overlapping copy replicates a short
  // pattern; chunking it would cost more than the element loop.
  constexpr std::uint64_t kMinChunk = 32;
  std::uint64_t src, dst;
  if (run_is_linear(source, count, sizeof(T), down, src) &&
      run_is_linear(destination, count, sizeof(T), down, dst)) {
    const std::uint64_t len = std::uint64_t(count) * sizeof(T);
    if (!down) {
      // Destination inside the source: every chunk no longer than the
      // distance reads bytes that earlier chunks already wrote, exactly as
      // the element loop does.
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
    }
  }
  const std::uint32_t step = down ? 0u - std::uint32_t(sizeof(T)) : std::uint32_t(sizeof(T));
  GuestAddress s = source, d = destination;
  for (std::uint32_t k = 0; k < count; ++k, s += step, d += step) write<T>(base, d, read<T>(base, s));
}

template <class T>
void movs(MachineState& m, bool repeat) {
  const std::uint32_t step = step_of<T>(m);
  if (!repeat) {
    write<T>(m, m.edi, read<T>(m, m.esi));
    m.esi += step;
    m.edi += step;
    return;
  }
  const std::uint32_t count = m.ecx;
  if (count == 0) return;
  const GuestAddress source = m.esi, destination = m.edi;
  std::uint8_t* const base = m.mem_base;
  const bool down = m.df != 0;
  // The registers' final values do not depend on the copy, so they are set
  // first and the copy is the last call (a jump, with no frame of its own:
  // a 4 KiB copy is bound by stores, and every extra one shows).
  m.esi = source + count * step;
  m.edi = destination + count * step;
  m.ecx = 0;
  std::uint64_t src, dst;
  const std::uint64_t len = std::uint64_t(count) * sizeof(T);
  if (!down && run_is_linear(source, count, sizeof(T), false, src) &&
      run_is_linear(destination, count, sizeof(T), false, dst) && (dst <= src || dst >= src + len)) {
    // A forward copy reads every source byte before it is overwritten
    // unless the destination starts inside the source.
    std::memmove(base + dst, base + src, len);
    return;
  }
  copy_other<T>(base, source, destination, count, down);
}

template <class T>
void fill(std::uint8_t* p, std::uint32_t count, T value) {
  if constexpr (sizeof(T) == 1) {
    std::memset(p, value, count);
  } else {
    std::uint64_t pattern = value;
    for (unsigned width = sizeof(T) * 8; width < 64; width *= 2) pattern |= pattern << width;
    const std::uint64_t len = std::uint64_t(count) * sizeof(T);
    std::uint64_t off = 0;
    for (; off + 8 <= len; off += 8) std::memcpy(p + off, &pattern, 8);
    std::memcpy(p + off, &pattern, len - off);
  }
}

template <class T>
void stos(MachineState& m, bool repeat) {
  const T value = static_cast<T>(m.eax);
  const std::uint32_t step = step_of<T>(m);
  if (!repeat) {
    write<T>(m, m.edi, value);
    m.edi += step;
    return;
  }
  const std::uint32_t count = m.ecx;
  if (count == 0) return;
  const GuestAddress destination = m.edi;
  std::uint8_t* const base = m.mem_base;
  std::uint64_t low;
  if (run_is_linear(destination, count, sizeof(T), m.df != 0, low)) {
    // Every element gets the same value, so the order does not matter.
    fill<T>(base + low, count, value);
  } else {
    GuestAddress d = destination;
    for (std::uint32_t k = 0; k < count; ++k, d += step) write<T>(base, d, value);
  }
  m.edi = destination + count * step;
  m.ecx = 0;
}

// REPNE SCASB going up (the string-length idiom): one memchr per stretch
// that does not wrap, then registers and flags as the element loop leaves
// them.
void scan_up_for_byte(MachineState& m, std::uint8_t al) {
  std::uint8_t* const base = m.mem_base;
  std::uint64_t remaining = m.ecx, consumed = 0;
  GuestAddress at = m.edi;
  bool found = false;
  while (remaining != 0) {
    const std::uint64_t stretch = std::min(remaining, kSpaceSize - at);
    const void* hit = std::memchr(base + at, al, stretch);
    if (hit) {
      consumed += static_cast<const std::uint8_t*>(hit) - (base + at) + 1;
      found = true;
      break;
    }
    consumed += stretch;
    remaining -= stretch;
    at = static_cast<GuestAddress>(at + stretch);
  }
  const GuestAddress end = m.edi + static_cast<std::uint32_t>(consumed);
  m.ecx -= static_cast<std::uint32_t>(consumed);
  m.edi = end;
  set_compare_flags<std::uint8_t>(m, al, found ? al : read<std::uint8_t>(base, end - 1));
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
  if constexpr (sizeof(T) == 1) {
    if (stop_when_equal && !m.df) return scan_up_for_byte(m, acc);
  }
  GuestAddress d = m.edi;
  std::uint32_t c = m.ecx;
  T element;
  do {
    element = read<T>(m, d);
    d += step;
    --c;
  } while (c != 0 && (acc == element) != stop_when_equal);
  // Only the last compare's flags survive.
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
