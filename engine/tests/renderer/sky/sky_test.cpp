// Sky clipping, box vertexes, cloud tables and the sky's stage iterator.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/renderer/gl_functions.h"
#include "engine/renderer/sky/sky.h"
#include "engine/tests/renderer/shading/shading_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::sky;
namespace sh = renderer::shading;

class SkyTest : public ShadingFixture {
 protected:
  SkyTest() {
    // Side a: s, t and depth codes; side 0 looks along +x, side 1 along -x.
    plant_i32s(kVecToSt, {2, 3, 1, -2, 3, -1, 1, 3, 2, -1, 3, -2, 1, 2, 3, 1, -2, -3});
    plant_i32s(kStToVec, {3, 1, 2, -3, -1, 2, 1, 3, 2, -1, -3, 2, 1, 2, 3, 1, -2, -3});
    plant_i32s(kSideImageOrder, {3, 2, 1, 0, 4, 5});
    plant_f64(0x4d5708, 0.0);   // front threshold
    plant_f64(0x4d5710, 0.0);   // back threshold
    plant_f64(0x4d5680, 0.001);  // least depth
    plant_f32(0x4d5718, 4.0f);   // grid scale
    plant_f32(0x4d5ed8, 0.25f);  // grid step
    plant_f64(0x4d6090, 1.0);    // box scale
    plant_f32(kTcMin, 0.0f);
    plant_f32(kTcMax, 1.0f);
    plant_text(0x4fb7c4, "too many points");
    plant_text(0x4fb7e4, "too many cloud vertexes");
    for (u32 row = 0; row < renderer::kGlFunctionCount; ++row)
      m.set_u32(renderer::kGlFunctions[row].call_pointer, kDriverBase + 16 * row);
  }
  void triangle(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    set_vertex(0, a);
    set_vertex(1, b);
    set_vertex(2, c);
    plant_i32s(sh::kBatchIndexes, {0, 1, 2});
    set_count(3, 3);
  }
  float bound(Address array, u32 side) const { return m.f32(array + 4 * side); }
  std::vector<std::string> gl_names() const {
    std::vector<std::string> names;
    for (const auto& call : driver_calls) names.push_back(renderer::kGlFunctions[call.function].name);
    return names;
  }
};

TEST_F(SkyTest, AnEmptyBatchLeavesEverySideUncovered) {
  set_count(0, 0);
  invoke(render_sky_clip_batch, Ptr(sh::kBatchIndexes));
  for (u32 a = 0; a < 6; ++a) {
    EXPECT_EQ(bound(kSMin, a), 9999.0f);
    EXPECT_EQ(bound(kTMin, a), 9999.0f);
    EXPECT_EQ(bound(kSMax, a), -9999.0f);
    EXPECT_EQ(bound(kTMax, a), -9999.0f);
  }
}

TEST_F(SkyTest, TrianglesWidenTheSideTheyFace) {
  plant_f32s(kClipNormals, {0, 1, 0});  // one plane through y = 0; the others classify every point as on them
  plant_f32s(sh::kViewOrigin, {100, 0, 0});
  triangle({110, -1, 0}, {110, 1, 0}, {110, 0, 1});
  invoke(render_sky_clip_batch, Ptr(sh::kBatchIndexes));
  EXPECT_EQ(bound(kSMin, 0), -0.1f);
  EXPECT_EQ(bound(kSMax, 0), 0.1f);
  EXPECT_EQ(bound(kTMin, 0), 0.0f);
  EXPECT_EQ(bound(kTMax, 0), 0.1f);
  EXPECT_EQ(bound(kSMin, 1), 9999.0f);

  // Behind the viewer: side 1, with s mirrored.
  triangle({90, -1, 0}, {90, 2, 0}, {90, 0, 1});
  invoke(render_sky_clip_batch, Ptr(sh::kBatchIndexes));
  EXPECT_EQ(bound(kSMin, 1), -0.2f);
  EXPECT_EQ(bound(kSMax, 1), 0.1f);
  EXPECT_EQ(bound(kSMin, 0), 9999.0f);
}

TEST_F(SkyTest, TooManyPointsIsAnEngineError) {
  const Ptr points = scratch(64 * 12);
  expect_error(0x4fb7c4, [&] { invoke(render_sky_clip_polygon, 63, points, 0); });
  EXPECT_EQ(last_error, "too many points");
}

TEST_F(SkyTest, BoxVertexesFollowTheSideCodes) {
  m.set_f32(sh::kFarDistance, 100.0f);
  const Ptr out = scratch(12), tc = scratch(8);
  invoke(render_sky_make_vertex, 0.0f, 0.0f, 0, tc, out);
  EXPECT_EQ(f32_at(out, 0), 100.0f);
  EXPECT_EQ(f32_at(out, 1), 0.0f);
  EXPECT_EQ(f32_at(out, 2), 0.0f);
  EXPECT_EQ(f32_at(tc, 0), 0.5f);
  EXPECT_EQ(f32_at(tc, 1), 0.5f);
  invoke(render_sky_make_vertex, 0.5f, -0.25f, 1, tc, out);
  EXPECT_EQ(f32_at(out, 0), -100.0f);
  EXPECT_EQ(f32_at(out, 1), -50.0f);
  EXPECT_EQ(f32_at(out, 2), -25.0f);
  EXPECT_EQ(f32_at(tc, 0), 0.75f);
  EXPECT_EQ(f32_at(tc, 1), 0.625f);
  // Beyond the clamp the coordinate is the bound (t then turned round).
  plant_f32(kTcMin, 0.25f);
  m.set_u32(tc, 0x7777);
  invoke(render_sky_make_vertex, -1.0f, -1.0f, 0, tc, out);
  EXPECT_EQ(f32_at(tc, 0), 0.25f);
  EXPECT_EQ(f32_at(tc, 1), 0.75f);
  m.set_u32(tc, 0x7777);
  invoke(render_sky_make_vertex, -1.0f, -1.0f, 0, Ptr(0), out);
  EXPECT_EQ(m.u32(tc), 0x7777u) << "without an output only the point is written";
}

TEST_F(SkyTest, CloudTablesMeetTheLayerAboveTheViewer) {
  plant_f32(0x4d609c, 0.0f);
  plant_f32(0x4d6098, 0.0f);
  plant_f32(0x4d5794, 0.0f);
  invoke(render_sky_build_cloud_tables, 512.0f);
  EXPECT_EQ(m.f32(sh::kFarDistance), 1024.0f);
  // Side 4 looks up (+z); its centre is straight up: p = sqrt(h^2 z^2) / z^2 = h / z.
  const u32 centre = 81 * 4 + 9 * 4 + 4;
  EXPECT_FLOAT_EQ(m.f32(kCloudDistances + 4 * centre), 0.5f);
  EXPECT_FLOAT_EQ(m.f32(kCloudTexcoords + 8 * centre), float(std::acos(0.0)));
  EXPECT_FLOAT_EQ(m.f32(kCloudTexcoords + 8 * centre + 4), float(std::acos(0.0)));
}

TEST_F(SkyTest, SwitchedOffSkyTouchesNothing) {
  set_variable(sh::kSkyOffCvar, 1);
  set_variable(sh::kSkyNearCvar, 0);
  m.set_f32(kSMin, 5.0f);
  set_count(3, 3);
  invoke(render_sky_stage_iterator);
  EXPECT_EQ(m.f32(kSMin), 5.0f);
  EXPECT_EQ(m.i32(sh::kBatchVertexCount), 3);
  EXPECT_EQ(generic_iterations, 0);
  EXPECT_EQ(m.i32(sh::kSkyDrawn), 0);
}

TEST_F(SkyTest, OuterBoxIsDrawnOnTheCoveredCellsOnly) {
  set_variable(sh::kSkyOffCvar, 0);
  set_variable(sh::kSkyNearCvar, 0);
  plant_f64(0x4d56d0, 0.25);
  plant_f32(0x4d6088, -4.0f);
  plant_f32s(sh::kViewOrigin, {0, 0, 0});
  for (u32 k = 0; k < 6; ++k) m.set_u32(shader + 0x6c + 4 * k, 0x7000 + k);
  m.set_f32(shader + 0x68, 0.0f);  // no clouds
  triangle({10, -1, 0}, {10, 1, 0}, {10, 0, 1});
  invoke(render_sky_stage_iterator);
  // Side 0 covers s -1..1 and t 0..1 of the grid: one strip of three columns.
  const std::vector<std::string> expected = {
      "glDepthRange", "glColor3f",    "glPushMatrix", "glTranslatef", "glBegin",    "glTexCoord2fv",
      "glVertex3fv",  "glTexCoord2fv", "glVertex3fv",  "glTexCoord2fv", "glVertex3fv", "glTexCoord2fv",
      "glVertex3fv",  "glTexCoord2fv", "glVertex3fv",  "glTexCoord2fv", "glVertex3fv", "glEnd",
      "glPopMatrix",  "glDepthRange"};
  EXPECT_EQ(gl_names(), expected);
  EXPECT_EQ(bound_images, (std::vector<Ptr>{0x7003}));
  EXPECT_EQ(applied_state_bits, (std::vector<u32>{0}));
  EXPECT_EQ(generic_iterations, 1);
  EXPECT_EQ(m.i32(sh::kBatchVertexCount), 0) << "no cloud geometry";
  EXPECT_EQ(m.i32(sh::kSkyDrawn), 1);
  EXPECT_EQ(m.f32(kTcMin), 0.00390625f);
  EXPECT_EQ(m.f32(kSMin), -0.25f) << "bounds rounded outward in place";
  EXPECT_EQ(m.f32(kTMax), 0.25f);
  const u32 far = 0x3ff00000;
  EXPECT_EQ(driver_calls.front().arguments.substr(4, 4), std::string(reinterpret_cast<const char*>(&far), 4));
}

TEST_F(SkyTest, CloudLayerAddsVertexesPerStageAndIndexesForTheFirst) {
  set_variable(sh::kSkyOffCvar, 0);
  set_variable(sh::kSkyNearCvar, 1);
  plant_f64(0x4d56d0, 0.25);
  plant_f32(0x4d6088, -4.0f);
  m.set_f32(shader + 0x68, 128.0f);
  const Ptr stages = scratch(32);
  plant_i32s(stages, {0x100, 0x200, 0});
  m.set_u32(sh::kBatchStages, stages);
  triangle({10, -1, 0}, {10, 1, 0}, {10, 0, 1});
  invoke(render_sky_stage_iterator);
  EXPECT_TRUE(bound_images.empty()) << "no outer box";
  // 3 x 2 grid points per stage; two cells of six indexes from stage 0 only.
  EXPECT_EQ(m.i32(sh::kBatchVertexCount), 12);
  EXPECT_EQ(m.i32(sh::kBatchIndexCount), 12);
  std::vector<i32> indexes;
  for (u32 i = 0; i < 12; ++i) indexes.push_back(m.i32(sh::kBatchIndexes + 4 * i));
  EXPECT_EQ(indexes, (std::vector<i32>{0, 3, 1, 3, 4, 1, 1, 4, 2, 4, 5, 2}));
  EXPECT_EQ(generic_iterations, 1);
}

TEST_F(SkyTest, TooManyCloudVertexesIsAnEngineError) {
  plant_f64(0x4d56d0, 0.25);
  plant_f32(0x4d6088, -4.0f);
  for (u32 a = 0; a < 6; ++a) {
    m.set_f32(kSMin + 4 * a, -1);
    m.set_f32(kTMin + 4 * a, -1);
    m.set_f32(kSMax + 4 * a, 1);
    m.set_f32(kTMax + 4 * a, 1);
  }
  set_count(0, 0);
  invoke(render_sky_fill_cloud_box, shader, 0);
  EXPECT_EQ(m.i32(sh::kBatchVertexCount), 5 * 81) << "side 5 is never filled";
  invoke(render_sky_fill_cloud_box, shader, 1);
  EXPECT_EQ(m.i32(sh::kBatchVertexCount), 10 * 81);
  expect_error(0x4fb7e4, [&] { invoke(render_sky_fill_cloud_box, shader, 2); });
  EXPECT_EQ(last_error, "too many cloud vertexes");
}

}  // namespace
}  // namespace engine::testing
