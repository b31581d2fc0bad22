#include <bit>

#include "engine/dispatch_table.h"
#include "engine/utilities/byte_order.h"
#include "testing/guest_fixture.h"

namespace engine {
namespace {

class ByteOrder : public guest::testing::GuestFixture {
 protected:
  ByteOrder() : GuestFixture(engine::dispatch_table()) {
    plant_u32(kBigEndianHost, 1);
    invoke(byteorder_init);
  }
  u32 slot(u32 i) const { return m.u32(kByteOrderTable + 4 * i); }
};

TEST_F(ByteOrder, StartUpFillsTheTableForALittleEndianMachine) {
  const Address expected[8] = {0x43d530, 0x43d410, 0x43d500, 0x43d4f0, 0x43d460, 0x43d460, 0x43d3d0, 0x43d470};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(slot(i), expected[i]) << "slot " << i;
  EXPECT_EQ(m.i32(kBigEndianHost), 0);

  invoke(byteorder_init);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(slot(i), expected[i]) << "slot " << i << " after a second start-up";
  EXPECT_EQ(m.i32(kBigEndianHost), 0);
}

TEST_F(ByteOrder, ConversionsThroughTheTable) {
  for (u32 v : {0u, 0x12345678u, 0xffffffffu, 0x80000000u}) EXPECT_EQ(invoke(byteorder_le32, v), v);
  EXPECT_EQ(invoke(byteorder_be16, u16(0x1234)) & 0xffff, 0x3412u);
  EXPECT_EQ(invoke(byteorder_le16, u16(0x8001)) & 0xffff, 0x8001u);
  EXPECT_EQ(invoke(byteorder_le16_wide, u16(0xfedc)) & 0xffff, 0xfedcu);
  for (float f : {1.5f, 0.0f, -0.0f, -3.25e-20f}) {
    const double got = invoke(byteorder_le_float, f);
    EXPECT_EQ(std::bit_cast<u32>(float(got)), std::bit_cast<u32>(f)) << f;
  }
}

TEST_F(ByteOrder, EntriesCallWhateverTheirSlotHolds) {
  m.set_u32(kByteOrderTable + 4 * kLittle32, 0x43d470);  // the 32-bit swap
  EXPECT_EQ(invoke(byteorder_le32, 0x44332211u), 0x11223344u);
  m.set_u32(kByteOrderTable + 4 * kBig16, 0x43d460);  // keeping
  EXPECT_EQ(invoke(byteorder_be16, u16(0x1234)) & 0xffff, 0x1234u);
}

TEST_F(ByteOrder, TheSwappingRoutines) {
  EXPECT_EQ(invoke(byteorder_swap32, 0x44332211u), 0x11223344u);
  EXPECT_EQ(invoke(byteorder_swap16, u16(0xab12)), 0x12abu);
  EXPECT_EQ(invoke(byteorder_swap16_wide, 0xabcd1234u), 0x3412u);
  EXPECT_EQ(invoke(byteorder_keep16, u16(0x8000)) & 0xffff, 0x8000u);
  EXPECT_EQ(invoke(byteorder_keep32, 0xdeadbeefu), 0xdeadbeefu);
  const float swapped = float(invoke(byteorder_swap_float, std::bit_cast<float>(0x0000803fu)));
  EXPECT_EQ(swapped, 1.0f);
  EXPECT_EQ(std::bit_cast<u32>(float(invoke(byteorder_keep_float, -0.0f))), 0x80000000u);
}

}  // namespace
}  // namespace engine
