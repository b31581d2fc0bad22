// The TGA decoder over files of the maintained encoder and hand-made ones,
// and the texel filters: resampling, both halving filters, the light
// tables and the mip tint.
#include <cstring>

#include "images_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::images;

std::vector<u8> pattern_texels(u32 count, u32 seed) {
  std::vector<u8> t(4 * count);
  u32 state = seed;
  for (u8& b : t) b = u8((state = state * 1103515245u + 12345u) >> 16);
  return t;
}

class TgaDecoder : public ImagesFixture {
 protected:
  struct Decoded {
    Ptr texels;
    u32 width, height, alpha;
  };
  Decoded decode(const std::string& file) {
    files["t.tga"] = file;
    const Ptr out = scratch(16);
    m.set_u32(out, 0xdead);
    m.set_u32(out + 4, 0xdead);
    m.set_u32(out + 8, 0xdead);
    m.set_u32(out + 12, 7);
    invoke(render_decode_tga, name("t.tga"), out, out + 4, out + 8, out + 12);
    return {m.u32(out), m.u32(out + 4), m.u32(out + 8), m.u32(out + 12)};
  }
};

TEST_F(TgaDecoder, EncodedFilesComeBackTopRowFirst) {
  struct Case {
    int components;
    bool run_length;
    u32 width, height, alpha;
  };
  const Case cases[] = {{3, false, 5, 3, 7}, {4, false, 4, 4, 1}, {1, false, 3, 2, 7},
                        {3, true, 7, 5, 7},  {4, true, 130, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.components << " components, run length " << c.run_length);
    std::vector<u8> image = pattern_texels(c.width * c.height, c.width);
    // Runs for the run-length encoder to find.
    for (u32 i = 0; i + 1 < c.width * c.height; i += 3) std::memcpy(&image[4 * (i + 1)], &image[4 * i], 4);
    for (u32 i = 0; i < c.width * c.height; ++i) {
      if (c.components == 1) image[4 * i + 1] = image[4 * i + 2] = image[4 * i];
      if (c.components != 4) image[4 * i + 3] = 255;
    }
    const Decoded d = decode(encode_tga(image, c.width, c.height, c.components, c.run_length));
    ASSERT_NE(d.texels, 0u);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.alpha, c.alpha) << "only 32-bit files set the flag";
    EXPECT_EQ(texels(d.texels, c.width * c.height), image);
    EXPECT_EQ(releases, 1u);
    releases = 0;
  }
}

TEST_F(TgaDecoder, StoredRowsAreTakenBottomFirstWhateverTheDescriptorSays) {
  std::string file = tga_header(2, 2, 2, 24);
  file[17] = 0x20;  // top-left origin: not honoured
  file += std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
  const Decoded d = decode(file);
  const std::vector<u8> expected = {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255};
  EXPECT_EQ(texels(d.texels, 4), expected);
}

TEST_F(TgaDecoder, RunsCrossRowsAndDataAfterTheTopRowIsIgnored) {
  // 200 columns, 2 rows: a raw packet of 197 texels does not fit one packet,
  // so 128 + 69 raw texels, then a run of 128 that fills the last 3 texels
  // of the bottom row and 125 of the top one, then 75 more and junk.
  std::string file = tga_header(10, 200, 2, 24);
  std::string raw;
  for (u32 i = 0; i < 128; ++i) raw += std::string{char(0x7f)}.substr(0, i == 0 ? 1 : 0) + "\x01\x02\x03";
  file += raw;
  file += char(68);
  for (u32 i = 0; i < 69; ++i) file += "\x01\x02\x03";
  file += char(0xff);
  file += "\x30\x20\x10";
  file += char(0x80 + 74);
  file += "\x60\x50\x40";
  file += std::string("\x85\x99\x99\x99\x85\x99\x99\x99", 8);
  const Decoded d = decode(file);
  ASSERT_NE(d.texels, 0u);
  const auto at = [&](u32 row, u32 column) {
    return std::vector<u8>(m.ptr(d.texels + (row * 200 + column) * 4), m.ptr(d.texels + (row * 200 + column) * 4) + 4);
  };
  EXPECT_EQ(at(1, 196), (std::vector<u8>{3, 2, 1, 255}));
  EXPECT_EQ(at(1, 197), (std::vector<u8>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(at(1, 199), (std::vector<u8>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(at(0, 124), (std::vector<u8>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(at(0, 125), (std::vector<u8>{0x40, 0x50, 0x60, 255}));
  EXPECT_EQ(at(0, 199), (std::vector<u8>{0x40, 0x50, 0x60, 255}));
}

TEST_F(TgaDecoder, RefusedFilesGiveTheirMessage) {
  plant_text(0x4f724c, "bad type");
  plant_text(0x4f7228, "colour mapped");
  plant_text(0x4f71ec, "bad depth");
  plant_text(0x4f71bc, "grey depth %i in %s");
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {tga_header(1, 1, 1, 24) + "abc", "bad type"},
      {tga_header(11, 1, 1, 24) + "abc", "bad type"},
      {tga_header(2, 1, 1, 24, 0, 1) + "abc", "colour mapped"},
      {tga_header(2, 1, 1, 16) + "ab", "bad depth"},
      {tga_header(10, 1, 1, 8) + "\x80" "a", "bad depth"},
      {tga_header(3, 1, 1, 16) + "ab", "grey depth 16 in t.tga"},
      {tga_header(2, 2, 2, 24) + "abcdefghi", "The image file t.tga ends before its pixel data does.\n"},
      {tga_header(2, 1, 1, 24, 4) + "abc", "The image file t.tga ends before its pixel data does.\n"},
      {tga_header(10, 4, 1, 24) + "\x81" "abc", "The image file t.tga ends before its pixel data does.\n"},
      {tga_header(10, 300, 1, 24) + "\x00" "abc" "\x00" "abc" "\x00" "abc", 
       "The image file t.tga ends before its pixel data does.\n"},
      {"short", "The image file t.tga ends before its pixel data does.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const u32 esp = m.esp;
    try {
      decode(c.file);
      ADD_FAILURE() << "the file was accepted";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.text, c.message);
    }
    m.esp = esp;
  }
}

TEST_F(TgaDecoder, AMissingFileOrAnEmptyImageLeavesNoTexels) {
  const Ptr out = scratch(16);
  m.set_u32(out, 5);
  m.set_u32(out + 4, 9);
  invoke(render_decode_tga, name("none.tga"), out, out + 4, out + 8, out + 12);
  EXPECT_EQ(m.u32(out), 0u);
  EXPECT_EQ(m.u32(out + 4), 9u) << "nothing else is written";
  const Decoded d = decode(tga_header(10, 4, 0, 24));
  EXPECT_EQ(d.height, 0u);
  EXPECT_EQ(releases, 1u);
}

class TexelFilters : public ImagesFixture {};

TEST_F(TexelFilters, BoxHalvingAveragesPairsAndBlocks) {
  set(cvar_word::kSimpleMipmaps, "1");
  struct Case {
    i32 width, height;
    std::vector<u8> in, out;
  };
  const Case cases[] = {
      {4, 1, {0, 1, 2, 3, 10, 11, 12, 13, 20, 20, 20, 20, 255, 255, 255, 254}, {5, 6, 7, 8, 137, 137, 137, 137}},
      {1, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 20, 20, 20, 255, 255, 255, 254}, {5, 6, 7, 8, 137, 137, 137, 137}},
      {1, 1, {9, 8, 7, 6}, {9, 8, 7, 6}},
      {2, 2, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 255}, {1, 1, 1, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const Ptr at = put_texels(c.in);
    invoke(render_image_mipmap_halve, at, c.width, c.height);
    EXPECT_EQ(texels(at, u32(c.out.size() / 4)), c.out);
  }
}

TEST_F(TexelFilters, WeightedHalvingWrapsAroundTheEdges) {
  set(cvar_word::kSimpleMipmaps, "0");
  const std::vector<u8> in = pattern_texels(16, 3);
  const Ptr at = put_texels(in);
  invoke(render_image_mipmap_halve, at, 4, 4);
  const u32 weights[4] = {1, 2, 2, 1};
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 2; ++x)
      for (u32 c = 0; c < 4; ++c) {
        u32 sum = 0;
        for (u32 r = 0; r < 4; ++r)
          for (u32 q = 0; q < 4; ++q) sum += weights[r] * weights[q] * in[(((2 * y + r + 3) & 3) * 4 + ((2 * x + q + 3) & 3)) * 4 + c];
        EXPECT_EQ(m.u8(at + (y * 2 + x) * 4 + c), sum / 36) << x << "," << y << " byte " << c;
      }
  // A side of 1 halves to nothing: the texels stay.
  const Ptr line = put_texels(in);
  invoke(render_image_mipmap_halve, line, 16, 1);
  EXPECT_EQ(texels(line, 16), in);
}

TEST_F(TexelFilters, UniformImagesStayUniform) {
  const std::vector<u8> one = {17, 99, 200, 255};
  std::vector<u8> in;
  for (u32 i = 0; i < 64; ++i) in.insert(in.end(), one.begin(), one.end());
  for (const char* simple : {"0", "1"}) {
    set(cvar_word::kSimpleMipmaps, simple);
    const Ptr at = put_texels(in);
    invoke(render_image_mipmap_halve, at, 8, 8);
    EXPECT_EQ(texels(at, 16), std::vector<u8>(in.begin(), in.begin() + 64));
  }
  const Ptr source = put_texels(in);
  const Ptr target = scratch(4 * 5 * 3);
  invoke(render_image_resample, source, 8, 8, target, 5, 3);
  EXPECT_EQ(texels(target, 15), std::vector<u8>(in.begin(), in.begin() + 60));
}

TEST_F(TexelFilters, ResamplingTakesTwoColumnsOfTwoRows) {
  const std::vector<u8> in = pattern_texels(9, 5);
  const Ptr source = put_texels(in);
  const Ptr target = scratch(64);
  invoke(render_image_resample, source, 3, 3, target, 4, 4);
  // Columns at a quarter and three quarters of each target texel's span.
  const u32 step = 3 * 65536 / 4;
  for (u32 i = 0; i < 4; ++i) {
    const u32 r1 = u32((i + 0.25) * 3 / 4), r2 = u32((i + 0.75) * 3 / 4);
    for (u32 j = 0; j < 4; ++j) {
      const u32 c1 = ((step >> 2) + j * step) >> 16, c2 = (3 * (step >> 2) + j * step) >> 16;
      for (u32 c = 0; c < 4; ++c) {
        const u32 sum = in[(r1 * 3 + c1) * 4 + c] + in[(r1 * 3 + c2) * 4 + c] + in[(r2 * 3 + c1) * 4 + c] +
                        in[(r2 * 3 + c2) * 4 + c];
        EXPECT_EQ(m.u8(target + (i * 4 + j) * 4 + c), sum >> 2);
      }
    }
  }
}

TEST_F(TexelFilters, ResamplingToMoreThan1024ColumnsStaysInItsTables) {
  std::vector<u8> in(4 * 1500);
  for (u32 i = 0; i < 1500; ++i) in[4 * i] = u8(i * 255 / 1499);
  const Ptr source = put_texels(in);
  const Ptr target = scratch(4 * 2048);
  invoke(render_image_resample, source, 1500, 1, target, 2048, 1);
  EXPECT_EQ(m.u8(target), 0);
  EXPECT_GE(m.u8(target + 4 * 2047), 250);
}

TEST_F(TexelFilters, LightTablesApplyByTheirFlags) {
  for (u32 i = 0; i < 256; ++i) {
    m.set_u8(kGammaTable + i, u8(i / 2));
    m.set_u8(kIntensityTable + i, u8(255 - i));
  }
  struct Case {
    i32 software, gamma_supported, gamma_only;
    std::vector<u8> out;
  };
  const Case cases[] = {
      {0, 0, 0, {100, 200, 10, 77}},
      {1, 0, 1, {50, 100, 5, 77}},
      {1, 1, 1, {100, 200, 10, 77}},
      {1, 1, 0, {155, 55, 245, 77}},
      {1, 0, 0, {77, 27, 122, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.software << c.gamma_supported << c.gamma_only);
    m.set_i32(kSoftwareLightAdjust, c.software);
    m.set_i32(kGammaSupported, c.gamma_supported);
    const Ptr at = put_texels({100, 200, 10, 77});
    invoke(render_image_apply_light_tables, at, 1, 1, c.gamma_only);
    EXPECT_EQ(texels(at, 1), c.out);
  }
}

TEST_F(TexelFilters, MipTintShiftsByNine) {
  const Ptr colour = put_texels({255, 0, 100, 128});
  const Ptr at = put_texels({200, 200, 200, 9, 0, 0, 0, 1});
  invoke(render_image_tint_mip_level, at, 2, colour);
  // (200 x 127 + 255 x 128) >> 9 = 113; A untouched.
  EXPECT_EQ(texels(at, 2), (std::vector<u8>{113, 49, 74, 9, 63, 0, 25, 1}));
  invoke(render_image_tint_mip_level, at, 0, colour);
  EXPECT_EQ(m.u8(at), 113);
}

}  // namespace
}  // namespace engine::testing
