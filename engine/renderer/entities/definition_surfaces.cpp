// Entities whose model comes from a model definition: skeleton models go to
// the skeletal builder; models animated by animated-mesh files are culled,
// given a detail fraction and a fog number here and queued as references
// into their two frames' surface blocks.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/models/model_files.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_records.h"

namespace engine {

using namespace renderer::entities;

namespace {

constexpr Address kNoDefinitionFormat = 0x4fae80;
constexpr Address kBadAnimationFormat = 0x4fae50;
constexpr Address kNoAnimationFileFormat = 0x4fae1c;
constexpr Address kBadFrameFormat = 0x4fade0;
constexpr Address kBadOldAnimationFormat = 0x4fadb0;
constexpr Address kBadOldFrameFormat = 0x4fad74;
constexpr Address kDebugFactors[4] = {0x4d5fc8, 0x4d5fc4, kMsToSecondsF, 0x4d5fc0};
constexpr u32 kFrameSize = 68, kFrameRadius = 0x3c;

Ptr table_shader(const Machine& m, i32 handle) { return m.u32(kShaderTable + 4 * u32(handle)); }

// Handle slot `k` of a definition surface; slots past the four it holds,
// or before them, take the first.
i32 surface_handle(const Machine& m, Ptr ds, i32 k) {
  if (k < 0 || k > 3) k = 0;
  return m.i32(ds + definition::kSurfaceShaders + 4 * u32(k));
}

bool casts(const Machine& m, u32 flags, u32 kind, Ptr shader) {
  return (flags & kind) != 0 && (flags & kCastsShadow) != 0 && m.u32(shader + 0x4c) == kShadowCasterSort;
}

void queue(Machine& m, Address caller, Ptr record, Ptr shader, i32 fog) {
  routines::call_dispatched(m, caller, render_queue_draw_surface, record, shader, fog, 0u);
}

// One animation's file and frame with their repairs; null when its file is
// not loaded (after the message).
struct FrameLookup {
  Ptr header = 0, frame = 0;
};

FrameLookup animated_frame(Machine& m, Address caller, Ptr e, Ptr record, Ptr definition, u32 animation_at,
                           u32 frame_at, Address bad_animation, Address bad_frame) {
  i32 a = m.i32(e + animation_at);
  if (a < 0 || a >= m.i32(definition + definition::kAnimationCount)) {
    renderer::renderer_print(m, caller, 1, bad_animation, a, record);
    m.set_i32(e + animation_at, 0);
    m.set_u16(e + frame_at, 0);
    a = 0;
  }
  if (m.i32(definition + definition::kAnimationCount) <= 0) {
    renderer::renderer_print(m, caller, 1, kNoAnimationFileFormat, a, record);
    return {};
  }
  const Ptr animation = definition + m.u32(definition + definition::kAnimations + 4 * u32(a));
  const Ptr header =
      routines::call_dispatched(m, caller, anim_cache_get_header, m.i32(animation + definition::kAnimationCache));
  if (header == 0) {
    renderer::renderer_print(m, caller, 1, kNoAnimationFileFormat, a, record);
    return {};
  }
  const i32 f = i16(m.u16(e + frame_at));
  if (f < 0 || f >= m.i32(header + 0x48)) {
    renderer::renderer_print(m, caller, 1, bad_frame, f, a, record);
    m.set_u16(e + frame_at, 0);
  }
  const i32 frame = i16(m.u16(e + frame_at));
  return {header, header + m.u32(header + 0x64) + kFrameSize * u32(frame)};
}

}  // namespace

namespace renderer::entities {

void store_detail_fraction(Machine& m, Address caller, Ptr e, Ptr d, float radius, Ptr centre, bool scale_first) {
  const double p = routines::call_dispatched(m, caller, render_projected_sphere_size, radius, centre);
  const double low = m.f32(kLowClamp), high = m.f32(kHighClamp);
  double base = high;
  if (!equal_or_unordered(p, low)) {
    const float scale = cvar_float(m, entity_cvar::kLodScale), cap = m.f32(kLodScaleCap);
    const double lod_scale = greater_ordered(scale, cap) ? cap : scale;
    const double detail_scale = m.f32(d + definition::kDetailScale);
    base = scale_first ? p * detail_scale * lod_scale : p * lod_scale * detail_scale;
  }
  double fraction = base - (double(m.f32(d + definition::kDetailBias)) + cvar_float(m, entity_cvar::kLodBias));
  if (less_ordered(fraction, low))
    fraction = low;
  else if (greater_ordered(fraction, high))
    fraction = high;
  m.set_f32(e + (m.i32(kViewPortalFlag) != 0 ? entity::kPortalDetail : entity::kDetail), to_f32(fraction));
}

Ptr definition_surface_shader(Machine& m, Address caller, Ptr e, Ptr ds, u32 s, u8 surface_byte) {
  const i32 custom = m.i32(e + entity::kCustomShader);
  if (custom != 0 && (m.u32(e + entity::kFlags) & kOverlayShader) == 0)
    return routines::call_dispatched(m, caller, render_shader_record, custom);
  const i32 skin_handle = m.i32(e + entity::kSkin);
  if (skin_handle > 0 && skin_handle < m.i32(kSkinCount)) {
    const Ptr skin = m.u32(kSkinTable + 4 * u32(skin_handle));
    const i32 n = m.i32(skin + 0x40);
    // A skin without surfaces names no shader: the definition's apply.
    if (n > 0) return m.u32(m.u32(skin + 0x44 + 4 * (s % u32(n))) + 0x40);
  }
  const i32 k = i32(surface_byte & 3) + m.i32(e + entity::kVariantBase);
  const i32 handles = m.i32(ds + definition::kSurfaceShaderCount);
  return table_shader(m, surface_handle(m, ds, k >= handles ? 0 : k));
}

void queue_definition_surface(Machine& m, Address caller, Ptr e, Ptr record, Ptr ds, Ptr shader, u8 surface_byte,
                              i32 fog, bool hidden) {
  const u32 flags = m.u32(e + entity::kFlags);
  const i32 mode = cvar_int(m, entity_cvar::kShadowMode);
  if (!hidden && mode == 2 && fog == 0 && (flags & kNoStencilShadow) == 0 && casts(m, flags, kStencilShadow, shader))
    queue(m, caller, record, m.u32(kShadowVolumeShader), 0);
  if (mode == 3 && fog == 0 && casts(m, flags, kProjectedShadow, shader))
    queue(m, caller, record, m.u32(kShadowProjectionShader), 0);
  if (!hidden) {
    if ((surface_byte & kSurfacePair) != 0 && m.i32(ds + definition::kSurfaceShaderCount) > 1) {
      const i32 k = i32(surface_byte & 2) + m.i32(e + entity::kVariantBase);
      const bool in_slots = k >= 0 && k + 1 <= 3;
      queue(m, caller, record, table_shader(m, surface_handle(m, ds, in_slots ? k : 0)), fog);
      queue(m, caller, record, table_shader(m, surface_handle(m, ds, in_slots ? k + 1 : 0)), fog);
    } else {
      queue(m, caller, record, shader, fog);
    }
  }
  const i32 custom = m.i32(e + entity::kCustomShader);
  if (custom != 0 && (flags & kOverlayShader) != 0)
    queue(m, caller, record, routines::call_dispatched(m, caller, render_shader_record, custom), fog);
}

void show_triangle_counts(Machine& m, Address caller, Ptr e, i32 skeleton) {
  if (cvar_int(m, entity_cvar::kSkeletalDebug) == 0) return;
  const StackBuffer point(m, 12), counts(m, 8);
  m.set_f32(point, m.f32(e + entity::kOrigin));
  m.set_f32(point + 4, m.f32(e + entity::kOrigin + 4));
  m.set_f32(point + 8, to_f32(double(m.f32(e + entity::kOrigin + 8)) + m.f32(kDebugHeight)));
  const float fraction = m.f32(e + entity::kDetail);
  routines::call_dispatched(m, caller, render_lod_triangle_counts, e, fraction, counts.address(), counts.address() + 4,
                            skeleton);
  const i32 kept = m.i32(counts), total = m.i32(counts + 4);
  const u32 step = total < 10 ? 0 : total < 100 ? 1 : total < 1000 ? 2 : 3;
  const float value = to_f32(double(kept) + double(total) * m.f32(kDebugFactors[step]));
  const float size = to_f32(double(m.f32(kHighClamp)) / fraction);
  routines::call_routine<u32>(m, caller, kDebugDrawNumber, point.address(), value, size, 1.0f, 1.0f, 0.0f,
                              i32(step + 1));
}

}  // namespace renderer::entities

GUEST_CDECL(0x489b40, render_add_animated_model_surfaces, void, (Ptr e)) {
  const u32 flags = m.u32(e + entity::kFlags);
  const bool hidden = (flags & kPortalOnly) != 0 && m.i32(kViewPortalFlag) == 0;
  const Ptr record = routines::call_dispatched(m, self, render_model_record, m.i32(e + entity::kModel));
  const Ptr d = renderer::call_service(m, self, renderer::Service(28),
                                       get(m, record, renderer::models::ModelRecord::DefinitionHandle{}));
  if (d == 0) {
    renderer::renderer_print(m, self, 1, kNoDefinitionFormat, record);
    return;
  }
  if (m.i32(d + definition::kSkeleton) >= 0) {
    routines::call_dispatched(m, self, render_build_skeletal_surfaces, e, record, d, hidden ? 1 : 0);
    return;
  }

  const FrameLookup current = animated_frame(m, self, e, record, d, entity::kAnimation, entity::kFrame,
                                             kBadAnimationFormat, kBadFrameFormat);
  if (current.header == 0) return;
  m.set_u32(kFrameCurrent, current.frame);
  const FrameLookup old = animated_frame(m, self, e, record, d, entity::kOldAnimation, entity::kOldFrame,
                                         kBadOldAnimationFormat, kBadOldFrameFormat);
  if (old.header == 0) return;
  m.set_u32(kFrameOld, old.frame);

  const float scale = to_f32(double(m.f32(e + entity::kScale)) * m.f32(d + definition::kScale));
  m.set_f32(kModelScale, scale);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(kModelOffset + 4 * k, to_f32(double(m.f32(d + definition::kOriginOffset + 4 * k)) * scale));
  if (cull_two_frames(m, self, e, current.frame, old.frame, kFrameRadius) == 2) return;

  const float radius = to_f32(double(m.f32(current.frame + kFrameRadius)) * scale);
  const StackBuffer centre(m, 12);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(centre + 4 * k, to_f32(double(m.f32(e + entity::kOrigin + 4 * k)) + m.f32(kModelOffset + 4 * k)));
  store_detail_fraction(m, self, e, d, radius, centre, false);
  const i32 fog = routines::call_dispatched(m, self, render_sphere_fog_number, centre.address(), radius);

  Ptr ds = d + m.u32(d + definition::kSurfaces);
  Ptr block = current.header + m.u32(current.header + 0x68);
  Ptr old_block = old.header + m.u32(old.header + 0x68);
  const i32 surfaces = m.i32(d + definition::kSurfaceCount);
  for (i32 i = 0; i < surfaces; ++i) {
    const u8 b = u32(i) < entity::kSurfaceByteCount ? m.u8(e + entity::kSurfaceBytes + u32(i)) : 0;
    if ((b & kSurfaceHidden) == 0) {
      const Ptr shader = definition_surface_shader(m, self, e, ds, u32(i), b);
      const u32 next = m.u32(kSurfaceRefNext) & (kSurfaceRefCount - 1);
      const Ptr ref = kSurfaceRefs + kSurfaceRefSize * next;
      m.set_i32(ref, kAnimatedSurfaceType);
      m.set_u32(ref + 4, block);
      m.set_u32(ref + 8, old_block);
      queue_definition_surface(m, self, e, ref, ds, shader, b, fog, hidden);
      m.set_u32(kSurfaceRefNext, (next + 1) & (kSurfaceRefCount - 1));
    }
    ds += definition::kSurfaceSize;
    block += m.u32(block + 0x64);
    old_block += m.u32(old_block + 0x64);
  }
  m.set_u32(e + entity::kOldFrameRecord, old.frame);
  m.set_u32(e + entity::kFrameRecord, current.frame);
  m.set_u32(e + entity::kDefinition, d);
  show_triangle_counts(m, self, e, 0);
}

}  // namespace engine
