// Skeleton models: the entity's pose is evaluated from its two animation
// channels into the bone pool, and the records of the skeletal model file
// are queued for the skinning tessellator.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/models/model_files.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_records.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer::entities;

namespace {

constexpr Address kNoChannelFormat = 0x4fad34;
constexpr Address kNoSkeletonFormat = 0x4fad00;
constexpr Address kPoolFullFormat = 0x4facc0;
constexpr Address kBadAnimationFormat = 0x4fac90;
constexpr Address kNoAnimationFileFormat = 0x4fac5c;
constexpr Address kBadFrameFormat = 0x4fac20;
constexpr Address kRotationScale = kSkeletonRotationScale;
constexpr Address kPositionScale = kSkeletonPositionScale;
constexpr u32 kBoneSize = 72, kFrameChannels = 0x28, kChannelSize = 16;

Ptr frame_lookup(Machine& m, Address caller, Ptr record, Ptr d, Ptr e, u32 animation_at, u32 frame_at) {
  return routines::call_dispatched(m, caller, render_anim_frame_record, record, d, e + animation_at, e + frame_at);
}

// A frame whose animation has fewer channels than the skeleton has bones
// can't pose it: it counts as missing.
Ptr fitting(Machine& m, Address caller, Ptr d, Ptr e, u32 animation_at, Ptr frame, i32 bones) {
  if (frame == 0) return 0;
  const i32 a = m.i32(e + animation_at);
  const Ptr animation = d + m.u32(d + definition::kAnimations + 4 * u32(a));
  const Ptr header =
      routines::call_dispatched(m, caller, anim_cache_get_header, m.i32(animation + definition::kAnimationCache));
  return header != 0 && m.i32(header + 0x50) >= bones ? frame : 0;
}

// The poses of one channel: the frames in use, their weights, and which
// bones it moves.
struct Channel {
  Ptr a = 0, b = 0, c = 0;
  i32 frames = 1;
  float front = 1.0f, back = 0.0f, weight = 0.0f, rest = 0.0f;
};

// The scratch of one bone: the decoded rotations of up to three frames and
// the intermediate rotation, on the guest stack because the quaternion
// routines take their operands in memory.
struct BoneScratch {
  Ptr a, b, c, q;
};

void decode(Machine& m, Ptr frame, u32 bone, Ptr rotation, float position[3]) {
  const Ptr ch = frame + kFrameChannels + kChannelSize * bone;
  const double qs = m.f32(kRotationScale), ps = m.f32(kPositionScale);
  for (u32 k = 0; k < 4; ++k) m.set_f32(rotation + 4 * k, to_f32(double(i16(m.u16(ch + 2 * k))) * qs));
  for (u32 k = 0; k < 3; ++k) position[k] = to_f32(double(i16(m.u16(ch + 8 + 2 * k))) * ps);
}

void pose_bone(Machine& m, Address caller, const Channel& ch, const BoneScratch& s, u32 bone, Ptr out) {
  float pa[3], pb[3], pc[3];
  decode(m, ch.a, bone, s.a, pa);
  if (ch.frames == 1) {
    for (u32 k = 0; k < 4; ++k) m.set_f32(out + 4 * k, m.f32(s.a + 4 * k));
    for (u32 k = 0; k < 3; ++k) m.set_f32(out + 0x10 + 4 * k, pa[k]);
    return;
  }
  decode(m, ch.b, bone, s.b, pb);
  if (ch.frames == 2) {
    routines::call_dispatched(m, caller, quat_slerp, s.b, s.a, ch.front, out);
    for (u32 k = 0; k < 3; ++k) m.set_f32(out + 0x10 + 4 * k, to_f32(double(ch.front) * pa[k] + double(ch.back) * pb[k]));
    return;
  }
  decode(m, ch.c, bone, s.c, pc);
  routines::call_dispatched(m, caller, quat_slerp, s.b, s.a, ch.front, s.q);
  routines::call_dispatched(m, caller, quat_slerp, s.c, s.q, ch.weight, out);
  for (u32 k = 0; k < 3; ++k) {
    const double blended = double(ch.front) * pa[k] + double(ch.back) * pb[k];
    m.set_f32(out + 0x10 + 4 * k, to_f32(double(ch.weight) * blended + double(ch.rest) * pc[k]));
  }
}

// The weights of one channel's frames (the back-lerp, then the blend).
Channel select_frames(Machine& m, Address caller, Ptr record, Ptr d, Ptr e, Ptr a, Ptr b, Ptr c, bool second,
                      i32 bones) {
  Channel ch;
  ch.a = a;
  ch.b = b;
  const double t0 = m.f32(kLowClamp);
  if (renderer::cvar_int(m, entity_cvar::kAnimLerp) != 0 && b != 0 && b != a) {
    ch.back = m.f32(e + (second ? entity::kBackLerp2 : entity::kBackLerp));
    ch.front = to_f32(m.f64(kOneD) - ch.back);
  } else {
    ch.back = second ? m.f32(kLowClamp) : 0.0f;
    ch.front = 1.0f;
  }
  ch.weight = m.f32(e + (second ? entity::kBlendWeight2 : entity::kBlendWeight));
  if (less_ordered(ch.weight, t0)) {
    ch.frames = ch.back != t0 ? 2 : 1;
    return ch;
  }
  ch.rest = to_f32(double(m.f32(kHighClamp)) - ch.weight);
  if (!second) {
    c = frame_lookup(m, caller, record, d, e, entity::kBlendAnimation, entity::kBlendFrame);
    c = fitting(m, caller, d, e, entity::kBlendAnimation, c, bones);
  }
  ch.c = c;
  if (ch.back != t0) {
    ch.frames = 3;
  } else {
    ch.frames = 2;
    ch.b = c;
    ch.back = ch.rest;
    ch.front = ch.weight;
  }
  if (c == 0) --ch.frames;
  return ch;
}

// r = c x p, the child's rotation on the left.
void multiply(Machine& m, Ptr c, Ptr p, float r[4]) {
  const double cx = m.f32(c), cy = m.f32(c + 4), cz = m.f32(c + 8), cw = m.f32(c + 12);
  const double px = m.f32(p), py = m.f32(p + 4), pz = m.f32(p + 8), pw = m.f32(p + 12);
  r[0] = to_f32(((cw * px + cx * pw) + cy * pz) - cz * py);
  r[1] = to_f32(((cw * py - cx * pz) + cy * pw) + cz * px);
  r[2] = to_f32(((cw * pz + cx * py) - cy * px) + cz * pw);
  r[3] = to_f32(((cw * pw - cx * px) - cy * py) - cz * pz);
}

void store_rotation(Machine& m, Ptr at, const float r[4]) {
  for (u32 k = 0; k < 4; ++k) m.set_f32(at + 4 * k, r[k]);
}

struct PoseInput {
  Ptr a1, b1, a2, b2, c2;
};

void evaluate_pose(Machine& m, Address caller, Ptr record, Ptr d, Ptr e, Ptr skeleton, const PoseInput& in) {
  const i32 bones = m.i32(skeleton + 0x4c);
  const Ptr bone_records = skeleton + m.u32(skeleton + 0x50);
  const Ptr first = kBonePool + kBonePoseSize * m.u32(kBonePoolUsed);
  if (m.i32(e + entity::kControllersOn) != 0) {
    for (u32 k = 0; k < 5; ++k) {
      const i32 bone = m.i32(e + entity::kControllerBones + 4 * k);
      if (bone >= 0 && bone < bones) m.set_i32(kControllerMap + 4 * u32(bone), i32(k + 1));
    }
  }
  const bool one = m.i32(e + entity::kActive) != 0, two = m.i32(e + entity::kActive2) != 0;
  const StackBuffer scratch(m, 64);
  const BoneScratch s{scratch.address(), scratch.address() + 16, scratch.address() + 32, scratch.address() + 48};
  const auto group_of = [&](u32 i) { return m.i32(bone_records + kBoneSize * i + 4); };
  if (one) {
    const Channel ch = select_frames(m, caller, record, d, e, in.a1, in.b1, 0, false, bones);
    for (u32 i = 0; i < u32(bones); ++i)
      if (!two || group_of(i) == 1) pose_bone(m, caller, ch, s, i, first + kBonePoseSize * i);
  }
  if (two) {
    const Channel ch = select_frames(m, caller, record, d, e, in.a2, in.b2, in.c2, true, bones);
    for (u32 i = 0; i < u32(bones); ++i)
      if (!one || group_of(i) != 1) pose_bone(m, caller, ch, s, i, first + kBonePoseSize * i);
  }

  for (u32 i = 0; i < u32(bones); ++i) {
    const Ptr r = first + kBonePoseSize * i;
    const i32 parent = m.i32(bone_records + kBoneSize * i);
    const Address map = kControllerMap + 4 * i;
    const i32 controller = m.i32(map);
    const Ptr q = e + entity::kControllerRotations + 16 * u32(controller - 1);
    float rotation[4];
    if (parent >= 0) {
      const Ptr p = first + kBonePoseSize * u32(parent);
      multiply(m, r, p, rotation);
      routines::call_dispatched(m, caller, vec3_multiply_matrix3, r + 0x10, p + 0x1c, s.q);
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(r + 0x10 + 4 * k, to_f32(double(m.f32(p + 0x10 + 4 * k)) + m.f32(s.q + 4 * k)));
      if (controller != 0) {
        store_rotation(m, s.a, rotation);
        multiply(m, s.a, q, rotation);
        m.set_i32(map, 0);
      }
      store_rotation(m, r, rotation);
    } else {
      if (controller != 0) {
        multiply(m, r, q, rotation);
        store_rotation(m, r, rotation);
        m.set_i32(map, 0);
      }
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(r + 0x10 + 4 * k, to_f32(double(m.f32(r + 0x10 + 4 * k)) + m.f32(kModelOffset + 4 * k)));
    }
    routines::call_dispatched(m, caller, quat_to_matrix, r, r + 0x1c);
  }
}

}  // namespace

GUEST_CDECL(0x487210, render_anim_frame_record, Ptr, (Ptr message, Ptr d, Ptr animation_at, Ptr frame_at)) {
  i32 a = m.i32(animation_at);
  const i32 animations = m.i32(d + definition::kAnimationCount);
  if (a >= animations || a < 0) {
    renderer::renderer_print(m, self, 1, kBadAnimationFormat, a, message);
    m.set_i32(animation_at, 0);
    m.set_u16(frame_at, 0);
    a = 0;
  }
  // A definition without animations has no file to look in.
  if (animations <= 0) {
    renderer::renderer_print(m, self, 1, kNoAnimationFileFormat, a, message);
    return 0;
  }
  const Ptr animation = d + m.u32(d + definition::kAnimations + 4 * u32(a));
  const Ptr header =
      routines::call_dispatched(m, self, anim_cache_get_header, m.i32(animation + definition::kAnimationCache));
  if (header == 0) {
    renderer::renderer_print(m, self, 1, kNoAnimationFileFormat, a, message);
    return 0;
  }
  const i32 f = i16(m.u16(frame_at));
  if (f >= m.i32(header + 0x4c) || f < 0) {
    renderer::renderer_print(m, self, 1, kBadFrameFormat, f, a, message);
    m.set_u16(frame_at, 0);
  }
  const u32 frame = u32(i16(m.u16(frame_at)));
  return header + m.u32(header + 0x68) + frame * (m.u32(header + 0x50) * kChannelSize + 40);
}

GUEST_CDECL(0x4872d0, render_build_skeletal_surfaces, void, (Ptr e, Ptr record, Ptr d, i32 hidden)) {
  const bool one = m.i32(e + entity::kActive) != 0, two = m.i32(e + entity::kActive2) != 0;
  if (!one && !two) return renderer::renderer_print(m, self, 1, kNoChannelFormat, record);
  const Ptr skeleton = routines::call_dispatched(m, self, skeleton_get_header, m.i32(d + definition::kSkeleton));
  if (skeleton == 0) return renderer::renderer_print(m, self, 1, kNoSkeletonFormat, record);
  const i32 bones = m.i32(skeleton + 0x4c);
  if (m.i32(kBonePoolUsed) + bones > i32(kBonePoolSize)) return renderer::renderer_print(m, self, 1, kPoolFullFormat, record);

  const float scale = to_f32(double(m.f32(e + entity::kScale)) * m.f32(d + definition::kScale));
  m.set_f32(kModelScale, scale);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(kModelOffset + 4 * k, to_f32(double(m.f32(d + definition::kOriginOffset + 4 * k)) * scale));

  PoseInput in{};
  float radius = 0;
  const auto cull = [&](Ptr a, Ptr b) {
    return routines::call_dispatched(m, self, render_cull_anim_frames, d, e, a, b != 0 ? b : a) == 2;
  };
  if (one) {
    in.a1 = fitting(m, self, d, e, entity::kAnimation,
                    frame_lookup(m, self, record, d, e, entity::kAnimation, entity::kFrame), bones);
    if (in.a1 == 0) return;
    in.b1 = fitting(m, self, d, e, entity::kOldAnimation,
                    frame_lookup(m, self, record, d, e, entity::kOldAnimation, entity::kOldFrame), bones);
    if (cull(in.a1, in.b1)) return;
    m.set_u32(e + entity::kOldFrameRecord, in.b1);
    m.set_u32(e + entity::kFrameRecord, in.a1);
    radius = to_f32(double(m.f32(in.a1 + 0x18)) * scale);
  }
  if (two) {
    in.a2 = fitting(m, self, d, e, entity::kAnimation2,
                    frame_lookup(m, self, record, d, e, entity::kAnimation2, entity::kFrame2), bones);
    if (in.a2 == 0) return;
    in.b2 = fitting(m, self, d, e, entity::kOldAnimation2,
                    frame_lookup(m, self, record, d, e, entity::kOldAnimation2, entity::kOldFrame2), bones);
    in.c2 = fitting(m, self, d, e, entity::kBlendAnimation2,
                    frame_lookup(m, self, record, d, e, entity::kBlendAnimation2, entity::kBlendFrame2), bones);
    if (!one) {
      if (cull(in.a2, in.b2)) return;
      m.set_u32(e + entity::kFrameRecord, in.a2);
      m.set_u32(e + entity::kOldFrameRecord, in.b2);
      radius = to_f32(double(m.f32(in.a2 + 0x18)) * scale);
    }
  }

  const StackBuffer centre(m, 12);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(centre + 4 * k, to_f32(double(m.f32(e + entity::kOrigin + 4 * k)) + m.f32(kModelOffset + 4 * k)));
  store_detail_fraction(m, self, e, d, radius, centre, true);
  const i32 fog = routines::call_dispatched(m, self, render_sphere_fog_number, centre.address(), radius);

  evaluate_pose(m, self, record, d, e, skeleton, in);

  Ptr surface = skeleton + m.u32(skeleton + 0x54);
  Ptr ds = d + m.u32(d + definition::kSurfaces);
  const i32 surfaces = m.i32(d + definition::kSurfaceCount);
  for (i32 s = 0; s < surfaces; ++s) {
    const u8 b = u32(s) < entity::kSurfaceByteCount ? m.u8(e + entity::kSurfaceBytes + u32(s)) : 0;
    if ((b & kSurfaceHidden) == 0) {
      const Ptr shader = definition_surface_shader(m, self, e, ds, u32(s), b);
      m.set_i32(surface, kSkeletalSurfaceType);
      queue_definition_surface(m, self, e, surface, ds, shader, b, fog, hidden != 0);
    }
    surface += m.u32(surface + 0x5c);
    ds += definition::kSurfaceSize;
  }
  m.set_u32(e + entity::kDefinition, d);
  m.set_u32(e + entity::kFirstBonePose, m.u32(kBonePoolUsed));
  m.set_i32(kBonePoolUsed, m.i32(kBonePoolUsed) + bones);
  show_triangle_counts(m, self, e, 1);
}

}  // namespace engine
