// Colour, alpha and texture-coordinate generators and modifiers, and fog.
#include <gtest/gtest.h>

#include <cmath>

#include "shading_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::shading;

class GeneratorsTest : public ShadingFixture {
 protected:
  u32 colour(u32 i) const { return m.u32(kStageColours + 4 * i); }
  void fill_colours(u32 n, u32 word) {
    for (u32 i = 0; i < n; ++i) m.set_u32(kStageColours + 4 * i, word);
  }
  Ptr st = kStageTexcoords[0];
  void set_st(u32 i, float s, float t) {
    m.set_f32(st + 8 * i, s);
    m.set_f32(st + 8 * i + 4, t);
  }
  std::pair<float, float> st_at(u32 i) const { return {m.f32(st + 8 * i), m.f32(st + 8 * i + 4)}; }
};

TEST_F(GeneratorsTest, EntityColoursAndTheirInverse) {
  const u8 rgba[4] = {10, 20, 30, 255};
  for (u32 k = 0; k < 4; ++k) m.set_u8(entity + 0xb8 + k, rgba[k]);
  plant_f32(kLightScale, 1.0f);
  set_count(2);
  invoke(render_colour_from_entity, kStageColours);
  EXPECT_EQ(colour(0), 0xff1e140au);
  EXPECT_EQ(colour(1), 0xff1e140au);
  invoke(render_colour_from_entity_inverted, kStageColours);
  EXPECT_EQ(colour(1), 0x00e1ebf5u);
  // The scale applies to the packed word, not channel by channel.
  for (u32 k = 0; k < 4; ++k) m.set_u8(entity + 0xb8 + k, u8(k == 0 ? 100 : 0));
  plant_f32(kLightScale, 2.0f);
  invoke(render_colour_from_entity, kStageColours);
  EXPECT_EQ(colour(0), 200u);

  m.set_u32(kBackEntity, 0);
  fill_colours(2, 0x12345678);
  invoke(render_colour_from_entity, kStageColours);
  invoke(render_alpha_from_entity, kStageColours);
  invoke(render_alpha_from_entity_b, kStageColours);
  EXPECT_EQ(colour(0), 0x12345678u) << "no entity, no change";
}

TEST_F(GeneratorsTest, ConstantsFillEveryVertex) {
  set_count(3);
  invoke(render_colour_constant, kStageColours, floats({bits_f32(0x01020304)}));
  EXPECT_EQ(colour(2), 0x01020304u);
  invoke(render_alpha_constant, kStageColours, 0x1ff);
  EXPECT_EQ(colour(2), 0xff020304u);
  set_count(0);
  invoke(render_alpha_constant, kStageColours, 0);
  EXPECT_EQ(colour(0), 0xff020304u);
}

TEST_F(GeneratorsTest, ViewAnglesSetTheAlpha) {
  plant_f32s(kEntityViewOrigin, {0, 0, 10});
  set_vertex(0, {0, 0, 0}, {0, 0, 1});   // at the viewer
  set_vertex(1, {0, 0, 0}, {0, 0, -1});  // away
  set_vertex(2, {0, 0, 0}, {1, 0, 0});   // at right angles
  set_count(3);
  invoke(render_alpha_from_view_facing, kStageColours, 0.0f, 1.0f);
  EXPECT_GE(m.u8(kStageColours + 3), 254);
  EXPECT_EQ(m.u8(kStageColours + 7), 0);
  EXPECT_EQ(m.u8(kStageColours + 11), 0);
  invoke(render_alpha_from_view_grazing, kStageColours, 0.0f, 1.0f);
  EXPECT_LE(m.u8(kStageColours + 3), 1);
  EXPECT_EQ(m.u8(kStageColours + 7), 255) << "e = 2, t = 4, w = 3: t - w = 1";
  EXPECT_EQ(m.u8(kStageColours + 11), 255);
  // Products beyond a byte keep their low byte.
  invoke(render_alpha_from_view_facing, kStageColours, 0.0f, 2.0f);
  EXPECT_GE(m.u8(kStageColours + 3), 253);  // 509 or 510
  EXPECT_LE(m.u8(kStageColours + 3), 254);
}

TEST_F(GeneratorsTest, WaveColours) {
  set_count(2);
  plant_f32(kLightScale, 0.5f);
  set_time(0);
  // Square at index 0 is 1: 1 x light scale 0.5.
  const Ptr rgb = scratch(4);
  m.set_u32(rgb, 0x000080ff);  // r 255, g 128, b 0
  invoke(render_colour_from_wave, wave(3, 0, 1, 0, 1), kStageColours, rgb);
  EXPECT_EQ(colour(1), 0xff00407fu);
  invoke(render_colour_from_wave, wave(3, 0, 1, 0, 1), kStageColours, Ptr(0));
  EXPECT_EQ(colour(0), 0xff808080u) << "grey 127.5 rounds to even 128";
  EXPECT_EQ(m.i32(kRoundScratch), 128);
  // Clamped to 0 and 1.
  invoke(render_colour_from_wave, wave(3, -5, 1, 0, 1), kStageColours, Ptr(0));
  EXPECT_EQ(colour(0), 0xff000000u);
  invoke(render_colour_from_wave, wave(3, 5, 1, 0, 1), kStageColours, Ptr(0));
  EXPECT_EQ(colour(0), 0xffffffffu);
}

TEST_F(GeneratorsTest, WaveAlpha) {
  set_count(2);
  fill_colours(2, 0x00112233);
  const struct {
    float base;
    u8 alpha;
  } cases[] = {{0.3f, 76}, {2.0f, 255}, {-1.0f, 0}};
  for (const auto& c : cases) {
    invoke(render_alpha_from_wave, wave(4, c.base, 0, 0, 0), kStageColours);
    EXPECT_EQ(colour(1), 0x00112233u | u32(c.alpha) << 24) << c.base;
  }
}

TEST_F(GeneratorsTest, FogFactorsScaleColours) {
  set_count(2);
  plant_f32s(kFogFactors, {0.0f, 0.25f});
  const struct {
    Address routine;
    u32 first, second;
  } cases[] = {{0x494730, 0x80808080, 0x60606060},   // all four bytes
               {0x4947d0, 0x80808080, 0x80606060},   // red, green, blue
               {0x494850, 0x80808080, 0x60808080}};  // alpha
  for (const auto& c : cases) {
    fill_colours(2, 0x80808080);
    invoke_at<Cdecl, void>(c.routine, kStageColours);
    EXPECT_EQ(colour(0), c.first);
    EXPECT_EQ(colour(1), c.second);
  }
  m.set_u32(kBatchFog, 9999);
  m.set_u32(kGlobalFog + 0x1c, 0x00332211);
  invoke(render_colour_from_fog, kStageColours);
  EXPECT_EQ(colour(0), 0x00332211u);
  EXPECT_EQ(colour(1), 0x3f332211u);
}

TEST_F(GeneratorsTest, GlobalFogFactorsGrowWithDistanceToOne) {
  plant_f32(kGlobalFogDensity, 0.01f);
  plant_f32s(kEntityViewOrigin, {0, 0, 0});
  set_vertex(0, {0, 0, 50});
  set_vertex(1, {0, 300, 0});
  set_count(2);
  m.set_u32(kBatchFog, 9999);
  invoke(render_compute_fog_factors);
  EXPECT_NEAR(m.f32(kFogFactors), 0.5, 0.002);
  EXPECT_NEAR(m.f32(kFogFactors + 4), 1.0, 1e-6);
}

TEST_F(GeneratorsTest, WorldFogFactorsNeedDepthUnderThePlane) {
  const Ptr world = scratch(0xc0), fogs = scratch(2 * 92);
  m.set_u32(kWorldRecord, world);
  m.set_u32(world + 0xb8, fogs);
  const Ptr fog = fogs + 92;
  plant_f32s(fog + 0x48, {0, 0, -1});  // inside below z = 0
  m.set_f32(fog + 0x54, 0.0f);
  plant_f32s(kEntityAxis, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  plant_f32s(kEntityViewOrigin, {0, 0, -10});  // eye 10 deep
  plant_f32(kHalfF, 0.001f);                   // depth factor
  set_vertex(0, {0, 0, 5});                    // above the surface: no fog
  set_vertex(1, {0, 0, -10});                  // at the eye's depth, at the eye
  set_vertex(2, {0, 0, 0});                    // on the plane: inside
  set_count(3);
  m.set_u32(kBatchFog, 1);
  invoke(render_compute_fog_factors);
  EXPECT_EQ(m.f32(kFogFactors), 0.0f);
  EXPECT_EQ(m.f32(kFogFactors + 4), 0.0f) << "no distance";
  EXPECT_NEAR(m.f32(kFogFactors + 8), 0.001 * 10 * 10, 1e-3);
}

TEST_F(GeneratorsTest, ModifiersApplyInTheirOrder) {
  set_count(1);
  const Ptr doubled = floats({2, 2}), shift = floats({0.5f, 0});
  set_st(0, 0.1f, 0.1f);
  invoke(render_texmod_scale, doubled, st);
  invoke(render_texmod_offset, shift, st);
  EXPECT_EQ(st_at(0), std::make_pair(0.7f, 0.2f));
  set_st(0, 0.1f, 0.1f);
  invoke(render_texmod_offset, shift, st);
  invoke(render_texmod_scale, doubled, st);
  EXPECT_EQ(st_at(0), std::make_pair(1.2f, 0.2f));
}

TEST_F(GeneratorsTest, ScrollAddsTheFractionOfSpeedTimesTime) {
  set_count(1);
  plant_f32(0x4d60f4, 0.01f);
  const struct {
    float speed, time, added;
  } cases[] = {{0.25f, 5, 0.25f}, {0.25f, 4, 0}, {-0.25f, 5, 0.75f}};
  for (const auto& c : cases) {
    set_st(0, 0, 0);
    set_time(c.time);
    invoke(render_texmod_scroll, floats({c.speed, 0}), st);
    EXPECT_EQ(st_at(0).first, c.added) << c.speed << " at " << c.time;
  }
  // Marked speeds come from the entity's parameters.
  m.set_u16(entity + 0xec, 50);
  m.set_u16(entity + 0xee, u16(-25));
  set_st(0, 0, 0);
  set_time(1);
  invoke(render_texmod_scroll, floats({bits_f32(kEntityMarker), bits_f32(kEntityMarker)}), st);
  EXPECT_FLOAT_EQ(st_at(0).first, 0.5f);
  EXPECT_FLOAT_EQ(st_at(0).second, 0.75f);
}

TEST_F(GeneratorsTest, RotationTurnsAboutTheCentre) {
  set_count(1);
  plant_f32(0x4d60f8, 1024.0f / 360.0f);
  plant_f32(0x4d6100, bits_f32(kEntityMarker));
  set_time(1);
  set_st(0, 1, 0.5f);
  invoke(render_texmod_rotate, -90.0f, st);  // k = 256: sin 1, cos 0
  EXPECT_NEAR(st_at(0).first, 0.5, 1e-6);
  EXPECT_NEAR(st_at(0).second, 1.0, 1e-6);
}

TEST_F(GeneratorsTest, TransformAndScaleAboutCentre) {
  set_count(1);
  const Ptr mod = scratch(76);
  plant_f32s(mod + 0x18, {0, 1, 1, 0, 0.25f, 0.5f});  // swap s and t, then translate
  set_st(0, 2, 3);
  invoke(render_texmod_transform, mod, st);
  EXPECT_EQ(st_at(0), std::make_pair(3.25f, 2.5f));
  // A waveform value of 2 halves the distance from 0.5.
  set_st(0, 1.5f, -0.5f);
  invoke(render_texmod_scale_about_centre, wave(4, 2, 0, 0, 0), st);
  EXPECT_EQ(st_at(0), std::make_pair(1.0f, 0.0f));
  invoke(render_texmod_scale_about_centre, wave(4, 1, 0, 0, 0), st);
  EXPECT_EQ(st_at(0), std::make_pair(1.0f, 0.0f));
}

TEST_F(GeneratorsTest, AxesForDirectionChooseTheNearestRecord) {
  const float records[6][9] = {{0, 0, 1, 1, 0, 0, 0, -1, 0},  {0, 0, -1, 1, 0, 0, 0, -1, 0},
                               {1, 0, 0, 0, 1, 0, 0, 0, -1},  {-1, 0, 0, 0, 1, 0, 0, 0, -1},
                               {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, -1}};
  for (u32 r = 0; r < 6; ++r)
    for (u32 k = 0; k < 9; ++k) m.set_f32(0x4fb844 + 36 * r + 4 * k, records[r][k]);
  const Ptr s_axis = scratch(12), t_axis = scratch(12);
  const struct {
    std::array<float, 3> dir;
    u32 record;
  } cases[] = {{{0, 0, 1}, 0}, {{1, 0, 1}, 2} /* x = +1 is tested first */, {{0.6f, 0, 0.8f}, 0},
               {{0.8f, 0, 0.6f}, 2}, {{0, -0.9f, 0.1f}, 5}, {{0, 0, 0}, 0}};
  for (const auto& c : cases) {
    invoke(render_texture_axes_for_direction, floats({c.dir[0], c.dir[1], c.dir[2]}), s_axis, t_axis);
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(f32_at(s_axis, k), records[c.record][3 + k]) << c.record;
      EXPECT_EQ(f32_at(t_axis, k), records[c.record][6 + k]) << c.record;
    }
  }
}

TEST_F(GeneratorsTest, EnvironmentViewOffsetAndAxisProjection) {
  set_vertex(0, {32, 16, 0}, {0, 0, 1});
  set_count(1);
  // Seen from above the reflection points back at the viewer: t near 0.
  plant_f32s(kEntityViewOrigin, {32, 16, 10});
  invoke(render_texcoords_environment, st);
  EXPECT_NEAR(st_at(0).first, 0.5, 1e-3);
  EXPECT_NEAR(st_at(0).second, 0.0, 1e-3);

  plant_f32s(kSceneViewPosition, {1, 0.5f, 9});
  set_st(0, 0, 0);
  invoke(render_texmod_view_offset, floats({2, 3}), st);
  EXPECT_EQ(st_at(0), std::make_pair(2.0f, 1.5f));

  plant_f32s(0x4fb844, {0, 0, 1, 1, 0, 0, 0, -1, 0});
  const Ptr image = scratch(0x50), stage = scratch(0x10);
  m.set_i32(image + 0x48, 64);
  m.set_i32(image + 0x4c, 32);
  m.set_u32(stage + 8, image);
  m.set_u32(shader + 0x194, stage);
  invoke(render_texmod_axis_projection, floats({1, 2}), st);
  EXPECT_EQ(st_at(0), std::make_pair(0.5f, -1.0f));
}

TEST_F(GeneratorsTest, FogCoordinatesAndTheColoursScaledByThem) {
  const Ptr world = scratch(0xc0), fogs = scratch(92);
  m.set_u32(kWorldRecord, world);
  m.set_u32(world + 0xb8, fogs);
  m.set_f32(fogs + 0x20, 0.5f);
  plant_f64(0x4d5f48, 1.0);    // s bias
  plant_f32(0x4d60e0, 1.0f);   // t inside
  plant_f32(0x4d604c, 0.0f);   // t outside
  plant_f64(0x4d56d0, 0.5);
  plant_f64(0x4d60d0, 1.0);
  plant_f32s(kViewAxis, {1, 0, 0});
  set_vertex(0, {4, 0, 0});
  set_count(1);
  m.set_u32(kBatchFog, 0);
  invoke(render_texcoords_fog, st);
  EXPECT_EQ(st_at(0), std::make_pair(1.0f, 1.0f)) << "no surface: every t is the inside value";
  // g = 1 - (1 x (1 - 0.5)) x 1 = 0.5.
  fill_colours(1, 0x80808080);
  invoke(render_alpha_scale_by_fog_coords, kStageColours);
  EXPECT_EQ(colour(0), 0x40808080u);
  invoke(render_rgba_scale_by_fog_coords, kStageColours);
  EXPECT_EQ(colour(0), 0x20404040u);
  invoke(render_rgb_scale_by_fog_coords, kStageColours);
  EXPECT_EQ(colour(0), 0x20202020u);
}

TEST_F(GeneratorsTest, EveryEntryIsInTheDispatchMap) {
  const Address entries[] = {
      0x496210, 0x496230, 0x4963c0, 0x493130, 0x493280, 0x4934c0, 0x493820, 0x493be0, 0x493c50, 0x4935f0,
      0x494010, 0x494050, 0x4940c0, 0x4940f0, 0x494120, 0x494200, 0x4942f0, 0x494330, 0x494370, 0x494480,
      0x4944f0, 0x494548, 0x4945c0, 0x494650, 0x494730, 0x4947d0, 0x494850, 0x4948a0, 0x494910, 0x4949d0,
      0x494d30, 0x4930b0, 0x494fd0, 0x495041, 0x4950a0, 0x495140, 0x495170, 0x4951f0, 0x495240, 0x495330,
      0x495430, 0x495510, 0x495560, 0x495660, 0x495a60, 0x495cf0, 0x496500, 0x4972c0, 0x497380, 0x491e40,
      0x491f20, 0x491f90, 0x492050, 0x492500, 0x492620, 0x4927a0, 0x492c00};
  for (const Address a : entries) EXPECT_NE(m.dispatch_map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine::testing
