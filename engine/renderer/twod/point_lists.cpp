// The client game's per-frame point lists: ribbons of point pairs whose
// brightness falls with age, queued with every view as surfaces of kind 13
// and drawn as one triangle strip each.
#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/twod/twod.h"

namespace engine {

using namespace renderer;
using namespace renderer::twod;
using routines::call_dispatched;
using routines::call_routine;
using List = PointListSurface;

namespace {

Ptr list_at(u32 i) { return kPointListTable + List::size * i; }
Ptr point_at(Ptr list, u32 i) { return list + kPointsOffset + kPointSize * i; }

constexpr i32 kWorldEntity = 1022;

}  // namespace

GUEST_CDECL(0x480eb0, render_begin_point_list, void, (float time, float lifetime, i32 shader)) {
  i32 i = 0;
  if (m.i32(kFrameCounter) == m.i32(kPointListFrame)) {
    i = m.i32(kPointListCount);
    if (i > i32(kPointListCapacity) - 1) return;
  }
  m.set_i32(kPointListCount, i + 1);
  const Ptr list = list_at(u32(i));
  set(m, list, List::kind, kPointListKind);
  set(m, list, List::lifetime, lifetime);
  set(m, list, List::time, time);
  set(m, list, List::time_stamp, 0);
  set(m, list, List::shader_handle, shader);
  set(m, list, List::point_count, 0);
  if (shader < 0 && !equal_or_unordered(lifetime, m.f32(kZeroF))) renderer_print(m, self, 1, kPointListNoShaderText);
  m.set_i32(kPointListFrame, m.i32(kFrameCounter));
}

GUEST_CDECL(0x480f50, render_add_list_point, void, (Ptr a, Ptr b, float birth)) {
  const i32 lists = m.i32(kPointListCount);
  // Before the first list there is nothing to append to.
  if (lists <= 0 || lists > i32(kPointListCapacity)) return;
  const Ptr list = list_at(u32(lists - 1));
  const i32 n = get(m, list, List::point_count);
  if (n > i32(kPointCapacity) - 1 || n < 0) return;
  const Ptr p = point_at(list, u32(n));
  for (u32 k = 0; k < 3; ++k) {
    m.set_u32(p + 4 * k, m.u32(a + 4 * k));
    m.set_u32(p + 12 + 4 * k, m.u32(b + 4 * k));
  }
  m.set_f32(p + 24, birth);
  set(m, list, List::point_count, n + 1);
}

GUEST_CDECL(0x480fd0, render_add_point_list_surfaces, void, ()) {
  const i32 n = m.i32(kPointListCount);
  if (n <= 0) return;
  m.set_i32(kEntityNumber, kWorldEntity);
  m.set_i32(kEntityKeyBits, kWorldEntity << 12);
  for (i32 i = 0; i < n && i < i32(kPointListCapacity); ++i) {
    const Ptr list = list_at(u32(i));
    if (get(m, list, List::point_count) == 0) continue;
    const i32 now = m.i32(kSceneTimeMs), stamp = get(m, list, List::time_stamp);
    const i32 elapsed = stamp != 0 ? now - stamp : 0;
    set(m, list, List::time_stamp, now);
    if (elapsed != 0) set(m, list, List::time, to_f32(double(get(m, list, List::time)) + double(elapsed)));
    const Ptr shader = call_dispatched(m, self, render_shader_record, get(m, list, List::shader_handle));
    call_dispatched(m, self, render_queue_draw_surface, list, shader, 0, 0u);
  }
}

GUEST_CDECL(0x481060, render_tess_point_list, void, (Ptr list)) {
  if (list == 0) return;
  const double one = m.f32(kOneF), zero = m.f32(kZeroF);
  const float q = to_f32(one / get(m, list, List::lifetime));
  const i32 c = get(m, list, List::point_count);
  call_routine(m, self, kBatchEnsureRoom, 2 * c, 6 * c);
  call(m, render_strip_mark);
  for (i32 i = 0; i < get(m, list, List::point_count); ++i) {
    const Ptr p = point_at(list, u32(i) % kPointCapacity);
    const double time = get(m, list, List::time), birth = m.f32(p + 24);
    const double f = one - (time - birth) * double(q);
    if (!greater_ordered(f, zero) || less_ordered(time, birth)) {
      if (i == get(m, list, List::point_count) - 1) set(m, list, List::point_count, 0);
      continue;
    }
    float fade = to_f32(f);
    const float over = to_f32(double(fade) - one);
    if (!std::signbit(over)) fade = to_f32(double(fade) - over);
    call(m, render_quad_set_colour, fade, fade, fade, fade);
    const float s = to_f32(double(i) / double(get(m, list, List::point_count)));
    call(m, render_quad_set_texcoord, s, 1.0f);
    call(m, render_quad_vertex3v, p);
    call(m, render_quad_set_texcoord, s, 0.0f);
    call(m, render_quad_vertex3v, p + 12);
  }
  call(m, render_strip_close);
}

}  // namespace engine
