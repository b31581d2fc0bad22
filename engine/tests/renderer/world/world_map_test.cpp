// The world map file: header, lump directory, loading order, and the
// shader, plane and lightmap lumps.
#include <algorithm>
#include <cmath>

#include "shared/crt/strings.h"

#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

class WorldMap : public WorldFixture {
 protected:
  // A square floor at z = 0 in the front leaf of a room.
  WorldMapWriter room() {
    WorldMapWriter w;
    const i32 s = w.shader("textures/floor");
    w.face(s, square(0, 0, 64), {0, 1, 2, 0, 2, 3}, {0, 0, 1});
    w.room({0}, {});
    return w;
  }
  static std::vector<MapVertex> square(float x, float y, float side, float z = 0) {
    std::vector<MapVertex> v(4);
    v[0].position = {x, y, z};
    v[1].position = {x + side, y, z};
    v[2].position = {x + side, y + side, z};
    v[3].position = {x, y + side, z};
    return v;
  }
};

TEST_F(WorldMap, LoadsARoomAndPublishesItOnlyAtTheEnd) {
  EXPECT_EQ(load(room(), "maps/dm/arena.one.bsp"), "");
  EXPECT_EQ(m.u32(kCurrentWorld), kWorld);
  EXPECT_EQ(entity_scans, 1u);
  EXPECT_EQ(world_at_scan, kWorld) << "the entity scan runs once the world is published";
  EXPECT_EQ(crt::read_text(m, kWorld), "maps/dm/arena.one.bsp");
  EXPECT_EQ(crt::read_text(m, kWorld + 0x40), "arena");
  EXPECT_EQ(world(WorldRecord::SurfaceCount{}), 1);
  EXPECT_EQ(world(WorldRecord::NodeCount{}), 3);
  EXPECT_EQ(world(WorldRecord::FogCount{}), 1);
  const double x = m.f32(kSunDirection), y = m.f32(kSunDirection + 4), z = m.f32(kSunDirection + 8);
  EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0, 1e-6);
  EXPECT_NEAR(x / z, 0.5, 1e-6);
}

TEST_F(WorldMap, ALongNameIsCutAndTheBaseNameTakenFromTheCutText) {
  const std::string name = "maps/" + std::string(70, 'a') + ".bsp";
  load(room(), name);
  EXPECT_EQ(crt::read_text(m, kWorld), name.substr(0, 63));
  EXPECT_EQ(crt::read_text(m, kWorld + 0x40), std::string(58, 'a'));
}

TEST_F(WorldMap, RefusesOtherVersionsAndMissingFiles) {
  for (i32 version : {11, 13}) {
    WorldMapWriter w = room();
    w.version = version;
    EXPECT_EQ(load(w), "maps/test.bsp has version " + std::to_string(version) + ", not 12");
    EXPECT_EQ(m.u32(kCurrentWorld), 0u);
    EXPECT_EQ(world(WorldRecord::SurfaceCount{}), 0) << "the record is cleared before the check";
  }
  const Ptr name = text("maps/none.bsp");
  EXPECT_THROW(invoke(render_open_world_map, name), EngineError);
}

TEST_F(WorldMap, AnyFirstWordAndUnreadLumpsAnywhereStillLoad) {
  WorldMapWriter w = room();
  w.placement[6] = {0xfffffff0u, 16};
  w.placement[14] = {0x7fffffff, 0};
  w.placement[19] = {1, 1};
  EXPECT_EQ(load(w), "");
}

TEST_F(WorldMap, LumpsThatAreNotWholeRecordsStopTheLoad) {
  const std::pair<u32, u32> cases[] = {{WorldMapWriter::kShaders, 1}, {WorldMapWriter::kPlanes, 1},
                                       {WorldMapWriter::kSurfaces, 1}, {WorldMapWriter::kVertexes, 1},
                                       {WorldMapWriter::kIndexes, 2}, {WorldMapWriter::kLeafSurfaces, 3},
                                       {WorldMapWriter::kNodes, 1},    {WorldMapWriter::kLeaves, 1},
                                       {WorldMapWriter::kModels, 1}};
  for (const auto& [lump, extra] : cases) {
    WorldMapWriter w = room();
    w.lump(lump).resize(w.lump(lump).size() + extra);
    EXPECT_EQ(load(w), "bad lump size in maps/test.bsp") << "lump " << lump;
    EXPECT_EQ(m.u32(kCurrentWorld), 0u);
  }
  WorldMapWriter w = room();
  w.lump(WorldMapWriter::kLights).resize(55);
  EXPECT_EQ(load(w), "bad light lump size in maps/test.bsp");
  w = room();
  w.lump(WorldMapWriter::kLeafLights).resize(5);
  EXPECT_EQ(load(w), "bad leaf light lump size in maps/test.bsp");
}

TEST_F(WorldMap, ALumpLongerThanItsFileIsRefusedAndOnePastTheEndReadsWhatThereIs) {
  WorldMapWriter w = room();
  w.placement[WorldMapWriter::kShaders] = {172, 76 * 100000};
  EXPECT_NE(load(w), "");
  EXPECT_EQ(m.u32(kCurrentWorld), 0u);

  // The plane lump's 16 bytes start 8 bytes before the end: the decoder gets
  // all 16, the last 8 as the allocation left them.
  WorldMapWriter tail = room();
  const u32 size = u32(tail.bytes().size());
  tail.placement[WorldMapWriter::kPlanes] = {size - 8, 16};
  EXPECT_EQ(load(tail), "");
  EXPECT_EQ(world(WorldRecord::PlaneCount{}), 1);
}

TEST_F(WorldMap, AnOffsetThePositioningRefusesStopsTheLoad) {
  WorldMapWriter w = room();
  w.placement[WorldMapWriter::kLights] = {0x10000000, 56};
  EXPECT_EQ(load(w), "seek failed");
}

TEST_F(WorldMap, ExternalVisibilityRowsReplaceTheFilesOwn) {
  WorldMapWriter w = room();
  w.visibility(2, 1, {0x3, 0x3});
  EXPECT_EQ(invoke(render_set_external_visibility, Ptr(0x12340000)), 0x12340000u);
  load(w);
  EXPECT_EQ(world(WorldRecord::Visibility{}), 0x12340000u);
  EXPECT_EQ(m.u32(kExternalVisibility), 0x12340000u) << "the rows stay set across loads";
  invoke(render_set_external_visibility, Ptr(0));
  load(w);
  const Ptr rows = world(WorldRecord::Visibility{});
  EXPECT_NE(rows, 0u);
  EXPECT_EQ(m.u16(rows), 0x0303);
}

TEST_F(WorldMap, ShaderRecordsAreKeptAsInTheFile) {
  WorldMapWriter w = room();
  w.shader("textures/second", 0x80);
  load(w);
  ASSERT_EQ(world(WorldRecord::ShaderCount{}), 2);
  const Ptr shaders = world(WorldRecord::Shaders{});
  EXPECT_EQ(crt::read_text(m, shaders + 76), "textures/second");
  EXPECT_EQ(m.u32(shaders + 76 + 64), 0x80u);
  EXPECT_EQ(live_blocks[shaders], 152u);
}

TEST_F(WorldMap, PlanesGetTheirAxisTypeAndSignBitsAndAnAllocationOfTwiceTheirCount) {
  WorldMapWriter w;
  w.plane({0, 0, 1}, 5);
  w.plane({0.6f, -0.8f, 0}, -2);
  w.plane({-1, 0, 0}, 0);
  w.room({}, {});  // adds its split plane: four in all
  load(w);
  ASSERT_EQ(world(WorldRecord::PlaneCount{}), 4);
  const Ptr planes = world(WorldRecord::Planes{});
  EXPECT_EQ(live_blocks[planes], 160u);
  const struct {
    u8 type, sign_bits;
    float distance;
  } expected[] = {{2, 0, 5}, {3, 2, -2}, {3, 1, 0}, {0, 0, 0}};
  for (u32 i = 0; i < 4; ++i) {
    const Ptr p = planes + 20 * i;
    EXPECT_EQ(m.u8(p + 0x10), expected[i].type) << i;
    EXPECT_EQ(m.u8(p + 0x11), expected[i].sign_bits) << i;
    EXPECT_EQ(m.f32(p + 0xc), expected[i].distance) << i;
  }
  for (u32 i = 80; i < 160; ++i) EXPECT_EQ(m.u8(planes + i), 0) << "the second half stays zero";
}

TEST_F(WorldMap, LightmapsBecomeTexturesOfTheWholeLightmapsInTheLump) {
  const struct {
    u32 bytes;
    u32 count;
  } cases[] = {{0, 0}, {49151, 0}, {98305, 2}};
  for (const auto& c : cases) {
    uploads.clear();
    submits = 0;
    WorldMapWriter w = room();
    w.lump(WorldMapWriter::kLightmaps).assign(c.bytes, 40);
    load(w);
    EXPECT_EQ(m.u32(kLightmapCount), c.count);
    ASSERT_EQ(uploads.size(), c.count);
    EXPECT_EQ(submits, c.bytes == 0 ? 0u : 1u) << "pending commands go to the back end before any texture";
    for (u32 i = 0; i < c.count; ++i) {
      EXPECT_EQ(uploads[i].name, "*lightmap" + std::to_string(i));
      EXPECT_EQ(uploads[i].words, (std::vector<i32>{128, 128, 0, 0, 0, 0, 0x2900}));
      EXPECT_EQ(uploads[i].first_texel, (std::vector<u8>{40, 40, 40, 255}));
      EXPECT_EQ(m.u32(kLightmapImages + 4 * i), 0x33000000u + 0x100u * (i + 1));
    }
  }
}

TEST_F(WorldMap, LightmapTexelsTakeTheOverbrightShift) {
  set(cvar_word::kMapOverbright, "1");
  WorldMapWriter w = room();
  w.lightmap(200, 100, 50);
  load(w);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].first_texel, (std::vector<u8>{255, 127, 63, 255}));
}

TEST_F(WorldMap, VertexLightingCountsLightmapsButMakesNoTextures) {
  set(cvar_word::kVertexLight, "1");
  WorldMapWriter w = room();
  w.lightmap(1, 2, 3);
  w.lightmap(1, 2, 3);
  load(w);
  EXPECT_EQ(m.u32(kLightmapCount), 2u);
  EXPECT_TRUE(uploads.empty());
  EXPECT_EQ(m.u32(kLightmapImages), 0u);
}

TEST_F(WorldMap, MoreLightmapsThanImageSlotsAreRefused) {
  WorldMapWriter w = room();
  w.lump(WorldMapWriter::kLightmaps).assign(49152 * 257, 0);
  EXPECT_NE(load(w), "");
  EXPECT_TRUE(uploads.empty());
}

TEST_F(WorldMap, TheIntensityCodePrintsTheLargestIntensityOnceAfterAllLightmaps) {
  set(cvar_word::kLightmapMode, "2");
  WorldMapWriter w = room();
  w.lightmap(10, 10, 10);
  w.lightmap(100, 100, 100);
  load(w);
  ASSERT_EQ(uploads.size(), 2u);
  // Grey 100 has intensity 100/255 = 0.392: hue sector 2, green the value.
  EXPECT_EQ(uploads[1].first_texel[3], 255);
  EXPECT_EQ(uploads[1].first_texel[1], 127) << "the value 0.5 of the colour code";
  const auto texts = print_texts(0);
  ASSERT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find("largest") == 0; }),
            1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "largest intensity 100"), texts.end());

  prints.clear();
  WorldMapWriter part = room();
  part.lump(WorldMapWriter::kLightmaps).assign(1000, 9);
  load(part);
  const auto again = print_texts(0);
  EXPECT_NE(std::find(again.begin(), again.end(), "largest intensity 0"), again.end());
}

}  // namespace
}  // namespace engine::testing
