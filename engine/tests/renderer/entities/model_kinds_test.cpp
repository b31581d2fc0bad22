// Entity surfaces of animated-mesh definitions, mesh models and IDP4
// models, and the IDP4 skinned-surface tessellator.
#include <cstring>
#include <map>

#include "engine/renderer/backend/backend.h"
#include "engine/renderer/renderer_services.h"
#include "surfaces_fixture.h"

namespace kinds_doubles {
using namespace guest;
std::map<i32, Ptr>* animations = nullptr;
std::map<i32, Ptr>* definitions = nullptr;
std::vector<Ptr>* skeletal_calls = nullptr;
Ptr model = 0;
GUEST_CDECL(0x449c90, anim_header, Ptr, (i32 handle)) {
  const auto it = animations->find(handle);
  return it == animations->end() ? 0 : it->second;
}
GUEST_CDECL(0x60009000, definition_for_handle, Ptr, (i32 handle)) {
  const auto it = definitions->find(handle);
  return it == definitions->end() ? 0 : it->second;
}
GUEST_CDECL(0x4740e0, model_record, Ptr, (i32)) { return model; }
GUEST_CDECL(0x479bc0, shader_record, Ptr, (i32 handle)) { return m.u32(0xd1e3cc + 4 * u32(handle)); }
GUEST_CDECL(0x4872d0, build_skeletal, void, (Ptr e, Ptr record, Ptr d, i32 hidden)) {
  skeletal_calls->push_back(d);
  skeletal_calls->push_back(Ptr(hidden));
}
GUEST_CDECL(0x4869b0, mesh_lod, i32, (Ptr)) { return 0; }

// View-volume tests that answer from a script and record what they were given.
struct CullScript {
  std::vector<u32> sphere_answers;
  u32 box_answer = 0;
  std::vector<std::pair<Ptr, float>> spheres;
  std::vector<std::vector<float>> boxes;  // minimum then maximum
};
CullScript* cull = nullptr;
GUEST_CDECL(0x462460, cull_sphere, u32, (Ptr centre, float radius)) {
  (void)m;
  const std::size_t n = cull->spheres.size();
  cull->spheres.push_back({centre, radius});
  return n < cull->sphere_answers.size() ? cull->sphere_answers[n] : 0;
}
GUEST_CDECL(0x462440, cull_box, u32, (Ptr box)) {
  std::vector<float> corners;
  for (u32 k = 0; k < 6; ++k) corners.push_back(m.f32(box + 4 * k));
  cull->boxes.push_back(corners);
  return cull->box_answer;
}
}  // namespace kinds_doubles

namespace engine::testing {
namespace {

using namespace renderer::entities;
namespace batch = renderer::backend::batch;

class ModelKinds : public SurfacesFixture {
 protected:
  ModelKinds() {
    kinds_doubles::animations = &animations;
    kinds_doubles::definitions = &definitions;
    kinds_doubles::skeletal_calls = &skeletal_calls;
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x449c90, kinds_doubles::guest_0x449c90}, {0x60009000, kinds_doubles::guest_0x60009000},
        {0x4740e0, kinds_doubles::guest_0x4740e0}, {0x479bc0, kinds_doubles::guest_0x479bc0},
        {0x4872d0, kinds_doubles::guest_0x4872d0}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    plant_u32(renderer::kServiceTable + 4 * 28, 0x60009000);
    for (u32 i = 0; i < 8; ++i) m.set_u32(kShaderTable + 4 * i, shader_with("s" + std::to_string(i), 10 + i, 4.0f));
    m.set_u32(kShadowVolumeShader, shader_with("shadow-volume", 60));
    m.set_u32(kShadowProjectionShader, shader_with("shadow-projection", 61));
    m.set_u32(renderer::kDefaultShader, shader_with("<default>", 1));
    for (const auto& [at, t] : std::vector<std::pair<Address, const char*>>{
             {0x4fae80, "%s: no definition"}, {0x4fae50, "bad animation %i on %s"},
             {0x4fae1c, "no file for animation %i of %s"}, {0x4fade0, "bad frame %i of animation %i on %s"},
             {0x4fadb0, "bad old animation %i on %s"}, {0x4fad74, "bad old frame %i of animation %i on %s"},
             {0x4fabec, "bad frames %i %i on %s"}})
      plant_text(at, t);
    model = scratch(112);
    std::memcpy(m.ptr(model), "models/flag", 12);
    kinds_doubles::model = model;
    m.set_u32(renderer::kCurrentModel, model);
    e = scratch(424);
    m.set_f32(e + entity::kScale, 1);
    m.set_u32(renderer::kCurrentEntity, e);
  }
  std::vector<u32> sorted() const {
    std::vector<u32> out;
    for (const Queued& q : queued()) out.push_back(q.shader());
    return out;
  }

  // An animated-mesh definition of two surfaces; animations 0 and 1, four
  // frames each, their surface blocks 0x40 apart.
  Ptr animated_definition() {
    const Ptr d = scratch(0x400 + 2 * 348);
    m.set_i32(d + definition::kSkeleton, -1);
    m.set_i32(d + definition::kSurfaceCount, 2);
    m.set_i32(d + definition::kAnimationCount, 2);
    m.set_u32(d + definition::kSurfaces, 0x400);
    m.set_f32(d + definition::kScale, 1);
    m.set_f32(d + definition::kDetailScale, 1);
    for (u32 s = 0; s < 2; ++s) {
      const Ptr ds = d + 0x400 + 348 * s;
      for (u32 k = 0; k < 4; ++k) m.set_i32(ds + definition::kSurfaceShaders + 4 * k, i32(k + 4 * s));
      m.set_i32(ds + definition::kSurfaceShaderCount, 3);
    }
    for (u32 a = 0; a < 2; ++a) {
      m.set_u32(d + definition::kAnimations + 4 * a, 0x200 + 0xc0 * a);
      m.set_i32(d + 0x200 + 0xc0 * a + 0xb8, i32(200 + a));
      const Ptr h = scratch(0x100 + 4 * 68 + 0x80);
      m.set_i32(h + 0x48, 4);
      m.set_u32(h + 0x64, 0x100);
      m.set_u32(h + 0x68, 0x100 + 4 * 68);
      for (u32 f = 0; f < 4; ++f) {
        const Ptr fr = h + 0x100 + 68 * f;
        for (u32 k = 0; k < 3; ++k) m.set_f32(fr + 4 * k, -8), m.set_f32(fr + 12 + 4 * k, 8);
        m.set_f32(fr + 0x3c, 14);
      }
      for (u32 s = 0; s < 2; ++s) m.set_u32(h + 0x100 + 4 * 68 + 0x40 * s + 0x64, 0x40);
      animations[i32(200 + a)] = h;
    }
    definitions[9] = d;
    m.set_i32(model + 0x60, 9);
    return d;
  }
  Ptr block(i32 animation, u32 surface) const { return animations.at(200 + animation) + 0x100 + 4 * 68 + 0x40 * surface; }
  Ptr anim_frame(i32 animation, u32 frame) const { return animations.at(200 + animation) + 0x100 + 68 * frame; }

  std::map<i32, Ptr> animations, definitions;
  std::vector<Ptr> skeletal_calls;
  Ptr model = 0, e = 0;
};

TEST_F(ModelKinds, DefinitionsWithASkeletonGoToTheSkeletalBuilder) {
  const Ptr d = animated_definition();
  m.set_i32(d + definition::kSkeleton, 0);
  m.set_u32(e + 4, kPortalOnly);
  invoke(render_add_animated_model_surfaces, e);
  EXPECT_EQ(skeletal_calls, (std::vector<Ptr>{d, 1}));
  definitions.clear();
  invoke(render_add_animated_model_surfaces, e);
  EXPECT_EQ(print_texts(1), std::vector<std::string>{"models/flag: no definition"});
}

TEST_F(ModelKinds, AnimatedMeshSurfacesAreQueuedAsReferencesIntoBothFrames) {
  animated_definition();
  m.set_i32(e + entity::kAnimation, 1), m.set_u16(e + entity::kFrame, 3);
  m.set_i32(e + entity::kOldAnimation, 0), m.set_u16(e + entity::kOldFrame, 2);
  m.set_u8(e + entity::kSurfaceBytes, 0x41);
  m.set_u8(e + entity::kSurfaceBytes + 1, 0x01);
  m.set_u32(kSurfaceRefNext, 2047);
  invoke(render_add_animated_model_surfaces, e);
  const auto q = queued();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(sorted(), (std::vector<u32>{10, 11, 15})) << "a pair for surface 0, variant 1 for surface 1";
  const Ptr ref0 = kSurfaceRefs + 12 * 2047, ref1 = kSurfaceRefs;
  EXPECT_EQ(q[0].surface, ref0);
  EXPECT_EQ(q[2].surface, ref1) << "the ring wraps after 2048";
  EXPECT_EQ(m.i32(ref0), 11);
  EXPECT_EQ(m.u32(ref0 + 4), block(1, 0));
  EXPECT_EQ(m.u32(ref0 + 8), block(0, 0));
  EXPECT_EQ(m.u32(ref1 + 4), block(1, 1));
  EXPECT_EQ(m.u32(kSurfaceRefNext), 1u);
  EXPECT_EQ(m.u32(e + entity::kFrameRecord), anim_frame(1, 3));
  EXPECT_EQ(m.u32(e + entity::kOldFrameRecord), anim_frame(0, 2));
  EXPECT_NE(m.u32(e + entity::kDefinition), 0u);
}

TEST_F(ModelKinds, BadAnimationNumbersAreRepairedAndMissingFilesStopTheEntity) {
  animated_definition();
  m.set_i32(e + entity::kAnimation, 5), m.set_u16(e + entity::kFrame, 3);
  m.set_i32(e + entity::kOldAnimation, 1), m.set_u16(e + entity::kOldFrame, 9);
  invoke(render_add_animated_model_surfaces, e);
  EXPECT_EQ(print_texts(1), (std::vector<std::string>{"bad animation 5 on models/flag",
                                                      "bad old frame 9 of animation 1 on models/flag"}));
  EXPECT_EQ(m.i32(e + entity::kAnimation), 0);
  EXPECT_EQ(m.u16(e + entity::kFrame), 0);
  EXPECT_EQ(m.u16(e + entity::kOldFrame), 0);
  EXPECT_EQ(queued().size(), 2u);

  clear_queue();
  animations.erase(201);
  m.set_i32(e + entity::kOldAnimation, 1);
  invoke(render_add_animated_model_surfaces, e);
  EXPECT_EQ(print_texts(1).back(), "no file for animation 1 of models/flag");
  EXPECT_TRUE(queued().empty());
}

TEST_F(ModelKinds, AHiddenAnimatedEntityKeepsProjectedShadowsAndTheOverlay) {
  animated_definition();
  m.set_u32(e + 4, kPortalOnly | kProjectedShadow | kCastsShadow | kStencilShadow | kOverlayShader);
  m.set_i32(e + entity::kCustomShader, 7);
  cvar(entity_cvar::kShadowMode, 3);
  m.set_u8(e + entity::kSurfaceBytes + 1, kSurfaceHidden);
  invoke(render_add_animated_model_surfaces, e);
  EXPECT_EQ(sorted(), (std::vector<u32>{61, 17}));
  EXPECT_EQ(m.u32(kSurfaceRefNext), 1u) << "one ring record for the one drawn surface";
}

// A mesh model of one level: ten frames, two surfaces named "body" and
// "head" with three shader entries each.
class MeshModel : public ModelKinds {
 protected:
  MeshModel() {
    header = scratch(0x800);
    m.set_u32(model + 0x50, header);
    m.set_i32(model + 0x68, 1);
    m.set_i32(header + 0x4c, 10);
    m.set_i32(header + 0x54, 2);
    m.set_u32(header + 0x5c, 0x100);
    m.set_u32(header + 0x64, 0x400);
    for (u32 f = 0; f < 10; ++f) {
      const Ptr fr = header + 0x100 + 56 * f;
      for (u32 k = 0; k < 3; ++k) m.set_f32(fr + 4 * k, -4), m.set_f32(fr + 12 + 4 * k, 4);
      m.set_f32(fr + 0x24, 7);
    }
    const char* names[2] = {"body", "head"};
    for (u32 s = 0; s < 2; ++s) {
      const Ptr surface = header + 0x400 + 0x200 * s;
      std::memcpy(m.ptr(surface + 4), names[s], 5);
      m.set_i32(surface + 0x4c, 3);
      m.set_u32(surface + 0x5c, 0x80);
      for (u32 k = 0; k < 3; ++k) m.set_i32(surface + 0x80 + 68 * k + 0x40, i32(k + 3 * s));
      m.set_u32(surface + 0x68, 0x200);
    }
    m.dispatch_map.insert(0x4869b0, kinds_doubles::guest_0x4869b0);
  }
  Ptr surface(u32 s) const { return header + 0x400 + 0x200 * s; }
  Ptr header = 0;
};

TEST_F(MeshModel, FramesWrapOrAreReportedAndReset) {
  const struct {
    u32 flags;
    i16 frame, old;
    i16 want_frame, want_old;
    bool message;
  } cases[] = {{kWrapFrames, 13, 4, 3, 4, false}, {0, 13, 4, 0, 0, true}, {0, 9, 9, 9, 9, false}};
  for (const auto& c : cases) {
    prints.clear();
    m.set_u32(e + 4, c.flags);
    m.set_u16(e + entity::kFrame, u16(c.frame));
    m.set_u16(e + entity::kOldFrame, u16(c.old));
    invoke(render_add_mesh_model_surfaces, e);
    EXPECT_EQ(i16(m.u16(e + entity::kFrame)), c.want_frame);
    EXPECT_EQ(i16(m.u16(e + entity::kOldFrame)), c.want_old);
    EXPECT_EQ(print_texts(1).size(), c.message ? 1u : 0u);
  }
  EXPECT_EQ(queued().size(), 6u);
}

TEST_F(MeshModel, SurfaceShadersComeFromTheCustomShaderTheSkinByNameOrTheVariant) {
  const Ptr skin = scratch(0x100), entry = scratch(68), other = scratch(68);
  std::memcpy(m.ptr(entry), "head", 5);
  std::memcpy(m.ptr(other), "Body", 5);
  m.set_u32(entry + 0x40, shader_with("skin-head", 30));
  m.set_u32(other + 0x40, shader_with("skin-body", 31));
  m.set_i32(skin + 0x40, 2);
  m.set_u32(skin + 0x44, other);
  m.set_u32(skin + 0x48, entry);
  m.set_u32(kSkinTable + 4 * 2, skin);
  m.set_i32(kSkinCount, 3);
  const struct {
    i32 custom, skin, base;
    std::vector<u32> shaders;
  } cases[] = {{0, 0, 5, {12, 15}}, {0, 2, 0, {1, 30}}, {7, 2, 0, {17, 17}}, {0, 3, 1, {11, 14}}};
  for (const auto& c : cases) {
    clear_queue();
    m.set_i32(e + entity::kCustomShader, c.custom);
    m.set_i32(e + entity::kSkin, c.skin);
    m.set_i32(e + entity::kVariantBase, c.base);
    invoke(render_add_mesh_model_surfaces, e);
    EXPECT_EQ(sorted(), c.shaders) << c.custom << " " << c.skin << " " << c.base;
  }
}

TEST_F(MeshModel, ShadowModesLightTheEntityAndQueueShadowPasses) {
  m.set_u32(e + 4, kStencilShadow | kCastsShadow | kLightOrigin);
  m.set_f32(e + entity::kLightingOrigin, 5);
  const struct {
    i32 mode;
    u32 lit;
    std::vector<u32> shaders;
  } cases[] = {{1, 0, {10, 13}}, {2, 1, {60, 10, 60, 13}}, {3, 1, {10, 13}}};
  for (const auto& c : cases) {
    clear_queue();
    lit_entities.clear();
    cvar(entity_cvar::kShadowMode, c.mode);
    invoke(render_add_mesh_model_surfaces, e);
    EXPECT_EQ(sorted(), c.shaders) << c.mode;
    ASSERT_EQ(lit_entities.size(), c.lit);
    if (c.lit) EXPECT_EQ(lit_entities[0].second.x, 5.0f);
  }
}

TEST_F(MeshModel, TheDetailLevelFollowsTheSizeOnScreenAndTheBias) {
  for (u32 i = 0; i < 16; ++i) m.set_f32(renderer::kCurrentView + 0x140 + 4 * i, 0);
  m.set_f32(renderer::kCurrentView + 0x140 + 4 * 5, 1);
  m.set_f32(renderer::kCurrentView + 0x140 + 4 * 11, -1);
  m.set_f32(renderer::kCurrentView + 0x0c, 1);
  m.dispatch_map.insert(0x4869b0, guest_0x4869b0);
  // Four levels; the frame's box radius is sqrt(48) ~ 6.93.
  m.set_i32(model + 0x68, 4);
  const struct {
    float x;
    const char* bias;
    i32 level;
  } cases[] = {{10, "0", 1}, {1000, "0", 4 - 1}, {-50, "0", 0}, {1000, "-5", 0}, {10, "9", 3}};
  for (const auto& c : cases) {
    m.set_f32(e + entity::kOrigin, c.x);
    set(entity_cvar::kLodBias, c.bias);
    EXPECT_EQ(invoke(render_mesh_model_lod, e), c.level) << c.x << " " << c.bias;
  }
  m.set_i32(model + 0x68, 1);
  EXPECT_EQ(invoke(render_mesh_model_lod, e), 0);
}

TEST_F(ModelKinds, Idp4ModelsQueueEverySurfaceWithItsOwnShader) {
  const Ptr block = scratch(0x400);
  m.set_u32(model + 0x5c, block);
  m.set_u32(block + 0x58, 0x100);
  m.set_i32(block + 0x100, 2);
  m.set_u32(block + 0x104, 0x10);
  const Ptr s0 = block + 0x110, s1 = s0 + 0xb0;
  m.set_i32(s0 + 0x84, 6), m.set_u32(s0 + 0xa4, 0xb0);
  m.set_i32(s1 + 0x84, 2);
  m.set_u32(renderer::kEntityKeyBits, 4 << 12);
  invoke(render_add_idp4_model_surfaces, e);
  const auto q = queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].surface, s0);
  EXPECT_EQ(q[1].surface, s1);
  EXPECT_EQ(sorted(), (std::vector<u32>{16, 12}));
  EXPECT_EQ(q[0].fog() + q[0].flag(), 0u);
  m.set_i32(block + 0x100, 0);
  clear_queue();
  invoke(render_add_idp4_model_surfaces, e);
  EXPECT_TRUE(queued().empty());
}

TEST_F(ModelKinds, TheSkinnedTessellatorBlendsBoneMatricesAndWeighsVertexes) {
  // Two bones, frames 0 and 1; bone 0 translates by (10, 0, 0) in frame 0
  // and (20, 0, 0) in frame 1, bone 1 is the identity.
  const Ptr block = scratch(0x800);
  m.set_i32(block + 0x4c, 2);
  m.set_u32(block + 0x50, 0x100);
  for (u32 f = 0; f < 2; ++f)
    for (u32 b = 0; b < 2; ++b) {
      const Ptr matrix = block + 0x100 + (2 * 48 + 56) * f + 0x38 + 48 * b;
      for (u32 r = 0; r < 3; ++r) m.set_f32(matrix + 16 * r + 4 * r, 1);
      if (b == 0) m.set_f32(matrix + 12, f == 0 ? 10.0f : 20.0f);
    }
  const Ptr s = block + 0x400;
  m.set_u32(s + 0x88, u32(block - s));
  m.set_i32(s + 0x8c, 2);
  m.set_u32(s + 0x90, 0x100);
  m.set_i32(s + 0x94, 1);
  m.set_u32(s + 0x98, 0xc0);
  for (u32 i = 0; i < 3; ++i) m.set_i32(s + 0xc0 + 4 * i, i32(i % 2));
  // Vertex 0: half on each bone at offset (1, 2, 3), normal (0, 0, 1);
  // vertex 1: no weights.
  const Ptr v0 = s + 0x100;
  m.set_f32(v0 + 0x14, 1);
  m.set_f32(v0 + 0x18, 0.25f), m.set_f32(v0 + 0x1c, 0.75f);
  m.set_u32(v0 + 0x20, 2);
  for (u32 w = 0; w < 2; ++w) {
    m.set_i32(v0 + 0x24 + 20 * w, i32(w));
    m.set_f32(v0 + 0x28 + 20 * w, 0.5f);
    m.set_f32(v0 + 0x2c + 20 * w, 1), m.set_f32(v0 + 0x30 + 20 * w, 2), m.set_f32(v0 + 0x34 + 20 * w, 3);
  }
  const Ptr be = scratch(424);
  m.set_u32(renderer::backend::kBackendEntity, be);
  m.set_u32(batch::kIndexCount, 6);
  m.set_u32(batch::kVertexCount, 4);
  const struct {
    i16 frame, old;
    float back;
    float x;
  } cases[] = {{1, 1, 0.5f, 11}, {0, 1, 0.0f, 6}, {0, 1, 0.25f, 7.25f}};
  for (const auto& c : cases) {
    m.set_u16(be + 0x5a, u16(c.frame)), m.set_u16(be + 0x58, u16(c.old));
    m.set_f32(be + 0xa4, c.back);
    m.set_u32(batch::kIndexCount, 6);
    m.set_u32(batch::kVertexCount, 4);
    room_checks.clear();
    invoke(render_tess_skeletal_surface, s);
    EXPECT_EQ(room_checks, (std::vector<std::pair<i32, i32>>{{2, 3}}));
    EXPECT_EQ(m.f32(batch::kPositions + 16 * 4), c.x) << c.frame << " " << c.back;
    EXPECT_EQ(m.f32(batch::kPositions + 16 * 4 + 8), 3.0f);
    EXPECT_EQ(m.f32(batch::kNormals + 16 * 4 + 8), 1.0f);
    EXPECT_EQ(m.f32(batch::kTexcoords + 16 * 4 + 4), 0.75f);
    EXPECT_EQ(m.f32(batch::kPositions + 16 * 5), 0.0f) << "a vertex without weights lands at the zero constant";
    EXPECT_EQ(m.u32(batch::kIndexes + 4 * 6), 4u);
    EXPECT_EQ(m.u32(batch::kIndexes + 4 * 7), 5u);
    EXPECT_EQ(m.u32(batch::kIndexCount), 9u);
    EXPECT_EQ(m.u32(batch::kVertexCount), 6u);
  }
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

class MeshModelCulling : public MeshModel {
 protected:
  MeshModelCulling() {
    kinds_doubles::cull = &script;
    m.dispatch_map.insert(0x462460, kinds_doubles::guest_0x462460);
    m.dispatch_map.insert(0x462440, kinds_doubles::guest_0x462440);
    // Frames 1 and 2 have bounds of their own, each lower on some axes.
    const float bounds[2][6] = {{-1, -9, -3, 2, 3, 8}, {-5, -2, -3, 6, 1, 4}};
    for (u32 f = 1; f <= 2; ++f)
      for (u32 k = 0; k < 6; ++k) m.set_f32(frame(f) + 4 * k, bounds[f - 1][k]);
  }
  Ptr frame(u32 f) const { return header + 0x100 + 56 * f; }
  std::vector<u32> counters() const {
    std::vector<u32> out;
    for (Address at = 0xcdc950; at <= 0xcdc964; at += 4) out.push_back(m.u32(at));
    return out;
  }
  kinds_doubles::CullScript script;
};

TEST_F(MeshModelCulling, SphereAndBoxTestsAreCountedAndDecideTheDrawing) {
  // Counters: sphere in, sphere clip, sphere out, box in, box clip, box out.
  const struct {
    const char* what;
    i16 frame, old;
    i32 no_sphere;
    std::vector<u32> spheres;
    u32 box;
    std::size_t box_tests;
    std::vector<u32> counts;
    bool drawn;
  } cases[] = {
      {"one frame inside", 1, 1, 0, {0}, 0, 0, {1, 0, 0, 0, 0, 0}, true},
      {"one frame crossing, box inside", 1, 1, 0, {1}, 0, 1, {0, 1, 0, 1, 0, 0}, true},
      {"one frame crossing, box outside", 1, 1, 0, {1}, 2, 1, {0, 1, 0, 0, 0, 1}, false},
      {"one frame outside", 1, 1, 0, {2}, 0, 0, {0, 0, 1, 0, 0, 0}, false},
      {"one frame, another answer", 1, 1, 0, {3}, 1, 1, {0, 0, 0, 0, 1, 0}, true},
      {"two frames inside", 1, 2, 0, {0, 0}, 0, 0, {1, 0, 0, 0, 0, 0}, true},
      {"two frames outside", 1, 2, 0, {2, 2}, 0, 0, {0, 0, 1, 0, 0, 0}, false},
      {"two frames crossing", 1, 2, 0, {1, 1}, 0, 1, {0, 1, 0, 1, 0, 0}, true},
      {"two frames, the same other answer", 1, 2, 0, {3, 3}, 0, 1, {0, 1, 0, 1, 0, 0}, true},
      {"two frames that disagree", 1, 2, 0, {0, 2}, 1, 1, {0, 0, 0, 0, 1, 0}, true},
      {"two frames that disagree, box outside", 1, 2, 0, {2, 0}, 3, 1, {0, 0, 0, 0, 0, 1}, false},
      {"no sphere test", 1, 2, 1, {}, 0, 1, {0, 0, 0, 1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    for (Address at = 0xcdc950; at <= 0xcdc964; at += 4) m.set_u32(at, 0);
    script = {};
    script.sphere_answers = c.spheres;
    script.box_answer = c.box;
    clear_queue();
    m.set_u16(e + entity::kFrame, u16(c.frame));
    m.set_u16(e + entity::kOldFrame, u16(c.old));
    m.set_i32(e + entity::kNoSphereTest, c.no_sphere);
    invoke(render_add_mesh_model_surfaces, e);
    EXPECT_EQ(counters(), c.counts) << c.what;
    EXPECT_EQ(script.spheres.size(), c.spheres.size()) << c.what;
    EXPECT_EQ(script.boxes.size(), c.box_tests) << c.what;
    EXPECT_EQ(queued().size(), c.drawn ? 2u : 0u) << c.what;
  }
}

TEST_F(MeshModelCulling, TheTestsUseTheFrameSpheresAndTheBoxAroundBothFrames) {
  script.sphere_answers = {1, 1};
  m.set_f32(frame(1) + 0x24, 11);
  m.set_f32(frame(2) + 0x24, 3);
  m.set_u16(e + entity::kFrame, 1);
  m.set_u16(e + entity::kOldFrame, 2);
  invoke(render_add_mesh_model_surfaces, e);
  ASSERT_EQ(script.spheres.size(), 2u);
  EXPECT_EQ(script.spheres[0], (std::pair<Ptr, float>{frame(1) + 0x18, 11.0f})) << "the frame first";
  EXPECT_EQ(script.spheres[1], (std::pair<Ptr, float>{frame(2) + 0x18, 3.0f}));
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0], (std::vector<float>{-5, -9, -3, 6, 3, 8}));
}

// The mesh model of the fixture with a second level whose frames sit 50
// units higher, and fog volumes 1 (0..10 on every axis) and 2 (20..30).
class MeshModelFog : public MeshModel {
 protected:
  MeshModelFog() {
    coarse = scratch(0x400);
    m.set_u32(coarse + 0x5c, 0x100);
    for (u32 f = 0; f < 10; ++f) {
      m.set_f32(coarse + 0x100 + 56 * f + 0x18 + 8, 50);
      m.set_f32(coarse + 0x100 + 56 * f + 0x24, 2);
    }
    m.set_f32(header + 0x100 + 56 * 3 + 0x24, 2);
    const Ptr world = scratch(0x100), volumes = scratch(92 * 3);
    const float boxes[2][6] = {{0, 0, 0, 10, 10, 10}, {20, 20, 20, 30, 30, 30}};
    for (u32 i = 0; i < 2; ++i)
      for (u32 k = 0; k < 6; ++k) m.set_f32(volumes + 92 * (i + 1) + 4 + 4 * k, boxes[i][k]);
    m.set_u32(world + 0xb8, volumes);
    m.set_i32(world + 0xb4, 3);
    m.set_u32(renderer::world::kCurrentWorld, world);
    m.set_u32(renderer::kSceneFlags, 0);
    m.set_u32(kSpecialViewActive, 0);
    m.set_u16(e + entity::kFrame, 3);
  }
  Ptr coarse = 0;
};

TEST_F(MeshModelFog, TheFogNumberComesFromTheDrawnLevelsFrameAroundTheEntity) {
  const struct {
    const char* what;
    bool coarse_level;
    Vec3 origin;
    u32 scene_flags, special_view;
    i32 volumes;
    i32 fog;
  } cases[] = {
      {"fine level inside volume 1", false, {5, 5, 5}, 0, 0, 3, 1},
      {"coarse level lifts the frame out of volume 1", true, {5, 5, 5}, 0, 0, 3, 0},
      {"coarse level reaches volume 2", true, {25, 25, -25}, 0, 0, 3, 2},
      {"fine level below volume 2", false, {25, 25, -25}, 0, 0, 3, 0},
      {"touching volume 1's top face", false, {5, 5, 12}, 0, 0, 3, 0},
      {"entering volume 1's top face", false, {5, 5, 11.5f}, 0, 0, 3, 1},
      {"touching volume 2's lower face", false, {25, 25, 18}, 0, 0, 3, 0},
      {"the scene shows no world", false, {5, 5, 5}, 1, 0, 3, 0},
      {"the special view", false, {5, 5, 5}, 0, 1, 3, 0},
      {"a world with one fog entry", false, {5, 5, 5}, 0, 0, 1, 0},
  };
  const Ptr world = m.u32(renderer::world::kCurrentWorld);
  for (const auto& c : cases) {
    m.set_f32(e + entity::kOrigin, c.origin.x);
    m.set_f32(e + entity::kOrigin + 4, c.origin.y);
    m.set_f32(e + entity::kOrigin + 8, c.origin.z);
    m.set_u32(renderer::kSceneFlags, c.scene_flags);
    m.set_u32(kSpecialViewActive, c.special_view);
    m.set_i32(world + 0xb4, c.volumes);
    EXPECT_EQ(invoke(render_mesh_model_fog_number, c.coarse_level ? coarse : header, e), c.fog) << c.what;
  }
}

TEST_F(MeshModelFog, SurfacesAreQueuedWithTheFogNumber) {
  m.set_f32(e + entity::kOrigin, 5);
  m.set_f32(e + entity::kOrigin + 4, 5);
  m.set_f32(e + entity::kOrigin + 8, 5);
  cvar(entity_cvar::kShadowMode, 2);
  m.set_u32(e + 4, kStencilShadow | kCastsShadow);
  invoke(render_add_mesh_model_surfaces, e);
  const auto q = queued();
  ASSERT_EQ(q.size(), 2u) << "no shadow passes inside fog";
  for (const Queued& s : q) EXPECT_EQ(s.fog(), 1u);
}

}  // namespace
}  // namespace engine::testing
