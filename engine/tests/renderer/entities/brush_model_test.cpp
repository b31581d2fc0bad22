// Scene entities drawn from the world's sub-models: culled by the
// sub-model's box, lit in the entity's space, queued through the world's
// surface step.
#include "engine/renderer/models/models.h"
#include "surfaces_fixture.h"

namespace brush_doubles {
using namespace guest;
std::vector<Ptr>* records = nullptr;
GUEST_CDECL(0x4740e0, model_record, Ptr, (i32 handle)) { return records->at(u32(handle)); }
}  // namespace brush_doubles

namespace engine::testing {
namespace {

using namespace renderer::world;

class BrushModel : public SurfacesFixture {
 protected:
  BrushModel() {
    brush_doubles::records = &model_records;
    m.dispatch_map.insert(0x4740e0, brush_doubles::guest_0x4740e0);
  }
  // The world model over nothing, sub-model 1 over a face in x = 16 facing
  // +x and a curved patch, inside the box (0..32)^3.
  void load_submodel() {
    WorldMapWriter w;
    const i32 s = w.shader("textures/door");
    std::vector<MapVertex> points(4);
    const float yz[4][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
    for (u32 i = 0; i < 4; ++i) points[i].position = {16, yz[i][0], yz[i][1]};
    w.face(s, points, {0, 1, 2, 0, 2, 3}, {1, 0, 0});
    std::vector<MapVertex> grid(9);
    for (u32 i = 0; i < 9; ++i) grid[i].position = {float(i % 3) * 16, float(i / 3) * 16, 0};
    w.patch(s, 3, 3, grid);
    w.leaf(0, {});
    w.model({-512, -512, -512}, {512, 512, 512}, 0, 0);
    w.model({0, 0, 0}, {32, 32, 32}, 0, 2);
    shader_word("textures/door", 0xb4, 2);
    ASSERT_EQ(load(w), "");
    entity = scratch(424);
    m.set_i32(entity + 8, 1);
    m.set_u32(renderer::kCurrentEntity, entity);
    m.set_u32(renderer::kEntityNumber, 3);
    m.set_u32(renderer::kEntityKeyBits, 3 << 12);
    const Ptr patch = surface_data(1);
    m.set_f32(patch + 0x24, 16), m.set_f32(patch + 0x28, 16), m.set_f32(patch + 0x30, 24);
    for (u32 k = 0; k < 3; ++k) m.set_f32(patch + 0x18 + 4 * k, k == 2 ? 0.0f : 32.0f);
  }
  Ptr entity = 0;
};

TEST_F(BrushModel, ASubModelOutsideTheViewIsLeftAlone) {
  load_submodel();
  slab(100);
  invoke(render_add_brush_model_surfaces, entity);
  EXPECT_TRUE(marked_submodels.empty());
  EXPECT_TRUE(queued().empty());
  EXPECT_NE(m.i32(surface(0)), m.i32(renderer::kViewCounter));
}

TEST_F(BrushModel, OnlyLightZerosBitIsTestedWhenSomeLightReachedTheEntity) {
  load_submodel();
  // Light 3 reaches the box; light 0 lies `x0` from the origin, radius 4.
  const struct {
    float light0_x;
    u32 reached;
    u32 face_bits, face_flag;
  } cases[] = {{18, 1, 1, 1}, {100, 1, 0, 0}, {18, 0, 0x8, 0}};
  for (const auto& c : cases) {
    next_view();
    clear_queue();
    marked_submodels.clear();
    submodel_light_word = c.reached;
    lights({{{c.light0_x, 0, 0}, 4}, {{900, 0, 0}, 1}, {{900, 0, 0}, 1}, {{16, 16, 16}, 8}});
    m.set_u32(surface_data(0) + 0x18, 0x8);  // what the light step wrote
    invoke(render_add_brush_model_surfaces, entity);
    ASSERT_EQ(marked_submodels.size(), 1u);
    EXPECT_EQ(marked_submodels[0], model_records[1] == 0 ? 0 : m.u32(model_records[1] + 0x4c));
    const auto q = queued();
    ASSERT_EQ(q.size(), 2u) << c.light0_x;
    EXPECT_EQ(q[0].surface, surface_data(0));
    EXPECT_EQ(q[0].flag(), c.face_flag) << c.light0_x;
    EXPECT_EQ(q[0].entity(), 3u);
    EXPECT_EQ(m.u32(surface_data(0) + 0x18), c.face_bits) << c.light0_x;
  }
}

TEST_F(BrushModel, CurvedPatchesOfSubModelsAreCulledByTheCurveSwitchButStamped) {
  load_submodel();
  cvar(visibility_cvar::kNoCurves, 1);
  invoke(render_add_brush_model_surfaces, entity);
  EXPECT_EQ(queued().size(), 1u);
  EXPECT_EQ(m.i32(surface(1)), m.i32(renderer::kViewCounter));
}

TEST_F(BrushModel, PatchLightBitsKeepTheLightsWhoseCubeMeetsTheBoxOnEveryAxis) {
  const Ptr patch = scratch(0x60);
  for (u32 k = 0; k < 3; ++k) m.set_f32(patch + 0x0c + 4 * k, 0), m.set_f32(patch + 0x18 + 4 * k, 10);
  // Entity-space positions; radius 2.
  lights({{{12, 5, 5}, 2}, {{5, 12.5f, 5}, 2}, {{5, 5, -2}, 2}, {{5, 5, -2.5f}, 2}});
  m.set_i32(kFrameBufferIndex, 1);
  EXPECT_EQ(invoke(render_patch_dlight_bits, patch, 0xfu), 0x5u);
  EXPECT_EQ(m.u32(patch + 0x08), 0x5u);
  EXPECT_EQ(m.i32(stat::kDlightCulledSurfaces), 0);
  EXPECT_EQ(invoke(render_patch_dlight_bits, patch, 0xau), 0u);
  EXPECT_EQ(m.i32(stat::kDlightCulledSurfaces), 1);
  EXPECT_EQ(invoke(render_patch_dlight_bits, patch, 0x30u), 0x30u) << "bits past the light count stay";
}

}  // namespace
}  // namespace engine::testing
