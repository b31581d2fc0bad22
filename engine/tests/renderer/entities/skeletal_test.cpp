// Skeleton models: the frame records and their repairs, the pose from two
// channels with back-lerp, blend and bone controllers (bit for bit), and the
// surfaces queued with their shaders and shadow passes.
#include <cmath>
#include <deque>
#include <map>

#include "engine/utilities/math.h"
#include "surfaces_fixture.h"

namespace skeletal_doubles {
using namespace guest;
Ptr skeleton = 0;
std::map<i32, Ptr>* animations = nullptr;
std::deque<u32>* culls = nullptr;
GUEST_CDECL(0x44a160, skeleton_header, Ptr, (i32)) { return skeleton; }
GUEST_CDECL(0x449c90, anim_header, Ptr, (i32 handle)) {
  const auto it = animations->find(handle);
  return it == animations->end() ? 0 : it->second;
}
GUEST_CDECL(0x479bc0, shader_record, Ptr, (i32 handle)) { return m.u32(0xd1e3cc + 4 * u32(handle)); }
GUEST_CDECL(0x489900, cull_frames, i32, (Ptr, Ptr, Ptr, Ptr)) {
  if (culls->empty()) return 0;
  const u32 r = culls->front();
  culls->pop_front();
  return i32(r);
}
}  // namespace skeletal_doubles

namespace engine::testing {
namespace {

using namespace renderer::entities;

constexpr float kQs = 1.0f / 16384, kPs = 1.0f / 8;

class Skeletal : public SurfacesFixture {
 protected:
  Skeletal() {
    skeletal_doubles::animations = &animations;
    skeletal_doubles::culls = &culls;
    m.dispatch_map.insert(0x44a160, skeletal_doubles::guest_0x44a160);
    m.dispatch_map.insert(0x449c90, skeletal_doubles::guest_0x449c90);
    m.dispatch_map.insert(0x479bc0, skeletal_doubles::guest_0x479bc0);
    plant_f64(0x4d5738, 0.0);
    plant_f64(0x4d57a8, 0.001);
    plant_f64(0x4d5688, 0.5);
    plant_f32(0x4d57dc, kQs);
    plant_f32(0x4d57e0, kPs);
    plant_f32(0x4d5fcc, 40);
    plant_f32(0x4d5fc8, 0.1f), plant_f32(0x4d5fc4, 0.01f), plant_f32(0x4d5740, 0.001f), plant_f32(0x4d5fc0, 0.0001f);
    plant_text(0x4fad34, "%s: no channel");
    plant_text(0x4fad00, "%s: no skeleton");
    plant_text(0x4facc0, "%s: bone pool full");
    plant_text(0x4fac90, "bad animation %i on %s");
    plant_text(0x4fac5c, "no file for animation %i of %s");
    plant_text(0x4fac20, "bad frame %i of animation %i on %s");
    m.set_u32(kShadowVolumeShader, shader_with("shadow-volume", 60));
    m.set_u32(kShadowProjectionShader, shader_with("shadow-projection", 61));
    for (u32 i = 0; i < 8; ++i) m.set_u32(kShaderTable + 4 * i, shader_with("s" + std::to_string(i), 10 + i));
    record = scratch(112);
    crt_text(record, "models/knight");
    build();
  }
  void crt_text(Ptr at, const std::string& s) {
    for (u32 i = 0; i <= s.size(); ++i) m.set_u8(at + i, i < s.size() ? u8(s[i]) : 0);
  }

  // A skeleton of three bones (root, child of root in group 1, child of
  // bone 1 in group 0) and two surfaces; animations 0 and 1 of three frames.
  void build() {
    skeleton = scratch(0x400);
    skeletal_doubles::skeleton = skeleton;
    m.set_i32(skeleton + 0x4c, 3);
    m.set_u32(skeleton + 0x50, 0x60);
    const i32 bones[3][2] = {{-1, 0}, {0, 1}, {1, 0}};
    for (u32 i = 0; i < 3; ++i) m.set_i32(skeleton + 0x60 + 72 * i, bones[i][0]), m.set_i32(skeleton + 0x64 + 72 * i, bones[i][1]);
    m.set_u32(skeleton + 0x54, 0x200);
    for (u32 s = 0; s < 2; ++s) {
      m.set_i32(skeleton + 0x200 + 0x80 * s, 77);
      m.set_u32(skeleton + 0x200 + 0x80 * s + 0x5c, 0x80);
    }
    d = scratch(0x400 + 348 * 2);
    m.set_i32(d + definition::kSurfaceCount, 2);
    m.set_i32(d + definition::kAnimationCount, 2);
    m.set_u32(d + definition::kSurfaces, 0x400);
    m.set_f32(d + definition::kScale, 2);
    m.set_f32(d + definition::kDetailScale, 1);
    m.set_f32(d + definition::kDetailBias, 0);
    m.set_f32(d + definition::kOriginOffset + 8, 4);
    m.set_i32(d + definition::kSkeleton, 0);
    for (u32 s = 0; s < 2; ++s) {
      const Ptr ds = d + 0x400 + 348 * s;
      for (u32 k = 0; k < 4; ++k) m.set_i32(ds + definition::kSurfaceShaders + 4 * k, i32(k + 2 * s));
      m.set_i32(ds + definition::kSurfaceShaderCount, 3);
    }
    for (u32 a = 0; a < 2; ++a) {
      m.set_u32(d + definition::kAnimations + 4 * a, 0x200 + 0xc0 * a);
      m.set_i32(d + 0x200 + 0xc0 * a + 0xb8, i32(100 + a));
      const Ptr h = scratch(0x80 + 3 * (40 + 48));
      m.set_i32(h + 0x4c, 3);
      m.set_i32(h + 0x50, 3);
      m.set_u32(h + 0x68, 0x80);
      for (u32 f = 0; f < 3; ++f) {
        const Ptr frame = h + 0x80 + 88 * f;
        m.set_f32(frame + 0x18, 10);
        for (u32 b = 0; b < 3; ++b) {
          const Ptr ch = frame + 0x28 + 16 * b;
          const i16 rot[4] = {i16(1000 * (f + 1) + 100 * b + 300 * a), i16(-2000 + 500 * f), i16(300 * b),
                              i16(15000 - 1000 * f)};
          for (u32 k = 0; k < 4; ++k) m.set_u16(ch + 2 * k, u16(rot[k]));
          const i16 pos[3] = {i16(8 * b + f), i16(-16 + 3 * f + a), i16(24 * b)};
          for (u32 k = 0; k < 3; ++k) m.set_u16(ch + 8 + 2 * k, u16(pos[k]));
        }
      }
      animations[i32(100 + a)] = h;
    }
    e = scratch(424);
    m.set_f32(e + entity::kScale, 1);
    m.set_i32(e + entity::kActive, 1);
    m.set_f32(e + entity::kBlendWeight, -1);
    m.set_f32(e + entity::kBlendWeight2, -1);
    m.set_f32(e + entity::kOrigin, 100);
    m.set_u32(renderer::kCurrentEntity, e);
    m.set_i32(kBonePoolUsed, 10);
  }
  Ptr frame(u32 a, u32 f) const { return animations.at(i32(100 + a)) + 0x80 + 88 * f; }
  void build_surfaces(i32 hidden = 0) { invoke(render_build_skeletal_surfaces, e, record, d, hidden); }
  Ptr pose(u32 bone) const { return kBonePool + 64 * (10 + bone); }

  std::map<i32, Ptr> animations;
  std::deque<u32> culls;
  Ptr skeleton = 0, d = 0, e = 0, record = 0;
};

TEST_F(Skeletal, FrameRecordsAreFoundAndBadNumbersRepaired) {
  const Ptr anim = scratch(8);
  const struct {
    i32 animation;
    i16 frame;
    i32 want_animation;
    i16 want_frame;
    u32 messages;
  } cases[] = {{1, 2, 1, 2, 0}, {2, 2, 0, 0, 1}, {-1, 1, 0, 0, 1}, {1, 3, 1, 0, 1}, {0, -1, 0, 0, 1}};
  for (const auto& c : cases) {
    prints.clear();
    m.set_i32(anim, c.animation);
    m.set_u16(anim + 4, u16(c.frame));
    const Ptr got = invoke(render_anim_frame_record, record, d, anim, anim + 4);
    EXPECT_EQ(got, frame(u32(c.want_animation), u32(c.want_frame))) << c.animation << " " << c.frame;
    EXPECT_EQ(m.i32(anim), c.want_animation);
    EXPECT_EQ(i16(m.u16(anim + 4)), c.want_frame);
    EXPECT_EQ(print_texts(1).size(), c.messages);
  }
  animations.erase(101);
  m.set_i32(anim, 1);
  EXPECT_EQ(invoke(render_anim_frame_record, record, d, anim, anim + 4), 0u);
  EXPECT_EQ(print_texts(1).back(), "no file for animation 1 of models/knight");
}

// The pose of bone i by the Part's order: decoded keys, slerp through the
// engine's routine, positions in double, the hierarchy with the child's
// rotation on the left.
struct Expected {
  float q[4], p[3];
};

TEST_F(Skeletal, APoseInterpolatedTowardTheOldFrameIsComposedDownTheBonesBitForBit) {
  // Channel 1: animation 0 frame 2, old frame 1 of animation 1, back-lerp
  // 0.25; a controller on bone 1.
  m.set_i32(e + entity::kAnimation, 0), m.set_u16(e + entity::kFrame, 2);
  m.set_i32(e + entity::kOldAnimation, 1), m.set_u16(e + entity::kOldFrame, 1);
  m.set_f32(e + entity::kBackLerp, 0.25f);
  m.set_i32(e + entity::kControllersOn, 1);
  for (u32 k = 0; k < 5; ++k) m.set_i32(e + entity::kControllerBones + 4 * k, k == 3 ? 1 : k == 4 ? 7 : -1);
  const float controller[4] = {0.1f, 0.2f, 0.3f, 0.927f};
  for (u32 k = 0; k < 4; ++k) m.set_f32(e + entity::kControllerRotations + 16 * 3 + 4 * k, controller[k]);
  build_surfaces();

  const Ptr a = frame(0, 2), b = frame(1, 1);
  const Ptr qa = scratch(16), qb = scratch(16), out = scratch(16), mat = scratch(36);
  Expected x[3];
  for (u32 i = 0; i < 3; ++i) {
    for (u32 k = 0; k < 4; ++k) {
      m.set_f32(qa + 4 * k, to_f32(double(i16(m.u16(a + 0x28 + 16 * i + 2 * k))) * kQs));
      m.set_f32(qb + 4 * k, to_f32(double(i16(m.u16(b + 0x28 + 16 * i + 2 * k))) * kQs));
    }
    invoke(quat_slerp, qb, qa, 0.75f, out);
    for (u32 k = 0; k < 4; ++k) x[i].q[k] = m.f32(out + 4 * k);
    for (u32 k = 0; k < 3; ++k) {
      const float pa = to_f32(double(i16(m.u16(a + 0x30 + 16 * i + 2 * k))) * kPs);
      const float pb = to_f32(double(i16(m.u16(b + 0x30 + 16 * i + 2 * k))) * kPs);
      x[i].p[k] = to_f32(0.75 * pa + 0.25 * pb);
    }
  }
  const auto product = [](const float c[4], const float p[4], float r[4]) {
    const double cx = c[0], cy = c[1], cz = c[2], cw = c[3], px = p[0], py = p[1], pz = p[2], pw = p[3];
    r[0] = to_f32(((cw * px + cx * pw) + cy * pz) - cz * py);
    r[1] = to_f32(((cw * py - cx * pz) + cy * pw) + cz * px);
    r[2] = to_f32(((cw * pz + cx * py) - cy * px) + cz * pw);
    r[3] = to_f32(((cw * pw - cx * px) - cy * py) - cz * pz);
  };
  // Root: offset (0, 0, 4 x scale 2).
  x[0].p[2] = to_f32(double(x[0].p[2]) + 8.0);
  for (u32 i = 1; i < 3; ++i) {
    float r[4];
    product(x[i].q, x[i - 1].q, r);
    for (u32 k = 0; k < 4; ++k) m.set_f32(out + 4 * k, x[i - 1].q[k]);
    invoke(quat_to_matrix, out, mat);
    float turned[3];
    for (u32 k = 0; k < 3; ++k) {
      const double t = double(x[i].p[0]) * m.f32(mat + 4 * k) + double(x[i].p[1]) * m.f32(mat + 12 + 4 * k) +
                       double(x[i].p[2]) * m.f32(mat + 24 + 4 * k);
      turned[k] = to_f32(t);
    }
    for (u32 k = 0; k < 3; ++k) x[i].p[k] = to_f32(double(x[i - 1].p[k]) + turned[k]);
    if (i == 1) {
      float c[4];
      product(r, controller, c);
      for (u32 k = 0; k < 4; ++k) r[k] = c[k];
    }
    for (u32 k = 0; k < 4; ++k) x[i].q[k] = r[k];
  }
  for (u32 i = 0; i < 3; ++i) {
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(f32_bits(m.f32(pose(i) + 4 * k)), f32_bits(x[i].q[k])) << i << " q" << k;
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(f32_bits(m.f32(pose(i) + 0x10 + 4 * k)), f32_bits(x[i].p[k])) << i << " p" << k;
    for (u32 k = 0; k < 4; ++k) m.set_f32(out + 4 * k, x[i].q[k]);
    invoke(quat_to_matrix, out, mat);
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(m.f32(pose(i) + 0x1c + 4 * k), m.f32(mat + 4 * k)) << i;
  }
  for (u32 b = 0; b < 8; ++b) EXPECT_EQ(m.i32(kControllerMap + 4 * b), 0) << "the map is left clear";
  EXPECT_EQ(m.u32(e + entity::kFirstBonePose), 10u);
  EXPECT_EQ(m.i32(kBonePoolUsed), 13);
  EXPECT_EQ(m.u32(e + entity::kFrameRecord), a);
  EXPECT_EQ(m.u32(e + entity::kOldFrameRecord), b);
  EXPECT_EQ(m.u32(e + entity::kDefinition), d);
}

TEST_F(Skeletal, TwoChannelsShareTheBonesByGroupAndBlendsWeighTheirFrames) {
  // Channel 1 plays animation 0 frame 0 alone (no interpolation: lerp off);
  // channel 2 plays animation 1 frame 1, blended with weight 0.5 toward
  // animation 0 frame 2.
  cvar(entity_cvar::kAnimLerp, 0);
  m.set_i32(e + entity::kAnimation, 0), m.set_u16(e + entity::kFrame, 0);
  m.set_i32(e + entity::kOldAnimation, 1), m.set_u16(e + entity::kOldFrame, 2);
  m.set_i32(e + entity::kActive2, 1);
  m.set_i32(e + entity::kAnimation2, 1), m.set_u16(e + entity::kFrame2, 1);
  m.set_i32(e + entity::kOldAnimation2, 1), m.set_u16(e + entity::kOldFrame2, 1);
  m.set_f32(e + entity::kBlendWeight2, 0.5f);
  m.set_i32(e + entity::kBlendAnimation2, 0), m.set_u16(e + entity::kBlendFrame2, 2);
  build_surfaces();
  // Bone 0, a root of group 0, follows channel 2: its key slerped toward
  // the blend frame's by the weight.
  const Ptr qa = scratch(16), qc = scratch(16), out = scratch(16);
  for (u32 k = 0; k < 4; ++k) {
    m.set_f32(qa + 4 * k, to_f32(double(i16(m.u16(frame(1, 1) + 0x28 + 2 * k))) * kQs));
    m.set_f32(qc + 4 * k, to_f32(double(i16(m.u16(frame(0, 2) + 0x28 + 2 * k))) * kQs));
  }
  invoke(quat_slerp, qc, qa, 0.5f, out);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(f32_bits(m.f32(pose(0) + 4 * k)), f32_bits(m.f32(out + 4 * k))) << k;
  const float pa = to_f32(double(i16(m.u16(frame(1, 1) + 0x30))) * kPs);
  const float pc = to_f32(double(i16(m.u16(frame(0, 2) + 0x30))) * kPs);
  EXPECT_EQ(m.f32(pose(0) + 0x10), to_f32(0.5 * pa + 0.5 * pc));
  // Bone 1 follows channel 1's frame 0 key; the frame records written are
  // channel 1's.
  EXPECT_EQ(m.u32(e + entity::kFrameRecord), frame(0, 0));
}

TEST_F(Skeletal, EntitiesThatCantBePosedAreReportedAndLeftUntouched) {
  m.set_i32(e + entity::kActive, 0);
  build_surfaces();
  EXPECT_EQ(print_texts(1), std::vector<std::string>{"models/knight: no channel"});
  m.set_i32(e + entity::kActive, 1);

  m.set_i32(kBonePoolUsed, 1997);
  build_surfaces();
  EXPECT_EQ(m.i32(kBonePoolUsed), 2000) << "exactly 2000 is allowed";
  build_surfaces();
  EXPECT_EQ(print_texts(1).back(), "models/knight: bone pool full");
  EXPECT_EQ(m.i32(kBonePoolUsed), 2000);

  m.set_i32(kBonePoolUsed, 0);
  m.dispatch_map.insert(0x489900, skeletal_doubles::guest_0x489900);
  culls = {2};
  m.set_u32(e + entity::kFrameRecord, 0x1234);
  m.set_f32(e + entity::kDetail, 0.75f);
  clear_queue();
  build_surfaces();
  EXPECT_EQ(m.u32(e + entity::kFrameRecord), 0x1234u);
  EXPECT_EQ(m.f32(e + entity::kDetail), 0.75f);
  EXPECT_EQ(m.i32(kBonePoolUsed), 0);
  EXPECT_TRUE(queued().empty());

  skeletal_doubles::skeleton = 0;
  build_surfaces();
  EXPECT_EQ(print_texts(1).back(), "models/knight: no skeleton");
}

TEST_F(Skeletal, SurfacesTakeTheirShadersAndShadowPasses) {
  const Ptr s0 = skeleton + 0x200, s1 = skeleton + 0x280;
  const auto sorted = [&] {
    std::vector<u32> out;
    for (const Queued& q : queued()) out.push_back(q.shader());
    return out;
  };
  const struct {
    u8 byte0, byte1;
    i32 base;
    u32 flags;
    i32 mode;
    i32 hidden;
    std::vector<u32> shaders;
  } cases[] = {
      {0, 1, 0, 0, 0, 0, {10, 13}},            // variant 0 of surface 0, variant 1 of surface 1
      {3, 0x4, 0, 0, 0, 0, {10}},              // variant 3 past the 3 in use; surface 1 hidden
      {0x41, 0x43, 0, 0, 0, 0, {10, 11, 14, 15}},  // pairs 0, 1 and 2, 3
      {0, 0, 0, kStencilShadow | kCastsShadow, 2, 0, {60, 10, 60, 12}},
      {0, 0, 0, kStencilShadow | kCastsShadow | kNoStencilShadow, 2, 0, {10, 12}},
      {0, 0, 0, kProjectedShadow | kCastsShadow, 3, 1, {61, 61}},  // hidden: only projected shadows
  };
  for (u32 i = 0; i < 8; ++i) m.set_f32(m.u32(kShaderTable + 4 * i) + 0x4c, 4.0f);
  for (const auto& c : cases) {
    clear_queue();
    m.set_i32(kBonePoolUsed, 0);
    m.set_i32(s1, 5);
    m.set_u8(e + entity::kSurfaceBytes, c.byte0);
    m.set_u8(e + entity::kSurfaceBytes + 1, c.byte1);
    m.set_i32(e + entity::kVariantBase, c.base);
    m.set_u32(e + 4, c.flags);
    cvar(entity_cvar::kShadowMode, c.mode);
    build_surfaces(c.hidden);
    EXPECT_EQ(sorted(), c.shaders) << int(c.byte0) << " " << c.flags;
    EXPECT_EQ(m.i32(s0), 12);
    EXPECT_EQ(m.i32(s1), (c.byte1 & 4) ? 5 : 12) << "a hidden surface keeps its type word";
  }
  // A custom shader replaces the shaders; as an overlay it is an extra pass.
  m.set_u32(e + 4, 0);
  m.set_u8(e + entity::kSurfaceBytes, 0), m.set_u8(e + entity::kSurfaceBytes + 1, 0);
  m.set_i32(e + entity::kCustomShader, 5);
  clear_queue();
  build_surfaces();
  EXPECT_EQ(sorted(), (std::vector<u32>{15, 15}));
  m.set_u32(e + 4, kOverlayShader);
  clear_queue();
  build_surfaces();
  EXPECT_EQ(sorted(), (std::vector<u32>{10, 15, 12, 15}));
}

TEST_F(Skeletal, TheDetailFractionGoesToTheFieldOfTheViewBeingBuilt) {
  for (u32 i = 0; i < 16; ++i) m.set_f32(renderer::kCurrentView + 0x140 + 4 * i, 0);
  m.set_f32(renderer::kCurrentView + 0x140 + 4 * 5, 1);
  m.set_f32(renderer::kCurrentView + 0x140 + 4 * 11, -1);
  m.set_f32(renderer::kCurrentView + 0x0c, 1);
  // Radius 10 x scale 2 at distance 100: 0.2 x detail scale 2, less bias 0.1.
  m.set_f32(d + definition::kDetailScale, 2);
  m.set_f32(d + definition::kDetailBias, 0.1f);
  build_surfaces();
  EXPECT_EQ(m.f32(e + entity::kDetail), to_f32(0.2 * 2.0 * 1.0 - (double(0.1f) + 0.0)));
  m.set_i32(kViewPortalFlag, 1);
  m.set_f32(e + entity::kOrigin, -100);  // behind: T1 less the biases
  m.set_i32(kBonePoolUsed, 0);
  build_surfaces();
  EXPECT_EQ(m.f32(e + entity::kPortalDetail), to_f32(1.0 - double(0.1f)));
  EXPECT_NE(m.f32(e + entity::kDetail), m.f32(e + entity::kPortalDetail));
}

}  // namespace
}  // namespace engine::testing
