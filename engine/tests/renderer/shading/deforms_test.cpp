// Waveforms and the vertex deforms.
#include <gtest/gtest.h>

#include <cmath>

#include "shading_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::shading;

class DeformsTest : public ShadingFixture {
 protected:
  Ptr deform(u32 d, i32 kind) {
    m.set_i32(shader + 0xf0, i32(d + 1));
    const Ptr r = shader + 0xf4 + 52 * d;
    m.set_i32(r, kind);
    return r;
  }
  double wave_value(Ptr w) { return invoke(render_wave_value, w); }
};

TEST_F(DeformsTest, WaveValueReadsTheTableItsFormChooses) {
  // Time 0.25, frequency 1, phase 0: x = 256; time 0.5: x = 512.
  const struct {
    i32 form;
    float time;
    double expected;
  } cases[] = {
      {1, 0.25f, 2.0 + 3.0 * double(float(std::sin(256 * 0.00613592315154256)))},
      {2, 0.125f, 2.0 + 3.0 * 0.5},   // triangle at 128
      {3, 0.5f, 2.0 - 3.0},           // square at 512
      {4, 0.5f, 2.0 + 3.0 * 0.5},     // rising at 512
      {5, 0.25f, 2.0 + 3.0 * 0.75},   // falling at 256
      {1, -1.0f / 1024, 2.0 + 3.0 * double(float(std::sin(1023 * 0.00613592315154256)))},  // index -1 wraps to 1023
      {4, 1.0f, 2.0},                 // index 1024 wraps to 0
  };
  for (const auto& c : cases) {
    set_time(c.time);
    EXPECT_EQ(wave_value(wave(c.form, 2, 3, 0, 1)), c.expected) << c.form << " at " << c.time;
  }
  set_time(0.25f);
  wave_value(wave(1, 0, 1, 0, 1));
  EXPECT_EQ(m.i32(kRoundScratch), 256);
}

TEST_F(DeformsTest, WaveIndexRoundsToNearestEven) {
  // x = 2.5 rounds to 2, 3.5 to 4 (rising table: index / 1024).
  set_time(2.5f / 1024);
  EXPECT_EQ(wave_value(wave(4, 0, 1, 0, 1)), 2.0 / 1024);
  set_time(3.5f / 1024);
  EXPECT_EQ(wave_value(wave(4, 0, 1, 0, 1)), 4.0 / 1024);
}

TEST_F(DeformsTest, MarkedParametersComeFromTheEntity) {
  const float marker = bits_f32(kEntityMarker);
  for (i32 form = 1; form <= 5; ++form)
    EXPECT_EQ(wave_value(wave(form, marker, marker, marker, marker)), -double(kMarkerBias)) << form;
  // Bytes: base 20, amplitude 4, phase 16, frequency 0 -> base 2, amplitude 2, phase 0.
  const u8 bytes[4] = {20, 4, 16, 0};
  for (u32 k = 0; k < 4; ++k) m.set_u8(entity + 0xcc + k, bytes[k]);
  set_time(0.25f);
  EXPECT_EQ(wave_value(wave(3, marker, marker, marker, 1)), 2.0 + 2.0 * 1.0);
  EXPECT_EQ(wave_value(wave(3, marker, marker, 0.5f, marker)), 2.0 - 2.0) << "phase 0.5 alone: index 512";
}

TEST_F(DeformsTest, BadFormIsAnEngineError) {
  for (i32 form : {0, 6, 8, -1}) {
    expect_error(0x4fb91c, [&] { wave_value(wave(form, 0, 1, 0, 1)); });
    char expected[64];
    std::snprintf(expected, sizeof expected, "bad form %i %x", form, shader);
    EXPECT_EQ(last_error, expected);
  }
}

TEST_F(DeformsTest, WaveAlongNormalsWithZeroFrequencyMovesEveryVertexAlike) {
  const Ptr d = deform(0, 1);
  m.set_i32(d + 0x10, 4);
  plant_f32s(d + 0x14, {1.5f, 0, 0, 0});  // base 1.5, frequency 0
  set_vertex(0, {1, 2, 3}, {0, 0, 1});
  set_vertex(1, {-4, 5, 6}, {1, 0, 0});
  set_count(2);
  invoke(render_apply_deforms);
  EXPECT_EQ(pos(0), (std::array<float, 3>{1, 2, 4.5f}));
  EXPECT_EQ(pos(1), (std::array<float, 3>{-2.5f, 5, 6}));
}

TEST_F(DeformsTest, WaveAlongNormalsSpreadsThePhaseByPosition) {
  const Ptr d = deform(0, 1);
  m.set_i32(d + 0x10, 4);  // rising: index / 1024
  plant_f32s(d + 0x14, {0, 2, 0, 1});
  m.set_f32(d + 0x24, 1.0f / 1024);  // spread: one entry per unit of x + y + z
  set_time(0);
  set_vertex(0, {100, 50, 6}, {0, 1, 0});
  set_count(1);
  invoke(render_apply_deforms);
  EXPECT_EQ(pos(0), (std::array<float, 3>{100, float(50 + 2 * (156.0 / 1024)), 6}));
}

TEST_F(DeformsTest, RippleUsesTheSineTableWhateverTheRecordHolds) {
  const Ptr d = deform(0, 3);
  m.set_i32(d + 0x10, 99);  // no valid form: must not be read
  plant_f32s(d + 0x28, {0.0f, 2.0f, 1.0f});  // width, height, speed
  plant_f64(0x4d5680, 1.0);
  plant_f32(0x4d60ac, 1.0f);
  m.set_i32(kSceneIntTime, 256);
  set_vertex(0, {0, 0, 0}, {0, 0, 1});
  set_count(1);
  invoke(render_apply_deforms);
  EXPECT_EQ(pos(0)[2], float(2.0 * double(m.f32(kSineTable + 4 * 256))));
}

TEST_F(DeformsTest, DeformsRunInRecordOrderAndUnknownKindsAreSkipped) {
  const Ptr first = deform(0, 1);
  m.set_i32(first + 0x10, 4);
  plant_f32s(first + 0x14, {1, 0, 0, 0});  // + normal
  const Ptr second = deform(1, 16);
  (void)second;
  const Ptr third = deform(2, 4);  // shift by (2, 0, 0) x wave
  plant_f32s(third + 4, {2, 0, 0});
  m.set_i32(third + 0x10, 4);
  plant_f32s(third + 0x14, {0.5f, 0, 0, 0});
  set_vertex(0, {0, 0, 0}, {0, 0, 1});
  set_count(1);
  invoke(render_apply_deforms);
  EXPECT_EQ(pos(0), (std::array<float, 3>{1, 0, 1}));

  for (i32 kind : {0, 16, -1}) {
    m.set_i32(shader + 0xf0, 1);
    m.set_i32(shader + 0xf4, kind);
    invoke(render_apply_deforms);
    EXPECT_EQ(pos(0), (std::array<float, 3>{1, 0, 1})) << kind;
  }
  m.set_i32(shader + 0xf4, 5);
  invoke(render_apply_deforms);
  EXPECT_EQ(flattened, 1);
}

TEST_F(DeformsTest, NoiseNormalsStayUnitLength) {
  const Ptr d = deform(0, 2);
  plant_f32s(d + 0x18, {0.5f, 0, 1.0f});  // amplitude, -, frequency
  for (u32 i = 0; i < 256; ++i) {
    m.set_f32(0x736544 + 4 * i, 0.25f);  // every lattice value
    m.set_u32(0x736944 + 4 * i, i);
  }
  plant_f32(0x4d60a8, 0.1f);
  set_vertex(0, {3, 4, 5}, {0, 0, 1});
  set_count(1);
  invoke(render_apply_deforms);
  const auto n = nrm(0);
  EXPECT_NEAR(n[0], n[1], 1e-6);
  EXPECT_GT(n[2], n[0]);
  EXPECT_NEAR(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2], 1.0, 1e-3);
}

TEST_F(DeformsTest, CameraFacingQuadsKeepTheirCentreAndFaceTheView) {
  m.set_u32(kBackEntity, kWorldEntity);
  plant_f32s(kViewAxis, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  plant_f64(0x4d60c8, 0.5);
  const std::array<float, 3> corners[4] = {{1, 1, 7}, {-1, 1, 7}, {-1, -1, 7}, {1, -1, 7}};
  for (u32 i = 0; i < 4; ++i) set_vertex(i, corners[i]);
  m.set_u32(kBatchColours, 0x01020304);
  set_count(4, 6);
  deform(0, 6);
  invoke(render_apply_deforms);
  ASSERT_EQ(quads.size(), 1u);
  const float r = float(std::sqrt(2.0) * 0.5);
  EXPECT_EQ(quads[0].centre, (std::array<float, 3>{0, 0, 7}));
  EXPECT_EQ(quads[0].left, (std::array<float, 3>{0, r, 0}));
  EXPECT_EQ(quads[0].up, (std::array<float, 3>{0, 0, r}));
  EXPECT_EQ(quads[0].colour, 0x01020304u);
  EXPECT_EQ(m.i32(kBatchVertexCount), 0) << "the counts were reset before rebuilding";

  // A mirrored view turns left round.
  quads.clear();
  for (u32 i = 0; i < 4; ++i) set_vertex(i, corners[i]);
  set_count(4, 6);
  m.set_i32(kViewMirrored, 1);
  invoke(render_apply_deforms);
  EXPECT_EQ(quads.at(0).left, (std::array<float, 3>{0, -r, 0}));
}

TEST_F(DeformsTest, CameraFacingQuadsRefuseBatchesThatAreNotQuads) {
  deform(0, 6);
  set_count(5, 6);
  expect_error(0x4fb988, [&] { invoke(render_apply_deforms); });
  EXPECT_EQ(last_error, "vertexes " + [&] { char b[16]; std::snprintf(b, 16, "%x", shader); return std::string(b); }());
  set_count(4, 5);
  expect_error(0x4fb95c, [&] { invoke(render_apply_deforms); });
  EXPECT_TRUE(quads.empty());
}

TEST_F(DeformsTest, EntityQuadsTurnTheViewIntoTheEntitysSpace) {
  plant_f32s(kViewAxis, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  plant_f32s(kEntityAxis, {0, 1, 0, -1, 0, 0, 0, 0, 1});  // a quarter turn
  const Ptr out = scratch(12);
  invoke(render_vector_to_entity_space, Ptr(kViewAxis + 12), out);
  EXPECT_EQ(f32_at(out, 0), 1.0f);
  EXPECT_EQ(f32_at(out, 1), 0.0f);
  EXPECT_EQ(f32_at(out, 2), 0.0f);
}

TEST_F(DeformsTest, TextStampLaysOneQuadPerCharacterCentredOnTheQuad) {
  plant_f32(0x4d60c0, -999999.0f);
  plant_f64(0x4d60b8, 0.5);
  plant_f64(0x4d60b0, 0.0625);
  plant_f32(0x4d60a0, 0.0625f);
  // A quad in the x-z plane facing -y: width runs along x.
  const std::array<float, 3> corners[4] = {{-2, 0, 0}, {2, 0, 0}, {2, 0, 4}, {-2, 0, 4}};
  for (u32 i = 0; i < 4; ++i) set_vertex(i, corners[i], {0, -1, 0});
  set_count(4, 6);
  plant_text(kDeformTexts + 32, "A B");
  m.set_i32(shader + 0xf0, 1);
  m.set_i32(shader + 0xf4, 9);
  invoke(render_apply_deforms);
  ASSERT_EQ(quads.size(), 2u) << "the space adds no quad";
  // width = (0,-1,0) x (0,0,-1) = (1,0,0), scaled by height 2 x 0.5 = 1.
  EXPECT_EQ(quads[0].left, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(quads[0].up, (std::array<float, 3>{0, 0, 2}));
  EXPECT_EQ(quads[0].centre, (std::array<float, 3>{2, 0, 2}));
  EXPECT_EQ(quads[1].centre, (std::array<float, 3>{-2, 0, 2}));
  EXPECT_EQ(quads[0].st, (std::array<float, 4>{0.0625f, 0.25f, 0.125f, 0.3125f}));  // row 4, column 1
  EXPECT_EQ(quads[0].colour, 0xffffffffu);
  EXPECT_EQ(m.i32(kBatchVertexCount), 0);
}

TEST_F(DeformsTest, AxialSpritesTurnAboutTheirLongAxis) {
  m.set_u32(kBackEntity, kWorldEntity);
  plant_f32s(kViewAxis, {0, 0, -1, 0, 1, 0, 1, 0, 0});  // looking down
  // Edges of a quad: (0,1) (1,2) (2,3) (3,0) and the diagonals.
  plant_i32s(0x4fb814, {0, 1, 1, 2, 2, 3, 3, 0, 0, 2, 1, 3});
  // A long thin quad along x: short edges (1,2) and (3,0).
  const std::array<float, 3> corners[4] = {{-5, 0, 0}, {5, 0, 0}, {5, 1, 0}, {-5, 1, 0}};
  for (u32 i = 0; i < 4; ++i) set_vertex(i, corners[i]);
  plant_i32s(kBatchIndexes, {0, 1, 2, 0, 2, 3});
  set_count(4, 6);
  invoke(render_deform_axial_sprites);
  // The short edges keep their middles.
  // Edge (1,2) follows in the index list: vertex 1 goes to -minor.
  // minor = (-10,0,0) x (0,0,-1) normalised = (0,-1,0).
  EXPECT_EQ(pos(1), (std::array<float, 3>{5, 1, 0}));
  EXPECT_EQ(pos(2), (std::array<float, 3>{5, 0, 0}));
  // Edge (3,0) does not occur in that order: vertex 3 goes to +minor.
  EXPECT_EQ(pos(3), (std::array<float, 3>{-5, 0, 0}));
  EXPECT_EQ(pos(0), (std::array<float, 3>{-5, 1, 0}));
  EXPECT_EQ(m.i32(kBatchVertexCount), 4);
  EXPECT_TRUE(prints.empty());

  set_count(3, 6);
  invoke(render_deform_axial_sprites);
  ASSERT_EQ(prints.size(), 2u) << "both faults are reported and the quads processed anyway";
  EXPECT_EQ(prints[0].level, 3);
  EXPECT_EQ(prints[0].format, 0x4fb988u);
  EXPECT_EQ(prints[1].format, 0x4fb95cu);
}

}  // namespace
}  // namespace engine::testing
