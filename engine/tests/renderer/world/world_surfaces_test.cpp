// The surfaces lump: the shader choice, planar faces, triangle soups, curved
// patches and flares.
#include <algorithm>

#include "shared/crt/strings.h"
#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

MapVertex at(float x, float y, float z, std::array<u8, 4> colour = {255, 255, 255, 255}) {
  MapVertex v;
  v.position = {x, y, z};
  v.st[0] = x / 64, v.st[1] = y / 64;
  v.lightmap[0] = 0.25f, v.lightmap[1] = 0.75f;
  v.colour = colour;
  return v;
}

std::vector<MapVertex> grid_points(i32 width, i32 height, float x0, float spacing = 32) {
  std::vector<MapVertex> v;
  for (i32 r = 0; r < height; ++r)
    for (i32 c = 0; c < width; ++c) v.push_back(at(x0 + spacing * c, spacing * r, 0));
  return v;
}

class WorldSurfaces : public WorldFixture {
 protected:
  std::string load_surfaces(WorldMapWriter& w) {
    w.room({}, {});
    return load(w);
  }
};

TEST_F(WorldSurfaces, EachKindIsBuiltAndCounted) {
  WorldMapWriter w;
  w.lightmap(0, 0, 0);
  const i32 s = w.shader("textures/a");
  w.face(s, {at(0, 0, 0), at(64, 0, 0), at(64, 64, 0)}, {0, 1, 2}, {0, 0, 1}, 2);
  w.patch(s, 3, 3, grid_points(3, 3, 0));
  w.triangles(s, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {0, 1, 2});
  w.flare(s, {1, 2, 3}, {0.5f, 0.25f, 1}, {0, 0, -1}, 0);
  EXPECT_EQ(load_surfaces(w), "");
  ASSERT_EQ(world(WorldRecord::SurfaceCount{}), 4);
  EXPECT_EQ(m.i32(surface_data(0)), kFaceType);
  EXPECT_EQ(m.i32(surface_data(1)), kPatchType);
  EXPECT_EQ(m.i32(surface_data(2)), kTrianglesType);
  EXPECT_EQ(m.i32(surface_data(3)), kFlareType);
  EXPECT_EQ(m.i32(surface(0) + 8), 3) << "fog index is the file's fog number + 1";
  EXPECT_EQ(m.i32(surface(1) + 8), 0);
  EXPECT_EQ(m.i32(surface(3) + 8), 1);
  const Ptr flare = surface_data(3);
  EXPECT_EQ(m.f32(flare + 4), 1.0f);
  EXPECT_EQ(m.f32(flare + 0x1c + 4), 0.25f);
  EXPECT_EQ(m.f32(flare + 0x10 + 8), -1.0f);
  const auto texts = print_texts(0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1 faces, 1 patches, 1 soups, 1 flares"), texts.end());
}

TEST_F(WorldSurfaces, AnEmptyLumpGivesNoSurfacesAndFourZeros) {
  WorldMapWriter w;
  EXPECT_EQ(load_surfaces(w), "");
  EXPECT_EQ(world(WorldRecord::SurfaceCount{}), 0);
  const auto texts = print_texts(0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0 faces, 0 patches, 0 soups, 0 flares"), texts.end());
}

TEST_F(WorldSurfaces, TypesOutsideOneToFourAndShaderNumbersOutOfRangeStopTheLoad) {
  for (i32 type : {0, 5, -1}) {
    WorldMapWriter w;
    w.shader("textures/a");
    w.raw_surface(type);
    EXPECT_EQ(load_surfaces(w), "bad type " + std::to_string(type));
  }
  for (i32 number : {-1, 1}) {
    WorldMapWriter w;
    w.shader("textures/a");
    w.flare(number, {}, {}, {});
    EXPECT_EQ(load_surfaces(w), "bad shader number " + std::to_string(number));
  }
}

TEST_F(WorldSurfaces, TheLightmapNumberFollowsTheConsoleAndTheMapsLightmaps) {
  const struct {
    bool lightmaps, full_bright, vertex_light;
    i32 face, patch, soup, flare;
  } cases[] = {
      {true, false, false, 3, 3, -3, -3},   {true, false, true, -3, -3, -3, -3},
      {true, true, false, -2, -2, -2, -2},  {false, false, false, -2, -2, -2, -2},
      {true, true, true, -2, -2, -2, -2},
  };
  for (const auto& c : cases) {
    set(cvar_word::kFullBright, c.full_bright ? "1" : "0");
    set(cvar_word::kVertexLight, c.vertex_light ? "1" : "0");
    WorldMapWriter w;
    if (c.lightmaps) w.lightmap(1, 1, 1);
    const i32 s = w.shader("textures/a");
    w.face(s, {at(0, 0, 0)}, {}, {0, 0, 1}, -1, 3);
    w.patch(s, 3, 3, grid_points(3, 3, 0), {}, {}, 0, -1, 3);
    w.triangles(s, {at(0, 0, 0)}, {});
    w.flare(s, {}, {}, {});
    shader_requests.clear();
    ASSERT_EQ(load_surfaces(w), "");
    ASSERT_EQ(shader_requests.size(), 4u);
    EXPECT_EQ(shader_requests[0].lightmap, c.face);
    EXPECT_EQ(shader_requests[1].lightmap, c.patch);
    EXPECT_EQ(shader_requests[2].lightmap, c.soup);
    EXPECT_EQ(shader_requests[3].lightmap, c.flare);
  }
}

TEST_F(WorldSurfaces, MissingDefinitionsAndTheSingleShaderGiveTheDefaultShaderButNotToSky) {
  shader_word("textures/missing", 0x50, 1);
  shader_word("textures/sky", 0x64, 1);
  set(cvar_word::kSingleShader, "1");
  WorldMapWriter w;
  w.flare(w.shader("textures/missing"), {}, {}, {});
  w.flare(w.shader("textures/sky"), {}, {}, {});
  w.flare(w.shader("textures/plain"), {}, {}, {});
  load_surfaces(w);
  EXPECT_EQ(m.u32(surface(0) + 4), m.u32(kDefaultShader));
  EXPECT_EQ(m.u32(surface(1) + 4), shader_named("textures/sky"));
  EXPECT_EQ(m.u32(surface(2) + 4), m.u32(kDefaultShader));
}

TEST_F(WorldSurfaces, AFaceKeepsItsPointsIndexesAndPlane) {
  set(cvar_word::kMapOverbright, "1");
  WorldMapWriter w;
  const i32 s = w.shader("textures/a");
  w.face(s, {at(0, 0, 8, {200, 100, 50, 9}), at(64, 0, 8), at(64, 64, 8)}, {0, 1, 2, 2, 1, 7}, {0, 0, 1});
  load_surfaces(w);
  const Ptr face = surface_data(0);
  EXPECT_EQ(m.i32(face + 0x20), 3);
  EXPECT_EQ(m.i32(face + 0x24), 6);
  EXPECT_EQ(m.i32(face + 0x28), 0x2c + 96);
  EXPECT_EQ(live_blocks[face], 0x2c + 96 + 24u);
  const Ptr p1 = face + 0x2c + 32;
  EXPECT_EQ(m.f32(p1), 64.0f);
  EXPECT_EQ(m.f32(p1 + 12), 1.0f) << "texture s";
  EXPECT_EQ(m.f32(p1 + 20), 0.25f) << "lightmap s";
  EXPECT_EQ(m.f32(p1 + 24), 0.75f) << "lightmap t";
  EXPECT_EQ(m.u32(face + 0x2c + 28), 0x093f7fffu) << "the colour takes the overbright shift, alpha kept";
  EXPECT_EQ(m.i32(face + 0x2c + 96 + 20), 7) << "indexes are not compared with the point count";
  EXPECT_EQ(m.f32(face + 4 + 8), 1.0f);
  EXPECT_EQ(m.f32(face + 4 + 12), 8.0f) << "the plane passes through point 0";
  EXPECT_EQ(m.u8(face + 4 + 16), 2);
}

TEST_F(WorldSurfaces, AFaceOfMoreThan64PointsKeeps64AndTakesTheDefaultShader) {
  shader_word("textures/sky", 0x64, 1);
  set(cvar_word::kSingleShader, "1");
  for (i32 n : {64, 65}) {
    prints.clear();
    WorldMapWriter w;
    std::vector<MapVertex> points;
    for (i32 i = 0; i < n; ++i) points.push_back(at(float(i), 0, 0));
    w.face(w.shader("textures/sky"), points, {0, 1, 2}, {0, 0, 1});
    load_surfaces(w);
    EXPECT_EQ(m.i32(surface_data(0) + 0x20), 64);
    EXPECT_EQ(m.u32(surface(0) + 4), n == 64 ? shader_named("textures/sky") : m.u32(kDefaultShader));
    EXPECT_EQ(print_texts(3).size(), n == 64 ? 0u : 1u);
    if (n == 65) EXPECT_EQ(print_texts(3)[0], "face of 65 points");
  }
}

TEST_F(WorldSurfaces, NoDrawFacesGetTheSkipWordAndNoFogUnlessTheSingleShaderReplacedTheirShader) {
  shader_word("textures/nodraw", 0x58, 0x80);
  for (const char* single : {"0", "1"}) {
    set(cvar_word::kSingleShader, single);
    WorldMapWriter w;
    w.face(w.shader("textures/nodraw"), {at(0, 0, 0)}, {}, {0, 0, 1}, 4);
    load_surfaces(w);
    if (single[0] == '0') {
      EXPECT_EQ(surface_data(0), kSkipFace);
      EXPECT_EQ(m.i32(surface(0) + 8), 0);
    } else {
      EXPECT_EQ(m.i32(surface_data(0)), kFaceType);
      EXPECT_EQ(m.i32(surface(0) + 8), 5);
    }
  }
}

TEST_F(WorldSurfaces, ATriangleSoupHasBoundsCentreAndRadiusAndRefusesBadIndexes) {
  WorldMapWriter w;
  const i32 s = w.shader("textures/a");
  w.triangles(s, {at(-2, 0, 4), at(6, 4, 4), at(0, -4, 10)}, {0, 1, 2});
  load_surfaces(w);
  const Ptr soup = surface_data(0);
  const float expected_min[3] = {-2, -4, 4}, expected_max[3] = {6, 4, 10}, centre[3] = {2, 0, 7};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(m.f32(soup + 0x0c + 4 * i), expected_min[i]);
    EXPECT_EQ(m.f32(soup + 0x18 + 4 * i), expected_max[i]);
    EXPECT_EQ(m.f32(soup + 0x24 + 4 * i), centre[i]);
  }
  EXPECT_FLOAT_EQ(m.f32(soup + 0x30), std::sqrt(64.0f + 64 + 36));
  EXPECT_EQ(m.u32(soup + 0x40), soup + 0x44);
  EXPECT_EQ(m.u32(soup + 0x38), soup + 0x44 + 132);
  EXPECT_EQ(m.f32(soup + 0x44 + 44 + 0x14), 0.25f) << "lightmap s copied bit for bit";

  for (const std::vector<i32>& bad : {std::vector<i32>{0, 1, 3}, std::vector<i32>{-1, 0, 1}}) {
    WorldMapWriter b;
    b.triangles(b.shader("textures/a"), {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, bad);
    b.lump(WorldMapWriter::kIndexes).resize(64);  // room for the range
    EXPECT_EQ(load_surfaces(b), "bad triangle index");
  }
}

TEST_F(WorldSurfaces, ASoupOfNoVertexesKeepsClearedBoundsAndAnyIndexIsRefused) {
  WorldMapWriter w;
  w.triangles(w.shader("textures/a"), {}, {});
  load_surfaces(w);
  const Ptr soup = surface_data(0);
  EXPECT_EQ(m.f32(soup + 0x0c), 99999.0f);
  EXPECT_EQ(m.f32(soup + 0x18), -99999.0f);
  EXPECT_FLOAT_EQ(m.f32(soup + 0x30), std::sqrt(3.0f) * 199998);
  WorldMapWriter b;
  b.triangles(b.shader("textures/a"), {}, {0});
  EXPECT_EQ(load_surfaces(b), "bad triangle index");
}

TEST_F(WorldSurfaces, APatchIsSubdividedFromItsControlPointsWithItsLevelOfDetailSphere) {
  set(cvar_word::kMapOverbright, "1");
  WorldMapWriter w;
  const i32 s = w.shader("textures/curve");
  auto points = grid_points(3, 2, 10);
  points[0].colour = {128, 0, 0, 3};
  w.patch(s, 3, 2, points, {-10, 0, 0}, {30, 40, 8});
  load_surfaces(w);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].width, 3);
  EXPECT_EQ(grids[0].height, 2);
  EXPECT_EQ(grids[0].subdivision, 4.0f) << "neither factor set: the console value";
  EXPECT_EQ(grids[0].points[4].x, 42.0f);
  const Ptr grid = surface_data(0);
  EXPECT_EQ(m.u32(grid + 0x58 + 0x28), 0x030000ffu) << "control-point colours take the shift";
  EXPECT_EQ(m.f32(grid + 0x34), 10.0f);
  EXPECT_EQ(m.f32(grid + 0x38), 20.0f);
  EXPECT_EQ(m.f32(grid + 0x3c), 4.0f);
  EXPECT_FLOAT_EQ(m.f32(grid + 0x40), std::sqrt(400.0f + 400 + 16));
  EXPECT_EQ(m.i32(grid + 0x44), 2) << "the level-of-detail pass settles it";
}

TEST_F(WorldSurfaces, TheSubdivisionComesFromTheRecordThenTheShaderThenTheConsole) {
  shader_float("textures/factor", 0xa8, 3.0f);
  const struct {
    const char* shader;
    float record;
    float expected;
  } cases[] = {{"textures/plain", 0.5f, 4.0f}, {"textures/factor", 0.5f, 4.0f}, {"textures/factor", 0, 24.0f},
               {"textures/plain", 0, 4.0f},    {"textures/plain", std::nanf(""), 4.0f}};
  for (const auto& c : cases) {
    grids.clear();
    WorldMapWriter w;
    w.patch(w.shader(c.shader), 3, 3, grid_points(3, 3, 0), {}, {}, c.record);
    load_surfaces(w);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].subdivision, c.expected) << c.shader << " " << c.record;
  }
}

TEST_F(WorldSurfaces, ANoDrawPatchIsSkippedByItsFileEntryEvenUnderTheSingleShader) {
  set(cvar_word::kSingleShader, "1");
  WorldMapWriter w;
  w.patch(w.shader("textures/nodraw", 0x80), 3, 3, grid_points(3, 3, 0), {}, {}, 0, 1);
  load_surfaces(w);
  EXPECT_EQ(surface_data(0), kSkipPatch);
  EXPECT_EQ(m.i32(surface(0) + 8), 2);
  EXPECT_EQ(m.u32(surface(0) + 4), m.u32(kDefaultShader));
  EXPECT_TRUE(grids.empty());
}

TEST_F(WorldSurfaces, RangesOutsideTheirLumpsAndOversizedPatchesAreRefused) {
  const auto expect_refused = [&](auto build) {
    WorldMapWriter w;
    w.shader("textures/a");
    build(w);
    EXPECT_NE(load_surfaces(w), "");
    EXPECT_EQ(m.u32(kCurrentWorld), 0u);
  };
  expect_refused([](WorldMapWriter& w) { w.surface_word(w.face(0, {at(0, 0, 0)}, {0}, {0, 0, 1}), 4, 2); });
  expect_refused([](WorldMapWriter& w) { w.surface_word(w.face(0, {at(0, 0, 0)}, {0}, {0, 0, 1}), 3, -1); });
  expect_refused([](WorldMapWriter& w) { w.surface_word(w.face(0, {at(0, 0, 0)}, {0}, {0, 0, 1}), 6, 0x7fffffff); });
  expect_refused([](WorldMapWriter& w) { w.surface_word(w.triangles(0, {at(0, 0, 0)}, {0}), 4, -5); });
  expect_refused([](WorldMapWriter& w) { w.patch(0, 3, 3, grid_points(3, 2, 0)); });
  expect_refused([](WorldMapWriter& w) { w.patch(0, 33, 32, {}); });
  expect_refused([](WorldMapWriter& w) { w.patch(0, -3, -3, {}); });
  expect_refused([](WorldMapWriter& w) { w.patch(0, 0x10000, 0x10000, {}); });
}

TEST_F(WorldSurfaces, APatchOfNoWidthIsStillSubdivided) {
  WorldMapWriter w;
  w.patch(w.shader("textures/a"), 0, 5, {});
  EXPECT_EQ(load_surfaces(w), "");
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_TRUE(grids[0].points.empty());
}

}  // namespace
}  // namespace engine::testing
