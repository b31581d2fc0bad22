// The model slot table: registration by name, the load policy between the
// compiled definition file and the text, lookup by handle and release.
#include <cstring>

#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "engine/models/model_definition.h"
#include "engine/models/model_parse.h"
#include "engine/models/model_services.h"
#include "engine/models/model_slots.h"
#include "engine/models/model_support.h"
#include "engine/text/strings.h"
#include "engine/utilities/choice_list.h"

namespace engine {

namespace {

constexpr Address kRangeMessage = 0x4eeb14;      // (handle)
constexpr Address kEmptyMessage = 0x4eeb3c;      // (slot name)
constexpr Address kTableFull = 0x4eeb60;         // (name)
constexpr Address kFreeRangeMessage = 0x4eeb9c;  // (handle)
constexpr Address kFreeEmptyMessage = 0x4eebc4;  // (slot name)

bool in_range(const Machine& m, i32 handle) { return handle >= 0 && handle <= m.i32(kModelHighestHandle); }

// The highest handle can stand at any value the image brings; the table
// itself has 384 slots.
bool in_table(i32 handle) { return handle >= 0 && handle < kModelSlots; }

// A cache entry loses one reference; the file goes with its last.
void release_reference(Machine& m, Address caller, Address highest, Ptr entry, i32 handle, bool skeleton) {
  if (handle < 0 || handle > m.i32(highest)) return;
  const i32 count = get(m, entry, FileCacheEntry::ref_count) - 1;
  set(m, entry, FileCacheEntry::ref_count, count);
  if (count > 0) return;
  if (skeleton) {
    routines::call_direct(m, caller, skeleton_release, handle);
  } else {
    routines::call_direct(m, caller, anim_cache_release, handle);
  }
}

}  // namespace

GUEST_CDECL(0x44a3d0, model_slot_find, Ptr, (Ptr name)) {
  i32 budget = m.i32(kModelLoadedCount);
  for (i32 i = 0; i < kModelSlots; ++i) {
    const Ptr slot = model_slot(i);
    if (get(m, slot, ModelSlot::definition) == 0) continue;
    if (call(m, string_icompare, ModelSlot::name.at(slot), name) == 0) return slot;
    if (budget == 0) return 0;
    --budget;
  }
  return 0;
}

GUEST_CDECL(0x44a420, model_slot_find_free, Ptr, ()) {
  for (i32 i = 0; i < kModelSlots; ++i)
    if (get(m, model_slot(i), ModelSlot::definition) == 0) return model_slot(i);
  return 0;
}

GUEST_CDECL(0x44d5e0, model_definition_load, i32, (Ptr name, Ptr slot)) {
  const StackBuffer loaded(m, 8);  // the block, then its size
  m.set_u32(loaded, 0);
  m.set_u32(loaded + 4, 0);
  const bool developer = developer_level(m) != 0;
  bool parse = developer && m.i32(kModelRebuildCompiled) != 0;
  if (developer && !parse) parse = call(m, model_definition_compiled_stale, name) != 0;
  bool write = parse;
  if (!parse && call(m, model_definition_load_compiled, name, Ptr(loaded), Ptr(loaded + 4)) == 0) parse = true;
  if (parse && call(m, model_definition_parse, name, Ptr(loaded), Ptr(loaded + 4)) == 0) return 0;
  const Ptr block = m.u32(loaded);
  const i32 size = m.i32(loaded + 4);
  if (write) call(m, model_definition_write_compiled, name, block, size);
  std::memset(m.ptr(slot), 0, ModelSlot::size);
  call(m, crt_strncpy, ModelSlot::name.at(slot), name, kLongestModelName);
  set(m, slot, ModelSlot::block_size, u32(size));
  set(m, slot, ModelSlot::definition, block);
  m.set_i32(kModelLoadedCount, m.i32(kModelLoadedCount) + 1);
  return 1;
}

GUEST_CDECL(0x44d740, model_register, i32, (Ptr name)) {
  if (const Ptr found = call(m, model_slot_find, name)) return i32((found - kModelSlotTable) / ModelSlot::size);
  const Ptr slot = call(m, model_slot_find_free);
  if (slot == 0) {
    model_print(m, self, kTableFull, name);
    return -1;
  }
  const i32 handle = i32((slot - kModelSlotTable) / ModelSlot::size);
  if (handle > m.i32(kModelHighestHandle)) m.set_i32(kModelHighestHandle, handle);
  if (call(m, model_definition_load, name, slot) == 0) return -1;
  return handle;
}

GUEST_CDECL(0x44d6b0, model_definition_for_handle, Ptr, (i32 handle)) {
  if (!in_range(m, handle) || !in_table(handle)) {
    model_print(m, self, kRangeMessage, handle);
    return 0;
  }
  const Ptr slot = model_slot(handle);
  const Ptr definition = get(m, slot, ModelSlot::definition);
  if (definition == 0) model_print(m, self, kEmptyMessage, ModelSlot::name.at(slot));
  return definition;
}

GUEST_CDECL(0x44daf0, model_get_definition, Ptr, (i32 handle)) { return call(m, model_definition_for_handle, handle); }

GUEST_CDECL(0x44d700, model_handle_matches_name, i32, (i32 handle, Ptr name)) {
  if (!in_range(m, handle) || !in_table(handle)) return 0;
  const Ptr slot = model_slot(handle);
  if (get(m, slot, ModelSlot::definition) == 0) return 0;
  return call(m, string_icompare, ModelSlot::name.at(slot), name) == 0 ? 1 : 0;
}

GUEST_CDECL(0x44d7d0, model_free, void, (i32 handle)) {
  if (!in_range(m, handle) || !in_table(handle)) {
    model_print(m, self, kFreeRangeMessage, handle);
    return;
  }
  const Ptr slot = model_slot(handle);
  const Ptr definition = get(m, slot, ModelSlot::definition);
  if (definition == 0) {
    model_print(m, self, kFreeEmptyMessage, ModelSlot::name.at(slot));
    return;
  }
  if (const Ptr list = get(m, definition, ModelDefinition::choice_list)) call(m, choicelist_destroy, list);
  for (i32 a = 0; a < get(m, definition, ModelDefinition::animation_count); ++a) {
    const i32 anim = get(m, definition_animation(m, definition, a), ModelAnimation::anim_handle);
    if (anim < kAnimationCacheEntries)
      release_reference(m, self, kAnimCacheHighestHandle, animation_entry(anim), anim, false);
  }
  const i32 skeleton = get(m, definition, ModelDefinition::skeleton_handle);
  if (skeleton < kSkeletonCacheEntries)
    release_reference(m, self, kSkeletonCacheHighestHandle, skeleton_entry(skeleton), skeleton, true);
  routines::call_dispatched(m, self, tagmem_free, definition);
  m.set_i32(kModelLoadedCount, m.i32(kModelLoadedCount) - 1);
  set(m, slot, ModelSlot::definition, 0u);
}

}  // namespace engine
