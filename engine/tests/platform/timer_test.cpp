#include "platform_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::platform;

class TimerTest : public PlatformTest {};

TEST_F(TimerTest, CountsFromTheFirstCallAndWrapsAround) {
  time_now = 0xFFFFFFF0u;
  EXPECT_EQ(invoke(sys_time_ms), 0);
  EXPECT_EQ(m.u32(kTimeBase), 0xFFFFFFF0u);
  time_now = 0xFFFFFFF5u;
  EXPECT_EQ(invoke(sys_time_ms), 5);
  EXPECT_EQ(invoke(sys_time_ms), 5);  // the same millisecond twice
  time_now = 0x10;                    // the system's counter wrapped
  EXPECT_EQ(invoke(sys_time_ms), 0x20);
  time_now = 0xFFFFFFF0u + 0x80000000u;  // about 24.8 days on
  EXPECT_EQ(invoke(sys_time_ms), INT32_MIN);
}

TEST_F(TimerTest, TheProcessorOfThisSystemHasNoIdentification) {
  // Bit 21 of the flags can't be toggled, whatever the flags held before.
  for (u8 direction : {0, 1}) {
    m.df = direction;
    EXPECT_EQ(invoke(sys_cpu_has_cpuid), 0);
    EXPECT_EQ(m.df, direction);
  }
  EXPECT_EQ(invoke(sys_processor_id), 0x20u);
  EXPECT_EQ(invoke(sys_cpu_has_mmx), 0);
  EXPECT_EQ(invoke(sys_cpu_has_sse), 0);
  EXPECT_EQ(invoke(sys_cpu_has_3dnow), 0);
}

TEST_F(TimerTest, IdentificationResultsAreStoredInRegisterOrder) {
  const struct {
    u32 leaf, eax, ebx, ecx, edx;
  } cases[] = {{0, 1, 0x756E6547, 0x6C65746E, 0x49656E69},
               {1, 0x543, 0, 0, 0x1BF},
               {0x80000000u, 0x543, 0, 0, 0x1BF}};
  for (const auto& c : cases) {
    const Ptr out = scratch(16);
    invoke(sys_cpuid, c.leaf, out);  // the fixture checks ebx is kept
    EXPECT_EQ(m.u32(out), c.eax) << c.leaf;
    EXPECT_EQ(m.u32(out + 4), c.ebx) << c.leaf;
    EXPECT_EQ(m.u32(out + 8), c.ecx) << c.leaf;
    EXPECT_EQ(m.u32(out + 12), c.edx) << c.leaf;
  }
}

}  // namespace
}  // namespace engine::testing
