#include <cstdint>

#include "host/glide/glide_fixture.h"
#include "host/glide/glide_texture_memory.h"

namespace host {
namespace {

using testing::GlideFixture;

constexpr std::int32_t kRgb565 = 10;
constexpr std::int32_t kIntensity8 = 3;
constexpr cpu::GuestAddress kInfo = 0x6000;
constexpr cpu::GuestAddress kTexels = 0x7000;

class GlideTextureMemory : public GlideFixture {
 protected:
  void plant_info(std::uint32_t small_lod, std::uint32_t large_lod, std::int32_t aspect, std::int32_t format,
                  cpu::GuestAddress data) {
    m.set_u32(kInfo, small_lod);
    m.set_u32(kInfo + 4, large_lod);
    m.set_i32(kInfo + 8, aspect);
    m.set_i32(kInfo + 12, format);
    m.set_u32(kInfo + 16, data);
  }
  // guTexAllocateMemory of a one-texel intensity map with the given clamps and filters.
  std::uint32_t allocate(std::uint32_t s_clamp = 0, std::uint32_t t_clamp = 0, std::uint32_t min_filter = 1,
                         std::uint32_t mag_filter = 1) {
    return call_glide<gu_tex_allocate_memory>(
        {0, 3, 1, 1, kIntensity8, 0, 8, 8, 3, s_clamp, t_clamp, min_filter, mag_filter, 0, 0});
  }
  std::uint32_t texel_of(std::uint32_t key) { return glide().context.textures.at(key)->levels.at(0).texels.at(0); }
};

TEST_F(GlideTextureMemory, MemoryRequiredByBothSizeCalls) {
  struct Case {
    std::uint32_t small_lod, large_lod;
    std::int32_t aspect, format;
    std::uint32_t want;
  };
  const Case cases[] = {
      {8, 0, 3, kRgb565, 174768}, {8, 0, 3, 0, 87384},          {0, 0, 0, 0, 8192},
      {3, 3, 6, 0, 128},          {8, 8, 3, 0, 8},              {8, 8, 3, kRgb565, 8},
      {0, 8, 3, kRgb565, 0},      {7, 7, 3, kRgb565, 8},        // 2 x 2 x 2 bytes
      {0xFFFFFFFFu, 0, 3, kRgb565, 174768},                     // at most nine levels
      {0x80000000u, 0x7FFFFFFFu, -100, 15, 8},                  // two 1 x 1 levels of 2 bytes: 4, rounded up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.large_lod << ".." << c.small_lod << " aspect " << c.aspect << " format "
                                      << c.format);
    EXPECT_EQ(call_glide<gr_tex_calc_mem_required>(
                  {c.small_lod, c.large_lod, std::uint32_t(c.aspect), std::uint32_t(c.format)}),
              c.want);
    plant_info(c.small_lod, c.large_lod, c.aspect, c.format, 0);
    EXPECT_EQ(call_glide<gr_tex_texture_mem_required>({0, kInfo}), c.want);
  }
}

TEST_F(GlideTextureMemory, FixedAnswersWithOrWithoutOpenGlide) {
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(call_glide<gr_tex_min_address>({0}), 0u);
    EXPECT_EQ(call_glide<gr_tex_max_address>({0}), 0x400000u);
    EXPECT_EQ(call_glide<gr_tex_calc_mem_required>({8, 8, 3, 0}), 8u);
    open();
  }
}

TEST_F(GlideTextureMemory, AllocationsCountFromZeroAgainAfterAReset) {
  EXPECT_EQ(allocate(), 0u);  // closed: nothing recorded
  open();
  EXPECT_EQ(allocate(), 0u);
  EXPECT_EQ(allocate(), 1u);
  EXPECT_EQ(allocate(), 2u);
  EXPECT_EQ(call_glide<gu_tex_mem_reset>({}), 0u);
  EXPECT_EQ(allocate(), 0u);
}

TEST_F(GlideTextureMemory, AllocationRecordsWhatDownloadsAndSelectionUse) {
  open();
  call_glide<gu_tex_allocate_memory>({1, 3, 64, 16, kRgb565, 2, 8, 2, 1, 1, 0, 0, 1, 5, 1});
  const MipmapAllocation& a = glide().context.allocations.at(0);
  EXPECT_EQ(a.small_lod, 8);
  EXPECT_EQ(a.large_lod, 2);
  EXPECT_EQ(a.aspect, 1);
  EXPECT_EQ(a.format, kRgb565);
  EXPECT_TRUE(a.clamp_s);
  EXPECT_FALSE(a.clamp_t);
  EXPECT_TRUE(a.bilinear);  // the magnification filter alone
}

TEST_F(GlideTextureMemory, UtilitySourceSelectsTheAllocationAndItsSettings) {
  open();
  allocate(0, 0, 1, 1);
  allocate(1, 1, 0, 0);
  EXPECT_EQ(call_glide<gu_tex_source>({1}), 0u);
  EXPECT_EQ(glide().context.texture_source, 0x80000001u);
  EXPECT_TRUE(render().clamp_s);
  EXPECT_TRUE(render().clamp_t);
  EXPECT_FALSE(render().bilinear);

  // An id past the list changes nothing.
  call_glide<gu_tex_source>({5});
  call_glide<gu_tex_source>({0xFFFFFFFFu});
  EXPECT_EQ(glide().context.texture_source, 0x80000001u);
  EXPECT_TRUE(render().clamp_s);
}

TEST_F(GlideTextureMemory, TheTwoKeySpacesMeet) {
  open();
  allocate();
  allocate();
  m.set_u8(kTexels, 0x42);
  call_glide<gu_tex_download_mip_map>({1, kTexels, 0});
  ASSERT_TRUE(glide().context.textures.contains(0x80000001u));
  EXPECT_EQ(texel_of(0x80000001u), 0xFF424242u);

  render().clamp_s = true;
  call_glide<gr_tex_source>({0, 0x80000001u, 3, kInfo});
  EXPECT_EQ(glide().context.texture_source, 0x80000001u);
  EXPECT_TRUE(render().clamp_s);  // the low-level source leaves the settings alone
}

TEST_F(GlideTextureMemory, UtilityDownloadOfAnUnknownIdDoesNothing) {
  open();
  allocate();
  call_glide<gu_tex_download_mip_map>({1, kTexels, 0});
  call_glide<gu_tex_download_mip_map>({0x80000000u, kTexels, 0});
  EXPECT_TRUE(glide().context.textures.empty());
}

TEST_F(GlideTextureMemory, ResetKeepsTexturesAndSourceAndNewIdsReplaceOldTextures) {
  open();
  allocate();
  m.set_u8(kTexels, 0x10);
  call_glide<gu_tex_download_mip_map>({0, kTexels, 0});
  call_glide<gu_tex_source>({0});
  call_glide<gu_tex_mem_reset>({});
  EXPECT_TRUE(glide().context.allocations.empty());
  EXPECT_EQ(glide().context.texture_source, 0x80000000u);
  EXPECT_EQ(texel_of(0x80000000u), 0xFF101010u);

  allocate();
  m.set_u8(kTexels, 0x20);
  call_glide<gu_tex_download_mip_map>({0, kTexels, 0});
  EXPECT_EQ(texel_of(0x80000000u), 0xFF202020u);
}

TEST_F(GlideTextureMemory, LowLevelDownloadFilesUnderTheStartAddress) {
  m.set_u16(kTexels, 0xF800);
  plant_info(8, 8, 3, kRgb565, kTexels);
  call_glide<gr_tex_download_mip_map>({0, 0x1234, 3, kInfo});  // closed: nothing
  open();
  EXPECT_EQ(call_glide<gr_tex_download_mip_map>({0, 0x1234, 3, kInfo}), 0u);
  EXPECT_EQ(texel_of(0x1234), 0xFFFF0000u);
  EXPECT_EQ(glide().context.textures.size(), 1u);
  EXPECT_FALSE(glide().context.texture_source);
}

TEST_F(GlideTextureMemory, PaletteDownloads) {
  for (std::uint32_t i = 0; i < 256; ++i) m.set_u32(kTexels + 4 * i, 0xFF000000u | i * 0x010203u);
  call_glide<gr_tex_download_table>({0, kPaletteTable, kTexels});  // closed: nothing
  open();
  call_glide<gr_tex_download_table>({0, 0, kTexels});  // not a palette
  call_glide<gr_tex_download_table>({0, 1, kTexels});
  EXPECT_EQ(glide().context.palette[7], 0u);

  EXPECT_EQ(call_glide<gr_tex_download_table>({0, kPaletteTable, kTexels}), 0u);
  for (std::uint32_t i = 0; i < 256; ++i) EXPECT_EQ(glide().context.palette[i], (i * 0x010203u) & 0x00FFFFFFu) << i;

  // The palette counts at download time.
  m.set_u8(kTexels + 0x1000, 7);
  call_glide<gu_tex_allocate_memory>({0, 3, 1, 1, 5, 0, 8, 8, 3, 0, 0, 0, 0, 0, 0});
  call_glide<gu_tex_download_mip_map>({0, kTexels + 0x1000, 0});
  EXPECT_EQ(texel_of(0x80000000u), 0xFF000000u | (7 * 0x010203u));
}

}  // namespace
}  // namespace host
