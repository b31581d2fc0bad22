// Texture upload (sizes, formats, the mip chain, filters, the record and
// its chain), the filter modes, the light tables, images by name, the
// built-in images and the table's lifecycle.
#include <cmath>
#include <cstring>

#include "engine/renderer/renderer_services.h"
#include "images_fixture.h"

namespace engine::testing {
namespace {

namespace cvar_word = renderer::images::cvar_word;
using namespace renderer::images;

std::vector<u8> solid(u32 count, std::vector<u8> texel) {
  std::vector<u8> out;
  for (u32 i = 0; i < count; ++i) out.insert(out.end(), texel.begin(), texel.end());
  return out;
}

class Images : public ImagesFixture {
 protected:
  Ptr upload(const std::string& image, u32 w, u32 h, i32 mip = 0, i32 reduce = 0, i32 full = 0, i32 alpha = 0,
             i32 wrap = 0x2901) {
    const Ptr texels = put_texels(solid(w * h, {10, 20, 30, 255}));
    return invoke(render_texture_upload, name(image), texels, i32(w), i32(h), mip, reduce, full, alpha, wrap);
  }
  // (level, width, height, format) of every glTexImage2D call.
  std::vector<std::vector<u32>> uploads() const {
    std::vector<std::vector<u32>> out;
    for (u32 n = 0;; ++n) {
      u32 seen = 0;
      for (const std::string& g : gl_names()) seen += g == "glTexImage2D";
      if (n >= seen) break;
      const std::vector<u32> w = gl_words("glTexImage2D", n);
      out.push_back({w[1], w[3], w[4], w[2]});
    }
    return out;
  }
  float parameter(u32 pname, u32 n = 0) {
    u32 seen = 0;
    for (u32 k = 0;; ++k) {
      const std::vector<u32> w = gl_words("glTexParameterf", k);
      if (w.size() < 3) return -1;
      if (w[1] == pname && seen++ == n) return bits_f32(w[2]);
    }
  }
};

TEST_F(Images, UploadSizesFollowTheSettings) {
  struct Case {
    u32 w, h;
    i32 reduce_flag;
    std::string round_down, reduction;
    i32 max_size;
    u32 up_w, up_h;
  };
  const Case cases[] = {
      {100, 50, 0, "0", "0", 2048, 128, 64}, {100, 50, 0, "1", "0", 2048, 64, 32},
      {64, 64, 0, "0", "0", 2048, 64, 64},   {256, 256, 1, "0", "2", 2048, 64, 64},
      {256, 256, 0, "0", "2", 2048, 256, 256}, {2048, 64, 0, "0", "0", 1024, 1024, 32},
      {256, 4, 1, "0", "3", 2048, 32, 1},    {8, 8, 0, "0", "0", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    set(cvar_word::kRoundDown, c.round_down);
    set(cvar_word::kSizeReduction, c.reduction);
    m.set_i32(kMaxTextureSize, c.max_size);
    driver_calls.clear();
    const Ptr image = upload("img" + std::to_string(c.w), c.w, c.h, 0, c.reduce_flag);
    EXPECT_EQ(get(m, image, ImageRecord::UploadWidth{}), i32(c.up_w));
    EXPECT_EQ(get(m, image, ImageRecord::UploadHeight{}), i32(c.up_h));
    EXPECT_EQ(get(m, image, ImageRecord::SourceWidth{}), i32(c.w));
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0][1], c.up_w);
    EXPECT_EQ(uploads()[0][2], c.up_h);
  }
}

TEST_F(Images, MipChainsGoDownToOneTexelWithTheModeFilters) {
  m.set_i32(kTextureMinFilter, 0x2703);
  m.set_i32(kTextureMagFilter, 0x2601);
  upload("chain", 8, 2, 1);
  EXPECT_EQ(uploads(), (std::vector<std::vector<u32>>{{0, 8, 2, 3}, {1, 4, 1, 3}, {2, 2, 1, 3}, {3, 1, 1, 3}}));
  EXPECT_EQ(parameter(0x2801), float(0x2703));
  EXPECT_EQ(parameter(0x2800), float(0x2601));
  EXPECT_EQ(parameter(0x2802), float(0x2901));
  EXPECT_EQ(parameter(0x2803), float(0x2901));
  driver_calls.clear();
  upload("flat", 8, 2, 0, 0, 0, 0, 0x2900);
  EXPECT_EQ(parameter(0x2801), 9729.0f) << "images without mip-maps keep linear filters";
  EXPECT_EQ(parameter(0x2802), float(0x2900));
}

TEST_F(Images, LightTablesReachOnlyTexelsThatAreReworked) {
  m.set_i32(kSoftwareLightAdjust, 1);
  m.set_i32(kGammaSupported, 0);
  for (u32 i = 0; i < 256; ++i) m.set_u8(kGammaTable + i, u8(i + 1)), m.set_u8(kIntensityTable + i, u8(i));
  set(cvar_word::kSizeReduction, "1");
  struct Case {
    i32 mip, reduce;
    u8 red;
  };
  // Final size, no mip-maps: the texels as they are; reduced: gamma only;
  // mipmapped: intensity then gamma.
  const Case cases[] = {{0, 0, 10}, {0, 1, 11}, {1, 0, 11}};
  for (const Case& c : cases) {
    const Ptr texels = put_texels(solid(16, {10, 20, 30, 255}));
    invoke(render_texture_upload, name("light" + std::to_string(c.mip) + std::to_string(c.reduce)), texels, 4, 4,
           c.mip, c.reduce, 0, 0, 0x2901);
    EXPECT_EQ(m.u8(texels), c.red) << c.mip << " " << c.reduce;
    EXPECT_EQ(m.u8(texels + 3), 255) << "alpha is never mapped";
  }
}

TEST_F(Images, InternalFormatsFollowAlphaBitsAndPrefixes) {
  plant_text(0x4f7170, "nocompress");
  plant_text(0x4f717c, "*lightmap");
  struct Case {
    i32 alpha, full;
    std::string texture_bits, colour_bits;
    i32 compression;
    std::string name;
    u32 format;
  };
  const Case cases[] = {
      {0, 0, "0", "0", 1, "a", 0x83A1},       {0, 0, "16", "0", 1, "nocompress/a", 0x8050},
      {0, 1, "16", "0", 0, "b", 3},           {0, 0, "32", "16", 0, "c", 0x8051},
      {0, 0, "0", "16", 0, "d", 0x8050},      {0, 0, "0", "32", 0, "e", 0x8051},
      {0, 0, "0", "24", 0, "f", 3},           {1, 0, "16", "0", 1, "g", 0x8056},
      {1, 1, "16", "0", 0, "h", 0x8058},      {1, 0, "32", "0", 0, "i", 0x8058},
      {1, 0, "0", "16", 0, "j", 0x8056},      {1, 0, "0", "0", 0, "k", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set(cvar_word::kTextureBits, c.texture_bits);
    set(cvar_word::kColourBitsSetting, c.colour_bits);
    m.set_i32(kTextureCompression, c.compression);
    const Ptr image = upload(c.name, 4, 4, 0, 0, c.full, c.alpha);
    EXPECT_EQ(u32(get(m, image, ImageRecord::InternalFormat{})), c.format);
    EXPECT_EQ(get(m, image, ImageRecord::NoCompression{}), c.name == "nocompress/a" ? 1 : 0);
  }
}

TEST_F(Images, SecondUnitImagesUseUnitOneAndLeaveUnitZeroActive) {
  plant_text(0x4f717c, "*lightmap");
  m.set_u32(kActiveTextureEntry, 0x1234);
  const Ptr image = upload("*lightmap7", 4, 4);
  EXPECT_EQ(get(m, image, ImageRecord::TextureUnit{}), 1);
  EXPECT_EQ(units, (std::vector<i32>{1, 0}));
  EXPECT_EQ(bound, std::vector<Ptr>{image});
  EXPECT_EQ(m.i32(kBoundTexture + 4), -1);
  m.set_u32(kActiveTextureEntry, 0);
  units.clear();
  EXPECT_EQ(get(m, upload("*lightmap8", 4, 4), ImageRecord::TextureUnit{}), 0);
  EXPECT_TRUE(units.empty());
}

TEST_F(Images, RecordsAreClaimedInOrderAndNamesShadowInTheirChain) {
  m.set_i32(kRegistrationSequence, 7);
  const Ptr first = upload("tex/a.tga", 4, 4);
  const Ptr second = upload("tex/a.tga", 4, 4);
  EXPECT_EQ(first, image_at(0));
  EXPECT_EQ(second, image_at(1));
  EXPECT_EQ(get(m, second, ImageRecord::TextureNumber{}), 1025u);
  EXPECT_EQ(get(m, second, ImageRecord::RegistrationStamp{}), 7);
  const u32 chain = image_name_hash(m, 0, name("TEX/A.jpg"));
  EXPECT_EQ(m.u32(kImageHashChains + 4 * chain), second);
  EXPECT_EQ(get(m, second, ImageRecord::HashNext{}), first);
  EXPECT_EQ(m.u32(kImageCount), 2u);
}

TEST_F(Images, OverLongNamesAndAFullTableAreRefused) {
  plant_text(0x4f7188, "name too long: %s");
  plant_text(0x4f714c, "table full");
  const u32 esp = m.esp;
  try {
    upload(std::string(64, 'x'), 4, 4);
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.text, "name too long: " + std::string(64, 'x'));
  }
  m.esp = esp;
  EXPECT_EQ(m.u32(kImageCount), 0u);
  m.set_u32(kImageCount, kImageCapacity);
  try {
    upload("x", 4, 4);
    ADD_FAILURE();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.text, "table full");
  }
  m.esp = esp;
}

TEST_F(Images, FilterModesRewriteMipmappedTextures) {
  const char* names[6] = {"GL_NEAREST", "GL_LINEAR", "GL_NEAREST_MIPMAP_NEAREST", "GL_LINEAR_MIPMAP_NEAREST",
                          "GL_NEAREST_MIPMAP_LINEAR", "GL_LINEAR_MIPMAP_LINEAR"};
  for (u32 i = 0; i < 6; ++i) {
    plant_u32(kTextureFilterModes + 12 * i, text(names[i]));
    plant_u32(kTextureFilterModes + 12 * i + 4, 0x2600 + i);
    plant_u32(kTextureFilterModes + 12 * i + 8, 0x2700 + i);
  }
  plant_text(0x4f6ff0, "bad filter");
  plant_text(0x4f7004, "fallback");
  const Ptr mipped = upload("m", 4, 4, 1);
  upload("n", 4, 4, 0);
  m.set_u8(upload("free", 4, 4, 1), 0);  // a free record with a texture number
  guest::set(m, image_at(2), ImageRecord::TextureNumber{}, 0u);
  bound.clear();
  driver_calls.clear();
  invoke(render_set_texture_filter_mode, name("gl_linear_mipmap_nearest"));
  EXPECT_EQ(m.i32(kTextureMinFilter), 0x2603);
  EXPECT_EQ(m.i32(kTextureMagFilter), 0x2703);
  EXPECT_EQ(bound, std::vector<Ptr>{mipped});
  EXPECT_EQ(parameter(0x2801), float(0x2603));
  EXPECT_EQ(parameter(0x2800), float(0x2703));

  m.set_i32(kHardwareKind, 1);
  invoke(render_set_texture_filter_mode, name("GL_LINEAR_MIPMAP_LINEAR"));
  EXPECT_EQ(m.i32(kTextureMinFilter), 0x2603);
  EXPECT_EQ(prints.back().text, "fallback");
  invoke(render_set_texture_filter_mode, name("trilinear"));
  EXPECT_EQ(m.i32(kTextureMinFilter), 0x2603);
  EXPECT_EQ(prints.back().text, "bad filter");
}

class LightTables : public ImagesFixture {};

TEST_F(LightTables, OverbrightBitsAreClampedByTheDisplay) {
  struct Case {
    std::string setting;
    i32 gamma_supported, full_screen, colour_bits;
    i32 bits;
  };
  const Case cases[] = {{"2", 1, 1, 32, 2}, {"3", 1, 1, 24, 2}, {"2", 1, 1, 16, 1}, {"-1", 1, 1, 32, 0},
                        {"2", 0, 1, 32, 0}, {"2", 1, 0, 32, 0}};
  set(cvar_word::kGamma, "1");
  set(cvar_word::kIntensity, "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    set(cvar_word::kOverbrightBits, c.setting);
    m.set_i32(kGammaSupported, c.gamma_supported);
    m.set_i32(kFullScreen, c.full_screen);
    m.set_i32(kColourBits, c.colour_bits);
    invoke(render_light_tables_update);
    EXPECT_EQ(m.i32(kOverbrightBits), c.bits);
    EXPECT_EQ(m.f32(kOverbrightScale), 1.0f / float(1 << c.bits));
    EXPECT_EQ(m.i32(kOverbrightScaleByte), 255 >> c.bits);
    for (u32 i : {0u, 1u, 100u, 127u, 128u, 255u})
      EXPECT_EQ(m.u8(kGammaTable + i), std::min<u32>(255, i << c.bits)) << i;
  }
}

TEST_F(LightTables, SettingsOutOfRangeAreStoredBackAndTablesFollow) {
  plant_text(0x4f3c4c, "r_intensity");
  plant_text(0x4f3b30, "r_gamma");
  plant_text(0x4dfaf8, "1");
  plant_text(0x4ec118, "0.5");
  plant_text(0x4f7380, "3");
  cvars["r_intensity"] = m.u32(cvar_word::kIntensity);
  cvars["r_gamma"] = m.u32(cvar_word::kGamma);
  struct Case {
    std::string intensity, gamma;
    std::vector<std::pair<std::string, std::string>> stored;
    i32 gamma_supported, software;
  };
  const Case cases[] = {
      {"1", "1", {{"r_intensity", "1"}}, 1, 0},
      {"1.0000001", "1", {}, 1, 1},
      {"2", "0.2", {{"r_gamma", "0.5"}}, 1, 1},
      {"2", "9", {{"r_gamma", "3"}}, 0, 1},
      {"2", "3", {}, 1, 1},
      {"1.5", "1", {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intensity + " " + c.gamma);
    set(cvar_word::kIntensity, c.intensity);
    set(cvar_word::kGamma, c.gamma);
    m.set_i32(kGammaSupported, c.gamma_supported);
    stored_texts.clear();
    ramps = 0;
    invoke(render_light_tables_update);
    EXPECT_EQ(stored_texts, c.stored);
    EXPECT_EQ(m.i32(kSoftwareLightAdjust), c.software);
    EXPECT_EQ(ramps, u32(c.gamma_supported));
    const float intensity = m.f32(m.u32(cvar_word::kIntensity) + 0x1c);
    for (u32 i = 0; i < 256; ++i) {
      const i32 v = std::min<i32>(255, i32(double(i) * double(intensity)));
      ASSERT_EQ(m.u8(kIntensityTable + i), u8(v)) << i;
    }
    const double g = m.f32(m.u32(cvar_word::kGamma) + 0x1c);
    for (u32 i : {0u, 64u, 200u, 255u}) {
      const i32 v = g == 1.0 ? i32(i) : i32(std::pow(i / 255.0, 1.0 / g) * 255.0 + 0.5);
      EXPECT_EQ(m.u8(kGammaTable + i), std::min(v, 255)) << i;
    }
  }
}

TEST_F(LightTables, PowerCurveRoundsToFloat) {
  invoke(render_power_curve_init);
  for (u32 i : {0u, 1u, 128u, 255u}) EXPECT_EQ(m.f32(kPowerCurveTable + 4 * i), float(std::pow(i / 255.0, 0.5)));
}

}  // namespace
}  // namespace engine::testing
