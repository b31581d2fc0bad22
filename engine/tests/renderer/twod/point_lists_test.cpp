// Per-frame point lists: beginning and filling them, queueing them with
// every view, and drawing them as fading strips.
#include "twod_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::twod;
namespace batch = renderer::backend::batch;
using List = PointListSurface;

Ptr list_at(u32 i) { return kPointListTable + List::size * i; }

class PointListTest : public TwoDFixture {
 protected:
  PointListTest() {
    plant_f32(kZeroF, 0.0f);
    plant_f32(kOneF, 1.0f);
    plant_text(kPointListNoShaderText, "list without a shader");
    m.set_i32(kFrameCounter, 7);
    m.set_i32(kPointListFrame, 0);
    m.set_i32(kPointListCount, 0);
  }
  void add(float birth, float x = 0.0f) {
    invoke(render_add_list_point, floats({x, 1, 2}), floats({x, 3, 4}), birth);
  }
  // The list drawn into an empty batch; returns the vertex colours' red bytes.
  std::vector<u32> draw(Ptr list) {
    m.set_u32(batch::kVertexCount, 0);
    m.set_u32(batch::kIndexCount, 0);
    invoke(render_tess_point_list, list);
    std::vector<u32> reds;
    for (u32 v = 0; v < m.u32(batch::kVertexCount); ++v) reds.push_back(m.u8(batch::kVertexColours + 4 * v));
    return reds;
  }
};

TEST_F(PointListTest, ListsAreTakenInOrderWithinAFrameAndAgainFromTheStartInTheNext) {
  invoke(render_begin_point_list, 100.0f, 50.0f, 3);
  invoke(render_begin_point_list, 200.0f, 60.0f, 4);
  EXPECT_EQ(m.i32(kPointListCount), 2);
  EXPECT_EQ(get(m, list_at(1), List::shader_handle), 4);
  EXPECT_EQ(get(m, list_at(1), List::kind), 13);
  EXPECT_EQ(get(m, list_at(1), List::time), 200.0f);
  EXPECT_EQ(get(m, list_at(1), List::lifetime), 60.0f);
  m.set_i32(kFrameCounter, 8);
  invoke(render_begin_point_list, 300.0f, 70.0f, 5);
  EXPECT_EQ(m.i32(kPointListCount), 1);
  EXPECT_EQ(get(m, list_at(0), List::shader_handle), 5);
  EXPECT_EQ(m.i32(kPointListFrame), 8);
  EXPECT_TRUE(prints.empty());
}

TEST_F(PointListTest, AtMost32ListsAFrameAnd1024PointsAList) {
  for (i32 i = 0; i < 33; ++i) invoke(render_begin_point_list, 0.0f, 1.0f, i);
  EXPECT_EQ(m.i32(kPointListCount), 32);
  EXPECT_EQ(get(m, list_at(31), List::shader_handle), 31);
  for (u32 i = 0; i < 1025; ++i) add(float(i), float(i));
  const Ptr last = list_at(31);
  EXPECT_EQ(get(m, last, List::point_count), 1024);
  const Ptr point = last + kPointsOffset + kPointSize * 1023;
  EXPECT_EQ(m.f32(point), 1023.0f);
  EXPECT_EQ(m.f32(point + 16), 3.0f);
  EXPECT_EQ(m.f32(point + 24), 1023.0f);
}

TEST_F(PointListTest, ANegativeShaderWithALifetimeIsReportedButMade) {
  invoke(render_begin_point_list, 0.0f, 5.0f, -1);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].level, 1);
  EXPECT_EQ(prints[0].format, kPointListNoShaderText);
  invoke(render_begin_point_list, 0.0f, 0.0f, -1);
  EXPECT_EQ(prints.size(), 1u);
  EXPECT_EQ(m.i32(kPointListCount), 2);
}

TEST_F(PointListTest, QueueingAdvancesTheListTimeByTheSceneTime) {
  shaders[3] = make_shader(1);
  invoke(render_begin_point_list, 100.0f, 50.0f, 3);
  add(100.0f);
  invoke(render_begin_point_list, 100.0f, 50.0f, 3);  // empty: not queued
  m.set_i32(kSceneTimeMs, 5000);
  invoke(render_add_point_list_surfaces);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].surface, list_at(0));
  EXPECT_EQ(queued[0].shader, shaders[3]);
  EXPECT_EQ(queued[0].fog, 0);
  EXPECT_EQ(m.i32(kCurrentEntity), 1022);
  EXPECT_EQ(m.i32(kCurrentEntityKey), 1022 << 12);
  EXPECT_EQ(get(m, list_at(0), List::time), 100.0f);
  EXPECT_EQ(get(m, list_at(0), List::time_stamp), 5000);
  m.set_i32(kSceneTimeMs, 5016);
  invoke(render_add_point_list_surfaces);
  EXPECT_EQ(get(m, list_at(0), List::time), 116.0f);
  EXPECT_EQ(queued.size(), 2u);
}

TEST_F(PointListTest, PointsFadeWithAgeAndTheTextureRunsAlongTheRibbon) {
  invoke(render_begin_point_list, 1000.0f, 1000.0f, 1);
  add(250.0f);
  add(500.0f);
  add(1000.0f);
  // Fades 0.25, 0.5 and 1: red bytes 63, 127, 255, two vertexes a point.
  EXPECT_EQ(draw(list_at(0)), (std::vector<u32>{63, 63, 127, 127, 255, 255}));
  EXPECT_EQ(m.u32(batch::kIndexCount), 12u);
  for (u32 v = 0; v < 6; ++v) {
    EXPECT_FLOAT_EQ(m.f32(batch::kTexcoords + 16 * v), float(v / 2) / 3.0f) << v;
    EXPECT_EQ(m.f32(batch::kTexcoords + 16 * v + 4), v % 2 == 0 ? 1.0f : 0.0f) << v;
  }
  EXPECT_EQ(m.f32(batch::kPositions + 16 + 4), 3.0f);  // edge b of the first point
  EXPECT_EQ(room_checks.back(), std::make_pair(6, 18));
}

TEST_F(PointListTest, FadedAndUnbornPointsAreSkippedAndANewestOneEmptiesTheList) {
  const struct {
    const char* what;
    float lifetime;
    std::vector<float> births;
    std::vector<u32> reds;
    i32 count_after;
  } cases[] = {
      {"a faded point between live ones leaves no gap", 1024, {488, -100, 1000}, {127, 127, 255, 255}, 3},
      {"a point at exactly its lifetime is faded", 1024, {488, -24}, {}, 0},
      {"the newest point born later empties the list", 1024, {488, 744, 1200}, {127, 127, 191, 191}, 0},
      {"one live point draws nothing", 1024, {1000}, {}, 1},
      {"a zero lifetime empties the list", 0, {1000, 1000}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.set_i32(kFrameCounter, m.i32(kFrameCounter) + 1);  // each case in entry 0
    invoke(render_begin_point_list, 1000.0f, c.lifetime, 1);
    for (float birth : c.births) add(birth);
    EXPECT_EQ(draw(list_at(0)), c.reds);
    EXPECT_EQ(get(m, list_at(0), List::point_count), c.count_after);
  }
}

TEST_F(PointListTest, ANullListDrawsNothing) {
  invoke(render_tess_point_list, Ptr(0));
  EXPECT_TRUE(room_checks.empty());
}

}  // namespace
}  // namespace engine::testing
