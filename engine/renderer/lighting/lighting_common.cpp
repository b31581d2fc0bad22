// Transforms and the visibility trace shared by the lighting passes.
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"

namespace engine::renderer::lighting {

namespace {
constexpr u32 kTraceSlot = 33;
}

Vec entity_axes(const Machine& m, Ptr e, Vec u) {
  Vec out{};
  double* o[3] = {&out.x, &out.y, &out.z};
  for (u32 row = 0; row < 3; ++row) {
    const Vec a = load_vec(m, e + entity::kAxis + 12 * row);
    *o[row] = to_f32((u.x * a.x + u.y * a.y) + u.z * a.z);
  }
  return out;
}

Vec entity_local_point(const Machine& m, Ptr e, Vec p) {
  const Vec origin = load_vec(m, e + entity::kOrigin);
  const Vec d{to_f32(p.x - origin.x), to_f32(p.y - origin.y), to_f32(p.z - origin.z)};
  return entity_axes(m, e, d);
}

void trace_world(Machine& m, Address caller, Ptr result, Ptr start, Ptr end) {
  call_service<u32>(m, caller, Service(kTraceSlot), result, start, end, Ptr(0), Ptr(0), i32(0), i32(1), i32(0));
}

}  // namespace engine::renderer::lighting
