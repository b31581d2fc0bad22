// Which leaves a view's cluster sees, and the walk that queues their
// surfaces once per view: test-made rooms seen and not seen, areas,
// frustum planes, facing, dynamic lights and special surfaces.
#include "engine/renderer/world/visibility.h"
#include "engine/tests/renderer/entities/surfaces_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;
using renderer::kCurrentView;

class WorldVisibility : public SurfacesFixture {
 protected:
  // A square face in the plane x = `x`, facing +x.
  i32 face_at(WorldMapWriter& w, i32 shader, float x) {
    std::vector<MapVertex> points(4);
    const float yz[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (u32 i = 0; i < 4; ++i) points[i].position = {x, yz[i][0], yz[i][1]};
    return w.face(shader, points, {0, 1, 2, 0, 2, 3}, {1, 0, 0});
  }
  // Two leaves split at x = 0: cluster 0 in front (x > 0, area `front_area`)
  // holding face 0 at x = 100, cluster 1 behind (area `back_area`) holding
  // face 1 at x = -100 and the triangles surface 2; cluster 0 sees itself,
  // cluster 1 sees both.
  void load_room(i32 front_area = 0, i32 back_area = 0, const std::string& shader = "textures/wall") {
    WorldMapWriter w;
    const i32 s = w.shader(shader);
    face_at(w, s, 100);
    face_at(w, s, -100);
    MapVertex a, b, c;
    a.position = {-50, 0, 0}, b.position = {-40, 0, 0}, c.position = {-40, 10, 0};
    w.triangles(s, {a, b, c}, {0, 1, 2});
    const i32 split = w.plane({1, 0, 0}, 0);
    w.leaf(0, {0}, {0, -512, -512}, {512, 512, 512}, front_area);
    w.leaf(1, {1, 2}, {-512, -512, -512}, {0, 512, 512}, back_area);
    w.node(split, -1, -2);
    w.model({-512, -512, -512}, {512, 512, 512}, 0, 3);
    w.visibility(2, 1, {0x01, 0x03});
    shader_word(shader, 0xb4, 2);  // two-sided unless a test says otherwise
    ASSERT_EQ(load(w), "");
    m.set_u32(kCurrentWorld, kWorld);
    prints.clear();
  }
  std::vector<Ptr> queued_surfaces() const {
    std::vector<Ptr> out;
    for (const Queued& q : queued()) out.push_back(q.surface);
    return out;
  }
  void collect() {
    next_view();
    invoke(render_collect_world_surfaces);
  }
};

TEST_F(WorldVisibility, AViewSeesTheLeavesOfItsClustersRowInTheViewVolume) {
  load_room();
  view_at({300, 0, 0});  // cluster 0: only its own leaf
  collect();
  EXPECT_EQ(queued_surfaces(), std::vector<Ptr>{surface_data(0)});
  EXPECT_EQ(m.i32(kLastViewCluster), 0);
  EXPECT_EQ(m.i32(stat::kLeafsVisited), 1);
  EXPECT_EQ(m.f32(kCurrentView + 0x1e4), 0.0f) << "the visible bounds are the seen leaf's";
  EXPECT_EQ(m.f32(kCurrentView + 0x1f0), 512.0f);
  EXPECT_EQ(m.u32(renderer::kEntityNumber), 1022u);
  EXPECT_EQ(queued()[0].entity(), 1022u);

  clear_queue();
  view_at({-300, 0, 0});  // cluster 1 sees both leaves
  collect();
  EXPECT_EQ(queued_surfaces(), (std::vector<Ptr>{surface_data(0), surface_data(1), surface_data(2)}));
  EXPECT_EQ(m.f32(kCurrentView + 0x1e4), -512.0f);

  clear_queue();
  slab(10);  // the back leaf lies wholly behind the first plane
  m.set_i32(stat::kLeafsVisited, 0);
  collect();
  EXPECT_EQ(queued_surfaces(), std::vector<Ptr>{surface_data(0)});
  EXPECT_EQ(m.i32(stat::kLeafsVisited), 1);
}

TEST_F(WorldVisibility, HiddenAreasAndLeavesOutsideTheMapDecideTheMarks) {
  load_room(0, 1);
  view_at({-300, 0, 0});
  m.set_u8(kSceneAreaBytes, 0x02);  // area 1 hidden
  collect();
  EXPECT_EQ(queued_surfaces(), std::vector<Ptr>{surface_data(0)});

  // Outside the map (cluster -1) everything not solid is marked, areas or not.
  clear_queue();
  m.set_i32(leaf(1) + 0x30, -1);
  collect();
  EXPECT_EQ(queued_surfaces().size(), 3u);
  EXPECT_EQ(m.i32(kLastViewCluster), -1);
}

TEST_F(WorldVisibility, TheMarksAreKeptWhileTheClusterAndAreasStayTheSame) {
  load_room();
  view_at({300, 0, 0});
  collect();
  const i32 stamp = m.i32(kVisibilityStamp);
  collect();
  EXPECT_EQ(m.i32(kVisibilityStamp), stamp);
  EXPECT_EQ(queued().size(), 2u) << "queued again in the new view";

  m.set_i32(kSceneAreasChanged, 1);
  collect();
  EXPECT_EQ(m.i32(kVisibilityStamp), stamp + 1);
  m.set_i32(kSceneAreasChanged, 0);

  // The cluster print: its modified flag forces a marking, and while it is
  // on every marking prints.
  const Ptr print = m.u32(visibility_cvar::kPrintCluster);
  m.set_i32(print + 20, 1);
  collect();
  EXPECT_EQ(m.i32(kVisibilityStamp), stamp + 2);
  EXPECT_EQ(m.i32(print + 20), 0);
  EXPECT_TRUE(print_texts(0).empty()) << "its value is 0";
  cvar(visibility_cvar::kPrintCluster, 1);
  m.set_i32(print + 20, 1);
  collect();
  EXPECT_EQ(print_texts(0), std::vector<std::string>{"cluster:0 area:0"});

  // Locked marks are not recomputed even in another cluster.
  cvar(visibility_cvar::kPrintCluster, 0);
  cvar(visibility_cvar::kLockVisibility, 1);
  view_at({-300, 0, 0});
  clear_queue();
  collect();
  EXPECT_EQ(m.i32(kLastViewCluster), 0);
  EXPECT_EQ(queued_surfaces(), std::vector<Ptr>{surface_data(0)});
}

TEST_F(WorldVisibility, ASurfaceIsQueuedOncePerViewWhateverLeavesListIt) {
  WorldMapWriter w;
  const i32 s = w.shader("textures/wall");
  face_at(w, s, 100);
  w.room({0}, {0});
  shader_word("textures/wall", 0xb4, 2);
  ASSERT_EQ(load(w), "");
  m.set_u32(kCurrentWorld, kWorld);
  cvar(visibility_cvar::kNoVisibility, 1);
  collect();
  EXPECT_EQ(queued().size(), 1u);
  EXPECT_EQ(m.i32(surface(0)), m.i32(renderer::kViewCounter));
  collect();
  EXPECT_EQ(queued().size(), 2u);
}

TEST_F(WorldVisibility, NothingIsCollectedWithoutTheWorldSwitchOrForAViewWithoutWorld) {
  load_room();
  m.set_u32(renderer::kEntityNumber, 5);
  cvar(visibility_cvar::kDrawWorld, 0);
  collect();
  m.set_i32(renderer::kSceneFlags, 1);
  cvar(visibility_cvar::kDrawWorld, 1);
  collect();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(m.u32(renderer::kEntityNumber), 5u);

  m.set_i32(renderer::kSceneFlags, 0);
  m.set_u32(kCurrentWorld, 0);
  for (const bool locked : {false, true}) {
    cvar(visibility_cvar::kLockVisibility, locked ? 1 : 0);
    EXPECT_THROW(
        {
          try {
            collect();
          } catch (const EngineError& e) {
            EXPECT_EQ(e.text, "no world is loaded");
            throw;
          }
        },
        EngineError);
  }
}

TEST_F(WorldVisibility, ThePointInLeafWalkTakesThePlaneItselfAsBehind) {
  load_room();
  const struct {
    Vec3 p;
    i32 leaf;
  } cases[] = {{{1, 0, 0}, 0}, {{0, 0, 0}, 1}, {{-1, 5, 5}, 1}};
  for (const auto& c : cases) EXPECT_EQ(invoke(render_world_leaf_at, floats({c.p.x, c.p.y, c.p.z})), leaf(c.leaf));
}

TEST_F(WorldVisibility, FacesAreCulledByFacingUnlessTwoSidedOrSwitchedOff) {
  // Face 0 lies in x = 100 facing +x, epsilon 0.5.
  const struct {
    float eye_x;
    i32 cull;
    i32 switch_on;
    bool kept;
  } cases[] = {
      {200, 0, 1, true},  {99.5f, 0, 1, true}, {99.4f, 0, 1, false}, {99.4f, 2, 1, true},
      {99.4f, 0, 0, true}, {100.5f, 1, 1, true}, {100.6f, 1, 1, false}, {50, 1, 1, true},
  };
  load_room();
  for (const auto& c : cases) {
    shader_word("textures/wall", 0xb4, u32(c.cull));
    cvar(visibility_cvar::kFacePlaneCull, c.switch_on);
    view_at({c.eye_x, 0, 0});
    clear_queue();
    collect();
    EXPECT_EQ(queued().size(), c.kept ? 1u : 0u) << c.eye_x << " cull " << c.cull;
  }
}

TEST_F(WorldVisibility, LightsReachFacesByPlaneDistanceAndPatchesAndTrianglesByBox) {
  load_room();
  view_at({-300, 0, 0});
  m.set_i32(kFrameBufferIndex, 1);
  // Light 0 touches face 0's plane (x = 100) exactly at its radius; light 1
  // is far from both faces but its cube reaches the triangles' box.
  lights({{{110, 0, 0}, 10}, {{-45, 0, 0}, 20}});
  collect();
  const Ptr face0 = surface_data(0), face1 = surface_data(1), soup = surface_data(2);
  EXPECT_EQ(m.u32(face0 + 0x1c), 1u);
  EXPECT_EQ(m.u32(face1 + 0x1c), 0u);
  EXPECT_EQ(m.u32(soup + 0x08), 3u) << "triangle surfaces keep the mask as given";
  const auto q = queued();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].flag(), 1u);
  EXPECT_EQ(q[1].flag(), 0u);
  EXPECT_EQ(q[2].flag(), 1u);
  EXPECT_EQ(m.i32(stat::kDlitSurfaces), 2);
  EXPECT_EQ(m.i32(stat::kDlightCulledSurfaces), 1);
}

TEST_F(WorldVisibility, MoreThan32LightsAreCutTo32AndEveryBitIsTried) {
  load_room();
  view_at({300, 0, 0});
  std::vector<std::pair<Vec3, float>> many(33, {{100, 0, 0}, 4});
  lights(many);
  collect();
  EXPECT_EQ(m.i32(kSceneLightCount), 32);
  EXPECT_EQ(m.u32(surface_data(0) + 0x18), 0xffffffffu);
}

TEST_F(WorldVisibility, SpecialSurfacesAreHandedOverAndStampedButNotQueued) {
  load_room();
  shader_word("textures/wall", 0xa4, 3);
  view_at({300, 0, 0});
  collect();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(special_surfaces, std::vector<Ptr>{surface(0)});
  EXPECT_EQ(m.i32(surface(0)), m.i32(renderer::kViewCounter));
  EXPECT_EQ(m.u32(kCurrentLeaf), leaf(0));
}

TEST_F(WorldVisibility, CurvedPatchesCountTheirSphereAndBoxTests) {
  WorldMapWriter w;
  const i32 s = w.shader("textures/curve");
  std::vector<MapVertex> points(9);
  for (u32 i = 0; i < 9; ++i) points[i].position = {float(100 + 10 * (i % 3)), float(10 * (i / 3)), 0};
  w.patch(s, 3, 3, points);
  w.room({0}, {});
  ASSERT_EQ(load(w), "");
  m.set_u32(kCurrentWorld, kWorld);
  const Ptr patch = surface_data(0);
  // The stand-in grid has no bounds: give it a sphere and a box.
  m.set_f32(patch + 0x24, 110), m.set_f32(patch + 0x28, 10), m.set_f32(patch + 0x30, 15);
  for (u32 k = 0; k < 3; ++k) m.set_f32(patch + 0x0c + 4 * k, k == 0 ? 100.0f : 0.0f);
  for (u32 k = 0; k < 3; ++k) m.set_f32(patch + 0x18 + 4 * k, k == 0 ? 120.0f : k == 1 ? 20.0f : 0.0f);
  view_at({300, 0, 0});
  const struct {
    float x0;
    i32 no_curves;
    Address counter1, counter2;
    u32 queued;
  } cases[] = {
      {0, 0, stat::kPatchSphereIn, 0, 1},
      {105, 0, stat::kPatchSphereClip, stat::kPatchBoxClip, 1},
      {500, 0, stat::kPatchSphereOut, 0, 0},
      {0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (Address a = stat::kPatchSphereIn; a <= stat::kPatchBoxOut; a += 4) m.set_i32(a, 0);
    slab(c.x0);
    cvar(visibility_cvar::kNoCurves, c.no_curves);
    clear_queue();
    collect();
    EXPECT_EQ(queued().size(), c.queued) << c.x0;
    i32 total = 0;
    for (Address a = stat::kPatchSphereIn; a <= stat::kPatchBoxOut; a += 4) total += m.i32(a);
    EXPECT_EQ(total, (c.counter1 ? 1 : 0) + (c.counter2 ? 1 : 0)) << c.x0;
    if (c.counter1) EXPECT_EQ(m.i32(c.counter1), 1) << c.x0;
    if (c.counter2) EXPECT_EQ(m.i32(c.counter2), 1) << c.x0;
  }
  // Without culling no counter moves and the patch is queued.
  cvar(visibility_cvar::kNoCull, 1);
  for (Address a = stat::kPatchSphereIn; a <= stat::kPatchBoxOut; a += 4) m.set_i32(a, 0);
  clear_queue();
  collect();
  EXPECT_EQ(queued().size(), 1u);
  EXPECT_EQ(m.i32(stat::kPatchSphereOut) + m.i32(stat::kPatchSphereIn), 0);
}

}  // namespace
}  // namespace engine::testing
