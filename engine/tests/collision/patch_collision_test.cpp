// Curved-patch collision: the plane table, bevels, facets, grids and the
// facet sweeps, on patches small enough to work out by hand.
#include <cmath>

#include "collision_fixture.h"

namespace engine {
namespace {

using testing::MapBuilder;
using testing::V3;

class PatchCollisionTest : public testing::CollisionFixture {
 protected:
  i32 plane_count() const { return m.i32(kPatchPlaneCount); }
  Ptr table(i32 i) const { return kPatchPlaneTable + u32(i) * PatchPlane::size; }
  i32 for_points(V3 a, V3 b, V3 c) { return invoke(patch_plane_for_points, vec(a), vec(b), vec(c)); }

  // Control points in row order, x running fastest.
  static std::vector<V3> grid_points(i32 w, i32 h, float (*z)(float, float), float step = 32) {
    std::vector<V3> points;
    for (i32 j = 0; j < h; ++j)
      for (i32 i = 0; i < w; ++i) points.push_back({i * step, j * step, z(i * step, j * step)});
    return points;
  }
  Ptr generate(i32 w, i32 h, const std::vector<V3>& points, float tolerance = 16) {
    const Ptr at = scratch(u32(points.size()) * 12);
    for (std::size_t k = 0; k < points.size(); ++k) {
      m.set_f32(at + u32(k) * 12, points[k].x);
      m.set_f32(at + u32(k) * 12 + 4, points[k].y);
      m.set_f32(at + u32(k) * 12 + 8, points[k].z);
    }
    return invoke(patch_collision_generate, w, h, at, tolerance);
  }
  Ptr facet(Ptr collision, i32 i) const { return get(m, collision, PatchCollision::facets) + u32(i) * PatchFacet::size; }
  V3 normal(Ptr collision, i32 plane) const {
    return vec_at(get(m, collision, PatchCollision::planes) + u32(plane) * PatchPlane::size);
  }
};

TEST_F(PatchCollisionTest, PlanesFromPointsAreSharedByFacingAndFoundByEquation) {
  m.set_i32(kPatchPlaneCount, 0);
  EXPECT_EQ(for_points({0, 0, 0}, {64, 0, 0}, {64, 64, 0}), 0);
  EXPECT_EQ(for_points({0, 0, 0}, {64, 64, 0}, {0, 64, 0}), 0) << "same plane, same facing";
  EXPECT_EQ(m.f32(table(0) + 8), -1.0f) << "d2 x d1 of the counter-clockwise triangle points down";
  EXPECT_EQ(for_points({0, 0, 0}, {64, 64, 0}, {64, 0, 0}), 1) << "the other facing is a new plane";
  EXPECT_EQ(for_points({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), -1) << "collinear points";
  EXPECT_EQ(plane_count(), 2);
  EXPECT_EQ(m.i32(table(0) + 16), 4) << "sign bit of the negative z";
  EXPECT_EQ(m.i32(table(1) + 16), 0);

  // The equation of entry 1 matches entry 0 turned round, which comes first.
  const Ptr flipped = scratch(4);
  EXPECT_EQ(invoke(patch_plane_for_equation, floats({0, 0, 1, 0}), flipped), 0);
  EXPECT_EQ(m.i32(flipped), 1);
  EXPECT_EQ(invoke(patch_plane_for_equation, floats({0, 0, -1, 0.01f}), flipped), 0) << "within the distance epsilon";
  EXPECT_EQ(m.i32(flipped), 0);
  m.set_i32(flipped, 7);
  EXPECT_EQ(invoke(patch_plane_equal, table(0), floats({1, 0, 0, 0}), flipped), 0);
  EXPECT_EQ(m.i32(flipped), 7) << "no match leaves the flag alone";
  m.set_i32(flipped, 7);
  EXPECT_EQ(invoke(patch_plane_for_equation, floats({1, 0, 0, 5}), flipped), 2);
  EXPECT_EQ(m.i32(flipped), 0) << "a new plane is never flipped";
  EXPECT_EQ(plane_count(), 3);
}

TEST_F(PatchCollisionTest, AFullPlaneTableRefusesOnlyNewPlanes) {
  m.set_i32(kPatchPlaneCount, 0);
  for_points({0, 0, 0}, {64, 0, 0}, {64, 64, 0});
  m.set_i32(kPatchPlaneCount, kMaxPatchPlanes);
  for (i32 i = 1; i < kMaxPatchPlanes; ++i) m.set_f32(table(i) + 12, 1e9f);  // planes far from everything
  EXPECT_EQ(for_points({0, 0, 0}, {64, 64, 0}, {0, 64, 0}), 0);
  expect_error(kErrorDrop, 0x4e3ce0, [&] { for_points({0, 0, 5}, {64, 0, 5}, {64, 64, 5}); });
  const Ptr flipped = scratch(4);
  expect_error(kErrorDrop, 0x4e3ce0, [&] { invoke(patch_plane_for_equation, floats({0, 1, 0, 3}), flipped); });
}

TEST_F(PatchCollisionTest, SnappingTakesTheFirstAxisNearOne) {
  struct Case {
    V3 in, out;
  };
  const Case cases[] = {
      {{0.99995f, 0.3f, 0.2f}, {1, 0, 0}},   {{0.3f, -0.99999f, 1.0f}, {0, -1, 0}}, {{0.5f, 0.5f, 1.0f}, {0, 0, 1}},
      {{0.5f, 0.5f, 0.7f}, {0.5f, 0.5f, 0.7f}}, {{-1.0f, 1.0f, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Ptr v = vec(c.in);
    invoke(patch_snap_vector, v);
    const V3 r = vec_at(v);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.z, c.out.z);
  }
  EXPECT_EQ(invoke(patch_plane_signbits, vec({-0.0f, 0.0f, -1e-30f})), 4) << "zero is not below the threshold";
}

TEST_F(PatchCollisionTest, AFlatThreeByThreeBecomesOneCellWithFiveBorders) {
  const Ptr c = generate(3, 3, grid_points(3, 3, [](float, float) { return 0.0f; }));
  EXPECT_EQ(get(m, c, PatchCollision::facet_count), 1);
  EXPECT_EQ(get(m, c, PatchCollision::plane_count), 5) << "the surface and four edge planes";
  EXPECT_EQ(m.i32(kPatchCellTotal), 1);
  const Ptr f = facet(c, 0);
  EXPECT_EQ(get(m, f, PatchFacet::border_count), 5) << "four edges and the closing plane, no bevels";
  EXPECT_EQ(get(m, f, PatchFacet::border_planes, 4), get(m, f, PatchFacet::surface_plane));
  EXPECT_EQ(get(m, f, PatchFacet::border_inward, 4), 1);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(get(m, f, PatchFacet::border_no_adjust, k), 0);
  // Bounds of the grid widened by one on every side.
  EXPECT_EQ(get(m, c, PatchCollision::mins, 0), -1.0f);
  EXPECT_EQ(get(m, c, PatchCollision::maxs, 1), 65.0f);
  EXPECT_EQ(get(m, c, PatchCollision::maxs, 2), 1.0f);
}

TEST_F(PatchCollisionTest, CoplanarNeighbouringCellsShareOnePlane) {
  // Five columns with a kink in the middle so that subdivision keeps two
  // cells along x, coplanar and flat.
  std::vector<V3> points;
  for (i32 j = 0; j < 3; ++j)
    for (i32 i = 0; i < 5; ++i) points.push_back({float(i * 32), float(j * 32), 0});
  const Ptr c = generate(5, 3, points, 1000);
  // Each flat segment loses its middle column: two cells remain, one plane.
  ASSERT_EQ(get(m, c, PatchCollision::facet_count), 2);
  EXPECT_EQ(get(m, facet(c, 0), PatchFacet::surface_plane), get(m, facet(c, 1), PatchFacet::surface_plane));

  // Directly: a 3 x 2 grid of coplanar points, two cells, one plane.
  StackBuffer grid(m, PatchGrid::size);
  set(m, grid, PatchGrid::width, 3);
  set(m, grid, PatchGrid::height, 2);
  set(m, grid, PatchGrid::wrap_width, 0);
  set(m, grid, PatchGrid::wrap_height, 0);
  for (i32 i = 0; i < 3; ++i)
    for (i32 j = 0; j < 2; ++j) {
      const Ptr p = grid_point(grid, i, j);
      m.set_f32(p, float(i * 32));
      m.set_f32(p + 4, float(j * 32));
      m.set_f32(p + 8, 0);
    }
  const Ptr record = scratch(PatchCollision::size);
  invoke(patch_collision_from_grid, Ptr(grid), record);
  ASSERT_EQ(get(m, record, PatchCollision::facet_count), 2);
  const Ptr first = facet(record, 0), second = facet(record, 1);
  EXPECT_EQ(get(m, first, PatchFacet::surface_plane), get(m, second, PatchFacet::surface_plane));
  // Slot 1 of the first cell faces the second: its plane was our own, so
  // the no-adjust flag is set and an edge plane took its place.
  EXPECT_EQ(get(m, first, PatchFacet::border_no_adjust, 1), 1);
  EXPECT_NE(get(m, first, PatchFacet::border_planes, 1), get(m, first, PatchFacet::surface_plane));
  EXPECT_EQ(get(m, first, PatchFacet::border_no_adjust, 0), 0) << "outer edge";
  EXPECT_EQ(get(m, first, PatchFacet::border_no_adjust, 3), 0);
  EXPECT_EQ(get(m, second, PatchFacet::border_no_adjust, 3), 1);
  // The two cells stand their edge planes on the shared edge with the
  // points in opposite orders: two planes facing opposite ways.
  const V3 a = vec_at(table(get(m, first, PatchFacet::border_planes, 1)));
  const V3 b = vec_at(table(get(m, second, PatchFacet::border_planes, 3)));
  EXPECT_EQ(a.x, -b.x);
  EXPECT_EQ(std::fabs(a.x), 1.0f);
}

TEST_F(PatchCollisionTest, BentCellsSplitIntoTwoTrianglesWithBevels) {
  // A cell whose corner (1, 1) is raised: two triangles in two planes.
  StackBuffer grid(m, PatchGrid::size);
  set(m, grid, PatchGrid::width, 2);
  set(m, grid, PatchGrid::height, 2);
  set(m, grid, PatchGrid::wrap_width, 0);
  set(m, grid, PatchGrid::wrap_height, 0);
  const V3 corners[2][2] = {{{0, 0, 0}, {0, 64, 0}}, {{64, 0, 0}, {64, 64, 32}}};
  for (i32 i = 0; i < 2; ++i)
    for (i32 j = 0; j < 2; ++j) {
      const Ptr p = grid_point(grid, i, j);
      m.set_f32(p, corners[i][j].x);
      m.set_f32(p + 4, corners[i][j].y);
      m.set_f32(p + 8, corners[i][j].z);
    }
  const Ptr record = scratch(PatchCollision::size);
  invoke(patch_collision_from_grid, Ptr(grid), record);
  ASSERT_EQ(get(m, record, PatchCollision::facet_count), 2);
  const Ptr t0 = facet(record, 0), t1 = facet(record, 1);
  EXPECT_NE(get(m, t0, PatchFacet::surface_plane), get(m, t1, PatchFacet::surface_plane));
  EXPECT_EQ(get(m, t0, PatchFacet::border_planes, 2), get(m, t1, PatchFacet::surface_plane)) << "the diagonal";
  EXPECT_EQ(get(m, t1, PatchFacet::border_planes, 2), get(m, t0, PatchFacet::surface_plane));
  // Tilted triangles get axial bevels (z at least) and end in their own plane.
  const i32 n0 = get(m, t0, PatchFacet::border_count);
  EXPECT_GT(n0, 4);
  EXPECT_EQ(get(m, t0, PatchFacet::border_planes, u32(n0 - 1)), get(m, t0, PatchFacet::surface_plane));
  bool has_z_bevel = false;
  for (i32 k = 3; k < n0 - 1; ++k) {
    const V3 n = normal(record, get(m, t0, PatchFacet::border_planes, u32(k)));
    if (std::fabs(n.z) == 1.0f) has_z_bevel = true;
  }
  EXPECT_TRUE(has_z_bevel);
}

TEST_F(PatchCollisionTest, GridSizesAreChecked) {
  const Ptr points = scratch(12 * 131 * 3);
  const auto raised = expect_error(kErrorDrop, 0x4e3dd8, [&] { invoke(patch_collision_generate, 3, 3, 0u, 16.0f); });
  EXPECT_EQ(raised.first_value, 3u);
  expect_error(kErrorDrop, 0x4e3dd8, [&] { invoke(patch_collision_generate, 2, 5, points, 16.0f); });
  expect_error(kErrorDrop, 0x4e3d94, [&] { invoke(patch_collision_generate, 4, 3, points, 16.0f); });
  expect_error(kErrorDrop, 0x4e3d60, [&] { invoke(patch_collision_generate, 131, 3, points, 16.0f); });
}

TEST_F(PatchCollisionTest, CurvesSubdivideUntilFlatWithinTheTolerance) {
  // One curved row direction: z = 0, 64, 0 along x (a hump), flat along y.
  const auto hump = [](float x, float) { return x == 32 ? 64.0f : 0.0f; };
  const Ptr coarse = generate(3, 3, grid_points(3, 3, hump), 1000);
  EXPECT_EQ(get(m, coarse, PatchCollision::facet_count), 1) << "a large tolerance flattens the hump";
  // Tolerance 4: halved once (deviation 32), then each half once more
  // (deviation 8), whose quarters are within 2 and lose their middles.
  const Ptr fine = generate(3, 3, grid_points(3, 3, hump), 4);
  EXPECT_EQ(get(m, fine, PatchCollision::facet_count), 4);
  // The hump's top is at 32 (the curve's midpoint); bounds reach it plus one.
  EXPECT_EQ(get(m, fine, PatchCollision::maxs, 2), 33.0f);

  // The halving itself, exactly.
  const Ptr out = scratch(36);
  invoke(patch_subdivide_curve, vec({0, 0, 0}), vec({32, 0, 64}), vec({64, 0, 0}), out, out + 12, out + 24);
  EXPECT_EQ(vec_at(out).x, 16.0f);
  EXPECT_EQ(vec_at(out).z, 32.0f);
  EXPECT_EQ(vec_at(out + 12).x, 32.0f);
  EXPECT_EQ(vec_at(out + 12).z, 32.0f);
  EXPECT_EQ(vec_at(out + 24).x, 48.0f);
  EXPECT_EQ(invoke(patch_needs_subdivision, vec({0, 0, 0}), vec({32, 0, 64}), vec({64, 0, 0}), 32.0f), 1);
  EXPECT_EQ(invoke(patch_needs_subdivision, vec({0, 0, 0}), vec({32, 0, 64}), vec({64, 0, 0}), 32.5f), 0);
}

TEST_F(PatchCollisionTest, TubesWrapAndTransposeAndDuplicateColumnsMerge) {
  StackBuffer grid(m, PatchGrid::size);
  set(m, grid, PatchGrid::width, 3);
  set(m, grid, PatchGrid::height, 2);
  set(m, grid, PatchGrid::wrap_width, 0);
  set(m, grid, PatchGrid::wrap_height, 0);
  const V3 columns[3] = {{0, 0, 0}, {10, 0, 0}, {0.05f, 0, 0}};
  for (i32 i = 0; i < 3; ++i)
    for (i32 j = 0; j < 2; ++j) {
      const Ptr p = grid_point(grid, i, j);
      m.set_f32(p, columns[i].x);
      m.set_f32(p + 4, float(j));
      m.set_f32(p + 8, columns[i].z);
    }
  invoke(patch_grid_set_wrap_width, Ptr(grid));
  EXPECT_EQ(get(m, grid, PatchGrid::wrap_width), 1) << "first and last columns within 0.1";
  invoke(patch_grid_transpose, Ptr(grid));
  EXPECT_EQ(get(m, grid, PatchGrid::width), 2);
  EXPECT_EQ(get(m, grid, PatchGrid::height), 3);
  EXPECT_EQ(get(m, grid, PatchGrid::wrap_height), 1);
  EXPECT_EQ(get(m, grid, PatchGrid::wrap_width), 0);
  EXPECT_EQ(m.f32(grid_point(grid, 1, 1)), 10.0f) << "P[1][1] was P[1][1]";
  EXPECT_EQ(m.f32(grid_point(grid, 1, 0) + 4), 1.0f) << "P[1][0] was P[0][1]";
  EXPECT_EQ(m.f32(grid_point(grid, 0, 2)), 0.05f) << "P[0][2] was P[2][0]";
  invoke(patch_grid_transpose, Ptr(grid));
  // Columns 0 and 2 are equal within the limits; make column 1 a copy too.
  for (i32 j = 0; j < 2; ++j) m.set_f32(grid_point(grid, 1, j), 0.02f);
  invoke(patch_grid_remove_degenerate_columns, Ptr(grid));
  EXPECT_EQ(get(m, grid, PatchGrid::width), 1);
  EXPECT_EQ(invoke(patch_points_equal, vec({0, 0, 0}), vec({0.1f, 0, 0})), 0) << "0.1f is above the double 0.1";
  EXPECT_EQ(invoke(patch_points_equal, vec({0, 0, 0}), vec({0.099f, -0.099f, 0})), 1);
}

TEST_F(PatchCollisionTest, PointSideAndValidation) {
  m.set_i32(kPatchPlaneCount, 0);
  invoke(patch_plane_for_equation, floats({0, 0, 1, 0}), scratch(4));
  EXPECT_EQ(invoke(patch_point_plane_side, vec({0, 0, 0.11f}), 0), 0);
  EXPECT_EQ(invoke(patch_point_plane_side, vec({0, 0, -0.11f}), 0), 1);
  EXPECT_EQ(invoke(patch_point_plane_side, vec({0, 0, 0.05f}), 0), 2);
  EXPECT_EQ(invoke(patch_point_plane_side, vec({0, 0, 50}), -1), 2);

  // A facet of the plane z = 0 bounded by x, y = +-32 (the facet behind each).
  const Ptr scratch_flag = scratch(4);
  for (const V3 n : {V3{1, 0, 0}, V3{-1, 0, 0}, V3{0, 1, 0}, V3{0, -1, 0}})
    invoke(patch_plane_for_equation, floats({n.x, n.y, n.z, 32}), scratch_flag);
  const Ptr f = scratch(PatchFacet::size);
  set(m, f, PatchFacet::surface_plane, -1);
  EXPECT_EQ(invoke(patch_facet_validate, f), 0);
  set(m, f, PatchFacet::surface_plane, 0);
  set(m, f, PatchFacet::border_count, 4);
  for (u32 k = 0; k < 4; ++k) {
    set(m, f, PatchFacet::border_planes, i32(k + 1), k);
    set(m, f, PatchFacet::border_inward, 0, k);
  }
  EXPECT_EQ(invoke(patch_facet_validate, f), 1);
  plant_f32(kSquareHalfSizeAt, 63.0f);
  EXPECT_EQ(invoke(patch_facet_validate, f), 0) << "64 wide is above the limit";
  plant_f32(kSquareHalfSizeAt, 65535.0f);
  set(m, f, PatchFacet::border_inward, 1, 0);
  set(m, f, PatchFacet::border_inward, 1, 1);
  EXPECT_EQ(invoke(patch_facet_validate, f), 0) << "in front of both x = 32 and x = -32: clipped away";
  set(m, f, PatchFacet::border_planes, -1, 0);
  EXPECT_EQ(invoke(patch_facet_validate, f), 0) << "a lost border";
  expect_error(kErrorDrop, 0x4e3e1c, [&] { invoke(patch_edge_plane, scratch(16), scratch(16), 0, 0, 6); });
  expect_error(kErrorFatal, 0x4e3e88,
               [&] { invoke(patch_facet_set_border_inward, f, scratch(PatchGrid::size), 0u, 0, 0, 2); });
}

class PatchTrace : public testing::CollisionFixture {
 protected:
  // A flat patch on z = 0 over [-64, 64] x [-64, 64], contents 1 and flags 0x8.
  void patch_room() {
    MapBuilder map;
    const i32 shader = map.shader(1, 0x8);
    std::vector<V3> points;
    for (i32 j = 0; j < 3; ++j)
      for (i32 i = 0; i < 3; ++i) points.push_back({-64.0f + 64 * i, -64.0f + 64 * j, 0});
    map.patch(shader, 3, 3, points);
    map.one_leaf_world();
    load(map);
  }
  Ptr patch_collision() const { return get(m, m.u32(world(CollisionWorld::surfaces)), CollisionPatch::collision); }
};

float entering(double d1, double d2) { return float((d1 - 0.125) / (d1 - d2)); }

TEST_F(PatchTrace, PointsAndBoxesStopOnTheFacet) {
  patch_room();
  const Trace point = sweep({0, 0, 32}, {0, 0, -32});
  EXPECT_EQ(point.fraction, entering(32, -32));
  EXPECT_EQ(point.normal.z, 1.0f);
  EXPECT_EQ(point.contents, 1);
  EXPECT_EQ(point.surface_flags, 0x8);
  const Trace box = sweep({0, 0, 100}, {0, 0, -100}, V3{-16, -16, -16}, V3{16, 16, 16});
  EXPECT_EQ(box.fraction, entering(84, -116));
  EXPECT_FLOAT_EQ(box.end.z, 16.125f);
  EXPECT_EQ(box.normal.z, 1.0f);
  EXPECT_EQ(box.dist, 16.0f) << "the plane as pushed out by the box";
  // Beside the patch nothing is hit; from below the facet is hit too.
  EXPECT_EQ(sweep({100, 0, 32}, {100, 0, -32}).fraction, 1.0f);
  // From below a box's latest entry is the closing plane, the facet's last
  // border, and such a facet is passed over: patches stop boxes from above.
  EXPECT_EQ(sweep({0, 0, -32}, {0, 0, 32}, V3{-4, -4, -4}, V3{4, 4, 4}).fraction, 1.0f);
}

TEST_F(PatchTrace, PositionsTouchingTheFacetAreSolidWithoutContents) {
  patch_room();
  const Trace in = sweep({0, 0, 4}, {0, 0, 4}, V3{-8, -8, -8}, V3{8, 8, 8});
  EXPECT_EQ(in.start_solid, 1);
  EXPECT_EQ(in.all_solid, 1);
  EXPECT_EQ(in.fraction, 0.0f);
  EXPECT_EQ(in.contents, 0) << "a patch sets no contents";
  EXPECT_EQ(sweep({0, 0, 9}, {0, 0, 9}, V3{-8, -8, -8}, V3{8, 8, 8}).start_solid, 0);
  EXPECT_EQ(sweep({90, 0, 4}, {90, 0, 4}, V3{-8, -8, -8}, V3{8, 8, 8}).start_solid, 0);
  // With the skip variable set, patches are neither swept nor tested.
  set_cvar(kSkipCurvesCvar, 1);
  EXPECT_EQ(sweep({0, 0, 4}, {0, 0, 4}, V3{-8, -8, -8}, V3{8, 8, 8}).start_solid, 0);
  EXPECT_EQ(sweep({0, 0, 32}, {0, 0, -32}).fraction, 1.0f);
}

TEST_F(PatchTrace, PointSweepAndBoxSweepAgreeOnAPoint) {
  patch_room();
  const Ptr collision = patch_collision();
  auto run = [&](bool as_box) {
    StackBuffer work(m, TraceWork::size);
    for (u32 i = 0; i < TraceWork::size; ++i) m.set_u8(work + i, 0);
    set(m, work, TraceWork::is_point, 1);
    plant_f32s(TraceWork::start.at(work), {10, 5, 32});
    plant_f32s(TraceWork::end.at(work), {10, 5, -32});
    set(m, work_result(work), TraceResult::fraction, 1.0f);
    if (as_box)
      invoke(collision_patch_trace_box, Ptr(work), collision);
    else
      invoke(collision_patch_trace_point, Ptr(work), collision);
    return std::pair{get(m, work_result(work), TraceResult::fraction), m.f32(work_result(work) + 32)};
  };
  EXPECT_EQ(run(true), run(false));
  EXPECT_EQ(run(false).first, entering(32, -32));
}

TEST_F(PatchTrace, TheDebugWordsRecordHitsOnlyWhileTheVariableIsSet) {
  patch_room();
  sweep({0, 0, 32}, {0, 0, -32}, V3{-1, -1, -1}, V3{1, 1, 1});
  EXPECT_EQ(m.u32(kDebugPatch), 0u);
  const Ptr record = cvar("debug_update");
  ASSERT_NE(record, 0u) << "declared on the first hit";
  m.set_i32(record + 32, 1);
  sweep({0, 0, 32}, {0, 0, -32}, V3{-1, -1, -1}, V3{1, 1, 1});
  EXPECT_EQ(m.u32(kDebugPatch), patch_collision());
  EXPECT_EQ(m.u32(kDebugFacet), get(m, patch_collision(), PatchCollision::facets));
}

TEST_F(PatchTrace, FacetPlaneClip) {
  const Ptr plane = floats({0, 0, 1, 0});
  const Ptr enter = scratch(4), leave = scratch(4), hit = scratch(4);
  struct Case {
    float z1, z2;
    i32 result, hit;
    float enter, leave;
  };
  const Case cases[] = {
      {10, 5, 0, 0, -1, 1},                              // stays in front
      {10, 0.125f, 0, 0, -1, 1},                         // ends an epsilon in front
      {-5, -10, 1, 0, -1, 1},                            // behind all the way
      {10, -10, 1, 1, entering(10, -10), 1},             // enters
      {-10, 10, 1, 0, -1, float((-10 + 0.125) / -20)},   // leaves
  };
  for (const Case& c : cases) {
    m.set_f32(enter, -1.0f);
    m.set_f32(leave, 1.0f);
    EXPECT_EQ(invoke(collision_facet_plane_clip, plane, vec({0, 0, c.z1}), vec({0, 0, c.z2}), enter, leave, hit),
              c.result)
        << c.z1 << " to " << c.z2;
    EXPECT_EQ(m.i32(hit), c.hit);
    EXPECT_EQ(m.f32(enter), c.enter);
    EXPECT_EQ(m.f32(leave), c.leave);
  }
}

}  // namespace
}  // namespace engine
