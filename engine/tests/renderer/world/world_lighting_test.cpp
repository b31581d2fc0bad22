// The light grid, the world light table and the per-leaf light lists.
#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

class WorldLighting : public WorldFixture {
 protected:
  // Leaves 0 and 1 under one node; the world model spans `mins` to `maxs`.
  static WorldMapWriter world_of(Vec3 mins = {-100, -100, -50}, Vec3 maxs = {300, 500, 700}) {
    WorldMapWriter w;
    const i32 p = w.plane({1, 0, 0}, 0);
    w.leaf(0, {});
    w.leaf(1, {});
    w.node(p, -1, -2);
    w.model(mins, maxs, 0, 0);
    return w;
  }
  Ptr light(u32 i) const { return kWorldLights + 60 * i; }
};

TEST_F(WorldLighting, TheGridSpansTheWorldModelAndItsSamplesTakeTheShift) {
  set(cvar_word::kMapOverbright, "2");
  WorldMapWriter w = world_of();
  std::vector<std::array<u8, 8>> samples(18, {1, 2, 3, 4, 5, 6, 7, 8});
  samples[0] = {100, 50, 0, 60, 30, 10, 200, 201};
  w.light_grid(samples);
  ASSERT_EQ(load(w), "");
  const float origin[3] = {0, 0, 0}, size[3] = {192, 192, 320}, inverse[3] = {0.0052083335f, 0.0052083335f, 0.003125f};
  const i32 bounds[3] = {2, 3, 3};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(world(WorldRecord::LightGridOrigin{}, i), origin[i]);
    EXPECT_EQ(world(WorldRecord::LightGridSize{}, i), size[i]);
    EXPECT_EQ(world(WorldRecord::LightGridInverseSize{}, i), inverse[i]);
    EXPECT_EQ(world(WorldRecord::LightGridBounds{}, i), bounds[i]);
  }
  const Ptr grid = world(WorldRecord::LightGridData{});
  ASSERT_NE(grid, 0u);
  EXPECT_EQ(std::vector<u8>(m.ptr(grid), m.ptr(grid) + 8), (std::vector<u8>{255, 127, 0, 240, 120, 40, 200, 201}));
  EXPECT_EQ(std::vector<u8>(m.ptr(grid + 8), m.ptr(grid + 16)), (std::vector<u8>{4, 8, 12, 16, 20, 24, 7, 8}));
}

TEST_F(WorldLighting, AGridThatDoesNotFitItsLumpIsDroppedWithAMessage) {
  for (u32 samples : {0u, 17u}) {
    prints.clear();
    WorldMapWriter w = world_of();
    w.light_grid(std::vector<std::array<u8, 8>>(samples));
    ASSERT_EQ(load(w), "");
    EXPECT_EQ(world(WorldRecord::LightGridData{}), 0u);
    EXPECT_EQ(world(WorldRecord::LightGridBounds{}, 2), 3) << "the grid's shape stays set";
    EXPECT_EQ(print_texts(2), std::vector<std::string>{"light grid mismatch"});
  }
}

TEST_F(WorldLighting, AGridWhosePointCountWrapsToTheLumpLengthDoesNotMatchIt) {
  // 1 x 1 x 2^29 + 1 points: eight bytes in 32-bit arithmetic.
  WorldMapWriter w = world_of({0, 0, 0}, {0, 0, 320.0f * (1 << 29)});
  w.light_grid(std::vector<std::array<u8, 8>>(1));
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(world(WorldRecord::LightGridBounds{}, 2), (1 << 29) + 1);
  EXPECT_EQ(world(WorldRecord::LightGridData{}), 0u);
}

TEST_F(WorldLighting, LightsFillTheTableWithTheirLeaves) {
  m.set_u32(light(1) + 0x38, 0x77);
  WorldMapWriter w = world_of();
  w.light({1, 2, 3}, {0.5f, 0.25f, 1}, 300, 1, 7, 9, {4, 5, 6}, 0.75f);
  w.light({}, {}, 10, 0);
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(m.i32(kWorldLightCount), 2);
  EXPECT_EQ(m.f32(light(0) + 8), 3.0f);
  EXPECT_EQ(m.f32(light(0) + 0x0c + 4), 0.25f);
  EXPECT_EQ(m.f32(light(0) + 0x18), 300.0f);
  EXPECT_EQ(m.u32(light(0) + 0x1c), leaf(1));
  EXPECT_EQ(m.i32(light(0) + 0x20), 7);
  EXPECT_EQ(m.i32(light(0) + 0x24), 9);
  EXPECT_EQ(m.f32(light(0) + 0x28), 0.75f);
  EXPECT_EQ(m.f32(light(0) + 0x2c + 8), 6.0f);
  EXPECT_EQ(m.u32(light(1) + 0x1c), leaf(0));
  EXPECT_EQ(m.u32(light(1) + 0x38), 0x77u) << "the frame stamp is not the loader's";
}

TEST_F(WorldLighting, TheTableHoldsAtMost1532Lights) {
  for (i32 n : {0, 1532, 1533}) {
    m.set_i32(kWorldLightCount, 99);
    WorldMapWriter w = world_of();
    for (i32 i = 0; i < n; ++i) w.light({}, {}, 1, 0);
    EXPECT_EQ(load(w), n > 1532 ? "maps/test.bsp has too many lights (limit 1532)" : "");
    if (n <= 1532) EXPECT_EQ(m.i32(kWorldLightCount), n);
  }
}

TEST_F(WorldLighting, ALightInALeafTheMapLacksIsRefused) {
  for (i32 leaf_number : {-1, 2}) {
    WorldMapWriter w = world_of();
    w.light({}, {}, 1, leaf_number);
    EXPECT_NE(load(w), "");
  }
}

TEST_F(WorldLighting, LeafListsPointIntoTheTable) {
  const struct {
    std::vector<i32> words;
    bool first_has_list;
  } cases[] = {{{3, 0, -1, -1}, true}, {{-1}, false}, {{-1, -1}, false}};
  for (const auto& c : cases) {
    WorldMapWriter w = world_of();
    for (i32 i = 0; i < 4; ++i) w.light({}, {}, 1, 0);
    w.leaf_lights(c.words);
    ASSERT_EQ(load(w), "");
    EXPECT_EQ(m.i32(leaf(1) + 0x3c), 0);
    EXPECT_EQ(m.u32(leaf(1) + 0x38), 0u);
    if (!c.first_has_list) {
      EXPECT_EQ(m.i32(leaf(0) + 0x3c), 0);
      continue;
    }
    ASSERT_EQ(m.i32(leaf(0) + 0x3c), 2);
    const Ptr list = m.u32(leaf(0) + 0x38);
    EXPECT_EQ(m.u32(list), light(3));
    EXPECT_EQ(m.u32(list + 4), light(0));
  }
}

TEST_F(WorldLighting, ListsThatDoNotFitTheLeavesOrTheTableAreRefused) {
  for (const std::vector<i32>& words : {std::vector<i32>{0, 1, 2}, std::vector<i32>{-1, -1, -1}, std::vector<i32>{4, -1, -1},
                                        std::vector<i32>{-2, -1, -1}}) {
    WorldMapWriter w = world_of();
    for (i32 i = 0; i < 4; ++i) w.light({}, {}, 1, 0);
    w.leaf_lights(words);
    EXPECT_NE(load(w), "") << words.size();
  }
}

}  // namespace
}  // namespace engine::testing
