// Bone and tag evaluation over a test-made skeleton and animations. The
// expected orientations come from a reference that composes the chain as
// the evaluation is specified (products from f32 inputs, each component
// rounded as it is stored, matrices and slerps by the engine's math
// routines); results are compared bit for bit.
#include <array>
#include <cstring>
#include <map>

#include "engine/models/skeleton_eval.h"
#include "engine/utilities/math.h"
#include "parse_fixture.h"

namespace engine::testing {
namespace {

using D = ModelDefinition;
using Orientation = std::array<float, 12>;

struct Local {
  std::array<float, 4> q;
  std::array<float, 3> p;
};

class SkeletonEvaluation : public ParseFixture {
 protected:
  SkeletonEvaluation() {
    set_developer(1);
    SklFile skeleton;
    skeleton.bones = {{-1, 1, "root"}, {0, 1, "spine"}, {1, 0, "Arm"}, {2, 0, "hand"}, {0, 0, "arm"}};
    fs.files["models/hero.skl"] = skeleton.bytes();
    fs.files["models/a.skan"] = animation(3, 11);
    fs.files["models/b.skan"] = animation(2, 29);
    fs.files["models/hero.def"] =
        "MODEL1\nsetup\n{\nskelmodel hero.skl\nscale 1.5\norigin 0.25 -0.5 2\n}\nanimations\n{\na a.skan\nb b.skan\n}\n";
    handle = invoke(model_register, guest_text("models/hero.def"));
    def = m.u32(model_slot(handle) + 100);
    plant_message(0x4ef318, "no skeleton");
    plant_message(0x4ef340, "bad bone %d");
    plant_message(0x4ef374, "bad anim %d");
    plant_message(0x4ef3a8, "bad frame %d %d");
    plant_message(0x4ef2a0, "frame of anim: bad frame %d %d");
    plant_message(0x4ef26c, "frame of anim: bad anim %d");
    plant_message(0x4ef4b0, "posed bad bone %d");
    plant_message(0x4ef4e8, "posed bad anim %d");
    forget_texts();
  }

  // Keys that differ per bone and frame, rotations near unit length.
  static BoneKey key(int seed) {
    const auto v = [&](int i, int span, int base) { return i16(base + (seed * 7919 + i * 104729) % span); };
    return {v(0, 9000, -4500), v(1, 9000, -4500), v(2, 9000, -4500), v(3, 4000, 12000),
            v(4, 400, -200),   v(5, 400, -200),   v(6, 400, -200)};
  }
  static std::string animation(int frames, int seed) {
    SkanFile f;
    f.bone_count = 5;
    f.frames.resize(std::size_t(frames));
    for (int fr = 0; fr < frames; ++fr)
      for (int b = 0; b < 5; ++b) f.frames[std::size_t(fr)].keys.push_back(key(seed + 13 * fr + b));
    return f.bytes();
  }
  Local decoded(int anim, int frame, int bone) const {
    const BoneKey k = key((anim == 0 ? 11 : 29) + 13 * frame + bone);
    Local l;
    for (int i = 0; i < 4; ++i) l.q[std::size_t(i)] = float(double(k[std::size_t(i)]) * double(1.0f / 16384));
    for (int i = 0; i < 3; ++i) l.p[std::size_t(i)] = float(double(k[std::size_t(4 + i)]) * double(1.0f / 64));
    return l;
  }

  std::array<float, 4> slerp(const std::array<float, 4>& p, const std::array<float, 4>& q, float t) {
    const Ptr a = floats({p[0], p[1], p[2], p[3]}), b = floats({q[0], q[1], q[2], q[3]}), out = scratch(16);
    invoke(quat_slerp, a, b, t, out);
    return {f32_at(out, 0), f32_at(out, 1), f32_at(out, 2), f32_at(out, 3)};
  }
  static std::array<float, 4> product(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    const double ax = a[0], ay = a[1], az = a[2], aw = a[3], bx = b[0], by = b[1], bz = b[2], bw = b[3];
    return {float(aw * bx + ax * bw + ay * bz - az * by), float(aw * by + ay * bw + az * bx - ax * bz),
            float(aw * bz + az * bw + ax * by - ay * bx), float(aw * bw - ax * bx - ay * by - az * bz)};
  }

  // The chain from the root down to `bone`, composed as specified.
  Orientation reference(const std::vector<int>& root_first, const std::map<int, Local>& locals,
                        const std::vector<std::pair<int, std::array<float, 4>>>& controllers, double scale) {
    const Ptr quat = scratch(16), matrix = scratch(36), moved = scratch(12), position = scratch(12);
    const auto control = [&](std::array<float, 4> a, int bone) {
      for (const auto& [b, r] : controllers)
        if (b == bone) a = product(a, r);
      return a;
    };
    const auto to_matrix = [&](const std::array<float, 4>& a) {
      for (u32 i = 0; i < 4; ++i) m.set_f32(quat + 4 * i, a[i]);
      invoke(quat_to_matrix, quat, matrix);
    };
    std::array<float, 4> a = control(locals.at(root_first[0]).q, root_first[0]);
    to_matrix(a);
    std::array<float, 3> origin;
    for (u32 k = 0; k < 3; ++k)
      origin[k] = float(double(get(m, def, D::origin_offset, k)) + double(locals.at(root_first[0]).p[k]));
    for (std::size_t i = 1; i < root_first.size(); ++i) {
      const Local& l = locals.at(root_first[i]);
      a = product(l.q, a);
      for (u32 k = 0; k < 3; ++k) m.set_f32(position + 4 * k, l.p[k]);
      invoke(vec3_multiply_matrix3, position, matrix, moved);
      for (u32 k = 0; k < 3; ++k) origin[k] = float(double(origin[k]) + double(f32_at(moved, k)));
      a = control(a, root_first[i]);
      to_matrix(a);
    }
    Orientation out;
    for (u32 k = 0; k < 3; ++k) out[k] = float(double(origin[k]) * scale);
    for (u32 k = 0; k < 9; ++k) out[3 + k] = f32_at(matrix, k);
    return out;
  }
  Orientation read(Ptr at) const {
    Orientation o;
    for (u32 k = 0; k < 12; ++k) o[k] = f32_at(at, k);
    return o;
  }
  static std::vector<u32> bits(const Orientation& o) {
    std::vector<u32> out;
    for (float f : o) out.push_back(f32_bits(f));
    return out;
  }
  static Orientation identity() { return {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

  // Five controller slots in guest memory.
  std::pair<Ptr, Ptr> controllers(const std::vector<std::pair<int, std::array<float, 4>>>& slots) {
    const Ptr bones = scratch(20), rotations = scratch(80);
    for (u32 k = 0; k < 5; ++k) m.set_i32(bones + 4 * k, -1);
    for (std::size_t k = 0; k < slots.size(); ++k) {
      m.set_i32(bones + 4 * u32(k), slots[k].first);
      for (u32 i = 0; i < 4; ++i) m.set_f32(rotations + 16 * u32(k) + 4 * i, slots[k].second[i]);
    }
    return {bones, rotations};
  }

  Orientation tag_at_frame(i32 anim, i32 frame, i32 bone, float scale, Ptr bones, Ptr rotations) {
    const Ptr out = scratch(48);
    std::memset(m.ptr(out), 0xcd, 48);
    EXPECT_EQ(Ptr(invoke(model_tag_orientation, Sret{out}, handle, anim, frame, bone, scale, bones, rotations)), out);
    return read(out);
  }

  i32 handle = -1;
  Ptr def = 0;
  const std::array<float, 4> turn{0.0f, 0.6f, 0.0f, 0.8f}, twist{0.28f, 0.0f, 0.96f, 0.0f};
};

TEST_F(SkeletonEvaluation, TagAtOneFrameFollowsTheChainWithControllersBitForBit) {
  ASSERT_GE(handle, 0);
  // Bone 3's chain is 0, 1, 2, 3; controllers on an ancestor (twice) and on
  // the bone itself, one on a bone off the chain.
  const std::vector<std::pair<int, std::array<float, 4>>> slots = {{1, turn}, {4, twist}, {3, twist}, {1, twist}};
  const auto [bones, rotations] = controllers(slots);
  std::map<int, Local> locals;
  for (int b = 0; b < 5; ++b) locals[b] = decoded(0, 2, b);
  const Orientation expected = reference({0, 1, 2, 3}, locals, slots, double(0.75f) * 1.5);
  EXPECT_EQ(bits(tag_at_frame(0, 2, 3, 0.75f, bones, rotations)), bits(expected));

  // Without either address, no controller applies.
  EXPECT_EQ(bits(tag_at_frame(0, 2, 3, 0.75f, bones, 0)), bits(reference({0, 1, 2, 3}, locals, {}, 0.75 * 1.5)));
  // The root alone: offset plus its own position, scaled; the matrix of its rotation.
  EXPECT_EQ(bits(tag_at_frame(0, 2, 0, 2.0f, 0, 0)), bits(reference({0}, locals, {}, 3.0)));
  EXPECT_TRUE(fs.developer_texts.empty());
}

TEST_F(SkeletonEvaluation, ControllersTurnWhatLiesBelowButNotTheBonesOwnPosition) {
  const auto [bones, rotations] = controllers({{2, turn}});
  const Orientation plain = tag_at_frame(1, 0, 2, 1.0f, 0, 0);
  const Orientation turned = tag_at_frame(1, 0, 2, 1.0f, bones, rotations);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(f32_bits(turned[k]), f32_bits(plain[k])) << "origin " << k;
  EXPECT_NE(bits(turned), bits(plain));
  const Orientation below = tag_at_frame(1, 0, 3, 1.0f, bones, rotations);
  EXPECT_NE(below[0], tag_at_frame(1, 0, 3, 1.0f, 0, 0)[0]);
}

TEST_F(SkeletonEvaluation, FailuresGiveZerosOrTheIdentityWithTheirMessages) {
  const Orientation zeros{};
  struct Case {
    const char* what;
    i32 handle, anim, frame, bone;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"bad handle", 7, 0, 0, 0, {"handle range 7"}},
      {"bone -1", 0, 0, 0, -1, {"bad bone -1"}},
      {"bone count", 0, 0, 0, 5, {"bad bone 5"}},
      {"animation -1", 0, -1, 0, 0, {"bad anim -1"}},
      {"animation count", 0, 2, 0, 0, {"bad anim 2"}},
      {"frame -1", 0, 0, -1, 0, {"bad frame -1 0"}},
      {"frame count", 0, 1, 2, 0, {"bad frame 2 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_texts();
    const Ptr out = scratch(48);
    std::memset(m.ptr(out), 0xcd, 48);
    invoke(model_tag_orientation, Sret{out}, c.handle, c.anim, c.frame, c.bone, 1.0f, Ptr(0), Ptr(0));
    EXPECT_EQ(read(out), zeros);
    EXPECT_EQ(fs.developer_texts, c.messages);
  }
}

TEST_F(SkeletonEvaluation, BoneLookupByNameAndNumber) {
  EXPECT_EQ(invoke(model_find_bone, handle, guest_text("ARM")), 2) << "the lower of two names equal in any case";
  EXPECT_EQ(invoke(model_find_bone, handle, guest_text("hand")), 3);
  EXPECT_EQ(invoke(model_find_bone, handle, guest_text("tail")), -1);
  EXPECT_EQ(text_of(invoke(model_bone_name, handle, 4)), "arm");
  EXPECT_EQ(invoke(model_bone_name, handle, 5), 0u);
  const Ptr out = scratch(48);
  invoke(model_tag_orientation_by_name, Sret{out}, handle, 0, 1, 1.0f, guest_text("hand"), Ptr(0), Ptr(0));
  std::map<int, Local> locals;
  for (int b = 0; b < 5; ++b) locals[b] = decoded(0, 1, b);
  // A zero blend weight is not below the threshold: the layer blends with
  // frame 0 of animation 0.
  std::map<int, Local> blended;
  for (int b : {0, 1, 2, 3}) {
    const Local own = locals[b], other = decoded(0, 0, b);
    Local l;
    l.q = slerp(other.q, own.q, 0.0f);
    for (u32 k = 0; k < 3; ++k) l.p[k] = float(0.0 * own.p[k] + 1.0 * other.p[k]);
    blended[b] = l;
  }
  EXPECT_EQ(bits(read(out)), bits(reference({0, 1, 2, 3}, blended, {}, 1.5)));
}

TEST_F(SkeletonEvaluation, SingleBoneEvaluationMixesTwoLayersByTheLayerFlag) {
  // First layer: animation 0 frame 1 blended with animation 1 frame 0 at
  // 0.25; second layer: animation 1 frame 1 alone. Bones 0 and 1 carry the
  // flag and follow the first layer.
  const auto [bones, rotations] = controllers({{0, twist}});
  const Ptr state = scratch(48);
  std::memset(m.ptr(state), 0, 48);
  m.set_u32(state + 0, bones);
  m.set_u32(state + 4, rotations);
  m.set_i32(state + 8, 1);
  m.set_i32(state + 12, 0);
  m.set_f32(state + 16, 0.25f);
  m.set_i32(state + 20, 1);
  m.set_i32(state + 24, 1);
  m.set_i32(state + 28, 1);
  m.set_i32(state + 32, 1);
  m.set_i32(state + 36, 0);
  m.set_i32(state + 40, 0);
  m.set_f32(state + 44, -1.0f);
  const Ptr out = scratch(48);
  invoke(model_bone_orientation, Sret{out}, handle, 0, 1, 3, 2.0f, ByValue<48>{state});
  std::map<int, Local> locals;
  for (int b : {0, 1}) {
    const Local own = decoded(0, 1, b), other = decoded(1, 0, b);
    Local l;
    l.q = slerp(other.q, own.q, 0.25f);
    for (u32 k = 0; k < 3; ++k) l.p[k] = float(0.25 * own.p[k] + double(0.75f) * other.p[k]);
    locals[b] = l;
  }
  for (int b : {2, 3}) locals[b] = decoded(1, 1, b);
  EXPECT_EQ(bits(read(out)), bits(reference({0, 1, 2, 3}, locals, {{0, twist}}, 3.0)));
  EXPECT_TRUE(fs.developer_texts.empty());

  // The first layer's frame missing: the second layer drives every bone.
  m.set_i32(state + 40, 0);
  invoke(model_bone_orientation, Sret{out}, handle, 0, 9, 3, 2.0f, ByValue<48>{state});
  for (int b = 0; b < 4; ++b) locals[b] = decoded(1, 1, b);
  EXPECT_EQ(bits(read(out)), bits(reference({0, 1, 2, 3}, locals, {{0, twist}}, 3.0)));
  EXPECT_EQ(core.prints.size(), 1u) << "the frame message goes to the console";
}

TEST_F(SkeletonEvaluation, PosedBoneInterpolatesBlendsAndSplitsLayers) {
  const Ptr state = scratch(0x160);
  std::memset(m.ptr(state), 0, 0x160);
  using E = EntityAnimState;
  set(m, state, E::anim, 0);
  set(m, state, E::frame, i16(2));
  set(m, state, E::lerp_anim, 1);
  set(m, state, E::lerp_frame, i16(1));
  set(m, state, E::lerp_fraction, 0.3f);
  set(m, state, E::blend_anim, 0);
  set(m, state, E::blend_frame, i16(0));
  set(m, state, E::blend_weight, 0.6f);
  set(m, state, E::scale, 0.5f);
  set(m, state, E::first_layer_on, 1);
  set(m, state, E::second_layer_on, 1);
  set(m, state, E::second_anim, 1);
  set(m, state, E::second_frame, i16(0));
  set(m, state, E::second_lerp_anim, 0);
  set(m, state, E::second_lerp_frame, i16(1));
  set(m, state, E::second_lerp_fraction, 0.7f);
  set(m, state, E::second_blend_weight, -1.0f);
  for (u32 k = 0; k < 5; ++k) set(m, state, E::controller_bones, -1, k);
  set(m, state, E::controller_bones, 2, 1);
  for (u32 i = 0; i < 4; ++i) set(m, state, E::controller_rotations, turn[i], 4 + i);
  const Ptr out = scratch(48);
  invoke(model_tag_orientation_posed, Sret{out}, handle, state, 3);

  std::map<int, Local> locals;
  const float own_weight = float(1.0 - double(0.3f)), blend_rest = float(1.0 - double(0.6f));
  for (int b : {0, 1}) {  // first layer, mode 3
    const Local f = decoded(0, 2, b), l = decoded(1, 1, b), bl = decoded(0, 0, b);
    Local out_local;
    out_local.q = slerp(bl.q, slerp(l.q, f.q, own_weight), 0.6f);
    for (u32 k = 0; k < 3; ++k)
      out_local.p[k] = float(double(blend_rest) * bl.p[k] +
                             double(0.6f) * (double(0.3f) * l.p[k] + double(own_weight) * f.p[k]));
    locals[b] = out_local;
  }
  const float second_own = float(1.0 - double(0.7f));
  for (int b : {2, 3}) {  // second layer, mode 2
    const Local f = decoded(1, 0, b), l = decoded(0, 1, b);
    Local out_local;
    out_local.q = slerp(l.q, f.q, second_own);
    for (u32 k = 0; k < 3; ++k) out_local.p[k] = float(double(0.7f) * l.p[k] + double(second_own) * f.p[k]);
    locals[b] = out_local;
  }
  EXPECT_EQ(bits(read(out)), bits(reference({0, 1, 2, 3}, locals, {{2, turn}}, double(0.5f) * 1.5)));

  // A layer's own frame missing gives the identity, even with the other layer on.
  set(m, state, E::frame, i16(3));
  invoke(model_tag_orientation_posed, Sret{out}, handle, state, 3);
  EXPECT_EQ(read(out), identity());
  forget_texts();
  invoke(model_tag_orientation_posed, Sret{out}, handle, state, 5);
  EXPECT_EQ(read(out), identity());
  EXPECT_EQ(fs.developer_texts, (std::vector<std::string>{"posed bad bone 5"}));
}

TEST_F(SkeletonEvaluation, BoneChainsStopAtTheRootAndAtBadLinks) {
  const Ptr skeleton = invoke(skeleton_get_header, get(m, def, D::skeleton_handle));
  const Ptr chain = scratch(400);
  EXPECT_EQ(invoke(skeleton_bone_chain, skeleton, 3, chain), 4);
  EXPECT_EQ(m.i32(chain), 3);
  EXPECT_EQ(m.i32(chain + 12), 0);
  EXPECT_EQ(invoke(skeleton_bone_chain, skeleton, -1, chain), 0);
  // A loop in the parent links ends at the chain's room.
  const Ptr bones = skeleton + u32(get(m, skeleton, SkeletalModelFile::bones_offset));
  m.set_i32(bones, 3);
  EXPECT_EQ(invoke(skeleton_bone_chain, skeleton, 3, chain), 100);
}

class MeshTagEvaluation : public ParseFixture {
 protected:
  MeshTagEvaluation() {
    TanFile f;
    f.frames.resize(2);
    f.surfaces = {{"hull"}};
    f.tags = {{"tag_gun", {{1, 2, 3, 0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1}, {3, 2, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}}}};
    fs.files["models/ship.tan"] = f.bytes();
    fs.files["models/ship.def"] = "MODEL1\nsetup\n{\nscale 2\norigin 1 1 1\n}\nanimations\n{\nfly ship.tan\n}\n";
    handle = invoke(model_register, guest_text("models/ship.def"));
  }
  i32 handle = -1;
};

TEST_F(MeshTagEvaluation, StoredTagsAreOffsetScaledAndInterpolated) {
  ASSERT_EQ(handle, 0);
  EXPECT_EQ(invoke(model_find_bone, handle, guest_text("TAG_GUN")), 0);
  EXPECT_EQ(text_at(invoke(model_bone_name, handle, 0)), "tag_gun");
  const Ptr out = scratch(48);
  invoke(model_tag_orientation, Sret{out}, handle, 0, 0, 0, 0.5f, Ptr(0), Ptr(0));
  const std::vector<float> at_frame = {2, 3, 4, 0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1};
  for (u32 k = 0; k < 12; ++k) EXPECT_EQ(f32_at(out, k), at_frame[k]) << k;

  const Ptr state = scratch(0x160);
  std::memset(m.ptr(state), 0, 0x160);
  set(m, state, EntityAnimState::frame, i16(0));
  set(m, state, EntityAnimState::lerp_frame, i16(1));
  set(m, state, EntityAnimState::lerp_fraction, 0.5f);
  set(m, state, EntityAnimState::scale, 1.0f);
  invoke(model_tag_orientation_posed, Sret{out}, handle, state, 0);
  EXPECT_EQ(f32_at(out, 0), 2 + 1 + 3.0f);
  EXPECT_EQ(f32_at(out, 2), 2 + 3 + 1.0f);
  // Row 0 is the normalised mean of (0.6, 0.8, 0) and (1, 0, 0).
  const double x = 0.8, y = 0.4, length = std::sqrt(x * x + y * y);
  EXPECT_NEAR(f32_at(out, 3), x / length, 1e-6);
  EXPECT_NEAR(f32_at(out, 4), y / length, 1e-6);
}

}  // namespace
}  // namespace engine::testing
