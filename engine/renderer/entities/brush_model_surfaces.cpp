// Scene entities drawn from the world's own sub-models: their surfaces live
// in the world's surface array and go through the world walk's surface
// step, with the lights taken in the entity's space.
#include "engine/common/engine_routines.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/models/models.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/visibility.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace renderer::entities;
using renderer::world::InlineModel;
using renderer::world::SurfaceSpace;
using renderer::world::WorldSurface;

GUEST_CDECL(0x485d40, render_add_brush_model_surfaces, void, (Ptr e)) {
  const Ptr model = routines::call_dispatched(m, self, render_model_record, m.i32(e + entity::kModel));
  const Ptr sub = get(m, model, renderer::models::ModelRecord::WorldSubmodel{});
  if (routines::call_dispatched(m, self, render_cull_local_box, sub) == 2) return;
  routines::call_routine<u32>(m, self, kMarkSubmodelLights, sub);
  // The entity's own word says whether a light reached it: only light 0's
  // bit goes on to the surfaces.
  const u32 lights = m.u32(m.u32(renderer::kCurrentEntity) + entity::kLightReached);
  const Ptr first = get(m, sub, InlineModel::FirstSurface{});
  const i32 n = get(m, sub, InlineModel::SurfaceCount{});
  for (i32 i = 0; i < n; ++i)
    renderer::world::add_world_surface(m, self, first + WorldSurface::size * u32(i), lights, SurfaceSpace::kEntity);
}

GUEST_CDECL(0x486070, render_patch_dlight_bits, u32, (Ptr patch, u32 bits)) {
  using namespace renderer::world;
  bits = box_light_bits(m, patch + 0x0c, patch + 0x18, bits, 0x20);
  if (bits == 0) count(m, stat::kDlightCulledSurfaces);
  m.set_u32(patch + 0x04 + 4 * m.u32(kFrameBufferIndex), bits);
  return bits;
}

}  // namespace engine
