#include "pe/loaded_module.h"

#include <gtest/gtest.h>

#include <string>

#include "pe/allocation_ceiling.h"
#include "pe/pe_builder.h"
#include "sys/fatal.h"
#include "support/fatal_message.h"

using pe_test::PeBuilder;

using test_support::fatal_message;

namespace {

TEST(LoadModuleImage, NamesAndRebasesTheModule) {
  PeBuilder b;  // image base 0x10000000, entry RVA 0x1000
  b.directory(PeBuilder::kBaseReloc, 0x2000, 0x10);
  b.u32s(0x2000, {0x1000, 10}).u16(0x2008, 0x3010);
  b.u32(0x1010, 0x10001234);

  struct Case {
    const char* path;
    const char* name;
  };
  for (Case c : {Case{"zyra/CZiruz86.DLL", "cziruz86.dll"}, Case{"zyra2.exe", "zyra2.exe"},
                 Case{"a/b/Zyra.Exe", "zyra.exe"}}) {
    pe::LoadedModule m = pe::load_module_image(c.path, b.bytes, 0x12000000);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.image.base, 0x12000000u);
    EXPECT_EQ(m.image.entry, 0x12001000u);
    EXPECT_EQ(m.image.relocations, std::vector<std::uint32_t>{0x12001010u});
    EXPECT_EQ(m.image.bytes[0x1013], 0x12);
  }
}

// A 512-byte file whose header claims an image of `image_size` bytes.
std::vector<std::uint8_t> small_file_claiming(std::uint32_t image_size) {
  PeBuilder b(0x1000);
  b.pe16(0x06, 0).pe32(0x54, 0x100).pe32(0x50, image_size);
  b.resize(0x200);
  return b.bytes;
}

// Refused before the image buffer is made: no case may hold more than a
// little memory at once.
TEST(LoadModuleImage, RefusesWhatIsNoProgramOrDoesNotFitBelow4GiB) {
  PeBuilder good(0x4000);
  const std::vector<std::uint8_t> garbage(0x200, 0x5A), empty;
  const std::vector<std::uint8_t> near_4gib = small_file_claiming(0xFFFFF000);
  const std::vector<std::uint8_t> half_gib = small_file_claiming(0x20000000);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    std::uint64_t base;
  };
  const Case cases[] = {
      {"not a PE file", garbage, 0x400000},
      {"empty file", empty, 0x400000},
      {"image end past 4 GiB", good.bytes, 0xFFFFD000},
      {"base past 4 GiB", good.bytes, 0x100000000ull},
      {"base far past 4 GiB", good.bytes, 0xFFFFFFFF00000000ull},
      {"image near 4 GiB from a small file", near_4gib, 0x400000},
      {"half a GiB image past 4 GiB at its base", half_gib, 0xF0000000},
  };
  for (const Case& c : cases) {
    pe_test::AllocationCeiling ceiling(1 << 20);
    EXPECT_EQ(fatal_message([&] { pe::load_module_image("zyra2.exe", c.bytes, c.base); }),
              "a game file isn't a 32-bit Windows program")
        << c.what;
    EXPECT_FALSE(ceiling.refused()) << c.what;
  }
  // Ending exactly at 4 GiB is fine.
  EXPECT_EQ(pe::load_module_image("zyra2.exe", good.bytes, 0xFFFFC000).image.base, 0xFFFFC000u);
}

}  // namespace
