// MOVS, STOS, SCAS and CMPS with and without repeat prefixes. The oracle is
// this machine's own string instructions run on a host buffer; the helper
// runs on guest memory holding the same bytes, and registers (as offsets),
// flags and memory must come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cpu/helpers.h"
#include "cpu/machine_state.h"
#include "sys/guest_memory.h"

namespace {

using cpu::MachineState;

struct HostRun {
  std::uint64_t rsi, rdi, rcx, rax, flags_in, flags_out;
};
using HostOp = void (*)(HostRun&);

// Runs one string instruction with the given flags (DF included), then puts
// the caller's flags back, which also leaves DF clear as the ABI wants. The
// stack pointer first steps over the red zone the compiler may be using.
#define HOST_STRING_OP(insn)                                                              \
  +[](HostRun& r) {                                                                       \
    asm volatile(                                                                         \
        "lea -128(%%rsp), %%rsp\n\t"                                                      \
        "pushfq\n\t"                                                                      \
        "pushq %[fin]\n\t"                                                                \
        "popfq\n\t" insn                                                                  \
        "\n\t"                                                                            \
        "pushfq\n\t"                                                                      \
        "popq %[fout]\n\t"                                                                \
        "popfq\n\t"                                                                       \
        "lea 128(%%rsp), %%rsp"                                                           \
        : "+S"(r.rsi), "+D"(r.rdi), "+c"(r.rcx), [fout] "=&r"(r.flags_out)                \
        : [fin] "r"(r.flags_in), "a"(r.rax)                                               \
        : "memory", "cc");                                                                \
  }

enum Op { kMovs, kStos, kScas, kCmps };
// [op][b, w, d][once, rep/repe, repne]
const HostOp kHostOps[4][3][3] = {
    {{HOST_STRING_OP("movsb"), HOST_STRING_OP("rep movsb"), nullptr},
     {HOST_STRING_OP("movsw"), HOST_STRING_OP("rep movsw"), nullptr},
     {HOST_STRING_OP("movsl"), HOST_STRING_OP("rep movsl"), nullptr}},
    {{HOST_STRING_OP("stosb"), HOST_STRING_OP("rep stosb"), nullptr},
     {HOST_STRING_OP("stosw"), HOST_STRING_OP("rep stosw"), nullptr},
     {HOST_STRING_OP("stosl"), HOST_STRING_OP("rep stosl"), nullptr}},
    {{HOST_STRING_OP("scasb"), HOST_STRING_OP("repe scasb"), HOST_STRING_OP("repne scasb")},
     {HOST_STRING_OP("scasw"), HOST_STRING_OP("repe scasw"), HOST_STRING_OP("repne scasw")},
     {HOST_STRING_OP("scasl"), HOST_STRING_OP("repe scasl"), HOST_STRING_OP("repne scasl")}},
    {{HOST_STRING_OP("cmpsb"), HOST_STRING_OP("repe cmpsb"), HOST_STRING_OP("repne cmpsb")},
     {HOST_STRING_OP("cmpsw"), HOST_STRING_OP("repe cmpsw"), HOST_STRING_OP("repne cmpsw")},
     {HOST_STRING_OP("cmpsl"), HOST_STRING_OP("repe cmpsl"), HOST_STRING_OP("repne cmpsl")}},
};

constexpr std::uint32_t kFlagCF = 0x1, kFlagPF = 0x4, kFlagZF = 0x40, kFlagSF = 0x80, kFlagDF = 0x400,
                        kFlagOF = 0x800;
constexpr std::uint32_t kArithmeticFlags = kFlagCF | kFlagPF | kFlagZF | kFlagSF | kFlagOF;

struct Case {
  Op op;
  int size;     // as passed to the helper: 1, 2, or anything else for dwords
  int variant;  // movs/stos: 0 once, 1 rep; scas/cmps: helper mode (0, 1, else REPNE)
  bool df;
  std::uint32_t ecx, eax;
  std::uint32_t src_off, dst_off;  // offsets into the buffer
  std::uint32_t flags_in;          // CF PF ZF SF OF before the instruction
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  static const char* names[] = {"movs", "stos", "scas", "cmps"};
  return os << names[c.op] << " size " << c.size << " variant " << c.variant << " df " << c.df << std::hex
            << " ecx " << c.ecx << " eax " << c.eax << " src+" << c.src_off << " dst+" << c.dst_off
            << " flags " << c.flags_in << std::dec;
}

int size_index(int size) { return size == 1 ? 0 : size == 2 ? 1 : 2; }
unsigned element_bytes(int size) { return size == 1 ? 1 : size == 2 ? 2 : 4; }

class StringOracle : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kGuest = 0x00300000;  // guest address of the buffer
  static constexpr std::uint32_t kSize = 8192;

  void SetUp() override {
    m.mem_base = mem.base();
    host.assign(kSize, 0);
  }
  std::uint8_t* guest() { return mem.base() + kGuest; }

  // Both buffers must hold the same bytes before the call.
  ::testing::AssertionResult run(const Case& c) {
    m.esi = kGuest + c.src_off;
    m.edi = kGuest + c.dst_off;
    m.ecx = c.ecx;
    m.eax = c.eax;
    m.df = c.df;
    m.cf = (c.flags_in & kFlagCF) != 0;
    m.set_pf((c.flags_in & kFlagPF) != 0);
    m.zf = (c.flags_in & kFlagZF) != 0;
    m.sf = (c.flags_in & kFlagSF) != 0;
    m.of = (c.flags_in & kFlagOF) != 0;

    HostRun r{};
    r.rsi = reinterpret_cast<std::uint64_t>(host.data() + c.src_off);
    r.rdi = reinterpret_cast<std::uint64_t>(host.data() + c.dst_off);
    r.rcx = c.ecx;
    r.rax = c.eax;
    r.flags_in = 0x202 | (c.flags_in & kArithmeticFlags) | (c.df ? kFlagDF : 0);
    int host_variant = c.variant;
    if ((c.op == kScas || c.op == kCmps) && host_variant > 1) host_variant = 2;
    if ((c.op == kMovs || c.op == kStos) && host_variant > 1) host_variant = 1;
    kHostOps[c.op][size_index(c.size)][host_variant](r);

    switch (c.op) {
      case kMovs: cpu::rep_movs(m, c.size, c.variant != 0); break;
      case kStos: cpu::rep_stos(m, c.size, c.variant != 0); break;
      case kScas: cpu::rep_scas(m, c.size, c.variant); break;
      case kCmps: cpu::rep_cmps(m, c.size, c.variant); break;
    }

    const auto host_base = reinterpret_cast<std::uint64_t>(host.data());
    const std::uint32_t want_esi = kGuest + static_cast<std::uint32_t>(r.rsi - host_base);
    const std::uint32_t want_edi = kGuest + static_cast<std::uint32_t>(r.rdi - host_base);
    if (m.esi != want_esi || m.edi != want_edi || m.ecx != r.rcx)
      return ::testing::AssertionFailure()
             << c << std::hex << ": esi " << m.esi << " edi " << m.edi << " ecx " << m.ecx << ", processor esi "
             << want_esi << " edi " << want_edi << " ecx " << r.rcx;
    const std::uint32_t got_flags = (m.cf ? kFlagCF : 0) | (m.pf() ? kFlagPF : 0) | (m.zf ? kFlagZF : 0) |
                                    (m.sf ? kFlagSF : 0) | (m.of ? kFlagOF : 0);
    if (got_flags != (r.flags_out & kArithmeticFlags) || m.df != c.df)
      return ::testing::AssertionFailure() << c << std::hex << ": flags " << got_flags << ", processor "
                                           << (r.flags_out & kArithmeticFlags);
    if (m.eax != c.eax) return ::testing::AssertionFailure() << c << ": eax changed";
    if (std::memcmp(host.data(), guest(), kSize) != 0) {
      std::uint32_t i = 0;
      while (host[i] == guest()[i]) ++i;
      return ::testing::AssertionFailure() << c << std::hex << ": memory differs first at +" << i << ": "
                                           << int(guest()[i]) << ", processor " << int(host[i]);
    }
    return ::testing::AssertionSuccess();
  }

  sys::GuestMemory mem;
  MachineState m;
  std::vector<std::uint8_t> host;
};

// Writes one element of `bytes` bytes at `off` into both buffers.
void put(std::uint8_t* a, std::uint8_t* b, std::uint32_t off, std::uint32_t value, unsigned bytes) {
  std::memcpy(a + off, &value, bytes);
  std::memcpy(b + off, &value, bytes);
}

TEST_F(StringOracle, RandomCasesMatchProcessor) {
  std::mt19937_64 rng(0x5715);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  static constexpr std::uint8_t kFewBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x41};
  static constexpr std::uint32_t kFlagChoices[] = {0, kArithmeticFlags, kFlagZF | kFlagPF, kFlagCF | kFlagOF,
                                                   kFlagSF};

  for (int iteration = 0; iteration < 40000; ++iteration) {
    Case c{};
    c.op = static_cast<Op>(pick(4));
    static constexpr int kSizes[] = {1, 1, 2, 4, 4, 0};  // 0: any other value means dwords
    c.size = kSizes[pick(6)];
    const unsigned n = element_bytes(c.size);
    const bool compares = c.op == kScas || c.op == kCmps;
    c.variant = compares ? static_cast<int>(pick(5)) % 4 : static_cast<int>(pick(3)) % 2 == 0;  // 3 acts as 2
    if (!compares && pick(8) == 0) c.variant = 5;  // any true repeat
    c.df = pick(3) == 0;
    switch (pick(8)) {
      case 0: c.ecx = 0; break;
      case 1: case 2: case 3: c.ecx = 1 + static_cast<std::uint32_t>(pick(16)); break;
      default: c.ecx = 1 + static_cast<std::uint32_t>(pick(2400 / n)); break;
    }
    c.src_off = 2600 + static_cast<std::uint32_t>(pick(3000));
    if (pick(3) == 0) {
      c.dst_off = c.src_off + static_cast<std::uint32_t>(pick(141)) - 70;  // overlapping, any distance
    } else {
      c.dst_off = 2600 + static_cast<std::uint32_t>(pick(3000));
    }
    c.flags_in = kFlagChoices[pick(5)];

    // Buffer contents: random bytes, a few telling values, or mostly zeros.
    const int alphabet = static_cast<int>(pick(3));
    for (std::uint32_t i = 0; i < kSize; i += 8) {
      std::uint64_t r = rng();
      if (alphabet == 1) {
        for (int k = 0; k < 8; ++k) host[i + k] = kFewBytes[((r >> (8 * k)) & 0xFF) % 6];
        continue;
      }
      if (alphabet == 2) r &= (r & 0x0F0F0F0F0F0F0F0Full) == 0 ? ~0ull : 0xFF00000000000000ull;
      std::memcpy(host.data() + i, &r, 8);
    }
    c.eax = static_cast<std::uint32_t>(rng());
    if (pick(2) == 0) std::memcpy(&c.eax, host.data() + c.dst_off, 4);  // compare against real data

    // For repeated compares, make them stop somewhere (also what lets a
    // count of 0xFFFFFFFF run safely on the processor).
    if (compares && c.variant != 0 && c.ecx != 0 && pick(2) == 0) {
      const std::uint32_t stop = static_cast<std::uint32_t>(pick(std::min<std::uint32_t>(c.ecx, 300)));
      const bool huge = pick(3) == 0;
      if (huge && c.op == kCmps) {
        // Far apart, so that planting in one range cannot undo the other.
        c.src_off = 1300 + static_cast<std::uint32_t>(pick(600));
        c.dst_off = 5600 + static_cast<std::uint32_t>(pick(1200));
      }
      const bool repe = c.variant == 1;
      auto at = [&](std::uint32_t base, std::uint32_t k) {
        return c.df ? base - k * n : base + k * n;
      };
      for (std::uint32_t k = 0; k <= stop; ++k) {
        const bool last = k == stop;
        if (c.op == kScas) {
          std::uint32_t v = (repe != last) ? c.eax : c.eax ^ 0x80u;
          put(host.data(), host.data(), at(c.dst_off, k), v, n);
        } else {
          std::uint32_t v = 0;
          std::memcpy(&v, host.data() + at(c.src_off, k), n);
          if (repe == last) v ^= 0x01u;
          if (repe || last) put(host.data(), host.data(), at(c.dst_off, k), v, n);
        }
      }
      if (huge) c.ecx = 0xFFFFFFFF;
    }
    std::memcpy(guest(), host.data(), kSize);
    ASSERT_TRUE(run(c)) << "iteration " << iteration;
  }
}

// Long byte copies and fills at every distance around the bulk paths'
// limits, both directions.
TEST_F(StringOracle, BulkCopiesAndFillsMatchProcessor) {
  std::mt19937_64 rng(0xB01C);
  for (int size : {1, 2, 4}) {
    for (bool df : {false, true}) {
      for (int distance = -80; distance <= 80; ++distance) {
        for (std::uint32_t count : {1u, 7u, 31u, 33u, 64u, 100u, 333u}) {
          for (std::uint32_t i = 0; i < kSize; i += 8) {
            const std::uint64_t r = rng();
            std::memcpy(host.data() + i, &r, 8);
          }
          std::memcpy(guest(), host.data(), kSize);
          Case c{kMovs, size, 1, df, count, 0, 4000, static_cast<std::uint32_t>(4000 + distance), 0};
          ASSERT_TRUE(run(c));
          c = Case{kStos, size, 1, df, count, static_cast<std::uint32_t>(rng()), 0,
                   static_cast<std::uint32_t>(4000 + distance), 0};
          ASSERT_TRUE(run(c));
        }
      }
    }
  }
}

TEST_F(StringOracle, StringLengthIdiomMatchesProcessor) {
  // or ecx, -1 / xor eax, eax / repne scasb over texts of every length up
  // to 300 at every alignment of 16.
  for (std::uint32_t length = 0; length <= 300; ++length) {
    for (std::uint32_t align = 0; align < 16; ++align) {
      const std::uint32_t start = 1024 + align;
      std::memset(host.data(), 'x', kSize);
      host[start + length] = 0;
      std::memcpy(guest(), host.data(), kSize);
      Case c{kScas, 1, 2, false, 0xFFFFFFFF, 0, 0, start, kFlagCF | kFlagSF};
      ASSERT_TRUE(run(c));
      EXPECT_EQ(m.ecx, 0xFFFFFFFFu - (length + 1));
      // A count that runs out before the terminator.
      if (length > 0) {
        c.ecx = length;
        std::memcpy(guest(), host.data(), kSize);
        ASSERT_TRUE(run(c));
        EXPECT_EQ(m.zf, 0);
      }
    }
  }
}

class StringHelpers : public ::testing::Test {
 protected:
  void SetUp() override { m.mem_base = mem.base(); }
  std::uint8_t* guard() { return mem.base() + sys::kGuestSpaceSize; }
  bool guard_untouched() {
    for (int i = 0; i < 64; ++i)
      if (guard()[i] != 0) return false;
    return true;
  }
  sys::GuestMemory mem;
  MachineState m;
};

TEST_F(StringHelpers, ExamplesFromTheInstructionSet) {
  // A destination one byte after the source replicates the first byte.
  for (std::uint32_t i = 0; i < 9; ++i) m.set_u8(0x1000 + i, static_cast<std::uint8_t>(0x10 + i));
  m.esi = 0x1000;
  m.edi = 0x1001;
  m.ecx = 8;
  cpu::rep_movs(m, 1, true);
  for (std::uint32_t i = 0; i <= 8; ++i) EXPECT_EQ(m.u8(0x1000 + i), 0x10);
  EXPECT_EQ(m.esi, 0x1008u);
  EXPECT_EQ(m.edi, 0x1009u);
  EXPECT_EQ(m.ecx, 0u);

  // REP STOSD downward.
  m.df = 1;
  m.edi = 0x2010;
  m.ecx = 3;
  m.eax = 0xA1B2C3D4;
  cpu::rep_stos(m, 4, true);
  EXPECT_EQ(m.u32(0x2010), 0xA1B2C3D4u);
  EXPECT_EQ(m.u32(0x200C), 0xA1B2C3D4u);
  EXPECT_EQ(m.u32(0x2008), 0xA1B2C3D4u);
  EXPECT_EQ(m.u32(0x2004), 0u);
  EXPECT_EQ(m.u32(0x2014), 0u);
  EXPECT_EQ(m.edi, 0x2004u);
  EXPECT_EQ(m.ecx, 0u);
  m.df = 0;

  // String length of "abc".
  std::memcpy(m.ptr(0x3000), "abc", 4);
  m.edi = 0x3000;
  m.ecx = 0xFFFFFFFF;
  m.eax = 0x12345600;
  cpu::rep_scas(m, 1, 2);
  EXPECT_EQ(m.zf, 1);
  EXPECT_EQ(m.ecx, 0xFFFFFFFBu);
  EXPECT_EQ(m.edi, 0x3004u);

  // A zero count changes nothing, flags included.
  m.cf = 1, m.zf = 0, m.sf = 1, m.of = 0, m.parity_byte = 0x37;
  m.esi = 0x1000, m.edi = 0x3000, m.ecx = 0;
  for (int mode : {1, 2}) {
    cpu::rep_cmps(m, 1, mode);
    cpu::rep_scas(m, 4, mode);
  }
  cpu::rep_movs(m, 2, true);
  cpu::rep_stos(m, 1, true);
  EXPECT_EQ(m.esi, 0x1000u);
  EXPECT_EQ(m.edi, 0x3000u);
  EXPECT_EQ(m.ecx, 0u);
  EXPECT_EQ(m.cf, 1);
  EXPECT_EQ(m.zf, 0);
  EXPECT_EQ(m.sf, 1);
  EXPECT_EQ(m.of, 0);
  EXPECT_EQ(m.parity_byte, 0x37);
  EXPECT_EQ(m.u8(0x3000), 'a');
}

// Runs that cross the top of the 32-bit space continue at address 0 and
// never spill into the guard above it.
TEST_F(StringHelpers, AddressesWrapAtFourGiB) {
  m.edi = 0xFFFFFFFE;
  m.ecx = 4;
  m.eax = 0xAB;
  cpu::rep_stos(m, 1, true);
  EXPECT_EQ(m.u8(0xFFFFFFFE), 0xAB);
  EXPECT_EQ(m.u8(0xFFFFFFFF), 0xAB);
  EXPECT_EQ(m.u8(0), 0xAB);
  EXPECT_EQ(m.u8(1), 0xAB);
  EXPECT_EQ(m.u8(2), 0);
  EXPECT_EQ(m.edi, 2u);

  // Dwords downward through address 0.
  m.df = 1;
  m.edi = 4;
  m.ecx = 3;
  m.eax = 0x11223344;
  cpu::rep_stos(m, 4, true);
  EXPECT_EQ(m.u32(4), 0x11223344u);
  EXPECT_EQ(m.u32(0), 0x11223344u);
  EXPECT_EQ(m.u32(0xFFFFFFFC), 0x11223344u);
  EXPECT_EQ(m.edi, 0xFFFFFFF8u);
  m.df = 0;
  EXPECT_TRUE(guard_untouched());

  // A source that wraps.
  for (std::uint32_t i = 0; i < 16; ++i) m.set_u8(0xFFFFFFF8 + i, static_cast<std::uint8_t>(0x60 + i));
  m.esi = 0xFFFFFFF8;
  m.edi = 0x5000;
  m.ecx = 4;
  cpu::rep_movs(m, 4, true);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(m.u8(0x5000 + i), 0x60 + i) << i;
  EXPECT_EQ(m.esi, 8u);
  EXPECT_EQ(m.edi, 0x5010u);
  EXPECT_TRUE(guard_untouched());

  // A destination that wraps, byte copy.
  std::memcpy(m.ptr(0x6000), "wrapping", 8);
  m.esi = 0x6000;
  m.edi = 0xFFFFFFFC;
  m.ecx = 8;
  cpu::rep_movs(m, 1, true);
  EXPECT_EQ(std::memcmp(m.ptr(0xFFFFFFFC), "wrap", 4), 0);
  EXPECT_EQ(std::memcmp(m.ptr(0), "ping", 4), 0);
  EXPECT_EQ(m.edi, 4u);
  EXPECT_TRUE(guard_untouched());

  // String length of a text that wraps: "abcd" at the top, "e" and the
  // terminator at the bottom.
  std::memcpy(m.ptr(0xFFFFFFFC), "abcd", 4);
  std::memcpy(m.ptr(0), "e", 2);
  m.edi = 0xFFFFFFFC;
  m.ecx = 0xFFFFFFFF;
  m.eax = 0;
  cpu::rep_scas(m, 1, 2);
  EXPECT_EQ(m.zf, 1);
  EXPECT_EQ(m.edi, 2u);
  EXPECT_EQ(m.ecx, 0xFFFFFFFFu - 6);

  // The same search with a count that ends just past the wrap finds nothing;
  // the flags come from the last byte compared ('e').
  m.edi = 0xFFFFFFFC;
  m.ecx = 5;
  cpu::rep_scas(m, 1, 2);
  EXPECT_EQ(m.zf, 0);
  EXPECT_EQ(m.cf, 1);
  EXPECT_EQ(m.parity_byte, static_cast<std::uint8_t>(0 - 'e'));
  EXPECT_EQ(m.edi, 1u);
  EXPECT_EQ(m.ecx, 0u);

  // Compares that wrap.
  m.esi = 0xFFFFFFFC;
  m.edi = 0x7000;
  std::memcpy(m.ptr(0x7000), "abcdeX", 6);
  m.ecx = 100;
  cpu::rep_cmps(m, 1, 1);
  EXPECT_EQ(m.esi, 2u);
  EXPECT_EQ(m.edi, 0x7006u);
  EXPECT_EQ(m.ecx, 94u);
  EXPECT_EQ(m.zf, 0);
  EXPECT_TRUE(guard_untouched());
}

}  // namespace

// --- Against the definition, element by element ---------------------------
//
// Cases the host's own instructions cannot run: addresses that wrap at
// 4 GiB and runs that cross granules of guest memory. The same bytes go
// into two guest spaces; the helper runs on one and the definition,
// element by element, on the other.

namespace reference {

struct Registers {
  std::uint32_t eax, ecx, esi, edi;
  std::uint8_t df, cf, zf, sf, of, parity_byte;
};

template <class T>
T load(const std::uint8_t* base, std::uint32_t a) {
  T v;
  std::memcpy(&v, base + a, sizeof v);
  return v;
}

template <class T>
void store(std::uint8_t* base, std::uint32_t a, T v) {
  std::memcpy(base + a, &v, sizeof v);
}

template <class T>
void compare(Registers& r, T a, T b) {
  constexpr int top = sizeof(T) * 8 - 1;
  const T diff = static_cast<T>(a - b);
  r.cf = a < b;
  r.zf = diff == 0;
  r.sf = (diff >> top) & 1;
  r.of = (static_cast<T>((a ^ b) & (a ^ diff)) >> top) & 1;
  r.parity_byte = static_cast<std::uint8_t>(diff);
}

// mode: 0 once; movs/stos: anything else repeats; scas/cmps: 1 REPE, 2 REPNE.
template <class T>
void run(Op op, int mode, std::uint8_t* base, Registers& r) {
  const std::uint32_t step = r.df ? 0u - std::uint32_t(sizeof(T)) : std::uint32_t(sizeof(T));
  if (mode != 0 && r.ecx == 0) return;
  for (;;) {
    switch (op) {
      case kMovs: store<T>(base, r.edi, load<T>(base, r.esi)); r.esi += step; r.edi += step; break;
      case kStos: store<T>(base, r.edi, static_cast<T>(r.eax)); r.edi += step; break;
      case kScas: compare<T>(r, static_cast<T>(r.eax), load<T>(base, r.edi)); r.edi += step; break;
      case kCmps:
        compare<T>(r, load<T>(base, r.esi), load<T>(base, r.edi));
        r.esi += step;
        r.edi += step;
        break;
    }
    if (mode == 0) return;
    if (--r.ecx == 0) return;
    if ((op == kScas || op == kCmps) && (r.zf == 1) == (mode != 1)) return;
  }
}

}  // namespace reference

struct ReferenceCase {
  Op op;
  int size;  // 1, 2 or 4
  int mode;
  bool df;
  std::uint32_t esi, edi, ecx, eax;
};

std::ostream& operator<<(std::ostream& os, const ReferenceCase& c) {
  static const char* names[] = {"movs", "stos", "scas", "cmps"};
  return os << names[c.op] << " size " << c.size << " mode " << c.mode << " df " << c.df << std::hex << " esi "
            << c.esi << " edi " << c.edi << " ecx " << c.ecx << " eax " << c.eax << std::dec;
}

class StringReference : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kMargin = 64;

  void SetUp() override { m.mem_base = mem.base(); }

  // Forgets the previous case's memory.
  void start() { windows.clear(); }

  // Bytes [at, at + length) (at may lie in the guard above 4 GiB), with a
  // margin either side, get the same random contents in both spaces and are
  // compared after the run.
  void window(std::uint64_t at, std::uint64_t length) {
    const std::uint64_t low = at >= kMargin ? at - kMargin : 0;
    const std::uint64_t high = std::min(at + length + kMargin, sys::kGuestSpaceSize + sys::kGuestGuardSize);
    for (std::uint64_t i = low; i < high; ++i) put(i, static_cast<std::uint8_t>(rng()));
    windows.push_back({low, high - low});
  }

  // The guest bytes of a run of `count` elements that ends up wrapping, as
  // windows: each address is taken modulo 4 GiB, but an element that starts
  // in the last bytes below 4 GiB reaches into the guard.
  void run_window(std::uint32_t start, std::uint32_t count, int size, bool down) {
    const std::uint64_t span = std::uint64_t(count) * size;
    const std::uint64_t low = down ? std::uint64_t(start) + size - span : start;  // may be "negative"
    if (!down && low + span <= sys::kGuestSpaceSize + size - 1) return window(low, span);
    if (down && std::int64_t(start) + size - std::int64_t(span) >= 0) return window(start + size - span, span);
    if (!down) {
      window(start, sys::kGuestSpaceSize - start + size);
      window(0, low + span - sys::kGuestSpaceSize);
    } else {
      window(0, std::uint64_t(start) + size);
      const std::uint64_t below = span - (std::uint64_t(start) + size);
      window(sys::kGuestSpaceSize - below, below + size);
    }
  }

  void put(std::uint64_t at, std::uint8_t v) {
    mem.base()[at] = v;
    ref.base()[at] = v;
  }

  void put_element(std::uint32_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) put(std::uint64_t(at) + i, static_cast<std::uint8_t>(value >> (8 * i)));
  }

  std::uint32_t element(std::uint32_t at, int size) const {
    std::uint32_t v = 0;
    std::memcpy(&v, ref.base() + at, size);
    return v;
  }

  ::testing::AssertionResult matches(const ReferenceCase& c) {
    reference::Registers r{c.eax, c.ecx, c.esi, c.edi, c.df, 1, 0, 1, 0, 0x5A};
    m.eax = c.eax, m.ecx = c.ecx, m.esi = c.esi, m.edi = c.edi, m.df = c.df;
    m.cf = 1, m.zf = 0, m.sf = 1, m.of = 0, m.parity_byte = 0x5A;
    switch (c.size) {
      case 1: reference::run<std::uint8_t>(c.op, c.mode, ref.base(), r); break;
      case 2: reference::run<std::uint16_t>(c.op, c.mode, ref.base(), r); break;
      default: reference::run<std::uint32_t>(c.op, c.mode, ref.base(), r); break;
    }
    switch (c.op) {
      case kMovs: cpu::rep_movs(m, c.size, c.mode != 0); break;
      case kStos: cpu::rep_stos(m, c.size, c.mode != 0); break;
      case kScas: cpu::rep_scas(m, c.size, c.mode); break;
      case kCmps: cpu::rep_cmps(m, c.size, c.mode); break;
    }
    if (m.esi != r.esi || m.edi != r.edi || m.ecx != r.ecx || m.eax != r.eax || m.df != r.df)
      return ::testing::AssertionFailure() << c << std::hex << ": esi " << m.esi << " edi " << m.edi << " ecx "
                                           << m.ecx << ", by definition esi " << r.esi << " edi " << r.edi
                                           << " ecx " << r.ecx;
    if (m.cf != r.cf || m.zf != r.zf || m.sf != r.sf || m.of != r.of || m.parity_byte != r.parity_byte)
      return ::testing::AssertionFailure()
             << c << ": flags cf zf sf of " << int(m.cf) << int(m.zf) << int(m.sf) << int(m.of) << " parity byte "
             << int(m.parity_byte) << ", by definition " << int(r.cf) << int(r.zf) << int(r.sf) << int(r.of) << " "
             << int(r.parity_byte);
    for (const auto& [low, length] : windows) {
      if (std::memcmp(mem.base() + low, ref.base() + low, length) == 0) continue;
      std::uint64_t i = low;
      while (mem.base()[i] == ref.base()[i]) ++i;
      return ::testing::AssertionFailure() << c << std::hex << ": memory differs first at " << i << ": "
                                           << int(mem.base()[i]) << ", by definition " << int(ref.base()[i]);
    }
    return ::testing::AssertionSuccess();
  }

  sys::GuestMemory mem, ref;
  MachineState m;
  std::mt19937 rng{0x5EED};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
};

// MOVS whose destination overlaps its source by 1 to 8 elements (or bytes),
// above and below, in both directions, at lengths that take the short
// copies, the medium ones and the library's.
TEST_F(StringReference, OverlappingCopies) {
  for (int size : {1, 2, 4})
    for (bool df : {false, true})
      for (int distance = -8; distance <= 8; ++distance)
        for (bool in_elements : {true, false})
          for (std::uint32_t count : {3u, 17u, 40u, 100u, 700u}) {
            if (distance == 0 || (!in_elements && size == 1)) continue;
            const std::int64_t shift = in_elements ? distance * size : distance;
            const std::uint32_t low = 0x00500040;
            const std::uint32_t span = count * size;
            start();
            window(low - 16, span + 32);
            const std::uint32_t src = low, dst = static_cast<std::uint32_t>(low + shift);
            const std::uint32_t last = span - size;
            const ReferenceCase c{kMovs, size, 1, df, df ? src + last : src, df ? dst + last : dst, count, 0};
            ASSERT_TRUE(matches(c));
          }
}

// Every instruction with addresses that wrap at 4 GiB, going up through the
// top (elements that start in the last bytes below it reach into the guard)
// and going down through 0; compares that stop before, at and after the
// wrap, and not at all.
TEST_F(StringReference, AddressesWrapAtFourGiB) {
  for (Op op : {kMovs, kStos, kScas, kCmps})
    for (int size : {1, 2, 4})
      for (bool df : {false, true})
        for (std::uint32_t past : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 40u, 100u, 300u})
          for (int stop : {-1, 0, 1, 2, 3, 8, 60}) {
            const bool compares = op == kScas || op == kCmps;
            if (!compares && stop != -1) continue;
            const std::uint32_t count = 2 * past / size + 12;
            // The wrapping range starts `past` bytes before the wrap (up) or
            // after address 0 (down); the other one lies elsewhere.
            const std::uint32_t wrapping = df ? past : 0u - past;
            const std::uint32_t other = 0x00600000 + past;
            const std::uint32_t other_start = df ? other + count * size : other;
            for (bool wrap_destination : {false, true}) {
              if ((op == kStos || op == kScas) && !wrap_destination) continue;
              ReferenceCase c{op, size, 1, df, wrap_destination ? other_start : wrapping,
                              wrap_destination ? wrapping : other_start, count, 0};
              start();
              run_window(c.esi, count, size, df);
              run_window(c.edi, count, size, df);
              const std::uint32_t step = df ? 0u - size : size;
              for (int mode = 1; mode <= (compares ? 2 : 1); ++mode) {
                c.mode = mode;
                if (compares) {
                  // Every element compares equal for REPE and different for
                  // REPNE, up to the one that stops.
                  c.eax = static_cast<std::uint32_t>(rng());
                  for (std::uint32_t k = 0; k < count; ++k) {
                    const std::uint32_t s = c.esi + k * step, d = c.edi + k * step;
                    const bool equal = (mode == 1) != (stop >= 0 && k == std::uint32_t(stop));
                    const std::uint32_t first = op == kCmps ? element(s, size) : c.eax;
                    put_element(d, equal ? first : first ^ (0x80u << (8 * (k % size))), size);
                  }
                }
                ASSERT_TRUE(matches(c));
              }
            }
          }
}

// REPE and REPNE CMPS and SCAS that stop at the first, second, middle or
// last element or not at all, at lengths around the block sizes of the wide
// scans, with the ranges at every kind of alignment, and with the elements
// that do not stop differing (or matching) in one byte only, so that only
// whole elements count.
TEST_F(StringReference, ComparesStopAtTheRightElement) {
  for (Op op : {kCmps, kScas})
    for (int size : {1, 2, 4})
      for (int mode : {1, 2})
        for (std::uint32_t count : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u,
                                    128u, 129u, 200u, 1000u})
          for (std::uint32_t align : {0u, 1u, 3u, 30u})
            for (std::int64_t stop :
                 std::initializer_list<std::int64_t>{-1, 0, 1, count / 2, std::int64_t(count) - 1}) {
              if (stop >= std::int64_t(count)) continue;
              const std::uint32_t a = 0x00700000 + align, b = 0x00780000 + 5 * align % 32;
              ReferenceCase c{op, size, mode, false, op == kCmps ? a : 0, b, count, 0};
              start();
              if (op == kCmps) window(a, count * size);
              window(b, count * size);
              c.eax = static_cast<std::uint32_t>(rng());
              for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t first = op == kCmps ? element(a + k * size, size) : c.eax;
                const bool equal = (mode == 1) != (k == stop);
                // One byte of the element differs: the last byte when the
                // element count is odd, the first otherwise.
                const int byte = k % 2 ? size - 1 : 0;
                put_element(b + k * size, equal ? first : first ^ (0x80u << (8 * byte)), size);
              }
              ASSERT_TRUE(matches(c));
            }
}

// The string-length idiom (REPNE SCASB, count -1) and its word and dword
// kin, starting at every phase before a granule boundary, for texts that
// end before, at and after it, and after the next one.
TEST_F(StringReference, UnboundedSearchesAcrossGranules) {
  const std::uint32_t boundary = 0x00730000;
  for (int size : {1, 2, 4})
    for (std::uint32_t before : {1u, 2u, 3u, 5u, 15u, 16u, 17u, 33u, 200u, 5000u})
      for (std::int64_t past : std::initializer_list<std::int64_t>{-20, -4, -1, 0, 1, 3, 70, 3000, 65490, 65500, 65510,
                                                                     65520, 65530, 65534, 65536, 65540, 65600}) {
        // The terminating element is the first to start at or after
        // `boundary + past`.
        const std::uint32_t start_at = boundary - before;
        const std::int64_t bytes = std::int64_t(before) + past;
        if (bytes < 0) continue;
        const std::uint32_t elements = static_cast<std::uint32_t>((bytes + size - 1) / size) + 1;
        start();
        window(start_at, std::uint64_t(elements) * size + 64);
        for (std::uint32_t k = 0; k + 1 < elements; ++k)
          put_element(start_at + k * size, 0x41424344u >> (8 * (k % 2)) | 1, size);  // never zero
        put_element(start_at + (elements - 1) * size, 0, size);
        ASSERT_TRUE(matches({kScas, size, 2, false, 0, start_at, 0xFFFFFFFF, 0}));
      }
}

// CMPS where one range or both cross a granule boundary, with elements that
// straddle it, stopping just before, on and after it.
TEST_F(StringReference, ComparesAcrossGranules) {
  const std::uint32_t boundary = 0x00750000;
  for (int size : {1, 2, 4})
    for (int mode : {1, 2})
      for (std::uint32_t before : {1u, 2u, 3u, 6u, 15u, 16u, 31u, 33u, 129u, 300u})
        for (std::uint32_t other_phase : {0u, 7u, 0x8000u})
          for (std::int64_t stop_at : std::initializer_list<std::int64_t>{-1, -4, -2, 0, 2, 4, 90}) {
            const std::uint32_t a = boundary - before;
            const std::uint32_t b = (other_phase == 0 ? boundary - before : 0x00760000 + other_phase) + 0x20000;
            const std::uint32_t count = (before + 400) / size;
            const std::int64_t stop = stop_at == -1 ? -1 : (std::int64_t(before) + stop_at) / size;
            ReferenceCase c{kCmps, size, mode, false, a, b, count, 0};
            start();
            window(a, count * size);
            window(b, count * size);
            for (std::uint32_t k = 0; k < count; ++k) {
              const bool equal = (mode == 1) != (k == stop);
              const std::uint32_t first = element(a + k * size, size);
              put_element(b + k * size, equal ? first : first ^ (1u << (8 * (size - 1))), size);
            }
            ASSERT_TRUE(matches(c));
          }
}
