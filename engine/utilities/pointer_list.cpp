// Capacity changes of a PointerList: every positive request with a block
// in place moves the elements to a new block, never losing any of them.
#include "engine/utilities/pointer_list.h"

#include "engine/crt/crt.h"

namespace engine {

GUEST_THISCALL(0x4bee60, array_reserve, void, (Ptr list, i32 capacity)) {
  // A block of n elements, or 0 when none can be had (also when its size in
  // bytes would not fit 32 bits and a smaller block would come back).
  auto new_block = [&m](i32 n) -> Ptr { return u32(n) > 0x3fffffffu ? 0 : call(m, crt_operator_new, u32(n) * 4); };

  const Ptr old_block = get(m, list, PointerList::data);
  if (capacity <= 0) {
    if (old_block != 0) call(m, crt_operator_delete, old_block);
    set(m, list, PointerList::data, 0u);
    set(m, list, PointerList::count, 0);
    set(m, list, PointerList::capacity, 0);
    return;
  }
  const i32 old_capacity = get(m, list, PointerList::capacity);
  set(m, list, PointerList::capacity, capacity);
  if (old_block == 0) {
    const Ptr block = new_block(capacity);
    set(m, list, PointerList::data, block);
    // Without a block there is no room: appenders must not see any.
    if (block == 0) set(m, list, PointerList::capacity, 0);
    return;
  }
  const i32 count = get(m, list, PointerList::count);
  if (capacity < count) {
    capacity = count;
    set(m, list, PointerList::capacity, capacity);
  }
  const Ptr block = new_block(capacity);
  if (block == 0) {
    // The elements stay where they are.
    set(m, list, PointerList::capacity, old_capacity);
    return;
  }
  for (i32 i = 0; i < count; ++i) m.set_u32(block + 4 * u32(i), m.u32(old_block + 4 * u32(i)));
  call(m, crt_operator_delete, old_block);
  set(m, list, PointerList::data, block);
}

}  // namespace engine
