// Dynamic lights carried into an entity's space, and the set of lights that
// reach a world sub-model, written into its surfaces for the frame.
#include "engine/renderer/lighting/lighting.h"

namespace engine {

using namespace renderer::lighting;

GUEST_CDECL(0x48eba0, render_lights_to_entity_space, void, (i32 count, Ptr lights, Ptr orientation)) {
  const Vec origin = load_vec(m, orientation);
  for (i32 i = 0; i < count; ++i) {
    const Ptr light = lights + scene_light::kSize * u32(i);
    const Vec p = load_vec(m, light + scene_light::kOrigin);
    const Vec d{to_f32(p.x - origin.x), to_f32(p.y - origin.y), to_f32(p.z - origin.z)};
    for (u32 row = 0; row < 3; ++row) {
      const Vec a = load_vec(m, orientation + 0xc + 12 * row);
      m.set_f32(light + scene_light::kLocalOrigin + 4 * row, to_f32((a.x * d.x + a.z * d.z) + a.y * d.y));
    }
  }
}

GUEST_CDECL(0x48ec10, render_mark_submodel_lights, void, (Ptr submodel)) {
  const i32 count = m.i32(kSceneLightCount);
  const Ptr lights = m.u32(kSceneLights);
  call(m, render_lights_to_entity_space, count, lights, kCurrentOrientation);
  const Vec mins = load_vec(m, submodel), maxs = load_vec(m, submodel + 0xc);
  u32 mask = 0;
  for (i32 i = 0; i < count; ++i) {
    const Ptr light = lights + scene_light::kSize * u32(i);
    const Vec p = load_vec(m, light + scene_light::kLocalOrigin);
    const double r = m.f32(light + scene_light::kRadius);
    const double pv[3] = {p.x, p.y, p.z}, lo[3] = {mins.x, mins.y, mins.z}, hi[3] = {maxs.x, maxs.y, maxs.z};
    bool reaches = true;
    for (u32 j = 0; j < 3 && reaches; ++j)
      reaches = less_equal_ordered(pv[j] - hi[j], r) && less_equal_ordered(lo[j] - pv[j], r);
    if (reaches) mask |= 1u << (u32(i) & 31);
  }
  m.set_i32(m.u32(kCurrentSceneEntity) + entity::kLitByDlight, mask != 0 ? 1 : 0);
  const u32 buffer = m.u32(kFrameBufferIndex);
  const Ptr headers = m.u32(submodel + 0x18);
  const i32 surfaces = m.i32(submodel + 0x1c);
  for (i32 s = 0; s < surfaces; ++s) {
    const Ptr data = m.u32(headers + 16 * u32(s) + 0xc);
    const i32 type = m.i32(data);
    if (type == 2)
      m.set_u32(data + 0x18 + 4 * buffer, mask);
    else if (type == 3 || type == 4)
      m.set_u32(data + 0x04 + 4 * buffer, mask);
  }
}

}  // namespace engine
