#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "host/glide/glide_draw.h"
#include "host/glide/glide_fixture.h"
#include "host/glide/glide_state_calls.h"
#include "host/glide/glide_textures.h"

// The OpenGL back end as the flush sees it: only its identity matters here.
struct host::GlideGlBackend {
  int id = 0;
};

namespace host {
namespace {

using testing::GlideFixture;

constexpr cpu::GuestAddress kVertices = 0x8000;
constexpr cpu::GuestAddress kIndices = 0x9000;

class GlideDraw : public GlideFixture {
 protected:
  // A vertex record at `at`: word i holds 100 x tag + i, then x and y.
  void plant_vertex(cpu::GuestAddress at, float x, float y, float tag = 0) {
    for (std::uint32_t i = 0; i < 15; ++i) m.set_f32(at + 4 * i, tag * 100 + static_cast<float>(i));
    m.set_f32(at, x);
    m.set_f32(at + 4, y);
  }
  // Vertex k of the list at kVertices, tagged k.
  void plant_list(std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k)
      plant_vertex(kVertices + kGlideVertexSize * k, static_cast<float>(k), 0, static_cast<float>(k));
  }
  float tag_of(const DrawVertex& v) { return (v.r - 3.0f) / 100.0f; }  // r is at offset 12: word 3
  std::vector<std::vector<float>> triangle_tags() {
    std::vector<std::vector<float>> tags;
    for (const QueuedTriangle& t : glide().queue.triangles)
      tags.push_back({tag_of(t.vertices[0]), tag_of(t.vertices[1]), tag_of(t.vertices[2])});
    return tags;
  }
};

TEST_F(GlideDraw, VertexReadingRemovesTheSnapOffsetOnly) {
  struct Case {
    float guest, want;
  };
  const Case cases[] = {
      {786532.0f, 100.0f}, {786432.0f, 0.0f},         {393215.0f, 393215.0f}, {393216.0f, -393216.0f},
      {-5.5f, -5.5f},      {786432.5f, 0.5f},         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    plant_vertex(kVertices, c.guest, c.guest);
    const DrawVertex v = read_glide_vertex(m, kVertices);
    EXPECT_EQ(v.x, c.want) << c.guest;
    EXPECT_EQ(v.y, c.want) << c.guest;
  }
  // A NaN with a payload stays bit for bit.
  const std::uint32_t payload_nan = 0x7FA00001u;
  m.set_u32(kVertices, payload_nan);
  m.set_u32(kVertices + 4, 0xFFC00000u);
  const DrawVertex v = read_glide_vertex(m, kVertices);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v.x), payload_nan);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v.y), 0xFFC00000u);
}

TEST_F(GlideDraw, VertexFieldsComeFromTheirOffsets) {
  for (std::uint32_t i = 0; i < 15; ++i) m.set_f32(kVertices + 4 * i, static_cast<float>(i + 1));
  m.set_u32(kVertices + 36, 0x7F800001u);  // a signalling NaN for s/w stays as it is
  const DrawVertex v = read_glide_vertex(m, kVertices);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.r, 4.0f);
  EXPECT_EQ(v.g, 5.0f);
  EXPECT_EQ(v.b, 6.0f);
  EXPECT_EQ(v.a, 8.0f);
  EXPECT_EQ(v.oow, 9.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v.sow), 0x7F800001u);
  EXPECT_EQ(v.tow, 11.0f);
}

TEST_F(GlideDraw, AVertexAtTheTopOfTheSpaceReadsZeroPastIt) {
  m.set_f32(0xFFFFFFF8u, 7.0f);  // x
  m.set_f32(0xFFFFFFFCu, 8.0f);  // y
  m.mem_base[0x100000000ull + 6] = 0x40;  // would be the top of r
  const DrawVertex v = read_glide_vertex(m, 0xFFFFFFF8u);
  EXPECT_EQ(v.x, 7.0f);
  EXPECT_EQ(v.y, 8.0f);
  EXPECT_EQ(v.r, 0.0f);
  EXPECT_EQ(v.tow, 0.0f);
}

TEST_F(GlideDraw, PolygonFansShareVertexZero) {
  open();
  plant_list(6);
  struct Case {
    std::uint32_t count;
    std::vector<std::vector<float>> want;
  };
  const Case cases[] = {
      {0, {}},
      {2, {}},
      {3, {{0, 1, 2}}},
      {5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
  };
  for (const Case& c : cases) {
    glide().queue = {};
    EXPECT_EQ(call_glide<gr_draw_polygon_vertex_list>({c.count, kVertices}), 0u);
    EXPECT_EQ(triangle_tags(), c.want) << "vertex list of " << c.count;
  }
  const std::uint32_t indices[] = {3, 1, 4, 0};
  for (std::uint32_t k = 0; k < 4; ++k) m.set_u32(kIndices + 4 * k, indices[k]);
  for (const Case& c : {Case{0, {}}, Case{2, {}}, Case{4, {{3, 1, 4}, {3, 4, 0}}}}) {
    glide().queue = {};
    EXPECT_EQ(call_glide<gr_draw_polygon>({c.count, kIndices, kVertices}), 0u);
    EXPECT_EQ(triangle_tags(), c.want) << "indexed polygon of " << c.count;
  }
}

TEST_F(GlideDraw, TrianglesKeepTheGuestsVertexOrder) {
  open();
  plant_list(3);
  const cpu::GuestAddress v0 = kVertices, v1 = kVertices + 60, v2 = kVertices + 120;
  EXPECT_EQ(call_glide<gr_draw_triangle>({v2, v0, v1}), 0u);
  EXPECT_EQ(call_glide<gr_aa_draw_triangle>({v1, v2, v0, 1, 1, 1}), 0u);
  EXPECT_EQ(triangle_tags(), (std::vector<std::vector<float>>{{2, 0, 1}, {1, 2, 0}}));
}

TEST_F(GlideDraw, DrawCallsWhileClosedQueueNothing) {
  plant_list(4);
  EXPECT_EQ(call_glide<gr_draw_triangle>({kVertices, kVertices + 60, kVertices + 120}), 0u);
  EXPECT_EQ(call_glide<gr_draw_polygon_vertex_list>({4, kVertices}), 0u);
  EXPECT_EQ(call_glide<gr_draw_polygon>({0xFFFFFFFFu, kIndices, kVertices}), 0u);
  EXPECT_FALSE(host_state->glide);
}

TEST_F(GlideDraw, PolygonCountsStopAtTheTopOfTheSpace) {
  open();
  // Records starting at 0xFFFFFF00: five begin below 4 GiB.
  EXPECT_EQ(call_glide<gr_draw_polygon_vertex_list>({0xFFFFFFFFu, 0xFFFFFF00u}), 0u);
  EXPECT_EQ(glide().queue.triangles.size(), 3u);
  glide().queue = {};
  // Three index words begin below 4 GiB; they all name vertex 0.
  EXPECT_EQ(call_glide<gr_draw_polygon>({0xFFFFFFFFu, 0xFFFFFFF4u, kVertices}), 0u);
  EXPECT_EQ(glide().queue.triangles.size(), 1u);
}

TEST_F(GlideDraw, IndexedVerticesWrapAroundTheSpaceAsGuestPointersDo) {
  open();
  plant_vertex(0x10, 5, 6, 1);
  // Record 1 of a list at 0xFFFFFFD4 wraps around to 0x10.
  const cpu::GuestAddress list = 0x10u - 60u;
  m.set_u32(kIndices, 1);
  m.set_u32(kIndices + 4, 1);
  m.set_u32(kIndices + 8, 1);
  call_glide<gr_draw_polygon>({3, kIndices, list});
  ASSERT_EQ(glide().queue.triangles.size(), 1u);
  EXPECT_EQ(glide().queue.triangles[0].vertices[2].x, 5.0f);
}

TEST_F(GlideDraw, ConsecutiveTrianglesShareADrawStateUntilSomethingChanges) {
  open();
  plant_list(3);
  auto draw = [&] { call_glide<gr_draw_triangle>({kVertices, kVertices + 60, kVertices + 120}); };
  draw();
  draw();
  call_glide<gr_fog_color_value>({0x00102030u});
  draw();
  call_glide<gr_fog_color_value>({0});  // back to the first settings: still a new state
  draw();
  const DrawQueue& q = glide().queue;
  ASSERT_EQ(q.states.size(), 3u);
  std::vector<std::uint32_t> indices;
  for (const QueuedTriangle& t : q.triangles) indices.push_back(t.state_index);
  EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 0, 1, 2}));
  EXPECT_EQ(q.states[1].render.fog_colour, 0x00102030u);
  EXPECT_EQ(q.states[2].render, q.states[0].render);
}

TEST_F(GlideDraw, TrianglesCarryTheTextureOfTheirTime) {
  open();
  plant_list(3);
  auto draw = [&] { call_glide<gr_draw_triangle>({kVertices, kVertices + 60, kVertices + 120}); };
  GlideContext& context = glide().context;

  context.texture_source = 0x55;  // nothing filed there: untextured
  draw();
  m.set_u8(0xA000, 0x11);
  download_texture(m, context, 0x55, 8, 8, 3, 3, 0xA000);
  draw();
  m.set_u8(0xA000, 0x22);
  download_texture(m, context, 0x55, 8, 8, 3, 3, 0xA000);  // replaces it
  draw();

  const DrawQueue& q = glide().queue;
  ASSERT_EQ(q.states.size(), 3u);
  EXPECT_EQ(q.states[0].texture, nullptr);
  ASSERT_NE(q.states[1].texture, nullptr);
  EXPECT_EQ(q.states[1].texture->levels[0].texels[0], 0xFF111111u);
  EXPECT_EQ(q.states[2].texture->levels[0].texels[0], 0xFF222222u);
}

// What the back ends of the flush tests were handed.
struct FlushSeen {
  int calls = 0;
  const std::uint32_t* colour = nullptr;
  std::size_t colour_size = 0, depth_size = 0, triangles = 0, states = 0;
  std::uint64_t width = 0, height = 0, back_buffer = 9;
  int backend = 0;
};
FlushSeen seen;
ManualClock* clock = nullptr;

class GlideFlush : public GlideDraw {
 protected:
  GlideFlush() {
    GlideState& g = open();
    g.width = 4;
    g.height = 2;
    g.colour_buffers[0].assign(8, 0);
    g.colour_buffers[1].assign(8, 0);
    g.depth_buffer.assign(8, 0.0f);
    plant_list(3);
    seen = {};
    clock = &manual;
  }
  void draw() { call_glide<gr_draw_triangle>({kVertices, kVertices + 60, kVertices + 120}); }


  static void rasterise(DrawQueue& queue, const RasterTarget& target) {
    ++seen.calls;
    seen.colour = target.colour.data();
    seen.colour_size = target.colour.size();
    seen.depth_size = target.depth.size();
    seen.width = target.width;
    seen.height = target.height;
    seen.triangles = queue.triangles.size();
    seen.states = queue.states.size();
    clock->advance_ms(5);
  }
  static void draw_on_card(GlideGlBackend& backend, std::uint64_t back_buffer, const std::vector<DrawState>& states,
                           const std::vector<QueuedTriangle>& triangles) {
    ++seen.calls;
    seen.backend = backend.id;
    seen.back_buffer = back_buffer;
    seen.triangles = triangles.size();
    seen.states = states.size();
    clock->advance_ms(3);
  }
  static constexpr DrawQueueBackends kBackends{rasterise, draw_on_card};

  ManualClock manual;
};

TEST_F(GlideFlush, AnEmptyQueueDrawsNothing) {
  flush_draw_queue(glide(), manual, kBackends);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_FALSE(glide().drew_3d);
  EXPECT_EQ(glide().draw_seconds, 0.0);
}

TEST_F(GlideFlush, TheProcessorDrawsIntoTheBackBuffer) {
  glide().back_buffer = 1;
  draw();
  draw();
  flush_draw_queue(glide(), manual, kBackends);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.colour, glide().colour_buffers[1].data());
  EXPECT_EQ(seen.colour_size, 8u);
  EXPECT_EQ(seen.depth_size, 8u);
  EXPECT_EQ(seen.width, 4u);
  EXPECT_EQ(seen.height, 2u);
  EXPECT_EQ(seen.triangles, 2u);
  EXPECT_EQ(seen.states, 1u);
  EXPECT_TRUE(glide().drew_3d);
  EXPECT_DOUBLE_EQ(glide().draw_seconds, 0.005);
  EXPECT_TRUE(glide().queue.triangles.empty());
  EXPECT_TRUE(glide().queue.states.empty());
}

TEST_F(GlideFlush, TheCardGetsTheListsAndTheQueueLetsGoOfItsTextures) {
  glide().gl_backend.emplace(GlideGlBackend{7});
  glide().context.texture_source = 1;
  download_texture(m, glide().context, 1, 8, 8, 3, 3, 0xA000);
  std::weak_ptr<const DecodedTexture> texture = glide().context.textures[1];
  draw();
  download_texture(m, glide().context, 1, 8, 8, 3, 3, 0xA000);  // only the queue holds the first now
  draw();
  flush_draw_queue(glide(), manual, kBackends);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.backend, 7);
  EXPECT_EQ(seen.back_buffer, 0u);
  EXPECT_EQ(seen.triangles, 2u);
  EXPECT_EQ(seen.states, 2u);
  EXPECT_TRUE(glide().drew_3d);
  EXPECT_DOUBLE_EQ(glide().draw_seconds, 0.003);
  EXPECT_TRUE(glide().queue.triangles.empty());
  EXPECT_TRUE(glide().queue.states.empty());
  EXPECT_TRUE(texture.expired());
}

}  // namespace
}  // namespace host
