// World sectors, entity linking, box queries, contents and sweeps, and the
// game services built on them.
#include <algorithm>

#include "server_fixture.h"

namespace engine {
namespace {

using testing::V3;

class World : public testing::ServerFixture {
 protected:
  void SetUp() override {
    make_clients(1);
    empty_config_strings();
  }
  std::size_t three_areas() const {
    return std::count_if(core.developer_prints.begin(), core.developer_prints.end(),
                         [](const testing::Printed& p) { return p.format == 0x4eda94; });
  }
  Ptr sector(i32 n) const { return kWorldSectors + 20 * u32(n); }
  Ptr sector_of(Ptr e) const { return get(m, server_entity(get(m, e, GameEntity::number)), ServerEntity::sector); }
  std::vector<i32> touching(V3 lo, V3 hi, i32 capacity = 64) {
    const Ptr list = scratch(4 * 64);
    const i32 n = invoke(world_entities_touching_box, vec(lo), vec(hi), list, capacity);
    std::vector<i32> out;
    for (i32 i = 0; i < n; ++i) out.push_back(m.i32(list + 4 * u32(i)));
    std::sort(out.begin(), out.end());
    return out;
  }
  Trace world_sweep(V3 start, V3 end, V3 lo, V3 hi, i32 pass = kEntityNone, i32 mask = -1) {
    const Ptr r = scratch(60);
    invoke(world_sweep_box, r, vec(start), vec(lo), vec(hi), vec(end), pass, mask, 0);
    return read_trace(r);
  }
};

TEST_F(World, SectorTreeSplitsTheLongerAxisFourTimes) {
  quarter_map(3);
  invoke(world_clear);
  EXPECT_EQ(m.i32(kWorldSectorCount), 31);
  EXPECT_EQ(get(m, sector(0), WorldSector::axis), 0) << "4,096 wide in x against 2,048 in y";
  EXPECT_EQ(get(m, sector(0), WorldSector::dist), 0.0f);
  EXPECT_EQ(get(m, sector(0), WorldSector::high_child), sector(1)) << "the high side is built first";
  EXPECT_EQ(get(m, sector(1), WorldSector::axis), 1) << "4,096 by 4,096: equal sizes split on y";
  EXPECT_EQ(get(m, sector(1), WorldSector::dist), 0.0f);
  EXPECT_EQ(get(m, sector(2), WorldSector::axis), 0);
  EXPECT_EQ(get(m, sector(2), WorldSector::dist), 2048.5f) << "halfway across the spread bounds";
  EXPECT_EQ(get(m, sector(0), WorldSector::low_child), sector(16));
  EXPECT_EQ(get(m, sector(4), WorldSector::axis), -1);
  EXPECT_EQ(get(m, sector(4), WorldSector::high_child), 0u);
  EXPECT_EQ(config(33), "*1") << "inline models own model strings";
  EXPECT_EQ(config(35), "*3");
  EXPECT_EQ(config(36), "");
}

TEST_F(World, LinkingPicksTheDeepestSectorAndKeepsOneListEntry) {
  quarter_map();
  invoke(world_clear);
  make_entities(4);
  const Ptr e = place(1, {3000, 1000, 0}, {-8, -8, -8}, {8, 8, 8});
  EXPECT_EQ(get(m, e, GameEntity::linked), 1);
  EXPECT_EQ(get(m, e, GameEntity::abs_min, 0), 3000 - 8 - 1.0f);
  EXPECT_EQ(get(m, e, GameEntity::abs_max, 2), 8 + 1.0f);
  const Ptr s = sector_of(e);
  EXPECT_EQ(get(m, s, WorldSector::axis), -1) << "a small box off every plane reaches a leaf sector";
  invoke(world_insert_entity, e);
  EXPECT_EQ(get(m, e, GameEntity::link_count), 2);
  EXPECT_EQ(get(m, s, WorldSector::entities), server_entity(1));
  EXPECT_EQ(get(m, server_entity(1), ServerEntity::next_in_sector), 0u) << "linked once, not twice";

  const Ptr on_plane = place(2, {0, 1000, 0}, {-1, -1, -1}, {1, 1, 1});
  EXPECT_EQ(sector_of(on_plane), sector(0)) << "a box across the root plane stays in the root";
  EXPECT_EQ(get(m, server_entity(2), ServerEntity::area), 0);
  EXPECT_EQ(get(m, server_entity(2), ServerEntity::area2), 2);
  EXPECT_EQ(get(m, on_plane, GameEntity::area_number), 0);

  // Unlinking the middle of a list, then an entity never linked.
  const Ptr other = place(3, {3000, 1000, 0}, {-8, -8, -8}, {8, 8, 8});
  ASSERT_EQ(sector_of(other), s);
  invoke(world_remove_entity, e);
  EXPECT_EQ(get(m, s, WorldSector::entities), server_entity(3));
  EXPECT_EQ(get(m, server_entity(3), ServerEntity::next_in_sector), 0u);
  EXPECT_EQ(get(m, e, GameEntity::linked), 0);
  set(m, entity(0), GameEntity::linked, 7);
  invoke(world_remove_entity, entity(0));
  EXPECT_EQ(get(m, entity(0), GameEntity::linked), 0);
  EXPECT_TRUE(core.prints.empty());

  // A record not in use is only unlinked.
  set(m, other, GameEntity::in_use, 0);
  invoke(world_insert_entity, other);
  EXPECT_EQ(sector_of(other), 0u);
  EXPECT_EQ(get(m, s, WorldSector::entities), 0u);
}

TEST_F(World, PackedSolidAndTurnedBrushModels) {
  quarter_map(1);
  invoke(world_clear);
  make_entities(2);
  const Ptr e = entity(1);
  struct Case {
    i32 solid, contents;
    u32 packed;
  };
  for (const Case c : {Case{kSolidTrigger, 1, 0}, Case{kSolidBox, 0x100000, 0}, Case{kSolidBox, 0x4000000, 0},
                       Case{kSolidBrush, -1, 0xffffff}, Case{kSolidBrush, 0x100000, 0}, Case{kSolidBrush, 1, 0xffffff},
                       Case{kSolidNot, 1, 0}, Case{7, 1, 7}}) {
    place(1, {100, 100, 0}, {-8, -8, -8}, {8, 8, 8}, c.solid, c.contents);
    EXPECT_EQ(get(m, e, GameEntity::packed_solid), c.packed) << c.solid << " " << c.contents;
  }
  place(1, {100, 100, 0}, {-8, -8, -8}, {8, 8, 8}, kSolidBox, 1);
  EXPECT_NE(get(m, e, GameEntity::packed_solid), 0u) << "a box packs its size";

  // Turned brush: the box comes from the rotated bounds around the network origin.
  set(m, e, GameEntity::current_angles, 90.0f, 1);
  for (u32 i = 0; i < 9; ++i) set(m, e, GameEntity::axis, i % 4 == 0 ? 1.0f : 0.0f, i);
  set(m, e, GameEntity::mins, -20.0f, 0);
  set(m, e, GameEntity::origin, 500.0f, 0);
  set(m, e, GameEntity::solid_type, kSolidBrush);
  invoke(world_insert_entity, e);
  EXPECT_EQ(get(m, e, GameEntity::abs_min, 0), 500 - 20 - 1.0f);
  set(m, e, GameEntity::solid_type, kSolidBox);
  invoke(world_insert_entity, e);
  EXPECT_EQ(get(m, e, GameEntity::abs_min, 0), 100 - 20 - 1.0f) << "a box entity never turns";
}

TEST_F(World, ClustersAndAreasOfTheLink) {
  quarter_map();
  invoke(world_clear);
  make_entities(2);
  place(1, {0, 0, 0}, {-8, -8, -8}, {8, 8, 8});
  const Ptr sv = server_entity(1);
  EXPECT_EQ(get(m, sv, ServerEntity::cluster_count), 4);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(get(m, sv, ServerEntity::clusters, i), i32(i));
  EXPECT_EQ(get(m, sv, ServerEntity::last_cluster), 0);
  EXPECT_EQ(get(m, sv, ServerEntity::area), 0);
  EXPECT_EQ(get(m, sv, ServerEntity::area2), 3) << "the last different area replaces the second";

  m.set_i32(kServerState, kLevelLoading);
  m.set_i32(m.u32(kCvarDeveloper) + 32, 1);
  place(1, {0, 0, 0}, {-8, -8, -8}, {8, 8, 8});
  EXPECT_EQ(three_areas(), 2u) << "the third and fourth areas are reported while loading";
  set(m, entity(1), GameEntity::parent_number, 0);
  invoke(world_insert_entity, entity(1));
  EXPECT_EQ(three_areas(), 2u) << "not for attached entities";
}

TEST_F(World, BoxQueriesCountTouchingFacesAndStopWhenFull) {
  quarter_map();
  invoke(world_clear);
  make_entities(6);
  place(1, {100, 100, 0}, {-8, -8, -8}, {8, 8, 8});       // abs 91..109
  place(2, {-100, -100, 0}, {-8, -8, -8}, {8, 8, 8});
  place(3, {0, 0, 0}, {-8, -8, -8}, {8, 8, 8}, kSolidTrigger);
  place(4, {3000, 1500, 0}, {-8, -8, -8}, {8, 8, 8});
  EXPECT_EQ(touching({109, 109, 9}, {200, 200, 20}), std::vector<i32>{1}) << "faces that meet count";
  EXPECT_EQ(touching({110, 110, 9}, {200, 200, 20}), std::vector<i32>{});
  EXPECT_EQ(touching({-4096, -2048, -512}, {4096, 2048, 512}), (std::vector<i32>{1, 2, 3, 4}));
  EXPECT_EQ(touching({-4096, -2048, -512}, {4096, 2048, 512}, 2).size(), 2u);
  EXPECT_FALSE(prints_of(0x4edaf8).empty());
}

TEST_F(World, SweepsSeeTheWorldThenTheEntitiesOutsideThePassedOnes) {
  quarter_map(0, {{{-4096, -2048, -520}, {4096, 2048, -500}}});  // a floor
  invoke(world_clear);
  make_entities(8);
  const V3 lo{-4, -4, -4}, hi{4, 4, 4};

  Trace t = world_sweep({0, 0, 100}, {0, 0, 200}, lo, hi);
  EXPECT_EQ(t.fraction, 1.0f);
  EXPECT_EQ(t.entity, kEntityNone) << "nothing hit";
  t = world_sweep({0, 0, 100}, {0, 0, -600}, lo, hi);
  EXPECT_LT(t.fraction, 1.0f);
  EXPECT_EQ(t.entity, kEntityWorld);
  t = world_sweep({0, 0, -510}, {0, 0, 100}, lo, hi);
  EXPECT_EQ(t.start_solid, 1);
  EXPECT_EQ(t.entity, kEntityWorld) << "a start in the world's solid is the world";

  // A wall entity at x = 200, owned by 5; a touch-only entity before it.
  place(2, {200, 0, 0}, {-8, -64, -64}, {8, 64, 64});
  set(m, entity(2), GameEntity::owner_number, 5);
  place(3, {100, 0, 0}, {-8, -64, -64}, {8, 64, 64}, kSolidTrigger);
  t = world_sweep({0, 0, 0}, {400, 0, 0}, lo, hi);
  EXPECT_EQ(t.entity, 2);
  EXPECT_NEAR(t.fraction, (192.0f - 4 - 0.125f) / 400, 0.01);
  struct Pass {
    i32 pass, owner_of_pass;
    bool blocked;
  };
  for (const Pass p : {Pass{2, kEntityNone, false}, Pass{5, kEntityNone, false}, Pass{6, 5, false},
                       Pass{6, 2, false}, Pass{6, kEntityNone, true}, Pass{kEntityNone, kEntityNone, true}}) {
    const i32 kept = p.pass != kEntityNone ? get(m, entity(p.pass), GameEntity::owner_number) : 0;
    if (p.pass != kEntityNone && p.pass != 2) set(m, entity(p.pass), GameEntity::owner_number, p.owner_of_pass);
    t = world_sweep({0, 0, 0}, {400, 0, 0}, lo, hi, p.pass);
    EXPECT_EQ(t.entity == 2, p.blocked) << p.pass << " owned by " << p.owner_of_pass;
    if (p.pass != kEntityNone) set(m, entity(p.pass), GameEntity::owner_number, kept);
  }
  t = world_sweep({0, 0, 0}, {400, 0, 0}, lo, hi, kEntityNone, 2);
  EXPECT_EQ(t.entity, kEntityNone) << "contents outside the mask never block";

  // Two entities at the same distance: the first listed keeps the hit.
  place(4, {200, 0, 0}, {-8, -64, -64}, {8, 64, 64});
  t = world_sweep({0, 0, 0}, {400, 0, 0}, lo, hi);
  EXPECT_EQ(t.entity, touching({190, -1, -1}, {210, 1, 1}).front() == 2 ? 4 : 2)
      << "the later-listed entity keeps the hit only when strictly nearer";

  // Starting inside an entity marks the start solid with it.
  t = world_sweep({200, 0, 0}, {200, 0, 50}, lo, hi);
  EXPECT_EQ(t.start_solid, 1);
  EXPECT_TRUE(t.entity == 2 || t.entity == 4);

  const Ptr r = scratch(60);
  invoke(world_sweep_box_one_entity, r, vec({0, 0, 0}), vec(lo), vec(hi), vec({400, 0, 0}), 2, 2);
  EXPECT_EQ(read_trace(r).fraction, 1.0f);
  EXPECT_EQ(read_trace(r).entity, 0);
  invoke(world_sweep_box_one_entity, r, vec({0, 0, 0}), vec(lo), vec(hi), vec({400, 0, 0}), 2, -1);
  EXPECT_EQ(read_trace(r).entity, 2);
  EXPECT_LT(read_trace(r).fraction, 1.0f);

  EXPECT_EQ(invoke(world_contents_at, vec({100, 0, 0}), kEntityNone), 1) << "touch-only entities have contents";
  EXPECT_EQ(invoke(world_contents_at, vec({100, 0, 0}), 3), 0) << "the passed entity is left out";
  EXPECT_EQ(invoke(world_contents_at, vec({0, 0, -510}), kEntityNone), 1);
}

TEST_F(World, WorldBlockingAtTheStartNeverLooksAtEntities) {
  quarter_map(0, {{{-64, -64, -64}, {64, 64, 64}}});
  invoke(world_clear);
  make_entities(3);
  place(1, {0, 0, 0}, {-8, -8, -8}, {8, 8, 8});
  const Trace t = world_sweep({0, 0, 0}, {0, 0, 10}, {-1, -1, -1}, {1, 1, 1});
  EXPECT_EQ(t.all_solid, 1);
  EXPECT_EQ(t.entity, kEntityWorld);
}

TEST_F(World, InlineModelsVisibilityAndPortals) {
  quarter_map(2);
  invoke(world_clear);
  make_entities(3);
  const Ptr e = entity(1);
  set(m, e, GameEntity::in_use, 1);
  set(m, e, GameEntity::solid_type, kSolidBrush);
  invoke(server_assign_submodel, e, text("*2"));
  EXPECT_EQ(get(m, e, GameEntity::model), 2);
  EXPECT_EQ(get(m, e, GameEntity::maxs, 2), 10.0f) << "the loader's bounds, spread by one";
  EXPECT_EQ(get(m, e, GameEntity::is_brush_model), 1);
  EXPECT_EQ(get(m, e, GameEntity::contents), -1);
  EXPECT_EQ(get(m, e, GameEntity::linked), 1);
  set(m, e, GameEntity::contents, 8);
  invoke(server_assign_submodel, e, text("*0"));
  EXPECT_EQ(get(m, e, GameEntity::contents), 8) << "contents already set stay";
  EXPECT_EQ(get(m, e, GameEntity::maxs, 0), 4097.0f) << "*0 is the world's own model";
  expect_error(kErrorDrop, 0x4ed298, [&] { invoke(server_assign_submodel, e, 0u); });
  expect_error(kErrorDrop, 0x4ed26c, [&] { invoke(server_assign_submodel, e, text("models/x")); });

  // Without visibility data every cluster sees every other; the areas decide.
  const Ptr a = vec({100, 100, 0}), b = vec({-100, -100, 0});
  EXPECT_EQ(invoke(world_points_visible_ignoring_portals, a, b), 1);
  EXPECT_EQ(invoke(world_points_visible, a, b), 0) << "areas 0 and 3 are not connected";
  EXPECT_EQ(invoke(world_points_visible, a, vec({200, 200, 0})), 1);

  // An entity across areas 0 and 2 opens the portal between them.
  place(2, {0, 100, 0}, {-8, -8, -8}, {8, 8, 8});
  invoke(world_set_portal_open, entity(2), 1);
  EXPECT_EQ(invoke(world_points_visible, a, vec({-100, 100, 0})), 1);
  invoke(world_set_portal_open, entity(2), 0);
  EXPECT_EQ(invoke(world_points_visible, a, vec({-100, 100, 0})), 0);
  place(2, {100, 100, 0}, {-8, -8, -8}, {8, 8, 8});
  invoke(world_set_portal_open, entity(2), 1);  // one area: nothing to open
  EXPECT_EQ(invoke(world_points_visible, a, vec({-100, 100, 0})), 0);
}

TEST_F(World, SectorListing) {
  quarter_map();
  invoke(world_clear);
  make_entities(3);
  place(1, {0, 0, 0}, {-8, -8, -8}, {8, 8, 8});
  place(2, {1, 1, 0}, {-8, -8, -8}, {8, 8, 8});
  invoke(world_print_sectors);
  const auto lines = prints_of(0x4eda44);
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines[0].value(1), 2);
  EXPECT_EQ(lines[63].value(0), 63);
  EXPECT_EQ(lines[63].value(1), 0);
}

}  // namespace
}  // namespace engine
