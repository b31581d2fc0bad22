// A fixture for the view's surface collection: the world fixture with the
// front end's view, frustum, draw-surface list and scene lights set up, the
// console variables of the walk and the model paths declared, and recording
// stand-ins for the neighbours not built here (special surfaces, entity
// lighting, sub-model lights, the debug number drawer, rounding and the
// batch's room check).
#pragma once

#include <vector>

#include "engine/renderer/entities/entities.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/visibility.h"
#include "engine/tests/renderer/world/world_fixture.h"

namespace engine::testing {

struct Queued {
  Ptr surface;
  u32 key;
  u32 fog() const { return (key >> 3) & 31; }
  u32 flag() const { return key & 3; }
  u32 entity() const { return (key >> 12) & 0x3ff; }
  u32 shader() const { return key >> 22; }
};

struct DebugNumber {
  Vec3 point;
  float value, size;
  i32 decimals;
};

class SurfacesFixture : public WorldFixture {
 protected:
  SurfacesFixture();

 public:
  std::vector<Ptr> special_surfaces;
  std::vector<Ptr> marked_submodels;
  std::vector<std::pair<Ptr, Vec3>> lit_entities;  // entity, lighting point
  std::vector<DebugNumber> debug_numbers;
  std::vector<std::pair<i32, i32>> room_checks;
  u32 submodel_light_word = 0;  // what the sub-model light stand-in leaves in the entity

  std::vector<Queued> queued() const;
  void clear_queue();
  // A new view: the view stamp advances.
  void next_view() { m.set_i32(renderer::kViewCounter, m.i32(renderer::kViewCounter) + 1); }
  // Frustum plane i: normal and distance, with its sign bits.
  void plane(u32 i, Vec3 normal, float distance);
  // A view volume of the box's slab: x > x0, x < x1, |y| and |z| < 1000.
  void slab(float x0, float x1 = 1000);
  void view_at(Vec3 origin);
  void cvar(Address word, i32 value) { set(word, std::to_string(value)); }
  // Scene lights at `lights`: origin, radius, entity-space position.
  Ptr lights(const std::vector<std::pair<Vec3, float>>& origins, i32 count = -1);
  Ptr shader_with(const std::string& name, u32 sorted, float sort = 3.0f, i32 cull = 0, i32 special = 0);

  static SurfacesFixture* surfaces;
};

}  // namespace engine::testing
