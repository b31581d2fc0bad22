// The shared rounding, the specular alpha and the diffuse vertex colours.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shading_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::shading;

class ShadingLightingTest : public ShadingFixture {};

TEST_F(ShadingLightingTest, RoundingFollowsTheRoundingModeAndKeepsItsCell) {
  const struct {
    float value;
    i32 expected;
  } cases[] = {{2.5f, 2}, {3.5f, 4}, {-1.5f, -2}, {-2.5f, -2}, {0.49999997f, 0}, {3.0e9f, i32(0x80000000)},
               {std::numeric_limits<float>::quiet_NaN(), i32(0x80000000)}, {-2147483648.0f, i32(0x80000000)}};
  for (const auto& c : cases) {
    EXPECT_EQ(invoke(render_round_float_to_int, c.value), c.expected) << c.value;
    EXPECT_EQ(m.i32(kRoundScratch), c.expected);
  }
  m.x87_control = 0x0f7f;  // truncation
  EXPECT_EQ(invoke(render_round_float_to_int, -2.7f), -2);
  m.x87_control = 0x077f;  // downward
  EXPECT_EQ(invoke(render_round_float_to_int, 2.7f), 2);
  EXPECT_EQ(invoke(render_round_float_to_int, -2.2f), -3);
}

TEST_F(ShadingLightingTest, SpecularAlphaGrowsTowardTheReflectionAndStopsAtTheCap) {
  // A light straight above each vertex reflects straight up.
  const Ptr light = floats({0, 0, 10});
  for (u32 i = 0; i < 4; ++i) set_vertex(i, {0, 0, 0});
  set_count(4);
  for (u32 i = 0; i < 4; ++i) m.set_u32(kStageColours + 4 * i, 0x11223344);
  // Vertex 0's viewer is above (l close to 1); vertex 1's below (l < 0).
  plant_f32s(kOrientationViewOrigin, {0, 0, 5});
  invoke(render_alpha_from_specular, kStageColours, 255.0f, light);
  const u8 straight = m.u8(kStageColours + 3);
  EXPECT_GE(straight, 250);
  EXPECT_LE(straight, 255);
  EXPECT_EQ(m.u32(kStageColours) & 0xffffff, 0x223344u) << "only alpha is written";

  plant_f32s(kOrientationViewOrigin, {0, 0, -5});
  invoke(render_alpha_from_specular, kStageColours, 255.0f, light);
  EXPECT_EQ(m.u8(kStageColours + 3), 0);

  // A viewer at 60 degrees from the reflection: l = 0.5, l^4 = 1/16.
  plant_f32s(kOrientationViewOrigin, {std::sqrt(3.0f), 0, 1});
  invoke(render_alpha_from_specular, kStageColours, 200.0f, light);
  EXPECT_EQ(m.u8(kStageColours + 3), 12);
  // Never above the truncated maximum.
  plant_f32s(kOrientationViewOrigin, {0, 0, 5});
  invoke(render_alpha_from_specular, kStageColours, 99.9f, light);
  EXPECT_LE(m.u8(kStageColours + 3), 99);
  EXPECT_GE(m.u8(kStageColours + 3), 97);
}

TEST_F(ShadingLightingTest, SpecularWithNoVertexesWritesNothing) {
  set_count(0);
  m.set_u32(kStageColours, 0xaabbccdd);
  invoke(render_alpha_from_specular, kStageColours, 255.0f, floats({0, 0, 1}));
  EXPECT_EQ(m.u32(kStageColours), 0xaabbccddu);
}

TEST_F(ShadingLightingTest, DiffuseColoursMixAmbientAndDirectedLight) {
  plant_f32s(entity + 0x178, {0, 0, 1});
  plant_f32s(entity + 0x184, {200, 10, 0.5f});
  plant_u32(entity + 0x190, 0x80405060);
  plant_f32s(entity + 0x194, {100, 20, 2});
  set_vertex(0, {0, 0, 0}, {0, 0, 1});      // fully lit
  set_vertex(1, {0, 0, 0}, {0, 0, -1});     // facing away
  set_vertex(2, {0, 0, 0}, {1, 0, 0});      // edge on: d = 0
  set_vertex(3, {0, 0, 0}, {0, 0.6f, 0.8f});  // d = 0.8
  set_count(4);
  invoke(render_colour_from_diffuse_light, kStageColours);
  // 200 + 100 = 300 is held at 255; 10 + 20 = 30; 0.5 + 2 = 2.5 rounds to even.
  EXPECT_EQ(m.u32(kStageColours), 0xff021effu);
  EXPECT_EQ(m.u32(kStageColours + 4), 0x80405060u);
  EXPECT_EQ(m.u32(kStageColours + 8), 0x80405060u);
  // 200 + 80 = 280 -> 255; 10 + 16 = 26; 0.5 + 1.6 = 2.1 -> 2.
  EXPECT_EQ(m.u32(kStageColours + 12), 0xff021affu);
  EXPECT_EQ(m.i32(kRoundScratch), 2);
}

}  // namespace
}  // namespace engine::testing
