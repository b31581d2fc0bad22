// Division, PUSHAD and the untranslated-instruction stop. DIV and IDIV are
// checked against this machine's own divider wherever it does not trap.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "cpu/helpers.h"
#include "cpu/machine_state.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace {

using cpu::MachineState;

struct Quotient {
  std::uint32_t eax, edx;
};

Quotient host_div(std::uint32_t edx, std::uint32_t eax, std::uint32_t divisor) {
  asm("divl %[d]" : "+a"(eax), "+d"(edx) : [d] "r"(divisor) : "cc");
  return {eax, edx};
}

Quotient host_idiv(std::uint32_t edx, std::uint32_t eax, std::uint32_t divisor) {
  asm("idivl %[d]" : "+a"(eax), "+d"(edx) : [d] "r"(divisor) : "cc");
  return {eax, edx};
}

std::string fatal_message_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const sys::FatalError& e) {
    return e.message();
  }
  return "(no fatal error)";
}

TEST(Helpers, UntranslatedInstructionMessage) {
  MachineState m;
  struct Case {
    std::uint32_t address;
    const char* mnemonic;
    const char* message;
  };
  for (const Case& c : {Case{0x1203ce1d, "Int", "Int at 0x1203ce1d isn't translated yet"},
                        Case{0x00401000, "Fnsave", "Fnsave at 0x00401000 isn't translated yet"},
                        Case{0, "Daa", "Daa at 0x00000000 isn't translated yet"},
                        Case{0xFFFFFFFF, "Retf", "Retf at 0xffffffff isn't translated yet"}}) {
    EXPECT_THROW(cpu::fail_untranslated_instruction(m, c.address, c.mnemonic), sys::FatalError);
    EXPECT_EQ(fatal_message_of([&] { cpu::fail_untranslated_instruction(m, c.address, c.mnemonic); }),
              c.message);
  }
}

TEST(Helpers, DivisionExamplesAndFlagsUntouched) {
  MachineState m;
  m.cf = m.zf = m.of = 1;
  m.sf = 0;
  m.parity_byte = 0x5A;
  m.edx = 0;
  m.eax = 7;
  cpu::div_u32(m, 2);
  EXPECT_EQ(m.eax, 3u);
  EXPECT_EQ(m.edx, 1u);

  m.edx = 0xFFFFFFFF;
  m.eax = static_cast<std::uint32_t>(-7);
  cpu::idiv_i32(m, 2);
  EXPECT_EQ(m.eax, 0xFFFFFFFDu);
  EXPECT_EQ(m.edx, 0xFFFFFFFFu);

  EXPECT_EQ(m.cf + m.zf + m.of, 3);
  EXPECT_EQ(m.sf, 0);
  EXPECT_EQ(m.parity_byte, 0x5A);
}

TEST(Helpers, DivisionFatalErrors) {
  MachineState m;
  m.edx = 1;
  m.eax = 2;
  EXPECT_THROW(cpu::div_u32(m, 0), sys::FatalError);
  EXPECT_EQ(fatal_message_of([&] { cpu::div_u32(m, 0); }), "attempt to divide by zero");
  EXPECT_EQ(fatal_message_of([&] { cpu::idiv_i32(m, 0); }), "attempt to divide by zero");

  m.edx = 0x80000000;
  m.eax = 0;
  EXPECT_THROW(cpu::idiv_i32(m, -1), sys::FatalError);
  EXPECT_EQ(fatal_message_of([&] { cpu::idiv_i32(m, -1); }), "attempt to divide with overflow");
  // The same dividend by any other divisor is only a wide quotient.
  cpu::idiv_i32(m, 1);
  EXPECT_EQ(m.eax, 0u);
  EXPECT_EQ(m.edx, 0u);
}

// The processor traps a quotient wider than 32 bits; the runtime keeps its
// low bits instead.
TEST(Helpers, DivisionKeepsLowQuotientBitsWhereProcessorWouldTrap) {
  MachineState m;
  m.edx = 1;
  m.eax = 5;
  cpu::div_u32(m, 1);
  EXPECT_EQ(m.eax, 5u);
  EXPECT_EQ(m.edx, 0u);

  m.edx = 3;
  m.eax = 1;
  cpu::div_u32(m, 2);  // 0x300000001 / 2 = 0x180000000 rem 1
  EXPECT_EQ(m.eax, 0x80000000u);
  EXPECT_EQ(m.edx, 1u);

  m.edx = 0xFFFFFFFF;
  m.eax = 0x80000000;  // -2^31
  cpu::idiv_i32(m, -1);
  EXPECT_EQ(m.eax, 0x80000000u);
  EXPECT_EQ(m.edx, 0u);

  m.edx = 0xFFFFFF00;
  m.eax = 7;  // -2^40 + 7
  cpu::idiv_i32(m, 2);
  EXPECT_EQ(m.eax, static_cast<std::uint32_t>((-(std::int64_t(1) << 40) + 7) / 2));
  EXPECT_EQ(m.edx, 0xFFFFFFFFu);  // remainder takes the dividend's sign
}

TEST(Helpers, DivisionMatchesProcessor) {
  std::mt19937_64 rng(0xD1D1);
  MachineState m;
  int unsigned_checked = 0, signed_checked = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t r = rng();
    const int shift = static_cast<int>(rng() % 64);
    std::uint32_t divisor = static_cast<std::uint32_t>(rng() >> (32 + rng() % 32));
    if (divisor == 0) divisor = 1;
    const std::uint64_t wide = r >> shift;

    // DIV: the processor needs edx < divisor.
    std::uint32_t edx = static_cast<std::uint32_t>(wide >> 32) % divisor;
    std::uint32_t eax = static_cast<std::uint32_t>(wide);
    m.edx = edx;
    m.eax = eax;
    cpu::div_u32(m, divisor);
    const Quotient u = host_div(edx, eax, divisor);
    ASSERT_EQ(m.eax, u.eax) << std::hex << edx << ":" << eax << " / " << divisor;
    ASSERT_EQ(m.edx, u.edx) << std::hex << edx << ":" << eax << " / " << divisor;
    ++unsigned_checked;

    // IDIV: sign-extended dividends and divisors of every width; only the
    // cases whose quotient fits in 32 bits go to the processor.
    const auto dividend = static_cast<std::int64_t>(r) >> shift;
    const auto sdivisor = static_cast<std::int32_t>(divisor) * ((rng() & 1) ? -1 : 1);
    if (sdivisor == 0 || (sdivisor == -1 && dividend == INT64_MIN)) continue;
    const std::int64_t q = dividend / sdivisor;
    if (q < INT32_MIN || q > INT32_MAX) continue;
    edx = static_cast<std::uint32_t>(static_cast<std::uint64_t>(dividend) >> 32);
    eax = static_cast<std::uint32_t>(dividend);
    m.edx = edx;
    m.eax = eax;
    cpu::idiv_i32(m, sdivisor);
    const Quotient s = host_idiv(edx, eax, static_cast<std::uint32_t>(sdivisor));
    ASSERT_EQ(m.eax, s.eax) << std::hex << edx << ":" << eax << " / " << sdivisor;
    ASSERT_EQ(m.edx, s.edx) << std::hex << edx << ":" << eax << " / " << sdivisor;
    ++signed_checked;
  }
  EXPECT_GT(signed_checked, 50000);
  EXPECT_GT(unsigned_checked, 100000);
}

TEST(Helpers, PushadOrderAndWrap) {
  sys::GuestMemory mem;
  MachineState m;
  m.mem_base = mem.base();
  m.eax = 0xA;
  m.ecx = 0xC;
  m.edx = 0xD;
  m.ebx = 0xB;
  m.ebp = 0xB9;
  m.esi = 0x51;
  m.edi = 0xD1;

  for (std::uint32_t s : {0x6FFFFF00u, 0x10u}) {  // the second wraps below address 0
    m.esp = s;
    cpu::pushad(m);
    EXPECT_EQ(m.esp, s - 32);
    const std::uint32_t expected[8] = {0xA, 0xC, 0xD, 0xB, s, 0xB9, 0x51, 0xD1};
    for (std::uint32_t i = 0; i < 8; ++i)
      EXPECT_EQ(m.u32(s - 4 * (i + 1)), expected[i]) << std::hex << s << " slot " << i;
  }
  // Nothing landed in the guard above the space.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(mem.base()[sys::kGuestSpaceSize + i], 0);
}

}  // namespace
