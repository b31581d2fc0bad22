// Images by name (raw texel and TGA files, repeat requests, registration
// stamps), the built-in images, freeing after a registration, deleting
// everything, reloading, and the skins.
#include <cstring>

#include "engine/renderer/renderer_services.h"
#include "images_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace renderer::images;

std::string raw_file(u32 w, u32 h, u32 alpha, u8 fill) {
  std::string f(12, '\0');
  std::memcpy(f.data(), &w, 4);
  std::memcpy(f.data() + 4, &h, 4);
  std::memcpy(f.data() + 8, &alpha, 4);
  return f + std::string(4 * w * h, char(fill));
}

class ImagesByName : public ImagesFixture {
 protected:
  ImagesByName() {
    plant_text(0x4f71b4, ".tga");
    plant_text(0x4f71ac, ".fxd");
    plant_text(0x4f7340, "*white");
    plant_text(0x4f730c, "mip differs %s");
    plant_text(0x4f72d4, "reduce differs %s");
    plant_text(0x4f7298, "wrap differs %s");
  }
  Ptr get_image(const std::string& n, i32 mip = 1, i32 reduce = 1, i32 full = 0, i32 wrap = 0x2901) {
    return invoke(render_image_for_name, name(n), mip, reduce, full, wrap);
  }
};

TEST_F(ImagesByName, TgaFilesLoadOnceAndRawTexelFilesComeFirst) {
  files["tex/wall.tga"] = encode_tga(std::vector<u8>(64, 200), 4, 4, 4, false);
  files["tex/floor.tga"] = encode_tga(std::vector<u8>(64, 200), 4, 4, 3, false);
  files["tex/floor.ftx"] = raw_file(2, 2, 1, 9);
  const Ptr wall = get_image("tex/wall.tga");
  ASSERT_NE(wall, 0u);
  EXPECT_EQ(image_name(wall), "tex/wall.tga");
  EXPECT_EQ(u32(get(m, wall, ImageRecord::InternalFormat{})), 4u) << "32-bit TGA files carry alpha";
  EXPECT_EQ(get_image("tex/wall.tga"), wall);
  EXPECT_EQ(loaded_names, std::vector<std::string>{"tex/wall.tga"});

  const Ptr floor = get_image("tex/floor.tga");
  EXPECT_EQ(get(m, floor, ImageRecord::SourceWidth{}), 2);
  EXPECT_EQ(u32(get(m, floor, ImageRecord::InternalFormat{})), 4u) << "the raw file's third word is the alpha flag";
  EXPECT_EQ(loaded_names.size(), 1u) << "the TGA file of a raw texel file is not read";
  EXPECT_EQ(opened_names, (std::vector<std::string>{"tex/wall.ftx", "tex/floor.ftx"}));
  EXPECT_TRUE(live_blocks.empty()) << "texel and file buffers are all released";
  EXPECT_EQ(get_image("TEX/WALL.tga"), 0u) << "names differing in case are other images";
}

TEST_F(ImagesByName, ShortNamesAndUnknownExtensionsLoadNothing) {
  files["a.tga"] = encode_tga(std::vector<u8>(16, 1), 2, 2, 3, false);
  files[".tga"] = files["a.tga"];
  files["a.png"] = files["a.tga"];
  EXPECT_EQ(get_image(".tga"), 0u);
  EXPECT_EQ(get_image("a.png"), 0u);
  EXPECT_EQ(invoke(render_image_for_name, Ptr(0), 1, 1, 0, 0x2901), 0u);
  EXPECT_NE(get_image("a.tga"), 0u);
  EXPECT_TRUE(prints.empty());
}

TEST_F(ImagesByName, DamagedRawFilesFallBackToTheTga) {
  files["x.tga"] = encode_tga(std::vector<u8>(16, 1), 2, 2, 3, false);
  for (const std::string& raw : {raw_file(2, 2, 0, 1).substr(0, 20), std::string("abc"), raw_file(0x10000, 0x10000, 0, 0).substr(0, 40)}) {
    files["x.ftx"] = raw;
    const Ptr out = scratch(16);
    invoke(render_image_load_file, name("x.tga"), out, out + 4, out + 8, out + 12);
    ASSERT_NE(m.u32(out), 0u);
    EXPECT_EQ(m.u32(out + 4), 2u);
    EXPECT_EQ(m.u32(out + 12), 0u);
  }
}

TEST_F(ImagesByName, RepeatRequestsWarnAndRefreshTheStamp) {
  files["s.tga"] = encode_tga(std::vector<u8>(16, 1), 2, 2, 3, false);
  files["*white"] = files["s.tga"];
  m.set_i32(kRegistrationSequence, 3);
  const Ptr image = get_image("s.tga", 1, 1, 0, 0x2901);
  m.set_i32(kRegistrationSequence, 4);
  get_image("s.tga", 0, 0, 1, 0x2900);
  std::vector<std::pair<i32, std::string>> seen;
  for (const RendererPrint& p : prints) seen.emplace_back(p.level, p.text);
  EXPECT_EQ(seen, (std::vector<std::pair<i32, std::string>>{
                      {1, "mip differs s.tga"}, {1, "reduce differs s.tga"}, {0, "wrap differs s.tga"}}));
  EXPECT_EQ(get(m, image, ImageRecord::Mipmapped{}), 1) << "the record is not changed";
  EXPECT_EQ(get(m, image, ImageRecord::RegistrationStamp{}), 3) << "registration closed";
  m.set_u32(kRegistrationOpen, 1);
  get_image("s.tga");
  EXPECT_EQ(get(m, image, ImageRecord::RegistrationStamp{}), 4);
  guest::set(m, image, ImageRecord::RegistrationStamp{}, -1);
  get_image("s.tga");
  EXPECT_EQ(get(m, image, ImageRecord::RegistrationStamp{}), -1);
}

class BuiltinImages : public ImagesFixture {
 protected:
  BuiltinImages() {
    const std::pair<Address, const char*> names[] = {{0x4f7374, "*default"},  {0x4f7340, "*white"},
                                                     {0x4f7364, "*overbright"}, {0x4f7358, "*pixels"},
                                                     {0x4f7350, "*fall"},  {0x4f7348, "*ramp"}};
    for (const auto& [at, n] : names) plant_text(at, n);
    plant_f64(0x4d5f58, 15.5);
    plant_f32(0x4d5f54, 4000.0f);
    // Density ramp: 256 x 32 texels filled from (s, t).
    plant_f32(0x4d5338, 0.0f);
    plant_f64(0x4d5f30, 1.0 / 32);
    plant_f64(0x4d5f48, 1.0 / 63);
    plant_f64(0x4d5f40, 1.0 / 256);
    plant_f32(0x4d5f38, 0.5f);
    plant_f64(0x4d5f28, 8.0);
    plant_f32(0x4d5f20, 8.0f);
    plant_f32(0x4d5f1c, 255.0f);
    plant_f32(0x4d56a4, 32.0f);
    plant_f32(0x4d5718, 4.0f);
    plant_f32(0x4d5f50, 256.0f);
    set(cvar_word::kGamma, "1");
    set(cvar_word::kIntensity, "1");
    set(cvar_word::kSimpleMipmaps, "1");
  }
};

TEST_F(BuiltinImages, InitMakesTheSixPermanentImagesInOrder) {
  m.set_i32(kFullScreen, 1);
  m.set_i32(kGammaSupported, 1);
  m.set_i32(kColourBits, 32);
  set(cvar_word::kOverbrightBits, "1");
  m.set_u32(kImageCount, 40);
  invoke(render_power_curve_init);
  invoke(render_images_init);
  EXPECT_EQ(m.u32(kImageCount), 6u);
  const Address globals[] = {kDefaultImage, kWhiteImage, kOverbrightScaleImage, kDrawPixelsImage, kLightFalloffImage,
                             kDensityRampImage};
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(m.u32(globals[i]), image_at(i));
    EXPECT_EQ(get(m, image_at(i), ImageRecord::RegistrationStamp{}), -1);
  }
  EXPECT_EQ(get(m, image_at(3), ImageRecord::WrapMode{}), 0x2900);
  EXPECT_EQ(get(m, image_at(5), ImageRecord::UploadWidth{}), 256);
  // Level 0 of each image as the driver got it (the stand-in leaves the
  // texels in guest memory, but the buffers are reused: check the default
  // image through its first upload's words only).
  const std::vector<u32> first = gl_words("glTexImage2D", 0);
  EXPECT_EQ(first[3], 16u);
  const std::vector<u32> border = gl_words("glTexParameterfv", 0);
  EXPECT_EQ(border[1], 0x1004u);
  EXPECT_EQ(bound.back(), image_at(5));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m.f32(border[2] + 4 * i), 1.0f);
}

TEST_F(BuiltinImages, TexelsOfTheBuiltInsBeforeUpload) {
  // The upload stand-in keeps a copy of level 0 of every image.
  static std::vector<std::vector<u8>> level0;
  level0.clear();
  m.dispatch_map.insert(0x62000000, [](Machine& mm) {
    const u32 level = mm.u32(mm.esp + 8), w = mm.u32(mm.esp + 16), h = mm.u32(mm.esp + 20), at = mm.u32(mm.esp + 36);
    if (level == 0) level0.emplace_back(mm.ptr(at), mm.ptr(at) + 4 * w * h);
    mm.esp += 4 + 36;
  });
  plant_u32(renderer::gl_call::glTexImage2D, 0x62000000);
  m.set_i32(kFullScreen, 1);
  m.set_i32(kGammaSupported, 1);
  m.set_i32(kColourBits, 32);
  set(cvar_word::kOverbrightBits, "1");
  invoke(render_power_curve_init);
  invoke(render_images_init);
  ASSERT_EQ(level0.size(), 6u);
  u32 border = 0, interior = 0;
  for (u32 i = 0; i < 256; ++i) {
    const std::vector<u8> t(level0[0].begin() + 4 * i, level0[0].begin() + 4 * i + 4);
    border += t == std::vector<u8>{255, 255, 255, 255};
    interior += t == std::vector<u8>{32, 32, 32, 32};
  }
  EXPECT_EQ(border, 60u);
  EXPECT_EQ(interior, 196u);
  EXPECT_EQ(level0[1], std::vector<u8>(256, 255));
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(level0[2][4 * i], 127) << "255 >> 1 overbright bit";
  EXPECT_EQ(level0[3].size(), 1024u);
  EXPECT_EQ(level0[3][1020], 127);
  // The falloff: 4000 / d^2 with d measured from 15.5; 75 kept, below is 0.
  const auto falloff = [&](u32 x, u32 y) { return level0[4][(y * 32 + x) * 4]; };
  EXPECT_EQ(falloff(15, 15), 255);
  EXPECT_EQ(falloff(0, 0), 0);
  for (u32 x = 0; x < 32; ++x) {
    const double dx = 15.5 - x, v = 4000.0 / (dx * dx + 0.25);
    const i32 expected = v > 255 ? 255 : v < 75 ? 0 : i32(v);
    EXPECT_EQ(falloff(x, 15), expected) << x;
  }
  EXPECT_EQ(level0[5][0], 255);
}

TEST_F(BuiltinImages, RegistrationsFreeWhatTheyDidNotAskFor) {
  invoke(render_power_curve_init);
  invoke(render_images_init);
  plant_text(0x4f71b4, ".tga");
  plant_text(0x4f71ac, ".fxd");
  for (const char* n : {"a.tga", "b.tga", "c.tga"}) files[n] = encode_tga(std::vector<u8>(16, 1), 2, 2, 3, false);
  m.set_i32(kRegistrationSequence, 1);
  const Ptr a = invoke(render_image_for_name, name("a.tga"), 0, 0, 0, 0x2901);
  const Ptr b = invoke(render_image_for_name, name("b.tga"), 0, 0, 0, 0x2901);
  m.set_i32(kRegistrationSequence, 2);
  m.set_u32(kRegistrationOpen, 1);
  invoke(render_image_for_name, name("b.tga"), 0, 0, 0, 0x2901);
  driver_calls.clear();
  invoke(render_images_free_unused);
  EXPECT_EQ(m.u8(a), 0) << "a was not asked for";
  EXPECT_EQ(image_name(b), "b.tga");
  EXPECT_EQ(m.u32(kImageCount), 8u);
  EXPECT_EQ(gl_names(), std::vector<std::string>{"glDeleteTextures"});
  EXPECT_EQ(m.u32(kImageHashChains + 4 * image_name_hash(m, 0, name("a.tga"))), 0u);
  const Ptr c = invoke(render_image_for_name, name("c.tga"), 0, 0, 0, 0x2901);
  EXPECT_EQ(c, a) << "the freed slot is reused";
  EXPECT_EQ(get(m, c, ImageRecord::TextureNumber{}), 1024u + 6);

  // Reloading: the old record goes, the image comes back in the first free
  // slot, here the one just cleared.
  const Ptr again = invoke(render_image_reload, b, 1, 0, 0, 0x2901);
  EXPECT_EQ(again, b);
  EXPECT_EQ(image_name(again), "b.tga");
  EXPECT_EQ(get(m, again, ImageRecord::Mipmapped{}), 1);
  EXPECT_EQ(m.u32(kImageHashChains + 4 * image_name_hash(m, 0, name("b.tga"))), b);
  EXPECT_EQ(get(m, b, ImageRecord::HashNext{}), 0u) << "the old record left the chain";

  driver_calls.clear();
  m.set_u32(kActiveTextureEntry, 1);
  invoke(render_images_delete_all);
  EXPECT_EQ(m.u32(kImageCount), 0u);
  u32 deletions = 0;
  for (const std::string& g : gl_names()) deletions += g == "glDeleteTextures";
  EXPECT_EQ(deletions, 8u);
  EXPECT_EQ(gl_names().back(), "glBindTexture");
  EXPECT_EQ(units, (std::vector<i32>{1, 0}));
  EXPECT_EQ(m.u32(kBoundTexture), 0u);
  for (u32 i = 0; i < kImageHashChainCount; ++i) ASSERT_EQ(m.u32(kImageHashChains + 4 * i), 0u) << i;
}

class Skins : public ImagesFixture {
 protected:
  Skins() {
    plant_text(0x4f740c, "*default");
    plant_text(0x4f73b4, ".skin");
    plant_text(0x4f73ac, "tag_");
    plant_text(0x4f7384, "no name");
    plant_text(0x4f73ec, "name too long");
    plant_text(0x4f73bc, "too many skins: %s");
    plant_text(0x500a98, "");
    m.set_u32(kDefaultShader, 0x30000000);
    invoke(render_skins_init);
  }
  i32 load(const std::string& n) { return invoke(render_load_skin_by_name, name(n)); }
  std::vector<std::pair<std::string, Ptr>> surfaces(i32 handle) {
    const Ptr skin = invoke(render_skin_record, handle);
    std::vector<std::pair<std::string, Ptr>> out;
    for (i32 i = 0; i < get(m, skin, SkinRecord::SurfaceCount{}); ++i) {
      const Ptr s = get(m, skin, SkinRecord::Surfaces{}, u32(i));
      out.emplace_back(crt::read_text(m, s, 64), get(m, s, SkinSurface::Shader{}));
    }
    return out;
  }
};

TEST_F(Skins, SkinFilesPairSurfacesWithShaders) {
  files["m/body.skin"] =
      "Head,models/head\n// a comment\nBody ,models/body\n/* block */ tag_weapon,\nLegs \"models/my legs\"\n";
  const i32 handle = load("m/body.skin");
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(submits, 1u);
  EXPECT_EQ(shader_requests, (std::vector<std::string>{"models/head", ",models/body", "models/my legs"}));
  const auto s = surfaces(handle);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].first, "head");
  EXPECT_EQ(s[1].first, "body") << "a comma after a blank starts the shader token";
  EXPECT_EQ(s[2].first, "legs");
  EXPECT_EQ(s[2].second, shaders["models/my legs"]);
  EXPECT_EQ(load("m/body.skin"), handle);
  EXPECT_EQ(loaded_names.size(), 1u);
  EXPECT_EQ(releases, 1u);
}

TEST_F(Skins, NamesWithoutTheExtensionMakeOneSurface) {
  const i32 handle = load("models/flat");
  EXPECT_EQ(surfaces(handle), (std::vector<std::pair<std::string, Ptr>>{{"", shaders["models/flat"]}}));
  EXPECT_TRUE(loaded_names.empty());
}

TEST_F(Skins, BadNamesMissingFilesAndEmptySkins) {
  EXPECT_EQ(load(""), 0);
  EXPECT_EQ(load(std::string(64, 'n')), 0);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"no name", "name too long"}));
  EXPECT_GT(load(std::string(63, 'n')), 0);
  EXPECT_EQ(load("gone.skin"), 0);
  EXPECT_EQ(load("gone.skin"), 0);
  EXPECT_EQ(loaded_names.size(), 1u) << "a registered empty skin is not read again";
  files["tags.skin"] = "tag_a,\ntag_b,\n";
  EXPECT_EQ(load("tags.skin"), 0);
  EXPECT_EQ(m.i32(kSkinCount), 4);
}

TEST_F(Skins, RecordsByHandleFallBackToSkinZero) {
  load("a");
  const Ptr zero = m.u32(kSkinTable);
  EXPECT_EQ(crt::read_text(m, zero), "*default");
  EXPECT_EQ(surfaces(0), (std::vector<std::pair<std::string, Ptr>>{{"", 0x30000000}}));
  for (i32 handle : {0, -1, 2, 1000}) EXPECT_EQ(invoke(render_skin_record, handle), zero) << handle;
  EXPECT_NE(invoke(render_skin_record, 1), zero);
}

TEST_F(Skins, MoreThanThirtyTwoSurfacesStopAtTheRecord) {
  std::string text;
  for (u32 i = 0; i < 40; ++i) text += "s" + std::to_string(i) + ",sh" + std::to_string(i) + "\n";
  files["many.skin"] = text;
  const i32 handle = load("many.skin");
  EXPECT_EQ(surfaces(handle).size(), 32u);
  EXPECT_EQ(m.u32(m.u32(kSkinTable + 4) + 0xc4 - 4), get(m, m.u32(kSkinTable + 4), SkinRecord::Surfaces{}, 31));
}

TEST_F(Skins, TokensSkipBlanksAndComments) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"  a b", {"a", "b"}},
      {"a\xa0" "b", {"a", "b"}},
      {"\"x y\" z", {"x y", "z"}},
      {"/*/ a */ b", {"b"}},
      {"/* open", {}},
      {"a // c\nb", {"a", "b"}},
      {"a// c", {"a//", "c"}},
      {",x", {",x"}},
      {"\"" + std::string(1023, 'q') + "\" r", {std::string(1023, 'q'), "r"}},
      {std::string(1024, 'q') + " r", {"", "r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const Ptr position = scratch(4);
    m.set_u32(position, text(c.text));
    std::vector<std::string> tokens;
    for (u32 i = 0; i < c.tokens.size() + 1; ++i) {
      const Ptr t = invoke(render_skin_next_token, position);
      const std::string token = crt::read_text(m, t, 2000);
      if (token.empty() && (c.tokens.size() <= i || !c.tokens[i].empty())) break;
      tokens.push_back(token);
    }
    EXPECT_EQ(tokens, c.tokens);
  }
}

}  // namespace
}  // namespace engine::testing
