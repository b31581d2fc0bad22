// Mesh vertex decoding and blending, mesh and skeletal surfaces with level
// of detail, shader-named models and shader flag keywords.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/renderer/gl_functions.h"
#include "shading_fixture.h"

namespace shading_models_doubles {
using namespace guest;
Ptr header = 0;
std::vector<i32> skeleton_requests;
GUEST_CDECL(0x44a160, skeleton_get_header, Ptr, (i32 handle)) {
  skeleton_requests.push_back(handle);
  return header;
}
std::vector<std::string> lookups;
Ptr found_shader = 0;
GUEST_CDECL(0x4759b0, shader_lookup, Ptr, (Ptr name, i32 lightmap, i32 a, i32 b, i32 c)) {
  lookups.push_back(std::string(reinterpret_cast<const char*>(m.ptr(name))) + " " + std::to_string(lightmap) + " " +
                    std::to_string(a) + std::to_string(b) + std::to_string(c));
  return found_shader;
}
}  // namespace shading_models_doubles

namespace engine::testing {
namespace {

using namespace renderer::shading;
namespace d = shading_models_doubles;

class ModelsTest : public ShadingFixture {
 protected:
  ModelsTest() {
    m.dispatch_map.insert(0x44a160, d::guest_0x44a160);
    m.dispatch_map.insert(0x4759b0, d::guest_0x4759b0);
    d::skeleton_requests.clear();
    d::lookups.clear();
    d::found_shader = 0;
    set_variable(kMeshLerpCvar, 1);
    set_variable(kSkeletonDisplayCvar, 0);
    definition = scratch(0x100);
    m.set_u32(entity + 0x15c, definition);
    m.set_f32(definition + 0xa4, 2.0f);
    m.set_f32(entity + 0x5c, 1.0f);
    m.set_f32(entity + 0x1a0, 1.0f);
    m.set_f32(entity + 0x1a4, 1.0f);
  }
  Ptr definition;

  // A mesh surface of `n` vertexes per frame over `frames` frames, with
  // triangles and a collapse map.
  Ptr mesh_surface(i32 n, i32 frames, i32 least, std::vector<i32> triangles, std::vector<i32> collapse) {
    const Ptr s = scratch(0x80 + u32(n * frames) * 8 + u32(triangles.size() + collapse.size()) * 4 + u32(n) * 8);
    m.set_i32(s + 0x48, n);
    m.set_i32(s + 0x4c, least);
    m.set_i32(s + 0x50, i32(triangles.size() / 3));
    u32 at = 0x80;
    m.set_i32(s + 0x60, i32(at));
    at += u32(n * frames) * 8;
    m.set_i32(s + 0x54, i32(at));
    for (i32 v : triangles) m.set_i32(s + (at += 4) - 4, v);
    m.set_i32(s + 0x58, i32(at));
    for (i32 v : collapse) m.set_i32(s + (at += 4) - 4, v);
    m.set_i32(s + 0x5c, i32(at));
    for (i32 i = 0; i < n; ++i) plant_f32s(s + at + 8 * u32(i), {float(i), 0.5f});
    return s;
  }
  void packed(Ptr s, i32 frame, i32 i, u16 x, u16 y, u16 z, u16 normal_word) {
    const Ptr v = s + 0x80 + 8 * u32(frame * m.i32(s + 0x48) + i);
    m.set_u16(v, x);
    m.set_u16(v + 2, y);
    m.set_u16(v + 4, z);
    m.set_u16(v + 6, normal_word);
  }
  Ptr frame_header(std::array<float, 3> scale, std::array<float, 3> translation) {
    const Ptr h = scratch(0x30);
    plant_f32s(h + 0x18, {scale[0], scale[1], scale[2], translation[0], translation[1], translation[2]});
    return h;
  }
  std::vector<i32> indexes() const {
    std::vector<i32> out;
    for (i32 i = 0; i < m.i32(kBatchIndexCount); ++i) out.push_back(m.i32(kBatchIndexes + 4 * u32(i)));
    return out;
  }
};

TEST_F(ModelsTest, SingleFrameDecodingScalesAndPlacesThePackedVertexes) {
  const Ptr s = mesh_surface(2, 1, 0, {}, {});
  packed(s, 0, 0, 1, 2, 0xffff, 0x0000);
  packed(s, 0, 1, 0, 0, 0, 0x4040);
  const Ptr f = frame_header({0.5f, 0.25f, 1.0f}, {10, 20, 30});
  const Ptr offset = floats({1, 1, 1});
  set_count(3);
  invoke(render_mesh_lerp_vertexes, s, s, f, f, 0.0f, offset, 2.0f, 2);
  EXPECT_EQ(pos(3), (std::array<float, 3>{1 + 20 + 1, 1 + 40 + 1, 1 + 60 + 2 * 65535.0f}));
  EXPECT_EQ(nrm(3), (std::array<float, 3>{0, 0, 1}));
  const float s256 = m.f32(kSineTable + 4 * 256), s512 = m.f32(kSineTable + 4 * 512);
  EXPECT_EQ(nrm(4), (std::array<float, 3>{s512 * s256, s256 * s256, s512}));
  EXPECT_EQ(f32_at(offset, 0), 1.0f) << "offset untouched";
  EXPECT_EQ(m.i32(kBatchVertexCount), 3) << "the caller advances the count";
}

TEST_F(ModelsTest, FullBackLerpTakesTheOldFrameAndMovesTheOffset) {
  const Ptr s = mesh_surface(1, 2, 0, {}, {});
  packed(s, 0, 0, 100, 100, 100, 0);
  packed(s, 1, 0, 4, 8, 12, 0);
  m.set_u16(entity + 0x5a, 0);
  m.set_u16(entity + 0x58, 1);
  const Ptr fresh = frame_header({1, 1, 1}, {1000, 1000, 1000}), old = frame_header({1, 1, 1}, {5, 6, 7});
  const Ptr offset = floats({0, 0, 0});
  set_count(0);
  invoke(render_mesh_lerp_vertexes, s, s, fresh, old, 1.0f, offset, 1.0f, 1);
  EXPECT_EQ((std::array<float, 3>{f32_at(offset, 0), f32_at(offset, 1), f32_at(offset, 2)}),
            (std::array<float, 3>{5, 6, 7}));
  EXPECT_EQ(pos(0), (std::array<float, 3>{9, 14, 19}));
  EXPECT_NEAR(nrm(0)[2], 1.0, 1e-6);
  // No vertexes: the offset still takes the blend.
  invoke(render_mesh_lerp_vertexes, s, s, fresh, old, 1.0f, offset, 1.0f, 0);
  EXPECT_EQ(f32_at(offset, 0), 10.0f);
}

TEST_F(ModelsTest, MeshSurfaceKeepsTheDetailCountAndFoldsTheRest) {
  // Four vertexes; vertex 3 folds onto 2, vertex 2 onto 0.
  const Ptr s = mesh_surface(4, 1, 2, {0, 1, 2, 0, 2, 3, 1, 3, 2}, {0, 0, 0, 2});
  const Ptr surface = scratch(12);
  m.set_u32(surface + 4, s);
  m.set_u32(surface + 8, s);
  m.set_u32(entity + 0x154, frame_header({1, 1, 1}, {0, 0, 0}));
  m.set_u32(entity + 0x158, frame_header({1, 1, 1}, {0, 0, 0}));
  const struct {
    float factor;
    i32 count;
    std::vector<i32> indexes;
  } cases[] = {
      {1.0f, 4, {10, 11, 12, 10, 12, 13, 11, 13, 12}},
      {2.0f, 4, {10, 11, 12, 10, 12, 13, 11, 13, 12}},
      // Vertex 3 folds onto 2: (0,2,3) and (1,3,2) lose a corner.
      {0.75f, 3, {10, 11, 12}},
      // Below the least count of 2: vertex 2 folds onto 0 as well, and every triangle loses a corner.
      {0.1f, 2, {}},
  };
  for (const auto& c : cases) {
    room_requests.clear();
    set_count(10, 0);
    m.set_f32(entity + 0x1a0, c.factor);
    invoke(render_tessellate_mesh_surface, surface);
    EXPECT_EQ(m.i32(kBatchVertexCount), 10 + c.count) << c.factor;
    ASSERT_EQ(room_requests.size(), 1u);
    EXPECT_EQ(room_requests[0], std::make_pair(c.count, 9));
    EXPECT_EQ(indexes(), c.indexes) << c.factor;
    EXPECT_EQ(m.f32(texcoord(11)), 1.0f);
    EXPECT_EQ(m.f32(texcoord(11) + 4), 0.5f);
  }
  // Without a frame header nothing is drawn.
  m.set_u32(entity + 0x154, 0);
  room_requests.clear();
  invoke(render_tessellate_mesh_surface, surface);
  EXPECT_TRUE(room_requests.empty());
}

TEST_F(ModelsTest, SkeletalVertexesAreSkinnedFromTheBones) {
  const Ptr s = scratch(0x200);
  m.set_i32(s + 0x44, 1);
  m.set_i32(s + 0x48, 2);
  m.set_i32(s + 0x4c, 0);
  m.set_i32(s + 0x50, 0x60);
  plant_i32s(s + 0x60, {0, 1, 1});
  m.set_i32(s + 0x58, 0x70);
  plant_i32s(s + 0x70, {0, 0});
  m.set_i32(s + 0x54, 0x80);
  // Vertex 0: one weight on bone 1; vertex 1: half on each bone.
  Ptr v = s + 0x80;
  plant_f32s(v, {1, 0, 0, 0.25f, 0.75f});
  m.set_i32(v + 0x14, 1);
  plant_i32s(v + 0x18, {1});
  plant_f32s(v + 0x1c, {1.0f, 1, 2, 3});
  v += 0x18 + 20;
  plant_f32s(v, {0, 1, 0, 0, 0});
  m.set_i32(v + 0x14, 2);
  plant_i32s(v + 0x18, {0});
  plant_f32s(v + 0x1c, {0.5f, 2, 0, 0});
  plant_i32s(v + 0x2c, {1});
  plant_f32s(v + 0x30, {0.5f, 2, 0, 0});
  m.set_i32(entity + 0x160, 3);
  const Ptr bones = kBoneMatrices + 64 * 3;
  plant_f32s(bones + 0x10, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  plant_f32s(bones + 64 + 0x10, {10, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1});  // a quarter turn about z
  m.set_i32(definition + 0xe4, 77);
  set_count(5, 0);
  invoke(render_tessellate_skeletal_surface, s);
  EXPECT_EQ(d::skeleton_requests, (std::vector<i32>{77}));
  EXPECT_EQ(m.i32(kBatchVertexCount), 7);
  EXPECT_EQ(indexes(), (std::vector<i32>{5, 6, 6}));
  // (1,2,3) turned: (-2, 1, 3), plus (10,0,0), scaled by 2.
  EXPECT_EQ(pos(5), (std::array<float, 3>{16, 2, 6}));
  EXPECT_EQ(nrm(5), (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(m.f32(texcoord(5)), 0.25f);
  // Half of (2,0,0) and half of (10,2,0).
  EXPECT_EQ(pos(6), (std::array<float, 3>{12, 2, 0}));
}

TEST_F(ModelsTest, SkeletonDisplayDrawsTheBonesOncePerEntity) {
  for (u32 row = 0; row < renderer::kGlFunctionCount; ++row)
    m.set_u32(renderer::kGlFunctions[row].call_pointer, kDriverBase + 16 * row);
  set_variable(kSkeletonDisplayCvar, 1);
  d::header = scratch(0x60 + 2 * 72);
  m.set_i32(d::header + 0x4c, 2);
  m.set_i32(d::header + 0x50, 0x60);
  plant_i32s(d::header + 0x60, {-1});
  plant_i32s(d::header + 0x60 + 72, {0});
  const Ptr s = scratch(0x60);
  m.set_i32(s + 0x48, 3);
  m.set_i32(s + 0x4c, 3);
  m.set_u32(kWhiteImage, 0x4444);
  set_count(0, 0);
  invoke(render_tessellate_skeletal_surface, s);
  EXPECT_EQ(bound_images, (std::vector<Ptr>{0x4444}));
  u32 vertexes = 0, colours = 0;
  for (const auto& call : driver_calls) {
    const std::string name = renderer::kGlFunctions[call.function].name;
    vertexes += name == "glVertex3f";
    colours += name == "glColor3f";
  }
  EXPECT_EQ(vertexes, 2u * 3 * 2 + 2);
  EXPECT_EQ(colours, 1u + 2 * 3 + 1);
  EXPECT_EQ(m.i32(kBatchVertexCount), 0);
  EXPECT_EQ(m.u32(entity + 0x1a0), f32_bits(-1.0f));
  driver_calls.clear();
  invoke(render_tessellate_skeletal_surface, s);
  EXPECT_TRUE(driver_calls.empty()) << "the entity's bones were drawn already";
}

TEST_F(ModelsTest, ShaderNamedModelsTakeTheirSizeFromTheShadersImage) {
  plant_f32(kHalfF, 0.5f);
  const Ptr image = scratch(0x50), stage = scratch(0x10), shader_record = scratch(0x214);
  m.set_i32(image + 0x40, 256);
  m.set_i32(image + 0x44, 128);
  m.set_u32(shader_record + 0xa0, 0x12345678);
  m.set_u32(stage + 8, image);
  d::found_shader = shader_record;
  // The second list's stage is used when the first list has no image.
  m.set_u32(shader_record + 0x1b8, stage);
  const Ptr body = invoke(render_model_from_shader, text("flare.big.sprite"));
  EXPECT_EQ(d::lookups, (std::vector<std::string>{"flare -1 000"}));
  ASSERT_NE(body, 0u);
  EXPECT_EQ(f32_at(body, 0), 256.0f);
  EXPECT_EQ(f32_at(body, 1), 128.0f);
  EXPECT_EQ(f32_at(body, 2), 128.0f);
  EXPECT_EQ(f32_at(body, 3), 64.0f);
  EXPECT_EQ(m.u32(body + 0x10), 0x12345678u);
  EXPECT_EQ(m.u32(body + 0x14), shader_record);

  m.set_u32(shader_record + 0x1b8, 0);
  plant_text(0x4fb328, "no image for %s");
  expect_error(0x4fb328, [&] { invoke(render_model_from_shader, text("bare.sprite")); });
  EXPECT_EQ(last_error, "no image for bare.sprite");

  d::found_shader = 0;
  const u32 before = allocations;
  EXPECT_EQ(invoke(render_model_from_shader, text("missing.sprite")), 0u);
  EXPECT_EQ(allocations, before);
}

TEST_F(ModelsTest, FlagKeywordsSetTheirBitsAtTheFirstMatch) {
  const struct {
    const char* word;
    i32 clear;
    u32 first, second;
  } table[] = {{"nodraw", 0, 0x80, 0}, {"water", 1, 0, 0x21}, {"slick", 0, 0x2, 0x1}, {"WATER", 0, 0x400, 0}};
  for (u32 k = 0; k < 35; ++k) {
    const Ptr entry = 0x4fb388 + 16 * k;
    if (k < 4) {
      m.set_u32(entry, text(table[k].word));
      plant_i32s(entry + 4, {table[k].clear, i32(table[k].first), i32(table[k].second)});
    } else {
      m.set_u32(entry, text("unused" + std::to_string(k)));
    }
  }
  const Ptr first = scratch(4), second = scratch(4);
  const struct {
    const char* token;
    u32 first, second;
  } steps[] = {{"Water", 0, 0x20}, {"nothing", 0, 0x20}, {"slick", 0x2, 0x21}, {"NoDraw", 0x82, 0x21},
               {"water", 0x82, 0x20}};
  for (const auto& s : steps) {
    invoke(render_shader_apply_flag_keyword, text(s.token), first, second);
    EXPECT_EQ(m.u32(first), s.first) << s.token;
    EXPECT_EQ(m.u32(second), s.second) << s.token;
  }
}

}  // namespace
}  // namespace engine::testing
