#include <gtest/gtest.h>

#include <cmath>

#include "cpu/machine_state.h"

using cpu::MachineState;

TEST(MachineState, InitialEflagsImageAndAllFlagsSet) {
  MachineState m;
  EXPECT_EQ(cpu::build_eflags(m), 0x00000202u);
  m.cf = m.zf = m.sf = m.df = m.of = 1;
  m.parity_byte = 0;
  EXPECT_EQ(cpu::build_eflags(m), 0x00000EC7u);
}

TEST(MachineState, ParityReadsFromLowByteOnly) {
  MachineState m;
  struct Case { std::uint32_t result; std::uint8_t pf; };
  for (Case c : {Case{0x00, 1}, Case{0x01, 0}, Case{0x03, 1}, Case{0x1FE, 0}, Case{0x1FF, 1}, Case{0x12300, 1}}) {
    m.parity_byte = static_cast<std::uint8_t>(c.result);
    EXPECT_EQ(m.pf(), c.pf) << std::hex << c.result;
  }
  m.set_pf(true);
  EXPECT_EQ(m.pf(), 1);
  m.set_pf(false);
  EXPECT_EQ(m.pf(), 0);
}

TEST(MachineState, SubRegisterWritesKeepTheRest) {
  MachineState m;
  m.eax = 0x12345678;
  m.set_al(0xAA);
  EXPECT_EQ(m.eax, 0x123456AAu);
  m.set_ah(0xBB);
  EXPECT_EQ(m.eax, 0x1234BBAAu);
  m.set_ax(0xCCDD);
  EXPECT_EQ(m.eax, 0x1234CCDDu);
  EXPECT_EQ(m.ah(), 0xCC);
  m.esi = 0xFFFF0000;
  m.set_si(0x1234);
  EXPECT_EQ(m.esi, 0xFFFF1234u);
}

TEST(MachineState, NinthPushOverwritesTheFirst) {
  MachineState m;
  for (int i = 1; i <= 9; ++i) m.fpush(i);
  EXPECT_EQ(m.x87_top, 7u);
  EXPECT_EQ(m.st(0), 9.0);
  EXPECT_EQ(m.st(7), 2.0);
  EXPECT_EQ(m.st(8), 9.0);  // wraps: the slot of the first push now holds the ninth
}

TEST(MachineState, StatusWordComposition) {
  MachineState m;
  m.x87_top = 5;
  m.x87_c3 = 1;
  EXPECT_EQ(m.x87_status_word(), 0x6800);
}

TEST(MachineState, UnorderedCompareSetsC3C2C0) {
  MachineState m;
  m.fpush(NAN);
  m.fcom(1.0);
  EXPECT_EQ(m.x87_c3, 1);
  EXPECT_EQ(m.x87_c2, 1);
  EXPECT_EQ(m.x87_c0, 1);
  m.st(0) = 0.5;
  m.fcom(1.0);
  EXPECT_EQ(m.x87_c3 * 4 + m.x87_c2 * 2 + m.x87_c0, 1);
  m.fcom(0.5);
  EXPECT_EQ(m.x87_c3 * 4 + m.x87_c2 * 2 + m.x87_c0, 4);
}
