// Mesh models (vertex positions stored per frame, with detail levels): the
// level is chosen by the model's size on screen, the model is culled by its
// two frames, lit when shadows need the light, and its surfaces queued.
#include <algorithm>

#include "engine/common/engine_routines.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/images/images.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/visibility.h"
#include "engine/renderer/world/world.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer::entities;
namespace stat = renderer::world::stat;
using renderer::world::count;

namespace {

constexpr Address kBadFramesFormat = 0x4fabec;
constexpr Address kSceneView = renderer::kSceneDescription;
using renderer::kSceneFlags;
using renderer::shaders::kDefaultShader;
constexpr u32 kFrameSize = 56, kFrameCentre = 0x18, kFrameRadius = 0x24;
constexpr u32 kShaderEntrySize = 68;

Ptr current_model(const Machine& m) { return m.u32(renderer::kCurrentModel); }
Ptr level_header(const Machine& m, i32 level) { return m.u32(current_model(m) + 0x50 + 4 * u32(level)); }
Ptr frame_record(const Machine& m, Ptr header, i32 frame) {
  return header + m.u32(header + 0x5c) + kFrameSize * u32(frame);
}
i32 frame_of(const Machine& m, Ptr e, u32 at) { return i16(m.u16(e + at)); }

// Whether the two frames leave the model in view, counting the tests.
bool frames_visible(Machine& m, Address caller, Ptr e, Ptr fc, Ptr fo) {
  const auto sphere = [&](Ptr f) {
    return routines::call_dispatched(m, caller, render_cull_local_sphere, f + kFrameCentre, m.f32(f + kFrameRadius));
  };
  if (m.i32(e + entity::kNoSphereTest) == 0) {
    const bool same = m.u16(e + entity::kFrame) == m.u16(e + entity::kOldFrame);
    const u32 rc = sphere(fc);
    const u32 ro = same || fc == fo ? rc : sphere(fo);
    if (rc == ro) {
      if (rc == 2) {
        count(m, stat::kModelSphereOut);
        return false;
      }
      if (rc == 0) {
        count(m, stat::kModelSphereIn);
        return true;
      }
      if (rc == 1 || !same) count(m, stat::kModelSphereClip);
    }
  }
  const StackBuffer box(m, 24);
  for (u32 k = 0; k < 3; ++k) {
    m.set_f32(box + 4 * k, std::min(m.f32(fc + 4 * k), m.f32(fo + 4 * k)));
    m.set_f32(box + 12 + 4 * k, std::max(m.f32(fc + 12 + 4 * k), m.f32(fo + 12 + 4 * k)));
  }
  const u32 result = routines::call_dispatched(m, caller, render_cull_local_box, box.address());
  if (result == 0 || result == 1) {
    count(m, result == 0 ? stat::kModelBoxIn : stat::kModelBoxClip);
    return true;
  }
  count(m, stat::kModelBoxOut);
  return false;
}

bool same_text(const Machine& m, Ptr a, Ptr b) {
  for (u32 i = 0;; ++i) {
    const u8 x = m.u8(a + i);
    if (x != m.u8(b + i)) return false;
    if (x == 0) return true;
  }
}

Ptr surface_shader(Machine& m, Address caller, Ptr e, Ptr surface) {
  const i32 custom = m.i32(e + entity::kCustomShader);
  if (custom != 0) return routines::call_dispatched(m, caller, render_shader_record, custom);
  const i32 skin_handle = m.i32(e + entity::kSkin);
  if (skin_handle > 0 && skin_handle < m.i32(kSkinCount)) {
    const Ptr skin = routines::call_dispatched(m, caller, render_skin_record, skin_handle);
    Ptr shader = m.u32(kDefaultShader);
    const i32 n = skin != 0 ? m.i32(skin + 0x40) : 0;
    for (i32 i = 0; i < n; ++i) {
      const Ptr entry = m.u32(skin + 0x44 + 4 * u32(i));
      if (same_text(m, entry, surface + 4)) {
        shader = m.u32(entry + 0x40);
        break;
      }
    }
    return shader;
  }
  const i32 entries = m.i32(surface + 0x4c);
  if (entries <= 0) return m.u32(kDefaultShader);
  i32 k = m.i32(e + entity::kVariantBase) % entries;
  if (k < 0) k += entries;  // a negative base counts back from the last entry
  const Ptr entry = surface + m.u32(surface + 0x5c) + kShaderEntrySize * u32(k);
  return m.u32(kShaderTable + 4 * m.u32(entry + 0x40));
}

}  // namespace

GUEST_CDECL(0x4869b0, render_mesh_model_lod, i32, (Ptr e)) {
  const i32 n = m.i32(current_model(m) + 0x68);
  i32 level = 0;
  if (n >= 2) {
    const Ptr frame = frame_record(m, level_header(m, 0), frame_of(m, e, entity::kFrame));
    const float radius = to_f32(routines::call_dispatched(m, self, bounds_radius, frame, frame + 12));
    const double p = routines::call_dispatched(m, self, render_projected_sphere_size, radius, e + entity::kOrigin);
    double f = m.f32(kLowClamp);
    if (!equal_or_unordered(p, f)) {
      const float scale = renderer::cvar_float(m, entity_cvar::kLodScale), cap = m.f32(kLodScaleCap);
      f = double(m.f32(kHighClamp)) - p * (greater_ordered(scale, cap) ? cap : scale);
    }
    level = routines::call_routine<i32>(m, self, kRoundToInt, to_f32(f * n));
    if (level < 0) level = 0;
    if (level >= n) level = n - 1;
  }
  level += renderer::cvar_int(m, entity_cvar::kLodBias);
  if (level >= n) level = n - 1;
  if (level < 0) level = 0;
  return level;
}

GUEST_CDECL(0x486b70, render_mesh_model_fog_number, i32, (Ptr header, Ptr e)) {
  if ((m.u8(kSceneFlags) & 1) != 0 || m.i32(kSpecialViewActive) != 0) return 0;
  const Ptr frame = frame_record(m, header, frame_of(m, e, entity::kFrame));
  float c[3];
  for (u32 k = 0; k < 3; ++k)
    c[k] = to_f32(double(m.f32(e + entity::kOrigin + 4 * k)) + m.f32(frame + kFrameCentre + 4 * k));
  return renderer::world::fog_volume_around(m, c, m.f32(frame + kFrameRadius));
}

GUEST_CDECL(0x486c50, render_add_mesh_model_surfaces, void, (Ptr e)) {
  const u32 flags = m.u32(e + entity::kFlags);
  const bool hidden = (flags & kPortalOnly) != 0 && m.i32(kViewPortalFlag) == 0;
  const i32 frames = m.i32(level_header(m, 0) + 0x4c);
  if ((flags & kWrapFrames) != 0 && frames != 0) {
    m.set_u16(e + entity::kFrame, u16(frame_of(m, e, entity::kFrame) % frames));
    m.set_u16(e + entity::kOldFrame, u16(frame_of(m, e, entity::kOldFrame) % frames));
  }
  if (frame_of(m, e, entity::kFrame) >= frames || frame_of(m, e, entity::kOldFrame) >= frames) {
    renderer::renderer_print(m, self, 1, kBadFramesFormat, frame_of(m, e, entity::kOldFrame),
                             frame_of(m, e, entity::kFrame), current_model(m));
    m.set_u16(e + entity::kFrame, 0);
    m.set_u16(e + entity::kOldFrame, 0);
  }
  const i32 level = routines::call_dispatched(m, self, render_mesh_model_lod, e);
  const Ptr header = level_header(m, level);
  const Ptr fc = frame_record(m, header, frame_of(m, e, entity::kFrame));
  const Ptr fo = frame_record(m, header, frame_of(m, e, entity::kOldFrame));
  if (!frames_visible(m, self, e, fc, fo)) return;

  const i32 mode = renderer::cvar_int(m, entity_cvar::kShadowMode);
  if (mode >= 2)
    routines::call_routine<u32>(m, self, kComputeEntityLight, kSceneView, e,
                                e + ((flags & kLightOrigin) != 0 ? entity::kLightingOrigin : entity::kOrigin));
  const i32 fog = routines::call_dispatched(m, self, render_mesh_model_fog_number, header, e);

  const auto queue = [&](Ptr surface, Ptr shader, i32 f) {
    routines::call_dispatched(m, self, render_queue_draw_surface, surface, shader, f, 0u);
  };
  Ptr surface = header + m.u32(header + 0x64);
  const i32 surfaces = m.i32(header + 0x54);
  for (i32 i = 0; i < surfaces; ++i, surface += m.u32(surface + 0x68)) {
    const Ptr shader = surface_shader(m, self, e, surface);
    const bool caster = (flags & kCastsShadow) != 0 && fog == 0 && m.u32(shader + 0x4c) == kShadowCasterSort;
    if (!hidden && mode == 2 && caster && (flags & kNoStencilShadow) == 0 && (flags & kStencilShadow) != 0)
      queue(surface, m.u32(kShadowVolumeShader), 0);
    if (mode == 3 && caster && (flags & kProjectedShadow) != 0) queue(surface, m.u32(kShadowProjectionShader), 0);
    if (!hidden) queue(surface, shader, fog);
  }
}

}  // namespace engine
