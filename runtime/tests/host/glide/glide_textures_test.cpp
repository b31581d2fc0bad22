#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "host/glide/glide_fixture.h"
#include "host/glide/glide_textures.h"

namespace host {
namespace {

using testing::GlideFixture;

constexpr std::int32_t kRgb565 = 10;
constexpr std::int32_t kIntensity8 = 3;

TEST(GlideTextureDecoding, EveryFormatTurnsTexelsIntoArgb) {
  GlidePalette palette{};
  palette[0x10] = 0x00123456u;
  palette[0x11] = 0xAB654321u;  // a top byte never reaches the texel
  struct Case {
    std::int32_t format;
    std::uint32_t value;
    std::uint32_t want;
  };
  const Case cases[] = {
      {0, 0x80, 0xFF910000u},   {0, 0x1C, 0xFF00FF00u},   {0, 0x03, 0xFF0000FFu},    {0, 0xFF, 0xFFFFFFFFu},
      {0, 0x49, 0xFF484855u},  // red 2, green 2, blue 1
      {2, 0x7F, 0x7F000000u},   {3, 0x42, 0xFF424242u},   {4, 0x5A, 0x55AAAAAAu},    {5, 0x10, 0xFF123456u},
      {5, 0x11, 0xFF654321u},   {8, 0x80E0, 0x80FF0000u}, {10, 0xF800, 0xFFFF0000u}, {10, 0x07E0, 0xFF00FF00u},
      {10, 0x001F, 0xFF0000FFu}, {10, 0x8410, 0xFF838183u}, {11, 0x7FFF, 0x00FFFFFFu}, {11, 0x8000, 0xFF000000u},
      {12, 0x1234, 0x11223344u}, {13, 0x80C0, 0x80C0C0C0u}, {14, 0x8010, 0x80123456u}, {14, 0x0011, 0x00654321u},
      {1, 0x42, kUndecodedTexel}, {6, 0x42, kUndecodedTexel}, {7, 0x42, kUndecodedTexel}, {-1, 0x42, kUndecodedTexel},
      {9, 0x4242, kUndecodedTexel}, {15, 0x4242, kUndecodedTexel}, {16, 0x4242, kUndecodedTexel},
      {std::numeric_limits<std::int32_t>::max(), 0x4242, kUndecodedTexel},
  };
  for (const Case& c : cases) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(c.value), static_cast<std::uint8_t>(c.value >> 8)};
    // Level 8: one texel.
    const DecodedTexture texture = decode_glide_texture(bytes, 8, 8, 3, c.format, palette);
    ASSERT_EQ(texture.levels.size(), 1u);
    EXPECT_EQ(texture.levels[0].texels.at(0), c.want) << "format " << c.format << std::hex << " value 0x" << c.value;
  }
}

TEST(GlideTextureDecoding, FieldsWidenByTheirOwnWidth) {
  // Three-bit red steps of a 3-3-2 texel, and five- and six-bit steps of 5-6-5.
  const std::uint32_t three_bit[] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (std::uint32_t x = 0; x < 8; ++x) {
    const std::uint8_t byte = static_cast<std::uint8_t>(x << 5);
    const DecodedTexture t = decode_glide_texture({&byte, 1}, 8, 8, 3, 0, GlidePalette{});
    EXPECT_EQ((t.levels[0].texels[0] >> 16) & 0xFF, three_bit[x]) << x;
  }
  for (std::uint32_t x = 0; x < 64; ++x) {
    const std::uint16_t word = static_cast<std::uint16_t>((x & 31) << 11 | x << 5);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
    const std::uint32_t texel = decode_glide_texture(bytes, 8, 8, 3, kRgb565, GlidePalette{}).levels[0].texels[0];
    EXPECT_EQ((texel >> 16) & 0xFF, (x & 31) * 255 / 31) << x;
    EXPECT_EQ((texel >> 8) & 0xFF, x * 255 / 63) << x;
  }
}

TEST(GlideTextureDecoding, ChainShapes) {
  struct Case {
    std::uint32_t small_lod, large_lod;
    std::int32_t aspect;
    std::size_t levels;
    std::uint64_t first_width, first_height, last_width, last_height;
    float extent_s, extent_t;
  };
  constexpr std::int32_t kMinAspect = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMaxAspect = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {8, 0, 3, 9, 256, 256, 1, 1, 1.0f, 1.0f},
      {8, 2, 1, 7, 64, 16, 1, 1, 1.0f, 0.25f},
      {0, 0, 6, 1, 32, 256, 32, 256, 0.125f, 1.0f},
      {0, 0, 0, 1, 256, 32, 256, 32, 1.0f, 0.125f},
      {3, 3, 6, 1, 4, 32, 4, 32, 0.125f, 1.0f},
      // Unbounded numbers: at most nine levels, sizes at least 1.
      {0xFFFFFFFFu, 0, 3, 9, 256, 256, 1, 1, 1.0f, 1.0f},
      {200, 100, 3, 9, 1, 1, 1, 1, 1.0f, 1.0f},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 3, 1, 1, 1, 1, 1, 1.0f, 1.0f},
      {0, 0, kMaxAspect, 1, 1, 256, 1, 256, 1.0f / 256, 1.0f},
      {0, 0, kMinAspect, 1, 256, 1, 256, 1, 1.0f, 1.0f / 256},
      {0, 0, -1, 1, 256, 16, 256, 16, 1.0f, 0.0625f},
  };
  std::vector<std::uint8_t> data(200000, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lods " << c.large_lod << ".." << c.small_lod << " aspect " << c.aspect);
    const DecodedTexture t = decode_glide_texture(data, c.small_lod, c.large_lod, c.aspect, kRgb565, GlidePalette{});
    ASSERT_EQ(t.levels.size(), c.levels);
    EXPECT_EQ(t.levels.front().width, c.first_width);
    EXPECT_EQ(t.levels.front().height, c.first_height);
    EXPECT_EQ(t.levels.back().width, c.last_width);
    EXPECT_EQ(t.levels.back().height, c.last_height);
    for (const MipLevel& level : t.levels) EXPECT_EQ(level.texels.size(), level.width * level.height);
    EXPECT_EQ(t.extent_s, c.extent_s);
    EXPECT_EQ(t.extent_t, c.extent_t);
  }
}

TEST(GlideTextureDecoding, SmallerLevelsOfAFourToOneChainEndAtTwoByOneAndOneByOne) {
  std::vector<std::uint8_t> data(10000, 0);
  const DecodedTexture t = decode_glide_texture(data, 8, 2, 1, kIntensity8, GlidePalette{});
  ASSERT_EQ(t.levels.size(), 7u);
  EXPECT_EQ(t.levels[5].width, 2u);
  EXPECT_EQ(t.levels[5].height, 1u);
  EXPECT_EQ(t.levels[6].width, 1u);
  EXPECT_EQ(t.levels[6].height, 1u);
}

TEST(GlideTextureDecoding, AChainWithTheLargeLevelAfterTheSmallHasNoLevelsButExtents) {
  const DecodedTexture t = decode_glide_texture({}, 0, 8, 5, kRgb565, GlidePalette{});
  EXPECT_TRUE(t.levels.empty());
  EXPECT_EQ(t.extent_s, 1.0f);  // level 8 at 1:4 is still 1 x 1
  const DecodedTexture wide = decode_glide_texture({}, 1, 2, 1, kRgb565, GlidePalette{});
  EXPECT_TRUE(wide.levels.empty());
  EXPECT_EQ(wide.extent_t, 0.25f);  // level 2 at 4:1: 64 x 16
}

TEST(GlideTextureDecoding, LevelsFollowEachOtherWithoutGaps) {
  // A 2 x 2 intensity level then its 1 x 1: five bytes in a row.
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  const DecodedTexture t = decode_glide_texture(data, 8, 7, 3, kIntensity8, GlidePalette{});
  ASSERT_EQ(t.levels.size(), 2u);
  EXPECT_EQ(t.levels[0].texels, (std::vector<std::uint32_t>{0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u}));
  EXPECT_EQ(t.levels[1].texels, (std::vector<std::uint32_t>{0xFF050505u}));
}

TEST(GlideChainBytes, SizesOfChains) {
  struct Case {
    std::uint32_t small_lod, large_lod;
    std::int32_t aspect, format;
    std::uint64_t want;
  };
  const Case cases[] = {
      {8, 0, 3, kRgb565, 174762}, {8, 0, 3, 0, 87381}, {0, 0, 0, 0, 8192}, {3, 3, 6, 0, 128},
      {8, 8, 3, 0, 1},            {0, 8, 3, kRgb565, 0}, {0xFFFFFFFFu, 0, 3, kRgb565, 174762},
      {0xFFFFFFFFu, 9, 3, 0, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glide_chain_bytes(c.small_lod, c.large_lod, c.aspect, c.format), c.want)
        << c.large_lod << ".." << c.small_lod << " aspect " << c.aspect << " format " << c.format;
}

class GlideTextureDownload : public GlideFixture {
 protected:
  GlideContext context;
};

TEST_F(GlideTextureDownload, ReadsGuestTexelsWithThePaletteOfTheMoment) {
  m.set_u8(0x5000, 0x10);
  context.palette[0x10] = 0x00AABBCCu;
  download_texture(m, context, 7, 8, 8, 3, 5, 0x5000);
  context.palette[0x10] = 0x00111111u;  // too late for the texture above
  ASSERT_TRUE(context.textures.contains(7));
  EXPECT_EQ(context.textures[7]->levels[0].texels[0], 0xFFAABBCCu);
}

TEST_F(GlideTextureDownload, ReadsTheWholeChainFromGuestMemory) {
  // A 256 x 256 5-6-5 chain: the last byte of the last level is at 174,761.
  constexpr cpu::GuestAddress kData = 0x100000;
  m.set_u16(kData + 174760, 0x001F);
  m.set_u16(kData + 174762, 0xF800);  // after the chain
  download_texture(m, context, 1, 8, 0, 3, kRgb565, kData);
  const DecodedTexture& t = *context.textures.at(1);
  ASSERT_EQ(t.levels.size(), 9u);
  EXPECT_EQ(t.levels[8].texels[0], 0xFF0000FFu);
}

TEST_F(GlideTextureDownload, ReplacingAKeyReleasesTheOldTextureUnlessSomeoneStillHoldsIt) {
  download_texture(m, context, 3, 8, 8, 3, kIntensity8, 0x5000);
  std::weak_ptr<const DecodedTexture> first = context.textures[3];
  TextureRef held = context.textures[3];
  download_texture(m, context, 3, 8, 8, 3, kIntensity8, 0x5000);
  EXPECT_NE(context.textures[3], held);
  EXPECT_FALSE(first.expired());
  held.reset();
  EXPECT_TRUE(first.expired());
}

TEST_F(GlideTextureDownload, TexelsPastTheTopOfTheGuestSpaceReadAsZero) {
  // A 2 x 2 intensity level and a 1 x 1 level starting 3
  // bytes below 4 GiB: the last two texels lie past the top.
  m.set_u8(0xFFFFFFFDu, 0x11);
  m.set_u8(0xFFFFFFFEu, 0x22);
  m.set_u8(0xFFFFFFFFu, 0x33);
  m.mem_base[0x100000000ull] = 0x44;
  m.mem_base[0x100000001ull] = 0x55;
  download_texture(m, context, 9, 8, 7, 3, kIntensity8, 0xFFFFFFFDu);
  const DecodedTexture& t = *context.textures.at(9);
  EXPECT_EQ(t.levels[0].texels, (std::vector<std::uint32_t>{0xFF111111u, 0xFF222222u, 0xFF333333u, 0xFF000000u}));
  EXPECT_EQ(t.levels[1].texels, (std::vector<std::uint32_t>{0xFF000000u}));
}

}  // namespace
}  // namespace host
