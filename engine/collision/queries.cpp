// Handles of the map's inline models and the temporary box model, their
// records and bounds, leaf clusters and areas, the entity text and the
// visibility data.
#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextNegativeHandle = 0x4e3c6c;
constexpr Address kTextHandleRange = 0x4e3c3c;
constexpr Address kTextSubmodelRange = 0x4e3c90;
constexpr Address kTextClusterLeafRange = 0x4e3cac;
constexpr Address kTextAreaLeafRange = 0x4e3cc8;

template <class F>
auto world(const Machine& m, F field) {
  return get(m, kWorld, field);
}

Ptr box_plane(const Machine& m, u32 i) { return m.u32(kBoxPlanes) + i * PlaneRecord::size; }

}  // namespace

GUEST_CDECL(0x4266d0, collision_submodel_record, Ptr, (i32 handle)) {
  if (handle < 0) com_error(m, self, kErrorDrop, kTextNegativeHandle, handle);
  const i32 count = world(m, CollisionWorld::submodel_count);
  if (handle < count) return world(m, CollisionWorld::submodels) + u32(handle) * CollisionSubmodel::size;
  if (handle == kBoxModelHandle) return kBoxModel;
  if (handle < kMaxSubmodels) com_error(m, self, kErrorDrop, kTextHandleRange, count, handle, kMaxSubmodels);
  com_error(m, self, kErrorDrop, kTextNegativeHandle, handle + kMaxSubmodels);
}

GUEST_CDECL(0x426750, collision_submodel, i32, (i32 index)) {
  if (index < 0 || index >= world(m, CollisionWorld::submodel_count)) com_error(m, self, kErrorDrop, kTextSubmodelRange);
  return index;
}

GUEST_CDECL(0x426780, collision_submodel_count, i32, ()) { return world(m, CollisionWorld::submodel_count); }

GUEST_CDECL(0x426790, collision_entity_text, Ptr, ()) { return world(m, CollisionWorld::entity_text); }

GUEST_CDECL(0x4267a0, collision_leaf_cluster, i32, (i32 leaf)) {
  if (leaf < 0 || leaf >= world(m, CollisionWorld::leaf_count)) com_error(m, self, kErrorDrop, kTextClusterLeafRange);
  return get(m, world(m, CollisionWorld::leafs) + u32(leaf) * CollisionLeaf::size, CollisionLeaf::cluster);
}

GUEST_CDECL(0x4267d0, collision_leaf_area, i32, (i32 leaf)) {
  if (leaf < 0 || leaf >= world(m, CollisionWorld::leaf_count)) com_error(m, self, kErrorDrop, kTextAreaLeafRange);
  return get(m, world(m, CollisionWorld::leafs) + u32(leaf) * CollisionLeaf::size, CollisionLeaf::area);
}

GUEST_CDECL(0x426800, collision_init_box_model, void, ()) {
  const i32 plane_count = world(m, CollisionWorld::plane_count);
  const i32 brush_count = world(m, CollisionWorld::brush_count);
  const i32 leaf_brush_count = world(m, CollisionWorld::leaf_brush_count);
  m.set_u32(kBoxPlanes, world(m, CollisionWorld::planes) + u32(plane_count) * PlaneRecord::size);
  const Ptr brush = world(m, CollisionWorld::brushes) + u32(brush_count) * CollisionBrush::size;
  m.set_u32(kBoxBrush, brush);
  const Ptr sides =
      world(m, CollisionWorld::brush_sides) + u32(world(m, CollisionWorld::brush_side_count)) * CollisionBrushSide::size;
  set(m, brush, CollisionBrush::side_count, 6);
  set(m, brush, CollisionBrush::sides, sides);
  set(m, brush, CollisionBrush::contents, kBoxContents);

  const Ptr leaf = kBoxModel + CollisionSubmodel::leaf;
  set(m, leaf, CollisionLeaf::first_leaf_brush, leaf_brush_count);
  set(m, leaf, CollisionLeaf::leaf_brush_count, 1);
  m.set_i32(world(m, CollisionWorld::leaf_brushes) + u32(leaf_brush_count) * 4, brush_count);

  for (u32 i = 0; i < 6; ++i) {
    const u32 axis = i >> 1;
    const Ptr side = sides + i * CollisionBrushSide::size;
    set(m, side, CollisionBrushSide::surface_flags, 0);
    set(m, side, CollisionBrushSide::plane, box_plane(m, 2 * i + (i & 1)));
    const Ptr positive = box_plane(m, 2 * i), negative = box_plane(m, 2 * i + 1);
    set(m, positive, PlaneRecord::type, u8(axis));
    set(m, positive, PlaneRecord::sign_bits, u8(0));
    for (u32 j = 0; j < 3; ++j) set(m, positive, PlaneRecord::normal, 0.0f, j);
    set(m, positive, PlaneRecord::normal, 1.0f, axis);
    set(m, negative, PlaneRecord::sign_bits, u8(0));
    set(m, negative, PlaneRecord::type, u8(3 + axis));
    for (u32 j = 0; j < 3; ++j) set(m, negative, PlaneRecord::normal, 0.0f, j);
    set(m, negative, PlaneRecord::normal, -1.0f, axis);
    call(m, plane_compute_sign_bits, negative);
  }
}

GUEST_CDECL(0x426920, collision_box_model, i32, (Ptr mins, Ptr maxs, i32 contents)) {
  for (u32 a = 0; a < 3; ++a) {
    const float high = m.f32(maxs + 4 * a), low = m.f32(mins + 4 * a);
    set(m, box_plane(m, 4 * a), PlaneRecord::dist, high);
    set(m, box_plane(m, 4 * a + 1), PlaneRecord::dist, -high);
    set(m, box_plane(m, 4 * a + 2), PlaneRecord::dist, low);
    set(m, box_plane(m, 4 * a + 3), PlaneRecord::dist, -low);
  }
  const Ptr brush = m.u32(kBoxBrush);
  for (u32 a = 0; a < 3; ++a) {
    set(m, brush, CollisionBrush::mins, m.f32(mins + 4 * a), a);
    set(m, brush, CollisionBrush::maxs, m.f32(maxs + 4 * a), a);
  }
  set(m, brush, CollisionBrush::contents, contents);
  return kBoxModelHandle;
}

GUEST_CDECL(0x426a30, collision_submodel_bounds, void, (i32 handle, Ptr mins, Ptr maxs)) {
  const Ptr model = call(m, collision_submodel_record, handle);
  copy_bytes(m, mins, CollisionSubmodel::mins.at(model), 12);
  copy_bytes(m, maxs, CollisionSubmodel::maxs.at(model), 12);
}

GUEST_CDECL(0x426a70, collision_visibility_data, Ptr, ()) {
  return world(m, CollisionWorld::visibility_present) != 0 ? world(m, CollisionWorld::visibility) : 0u;
}

}  // namespace engine
