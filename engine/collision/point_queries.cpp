// Where a point is in the world: its leaf, the contents of the brushes that
// hold it, the first such brush, and the contents inside a moved model.
#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

template <class F>
auto world(const Machine& m, F field) {
  return get(m, kWorld, field);
}

// normal . point in the order (z + y) + x.
double plane_product(const Machine& m, Ptr normal, Ptr point) {
  return (component(m, normal, 2) * component(m, point, 2) + component(m, normal, 1) * component(m, point, 1)) +
         component(m, normal, 0) * component(m, point, 0);
}

// Whether the point lies behind or on every side of the brush.
bool brush_holds(const Machine& m, Ptr brush, Ptr point) {
  const i32 side_count = get(m, brush, CollisionBrush::side_count);
  const Ptr sides = get(m, brush, CollisionBrush::sides);
  i32 s = 0;
  for (; s < side_count; ++s) {
    const Ptr plane = get(m, sides + u32(s) * CollisionBrushSide::size, CollisionBrushSide::plane);
    if (greater_ordered(plane_product(m, plane, point), m.f32(plane + 12))) break;
  }
  return s == side_count;
}

}  // namespace

GUEST_CDECL(0x42a4e0, collision_descend_to_leaf, i32, (Ptr point, i32 node)) {
  const Ptr nodes = world(m, CollisionWorld::nodes);
  while (node >= 0) {
    const Ptr record = nodes + u32(node) * CollisionNode::size;
    const Ptr plane = get(m, record, CollisionNode::plane);
    const u8 type = get(m, plane, PlaneRecord::type);
    const double d = (type < 3 ? component(m, point, type) : plane_product(m, plane, point)) - double(m.f32(plane + 12));
    node = get(m, record, CollisionNode::children, less_or_unordered(d, k_base(m)) ? 1 : 0);
  }
  return -1 - node;
}

GUEST_CDECL(0x42a560, collision_leaf_at_point, i32, (Ptr point)) {
  if (world(m, CollisionWorld::node_count) == 0) return 0;
  return call(m, collision_descend_to_leaf, point, 0);
}

namespace {
// The leaf whose brushes hold a point of the model: the point's leaf of the
// world, or the model's own leaf.
template <Address Self>
Ptr model_leaf(Machine& m, Ptr point, i32 model) {
  if (model == 0)
    return world(m, CollisionWorld::leafs) +
           u32(Calls<Self>::call(m, collision_descend_to_leaf, point, 0)) * CollisionLeaf::size;
  return Calls<Self>::call(m, collision_submodel_record, model) + CollisionSubmodel::leaf;
}
}  // namespace

GUEST_CDECL(0x42a810, collision_contents_at, i32, (Ptr point, i32 model)) {
  if (world(m, CollisionWorld::node_count) == 0) return 0;
  const Ptr leaf = model_leaf<self>(m, point, model);
  i32 contents = 0;
  const i32 first = get(m, leaf, CollisionLeaf::first_leaf_brush);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_brush_count); ++i) {
    const i32 number = m.i32(world(m, CollisionWorld::leaf_brushes) + 4 * u32(first + i));
    const Ptr brush = world(m, CollisionWorld::brushes) + u32(number) * CollisionBrush::size;
    if (brush_holds(m, brush, point)) contents |= get(m, brush, CollisionBrush::contents);
  }
  return contents;
}

GUEST_CDECL(0x42a8e0, collision_brush_point_test, i32, (Ptr point, i32 model)) {
  if (world(m, CollisionWorld::node_count) == 0) return -1;
  const Ptr leaf = model_leaf<self>(m, point, model);
  const i32 first = get(m, leaf, CollisionLeaf::first_leaf_brush);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_brush_count); ++i) {
    const i32 number = m.i32(world(m, CollisionWorld::leaf_brushes) + 4 * u32(first + i));
    if (brush_holds(m, world(m, CollisionWorld::brushes) + u32(number) * CollisionBrush::size, point)) return number;
  }
  return -1;
}

GUEST_CDECL(0x42a9b0, collision_contents_at_moved, i32, (Ptr point, i32 model, Ptr origin, Ptr angles)) {
  StackBuffer locals(m, 12 + 36);
  const Ptr p = locals, axis = locals + 12;
  for (u32 i = 0; i < 3; ++i) m.set_f32(p + 4 * i, to_f32(component(m, point, i) - component(m, origin, i)));
  if (model != kBoxModelHandle) {
    bool turned = false;
    for (u32 i = 0; i < 3 && !turned; ++i) {
      const double a = component(m, angles, i), base = k_base(m);
      turned = less_ordered(a, base) || greater_ordered(a, base);
    }
    if (turned) {
      call(m, euler_to_axis, angles, Ptr(axis), Ptr(axis + 12), Ptr(axis + 24));
      const double x = component(m, p, 0), y = component(m, p, 1), z = component(m, p, 2);
      auto row = [&](u32 r, u32 c) { return component(m, axis + 12 * r, c); };
      const double first = (row(0, 1) * y + row(0, 2) * z) + row(0, 0) * x;
      const double second = (row(1, 0) * x + row(1, 2) * z) + row(1, 1) * y;
      const double third = (row(2, 0) * x + row(2, 1) * y) + row(2, 2) * z;
      store3(m, p, first, second, third);
    }
  }
  return call(m, collision_contents_at, Ptr(p), model);
}

}  // namespace engine
