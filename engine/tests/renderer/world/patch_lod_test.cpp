// Edge error sharing between patch grids of one level-of-detail group.
#include <array>

#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

class PatchLod : public WorldFixture {
 protected:
  // A grid of width x height points at (x0 + 64 c / (width - 1), 64 r /
  // (height - 1), 0); width errors 10 + i, height errors 20 + i, scaled by
  // `tag`.
  Ptr grid(i32 width, i32 height, float x0, float tag, float radius = 8) {
    const Ptr g = scratch(0x58 + 44 * u32(width * height) + 4 * u32(width + height));
    m.set_i32(g, kPatchType);
    m.set_f32(g + 0x40, radius);
    m.set_i32(g + 0x48, width);
    m.set_i32(g + 0x4c, height);
    const Ptr errors = g + 0x58 + 44 * u32(width * height);
    m.set_u32(g + 0x50, errors);
    m.set_u32(g + 0x54, errors + 4 * u32(width));
    for (i32 i = 0; i < width; ++i) m.set_f32(errors + 4 * u32(i), tag * (10 + float(i)));
    for (i32 i = 0; i < height; ++i) m.set_f32(errors + 4 * u32(width + i), tag * (20 + float(i)));
    for (i32 r = 0; r < height; ++r)
      for (i32 c = 0; c < width; ++c) {
        const Ptr v = g + 0x58 + 44 * u32(r * width + c);
        m.set_f32(v, x0 + 64.0f * float(c) / float(width - 1));
        m.set_f32(v + 4, 64.0f * float(r) / float(height - 1));
      }
    return g;
  }
  void world_of(const std::vector<Ptr>& data) {
    const Ptr surfaces = scratch(16 * u32(data.size()));
    for (u32 i = 0; i < data.size(); ++i) m.set_u32(surfaces + 16 * i + 12, data[i]);
    m.set_u32(kWorld + 0xa8, surfaces);
    m.set_i32(kWorld + 0xa4, i32(data.size()));
  }
  float width_error(Ptr g, u32 i) const { return m.f32(m.u32(g + 0x50) + 4 * i); }
  float height_error(Ptr g, u32 i) const { return m.f32(m.u32(g + 0x54) + 4 * i); }
  void point(Ptr g, i32 index, float x, float y) {
    m.set_f32(g + 0x58 + 44 * u32(index), x);
    m.set_f32(g + 0x58 + 44 * u32(index) + 4, y);
  }
};

TEST_F(PatchLod, NeighboursOfOneGroupTakeTheFirstGridsEdgeErrors) {
  const Ptr a = grid(3, 3, 0, 1), b = grid(3, 3, 64, 2), c = grid(3, 3, 128, 3);
  world_of({a, b, c});
  m.set_i32(a + 0x44, 2);
  invoke(render_patch_share_lod_errors, 1, a);
  EXPECT_EQ(height_error(b, 1), height_error(a, 1)) << "a's last column meets b's first";
  EXPECT_EQ(height_error(b, 0), 40.0f) << "corners are not shared";
  EXPECT_EQ(m.i32(b + 0x44), 2);
  EXPECT_EQ(height_error(c, 1), height_error(a, 1)) << "sharing goes on from b to c";
  EXPECT_EQ(m.i32(c + 0x44), 2);
}

TEST_F(PatchLod, OtherGroupsSettledGridsAndOtherKindsAreLeftAlone) {
  const Ptr a = grid(3, 3, 0, 1), other_radius = grid(3, 3, 64, 2, 8.5f), settled = grid(3, 3, 64, 3);
  const Ptr face = scratch(64);
  m.set_i32(face, kFaceType);
  m.set_i32(settled + 0x44, 2);
  world_of({a, other_radius, settled, face});
  invoke(render_patch_share_lod_errors, 1, a);
  EXPECT_EQ(height_error(other_radius, 1), 42.0f);
  EXPECT_EQ(height_error(settled, 1), 63.0f);
  invoke(render_patch_share_lod_errors, 4, a);  // start at the count: nothing
}

TEST_F(PatchLod, RowsAndColumnsWithMergedInnerPointsShareNothing) {
  const Ptr a = grid(4, 3, 0, 1), b = grid(3, 4, 64, 2);
  point(b, 3, 64, 20);  // b's first column: inner rows 1 and 2 coincide
  point(b, 6, 64.05f, 20);
  point(a, 7, 64, 20);  // a's last column meets them
  world_of({a, b});
  EXPECT_EQ(invoke(render_patch_column_has_merged_points, b, 0), 1);
  EXPECT_EQ(invoke(render_patch_column_has_merged_points, b, 2), 0);
  EXPECT_EQ(invoke(render_patch_row_has_merged_points, a, 0), 0);
  invoke(render_patch_share_lod_errors, 1, a);
  EXPECT_EQ(height_error(b, 1), 42.0f);
  EXPECT_EQ(height_error(b, 2), 44.0f);
}

TEST_F(PatchLod, ThePointTestAllowsTheLimitOnEachAxis) {
  const Ptr g = grid(5, 3, 0, 1);
  const struct {
    float dx;
    i32 merged;
  } cases[] = {{0.0f, 1}, {0.0999f, 1}, {0.1001f, 0}, {-0.0999f, 1}};
  for (const auto& c : cases) {
    point(g, 1, 16, 0);
    point(g, 3, 16 + c.dx, 0);
    EXPECT_EQ(invoke(render_patch_row_has_merged_points, g, 0), c.merged) << c.dx;
  }
}

TEST_F(PatchLod, LoadingSettlesTouchingPatchesOfOneGroup) {
  WorldMapWriter w;
  const i32 s = w.shader("textures/curve");
  std::vector<MapVertex> left, right;
  for (i32 r = 0; r < 3; ++r)
    for (i32 c = 0; c < 3; ++c) {
      MapVertex v, u;
      v.position = {32.0f * c, 32.0f * r, 0};
      u.position = {64 + 32.0f * c, 32.0f * r, 0};
      left.push_back(v), right.push_back(u);
    }
  w.patch(s, 3, 3, left, {0, 0, 0}, {128, 64, 0});
  w.patch(s, 3, 3, right, {0, 0, 0}, {128, 64, 0});
  w.room({0, 1}, {});
  ASSERT_EQ(load(w), "");
  const Ptr a = surface_data(0), b = surface_data(1);
  EXPECT_EQ(m.i32(a + 0x44), 2);
  EXPECT_EQ(m.i32(b + 0x44), 2);
  EXPECT_EQ(height_error(b, 1), height_error(a, 1));
  EXPECT_EQ(height_error(a, 1), 4.0f) << "the first grid keeps its own";
}

// The entry inside the routine, entered by a jump with the routine's frame
// in place: the same grids as a whole call give the same errors, and it
// returns for the routine with the saved registers back.
TEST_F(PatchLod, TheMatchingEntryFinishesTheRoutinesOwnActivation) {
  const auto build = [&] {
    const Ptr a = grid(3, 3, 0, 1), b = grid(3, 3, 64, 2), c = grid(3, 3, 128, 3);
    world_of({a, b, c});
    return std::array<Ptr, 3>{a, b, c};
  };
  const auto whole = build();
  invoke(render_patch_share_lod_errors, 1, whole[0]);
  const auto entered = build();

  // The frame at the matching of candidate 1: saved edi, esi, ebp, ebx,
  // candidate number and its offset, scratch, return address, arguments.
  const u32 esp = m.esp;
  m.esp -= 0x30;
  const Ptr frame = m.esp;
  const u32 saved[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  for (u32 i = 0; i < 4; ++i) m.set_u32(frame + 4 * i, saved[i]);
  m.set_i32(frame + 0x10, 1);
  m.set_i32(frame + 0x14, 16);
  m.set_u32(frame + 0x24, kReturnSentinel);
  m.set_i32(frame + 0x28, 1);
  m.set_u32(frame + 0x2c, entered[0]);
  m.edi = entered[0], m.esi = entered[1], m.ebp = 0;
  cpu::dispatch(m, 0x48352b);
  EXPECT_EQ(m.esp, frame + 0x28) << "back at the routine's caller, arguments left";
  EXPECT_EQ(m.edi, saved[0]);
  EXPECT_EQ(m.esi, saved[1]);
  EXPECT_EQ(m.ebp, saved[2]);
  EXPECT_EQ(m.ebx, saved[3]);
  m.esp = esp;
  for (u32 g = 1; g < 3; ++g) {
    EXPECT_EQ(m.i32(entered[g] + 0x44), m.i32(whole[g] + 0x44)) << g;
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(width_error(entered[g], i), width_error(whole[g], i)) << g << " " << i;
      EXPECT_EQ(height_error(entered[g], i), height_error(whole[g], i)) << g << " " << i;
    }
  }
  EXPECT_EQ(height_error(entered[2], 1), height_error(entered[0], 1));
}

// A changed flag of 1 already set on entry settles the candidate even when
// no point meets, and a first row counter past the rows skips them.
TEST_F(PatchLod, TheMatchingEntryStartsFromTheChangedFlagItIsGiven) {
  const Ptr a = grid(3, 3, 0, 1), far = grid(3, 3, 500, 2);
  world_of({a, far});
  const u32 esp = m.esp;
  m.esp -= 0x30;
  const Ptr frame = m.esp;
  m.set_i32(frame + 0x10, 1);
  m.set_i32(frame + 0x28, 2);
  m.edi = a, m.esi = far, m.ebp = 1;
  cpu::dispatch(m, 0x48352b);
  EXPECT_EQ(m.i32(far + 0x44), 2);
  m.esp = esp;
}

}  // namespace
}  // namespace engine::testing
