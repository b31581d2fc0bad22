// The definition, stage and parameter parsers over test-made definitions.
#include <cmath>

#include "shader_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::shaders;

class ShaderParserTest : public ShaderFixture {
 protected:
  ShaderParserTest() {
    start();
    add_image("a.tga");
    add_image("b.tga");
  }
  u32 state(u32 stage) const { return m.u32(build_stage(stage) + 0x2b4); }
  i32 field(Ptr record, u32 offset) const { return m.i32(record + offset); }
  float real(Ptr record, u32 offset) const { return m.f32(record + offset); }
};

TEST_F(ShaderParserTest, StageStateWordsFollowBlendDepthAndAlphaKeywords) {
  struct Case {
    const char* stage;
    u32 state;
    i32 colour;
  } cases[] = {
      {"map a.tga", 0x100, 2},
      {"map a.tga\nblendFunc GL_ONE GL_ZERO", 0x100, 2},
      {"map a.tga\nblendFunc add", 0x22, 2},
      {"map a.tga\nblendFunc filter", 0x13, 1},
      {"map a.tga\nblendFunc blend\ndepthWrite", 0x165, 2},
      {"depthWrite\nmap a.tga\nblendFunc blend", 0x165, 2},
      {"map a.tga\nblendFunc add\nnodepthtest", 0x422, 2},
      {"map a.tga\nalphaFunc GE128\ndepthFunc equal", 0x40000900, 2},
      {"map a.tga\nblendFunc GL_DST_COLOR GL_SRC_COLOR", 0x33, 1},
      {"map a.tga\nblendFunc gl_src_alpha GL_DST_COLOR", 0x25, 2},
      {"map a.tga\nalphaFunc sometimes", 0x100, 2},
      {"map a.tga\nblendFunc GL_ONE\n", 0x102, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    ASSERT_EQ(parse(std::string("{\n{\n") + c.stage + "\n}\n}"), 1);
    EXPECT_EQ(state(0), c.state);
    EXPECT_EQ(field(build_stage(0), 0x298), c.colour);
    EXPECT_EQ(m.u32(build_stage(0) + 8), images["a.tga"]);
  }
  // The destination factor no destination takes warns and becomes GL_ONE.
  EXPECT_TRUE(warned(0x4f95fc));
  EXPECT_TRUE(warned(0x4f9524));
  EXPECT_TRUE(warned(0x4f9480));
}

TEST_F(ShaderParserTest, DefinitionsFailOrPassAsTheirStructureSays) {
  m.set_u32(kMultitextureEntry, 0);
  std::string nine = "{\n";
  for (int i = 0; i < 9; ++i) nine += "{\nmap a.tga\nblendFunc add\n}\n";
  nine += "}";
  struct Case {
    std::string text;
    i32 result;
    Address warning;  // 0: none expected
  } cases[] = {
      {"{\n}", 0, 0},
      {"{\nsurfaceparm nodraw\n}", 1, 0},
      {"{\nsurfaceparm fog\n}", 1, 0},
      {"{\nskyparms - 0 -\n}", 1, 0},
      {"{\nfogonly\n}", 1, 0},
      {"{\nfogonly\n{\nmap a.tga\n}\n}", 1, 0x4f8948},
      {"{\nbogus\n{\nmap a.tga\n}\n}", 0, 0x4f8998},
      {"{\nqerEditorImage x y\nlightning x\n{\nmap a.tga\n}\n}", 1, 0},
      {"{\n{\nmap a.tga\n}\n", 0, 0x4f89d0},
      {"name\n{\n}", 0, 0x4f95c0},
      {"{\n{\nmap missing.tga\n}\n}", 0, 0x4f8bec},
      {"{\n{\nmap\n}\n}", 0, 0x4f8c2c},
      {"{\n{\nclampmap\n}\n}", 0, 0x4f8ba8},
      {"{\n{\nbogus\n}\n}", 0, 0x4f8a70},
      {"{\n{\nmap a.tga\nnextbundle\n}\n}", 0, 0x4f8ad8},
      {"{\n{\nanimMap\n}\n}", 0, 0x4f8a2c},
      {"{\n{\nmap a.tga\nalphaFunc\n}\n}", 0, 0x4f8b64},
      {"{\n{\nmap a.tga\ndepthFunc\n}\n}", 0, 0x4f8b20},
      {"{\n{\nmap a.tga\n", 0, 0x4f8c6c},
      {"{\nfogparms 1 2\n{\nmap a.tga\n}\n}", 0, 0x4f89fc},
      {"{\nfogparms 1 2 3\n{\nmap a.tga\n}\n}", 1, 0x4f8ecc},
      {nine, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    prints.clear();
    EXPECT_EQ(parse(c.text), c.result);
    if (c.warning != 0) EXPECT_TRUE(warned(c.warning));
    if (c.warning == 0 && c.result == 1) EXPECT_TRUE(prints.empty());
    EXPECT_EQ(field(kShaderBuild, 0x54), c.result);
  }
}

TEST_F(ShaderParserTest, ShaderKeywordsStoreTheirFields) {
  ASSERT_EQ(parse("{\nmirror\npolygonOffset\noverlay\ndistance 300\nscale 2.5\nblendmode add\ncull both\n"
                  "fogparms 1 2 3 4 extra words\nwavy square 1 2 3 4\nnomipmaps\n{\nmap a.tga\n}\n}"),
            1);
  EXPECT_EQ(field(kShaderBuild, 0x60), 1);
  EXPECT_EQ(field(kShaderBuild, 0xb8), 1);
  EXPECT_EQ(field(kShaderBuild, 0xa4), 1);
  EXPECT_EQ(real(kShaderBuild, 0x4c), 2.0f);
  EXPECT_EQ(real(kShaderBuild, 0xa8), 300.0f);
  EXPECT_EQ(real(kShaderBuild, 0xa0), 1.0f);  // the blend mode keyword resets it
  EXPECT_EQ(field(kShaderBuild, 0x9c), 3);
  EXPECT_EQ(field(kShaderBuild, 0xb4), 2);
  EXPECT_EQ(real(kShaderBuild, 0xcc), 1.0f);
  EXPECT_EQ(real(kShaderBuild, 0xd8), 4.0f);
  EXPECT_EQ(field(kShaderBuild, 0xdc), 2);
  EXPECT_EQ(real(kShaderBuild, 0xe8), 3.0f);
  EXPECT_EQ(field(build_stage(0), 0x2c4), 1);  // the default reaches later stages
  EXPECT_EQ(image_requests.back().mipmapped, 0);

  ASSERT_EQ(parse("{\ncull sideways\nsort 12.5\n{\nmap a.tga\n}\n}"), 1);
  EXPECT_TRUE(warned(0x4f8d50));
  EXPECT_EQ(field(kShaderBuild, 0xb4), 0);
  EXPECT_EQ(real(kShaderBuild, 0x4c), 12.5f);
}

TEST_F(ShaderParserTest, FalseSectionsAreSkippedToTheirOwnClosingKeyword) {
  ASSERT_EQ(parse("{\nif 0\nbogus\nif 1\nbogus\nendif\nbogus\nendif mirror\n{\nmap a.tga\n}\n}"), 1);
  EXPECT_EQ(field(kShaderBuild, 0x60), 1);  // read from the closing keyword's line

  prints.clear();
  ASSERT_EQ(parse("{\nendif\nif 1\nmirror\n{\nmap a.tga\n}\n}"), 1);
  EXPECT_EQ(count_prints(0x4f8c8c), 1);
  EXPECT_EQ(field(kShaderBuild, 0x60), 1);

  for (u32 multitexture : {0u, 1u}) {
    m.set_u32(kMultitextureEntry, multitexture);
    ASSERT_EQ(parse("{\nif mtex\nmirror\nendif\nif no_mtex\npolygonOffset\nendif\nif what\noverlay\nendif\n"
                    "{\nmap a.tga\n}\n}"),
              1);
    EXPECT_EQ(field(kShaderBuild, 0x60), i32(multitexture));
    EXPECT_EQ(field(kShaderBuild, 0xb8), i32(1 - multitexture));
    EXPECT_EQ(field(kShaderBuild, 0xa4), 0);
  }
  EXPECT_TRUE(warned(0x4f8cec));

  prints.clear();
  EXPECT_EQ(parse("{\nif 0\n{\nmap a.tga\n}\n"), 0);
  EXPECT_TRUE(warned(0x4f8cc0));
}

TEST_F(ShaderParserTest, GlobalLightIsNormalisedScaledAndTurnedIntoADirection) {
  ASSERT_EQ(parse("{\nsunlight 0 0 0 1 0 0\n{\nmap a.tga\n}\n}"), 1);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.f32(kGlobalLightColour + 4 * k), 0.0f);
  EXPECT_FLOAT_EQ(m.f32(kGlobalLightDirection), 1.0f);
  EXPECT_FLOAT_EQ(m.f32(kGlobalLightDirection + 4), 0.0f);

  ASSERT_EQ(parse("{\nsunlight 3 0 4 2 90 0\n{\nmap a.tga\n}\n}"), 1);
  EXPECT_FLOAT_EQ(m.f32(kGlobalLightColour), 1.2f);
  EXPECT_FLOAT_EQ(m.f32(kGlobalLightColour + 8), 1.6f);
  EXPECT_NEAR(m.f32(kGlobalLightDirection), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(m.f32(kGlobalLightDirection + 4), 1.0f);
}

TEST_F(ShaderParserTest, StageImagesBundlesAndAnimations) {
  std::string frames;
  for (int i = 0; i < 65; ++i) frames += i % 2 == 0 ? " a.tga" : " b.tga";
  ASSERT_EQ(parse("{\n{\nanimMapOnce 4" + frames + "\n}\n}"), 1);
  const Ptr bundle = build_stage(0) + 8;
  EXPECT_EQ(field(bundle, 0x100), 64);
  EXPECT_EQ(real(bundle, 0x104), 4.0f);
  EXPECT_EQ(m.u32(bundle + 4 * 63), images["b.tga"]);
  EXPECT_EQ(count_prints(0x4f908c), 1);
  EXPECT_EQ(m.u32(kShaderBuild + 0x208) & 1, 1u);
  EXPECT_EQ(m.u32(bundle + 0x138) & 1, 1u);

  ASSERT_EQ(parse("{\n{\nmap $lightmap\n}\n}", -3), 1);
  EXPECT_EQ(m.u32(bundle), white_image);
  EXPECT_EQ(field(bundle, 0x12c), 1);
  EXPECT_EQ(field(build_stage(0), 0x298), 1);

  m.set_u32(kMultitextureEntry, 1);
  ASSERT_EQ(parse("{\n{\nclampmap a.tga\nnextbundle\nmap b.tga\ntcGen environment\n}\n}"), 1);
  EXPECT_EQ(image_requests.back().wrap, kGlRepeat);
  EXPECT_EQ(m.u32(build_stage(0) + 0x144), images["b.tga"]);
  EXPECT_EQ(field(build_stage(0) + 0x144, 0x108), 4);
  EXPECT_EQ(field(build_stage(0), 0x280), 1);
  EXPECT_EQ(field(kShaderBuild, 0xbc), 1);
  EXPECT_EQ(parse("{\n{\nmap a.tga\nnextbundle\nnextbundle\n}\n}"), 0);
  EXPECT_TRUE(warned(0x4f8aa0));
}

TEST_F(ShaderParserTest, LaterStagesWithoutBlendingWarn) {
  ASSERT_EQ(parse("{\n{\nmap a.tga\n}\n{\nmap b.tga\n}\n{\nmap b.tga\nblendFunc add\n}\n}"), 1);
  EXPECT_EQ(count_prints(0x4f904c), 1);
  EXPECT_EQ(count_prints(0x4f900c), 1);
}

TEST_F(ShaderParserTest, ColourAndAlphaGenerators) {
  ASSERT_EQ(parse("{\n{\nmap a.tga\nrgbGen const 1 0.5 0\nalphaGen const 0.5\n}\n}"), 1);
  const Ptr s = build_stage(0);
  EXPECT_EQ(field(s, 0x298), 12);
  EXPECT_EQ(field(s, 0x2b0), 15);
  EXPECT_EQ(m.u8(s + 0x2e4), 255);
  EXPECT_EQ(m.u8(s + 0x2e5), 127);
  EXPECT_EQ(m.u8(s + 0x2e7), 127);

  ASSERT_EQ(parse("{\n{\nmap a.tga\nalphaGen const 2\nrgbGen vertex\n}\n}"), 1);
  EXPECT_TRUE(warned(0x4f91f8));
  EXPECT_EQ(field(s, 0x2b0), 4);  // left to the vertex colours
  EXPECT_EQ(field(s, 0x298), 6);

  ASSERT_EQ(parse("{\n{\nmap a.tga\nalphaGen lightingSpecular\nrgbGen sparkly\n}\n}"), 1);
  EXPECT_EQ(field(s, 0x2b0), 6);
  EXPECT_EQ(real(s, 0x2d4), 255.0f);
  EXPECT_EQ(real(s, 0x2d8), -960.0f);
  EXPECT_TRUE(warned(0x4f935c));
  ASSERT_EQ(parse("{\n{\nmap a.tga\nalphaGen lightingSpecular 3 1 2 3\nalphaGen portal\n}\n}"), 1);
  EXPECT_EQ(real(s, 0x2d4), 6.0f);
  EXPECT_EQ(real(s, 0x2e0), 3.0f);
  EXPECT_EQ(real(kShaderBuild, 0xac), 256.0f);
  EXPECT_TRUE(warned(0x4f92a8));
}

TEST_F(ShaderParserTest, WaveformsModifiersAndDeformations) {
  ASSERT_EQ(parse("{\n{\nmap a.tga\nrgbGen wave triangle $m 2 random 4\n}\n}"), 1);
  const Ptr wave = build_stage(0) + 0x284;
  EXPECT_EQ(field(wave, 0), 3);
  EXPECT_EQ(m.u32(wave + 4), 0x4996b438u);
  EXPECT_EQ(real(wave, 8), 2.0f);
  EXPECT_GE(real(wave, 12), 0.0f);
  EXPECT_LT(real(wave, 12), 1.0f);
  EXPECT_EQ(real(wave, 16), 4.0f);

  ASSERT_EQ(parse("{\n{\nmap a.tga\ntcMod tile 2 4\ntcMod scroll $m 0.5\ntcMod what\ntcMod turb 1\n}\n}"), 1);
  const Ptr records = kTexModBuild;
  EXPECT_EQ(field(build_stage(0) + 8, 0x124), 4);
  EXPECT_EQ(field(records, 0), 11);
  EXPECT_EQ(real(records, 0x30), 0.5f);
  EXPECT_EQ(real(records, 0x34), 0.25f);
  EXPECT_EQ(field(records + 76, 0), 3);
  EXPECT_EQ(m.u32(records + 76 + 0x40), 0x4996b438u);
  EXPECT_EQ(field(records + 2 * 76, 0), 0);
  EXPECT_EQ(field(records + 3 * 76, 0), 0);
  EXPECT_TRUE(warned(0x4f9834));
  EXPECT_TRUE(warned(0x4f9a14));

  expect_error(1, 0x4f9a7c, [&] {
    parse("{\n{\nmap a.tga\ntcMod a\ntcMod b\ntcMod c\ntcMod d\ntcMod rotate 5\n}\n}");
  });

  ASSERT_EQ(parse("{\ndeformVertexes text3\ndeformVertexes text9\ndeformVertexes wave 0 sin 1 2 3 4\n"
                  "deformVertexes autosprite\n{\nmap a.tga\n}\n}"),
            1);
  EXPECT_EQ(field(kShaderBuild, 0xf0), 3);
  EXPECT_EQ(field(deform_at(kShaderBuild, 0), 0), 11);
  EXPECT_EQ(field(deform_at(kShaderBuild, 1), 0), 8);
  EXPECT_EQ(field(deform_at(kShaderBuild, 2), 0), 1);
  EXPECT_EQ(real(deform_at(kShaderBuild, 2), 0x24), 100.0f);
  EXPECT_EQ(real(deform_at(kShaderBuild, 2), 0x1c), 3.0f);
  EXPECT_TRUE(warned(0x4f9b30));
  EXPECT_TRUE(warned(0x4f9bf4));
  EXPECT_EQ(field(kShaderBuild, 0xbc), 1);
}

TEST_F(ShaderParserTest, SkyParametersLoadBoxesAndClouds) {
  add_image("env/sky_up");
  ASSERT_EQ(parse("{\nskyparms env/sky 0 -\n}"), 1);
  EXPECT_EQ(field(kShaderBuild, 0x64), 1);
  EXPECT_EQ(real(kShaderBuild, 0x68), 512.0f);
  ASSERT_EQ(cloud_heights.size(), 1u);
  EXPECT_EQ(cloud_heights[0], 512.0f);
  EXPECT_EQ(m.u32(kShaderBuild + 0x6c + 4 * 4), images["env/sky_up"]);
  EXPECT_EQ(m.u32(kShaderBuild + 0x6c), default_image);
  EXPECT_EQ(m.u32(kShaderBuild + 0x84), 0u);
  EXPECT_EQ(image_requests.back().wrap, kGlClamp);

  EXPECT_EQ(parse("{\nskyparms - 128\n}"), 0);  // no inner box: no sky flag
  EXPECT_TRUE(warned(0x4f9c4c));
}

}  // namespace
}  // namespace engine::testing
