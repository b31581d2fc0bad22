// Tags, bounds, radius and definition handles of loaded models.
#include <gtest/gtest.h>

#include <cmath>

#include "models_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::models;

class ModelQueriesTest : public ModelsFixture {
 protected:
  ModelQueriesTest() {
    plant_f64(0x4d5390, 1.0);
    plant_f32(0x4d53dc, 2.0f);
    plant_f32(0x4d5338, 0.0f);
  }
  std::vector<float> orientation(i32 handle, i32 start, i32 end, float fraction, const std::string& tag) {
    const Ptr out = scratch(48);
    for (u32 i = 0; i < 12; ++i) m.set_f32(out + 4 * i, 99.0f);
    invoke(render_model_lerp_tag, out, handle, start, end, fraction, text(tag));
    std::vector<float> v;
    for (u32 i = 0; i < 12; ++i) v.push_back(m.f32(out + 4 * i));
    return v;
  }
  std::pair<std::vector<float>, std::vector<float>> bounds(i32 handle) {
    const Ptr mins = scratch(12), maxs = scratch(12);
    invoke(render_model_bounds, handle, mins, maxs);
    return {{m.f32(mins), m.f32(mins + 4), m.f32(mins + 8)}, {m.f32(maxs), m.f32(maxs + 4), m.f32(maxs + 8)}};
  }
  const std::vector<float> kIdentity{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
};

TEST_F(ModelQueriesTest, ModelsWithoutDataAnswerEmpty) {
  for (const i32 handle : {0, -3, 5}) {
    SCOPED_TRACE(handle);
    const auto [mins, maxs] = bounds(handle);
    EXPECT_EQ(mins, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(maxs, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(invoke(render_model_radius, handle), 0.0f);
    EXPECT_EQ(invoke(render_model_definition_handle, handle), -1);
    EXPECT_EQ(orientation(handle, 0, 0, 0.5f, "tag"), kIdentity);
  }
}

TEST_F(ModelQueriesTest, MeshBoundsAndRadiusComeFromFrameZerosBox) {
  MeshSpec spec;
  spec.frames = {{-1, -2, -3, 1, 2, 3}, {-9, -9, -9, 9, 9, 9}};
  files["a.md3"] = write_mesh(spec);
  const i32 a = load("a.md3");
  const auto [mins, maxs] = bounds(a);
  EXPECT_EQ(mins, (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(maxs, (std::vector<float>{1, 2, 3}));
  EXPECT_FLOAT_EQ(invoke(render_model_radius, a), std::sqrt(14.0f));
}

TEST_F(ModelQueriesTest, WorldSubmodelBoxWinsOverTheKind) {
  const Ptr world_model = invoke(render_model_alloc);
  const Ptr box = floats({-1, -1, -1, 2, 3, 6});
  m.set_u32(world_model + 0x4c, box);
  m.set_i32(world_model + 0x40, kShaderModel);
  m.set_u8(world_model, '*');
  const auto [mins, maxs] = bounds(1);
  EXPECT_EQ(maxs, (std::vector<float>{2, 3, 6}));
  EXPECT_FLOAT_EQ(invoke(render_model_radius, 1), 7.0f);
}

TEST_F(ModelQueriesTest, ShaderModelExtentsUseScaleAndFactor) {
  const Ptr body = scratch(24);
  m.set_f32(body + 0x00, 1.0f);
  m.set_f32(body + 0x04, 2.0f);
  m.set_f32(body + 0x10, 2.0f);  // A = 1 x 2 x 2 = 4, B = 8
  shader_bodies["flat.shd"] = body;
  ASSERT_EQ(load("flat.shd"), 1);
  const auto [mins, maxs] = bounds(1);
  EXPECT_EQ(mins, (std::vector<float>{-4, -8, 0}));
  EXPECT_EQ(maxs, (std::vector<float>{4, 8, 0}));
  EXPECT_EQ(invoke(render_model_radius, 1), 8.0f);
}

TEST_F(ModelQueriesTest, TagsBlendBetweenFramesAndClampTheFrame) {
  MeshSpec spec;
  spec.frames = {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}};
  spec.tags = {{{"tag_a", {0, 0, 0}}, {"tag_b", {2, 4, 6}, {2, 0, 0, 0, 3, 0, 0, 0, 4}}},
               {{"tag_a", {10, 20, 30}}, {"tag_c", {1, 1, 1}}}};
  files["t.md3"] = write_mesh(spec);
  const i32 t = load("t.md3");
  const auto a = orientation(t, 0, 1, 0.25f, "tag_a");
  EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + 3), (std::vector<float>{2.5f, 5, 7.5f}));
  EXPECT_EQ(std::vector<float>(a.begin() + 3, a.end()), std::vector<float>(kIdentity.begin() + 3, kIdentity.end()));
  EXPECT_EQ(orientation(t, 7, 7, 0.0f, "tag_a")[0], 10.0f) << "beyond the last frame is the last frame";
  const auto b = orientation(t, 0, 0, 0.0f, "tag_b");
  EXPECT_EQ(b, (std::vector<float>{2, 4, 6, 1, 0, 0, 0, 1, 0, 0, 0, 1})) << "axes normalised";
  EXPECT_EQ(orientation(t, 0, 1, 0.5f, "tag_b"), kIdentity) << "missing in the end frame";
}

TEST_F(ModelQueriesTest, DefinitionModelsAskTheModelSystem) {
  definitions["d.def"] = 6;
  ASSERT_EQ(load("d.def"), 1);
  EXPECT_EQ(invoke(render_model_definition_handle, 1), 6);
}

TEST_F(ModelQueriesTest, WeightedMeshesHaveABoxButNoTags) {
  files["w.md3"] = write_weighted({});
  const i32 w = load("w.md3");
  const auto [mins, maxs] = bounds(w);
  EXPECT_EQ(maxs, (std::vector<float>{2, 2, 2}));
  EXPECT_EQ(orientation(w, 0, 0, 0, "x"), kIdentity);
}

TEST_F(ModelQueriesTest, SharedReturnsRestoreRegistersAndFrame) {
  // The tag query's epilogue pops edi, esi, ebp, ebx, then returns.
  const u32 esp = m.esp;
  for (const u32 v : {0x2222u, 0xebebu, 0x5151u, 0xd1d1u}) m.push32(v);  // ebx first pushed
  m.push32(0xdead);  // nothing: the pops start here after the entry's own return slot
  m.esp += 4;
  cpu::dispatch(m, 0x47534d);
  EXPECT_EQ(m.edi, 0xd1d1u);
  EXPECT_EQ(m.esi, 0x5151u);
  EXPECT_EQ(m.ebp, 0xebebu);
  EXPECT_EQ(m.ebx, 0x2222u);
  EXPECT_EQ(m.esp, esp + 4);
  m.esp = esp;
  const u32 before = m.esp;
  m.esp -= 0x8b74;
  cpu::dispatch(m, 0x474e4f);
  EXPECT_EQ(m.esp, before) << "the decoder's frame and its return address go";
}

}  // namespace
}  // namespace engine::testing
