// 80-bit loads and stores, FRNDINT, FIST and FSCALE against this machine's
// own x87 unit. Where the runtime's rule deliberately departs from the
// processor, the test says so in its name and the oracle comparison leaves
// those inputs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cpu/helpers.h"
#include "cpu/machine_state.h"
#include "sys/guest_memory.h"

namespace {

using cpu::MachineState;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kIndefinite32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIndefinite64 = std::numeric_limits<std::int64_t>::min();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
std::uint16_t control_word(int rc) { return static_cast<std::uint16_t>(0x037F | (rc << 10)); }

// --- the processor ----------------------------------------------------------
// Each runs with the given control word and puts the caller's back.

struct F80 {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

double host_load_f80(F80 v) {
  unsigned char raw[16] = {};
  std::memcpy(raw, &v.significand, 8);
  std::memcpy(raw + 8, &v.sign_exponent, 2);
  double out;
  std::uint16_t saved, cw = control_word(0);
  asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfldt %[in]\n\tfstpl %[out]\n\tfldcw %[saved]\n\tfnclex"
               : [out] "=m"(out), [saved] "=m"(saved)
               : [in] "m"(raw), [cw] "m"(cw));
  return out;
}

F80 host_store_f80(double v) {
  unsigned char raw[16] = {};
  std::uint16_t saved, cw = control_word(0);
  asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfldl %[in]\n\tfstpt %[out]\n\tfldcw %[saved]\n\tfnclex"
               : [out] "=m"(raw), [saved] "=m"(saved)
               : [in] "m"(v), [cw] "m"(cw));
  F80 r;
  std::memcpy(&r.significand, raw, 8);
  std::memcpy(&r.sign_exponent, raw + 8, 2);
  return r;
}

double host_frndint(double v, int rc) {
  double out;
  std::uint16_t saved, cw = control_word(rc);
  asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfldl %[in]\n\tfrndint\n\tfstpl %[out]\n\tfldcw %[saved]\n\tfnclex"
               : [out] "=m"(out), [saved] "=m"(saved)
               : [in] "m"(v), [cw] "m"(cw));
  return out;
}

std::int32_t host_fist32(double v, int rc) {
  std::int32_t out;
  std::uint16_t saved, cw = control_word(rc);
  asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfldl %[in]\n\tfistpl %[out]\n\tfldcw %[saved]\n\tfnclex"
               : [out] "=m"(out), [saved] "=m"(saved)
               : [in] "m"(v), [cw] "m"(cw));
  return out;
}

std::int64_t host_fist64(double v, int rc) {
  std::int64_t out;
  std::uint16_t saved, cw = control_word(rc);
  asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfldl %[in]\n\tfistpll %[out]\n\tfldcw %[saved]\n\tfnclex"
               : [out] "=m"(out), [saved] "=m"(saved)
               : [in] "m"(v), [cw] "m"(cw));
  return out;
}

double host_fscale(double st0, double st1) {
  double out;
  std::uint16_t saved, cw = control_word(0);
  asm volatile(
      "fnstcw %[saved]\n\tfldcw %[cw]\n\tfldl %[s1]\n\tfldl %[s0]\n\tfscale\n\tfstpl %[out]\n\tfstp %%st(0)\n\t"
      "fldcw %[saved]\n\tfnclex"
      : [out] "=m"(out), [saved] "=m"(saved)
      : [s0] "m"(st0), [s1] "m"(st1), [cw] "m"(cw));
  return out;
}

// --- samples ------------------------------------------------------------------

bool is_signalling(double v) { return std::isnan(v) && (bits(v) & 0x0008'0000'0000'0000ull) == 0; }

// Doubles of every kind: raw bit patterns, integers and halfway cases of
// every size, values near the 32-bit and 64-bit limits, and the specials.
std::vector<double> sample_doubles(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::vector<double> out = {0.0,  -0.0, 0.5,   -0.5, 1.5,  -1.5, 2.5,  -2.5, 0.49999999999999994,
                             kInf, -kInf, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(), 4503599627370495.5, 4503599627370496.0,
                             2147483647.0, 2147483647.4, 2147483647.5, 2147483648.0, -2147483648.0,
                             -2147483648.5, -2147483649.0, 9223372036854775808.0, -9223372036854775808.0,
                             9223372036854774784.0, -9223372036854777856.0};
  auto integer_of_size = [&](int width) {
    return static_cast<double>(static_cast<std::int64_t>(rng() >> (64 - width)) * ((rng() & 1) ? -1 : 1));
  };
  while (static_cast<int>(out.size()) < count) {
    switch (rng() % 8) {
      case 0: out.push_back(from_bits(rng())); break;  // anything, NaNs included
      case 1: {  // halfway between two integers
        const int width = 1 + static_cast<int>(rng() % 52);
        out.push_back(integer_of_size(width) + 0.5);
        break;
      }
      case 2: {  // one step either side of a halfway case
        const double h = integer_of_size(1 + static_cast<int>(rng() % 50)) + 0.5;
        out.push_back(std::nextafter(h, (rng() & 1) ? kInf : -kInf));
        break;
      }
      case 3: out.push_back(integer_of_size(1 + static_cast<int>(rng() % 63))); break;
      case 4: {  // a scaled uniform value of any moderate magnitude
        const double u = static_cast<double>(rng() >> 11) * 0x1p-53 * 2.0 - 1.0;
        out.push_back(std::ldexp(u, static_cast<int>(rng() % 140) - 70));
        break;
      }
      case 5: {  // near the 32-bit limits
        const double edge = (rng() & 1) ? 2147483647.0 : -2147483648.0;
        out.push_back(edge + static_cast<double>(static_cast<std::int64_t>(rng() % 9) - 4) * 0.25);
        break;
      }
      case 6: {  // near 2^63 and the runtime's 64-bit bounds
        static constexpr double kEdges[] = {9223372036854775808.0, -9223372036854775808.0, 9.2e18, -9.3e18};
        double v = kEdges[rng() % 4];
        for (int steps = static_cast<int>(rng() % 5); steps > 0; --steps) v = std::nextafter(v, (rng() & 1) ? kInf : -kInf);
        out.push_back(v);
        break;
      }
      default: {  // huge and tiny magnitudes
        const int e = static_cast<int>(rng() % 2046) - 1022;
        out.push_back(std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, e) * ((rng() & 1) ? -1 : 1));
        break;
      }
    }
  }
  return out;
}

class X87Helpers : public ::testing::Test {
 protected:
  void SetUp() override { m.mem_base = mem.base(); }
  void put_f80(cpu::GuestAddress a, std::uint64_t significand, std::uint16_t sign_exponent) {
    m.set_u64(a, significand);
    m.set_u16(a + 8, sign_exponent);
  }
  F80 get_f80(cpu::GuestAddress a) { return {m.u64(a), m.u16(a + 8)}; }
  sys::GuestMemory mem;
  MachineState m;
};

// --- FRNDINT --------------------------------------------------------------------

TEST_F(X87Helpers, FrndintExamples) {
  struct Case {
    int rc;
    double in, out;
  };
  for (const Case& c : {Case{0, 2.5, 2.0}, Case{0, 3.5, 4.0}, Case{0, -2.5, -2.0}, Case{0, 2.4999, 2.0},
                        Case{0, 0.5, 0.0}, Case{0, -0.5, -0.0}, Case{0, -1.5, -2.0}, Case{0, 0.49999999999999994, 0.0},
                        Case{0, -0.49999999999999994, -0.0}, Case{1, -0.5, -1.0},
                        Case{1, 0.5, 0.0}, Case{2, 0.5, 1.0}, Case{2, -0.5, -0.0}, Case{3, -1.7, -1.0},
                        Case{3, 1.7, 1.0}, Case{0, 4503599627370497.0, 4503599627370497.0}}) {
    m.x87_control = control_word(c.rc);
    EXPECT_EQ(bits(cpu::frndint(m, c.in)), bits(c.out)) << "rc " << c.rc << " " << c.in;
  }
  // NaNs (signalling ones too) and infinities pass unchanged.
  for (std::uint64_t b : {std::uint64_t{0x7FF8'0000'0000'0001ull}, std::uint64_t{0xFFF0'0000'0000'0001ull}, bits(kInf),
                          bits(-kInf)})
    for (int rc = 0; rc < 4; ++rc) {
      m.x87_control = control_word(rc);
      EXPECT_EQ(bits(cpu::frndint(m, from_bits(b))), b);
    }
}

TEST_F(X87Helpers, FrndintMatchesProcessor) {
  const auto values = sample_doubles(0xF12D, 200000);
  for (int rc = 0; rc < 4; ++rc) {
    // Only the rounding field counts: precision bits and masks are ignored.
    m.x87_control = static_cast<std::uint16_t>(control_word(rc) & ~0x0300);
    for (double v : values) {
      if (is_signalling(v)) continue;  // the processor's FLD quiets it first
      ASSERT_EQ(bits(cpu::frndint(m, v)), bits(host_frndint(v, rc))) << "rc " << rc << " " << v;
    }
  }
}

// --- FIST -------------------------------------------------------------------------

TEST_F(X87Helpers, FistExamples) {
  m.x87_control = control_word(0);
  EXPECT_EQ(cpu::fist_i32(m, 2147483647.4), 2147483647);
  EXPECT_EQ(cpu::fist_i32(m, 2147483648.0), kIndefinite32);
  EXPECT_EQ(cpu::fist_i32(m, 2147483647.5), kIndefinite32);  // rounds to 2^31
  EXPECT_EQ(cpu::fist_i32(m, -2147483648.5), -2147483648);   // ties to even
  EXPECT_EQ(cpu::fist_i32(m, std::nan("")), kIndefinite32);
  EXPECT_EQ(cpu::fist_i32(m, -kInf), kIndefinite32);
  EXPECT_EQ(cpu::fist_i64(m, std::nan("")), kIndefinite64);
  EXPECT_EQ(cpu::fist_i64(m, -2.5), -2);
  m.x87_control = control_word(3);
  EXPECT_EQ(cpu::fist_i32(m, 2147483647.9), 2147483647);
  EXPECT_EQ(cpu::fist_i32(m, -2147483648.9), -2147483648);
  m.x87_control = control_word(1);
  EXPECT_EQ(cpu::fist_i32(m, -2147483648.1), kIndefinite32);
}

TEST_F(X87Helpers, FistMatchesProcessor) {
  const auto values = sample_doubles(0xF157, 200000);
  for (int rc = 0; rc < 4; ++rc) {
    m.x87_control = control_word(rc);
    for (double v : values) {
      ASSERT_EQ(cpu::fist_i32(m, v), host_fist32(v, rc)) << "rc " << rc << " " << v;
      // Between the runtime's upper bound and 2^63 the two part ways (see
      // below); everything else must agree.
      if (v > 9.1e18 && v < 9.3e18) continue;
      ASSERT_EQ(cpu::fist_i64(m, v), host_fist64(v, rc)) << "rc " << rc << " " << v;
    }
  }
}

// The runtime's 64-bit conversion gives the indefinite above 9.2e18, not
// only from 2^63 up as the processor does; below, -9.3e18 .. -2^63 and
// everything under -9.3e18 both give the -2^63 pattern, as on the processor.
TEST_F(X87Helpers, FistI64UsesRuntimeThresholdsNotProcessor) {
  const double above = std::nextafter(9.2e18, kInf);
  const double below_two_63 = std::nextafter(9223372036854775808.0, 0.0);
  for (int rc = 0; rc < 4; ++rc) {
    m.x87_control = control_word(rc);
    EXPECT_EQ(cpu::fist_i64(m, 9.2e18), 9200000000000000000);
    EXPECT_EQ(cpu::fist_i64(m, above), kIndefinite64);
    EXPECT_EQ(cpu::fist_i64(m, 9.21e18), kIndefinite64);
    EXPECT_EQ(host_fist64(9.21e18, rc), 9210000000000000000);
    EXPECT_EQ(cpu::fist_i64(m, below_two_63), kIndefinite64);
    EXPECT_EQ(host_fist64(below_two_63, rc), 9223372036854774784);
    EXPECT_EQ(cpu::fist_i64(m, -9223372036854775808.0), kIndefinite64);
    EXPECT_EQ(cpu::fist_i64(m, std::nextafter(-9223372036854775808.0, -kInf)), kIndefinite64);
    EXPECT_EQ(cpu::fist_i64(m, -9.3e18), kIndefinite64);
    EXPECT_EQ(cpu::fist_i64(m, std::nextafter(-9.3e18, -kInf)), kIndefinite64);
    EXPECT_EQ(cpu::fist_i64(m, -9.2e18), -9200000000000000000);
  }
}

// --- 80-bit loads and stores ----------------------------------------------------

TEST_F(X87Helpers, F80Examples) {
  cpu::store_f80(m, 0x1000, 1.0);
  EXPECT_EQ(m.u64(0x1000), 0x8000'0000'0000'0000ull);
  EXPECT_EQ(m.u16(0x1008), 0x3FFF);
  EXPECT_EQ(m.u16(0x100A), 0);  // exactly ten bytes
  EXPECT_EQ(bits(cpu::load_f80(m, 0x1000)), bits(1.0));

  cpu::store_f80(m, 0x2000, -0.0);
  EXPECT_EQ(m.u64(0x2000), 0u);
  EXPECT_EQ(m.u16(0x2008), 0x8000);
  EXPECT_EQ(bits(cpu::load_f80(m, 0x2000)), bits(-0.0));

  put_f80(0x3000, 0x8000'0000'0000'0000ull, 0x7FFF);
  EXPECT_EQ(cpu::load_f80(m, 0x3000), kInf);
  put_f80(0x3000, 0x8000'0000'0000'0000ull, 0xFFFF);
  EXPECT_EQ(cpu::load_f80(m, 0x3000), -kInf);
  put_f80(0x3000, 0xC000'0000'0000'0000ull, 0x7FFF);
  EXPECT_TRUE(std::isnan(cpu::load_f80(m, 0x3000)));

  // Double denormal: normalised with the integer bit set.
  cpu::store_f80(m, 0x4000, std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(m.u64(0x4000), 0x8000'0000'0000'0000ull);
  EXPECT_EQ(m.u16(0x4008), 0x3C0C - 63);

  // The exponent word's address wraps.
  cpu::store_f80(m, 0xFFFFFFF8, -2.0);
  EXPECT_EQ(m.u64(0xFFFFFFF8), 0x8000'0000'0000'0000ull);
  EXPECT_EQ(m.u16(0), 0xC000);
  EXPECT_EQ(cpu::load_f80(m, 0xFFFFFFF8), -2.0);
}

TEST_F(X87Helpers, StoreF80MatchesProcessor) {
  const auto values = sample_doubles(0x5F80, 300000);
  for (double v : values) {
    if (is_signalling(v)) continue;  // see below
    cpu::store_f80(m, 0x1000, v);
    const F80 want = host_store_f80(v);
    const F80 got = get_f80(0x1000);
    ASSERT_EQ(got.significand, want.significand) << v << " " << std::hex << bits(v);
    ASSERT_EQ(got.sign_exponent, want.sign_exponent) << v << " " << std::hex << bits(v);
  }
}

// The processor quiets a signalling NaN as it loads it; the runtime copies
// the fraction as it is.
TEST_F(X87Helpers, StoreF80KeepsSignallingNaNFractionUnlikeProcessor) {
  const double snan = from_bits(0xFFF0'0000'0000'0123ull);
  cpu::store_f80(m, 0x1000, snan);
  EXPECT_EQ(m.u64(0x1000), 0x8000'0000'0000'0000ull | (0x123ull << 11));
  EXPECT_EQ(m.u16(0x1008), 0xFFFF);
  EXPECT_EQ(host_store_f80(snan).significand, 0xC000'0000'0000'0000ull | (0x123ull << 11));
}

// Power of two of an encoding's leading set bit, and how many low
// significand bits a double of that size cannot hold (more than 11 once the
// result is denormal).
int leading_power(F80 v) {
  return std::max(v.sign_exponent & 0x7FFF, 1) - 16383 - std::countl_zero(v.significand);
}
int dropped_bits(F80 v) { return std::min(64, leading_power(v) >= -1022 ? 11 : -1011 - leading_power(v)); }

// Extended values of every kind: random exponents, those around the double
// range and through the denormal doubles, significands whose dropped bits
// are exactly half, one off half, or round up into the next binade.
std::vector<F80> sample_f80(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::vector<F80> out;
  while (static_cast<int>(out.size()) < count) {
    std::uint16_t exponent;
    switch (rng() % 6) {
      case 0: exponent = static_cast<std::uint16_t>(rng() & 0x7FFF); break;
      case 1: exponent = static_cast<std::uint16_t>(16383 - 1022 - 60 + rng() % 70); break;  // smallest doubles
      case 2: exponent = static_cast<std::uint16_t>(16383 + 1023 - 10 + rng() % 20); break;  // largest doubles
      case 3: exponent = static_cast<std::uint16_t>(0x7FFF - rng() % 2); break;
      case 4: exponent = static_cast<std::uint16_t>(rng() % 2); break;
      default: exponent = static_cast<std::uint16_t>(16383 - 70 + rng() % 140); break;
    }
    std::uint64_t significand = rng();
    if (rng() % 8) significand |= 0x8000'0000'0000'0000ull;  // mostly normal encodings
    F80 v{significand, static_cast<std::uint16_t>(exponent | ((rng() & 1) << 15))};
    if (v.significand != 0 && rng() % 2) {
      const int cut = dropped_bits(v);
      const std::uint64_t half = std::uint64_t(1) << (cut - 1);
      const std::uint64_t low_mask = cut == 64 ? ~0ull : (std::uint64_t(1) << cut) - 1;
      const std::uint64_t high = v.significand & ~low_mask;
      switch (rng() % 4) {
        case 0: v.significand = high | half; break;
        case 1: v.significand = high | (half - 1); break;
        case 2: v.significand = high | (half + 1); break;
        default: v.significand = v.significand | low_mask; break;  // all ones below: up into the next binade
      }
    }
    out.push_back(v);
  }
  return out;
}

// Encodings with the exponent field set but the integer bit clear: the
// processor refuses them, the runtime reads their value.
bool is_unnormal(F80 v) {
  const int exponent = v.sign_exponent & 0x7FFF;
  return exponent != 0 && exponent != 0x7FFF && (v.significand >> 63) == 0;
}

TEST_F(X87Helpers, LoadF80MatchesProcessor) {
  int compared = 0;
  for (const F80& v : sample_f80(0x1F80, 400000)) {
    if (is_unnormal(v)) continue;  // see below
    put_f80(0x1000, v.significand, v.sign_exponent);
    const double got = cpu::load_f80(m, 0x1000);
    const double want = host_load_f80(v);
    if ((v.sign_exponent & 0x7FFF) == 0x7FFF) {
      // Infinities exactly (pseudo-infinities aside, see below); NaNs as
      // NaNs of the same sign.
      if ((v.significand >> 63) == 0) continue;
      ASSERT_EQ(std::isnan(got), std::isnan(want));
      ASSERT_EQ(std::signbit(got), std::signbit(want));
      if (!std::isnan(want)) {
        ASSERT_EQ(bits(got), bits(want));
      }
    } else {
      ASSERT_EQ(bits(got), bits(want)) << std::hex << v.significand << " " << v.sign_exponent;
    }
    ++compared;
  }
  EXPECT_GT(compared, 300000);
}

// Values the double range cannot hold exactly: each is rounded once, to
// nearest with ties to even, into the denormals and at both ends.
TEST_F(X87Helpers, LoadF80RoundsOnceAtTheEdgesOfTheDoubleRange) {
  constexpr std::uint64_t kOne = 0x8000'0000'0000'0000ull;
  constexpr std::uint64_t kLargest = ((std::uint64_t(1) << 53) - 1) << 11;  // 53 ones
  const double min_normal = std::numeric_limits<double>::min();
  const double denorm_min = std::numeric_limits<double>::denorm_min();
  const double max = std::numeric_limits<double>::max();
  struct Case {
    std::uint64_t significand;
    int power;  // of the integer bit
    double want;
  };
  for (const Case& c : {
           Case{kOne, -1020, 0x1p-1020},  // normal doubles whose scale alone underflows
           Case{kOne | (0x5ull << 11), -1015, 0x1.0000000000005p-1015},
           Case{kOne, -1022, min_normal},
           Case{kLargest, -1023, min_normal},               // 2^52 - 1/2 units: tie, up to even
           Case{kLargest - (1ull << 11), -1023, min_normal - denorm_min},
           Case{kOne, -1074, denorm_min},
           Case{kOne, -1075, 0.0},                          // half a unit: tie, down to even
           Case{kOne | 1, -1075, denorm_min},               // just above half
           Case{kOne | (1ull << 62), -1074, 2 * denorm_min},  // 1.5 units: tie, up to even
           Case{kOne | (1ull << 61), -1073, 2 * denorm_min},  // 2.5 units: tie, down to even
           Case{~0ull, -1076, 0.0},                          // just below half
           Case{kOne, -1100, 0.0},
           Case{kOne, -16382, 0.0},
           Case{kLargest, 1023, max},
           Case{kLargest | 0x3FF, 1023, max},                // just below half an ulp over the largest
           Case{kLargest | 0x400, 1023, kInf},               // half an ulp over: tie, up to even
           Case{kOne, 1024, kInf},
           Case{kOne, 16383, kInf},
       }) {
    for (std::uint16_t sign : {0, 0x8000}) {
      const F80 v{c.significand, static_cast<std::uint16_t>(sign | (16383 + c.power))};
      const double want = sign ? -c.want : c.want;
      put_f80(0x1000, v.significand, v.sign_exponent);
      EXPECT_EQ(bits(cpu::load_f80(m, 0x1000)), bits(want)) << std::hex << c.significand << " 2^" << std::dec << c.power;
      EXPECT_EQ(bits(host_load_f80(v)), bits(want)) << std::hex << c.significand << " 2^" << std::dec << c.power;
    }
  }
  // Extended denormals and pseudo-denormals are far below the smallest
  // double.
  for (std::uint64_t significand : {std::uint64_t{1}, ~std::uint64_t{0} >> 1, kOne, ~std::uint64_t{0}}) {
    put_f80(0x1000, significand, 0x8000);
    EXPECT_EQ(bits(cpu::load_f80(m, 0x1000)), bits(-0.0));
    EXPECT_EQ(bits(host_load_f80({significand, 0x8000})), bits(-0.0));
  }
}

// Every double comes back from its 80-bit form unchanged: every exponent
// with random and boundary fractions, and denormals of every length.
TEST_F(X87Helpers, F80RoundTripOfEveryDoubleExponent) {
  std::mt19937_64 rng(0x2F80);
  constexpr std::uint64_t kFraction = 0x000F'FFFF'FFFF'FFFFull;
  std::vector<std::uint64_t> patterns;
  for (std::uint64_t e = 0; e <= 0x7FE; ++e) {
    std::vector<std::uint64_t> fractions = {0, 1, kFraction, kFraction - 1, std::uint64_t(1) << 51};
    for (int i = 0; i < 8; ++i) fractions.push_back(rng() & kFraction);
    if (e == 0)
      for (int length = 1; length <= 52; ++length) {
        const std::uint64_t top = std::uint64_t(1) << (length - 1);
        fractions.push_back(top);
        fractions.push_back((top << 1) - 1);
        fractions.push_back(top | (rng() & (top - 1)));
      }
    for (std::uint64_t f : fractions) {
      patterns.push_back(e << 52 | f);
      patterns.push_back(0x8000'0000'0000'0000ull | e << 52 | f);
    }
  }
  patterns.push_back(bits(kInf));
  patterns.push_back(bits(-kInf));
  for (std::uint64_t b : patterns) {
    cpu::store_f80(m, 0x1000, from_bits(b));
    ASSERT_EQ(bits(cpu::load_f80(m, 0x1000)), b) << std::hex << b;
  }
}

// The processor keeps a NaN's payload; the runtime gives the canonical
// quiet NaN with the stored sign. Pseudo-infinities (integer bit clear)
// still count as infinities.
TEST_F(X87Helpers, LoadF80CanonicalisesNaNsUnlikeProcessor) {
  put_f80(0x1000, 0xC000'0000'0000'1234ull, 0x7FFF);
  EXPECT_EQ(bits(cpu::load_f80(m, 0x1000)), 0x7FF8'0000'0000'0000ull);
  EXPECT_NE(bits(host_load_f80({0xC000'0000'0000'1234ull, 0x7FFF})), 0x7FF8'0000'0000'0000ull);
  put_f80(0x1000, 0x8000'0000'0000'0001ull, 0xFFFF);  // signalling
  EXPECT_EQ(bits(cpu::load_f80(m, 0x1000)), 0xFFF8'0000'0000'0000ull);
  put_f80(0x1000, 0, 0x7FFF);
  EXPECT_EQ(cpu::load_f80(m, 0x1000), kInf);
  EXPECT_TRUE(std::isnan(host_load_f80({0, 0x7FFF})));
}

// Unnormals: the processor gives its indefinite NaN, the runtime the value
// M x 2^(E - 16446), rounded like any other.
TEST_F(X87Helpers, LoadF80ReadsUnnormalsByValueUnlikeProcessor) {
  struct Case {
    F80 in;
    double want;
  };
  for (const Case& c : {Case{{0x4000'0000'0000'0000ull, 0x3FFF}, 0.5}, Case{{0, 0xBFFF}, -0.0},
                        Case{{0x0000'0000'0000'0001ull, 16383 + 63}, 1.0},
                        Case{{0x4000'0000'0000'0000ull, 16383 - 1074}, 0.0},  // half a unit: tie to even
                        Case{{0x7FFF'FFFF'FFFF'FFFFull, 16383 + 1024}, kInf}}) {
    put_f80(0x1000, c.in.significand, c.in.sign_exponent);
    EXPECT_EQ(bits(cpu::load_f80(m, 0x1000)), bits(c.want)) << std::hex << c.in.significand << " " << c.in.sign_exponent;
    EXPECT_TRUE(std::isnan(host_load_f80(c.in)));
  }
}

// --- FSCALE ---------------------------------------------------------------------

TEST_F(X87Helpers, FscaleMovesNothingButSt0) {
  m.x87_top = 3;
  m.fpush(-2.75);  // ST(1)
  m.fpush(3.0);    // ST(0)
  cpu::fscale(m);
  EXPECT_EQ(m.st(0), 0.75);  // 3 x 2^-2
  EXPECT_EQ(m.st(1), -2.75);
  EXPECT_EQ(m.x87_top, 1u);
}

TEST_F(X87Helpers, FscaleMatchesProcessorWherePowerIsADouble) {
  std::mt19937_64 rng(0x5CA1E);
  const auto values = sample_doubles(0x5CA1, 100000);
  std::vector<double> scales = {0.0, -0.0, 0.9, -0.9, 1.0, -1.0, 1023.0, 1023.99, -1074.0, -1074.5, -1022.0,
                                kInf, -kInf};
  for (int i = 0; i < 2000; ++i)
    scales.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2200) - 1100) +
                     static_cast<double>(rng() % 4) * 0.25 * ((rng() & 1) ? 1 : -1));
  int compared = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    for (int j = 0; j < 3; ++j) {
      const double n = scales[(i * 3 + j) % scales.size()];
      const double t = std::trunc(n);
      const bool power_is_double = t >= -1074 && t <= 1023;
      const bool infinite_scale_agrees = std::isinf(n) && !std::isnan(x) && x != 0 && !std::isinf(x);
      if (std::isnan(x) || !(power_is_double || infinite_scale_agrees)) continue;
      m.st(1) = n;
      m.st(0) = x;
      cpu::fscale(m);
      ASSERT_EQ(bits(m.st(0)), bits(host_fscale(x, n))) << x << " * 2^" << n;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200000);
}

// The power of two is a double: outside its range it is infinity or zero,
// so results the processor would bring back into range are lost, and a
// zero scaled by a huge power gives NaN.
TEST_F(X87Helpers, FscaleScalesInDoublePrecisionUnlikeProcessor) {
  struct Case {
    double st0, st1, runtime, processor;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{0.0, 2000.0, nan, 0.0}, Case{0x1p-1000, 1100.0, kInf, 0x1p100},
                        Case{0x1p1000, -1100.0, 0.0, 0x1p-100}, Case{kInf, -kInf, nan, nan},
                        Case{0.0, kInf, nan, nan}}) {
    m.st(0) = c.st0;
    m.st(1) = c.st1;
    cpu::fscale(m);
    if (std::isnan(c.runtime)) EXPECT_TRUE(std::isnan(m.st(0))) << c.st0 << " " << c.st1;
    else EXPECT_EQ(m.st(0), c.runtime) << c.st0 << " " << c.st1;
    const double p = host_fscale(c.st0, c.st1);
    if (std::isnan(c.processor)) EXPECT_TRUE(std::isnan(p));
    else EXPECT_EQ(p, c.processor);
  }
  m.st(0) = 5.0;
  m.st(1) = nan;
  cpu::fscale(m);
  EXPECT_TRUE(std::isnan(m.st(0)));
}

}  // namespace
