// Box, point and capsule sweeps through synthetic rooms: fractions, planes,
// contents and solid flags worked out by hand from the sweep's steps.
#include <cmath>

#include "collision_fixture.h"

namespace engine {
namespace {

using testing::MapBuilder;
using testing::V3;

constexpr i32 kSolid = 1, kWater = 0x20;

// The fraction at which a sweep entering a plane stops, d1 and d2 its
// distances at the start and the end.
float entering(double d1, double d2) { return float((d1 - 0.125) / (d1 - d2)); }

class Sweep : public testing::CollisionFixture {
 protected:
  // A floor slab (top at z = 0) and a water brush over a second area.
  void floor_room() {
    MapBuilder map;
    const i32 solid = map.shader(kSolid, 0x10);
    const i32 water = map.shader(kWater, 0x20);
    map.box_brush({-256, -256, -16}, {256, 256, 0}, solid);
    map.box_brush({300, -64, 0}, {400, 64, 64}, water);
    map.one_leaf_world();
    load(map);
  }
};

TEST_F(Sweep, APointFallingOntoTheFloorStopsAnEpsilonAbove) {
  floor_room();
  const Trace t = sweep({0, 0, 32}, {0, 0, -32});
  EXPECT_EQ(t.fraction, entering(32, -32));
  EXPECT_EQ(t.end.z, float(32 + double(entering(32, -32)) * -64));
  EXPECT_EQ(t.end.x, 0.0f);
  EXPECT_EQ(t.normal.z, 1.0f);
  EXPECT_EQ(t.dist, 0.0f);
  EXPECT_EQ(t.contents, kSolid);
  EXPECT_EQ(t.surface_flags, 0x10);
  EXPECT_EQ(t.start_solid, 0);
  EXPECT_EQ(t.all_solid, 0);
  EXPECT_EQ(t.entity, 0);
  EXPECT_EQ(t.word56, 0);
  EXPECT_EQ(m.i32(kCapsuleActive), 0);
}

TEST_F(Sweep, ABoxStopsWithItsLowestCornerAnEpsilonAboveTheFloor) {
  floor_room();
  // Centre offset (0, 0, 4): the path of the centre runs from 104 to -96 and
  // the floor's plane is pushed out by the box's 28 below the centre.
  const Trace t = sweep({0, 0, 100}, {0, 0, -100}, V3{-16, -16, -24}, V3{16, 16, 32});
  EXPECT_EQ(t.fraction, entering(104 - 28, -96 - 28));
  EXPECT_FLOAT_EQ(t.end.z, 24.125f);
  EXPECT_EQ(t.normal.z, 1.0f);
  EXPECT_EQ(t.contents, kSolid);
}

TEST_F(Sweep, SweepsThatHitNothingReachTheEnd) {
  floor_room();
  const V3 end{10, 20, 30};
  const Trace t = sweep({0, 0, 30}, end, V3{-8, -8, -8}, V3{8, 8, 8});
  EXPECT_EQ(t.fraction, 1.0f);
  EXPECT_EQ(t.end.x, 10.0f);
  EXPECT_EQ(t.end.y, 20.0f);
  EXPECT_EQ(t.end.z, 30.0f);
  EXPECT_EQ(t.normal.z, 0.0f);
  EXPECT_EQ(t.contents, 0);
  EXPECT_EQ(t.surface_flags, 0);
}

TEST_F(Sweep, TheMaskDecidesWhichBrushesBlock) {
  floor_room();
  const V3 start{350, 0, 100}, end{350, 0, 32};
  EXPECT_EQ(sweep(start, end, {}, {}, 0, kSolid).fraction, 1.0f) << "water does not block a solid mask";
  const Trace t = sweep(start, end, {}, {}, 0, kWater);
  EXPECT_EQ(t.fraction, entering(36, -32));
  EXPECT_EQ(t.contents, kWater);
  EXPECT_EQ(t.surface_flags, 0x20);
}

TEST_F(Sweep, SolidStartsAndEnds) {
  floor_room();
  struct Case {
    const char* what;
    V3 start, end;
    i32 start_solid, all_solid;
    float fraction;
  };
  const Case cases[] = {
      {"inside all the way", {0, 0, -8}, {10, 0, -8}, 1, 1, 0.0f},
      {"starts inside and leaves", {0, 0, -8}, {0, 0, 40}, 1, 0, 1.0f},
      {"position test in solid", {5, 5, -4}, {5, 5, -4}, 1, 1, 0.0f},
      {"position test in the open", {5, 5, 4}, {5, 5, 4}, 0, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Trace t = sweep(c.start, c.end);
    EXPECT_EQ(t.start_solid, c.start_solid);
    EXPECT_EQ(t.all_solid, c.all_solid);
    EXPECT_EQ(t.fraction, c.fraction);
  }
  // Solid without a hit leaves the plane alone; a position test in solid
  // ends at its start and reports the brush's contents.
  const Trace inside = sweep({0, 0, -8}, {10, 0, -8});
  EXPECT_EQ(inside.normal.z, 0.0f);
  EXPECT_EQ(inside.contents, 0);
  const Trace position = sweep({5, 5, -4}, {5, 5, -4}, V3{-1, -1, -1}, V3{1, 1, 1});
  EXPECT_EQ(position.contents, kSolid);
  EXPECT_EQ(position.end.x, 5.0f);
  EXPECT_EQ(position.end.z, -4.0f);
  // A box in the open whose bounds touch the floor counts as inside it.
  EXPECT_EQ(sweep({5, 5, 8}, {5, 5, 8}, V3{-8, -8, -8}, V3{8, 8, 8}).start_solid, 1);
  EXPECT_EQ(sweep({5, 5, 8.5f}, {5, 5, 8.5f}, V3{-8, -8, -8}, V3{8, 8, 8}).start_solid, 0);
}

TEST_F(Sweep, EndingWithinTheEpsilonOfASideMisses) {
  floor_room();
  // d1 = 32, d2 = 0.125: the sweep never gets an epsilon behind the top.
  EXPECT_EQ(sweep({0, 0, 32}, {0, 0, 0.125f}).fraction, 1.0f);
  EXPECT_LT(sweep({0, 0, 32}, {0, 0, 0.124f}).fraction, 1.0f);
}

TEST_F(Sweep, EqualEntriesKeepTheFirstSideInBrushOrder) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid);
  const i32 side_a = map.shader(kSolid, 0x100), side_b = map.shader(kSolid, 0x200);
  // Corner of the box at (0, 0): a diagonal path enters -x and -y together.
  map.box_brush({0, 0, 0}, {64, 64, 64}, solid, {}, {side_a, solid, side_b, solid, solid, solid});
  map.one_leaf_world();
  load(map);
  const Trace t = sweep({-32, -32, 32}, {32, 32, 32});
  EXPECT_EQ(t.fraction, entering(32, -32));
  EXPECT_EQ(t.normal.x, -1.0f) << "side 0, the -x side, comes first";
  EXPECT_EQ(t.surface_flags, 0x100);
}

TEST_F(Sweep, SlopesStopTheBoxOnTheSlantedSide) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid);
  const float r = std::sqrt(0.5f);
  // A ramp: the box below z = 0, cut by the plane y + z = 0.
  map.box_brush({-64, -64, -64}, {64, 64, 0}, solid, {{{0, r, r}, 0}});
  map.one_leaf_world();
  load(map);
  const Trace point = sweep({0, 32, 32}, {0, 32, -48});
  EXPECT_NEAR(point.fraction, entering(r * 64.0, r * -16.0), 1e-6);
  EXPECT_EQ(point.normal.y, r);
  EXPECT_EQ(point.normal.z, r);
  // A box meets the slope with its corner (-8, -8, -8): the plane moves out
  // by 8 (r + r) along its normal.
  const Trace box = sweep({0, 32, 32}, {0, 32, -48}, V3{-8, -8, -8}, V3{8, 8, 8});
  const double push = 8.0 * (double(r) + r);
  EXPECT_NEAR(box.fraction, entering(r * 64.0 - push, r * -16.0 - push), 1e-6);
  EXPECT_EQ(box.normal.y, r);
  // A point straight down at y = -32 hits the flat top first.
  EXPECT_EQ(sweep({0, -32, 32}, {0, -32, -32}).normal.z, 1.0f);
}

TEST_F(Sweep, TheTreeSendsEachPartOfTheSweepToItsLeaves) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid);
  const i32 wall = map.box_brush({64, -64, -64}, {96, 64, 64}, solid);   // in front of x = 0
  const i32 post = map.box_brush({-96, -64, -64}, {-64, 64, 64}, solid);  // behind it
  map.leaf(0, 0, {wall});
  map.leaf(1, 0, {post});
  map.node(map.plane({1, 0, 0}, 0), -1, -2);
  map.submodel({-128, -128, -128}, {128, 128, 128}, 0, 0, 0, 2);
  load(map);
  const Trace forward = sweep({-32, 0, 0}, {128, 0, 0});
  EXPECT_EQ(forward.fraction, entering(96, -64));
  EXPECT_EQ(forward.normal.x, -1.0f);
  const Trace back = sweep({32, 0, 0}, {-128, 0, 0});
  EXPECT_EQ(back.fraction, entering(96, -64));
  EXPECT_EQ(back.normal.x, 1.0f);
  // A box in the gap, straddling the node's plane, is in no brush.
  EXPECT_EQ(sweep({0, 0, 0}, {0, 0, 0}, V3{-16, -16, -16}, V3{16, 16, 16}).start_solid, 0);
  EXPECT_EQ(sweep({70, 0, 0}, {70, 0, 0}).start_solid, 1);
  EXPECT_EQ(sweep({-70, 0, 0}, {-70, 0, 0}).start_solid, 1);
}

TEST_F(Sweep, ABrushInTwoLeavesIsSweptOncePerSweep) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid);
  const i32 slab = map.box_brush({-64, -64, -16}, {64, 64, 0}, solid);
  map.leaf(0, 0, {slab});
  map.leaf(0, 0, {slab});
  map.node(map.plane({1, 0, 0}, 0), -1, -2);
  map.submodel({-128, -128, -128}, {128, 128, 128}, 0, 0, 0, 1);
  load(map);
  const i32 before = world(CollisionWorld::check_count);
  const Trace t = sweep({-32, 0, 32}, {32, 0, -32});
  EXPECT_EQ(world(CollisionWorld::check_count), before + 1);
  EXPECT_EQ(get(m, world(CollisionWorld::brushes), CollisionBrush::check_count), before + 1);
  EXPECT_EQ(t.fraction, entering(32, -32));
}

TEST_F(Sweep, AHitAtTheStartEndsTheLeafAndLeavesTheRestUnstamped) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid), water = map.shader(kWater);
  map.box_brush({-64, -64, -16}, {64, 64, 0}, solid);
  map.box_brush({-64, -64, -40}, {64, 64, -20}, solid);
  map.box_brush({100, 100, 0}, {110, 110, 10}, water);
  map.one_leaf_world();
  load(map);
  // Starting an epsilon above the floor: the hit's fraction is 0.
  const Trace t = sweep({0, 0, 0.125f}, {0, 0, -32}, {}, {}, 0, kSolid);
  EXPECT_EQ(t.fraction, 0.0f);
  EXPECT_EQ(t.start_solid, 0);
  const i32 stamp = world(CollisionWorld::check_count);
  const Ptr brushes = world(CollisionWorld::brushes);
  EXPECT_EQ(get(m, brushes, CollisionBrush::check_count), stamp);
  EXPECT_NE(get(m, brushes + 44, CollisionBrush::check_count), stamp) << "not looked at after the hit";
  // A brush of other contents is stamped but not swept.
  sweep({105, 105, 40}, {105, 105, -40}, {}, {}, 0, kSolid);
  EXPECT_EQ(get(m, brushes + 88, CollisionBrush::check_count), world(CollisionWorld::check_count));
}

TEST_F(Sweep, InlineModelsAreSweptByTheirOwnBrushesOnly) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid), door_shader = map.shader(kSolid, 0x4);
  map.box_brush({-256, -256, -16}, {256, 256, 0}, solid);
  const i32 door = map.box_brush({-8, -64, 0}, {8, 64, 128}, door_shader);
  map.leaf(0, 0, {0});
  map.node(map.plane({1, 0, 0}, 0), -1, -1);
  map.submodel({-256, -256, -16}, {256, 256, 128}, 0, 0, 0, 1);
  map.submodel({-8, -64, 0}, {8, 64, 128}, 0, 0, door, 1);
  load(map);
  // The world does not hold the door; the door's model does not hold the floor.
  EXPECT_EQ(sweep({-32, 0, 64}, {32, 0, 64}).fraction, 1.0f);
  const Trace t = sweep({-32, 0, 64}, {32, 0, 64}, {}, {}, 1);
  EXPECT_EQ(t.fraction, entering(24, -40));
  EXPECT_EQ(t.surface_flags, 0x4);
  EXPECT_EQ(sweep({0, 0, 8}, {0, 0, -8}, {}, {}, 1).start_solid, 1);
  EXPECT_EQ(sweep({0, 0, -8}, {0, 0, -8}, {}, {}, 1).start_solid, 0) << "the floor is not part of the model";
}

TEST_F(Sweep, MovedAndTurnedModels) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid);
  map.box_brush({-256, -256, -16}, {256, 256, 0}, solid);
  const i32 door = map.box_brush({-8, -64, 0}, {8, 64, 128}, solid);  // thin in x
  map.leaf(0, 0, {0});
  map.node(map.plane({1, 0, 0}, 0), -1, -1);
  map.submodel({-256, -256, -16}, {256, 256, 128}, 0, 0, 0, 1);
  map.submodel({-8, -64, 0}, {8, 64, 128}, 0, 0, door, 1);
  load(map);

  // Moved 100 along x, unturned: hit at x = 92 on a path from 50 to 150.
  const Trace moved = sweep_moved({50, 0, 64}, {150, 0, 64}, {0, 0, 0}, {0, 0, 0}, 1, {100, 0, 0}, {0, 0, 0});
  EXPECT_EQ(moved.fraction, entering(42, -58));
  EXPECT_EQ(moved.normal.x, -1.0f);
  EXPECT_NEAR(moved.end.x, 50 + 100 * entering(42, -58), 1e-4);

  // Turned 90 degrees of yaw, the door stands across y: a sweep along y
  // now meets it 8 units from its origin, and the plane comes back turned.
  const Trace turned = sweep_moved({100, -50, 64}, {100, 50, 64}, {0, 0, 0}, {0, 0, 0}, 1, {100, 0, 0}, {0, 90, 0});
  EXPECT_NEAR(turned.fraction, entering(42, -58), 1e-5);
  EXPECT_NEAR(turned.normal.y, -1.0f, 1e-5);
  EXPECT_NEAR(turned.normal.x, 0.0f, 1e-5);
  // Along x the turned door is 128 wide: the path starts inside it.
  EXPECT_EQ(sweep_moved({50, 0, 64}, {150, 0, 64}, {0, 0, 0}, {0, 0, 0}, 1, {100, 0, 0}, {0, 90, 0}).start_solid, 1);
  EXPECT_EQ(m.i32(kCapsuleActive), 0);

  // The box model is never turned, whatever the angles.
  const Ptr mins = vec({-10, -10, -10}), maxs = vec({10, 10, 10});
  EXPECT_EQ(invoke(collision_box_model, mins, maxs, kWater), kBoxModelHandle);
  const Trace box = sweep_moved({0, 0, 0}, {0, 100, 0}, {0, 0, 0}, {0, 0, 0}, kBoxModelHandle, {0, 50, 0}, {0, 45, 0});
  EXPECT_EQ(box.fraction, entering(40, -60));
  EXPECT_EQ(box.normal.y, -1.0f);
  EXPECT_EQ(box.contents, kWater);
}

TEST_F(Sweep, TheBoxModelIsTracedLikeAModel) {
  floor_room();
  const Ptr mins = vec({-16, -16, -24}), maxs = vec({16, 16, 32});
  ASSERT_EQ(invoke(collision_box_model, mins, maxs, kWater), kBoxModelHandle);
  const Trace t = sweep({-100, 0, 0}, {100, 0, 0}, {}, {}, kBoxModelHandle);
  EXPECT_EQ(t.fraction, entering(84, -116));
  EXPECT_EQ(t.normal.x, -1.0f);
  EXPECT_EQ(t.contents, kWater);
  EXPECT_EQ(sweep({0, 0, 40}, {0, 0, 40}, {}, {}, kBoxModelHandle).start_solid, 0);
  EXPECT_EQ(sweep({0, 0, 31}, {0, 0, 31}, {}, {}, kBoxModelHandle).start_solid, 1);
}

TEST_F(Sweep, CapsulesTestSidesWithTheirEndSpheres) {
  MapBuilder map;
  const i32 solid = map.shader(kSolid);
  const float r = std::sqrt(0.5f);
  // A wedge with a slanted side facing up and +x: x + z = 0.
  map.box_brush({-64, -64, -64}, {64, 64, 0}, solid, {{{r, 0, r}, 0}});
  map.one_leaf_world();
  load(map);
  // Box 16 x 16 x 48 (half sizes 8, 8, 24): radius 8, spheres 16 above and
  // below the centre. Falling at x = 32 the lower sphere meets the slope.
  const V3 mins{-8, -8, -24}, maxs{8, 8, 24};
  const Trace t = sweep({32, 0, 100}, {32, 0, -100}, mins, maxs, 0, kSolid, 1);
  EXPECT_EQ(m.i32(kCapsuleActive), 0);
  EXPECT_EQ(m.f32(kCapsuleRadius), 8.0f);
  EXPECT_EQ(m.f32(kCapsuleOffset + 8), 16.0f);
  const double d1 = r * 32.0 + r * (100.0 - 16) - 8, d2 = r * 32.0 + r * (-100.0 - 16) - 8;
  EXPECT_NEAR(t.fraction, entering(d1, d2), 1e-6);
  EXPECT_EQ(t.normal.x, r);
  // As a box the slope is met by the corner (-8, 0, -24) first.
  const Trace box = sweep({32, 0, 100}, {32, 0, -100}, mins, maxs, 0, kSolid, 0);
  const double push = 8 * double(r) + 24 * double(r);
  EXPECT_NEAR(box.fraction, entering(r * 32.0 + r * 100 - push, r * 32.0 - r * 100 - push), 1e-6);
  // A capsule flag already set keeps the radius and offset found there.
  m.set_i32(kCapsuleActive, 1);
  m.set_f32(kCapsuleRadius, 1.0f);
  plant_f32s(kCapsuleOffset, {0, 0, 0});
  sweep({32, 0, 100}, {32, 0, -100}, mins, maxs, 0, kSolid, 1);
  EXPECT_EQ(m.f32(kCapsuleRadius), 1.0f);
  EXPECT_EQ(m.i32(kCapsuleActive), 0);
}

TEST_F(Sweep, NoMapGivesTheEmptyResult) {
  // The model's record comes first, so only the box model's handle gets
  // this far before a map is loaded.
  expect_error(kErrorDrop, 0x4e3c3c, [&] { sweep({1, 2, 3}, {4, 5, 6}); });
  const Trace t = sweep({1, 2, 3}, {4, 5, 6}, {}, {}, kBoxModelHandle);
  EXPECT_EQ(t.fraction, 1.0f);
  EXPECT_EQ(t.end.x, 0.0f) << "the end position stays zero";
  EXPECT_EQ(t.end.z, 0.0f);
  EXPECT_EQ(t.all_solid, 0);
  const Trace moved = sweep_moved({1, 2, 3}, {4, 5, 6}, {0, 0, 0}, {0, 0, 0}, kBoxModelHandle, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(moved.end.x, 4.0f) << "the moved sweep recomputes it";
}

TEST_F(Sweep, PointSweepsSetIsPointAndUseNoExtents) {
  floor_room();
  // Observed through the box model's brush: a point sweep against a
  // non-axial tree plane uses offset 0, and both absent corners mean a point.
  const Trace a = sweep({0, 0, 10}, {0, 0, -10}, {}, {});
  const Trace b = sweep({0, 0, 10}, {0, 0, -10}, V3{0, 0, 0}, V3{0, 0, 0});
  EXPECT_EQ(a.fraction, b.fraction);
  EXPECT_EQ(a.fraction, entering(10, -10));
}

}  // namespace
}  // namespace engine
