// The draw-surface lists: queueing with sort keys, sorting, submitting a
// view's surfaces; the entity and special-record surfaces of a view; and
// the rendering of one view.
#include <array>

#include "engine/common/engine_routines.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_surfaces.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kNestedViewPass = 0x47bee0;
constexpr Address kQueueSurfaceList = 0x47aaf0;
constexpr Address kQueueSurfaceListB = 0x47ab70;
constexpr Address kBadSortValueFormat = 0x4f409c;

constexpr Address kShaderRecordOf = 0x479bc0;
constexpr Address kEntityTypeTable = 0x464378;
constexpr Address kModelTypeTable = 0x464398;
constexpr Address kBadEntityTypeText = 0x4f40bc;
constexpr Address kUnhandledEntityText = 0x4f4100;
constexpr Address kBadModelTypeText = 0x4f40dc;
constexpr Address kFarthestSpecial = 0x4d5f08;

// Blocks the two jump tables may name.
constexpr Address kShaderEntity = 0x463fee, kUnhandledEntity = 0x4640b1, kModelEntity = 0x46426f;
constexpr std::pair<Address, Address> kModelBuilders[] = {
    {0x4642a7, 0x486c50}, {0x4642b5, 0x48a820}, {0x4642c3, 0x485d40}, {0x4642d1, 0x489b40}};
constexpr Address kShaderOnlyModel = 0x4642dc, kDefaultModel = 0x4642fa;

constexpr u32 kPortalOnlyLegacy = 0x1, kNeverInPortal = 0x2, kNestedOnly = 0x4000, kPortalOnly = 0x400000,
              kAlsoInPortal = 0x800000;

constexpr Address kResetVisibleBounds = 0x47bdb0;
constexpr Address kCollectWorldSurfaces = 0x4861b0;
constexpr Address kAddEntityShaderSurface = 0x480fd0;
constexpr Address kAddWorldEntitySurfaces = 0x47b3c0;

u32 key_of(const Machine& m, Ptr entry) { return m.u32(entry); }

void exchange(Machine& m, Ptr a, Ptr b) {
  const u32 k = m.u32(a), s = m.u32(a + 4);
  m.set_u32(a, m.u32(b));
  m.set_u32(a + 4, m.u32(b + 4));
  m.set_u32(b, k);
  m.set_u32(b + 4, s);
}

void append(Machine& m, Address base_word, Address count_word, u32 key, Ptr surface) {
  const u32 count = m.u32(count_word);
  const Ptr entry = m.u32(base_word) + 8 * (count & 0xffff);
  m.set_u32(entry, key);
  m.set_u32(entry + 4, surface);
  m.set_u32(count_word, count + 1);
}

bool portal_view(const Machine& m) { return m.u32(kCurrentView + ViewParameters::PortalFlag::offset) != 0; }
bool nested_view(const Machine& m) { return m.u32(kNestedViewFlag) != 0; }

// Steps 2 and 3 of the visibility filter, shared by entities and records.
bool hidden_by_view(const Machine& m, u32 flags) {
  if (nested_view(m)) {
    if ((flags & kNestedOnly) == 0) return true;
  } else if ((flags & kNestedOnly) != 0) {
    return true;
  }
  if (portal_view(m)) return (flags & (kPortalOnly | kAlsoInPortal)) == 0;
  return (flags & kPortalOnly) != 0;
}

u32 fog_volume(const Machine& m, Ptr centre, double radius) {
  if ((m.u8(kSceneFlags) & 1) != 0 || nested_view(m)) return 0;
  const float c[3] = {m.f32(centre), m.f32(centre + 4), m.f32(centre + 8)};
  return u32(world::fog_volume_around(m, c, radius));
}

u32 sorted_index(const Machine& m, Ptr shader) { return u32(get(m, shader, ShaderRecord::SortedIndex{})); }

}  // namespace

namespace renderer {

void draw_view_steps(Machine& m, Address caller, Ptr view) {
  const auto routine = [&](Address target, const auto&... args) {
    routines::call_routine<u32>(m, caller, target, args...);
  };
  m.set_u32(kViewCounter, m.u32(kViewCounter) + 1);
  for (u32 i = 0; i < 160; ++i) m.set_u32(kCurrentView + 4 * i, m.u32(view + 4 * i));
  m.set_u32(kCurrentView + ViewParameters::FrameNumber::offset, m.u32(kFrameNumber));
  m.set_u32(kCurrentView + ViewParameters::SceneNumber::offset, m.u32(kSceneNumber));
  const u32 start1 = m.u32(kList1Count), start2 = m.u32(kList2Count);
  m.set_u32(kViewCounter, m.u32(kViewCounter) + 1);

  routines::call_dispatched(m, caller, render_set_world_orientation);
  routines::call_dispatched(m, caller, render_setup_view_volume);
  routine(kResetVisibleBounds);
  routine(kCollectWorldSurfaces);
  if ((m.u8(kSceneFlags) & 1) == 0) routine(kAddEntityShaderSurface);
  routine(kAddWorldEntitySurfaces);
  routines::call_dispatched(m, caller, render_setup_projection);
  routines::call_dispatched(m, caller, render_add_entity_surfaces);
  routines::call_dispatched(m, caller, render_add_special_record_surfaces);

  const u32 count1 = m.u32(kList1Count), count2 = m.u32(kList2Count);
  routines::call_dispatched(m, caller, render_submit_view_surfaces, m.u32(kList1Base) + 8 * start1, i32(count1 - start1),
                            m.u32(kList2Base) + 8 * start2, i32(count2 - start2));
  routines::call_dispatched(m, caller, render_draw_debug_records);
  if (cvar_int(m, cvar_word::kCollisionDebug) != 0) {
    routine(kSubmitCommands);
    routine(kBindTexture, m.u32(images::kWhiteImage));
    routine(kCull, 0);
    call_service(m, caller, kCollisionDebugPolygons, render_debug_draw_polygon().address);
  }
}

}  // namespace renderer

GUEST_CDECL(0x463da0, render_queue_draw_surface, u32, (Ptr surface, Ptr shader, i32 fog, u32 flags)) {
  append(m, kList1Base, kList1Count, (sorted_index(m, shader) << 22) | (u32(fog) << 3) | (flags & 3) | m.u32(kEntityKeyBits),
         surface);
  return m.u32(kList1Count);
}

GUEST_CDECL(0x463e00, render_decompose_sort_key, void, (u32 key, Ptr entity, Ptr shader, Ptr fog, Ptr flags)) {
  m.set_u32(entity, (key >> 12) & 0x3ff);
  m.set_u32(shader, m.u32(kSortedShaders + 4 * (key >> 22)));
  m.set_u32(fog, (key >> 3) & 31);
  m.set_u32(flags, key & 3);
}

GUEST_CDECL(0x463bd0, render_sort_draw_surfaces, void, (Ptr base, u32 count, u32 size)) {
  if (count < 2 || size == 0) return;
  constexpr int kLevels = 30;
  std::array<u32, kLevels> lo_stack{}, hi_stack{};
  int depth = 0;
  u32 lo = base, hi = base + (count - 1) * size;
  const auto push = [&](u32 l, u32 h) {
    if (depth >= kLevels) sys::fatal_error("The draw-surface sort ran out of its range stack.");
    lo_stack[depth] = l;
    hi_stack[depth] = h;
    ++depth;
  };
  for (;;) {
    const u32 n = (hi - lo) / size + 1;
    bool next_range = true;
    if (n <= 8) {
      while (hi > lo) {
        u32 max = lo;
        for (u32 p = lo + 8; p <= hi; p += 8)
          if (key_of(m, p) > key_of(m, max)) max = p;
        exchange(m, max, hi);
        hi -= 8;
      }
    } else {
      const u32 mid = lo + (n / 2) * size;
      exchange(m, mid, lo);
      u32 loguy = lo, higuy = hi + size;
      for (;;) {
        do loguy += size;
        while (loguy <= hi && key_of(m, loguy) <= key_of(m, lo));
        do higuy -= size;
        while (higuy > lo && key_of(m, higuy) >= key_of(m, lo));
        if (higuy < loguy) break;
        exchange(m, loguy, higuy);
      }
      exchange(m, lo, higuy);
      if (i32(higuy - 1 - lo) >= i32(hi - loguy)) {
        if (lo + size < higuy) push(lo, higuy - size);
        if (loguy < hi) {
          lo = loguy;
          next_range = false;
        }
      } else {
        if (loguy < hi) push(loguy, hi);
        if (lo + size < higuy) {
          hi = higuy - size;
          next_range = false;
        }
      }
    }
    if (next_range) {
      if (--depth < 0) return;
      lo = lo_stack[depth];
      hi = hi_stack[depth];
    }
  }
}

GUEST_CDECL(0x463e40, render_submit_view_surfaces, void, (Ptr first1, i32 count1, Ptr first2, i32 count2)) {
  if (count1 > i32(kListEntries)) count1 = i32(kListEntries);
  if (count2 > i32(kListEntries)) count2 = i32(kListEntries);
  routines::call_dispatched(m, self, render_sort_draw_surfaces, first1, u32(count1), 8u);
  routines::call_dispatched(m, self, render_sort_draw_surfaces, first2, u32(count2), 8u);
  routines::call_routine<u32>(m, self, kNestedViewPass);
  if (!portal_view(m) && count1 > 0) {
    for (i32 i = 0; i < count1; ++i) {
      const Ptr entry = first1 + 8 * u32(i);
      const u32 key = key_of(m, entry);
      const Ptr shader = m.u32(kSortedShaders + 4 * (key >> 22));
      const float sort_value = get(m, shader, ShaderRecord::SortValue{});
      if (greater_ordered(sort_value, m.f32(kOneF))) break;
      if (sort_value == m.f32(kZeroF)) renderer_error(m, self, kErrorDrop, kBadSortValueFormat, shader);
      if (routines::call_dispatched(m, self, render_mirror_view, entry, i32((key >> 12) & 0x3ff)) != 0) {
        if (cvar_int(m, cvar_word::kStopAfterMirror) != 0) return;
        break;
      }
    }
  }
  routines::call_routine<u32>(m, self, kQueueSurfaceList, first1, count1);
  routines::call_routine<u32>(m, self, kQueueSurfaceListB, first2, count2);
}

GUEST_CDECL(0x463f30, render_add_entity_surfaces, void, ()) {
  if (cvar_int(m, cvar_word::kEntitySurfaces) == 0) return;
  m.set_u32(kEntityNumber, 0);
  const auto default_surface = [&](u32 i) {
    append(m, kList1Base, kList1Count, (sorted_index(m, m.u32(kDefaultShader)) << 22) | (i << 12), kEntitySurfaceRecord);
  };
  for (i32 i = 0; i < m.i32(kEntityCount); m.set_i32(kEntityNumber, ++i)) {
    const Ptr e = m.u32(kEntityArray) + 424 * u32(i);
    m.set_u32(kCurrentEntity, e);
    set(m, e, SceneEntityRecord::PerViewWord{}, 0u);
    m.set_u32(kEntityKeyBits, u32(i) << 12);
    const u32 flags = get(m, e, SceneEntityRecord::Flags{});
    if ((flags & kNeverInPortal) != 0 && portal_view(m)) continue;
    if (hidden_by_view(m, flags)) continue;
    const u32 type = get(m, e, SceneEntityRecord::Type{});
    if (type >= 8) renderer_error(m, self, kErrorDrop, kBadEntityTypeText);
    const Address handling = m.u32(kEntityTypeTable + 4 * type);
    if (handling == kShaderEntity) {
      if ((flags & kPortalOnlyLegacy) != 0 && !portal_view(m)) continue;
      const Ptr shader = routines::call_routine<u32>(m, self, kShaderRecordOf, get(m, e, SceneEntityRecord::Shader{}));
      const u32 fog = fog_volume(m, e + 0x44, get(m, e, SceneEntityRecord::Radius{}));
      append(m, kList1Base, kList1Count, (sorted_index(m, shader) << 22) | (fog << 3) | m.u32(kEntityKeyBits),
             kEntitySurfaceRecord);
    } else if (handling == kUnhandledEntity) {
      renderer_error(m, self, kErrorDrop, kUnhandledEntityText);
    } else if (handling == kModelEntity) {
      call(m, render_entity_orientation, e, kCurrentView, kCurrentOrientation);
      const Ptr model = routines::call_routine<u32>(m, self, kModelRecord, get(m, e, SceneEntityRecord::Model{}));
      m.set_u32(kCurrentModel, model);
      if (model == 0) {
        default_surface(u32(i));
        continue;
      }
      const u32 model_type = m.u32(model + 0x40);
      if (model_type >= 7) renderer_error(m, self, kErrorDrop, kBadModelTypeText);
      const Address block = m.u32(kModelTypeTable + 4 * model_type);
      bool built = false;
      for (const auto& [at, builder] : kModelBuilders) {
        if (block == at) {
          routines::call_routine<u32>(m, self, builder, e);
          built = true;
        }
      }
      if (built) continue;
      if (block == kShaderOnlyModel) {
        if ((flags & kPortalOnlyLegacy) != 0 && !portal_view(m)) continue;
        routines::call_routine<u32>(m, self, kShaderRecordOf, get(m, e, SceneEntityRecord::Shader{}));
        default_surface(u32(i));
      } else if (block == kDefaultModel) {
        default_surface(u32(i));
      }
    }
  }
}

GUEST_CDECL(0x4643c0, render_add_special_record_surfaces, void, ()) {
  if (cvar_int(m, cvar_word::kSpecialSurfaces) == 0) return;
  m.set_u32(kSpecialIndex, 0);
  for (i32 k = 0; k < m.i32(kSpecialCount); m.set_i32(kSpecialIndex, ++k)) {
    const Ptr s = m.u32(kSpecialArray) + 84 * u32(k);
    const u32 flags = get(m, s, SceneSpecialRecord::Flags{});
    if ((flags & kPortalOnlyLegacy) != 0 && !portal_view(m)) continue;
    if (hidden_by_view(m, flags)) continue;
    m.set_u32(kEntityNumber, kWorldEntity);
    m.set_u32(kEntityKeyBits, kWorldEntity << 12);
    const Ptr model = routines::call_routine<u32>(m, self, kModelRecord, get(m, s, SceneSpecialRecord::Model{}));
    m.set_u32(kCurrentModel, model);
    if (model == 0) continue;
    const Ptr data = m.u32(model + 0x64);
    if (data == 0) continue;
    const float radius = to_f32((double(m.f32(data + 0x10)) * get(m, s, SceneSpecialRecord::Scale{})) * m.f32(data));
    set(m, s, SceneSpecialRecord::Fog{}, fog_volume(m, s + 0x0c, radius));
    const Ptr shader = m.u32(data + 0x14);
    set(m, s, SceneSpecialRecord::SortedShader{}, sorted_index(m, shader));
    double delta[3];
    for (u32 a = 0; a < 3; ++a) delta[a] = double(m.f32(s + 0x0c + 4 * a)) - m.f32(kSceneViewOrigin + 4 * a);
    double q = delta[0] * delta[0] + (delta[1] * delta[1] + delta[2] * delta[2]);
    const double farthest = m.f32(kFarthestSpecial);
    if (q > farthest) q = farthest;
    const u32 term = u32(ftol(farthest - q));
    append(m, kList2Base, kList2Count, (sorted_index(m, shader) << 22) | term, s);
  }
}

GUEST_CDECL(0x4646d0, render_draw_one_view, void, (Ptr view)) {
  if (get(m, view, ViewParameters::ViewportWidth{}) <= 0 || get(m, view, ViewParameters::ViewportHeight{}) <= 0) return;
  draw_view_steps(m, self, view);
}

GUEST_CDECL(0x4645f0, render_debug_draw_polygon, void, (i32 kind, i32 count, Ptr points)) {
  const auto polygon = [&] {
    call_gl(m, self, gl_call::glBegin, 9u);
    for (i32 i = 0; i < count; ++i) call_gl(m, self, gl_call::glVertex3fv, points + 12 * u32(i));
    call_gl(m, self, gl_call::glEnd);
  };
  routines::call_routine<u32>(m, self, kApplyStateBits, 0x122);
  call_gl(m, self, gl_call::glColor3f, float(kind & 1), float((kind >> 1) & 1), float((kind >> 2) & 1));
  polygon();
  routines::call_routine<u32>(m, self, kApplyStateBits, 0x322);
  call_gl(m, self, gl_call::glDepthRange, 0.0, 0.0);
  call_gl(m, self, gl_call::glColor3f, 1.0f, 1.0f, 1.0f);
  polygon();
  call_gl(m, self, gl_call::glDepthRange, 0.0, 1.0);
}

}  // namespace engine
