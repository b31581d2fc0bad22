// A bounding sphere's size on screen, its detail fraction and fog volume;
// the culling of a model by two animation frames; the triangles a detail
// fraction keeps.
#include <deque>

#include "surfaces_fixture.h"

namespace detail_doubles {
using namespace guest;
struct Culls {
  std::deque<u32> sphere_answers, box_answers;
  std::vector<float> radii;
  std::vector<std::array<float, 6>> boxes;
};
Culls* culls = nullptr;
GUEST_CDECL(0x462460, cull_local_sphere, u32, (Ptr centre, float radius)) {
  culls->radii.push_back(radius);
  const u32 a = culls->sphere_answers.front();
  culls->sphere_answers.pop_front();
  return a;
}
GUEST_CDECL(0x462440, cull_local_box, u32, (Ptr box)) {
  std::array<float, 6> b;
  for (u32 i = 0; i < 6; ++i) b[i] = m.f32(box + 4 * i);
  culls->boxes.push_back(b);
  return culls->box_answers.front();
}
Ptr skeleton = 0;
GUEST_CDECL(0x44a160, skeleton_header, Ptr, (i32 handle)) { return skeleton; }
}  // namespace detail_doubles

namespace engine::testing {
namespace {

using namespace renderer::entities;
namespace stat = renderer::world::stat;

class ModelDetail : public SurfacesFixture {
 protected:
  ModelDetail() {
    detail_doubles::culls = &culls;
    // Looking along +x from the origin; the projection gives radius / distance.
    for (u32 i = 0; i < 16; ++i) m.set_f32(renderer::kCurrentView + 0x140 + 4 * i, 0);
    m.set_f32(renderer::kCurrentView + 0x140 + 4 * 5, 1);
    m.set_f32(renderer::kCurrentView + 0x140 + 4 * 11, -1);
    const float forward[3] = {1, 0, 0};
    for (u32 k = 0; k < 3; ++k) m.set_f32(renderer::kCurrentView + 0x0c + 4 * k, forward[k]);
  }
  void plant_culls() {
    m.dispatch_map.insert(0x462460, detail_doubles::guest_0x462460);
    m.dispatch_map.insert(0x462440, detail_doubles::guest_0x462440);
  }
  double size(float radius, Vec3 c) { return invoke(render_projected_sphere_size, radius, floats({c.x, c.y, c.z})); }
  detail_doubles::Culls culls;
};

TEST_F(ModelDetail, TheProjectedSizeIsTheRadiusOverTheDistanceUpToTheUpperClamp) {
  EXPECT_EQ(size(10, {100, 0, 0}), 0.1);
  EXPECT_EQ(size(-10, {100, 5, 5}), 0.1) << "the radius's sign does not count";
  EXPECT_EQ(size(10, {0, 50, 0}), 0.0) << "on the view plane";
  EXPECT_EQ(size(10, {-100, 0, 0}), 0.0) << "behind the viewer";
  EXPECT_EQ(size(500, {100, 0, 0}), 1.0);
  view_at({50, 0, 0});
  EXPECT_EQ(size(10, {100, 0, 0}), 0.2) << "the distance is taken from the view origin";
}

TEST_F(ModelDetail, TheDetailFractionScalesBiasesAndClamps) {
  const struct {
    Vec3 centre;
    const char* lod_scale;
    const char* lod_bias;
    float scale, bias;
    double expected;
  } cases[] = {
      {{100, 0, 0}, "1", "0", 2, 0, 0.2},
      {{100, 0, 0}, "1", "0.05", 2, 0.05, 0.1},
      {{100, 0, 0}, "64", "0", 1, 0, 1.0},   // the scale is capped at 32: 3.2, clamped
      {{1000, 0, 0}, "64", "0", 1, 0, 0.32},
      {{-100, 0, 0}, "1", "0.25", 1, 0.25, 0.5},  // behind: the upper bound less the biases
      {{100, 0, 0}, "1", "0.5", 1, 0, 0.0},
  };
  for (const auto& c : cases) {
    set(entity_cvar::kLodScale, c.lod_scale);
    set(entity_cvar::kLodBias, c.lod_bias);
    EXPECT_NEAR(invoke(render_lod_fraction, floats({c.centre.x, c.centre.y, c.centre.z}), 10.0f, c.scale, c.bias),
                c.expected, 1e-6)
        << c.centre.x << " " << c.lod_scale;
  }
}

TEST_F(ModelDetail, TheFogNumberIsTheFirstVolumeTheRaisedSphereOverlaps) {
  const Ptr world = scratch(0x100), volumes = scratch(92 * 4);
  m.set_u32(renderer::kWorldRecord, world);
  m.set_i32(world + 0xb4, 4);
  m.set_u32(world + 0xb8, volumes);
  const float boxes[3][6] = {{0, 0, 0, 10, 10, 10}, {0, 0, 0, 100, 100, 100}, {-100, -100, -100, 100, 100, 100}};
  for (u32 v = 0; v < 3; ++v)
    for (u32 i = 0; i < 6; ++i) m.set_f32(volumes + 92 * (v + 1) + 4 + 4 * i, boxes[v][i]);
  // Half of the radius around the centre raised by half of it.
  const struct {
    Vec3 c;
    float r;
    i32 fog;
  } cases[] = {{{5, 5, 2}, 4, 1}, {{50, 50, 50}, 4, 2}, {{14, 5, 5}, 8, 2}, {{-50, 0, 0}, 2, 3},
               {{5, 5, -104}, 4, 0}, {{5, 5, -103.9f}, 4, 3}, {{500, 0, 0}, 4, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(invoke(render_sphere_fog_number, floats({c.c.x, c.c.y, c.c.z}), c.r), c.fog) << c.c.x << " " << c.c.z;
  const Ptr inside = floats({5, 5, 2});
  m.set_i32(kSpecialViewActive, 1);
  EXPECT_EQ(invoke(render_sphere_fog_number, inside, 4.0f), 0);
  m.set_i32(kSpecialViewActive, 0);
  m.set_u8(renderer::kSceneFlags, 1);
  EXPECT_EQ(invoke(render_sphere_fog_number, inside, 4.0f), 0);
  m.set_u8(renderer::kSceneFlags, 0);
  m.set_i32(world + 0xb4, 1);
  EXPECT_EQ(invoke(render_sphere_fog_number, inside, 4.0f), 0);
}

TEST_F(ModelDetail, FramesAreCulledBySpheresThenByTheBoxOfBoth) {
  plant_culls();
  m.set_f32(kModelScale, 2);
  for (u32 k = 0; k < 3; ++k) m.set_f32(kModelOffset + 4 * k, 1);
  const Ptr a = floats({-1, -2, -3, 1, 2, 3, 5}), b = floats({-4, 0, 0, 0, 5, 1, 7});
  const Ptr e = scratch(424);
  m.set_u32(renderer::kCurrentEntity, e);
  const struct {
    bool same;
    std::vector<u32> spheres;
    u32 box;
    i32 result;
    u32 boxes_tested;
    Address counter;
  } cases[] = {
      {true, {0}, 9, 0, 0, stat::kModelSphereIn},   {true, {2}, 9, 2, 0, stat::kModelSphereOut},
      {true, {1}, 1, 1, 1, stat::kModelSphereClip}, {false, {0, 0}, 9, 0, 0, stat::kModelSphereIn},
      {false, {2, 2}, 9, 2, 0, stat::kModelSphereOut}, {false, {1, 1}, 2, 2, 1, stat::kModelSphereClip},
      {false, {0, 1}, 0, 0, 1, stat::kModelBoxIn},
  };
  for (const auto& c : cases) {
    culls = {};
    for (Address s = stat::kModelSphereIn; s <= stat::kModelBoxOut; s += 4) m.set_i32(s, 0);
    culls.sphere_answers.assign(c.spheres.begin(), c.spheres.end());
    culls.box_answers = {c.box};
    EXPECT_EQ(invoke(render_cull_anim_frames, Ptr(0), e, a, c.same ? a : b), c.result);
    EXPECT_EQ(culls.radii.size(), c.spheres.size());
    EXPECT_EQ(culls.boxes.size(), c.boxes_tested);
    EXPECT_EQ(m.i32(c.counter), 1) << c.result;
  }
  EXPECT_EQ(culls.radii, (std::vector<float>{10, 14}));
  EXPECT_EQ(culls.boxes[0], (std::array<float, 6>{-7, -3, -5, 3, 11, 7})) << "the box holds both frames' boxes";

  // Sphere tests skipped; the box grows toward the old origin on the side of the movement.
  m.set_i32(e + 0x40, 1);
  m.set_u32(e + 4, kMotionBox);
  m.set_f32(e + 0x44, 8), m.set_f32(e + 0x98 + 4, 3);
  culls = {};
  culls.box_answers = {1};
  EXPECT_EQ(invoke(render_cull_anim_frames, Ptr(0), e, a, a), 1);
  EXPECT_TRUE(culls.radii.empty());
  EXPECT_EQ(culls.boxes[0], (std::array<float, 6>{-1, -6, -5, 11, 5, 7}));
}

TEST_F(ModelDetail, TriangleCountsFollowTheCollapseMap) {
  // One skeletal surface of 5 vertexes (2 at least), collapsing 4 -> 2,
  // 3 -> 1, 2 -> 0; triangles (0 1 2) (1 3 4) (2 3 4) (0 0 1).
  const Ptr header = scratch(0x200);
  m.set_u32(header + 0x54, 0x60);
  const Ptr s = header + 0x60;
  m.set_i32(s + 0x44, 4), m.set_i32(s + 0x48, 5), m.set_i32(s + 0x4c, 2);
  m.set_u32(s + 0x50, 0x60), m.set_u32(s + 0x58, 0x90), m.set_u32(s + 0x5c, 0xa4);
  const i32 corners[] = {0, 1, 2, 1, 3, 4, 2, 3, 4, 0, 0, 1};
  for (u32 i = 0; i < 12; ++i) m.set_i32(s + 0x60 + 4 * i, corners[i]);
  const i32 collapse[] = {0, 0, 0, 1, 2};
  for (u32 i = 0; i < 5; ++i) m.set_i32(s + 0x90 + 4 * i, collapse[i]);
  detail_doubles::skeleton = header;
  m.dispatch_map.insert(0x44a160, detail_doubles::guest_0x44a160);
  const Ptr e = scratch(424), d = scratch(0x200);
  m.set_u32(renderer::kCurrentEntity, e);
  m.set_u32(e + entity::kDefinition, d);
  m.set_i32(d + definition::kSurfaceCount, 1);
  const Ptr counts = scratch(8);
  const struct {
    float fraction;
    i32 kept;
  } cases[] = {{0, 0}, {0.59f, 0}, {0.6f, 1}, {0.8f, 2}, {1, 3}, {5, 3}};
  for (const auto& c : cases) {
    invoke(render_lod_triangle_counts, e, c.fraction, counts, counts + 4, 1);
    EXPECT_EQ(m.i32(counts), c.kept) << c.fraction;
    EXPECT_EQ(m.i32(counts + 4), 4);
  }
  m.set_i32(d + definition::kSurfaceCount, 0);
  invoke(render_lod_triangle_counts, e, 1.0f, counts, counts + 4, 1);
  EXPECT_EQ(m.i32(counts) + m.i32(counts + 4), 0);
}

}  // namespace
}  // namespace engine::testing
