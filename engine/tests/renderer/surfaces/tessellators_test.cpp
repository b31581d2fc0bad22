// Tessellator outputs for small test surfaces: vertex and index counts,
// positions and the batch's room check.
#include <vector>

#include "engine/renderer/surfaces/surfaces.h"
#include "engine/tests/renderer/lighting/lighting_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::backend;

class TessellatorTest : public LightingFixture {
 protected:
  u32 vertexes() const { return m.u32(batch::kVertexCount); }
  u32 indexes() const { return m.u32(batch::kIndexCount); }
  std::vector<u32> index_list(u32 from = 0) const {
    std::vector<u32> out;
    for (u32 i = from; i < indexes(); ++i) out.push_back(m.u32(batch::kIndexes + 4 * i));
    return out;
  }
  float position(u32 v, u32 axis) const { return m.f32(batch::kPositions + 16 * v + 4 * axis); }

  Ptr polygon(i32 n) {
    const Ptr record = scratch(24), points = scratch(24 * u32(n > 0 ? n : 1));
    m.set_i32(record, 5);
    m.set_i32(record + 0xc, n);
    m.set_u32(record + 0x10, points);
    for (i32 i = 0; i < n; ++i) {
      m.set_f32(points + 24 * u32(i), float(i));
      m.set_f32(points + 24 * u32(i) + 4, float(10 * i));
      m.set_u32(points + 24 * u32(i) + 0x14, 0x11223344u + u32(i));
    }
    return record;
  }
};

TEST_F(TessellatorTest, PolygonsBecomeTriangleFans) {
  const struct {
    i32 n;
    u32 vertexes, indexes;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 3}, {4, 4, 6}, {6, 6, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    invoke(render_batch_start, shader, 0);
    m.set_u32(batch::kHasVertexColours, 0);
    invoke(render_tess_polygon, polygon(c.n));
    EXPECT_EQ(vertexes(), c.vertexes);
    EXPECT_EQ(indexes(), c.indexes);
    EXPECT_EQ(m.u32(batch::kHasVertexColours), 1u);
    if (c.n == 4) {
      EXPECT_EQ(index_list(), (std::vector<u32>{0, 1, 2, 0, 2, 3}));
      EXPECT_EQ(position(3, 1), 30.0f);
      EXPECT_EQ(m.u32(batch::kVertexColours + 12), 0x11223347u);
    }
  }
}

TEST_F(TessellatorTest, RoomCheckFlushesAtTheLimitAndRefusesOversizedRequests) {
  m.set_u32(batch::kVertexCount, 995);
  invoke(render_batch_ensure_room, 4, 6);
  EXPECT_EQ(vertexes(), 995u);  // 999 fits
  m.set_u32(batch::kFogNumber, 3);
  m.set_u32(batch::kVertexCount, 996);
  invoke(render_batch_ensure_room, 4, 6);
  EXPECT_EQ(vertexes(), 0u);  // 1000 flushes and restarts
  EXPECT_EQ(m.u32(batch::kShader), shader);
  EXPECT_EQ(m.i32(batch::kFogNumber), 3);
  invoke(render_batch_ensure_room, 999, 5999);
  EXPECT_THROW(invoke(render_batch_ensure_room, 1000, 6), EngineError);
  EXPECT_THROW(invoke(render_batch_ensure_room, 6, 6000), EngineError);
  EXPECT_THROW(invoke(render_tess_polygon, polygon(1000)), EngineError);
}

TEST_F(TessellatorTest, QuadCornersNormalsAndTextureRectangle) {
  m.set_u32(batch::kVertexCount, 2);
  plant_f32s(renderer::surfaces::kBackendView + 0xc, {1, 0, 0});
  const Ptr colour = scratch(4);
  m.set_u32(colour, 0x80402010u);
  invoke(render_batch_add_quad, floats({10, 20, 30}), floats({1, 0, 0}), floats({0, 0, 2}), colour, 0.25f, 0.5f,
         0.75f, 1.0f);
  EXPECT_EQ(vertexes(), 6u);
  EXPECT_EQ(index_list(), (std::vector<u32>{2, 3, 5, 5, 3, 4}));
  const float expected[4][3] = {{11, 20, 32}, {9, 20, 32}, {9, 20, 28}, {11, 20, 28}};
  const float st[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
  for (u32 v = 0; v < 4; ++v) {
    for (u32 a = 0; a < 3; ++a) EXPECT_EQ(position(2 + v, a), expected[v][a]) << v << " " << a;
    EXPECT_EQ(m.f32(batch::kNormals + 16 * (2 + v)), -1.0f);
    EXPECT_EQ(m.f32(batch::kTexcoords + 16 * (2 + v)), st[v][0]);
    EXPECT_EQ(m.f32(batch::kTexcoords + 16 * (2 + v) + 12), st[v][1]);
    EXPECT_EQ(m.u32(batch::kVertexColours + 4 * (2 + v)), 0x80402010u);
  }
  m.set_u32(batch::kVertexCount, 996);
  invoke(render_batch_add_quad_full, floats({0, 0, 0}), floats({1, 0, 0}), floats({0, 1, 0}), colour);
  EXPECT_EQ(vertexes(), 4u);
  EXPECT_EQ(index_list(), (std::vector<u32>{0, 1, 3, 3, 1, 2}));
}

// A face of V vertexes at x = k and the triangles (0, k, k+1).
Ptr make_face(TessellatorTest& t, Machine& m, u32 v, Ptr scratch_face) {
  (void)t;
  const u32 i = 3 * (v - 2);
  m.set_i32(scratch_face, 2);
  m.set_f32(scratch_face + 4, 0.0f);
  m.set_f32(scratch_face + 8, 0.0f);
  m.set_f32(scratch_face + 12, 1.0f);
  m.set_u32(scratch_face + 0x18, 0x5);
  m.set_u32(scratch_face + 0x1c, 0xa);
  m.set_i32(scratch_face + 0x20, i32(v));
  m.set_i32(scratch_face + 0x24, i32(i));
  m.set_u32(scratch_face + 0x28, 32 * v + 0x2c);
  for (u32 k = 0; k < v; ++k) {
    m.set_f32(scratch_face + 0x2c + 32 * k, float(k));
    m.set_f32(scratch_face + 0x2c + 32 * k + 0x14, 0.5f);
    m.set_u32(scratch_face + 0x2c + 32 * k + 0x1c, 0xff000000u | k);
  }
  for (u32 k = 0; k + 2 < v; ++k) {
    const Ptr at = scratch_face + 32 * v + 0x2c + 12 * k;
    m.set_u32(at, 0);
    m.set_u32(at + 4, k + 1);
    m.set_u32(at + 8, k + 2);
  }
  return scratch_face;
}

TEST_F(TessellatorTest, WorldFacesCopyTheirBlockAndLightBits) {
  const Ptr face = make_face(*this, m, 4, scratch(0x2c + 32 * 4 + 4 * 6));
  m.set_u32(batch::kVertexCount, 1);
  m.set_u32(renderer::backend::batch::kLightBits, 0x100);
  m.set_u32(renderer::surfaces::kFrameIndex, 1);
  m.set_f32(batch::kNormals + 16 * 1 + 8, 7.0f);
  invoke(render_tess_world_face, face);
  EXPECT_EQ(vertexes(), 5u);
  EXPECT_EQ(index_list(), (std::vector<u32>{1, 2, 3, 1, 3, 4}));
  EXPECT_EQ(position(4, 0), 3.0f);
  EXPECT_EQ(m.f32(batch::kTexcoords + 16 * 4 + 8), 0.5f);
  EXPECT_EQ(m.u32(batch::kVertexColours + 16), 0xff000003u);
  EXPECT_EQ(m.u32(batch::kLightBits), 0x10au);
  EXPECT_EQ(m.u32(batch::kVertexLightBits + 4), 0xau);
  EXPECT_EQ(m.f32(batch::kNormals + 16 * 1 + 8), 7.0f) << "normals are not needed";

  // A shader that takes no dynamic light clears the batch's bits; one that
  // needs normals gets the plane normal.
  m.set_u32(shader + renderer::surfaces::kShaderFlags, 0x800000);
  m.set_u32(shader + renderer::surfaces::kShaderNormals, 1);
  invoke(render_tess_world_face, face);
  EXPECT_EQ(m.u32(batch::kLightBits), 0u);
  EXPECT_EQ(m.u32(batch::kVertexLightBits + 4 * 6), 0xau);
  EXPECT_EQ(m.f32(batch::kNormals + 16 * 6 + 8), 1.0f);
}

// A patch of w x h points at (column, row, 0) with every LOD value `lod`.
Ptr make_patch(Machine& m, Ptr at, i32 w, i32 h, float lod, Ptr values) {
  m.set_i32(at, 3);
  m.set_i32(at + 0x48, w);
  m.set_i32(at + 0x4c, h);
  m.set_u32(at + 0x50, values);
  m.set_u32(at + 0x54, values);
  for (u32 i = 0; i < 65; ++i) m.set_f32(values + 4 * i, lod);
  for (i32 r = 0; r < h; ++r)
    for (i32 c = 0; c < w; ++c) {
      const Ptr p = at + 0x58 + 44 * u32(r * w + c);
      m.set_f32(p, float(c));
      m.set_f32(p + 4, float(r));
    }
  return at;
}

TEST_F(TessellatorTest, PatchKeepsRowsAndColumnsUpToTheThreshold) {
  set_float_cvar(0xd3cf4c, 100.0f);
  plant_f32s(renderer::surfaces::kBackendView + 0xc, {1, 0, 0});
  plant_f32s(renderer::surfaces::kBackendOrientation + 0xc, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  plant_f32s(renderer::surfaces::kBackendOrientation, {0, 0, 0});
  const Ptr values = scratch(4 * 65);
  const Ptr patch = scratch(0x58 + 44 * 25);
  // Distance 10 from the eye, radius 0: threshold 100 / 10 = 10.
  plant_f32s(patch + 0x34, {10, 0, 0});
  const struct {
    float lod;
    u32 vertexes, indexes;
  } cases[] = {{11.0f, 4, 6}, {10.0f, 25, 96}, {9.0f, 25, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lod);
    make_patch(m, patch, 5, 5, c.lod, values);
    invoke(render_batch_start, shader, 0);
    invoke(render_tess_world_patch, patch);
    EXPECT_EQ(vertexes(), c.vertexes);
    EXPECT_EQ(indexes(), c.indexes);
  }
  // The corner grid: points (0,0), (4,0), (0,4), (4,4).
  make_patch(m, patch, 5, 5, 11.0f, values);
  invoke(render_batch_start, shader, 0);
  invoke(render_tess_world_patch, patch);
  EXPECT_EQ(position(1, 0), 4.0f);
  EXPECT_EQ(position(2, 1), 4.0f);
  EXPECT_EQ(index_list(), (std::vector<u32>{0, 2, 1, 1, 2, 3}));
}

TEST_F(TessellatorTest, PatchSplitsIntoStripsThatRepeatTheirLastRow) {
  set_float_cvar(0xd3cf4c, 100.0f);
  const Ptr values = scratch(4 * 65);
  const Ptr patch = scratch(0x58 + 44 * 65 * 65);
  make_patch(m, patch, 65, 65, 0.0f, values);
  // 65 columns: at most min(6000 / 390, 1000 / 65 - 1) = 14 rows a strip.
  invoke(render_tess_world_patch, patch);
  u32 flushes = count("iterator");
  EXPECT_EQ(flushes, 4u);  // rows 0-13, 13-26, 26-39, 39-52 flushed; 52-64 left open
  EXPECT_EQ(vertexes(), 13u * 65);
  EXPECT_EQ(position(0, 1), 52.0f);
}

TEST_F(TessellatorTest, ReducedTrianglesFollowTheirCollapseChains) {
  // Ten vertexes; collapse targets 9 -> 7 -> 4, others into vertex 0.
  const u32 n = 10;
  const Ptr surface = scratch(0x44), points = scratch(44 * n), tris = scratch(4 * 9);
  m.set_i32(surface, 4);
  m.set_i32(surface + 0x3c, i32(n));
  m.set_u32(surface + 0x40, points);
  m.set_i32(surface + 0x34, 9);
  m.set_u32(surface + 0x38, tris);
  for (u32 i = 0; i < n; ++i) {
    m.set_f32(points + 44 * i, float(i));
    m.set_i32(points + 44 * i + 0x14, i == 9 ? 7 : i == 7 ? 4 : 0);
  }
  m.set_f32(points + 0x18, 0.0f);
  const u32 triangles[9] = {1, 2, 3, 4, 9, 2, 7, 4, 3};
  for (u32 i = 0; i < 9; ++i) m.set_u32(tris + 4 * i, triangles[i]);
  double fraction = 0.5;
  m.dispatch_map.insert(0x487090, [](Machine& mm) {
    mm.fpush(mm.f32(0x20fffff0));
    mm.esp += 4;
  });
  auto run = [&](float f) {
    m.set_f32(0x20fffff0, f);
    invoke(render_batch_start, shader, 0);
    invoke(render_tess_reduced_triangles, surface);
  };
  (void)fraction;
  run(0.5f);  // keep 5: vertex 9 maps to 4, 7 to 4
  EXPECT_EQ(vertexes(), 5u);
  EXPECT_EQ(index_list(), (std::vector<u32>{1, 2, 3}));  // (4, 4, 2) and (4, 4, 3) drop
  run(1.0f);
  EXPECT_EQ(vertexes(), 10u);
  EXPECT_EQ(index_list(), (std::vector<u32>(triangles, triangles + 9)));
  m.set_f32(points + 0x18, 7.9f);  // the least kept is a floor
  run(0.5f);
  EXPECT_EQ(vertexes(), 7u);
  run(0.0f);
  EXPECT_EQ(vertexes(), 7u);
}

TEST_F(TessellatorTest, MeshSurfaceDecodesAndBlendsFrames) {
  // Two vertexes, one triangle, two frames.
  const Ptr surface = scratch(0x200);
  m.set_i32(surface, 6);
  m.set_i32(surface + 0x50, 2);
  m.set_i32(surface + 0x54, 1);
  m.set_u32(surface + 0x58, 0x100);
  m.set_u32(surface + 0x60, 0x120);
  m.set_u32(surface + 0x64, 0x140);
  const u32 tri[3] = {0, 1, 1};
  for (u32 i = 0; i < 3; ++i) m.set_u32(surface + 0x100 + 4 * i, tri[i]);
  plant_f32s(surface + 0x120, {0.25f, 0.5f, 0.75f, 1.0f});
  const i16 frames[2][2][3] = {{{64, 0, -64}, {128, 128, 0}}, {{0, 64, 0}, {0, 0, 128}}};
  for (u32 f = 0; f < 2; ++f)
    for (u32 v = 0; v < 2; ++v) {
      for (u32 a = 0; a < 3; ++a) m.set_u16(surface + 0x140 + 16 * f + 8 * v + 2 * a, u16(frames[f][v][a]));
      m.set_u16(surface + 0x140 + 16 * f + 8 * v + 6, 0);
    }
  plant_f64(0x4d6070, 1.0 / 64);
  for (u32 i = 0; i < 1024; ++i) plant_f32(0xd213d0 + 4 * i, float(std::sin(i * 3.14159265358979 / 512)));
  m.set_u16(entity + 0x58, 0);
  m.set_u16(entity + 0x5a, 1);
  m.set_f32(entity + 0xa4, 0.5f);
  m.set_u32(batch::kVertexCount, 3);
  invoke(render_tess_mesh_surface, surface);
  EXPECT_EQ(vertexes(), 5u);
  EXPECT_EQ(index_list(), (std::vector<u32>{3, 4, 4}));
  EXPECT_FLOAT_EQ(position(3, 0), 0.5f);   // (0 + 64) / 2 / 64
  EXPECT_FLOAT_EQ(position(3, 1), 0.5f);
  EXPECT_FLOAT_EQ(position(3, 2), -0.5f);
  EXPECT_FLOAT_EQ(position(4, 2), 1.0f);
  EXPECT_EQ(m.f32(batch::kTexcoords + 16 * 4), 0.75f);
  EXPECT_NEAR(m.f32(batch::kNormals + 16 * 3 + 8), 1.0f, 1e-6);  // a normal word of 0 points up

  m.set_u16(entity + 0x58, 1);  // equal frames: the single-frame path
  invoke(render_batch_start, shader, 0);
  invoke(render_tess_mesh_surface, surface);
  EXPECT_FLOAT_EQ(position(0, 1), 1.0f);
}

TEST_F(TessellatorTest, RingTrailCountsSegmentsFromTheTruncatedLength) {
  set_float_cvar(0xd3e52c, 5.0f);
  set_int(0xd3e43c, 2);
  plant_f64(0x4d5788, 1.0);
  plant_f64(0x4d5780, 3.14159265358979 / 180);
  plant_f32(0x4d5ed8, 1.0f);
  const struct {
    float length;
    u32 rings;
  } cases[] = {{4.0f, 1}, {9.9f, 1}, {12.5f, 1}, {29.5f, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    plant_f32s(entity + 0x44, {c.length, 0, 0});
    plant_f32s(entity + 0x98, {0, 0, 0});
    invoke(render_batch_start, shader, 0);
    invoke(render_tess_ring_trail);
    EXPECT_EQ(vertexes(), 4 * c.rings);
    EXPECT_EQ(indexes(), 6 * c.rings);
    EXPECT_FLOAT_EQ(position(0, 0), c.rings > 1 ? 5.0f : 0.0f);
  }
}

TEST_F(TessellatorTest, EntityKindsChooseTheirDrawers) {
  const Address entries[5] = {0x4914be, 0x491668, 0x491671, 0x49167a, 0x491683};
  for (u32 k = 0; k < 5; ++k) plant_u32(0x491740 + 4 * k, entries[k]);
  // A sprite of radius 2 facing the viewer: four vertexes around the origin.
  plant_f32s(renderer::surfaces::kBackendView + 0x18, {0, 1, 0, 0, 0, 1});
  m.set_i32(entity, 2);
  plant_f32s(entity + 0x44, {5, 5, 5});
  m.set_f32(entity + 0x164, 2.0f);
  invoke(render_tess_entity, scratch(4));
  EXPECT_EQ(vertexes(), 4u);
  EXPECT_EQ(position(0, 1), 7.0f);
  EXPECT_EQ(position(0, 2), 7.0f);
  EXPECT_EQ(position(2, 1), 3.0f);

  for (const i32 kind : {1, 7, -1}) {
    clear_trace();
    m.set_i32(entity, kind);
    invoke(render_tess_entity, scratch(4));
    EXPECT_EQ(count("glVertex3f"), 6u) << kind;
    EXPECT_EQ(words("glLineWidth", 1)[0], f32_bits(1.0f));
  }
}

TEST_F(TessellatorTest, ShaderSpriteIsCulledWhenNoCornerLiesInFrontOfAPlane) {
  const Ptr record = scratch(84), body = scratch(24), model = scratch(112), sprite_shader = scratch(0x214);
  m.set_i32(record, 14);
  m.set_i32(record + 4, 3);
  plant_f32s(record + 0xc, {0, 0, 0});
  m.set_f32(record + 0x18, 1.0f);
  m.set_u32(record + 0x40, 0x01020304u);
  m.set_u32(model + 0x64, body);
  plant_f32s(body + 8, {4, 2, 1});
  m.set_u32(body + 0x14, sprite_shader);
  m.set_i32(sprite_shader + 0x9c, 2);
  plant_f32s(record + 0x28, {0, 1, 0, 0, 0, 1});
  m.dispatch_map.insert(0x4740e0, [](Machine& mm) {
    mm.eax = mm.u32(0x20fffff4);
    mm.esp += 4;
  });
  m.set_u32(0x20fffff4, model);
  // Four planes x > d; the quad spans y -4..4, z -2..2 at x = 0.
  auto planes = [&](float d) {
    for (u32 j = 0; j < 4; ++j) {
      plant_f32s(0xcdb104 + 20 * j, {1, 0, 0, d});
    }
  };
  planes(-1.0f);
  invoke(render_tess_shader_sprite, record);
  EXPECT_EQ(vertexes(), 4u);
  EXPECT_EQ(index_list(), (std::vector<u32>{2, 1, 0, 2, 3, 1}));
  EXPECT_EQ(position(0, 1), -4.0f);
  EXPECT_EQ(position(0, 2), 2.0f);
  EXPECT_EQ(m.u32(batch::kVertexColours + 12), 0x01020304u);
  planes(0.0f);  // all corners on the plane count as behind it
  invoke(render_batch_start, shader, 0);
  invoke(render_tess_shader_sprite, record);
  EXPECT_EQ(vertexes(), 0u);
  m.set_i32(record + 4, 0);
  invoke(render_tess_shader_sprite, record);
  ASSERT_FALSE(prints.empty());
  EXPECT_EQ(prints.back().level, 3);
}

TEST_F(TessellatorTest, MessageAndDisplayListRecordsLeaveTheBatchAlone) {
  m.set_u32(batch::kVertexCount, 7);
  const Ptr record = scratch(8);
  m.set_u32(record + 4, 42);
  invoke(render_tess_display_list, record);
  EXPECT_EQ(words("glCallList"), (std::vector<u32>{42}));
  invoke(render_tess_message_only, record);
  EXPECT_EQ(prints.back().format, 0x4fb2f0u);
  EXPECT_EQ(vertexes(), 7u);
}

}  // namespace
}  // namespace engine::testing
