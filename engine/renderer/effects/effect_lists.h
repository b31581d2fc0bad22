// What the effect routines share: the pointer-list operations as the
// engine's list code does them, and the random draws.
#pragma once

#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/effects/effects.h"
#include "engine/utilities/pointer_list.h"

namespace engine::renderer::effects {

// Element `index` (1-based) of the list at `list`, range-checked as the
// engine's lists are.
inline Ptr list_get(Machine& m, Address caller, Ptr list, i32 index) {
  if (index < 1 || index > get(m, list, PointerList::count)) com_error(m, caller, kErrorDrop, kListRangeText);
  return m.u32(get(m, list, PointerList::data) + 4 * u32(index - 1));
}

// Appends `element`: the first storage holds 10, a full list doubles.
inline void list_append(Machine& m, Address caller, Ptr list, Ptr element) {
  if (get(m, list, PointerList::data) == 0) routines::call_direct(m, caller, array_reserve, list, 10);
  const i32 count = get(m, list, PointerList::count);
  if (count == get(m, list, PointerList::capacity))
    routines::call_direct(m, caller, array_reserve, list, 2 * get(m, list, PointerList::capacity));
  m.set_u32(get(m, list, PointerList::data) + 4 * u32(count), element);
  set(m, list, PointerList::count, count + 1);
}

// rand() of the guest C runtime.
inline i32 draw(Machine& m, Address caller) { return routines::call_direct(m, caller, crt_rand); }

// A unit fraction r = rand() x the scale.
inline double unit(Machine& m, Address caller) { return double(draw(m, caller)) * m.f32(kRandScale); }

// a + (b - a) x r.
inline double between(Machine& m, Address caller, double a, double b) { return a + (b - a) * unit(m, caller); }

}  // namespace engine::renderer::effects
