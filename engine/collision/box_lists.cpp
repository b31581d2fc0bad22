// The leaves and brushes a box reaches: a walk down the collision tree that
// hands every leaf to the query's callback.
#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

template <class F>
auto world(const Machine& m, F field) {
  return get(m, kWorld, field);
}

}  // namespace

GUEST_CDECL(0x42a6a0, collision_walk_box_leaves, void, (Ptr query, i32 node)) {
  while (node >= 0) {
    const Ptr record = world(m, CollisionWorld::nodes) + u32(node) * CollisionNode::size;
    const u32 side = call_address<Cdecl, u32>(m, plane_classify_box().address, BoxLeafQuery::mins.at(query),
                                              BoxLeafQuery::maxs.at(query), get(m, record, CollisionNode::plane));
    const i32 front = get(m, record, CollisionNode::children, 0), back = get(m, record, CollisionNode::children, 1);
    if (side == 1) {
      node = front;
    } else if (side == 2) {
      node = back;
    } else {
      call(m, collision_walk_box_leaves, query, front);
      node = back;
    }
  }
  call_address<Cdecl, u32>(m, get(m, query, BoxLeafQuery::callback), query, node);
}

GUEST_CDECL(0x42a580, collision_leaf_list_store_leaf, void, (Ptr query, i32 node)) {
  const i32 leaf = -1 - node;
  if (get(m, world(m, CollisionWorld::leafs) + u32(leaf) * CollisionLeaf::size, CollisionLeaf::cluster) != -1)
    set(m, query, BoxLeafQuery::last_leaf, leaf);
  const i32 count = get(m, query, BoxLeafQuery::count);
  if (count >= get(m, query, BoxLeafQuery::capacity)) {
    set(m, query, BoxLeafQuery::overflowed, 1);
    return;
  }
  m.set_i32(get(m, query, BoxLeafQuery::list) + 4 * u32(count), leaf);
  set(m, query, BoxLeafQuery::count, count + 1);
}

GUEST_CDECL(0x42a5d0, collision_leaf_list_store_brushes, void, (Ptr query, i32 node)) {
  const Ptr leaf = world(m, CollisionWorld::leafs) + u32(-1 - node) * CollisionLeaf::size;
  const i32 first = get(m, leaf, CollisionLeaf::first_leaf_brush);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_brush_count); ++i) {
    const i32 number = m.i32(world(m, CollisionWorld::leaf_brushes) + 4 * u32(first + i));
    const Ptr brush = world(m, CollisionWorld::brushes) + u32(number) * CollisionBrush::size;
    const i32 stamp = world(m, CollisionWorld::check_count);
    if (get(m, brush, CollisionBrush::check_count) == stamp) continue;
    set(m, brush, CollisionBrush::check_count, stamp);
    bool overlaps = true;
    for (u32 a = 0; a < 3 && overlaps; ++a) {
      const float low = get(m, brush, CollisionBrush::mins, a), high = get(m, brush, CollisionBrush::maxs, a);
      if (greater_equal_ordered(low, get(m, query, BoxLeafQuery::maxs, a)) ||
          !greater_ordered(high, get(m, query, BoxLeafQuery::mins, a)))
        overlaps = false;
    }
    if (!overlaps) continue;
    const i32 count = get(m, query, BoxLeafQuery::count);
    if (count >= get(m, query, BoxLeafQuery::capacity)) {
      set(m, query, BoxLeafQuery::overflowed, 1);
      return;
    }
    m.set_u32(get(m, query, BoxLeafQuery::list) + 4 * u32(count), brush);
    set(m, query, BoxLeafQuery::count, count + 1);
  }
}

namespace {
template <Address Self>
Ptr fill_query(Machine& m, Ptr query, Ptr mins, Ptr maxs, Ptr list, i32 capacity, Address callback) {
  set(m, kWorld, CollisionWorld::check_count, world(m, CollisionWorld::check_count) + 1);
  set(m, query, BoxLeafQuery::count, 0);
  set(m, query, BoxLeafQuery::capacity, capacity);
  set(m, query, BoxLeafQuery::overflowed, 0);
  set(m, query, BoxLeafQuery::list, list);
  copy_bytes(m, BoxLeafQuery::mins.at(query), mins, 12);
  copy_bytes(m, BoxLeafQuery::maxs.at(query), maxs, 12);
  set(m, query, BoxLeafQuery::last_leaf, 0);
  set(m, query, BoxLeafQuery::callback, callback);
  Calls<Self>::call(m, collision_walk_box_leaves, query, 0);
  return query;
}
}  // namespace

GUEST_CDECL(0x42a700, collision_box_leaf_numbers, i32, (Ptr mins, Ptr maxs, Ptr list, i32 capacity, Ptr last_leaf)) {
  StackBuffer query(m, BoxLeafQuery::size);
  fill_query<self>(m, query, mins, maxs, list, capacity, collision_leaf_list_store_leaf().address);
  m.set_i32(last_leaf, get(m, query, BoxLeafQuery::last_leaf));
  return get(m, query, BoxLeafQuery::count);
}

GUEST_CDECL(0x42a790, collision_box_brushes, i32, (Ptr mins, Ptr maxs, Ptr list, i32 capacity)) {
  StackBuffer query(m, BoxLeafQuery::size);
  fill_query<self>(m, query, mins, maxs, list, capacity, collision_leaf_list_store_brushes().address);
  return get(m, query, BoxLeafQuery::count);
}

}  // namespace engine
