// Bone and tag evaluation. Only the bones on the chain from the skeleton's
// root to the asked bone are decoded and composed: the local rotation of a
// child is composed before its parent's accumulated rotation, a controller
// rotation after the bone's own, and a child's offset is carried by its
// parent's matrix. Everything works in a frame on the guest stack.
#include "engine/common/image_data.h"
#include "engine/models/skeleton_eval.h"

#include <cstring>

#include "engine/models/model_definition.h"
#include "engine/models/model_slots.h"
#include "engine/models/model_support.h"
#include "engine/text/strings.h"
#include "engine/utilities/math.h"
#include "sys/fatal.h"

namespace engine {

namespace {

using D = ModelDefinition;
using T = TagOrientation;

constexpr Address kRotationScale = kSkeletonRotationScale;  // f32
constexpr Address kPositionScale = kSkeletonPositionScale;  // f32

constexpr Address kFrameBadAnimation = 0x4ef26c;  // (anim, definition)
constexpr Address kFrameNoHeader = 0x4ef2e0;      // (anim, definition)
constexpr Address kFrameBadFrame = 0x4ef2a0;      // (frame, anim, definition)
constexpr Address kNoSkeleton = 0x4ef318;         // ()
constexpr Address kFindNoSkeleton = 0x4ef1e8;     // ()
constexpr Address kNameBadBone = 0x4ef210;        // (bone, definition)
constexpr Address kNameNoSkeleton = 0x4ef244;     // ()
constexpr Address kBadBone = 0x4ef340;            // (bone, definition)
constexpr Address kBadAnimation = 0x4ef374;       // (anim, definition)
constexpr Address kBadFrame = 0x4ef3a8;           // (frame, anim, definition)
constexpr Address kPosedBadBone = 0x4ef4b0;       // (bone, definition)
constexpr Address kPosedBadAnimation = 0x4ef4e8;  // (anim, definition)
constexpr Address kTanBadFrame = 0x4ef3e8;        // (frame, anim, definition)
constexpr Address kTanBadLerpAnimation = 0x4ef42c;  // (lerp anim, definition)
constexpr Address kTanBadLerpFrame = 0x4ef468;    // (lerp frame, lerp anim, definition)

// The work frame: the chain, the local keys by bone number, and the
// records that the math routines read and write.
struct Work : Record<7120> {
  static constexpr Field<i32, 0, 100> chain{};
  static constexpr Field<u8, 400, 6400> locals{};  // 64 bytes per bone
  static constexpr Field<float, 6800, 4> accumulator{};
  static constexpr Field<float, 6816, 9> matrix{};
  static constexpr Field<float, 6852, 3> carried{};
  static constexpr Field<float, 6864, 7> key_a{};
  static constexpr Field<float, 6892, 7> key_b{};
  static constexpr Field<float, 6920, 7> key_c{};
  static constexpr Field<float, 6948, 4> mixed{};
  static constexpr Field<u8, 6964, 48> result{};
};
constexpr u32 kLocalBytes = 64;

struct Quat {
  float x, y, z, w;
};

Quat load_quat(const Machine& m, Ptr at) { return {m.f32(at), m.f32(at + 4), m.f32(at + 8), m.f32(at + 12)}; }
void store_quat(Machine& m, Ptr at, const Quat& q) {
  m.set_f32(at, q.x);
  m.set_f32(at + 4, q.y);
  m.set_f32(at + 8, q.z);
  m.set_f32(at + 12, q.w);
}

// The Hamilton product a ⊗ b, each component rounded as it is stored.
Quat product(const Quat& a, const Quat& b) {
  const double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
  return {to_f32(aw * bx + ax * bw + ay * bz - az * by), to_f32(aw * by + ay * bw + az * bx - ax * bz),
          to_f32(aw * bz + az * bw + ax * by - ay * bx), to_f32(aw * bw - ax * bx - ay * by - az * bz)};
}

void write_identity(Machine& m, Ptr out) {
  std::memset(m.ptr(out), 0, T::size);
  for (u32 r = 0; r < 3; ++r) m.set_f32(T::axis.at(out, 4 * r), 1.0f);
}

Ptr animation_header_of(Machine& m, Address caller, Ptr def, i32 anim) {
  const Ptr animation = definition_animation(m, def, anim);
  return routines::call_direct(m, caller, anim_cache_get_header, get(m, animation, ModelAnimation::anim_handle));
}

struct Evaluator {
  Machine& m;
  Address self;
  Ptr work;

  Ptr local(i32 bone) const { return Work::locals.at(work) + kLocalBytes * u32(bone); }
  i32 chain(i32 i) const { return get(m, work, Work::chain, u32(i)); }

  // Decodes key `bone` of a frame into seven floats at `out`.
  void decode(Ptr frame, i32 bone, Ptr out) const {
    const Ptr key = frame + 40 + SkanBoneKey::size * u32(bone);
    const double rotation = m.f32(kRotationScale), position = m.f32(kPositionScale);
    for (u32 k = 0; k < 4; ++k) m.set_f32(out + 4 * k, to_f32(double(get(m, key, SkanBoneKey::rotation, k)) * rotation));
    for (u32 k = 0; k < 3; ++k)
      m.set_f32(out + 16 + 4 * k, to_f32(double(get(m, key, SkanBoneKey::position, k)) * position));
  }

  void slerp(Ptr p, Ptr q, float t, Ptr out) const { routines::call_direct(m, self, quat_slerp, p, q, t, out); }

  Quat with_controllers(Quat a, i32 bone, Ptr bones, Ptr rotations) const {
    if (bones == 0 || rotations == 0) return a;
    for (i32 k = 0; k < kControllerSlots; ++k)
      if (m.i32(bones + 4 * u32(k)) == bone) a = product(a, load_quat(m, rotations + 16 * u32(k)));
    return a;
  }

  void to_matrix(const Quat& a) const {
    store_quat(m, Work::accumulator.at(work), a);
    routines::call_direct(m, self, quat_to_matrix, Work::accumulator.at(work), Work::matrix.at(work));
  }

  // Composes the chain of `n` bones from the locals into `out`.
  void compose(i32 n, Ptr def, Ptr bones, Ptr rotations, double scale, Ptr out) const {
    const i32 root = chain(n - 1);
    Quat a = with_controllers(load_quat(m, local(root)), root, bones, rotations);
    to_matrix(a);
    float origin[3];
    for (u32 k = 0; k < 3; ++k)
      origin[k] = to_f32(double(get(m, def, D::origin_offset, k)) + double(m.f32(local(root) + 16 + 4 * k)));
    for (i32 i = n - 2; i >= 0; --i) {
      const i32 bone = chain(i);
      a = product(load_quat(m, local(bone)), a);
      routines::call_direct(m, self, vec3_multiply_matrix3, local(bone) + 16, Work::matrix.at(work),
                            Work::carried.at(work));
      for (u32 k = 0; k < 3; ++k) origin[k] = to_f32(double(origin[k]) + double(get(m, work, Work::carried, k)));
      a = with_controllers(a, bone, bones, rotations);
      to_matrix(a);
    }
    for (u32 k = 0; k < 3; ++k) m.set_f32(T::origin.at(out, k), to_f32(double(origin[k]) * scale));
    std::memcpy(m.ptr(T::axis.at(out)), m.ptr(Work::matrix.at(work)), 36);
  }

  i32 bone_chain(Ptr skeleton, i32 bone) const {
    return routines::call_direct(m, self, skeleton_bone_chain, skeleton, bone, Work::chain.at(work));
  }
};

// The layer flag of a bone of a loaded skeleton.
i32 layer_flag(const Machine& m, Ptr skeleton, i32 bone) {
  return m.i32(skeleton + u32(get(m, skeleton, SkeletalModelFile::bones_offset)) + SkeletalBone::size * u32(bone) + 4);
}

}  // namespace

GUEST_CDECL(0x44ed70, model_anim_frame, Ptr, (Ptr def, i32 anim, i32 frame)) {
  if (anim >= get(m, def, D::animation_count) || anim < 0) {
    engine_print(m, self, kFrameBadAnimation, anim, def);
    return 0;
  }
  const Ptr header = animation_header_of(m, self, def, anim);
  if (header == 0) {
    engine_print(m, self, kFrameNoHeader, anim, def);
    return 0;
  }
  if (frame >= get(m, header, SkeletalAnimationFile::frame_count) || frame < 0) {
    engine_print(m, self, kFrameBadFrame, frame, anim, def);
    return 0;
  }
  return header + u32(get(m, header, SkeletalAnimationFile::frames_offset)) +
         u32(frame) * skan_frame_size(get(m, header, SkeletalAnimationFile::bone_count));
}

GUEST_CDECL(0x44ee10, skeleton_bone_chain, i32, (Ptr header, i32 bone, Ptr out)) {
  // A parent link outside the skeleton or a loop ends the chain rather than
  // running through memory.
  const i32 bones = get(m, header, SkeletalModelFile::bone_count);
  const Ptr records = header + u32(get(m, header, SkeletalModelFile::bones_offset));
  i32 count = 0;
  while (bone != -1 && bone >= 0 && bone < bones && count < kMostBones) {
    m.set_i32(out + 4 * u32(count), bone);
    ++count;
    bone = get(m, records + SkeletalBone::size * u32(bone), SkeletalBone::parent);
  }
  return count;
}

GUEST_CDECL(0x44ee40, skeleton_evaluate_bone, Sret,
            (Sret result, Ptr def, i32 anim, i32 frame, i32 bone, float scale, ByValue<48> state)) {
  using S = AnimLayerState;
  const StackBuffer work(m, Work::size);
  const Evaluator e{m, self, work};
  const Ptr skeleton = call(m, skeleton_get_header, get(m, def, D::skeleton_handle));
  if (skeleton == 0) {
    engine_print(m, self, kNoSkeleton);
    write_identity(m, result);
    return result;
  }
  const i32 n = e.bone_chain(skeleton, bone);
  if (n == 0) {
    write_identity(m, result);
    return result;
  }
  std::memset(m.ptr(Work::locals.at(work)), 0, 6400);  // no layer leaves garbage behind
  const float one = m.f32(kOneF);
  struct Layer {
    i32 anim, frame, blend_anim, blend_frame;
    float weight;
  };
  const auto run_layer = [&](const Layer& layer, bool first, bool other_on) {
    const Ptr own = call(m, model_anim_frame, def, layer.anim, layer.frame);
    if (own == 0) return false;
    Ptr blend = 0;
    if (!less_or_unordered(layer.weight, m.f32(kZeroF))) {
      blend = call(m, model_anim_frame, def, layer.blend_anim, layer.blend_frame);
      if (blend == own) blend = 0;
    }
    const float rest = to_f32(double(one) - double(layer.weight));
    for (i32 i = n - 1; i >= 0; --i) {
      const i32 b = e.chain(i);
      const bool flagged = layer_flag(m, skeleton, b) == 1;
      if (other_on && flagged != first) continue;
      if (blend == 0) {
        e.decode(own, b, e.local(b));
        continue;
      }
      e.decode(own, b, Work::key_a.at(work));
      e.decode(blend, b, Work::key_b.at(work));
      e.slerp(Work::key_b.at(work), Work::key_a.at(work), layer.weight, e.local(b));
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(e.local(b) + 16 + 4 * k,
                  to_f32(double(layer.weight) * get(m, work, Work::key_a, 4 + k) +
                         double(rest) * get(m, work, Work::key_b, 4 + k)));
    }
    return true;
  };
  bool first_on = get(m, state, S::first_layer_on) != 0;
  const bool second_on = get(m, state, S::second_layer_on) != 0;
  if (first_on)
    first_on = run_layer({anim, frame, get(m, state, S::blend_anim), get(m, state, S::blend_frame),
                          get(m, state, S::blend_weight)},
                         true, second_on);
  if (second_on)
    run_layer({get(m, state, S::second_anim), get(m, state, S::second_frame), get(m, state, S::second_blend_anim),
               get(m, state, S::second_blend_frame), get(m, state, S::second_blend_weight)},
              false, first_on);
  e.compose(n, def, get(m, state, S::controller_bones), get(m, state, S::controller_rotations),
            double(get(m, def, D::scale)) * double(scale), result);
  return result;
}

GUEST_CDECL(0x44ec00, model_find_bone, i32, (i32 handle, Ptr name)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return -1;
  const i32 skeleton_handle = get(m, def, D::skeleton_handle);
  if (skeleton_handle >= 0) {
    const Ptr skeleton = call(m, skeleton_get_header, skeleton_handle);
    if (skeleton == 0) {
      engine_print(m, self, kFindNoSkeleton);
      return -1;
    }
    const Ptr bones = skeleton + u32(get(m, skeleton, SkeletalModelFile::bones_offset));
    for (i32 i = 0; i < get(m, skeleton, SkeletalModelFile::bone_count); ++i)
      if (call(m, string_icompare, SkeletalBone::name.at(bones + SkeletalBone::size * u32(i)), name) == 0) return i;
    return -1;
  }
  if (get(m, def, D::animation_count) <= 0) return -1;
  const Ptr header = animation_header_of(m, self, def, 0);
  if (header == 0) return -1;
  const i32 tags = std::min(get(m, def, D::bone_count), kTagSlots);
  for (i32 i = 0; i < tags; ++i)
    if (call(m, string_icompare, header + u32(get(m, header, AnimatedMeshFile::tag_offsets, u32(i))), name) == 0)
      return i;
  return -1;
}

GUEST_CDECL(0x44ece0, model_bone_name, Ptr, (i32 handle, i32 bone)) {
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return 0;
  if (bone >= get(m, def, D::bone_count) || bone < 0) {
    model_print(m, self, kNameBadBone, bone, def);
    return 0;
  }
  if (get(m, def, D::skeleton_handle) < 0) {
    if (get(m, def, D::animation_count) <= 0 || bone >= kTagSlots) return 0;
    const Ptr header = animation_header_of(m, self, def, 0);
    return header == 0 ? 0 : header + u32(get(m, header, AnimatedMeshFile::tag_offsets, u32(bone)));
  }
  const Ptr skeleton = call(m, skeleton_get_header, get(m, def, D::skeleton_handle));
  if (skeleton == 0) {
    engine_print(m, self, kNameNoSkeleton);
    return 0;
  }
  return SkeletalBone::name.at(skeleton + u32(get(m, skeleton, SkeletalModelFile::bones_offset)) +
                               SkeletalBone::size * u32(bone));
}

namespace {

// A tag animation's stored orientation of one frame, offset and scaled.
void stored_tag(Machine& m, Ptr def, Ptr header, i32 tag, i32 frame, float scale, Ptr out) {
  const Ptr stored = header + u32(get(m, header, AnimatedMeshFile::tag_offsets, u32(tag))) + kTagNameBytes +
                     T::size * u32(frame);
  const double s = double(get(m, def, D::scale)) * double(scale);
  for (u32 k = 0; k < 3; ++k) {
    const float sum = to_f32(double(get(m, stored, T::origin, k)) + double(get(m, def, D::origin_offset, k)));
    set(m, out, T::origin, to_f32(double(sum) * s), k);
  }
  std::memcpy(m.ptr(T::axis.at(out)), m.ptr(T::axis.at(stored)), 36);
}

}  // namespace

GUEST_CDECL(0x44fc30, model_bone_orientation, Sret,
            (Sret result, i32 handle, i32 anim, i32 frame, i32 bone, float scale, ByValue<48> state)) {
  const StackBuffer local(m, T::size);
  std::memset(m.ptr(local), 0, T::size);
  const auto finish = [&] {
    std::memcpy(m.ptr(result), m.ptr(local), T::size);
    return result;
  };
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return finish();
  if (bone >= get(m, def, D::bone_count) || bone < 0) {
    model_print(m, self, kBadBone, bone, def);
    return finish();
  }
  if (anim >= get(m, def, D::animation_count) || anim < 0) {
    model_print(m, self, kBadAnimation, anim, def);
    return finish();
  }
  const Ptr header = animation_header_of(m, self, def, anim);
  if (header == 0) return finish();
  if (m.u32(header) == kSkanIdent) {
    call(m, skeleton_evaluate_bone, Sret{local}, def, anim, frame, bone, scale, state);
    return finish();
  }
  if (frame >= get(m, header, AnimatedMeshFile::frame_count) || frame < 0) {
    model_print(m, self, kBadFrame, frame, anim, def);
    return finish();
  }
  if (bone < kTagSlots) stored_tag(m, def, header, bone, frame, scale, local);
  return finish();
}

GUEST_CDECL(0x450560, model_tag_orientation_by_name, Sret,
            (Sret result, i32 handle, i32 anim, i32 frame, float scale, Ptr name, Ptr bones, Ptr rotations)) {
  using S = AnimLayerState;
  const i32 bone = call(m, model_find_bone, handle, name);
  const StackBuffer state(m, S::size);
  std::memset(m.ptr(state), 0, S::size);
  set(m, state, S::controller_bones, bones);
  set(m, state, S::controller_rotations, rotations);
  set(m, state, S::first_layer_on, 1);
  const StackBuffer local(m, T::size);
  call(m, model_bone_orientation, Sret{local}, handle, anim, frame, bone, scale, ByValue<48>{state});
  std::memcpy(m.ptr(result), m.ptr(local), T::size);
  return result;
}

GUEST_CDECL(0x44fe40, model_tag_orientation, Sret,
            (Sret result, i32 handle, i32 anim, i32 frame, i32 bone, float scale, Ptr bones, Ptr rotations)) {
  const StackBuffer work(m, Work::size);
  const Evaluator e{m, self, work};
  const Ptr local = Work::result.at(work);
  std::memset(m.ptr(local), 0, T::size);
  const auto finish = [&] {
    std::memcpy(m.ptr(result), m.ptr(local), T::size);
    return result;
  };
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return finish();
  if (bone < 0 || bone >= get(m, def, D::bone_count)) {
    model_print(m, self, kBadBone, bone, def);
    return finish();
  }
  if (anim < 0 || anim >= get(m, def, D::animation_count)) {
    model_print(m, self, kBadAnimation, anim, def);
    return finish();
  }
  const Ptr header = animation_header_of(m, self, def, anim);
  if (header == 0) return finish();
  if (m.u32(header) != kSkanIdent) {
    if (frame < 0 || frame >= get(m, header, AnimatedMeshFile::frame_count)) {
      model_print(m, self, kBadFrame, frame, anim, def);
      return finish();
    }
    if (bone < kTagSlots) stored_tag(m, def, header, bone, frame, scale, local);
    return finish();
  }
  const Ptr skeleton = call(m, skeleton_get_header, get(m, def, D::skeleton_handle));
  if (skeleton == 0) {
    engine_print(m, self, kNoSkeleton);
    return finish();
  }
  if (frame < 0 || frame >= get(m, header, SkeletalAnimationFile::frame_count)) {
    model_print(m, self, kBadFrame, frame, anim, def);
    return finish();
  }
  const Ptr keys = header + u32(get(m, header, SkeletalAnimationFile::frames_offset)) +
                   u32(frame) * skan_frame_size(get(m, header, SkeletalAnimationFile::bone_count));
  const i32 n = e.bone_chain(skeleton, bone);
  if (n == 0) return finish();
  for (i32 i = 0; i < n; ++i) e.decode(keys, e.chain(i), e.local(e.chain(i)));
  e.compose(n, def, bones, rotations, double(scale) * double(get(m, def, D::scale)), local);
  return finish();
}

GUEST_CDECL(0x4505e0, skeleton_evaluate_posed_bone, Sret, (Sret result, Ptr state, Ptr def, i32 bone)) {
  using E = EntityAnimState;
  const StackBuffer work(m, Work::size);
  const Evaluator e{m, self, work};
  const Ptr skeleton = call(m, skeleton_get_header, get(m, def, D::skeleton_handle));
  if (skeleton == 0) {
    engine_print(m, self, kNoSkeleton);
    write_identity(m, result);
    return result;
  }
  const i32 n = e.bone_chain(skeleton, bone);
  if (n == 0) {
    write_identity(m, result);
    return result;
  }
  std::memset(m.ptr(Work::locals.at(work)), 0, 6400);
  const bool first_on = get(m, state, E::first_layer_on) != 0;
  const bool second_on = get(m, state, E::second_layer_on) != 0;
  struct Layer {
    i32 anim, frame, lerp_anim, lerp_frame;
    float lerp_fraction;
    i32 blend_anim, blend_frame;
    float blend_weight;
  };
  const auto run_layer = [&](const Layer& layer, bool first, bool other_on) {
    const Ptr own = call(m, model_anim_frame, def, layer.anim, layer.frame);
    Ptr lerp = call(m, model_anim_frame, def, layer.lerp_anim, layer.lerp_frame);
    Ptr blend = first ? 0 : call(m, model_anim_frame, def, layer.blend_anim, layer.blend_frame);
    if (own == 0) return false;
    const float zero = m.f32(kZeroF);
    float w_own, w_lerp;
    if (lerp == 0 || lerp == own) {
      w_own = 1.0f;
      w_lerp = first ? 0.0f : zero;
    } else {
      w_lerp = layer.lerp_fraction;
      w_own = to_f32(m.f64(kOneD) - double(layer.lerp_fraction));
    }
    float w_blend = 0, c_blend = 0;
    int mode;
    if (!less_or_unordered(layer.blend_weight, zero)) {
      if (first) blend = call(m, model_anim_frame, def, layer.blend_anim, layer.blend_frame);
      w_blend = layer.blend_weight;
      c_blend = to_f32(double(m.f32(kOneF)) - double(layer.blend_weight));
      if (equal_or_unordered(w_lerp, zero)) {
        lerp = blend;
        w_own = w_blend;
        w_lerp = c_blend;
        mode = 2;
      } else {
        mode = 3;
      }
      if (blend == 0) --mode;
    } else {
      mode = equal_or_unordered(w_lerp, zero) ? 1 : 2;
    }
    const Ptr a = Work::key_a.at(work), b = Work::key_b.at(work), c = Work::key_c.at(work);
    for (i32 i = n - 1; i >= 0; --i) {
      const i32 bone_number = e.chain(i);
      const bool flagged = layer_flag(m, skeleton, bone_number) == 1;
      if (other_on && flagged != first) continue;
      const Ptr out = e.local(bone_number);
      if (mode == 1) {
        e.decode(own, bone_number, out);
        continue;
      }
      e.decode(own, bone_number, a);
      e.decode(lerp, bone_number, b);
      if (mode == 2) {
        e.slerp(b, a, w_own, out);
        for (u32 k = 0; k < 3; ++k)
          m.set_f32(out + 16 + 4 * k, to_f32(double(w_lerp) * m.f32(b + 16 + 4 * k) +
                                             double(w_own) * m.f32(a + 16 + 4 * k)));
        continue;
      }
      e.decode(blend, bone_number, c);
      const Ptr mixed = Work::mixed.at(work);
      e.slerp(b, a, w_own, mixed);
      e.slerp(c, mixed, w_blend, out);
      for (u32 k = 0; k < 3; ++k) {
        const double lerped = double(w_lerp) * m.f32(b + 16 + 4 * k) + double(w_own) * m.f32(a + 16 + 4 * k);
        m.set_f32(out + 16 + 4 * k, to_f32(double(c_blend) * m.f32(c + 16 + 4 * k) + double(w_blend) * lerped));
      }
    }
    return true;
  };
  if (first_on &&
      !run_layer({get(m, state, E::anim), get(m, state, E::frame), get(m, state, E::lerp_anim),
                  get(m, state, E::lerp_frame), get(m, state, E::lerp_fraction), get(m, state, E::blend_anim),
                  get(m, state, E::blend_frame), get(m, state, E::blend_weight)},
                 true, second_on)) {
    write_identity(m, result);
    return result;
  }
  if (second_on &&
      !run_layer({get(m, state, E::second_anim), get(m, state, E::second_frame), get(m, state, E::second_lerp_anim),
                  get(m, state, E::second_lerp_frame), get(m, state, E::second_lerp_fraction),
                  get(m, state, E::second_blend_anim), get(m, state, E::second_blend_frame),
                  get(m, state, E::second_blend_weight)},
                 false, first_on)) {
    write_identity(m, result);
    return result;
  }
  e.compose(n, def, E::controller_bones.at(state), E::controller_rotations.at(state),
            double(get(m, state, E::scale)) * double(get(m, def, D::scale)), result);
  return result;
}

GUEST_CDECL(0x451a30, tan_evaluate_posed_tag, Sret, (Sret result, Ptr state, Ptr def, Ptr header, i32 tag)) {
  using E = EntityAnimState;
  write_identity(m, result);
  const i32 frame = get(m, state, E::frame), anim = get(m, state, E::anim);
  if (frame >= get(m, header, AnimatedMeshFile::frame_count) || frame < 0) {
    model_print(m, self, kTanBadFrame, frame, anim, def);
    return result;
  }
  const i32 lerp_anim = get(m, state, E::lerp_anim);
  if (lerp_anim >= get(m, def, D::animation_count) || lerp_anim < 0) {
    model_print(m, self, kTanBadLerpAnimation, lerp_anim, def);
    return result;
  }
  const Ptr lerp_header = animation_header_of(m, self, def, lerp_anim);
  if (lerp_header == 0) return result;
  const i32 lerp_frame = get(m, state, E::lerp_frame);
  if (lerp_frame >= get(m, lerp_header, AnimatedMeshFile::frame_count) || lerp_frame < 0) {
    model_print(m, self, kTanBadLerpFrame, lerp_frame, lerp_anim, def);
    return result;
  }
  if (tag < 0 || tag >= kTagSlots) return result;
  const auto stored = [&](Ptr h, i32 f) {
    return h + u32(get(m, h, AnimatedMeshFile::tag_offsets, u32(tag))) + kTagNameBytes + T::size * u32(f);
  };
  const Ptr own = stored(header, frame), lerp = stored(lerp_header, lerp_frame);
  const double scale = get(m, state, E::scale), def_scale = get(m, def, D::scale);
  const double fraction = get(m, state, E::lerp_fraction);
  const double k = scale * def_scale;
  const double w_lerp = fraction * k;
  const double w_own = scale * (def_scale * (double(m.f32(kOneF)) - fraction));
  for (u32 i = 0; i < 3; ++i)
    set(m, result, T::origin,
        to_f32(double(get(m, def, D::origin_offset, i)) * k + double(get(m, lerp, T::origin, i)) * w_lerp +
               double(get(m, own, T::origin, i)) * w_own),
        i);
  for (u32 i = 0; i < 9; ++i)
    set(m, result, T::axis,
        to_f32(double(get(m, own, T::axis, i)) * w_own + double(get(m, lerp, T::axis, i)) * w_lerp), i);
  for (u32 r = 0; r < 3; ++r) call(m, vec3_normalize, T::axis.at(result, 3 * r));
  return result;
}

GUEST_CDECL(0x451c90, model_tag_orientation_posed, Sret, (Sret result, i32 handle, Ptr state, i32 bone)) {
  using E = EntityAnimState;
  const StackBuffer local(m, T::size);
  write_identity(m, local);
  const auto finish = [&] {
    std::memcpy(m.ptr(result), m.ptr(local), T::size);
    return result;
  };
  const Ptr def = call(m, model_definition_for_handle, handle);
  if (def == 0) return finish();
  if (bone >= get(m, def, D::bone_count) || bone < 0) {
    model_print(m, self, kPosedBadBone, bone, def);
    return finish();
  }
  const i32 anim = get(m, state, E::anim);
  if (anim >= get(m, def, D::animation_count) || anim < 0) {
    model_print(m, self, kPosedBadAnimation, anim, def);
    return finish();
  }
  const Ptr header = animation_header_of(m, self, def, anim);
  if (header == 0) return finish();
  if (m.u32(header) == kSkanIdent) {
    call(m, skeleton_evaluate_posed_bone, Sret{local}, state, def, bone);
  } else {
    call(m, tan_evaluate_posed_tag, Sret{local}, state, def, header, bone);
  }
  return finish();
}

// Entries that start inside the tag orientation's code with register state
// of its own frame; nothing of the game calls them.
GUEST_CDECL(0x450020, model_tag_orientation_root_controllers, void, ()) {
  sys::fatal_error("The tag orientation was entered part-way through its root bone, which is not supported.");
}
GUEST_CDECL(0x450056, model_tag_orientation_inside_product, void, ()) {
  sys::fatal_error("The tag orientation was entered inside an instruction, which is not supported.");
}
GUEST_CDECL(0x450074, model_tag_orientation_inside_product_late, void, ()) {
  sys::fatal_error("The tag orientation was entered inside an instruction, which is not supported.");
}

}  // namespace engine
