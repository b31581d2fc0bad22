// The layer block parser, the registry, and the definition file loader with
// its image attachment.
#include "effects_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace renderer::effects;
using Layer = EffectLayer;
using Texture = EffectTexture;

class EffectRecordTest : public EffectsFixture {
 protected:
  Ptr parse(const std::string& block) {
    const Ptr l = layer();
    const Ptr cursor = scratch(4);
    m.set_u32(cursor, text(block));
    invoke(render_effect_parse_definition, l, cursor);
    return l;
  }
};

TEST_F(EffectRecordTest, ALayerBlockFillsEveryFieldInItsOrder) {
  const Ptr l = parse(
      "3.7 4 5\n258 65536\n6 7 0.25 0.5\n"
      "10 11\n12 13 14 15\n16.5 17.5 18.5 19.5 20.5 21.5\n"
      "5 1 0 25.5\n1 3.7 -2.5 30.5 4.9\n1 32 33\n");
  EXPECT_EQ(get(m, l, Layer::origin, 0), 3.0f);
  EXPECT_EQ(get(m, l, Layer::origin, 1), 4.0f);
  EXPECT_EQ(get(m, l, Layer::origin, 2), 5.0f);
  EXPECT_EQ(get(m, l, Layer::start_colour), 258u);
  EXPECT_EQ(get(m, l, Layer::end_colour), 65536u);
  EXPECT_EQ(get(m, l, Layer::extra_min), 6.0f);
  EXPECT_EQ(get(m, l, Layer::extra_max), 7.0f);
  EXPECT_EQ(get(m, l, Layer::interval_min), 0.25f);
  EXPECT_EQ(get(m, l, Layer::interval_max), 0.5f);
  EXPECT_EQ(get(m, l, Layer::life_min), 10.0f);
  EXPECT_EQ(get(m, l, Layer::life_max), 11.0f);
  EXPECT_EQ(get(m, l, Layer::velocity_angle), 12.0f);
  EXPECT_EQ(get(m, l, Layer::velocity_spread), 13.0f);
  EXPECT_EQ(get(m, l, Layer::accel_angle), 14.0f);
  EXPECT_EQ(get(m, l, Layer::accel_spread), 15.0f);
  EXPECT_EQ(get(m, l, Layer::speed_min), 16.5f);
  EXPECT_EQ(get(m, l, Layer::speed_max), 17.5f);
  EXPECT_EQ(get(m, l, Layer::accel_min), 18.5f);
  EXPECT_EQ(get(m, l, Layer::accel_max), 19.5f);
  EXPECT_EQ(get(m, l, Layer::sway_min), 20.5f);
  EXPECT_EQ(get(m, l, Layer::sway_max), 21.5f);
  EXPECT_EQ(get(m, l, Layer::sway), 1);    // token 22 of 5
  EXPECT_EQ(get(m, l, Layer::timed), 1);   // token 23
  EXPECT_EQ(get(m, l, Layer::halt), 0);    // token 24
  EXPECT_EQ(get(m, l, Layer::unused_64), 25.5f);
  EXPECT_EQ(get(m, l, Layer::bolt), 1);
  EXPECT_EQ(get(m, l, Layer::bolt_min), 3);
  EXPECT_EQ(get(m, l, Layer::bolt_max), -2);
  EXPECT_EQ(get(m, l, Layer::bolt_scale), 30.5f);
  EXPECT_EQ(get(m, l, Layer::bolt_depth), 4);
  EXPECT_EQ(get(m, l, Layer::wander), 1);
  EXPECT_EQ(get(m, l, Layer::wander_chance), 32);
  EXPECT_EQ(get(m, l, Layer::home_step), 33);
}

TEST_F(EffectRecordTest, AShortBlockLeavesTheMissingFieldsZero) {
  std::string block;
  for (int i = 0; i < 30; ++i) block += "2 ";
  const Ptr l = layer();
  set(m, l, Layer::wander, 7);
  set(m, l, Layer::wander_chance, 7);
  set(m, l, Layer::home_step, 7);
  const Ptr cursor = scratch(4);
  m.set_u32(cursor, text(block));
  invoke(render_effect_parse_definition, l, cursor);
  EXPECT_EQ(get(m, l, Layer::bolt_depth), 2);
  EXPECT_EQ(get(m, l, Layer::wander), 0);
  EXPECT_EQ(get(m, l, Layer::wander_chance), 0);
  EXPECT_EQ(get(m, l, Layer::home_step), 0);
  EXPECT_EQ(m.u32(cursor), 0u);
}

class EffectLoaderTest : public EffectsFixture {
 protected:
  EffectLoaderTest() {
    invoke(render_effect_registry_init);
    m.set_i32(kSceneTimeMs, 2500);
  }
  struct Result {
    Ptr picture;
    i32 width, height;
  };
  Result load(const std::string& name) {
    const Ptr out = scratch(12);
    invoke(render_effect_texture_load, text(name), out, out + 4, out + 8);
    return {m.u32(out), m.i32(out + 4), m.i32(out + 8)};
  }
  i32 registered() const { return m.i32(kRegistry + 4); }
  Ptr registry(i32 i) const { return m.u32(m.u32(kRegistry) + 4 * u32(i)); }
  std::string name_of(Ptr t) const {
    const Ptr buffer = m.u32(t + 0x1c);
    return buffer != 0 && m.u32(buffer) != 0 ? crt::read_text(m, m.u32(buffer)) : "";
  }
};

TEST_F(EffectLoaderTest, AHeaderOnlyFileMakesARegisteredTextureWithoutLayers) {
  files["fx/glow.fxt"] = "effect 2 2 0 1 3 0 0";
  const Result r = load("fx/glow.fxt");
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 2);
  ASSERT_NE(r.picture, 0u);
  for (u32 i = 0; i < 16; i += 4) EXPECT_EQ(m.u32(r.picture + i), 0u);
  ASSERT_EQ(registered(), 1);
  const Ptr t = registry(0);
  EXPECT_EQ(get(m, t, Texture::smooth), 1);
  EXPECT_EQ(get(m, t, Texture::smooth_bias), 3);
  EXPECT_EQ(get(m, t, Texture::fade), 0);
  EXPECT_EQ(get(m, t, Texture::fade_step), 0);
  EXPECT_EQ(m.i32(t + 4), 0);  // no layers
  EXPECT_EQ(get(m, t, Texture::image), 0u);
  EXPECT_NE(get(m, t, Texture::pixels), 0u);
  EXPECT_EQ(name_of(t), "fx/glow.fxt");
  EXPECT_EQ(released.size(), 1u);
}

TEST_F(EffectLoaderTest, HeaderConversionsAndLayerCreation) {
  std::string layer_block;
  for (int i = 0; i < 33; ++i) layer_block += std::to_string(i + 1) + " ";
  files["fx/a.fxt"] = "e 4 8 2 7 2.9 1 12\n" + layer_block + "\n" + layer_block;
  const Result r = load("fx/a.fxt");
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.height, 8);
  const Ptr t = registry(0);
  EXPECT_EQ(get(m, t, Texture::smooth), 1);
  EXPECT_EQ(get(m, t, Texture::smooth_bias), 2);
  EXPECT_EQ(get(m, t, Texture::fade), 1);
  EXPECT_EQ(get(m, t, Texture::fade_step), 12);
  ASSERT_EQ(m.i32(t + 4), 2);
  for (u32 i = 0; i < 2; ++i) {
    const Ptr l = m.u32(m.u32(t) + 4 * i);
    EXPECT_EQ(get(m, l, Layer::last_emit_time), 2.5f);
    EXPECT_EQ(get(m, l, Layer::origin, 0), 1.0f);
    EXPECT_EQ(get(m, l, Layer::home_step), 33);
    EXPECT_EQ(get(m, l, Layer::accel_bias, 1), 0.0f);
    EXPECT_EQ(m.u32(l + 0x9c), 0u);
  }
}

TEST_F(EffectLoaderTest, FilesThatCannotBeUsedGiveNoPicture) {
  const struct {
    const char* what;
    const char* file;  // 0: no file
  } cases[] = {{"no file", nullptr},
               {"zero width", "e 0 4 0 0 0 0 0"},
               {"negative height", "e 4 -4 0 0 0 0 0"},
               {"sizes beyond the step's reach", "e 100000 100000 0 0 0 0 0"},
               {"an absurd layer count", "e 4 4 99999999 0 0 0 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files.clear();
    if (c.file != nullptr) files["fx/bad.fxt"] = c.file;
    const Result r = load("fx/bad.fxt");
    EXPECT_EQ(r.picture, 0u);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(registered(), 0);
  }
}

TEST_F(EffectLoaderTest, AttachGivesTheImageToEveryTextureOfThatExactName) {
  files["fx/a.fxt"] = "e 2 2 0 0 0 0 0";
  files["fx/b.fxt"] = "e 2 2 0 0 0 0 0";
  load("fx/a.fxt");
  load("fx/a.fxt");
  load("fx/b.fxt");
  ASSERT_EQ(registered(), 3);
  invoke(render_effect_texture_attach_image, text("fx/a.fxt"), Ptr(0x1234));
  EXPECT_EQ(get(m, registry(0), Texture::image), 0x1234u);
  EXPECT_EQ(get(m, registry(1), Texture::image), 0x1234u);
  EXPECT_EQ(get(m, registry(2), Texture::image), 0u);
  for (const Ptr name : {text("FX/B.FXT"), text("fx/c.fxt"), Ptr(0)})
    invoke(render_effect_texture_attach_image, name, Ptr(0x5678));
  for (i32 i = 0; i < 3; ++i) EXPECT_NE(get(m, registry(i), Texture::image), 0x5678u) << i;
}

TEST_F(EffectLoaderTest, ReleaseFreesOnlyTheRegistryStorage) {
  files["fx/a.fxt"] = "e 2 2 0 0 0 0 0";
  load("fx/a.fxt");
  const Ptr t = registry(0);
  invoke(render_effect_registry_release);
  EXPECT_EQ(m.u32(kRegistry), 0u);
  EXPECT_EQ(m.i32(kRegistry + 4), 0);
  EXPECT_EQ(m.i32(kRegistry + 8), 0);
  EXPECT_EQ(get(m, t, Texture::width), 2);
}

}  // namespace
}  // namespace engine::testing
