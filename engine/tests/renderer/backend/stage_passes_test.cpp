// Worked values of the stage colours, texture coordinates, dynamic-light
// projection and the quad emitters.
#include "backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::backend;
using Strings = std::vector<std::string>;

class StagePassesTest : public BackendFixture {
 protected:
  Ptr p = 0;
  void SetUp() override {
    const Ptr shader = make_shader(1);
    p = stage(shader, 0);
    fill_batch(shader, 2, {});
    m.set_u32(batch::kVertexColours, 0x80402010u);
    m.set_u32(batch::kVertexColours + 4, 0x11ff0000u);
  }
  u32 colour(u32 i) const { return m.u32(batch::kStageColours + 4 * i); }
  void colours(i32 colour_code, i32 alpha_code) {
    m.set_i32(p + stage::kColourGen, colour_code);
    m.set_i32(p + stage::kAlphaGen, alpha_code);
    m.set_u32(batch::kStageColours, 0x01020304u);
    m.set_u32(batch::kStageColours + 4, 0x05060708u);
    clear_trace();
    invoke(render_compute_stage_colours, p);
  }
};

TEST_F(StagePassesTest, ColourWorkedValues) {
  m.set_u32(batch::kHasVertexColours, 1);
  const struct {
    const char* what;
    i32 colour, alpha;
    float light;
    u32 light_byte;
    u32 first, second;
  } cases[] = {
      {"white stays white", 1, 0, 1.0f, 255, 0xffffffffu, 0xffffffffu},
      {"identity fill", 2, 0, 1.0f, 128, 0xff808080u, 0xff808080u},
      {"vertex colours copied with alpha", 6, 0, 1.0f, 255, 0x80402010u, 0x11ff0000u},
      {"vertex colours halved, alpha from the alpha step", 6, 0, 0.5f, 255, 0xff201008u, 0xff7f0000u},
      {"vertex colours with vertex alpha", 6, 4, 0.5f, 255, 0x80201008u, 0x117f0000u},
      {"inverse vertex colours", 5, 21, 1.0f, 255, 0x01bfdfefu, 0x0500ffffu},
      {"inverse vertex colours at half light", 5, 21, 0.5f, 255, 0x015f6f77u, 0x05007f7fu},
      {"codes out of range write nothing", 17, 21, 1.0f, 255, 0x01020304u, 0x05060708u},
      {"code 0 writes nothing either", 0, 21, 1.0f, 255, 0x01020304u, 0x05060708u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.set_f32(kIdentityLight, c.light);
    m.set_u32(kIdentityLightByte, c.light_byte);
    colours(c.colour, c.alpha);
    EXPECT_EQ(colour(0), c.first);
    EXPECT_EQ(colour(1), c.second);
  }
}

TEST_F(StagePassesTest, VertexColoursMissingAreReportedAndLeaveTheArray) {
  m.set_u32(batch::kHasVertexColours, 0);
  colours(6, 21);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].level, 3);
  EXPECT_EQ(prints[0].format, kNoVertexColoursText);
  EXPECT_EQ(colour(0), 0x01020304u);
}

TEST_F(StagePassesTest, GeneratorsGetTheirStageParameters) {
  m.set_f32(p + stage::kAlphaParam0, 0.25f);
  m.set_f32(p + stage::kAlphaParam1, 0.75f);
  m.set_u32(p + stage::kConstantColour, 0xaabbccddu);
  m.set_f32(kSceneFade, 0.5f);
  const u32 c = batch::kStageColours;
  const struct {
    i32 colour, alpha;
    const char* name;
    std::vector<u32> args;
  } cases[] = {
      {3, 21, "colour_entity", {c}},
      {8, 21, "colour_wave", {p + stage::kColourWave, c, 0}},
      {9, 21, "colour_wave", {p + stage::kColourWave, c, p + stage::kConstantColour}},
      {12, 21, "colour_constant", {c, p + stage::kConstantColour}},
      {13, 21, "colour_constant", {c, k2dColour}},
      {7, 21, "colour_fog", {c}},
      {1, 7, "alpha_wave", {p + stage::kAlphaWave, c}},
      {1, 6, "alpha_light_vector", {c, f32_bits(0.75f), p + stage::kAlphaVector}},
      {1, 13, "alpha_view_dot", {c, f32_bits(0.25f), f32_bits(0.75f)}},
      {1, 14, "alpha_view_dot_inverse", {c, f32_bits(0.25f), f32_bits(0.75f)}},
      {1, 15, "alpha_constant", {c, 0xaa}},
      {1, 19, "alpha_constant", {c, 127}},
      {1, 20, "alpha_constant", {c, 127}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.colour) + " " + std::to_string(k.alpha));
    colours(k.colour, k.alpha);
    EXPECT_EQ(words(k.name), k.args);
  }
  m.set_u32(kColourCallback, 0);
  colours(10, 21);
  EXPECT_TRUE(trace().empty()) << "no callback, no colours";
  m.set_u32(kColourCallback, kCallbackDouble);
  colours(10, 21);
  EXPECT_EQ(words("callback")[0], c);
}

TEST_F(StagePassesTest, DistanceAlphaCutsOnlyStrictlyOutside) {
  const Ptr shader = m.u32(batch::kShader);
  m.set_f32(shader + shader::kDistanceRange, 100.0f);
  m.set_i32(batch::kVertexCount, 4);
  const float xs[] = {1.0f, 0.0f, 50.0f, 150.0f};
  for (u32 i = 0; i < 4; ++i) m.set_f32(batch::kPositions + 16 * i, xs[i]);
  colours(1, 8);
  EXPECT_EQ(m.u8(batch::kStageColours + 3), 2u);        // 0.01 x 255
  EXPECT_EQ(m.u8(batch::kStageColours + 4 + 3), 0u);    // exactly 0
  EXPECT_EQ(m.u8(batch::kStageColours + 8 + 3), 127u);  // 0.5
  EXPECT_EQ(m.u8(batch::kStageColours + 12 + 3), 255u); // above 1
  m.set_f32(batch::kPositions + 16 * 3, 100.0f);
  colours(1, 8);
  EXPECT_EQ(m.u8(batch::kStageColours + 12 + 3), 255u) << "exactly 1 takes the scaled branch";
}

TEST_F(StagePassesTest, FogAdjustmentByModeAndSource) {
  const struct {
    i32 mode;
    u32 source;
    const char* name;
  } cases[] = {{1, 0, "fog_rgb_tc"},     {2, 0, "fog_rgba_tc"},     {3, 0, "fog_alpha_tc"},
               {1, 1, "fog_rgb_factor"}, {2, 1, "fog_rgba_factor"}, {3, 1, "fog_alpha_factor"}};
  for (const auto& c : cases) {
    m.set_i32(p + stage::kFogMode, c.mode);
    m.set_u32(p + stage::kFogSource, c.source);
    colours(1, 0);
    EXPECT_EQ(trace(), (Strings{c.name}));
  }
  m.set_i32(p + stage::kFogMode, 4);
  try {
    colours(1, 0);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.code, 1);
  }
}

TEST_F(StagePassesTest, FogVolumeColourFillsEveryVertex) {
  const Ptr world = scratch(0x100), fogs = scratch(92 * 3);
  m.set_u32(kCurrentWorld, world);
  m.set_u32(world + 0xb8, fogs);
  m.set_u32(fogs + 92 * 2 + 0x1c, 0x11223344u);
  m.set_i32(batch::kFogNumber, 2);
  colours(11, 21);
  EXPECT_EQ(colour(0), 0x11223344u);
  EXPECT_EQ(colour(1), 0x11223344u);
}

// Texture coordinates.

TEST_F(StagePassesTest, TexcoordGenerators) {
  for (u32 i = 0; i < 2; ++i) {
    const float v[4] = {float(i) + 0.5f, float(i) + 1.5f, 7.0f, 9.0f};
    for (u32 k = 0; k < 4; ++k) m.set_f32(batch::kTexcoords + 16 * i + 4 * k, v[k]);
    m.set_f32(batch::kPositions + 16 * i, 2.0f + float(i));
    m.set_f32(batch::kPositions + 16 * i + 4, 3.0f);
    m.set_f32(batch::kPositions + 16 * i + 8, 4.0f);
  }
  const Ptr u = p + stage::kBundle0;
  m.set_f32(u + bundle::kVectorS, 1.0f);
  m.set_f32(u + bundle::kVectorT + 8, 1.0f);
  const struct {
    i32 code;
    float s1, t1;
  } cases[] = {{3, 1.5f, 2.5f}, {2, 7.0f, 9.0f}, {6, 3.0f, 4.0f}, {1, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    m.set_i32(u + bundle::kTexGen, c.code);
    m.set_f32(batch::kStageTexcoords0 + 8, -1.0f);
    invoke(render_compute_stage_texcoords, p);
    EXPECT_EQ(m.f32(batch::kStageTexcoords0 + 8), c.s1) << c.code;
    EXPECT_EQ(m.f32(batch::kStageTexcoords0 + 12), c.t1) << c.code;
  }
  m.set_f32(batch::kStageTexcoords0, -2.0f);
  m.set_i32(u + bundle::kTexGen, 0);
  invoke(render_compute_stage_texcoords, p);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].level, 1);
  EXPECT_EQ(prints[0].format, kBadTexGenText);
  EXPECT_EQ(m.f32(batch::kStageTexcoords0), -2.0f);
}

TEST_F(StagePassesTest, SecondBundleIsComputedOnlyWithAnImage) {
  const Ptr u1 = p + stage::kBundle1;
  m.set_i32(p + stage::kBundle0 + bundle::kTexGen, 4);
  m.set_i32(u1 + bundle::kTexGen, 5);
  invoke(render_compute_stage_texcoords, p);
  EXPECT_EQ(trace(), (Strings{"tc_environment"}));
  m.set_u32(u1, make_image());
  clear_trace();
  invoke(render_compute_stage_texcoords, p);
  EXPECT_EQ(trace(), (Strings{"tc_environment", "tc_fog"}));
  EXPECT_EQ(words("tc_fog")[0], batch::kStageTexcoords1);
}

TEST_F(StagePassesTest, ModifiersRunInOrderUntilTheEndMarker) {
  const Ptr u = p + stage::kBundle0;
  const Ptr mods = scratch(76 * 6);
  m.set_u32(u + bundle::kModifiers, mods);
  const i32 kinds[] = {2, 6, 12, 9, 0, 4};
  for (u32 j = 0; j < 6; ++j) m.set_i32(mods + 76 * j, kinds[j]);
  m.set_f32(mods + 76 + 0x48, 33.0f);
  m.set_i32(u + bundle::kModifierCount, 6);
  invoke(render_compute_stage_texcoords, p);
  // The end marker sets the index to 4, so the sixth (index 5) still runs.
  EXPECT_EQ(trace(), (Strings{"tm_wave_a", "tm_rotate", "tm_offset", "tm_scale"}));
  EXPECT_EQ(words("tm_rotate"), (std::vector<u32>{f32_bits(33.0f), batch::kStageTexcoords0}));
  EXPECT_EQ(words("tm_offset")[0], mods + 76 * 3 + 0x40);

  m.set_i32(u + bundle::kModifierCount, 3);
  m.set_i32(mods, 0);
  clear_trace();
  invoke(render_compute_stage_texcoords, p);
  EXPECT_TRUE(trace().empty()) << "a first end marker ends a short list";

  m.set_i32(mods, 7);
  const Ptr entity = scratch(0x100);
  m.set_u32(kBackendEntity, entity);
  m.set_i32(u + bundle::kModifierCount, 1);
  clear_trace();
  invoke(render_compute_stage_texcoords, p);
  EXPECT_EQ(words("tm_scroll")[0], entity + 0xbc);
}

// Dynamic lights.

class DynamicLightTest : public BackendFixture {
 protected:
  Ptr light = 0;
  DynamicLightTest() {
    set_int(cvar::kPrimitiveMode, 2);
    plant_f64(kLightCentre, 0.5);
    plant_f32(kLightScaleNumerator, 0.5f);
    plant_f32(kLightAttenuation, 1.0f);
    const Ptr shader = make_shader(1);
    fill_batch(shader, 3, {0, 1, 2});
    light = scratch(44);
    m.set_i32(kLightCount, 1);
    m.set_u32(kLightArray, light);
    m.set_f32(light + 0x0c, 1.0f);
    m.set_f32(light + 0x18, 10.0f);
    m.set_u32(batch::kLightBits, 1);
    for (u32 i = 0; i < 3; ++i) m.set_f32(batch::kNormals + 16 * i + 8, 1.0f);
  }
  Ptr pairs() const { return words("glTexCoordPointer")[3]; }
};

TEST_F(DynamicLightTest, ProjectsAcrossTheDominantAxis) {
  const struct {
    float n[3];
    float s, t;  // with the light at (2, 4, 6) over the origin, scale 0.05
  } cases[] = {
      {{0, 0, 1}, 0.6f, 0.7f},          // axis 2: d.x, d.y
      {{0.6f, 0.6f, 0.5f}, 0.6f, 0.8f},  // axis 1: d.x, d.z
      {{0.7f, 0.5f, 0.7f}, 0.6f, 0.7f},  // axis 2
      {{0.9f, 0.1f, 0.1f}, 0.7f, 0.8f},  // axis 0: d.y, d.z
  };
  m.set_f32(light + 0x20, 2.0f);
  m.set_f32(light + 0x24, 4.0f);
  m.set_f32(light + 0x28, 6.0f);
  for (const auto& c : cases) {
    for (u32 k = 0; k < 3; ++k) m.set_f32(batch::kNormals + 4 * k, c.n[k]);
    clear_trace();
    invoke(render_project_dynamic_lights);
    ASSERT_EQ(count("glDrawElements"), 1u);
    // The pairs live in the routine's frame, untouched since its last draw.
    EXPECT_FLOAT_EQ(m.f32(pairs()), c.s);
    EXPECT_FLOAT_EQ(m.f32(pairs() + 4), c.t);
    EXPECT_EQ(words("state")[0], 0x823u);
  }
}

TEST_F(DynamicLightTest, AttenuationAndColours) {
  // Vertex 0 at the light's foot (q = 0), vertex 1 R away along its normal,
  // vertex 2 beyond R.
  m.set_f32(light + 0x28, 0.0f);
  m.set_f32(batch::kPositions + 16 * 1 + 8, -10.0f);
  m.set_f32(batch::kPositions + 16 * 2 + 8, -11.0f);
  m.set_f32(light + 0x10, 0.5f);
  invoke(render_project_dynamic_lights);
  // Rounding requests: red, green, blue per vertex.
  ASSERT_EQ(count("round"), 9u);
  // modulate = 1 x (0.05 x (10 - 0)) = 0.5; red 255 x 0.5, green 127.5 x 0.5.
  EXPECT_EQ(bits_f32(words("round", 0)[0]), 127.5f);
  EXPECT_EQ(bits_f32(words("round", 1)[0]), 63.75f);
  EXPECT_EQ(bits_f32(words("round", 3)[0]), 0.0f) << "q = R gives 0 from the formula";
  EXPECT_EQ(bits_f32(words("round", 6)[0]), 0.0f) << "beyond R";
  EXPECT_EQ(m.u32(kCountLightVertexes), 3u);
  EXPECT_EQ(m.u32(kCountLightIndexes), 3u);
  EXPECT_EQ(m.u32(kCountIndexPasses), 3u);
}

TEST_F(DynamicLightTest, LightsOutsideTheSquareOrWithoutTheirBitCostNothing) {
  m.set_f32(light + 0x20, -100.0f);  // every s below 0
  invoke(render_project_dynamic_lights);
  EXPECT_EQ(count("glDrawElements"), 0u);
  EXPECT_EQ(count("bind"), 0u);
  m.set_f32(light + 0x20, 0.0f);
  m.set_u32(batch::kLightBits, 2);
  clear_trace();
  invoke(render_project_dynamic_lights);
  EXPECT_TRUE(trace().empty());
  m.set_u32(batch::kLightBits, 1);
  m.set_u8(light + 0x1c, 4);
  invoke(render_project_dynamic_lights);
  EXPECT_EQ(words("state")[0], 0x824u);
  EXPECT_EQ(words("bind")[0], m.u32(kDlightImage));
}

// Quad emitters.

class QuadEmitterTest : public BackendFixture {};

TEST_F(QuadEmitterTest, FourVertexesMakeTwoTrianglesAndAFlush) {
  const Ptr shader = make_shader(1);
  invoke(render_quad_set_colour, 1.0f, 0.5f, 0.0f, 1.0f);
  invoke(render_quad_batch_start, shader, 0);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) {
    invoke(render_quad_set_texcoord, c[0], c[1]);
    invoke(render_quad_vertex2, c[0] * 10, c[1] * 10);
  }
  EXPECT_EQ(m.u32(batch::kVertexColours + 12), 0xff007fffu);
  EXPECT_EQ(m.f32(batch::kTexcoords + 16 * 3 + 4), 1.0f);
  EXPECT_EQ(m.f32(batch::kPositions + 16 * 3 + 8), 0.0f);
  invoke(render_quad_batch_end);
  EXPECT_EQ(count("iterator"), 1u);
  const u32 expected[] = {0, 1, 2, 2, 1, 3};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(m.u32(batch::kIndexes + 4 * i), expected[i]);
  EXPECT_EQ(m.u32(kCountIndexes), 6u);

  invoke(render_quad_batch_start, shader, 0);
  invoke(render_quad_vertex2, 1.0f, 1.0f);
  invoke(render_quad_vertex2, 1.0f, 1.0f);
  clear_trace();
  invoke(render_quad_batch_end);
  EXPECT_TRUE(trace().empty()) << "two vertexes draw nothing";
}

TEST_F(QuadEmitterTest, StripsSinceTheMark) {
  const Ptr shader = make_shader(1);
  invoke(render_batch_start, shader, 0);
  m.set_u32(batch::kIndexCount, 6);
  m.set_u32(batch::kVertexCount, 4);
  invoke(render_strip_mark);
  const Ptr v = floats({1, 2, 3});
  for (u32 i = 0; i < 5; ++i) invoke(render_quad_vertex3v, v);
  EXPECT_EQ(m.f32(batch::kPositions + 16 * 8 + 8), 3.0f);
  invoke(render_strip_close);
  EXPECT_EQ(m.u32(batch::kIndexCount), 15u);
  const u32 expected[] = {4, 5, 6, 6, 5, 7, 6, 7, 8};
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(m.u32(batch::kIndexes + 4 * (6 + i)), expected[i]);

  invoke(render_strip_mark);
  invoke(render_quad_vertex3, 1.0f, 2.0f, 3.0f);
  invoke(render_quad_vertex3, 1.0f, 2.0f, 3.0f);
  invoke(render_strip_close);
  EXPECT_EQ(m.u32(batch::kVertexCount), 9u) << "the two vertexes since the mark are dropped";
  EXPECT_EQ(m.u32(batch::kIndexCount), 15u);
}

TEST_F(QuadEmitterTest, ColourBytesKeepTheirLowEightBits) {
  plant_f32(kByteScaleF, 255.0f);
  const struct {
    i32 light;
    float r, a;
    u8 red, alpha;
  } cases[] = {{255, 1.0f, 1.0f, 255, 255}, {128, 2.0f, 0.5f, 0, 127}, {128, 0.5f, 0.0f, 64, 0}};
  for (const auto& c : cases) {
    m.set_i32(kIdentityLightByte, c.light);
    invoke(render_quad_set_colour, c.r, 1.0f, 0.0f, c.a);
    EXPECT_EQ(m.u8(kQuadColour), c.red) << c.light << " " << c.r;
    EXPECT_EQ(m.u8(kQuadColour + 1), u8(c.light));
    EXPECT_EQ(m.u8(kQuadColour + 3), c.alpha);
  }
}

}  // namespace
}  // namespace engine::testing
