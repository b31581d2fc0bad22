// The six-direction light of marked entities: the lighting sphere, the pass
// that gathers and adds the lights into the light cube, the light direction
// taken from the cube and the final shift and limit of its levels.
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"
#include "engine/utilities/numbers.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {
constexpr u32 kCubeChannels = 18;

void scale_cube(Machine& m, double f) {
  for (u32 i = 0; i < kCubeChannels; ++i) m.set_f32(kLightCube + 4 * i, to_f32(m.f32(kLightCube + 4 * i) * f));
}
}  // namespace

GUEST_CDECL(0x48cff0, render_entity_light_sphere, u32, ()) {
  const Ptr e = m.u32(kBackendEntity);
  const Ptr definition = m.u32(e + entity::kDefinition), frame = m.u32(e + entity::kFrame);
  if (definition == 0 || frame == 0) return 0;
  const double half = m.f32(kHalfF);
  const double entity_scale = m.f32(e + entity::kScale), model_scale = m.f32(definition + 0xa4);
  const double rho = m.i32(definition + 0xe4) < 0 ? m.f32(frame + 0x3c) : m.f32(frame + 0x18);
  m.set_f32(kLightRadius, to_f32(((rho * entity_scale) * model_scale) * half));
  const double s = to_f32(model_scale * entity_scale);
  double local[3];
  for (u32 i = 0; i < 3; ++i) {
    double t = to_f32(half * (double(m.f32(frame + 4 * i)) + m.f32(frame + 0xc + 4 * i)) + m.f32(definition + 0xbc + 4 * i));
    t = to_f32(t + m.f32(definition + 0xb0 + 4 * i));
    local[i] = to_f32(s * t);
    m.set_f32(kLightPointLocal + 4 * i, float(local[i]));
  }
  const Ptr from = (m.u32(e + entity::kFlags) & entity::kFlagLightingOrigin) != 0 ? e + entity::kLightingOrigin
                                                                                   : e + entity::kOrigin;
  for (u32 j = 0; j < 3; ++j) {
    const double turned = (local[0] * m.f32(e + entity::kAxis + 4 * j) + local[1] * m.f32(e + entity::kAxis + 12 + 4 * j)) +
                          local[2] * m.f32(e + entity::kAxis + 24 + 4 * j);
    m.set_f32(kLightPoint + 4 * j, to_f32(m.f32(from + 4 * j) + turned));
  }
  return 1;
}

GUEST_CDECL(0x48e170, render_entity_light_pass, void, ()) {
  const Ptr e = m.u32(kBackendEntity);
  const u32 flags = m.u32(e + entity::kFlags);
  if ((flags & (entity::kFlagCubeLight | entity::kFlagCubeLightSigned)) == 0) {
    m.set_u32(kColourCallback, kLightVertexColours);
    call(m, render_entity_light_sphere);
    call(m, render_compute_entity_light, kCurrentView, e, kLightPoint);
    return;
  }
  if ((flags & entity::kFlagNoGrid) != 0 || cvar_int(m, cvar::kEntityLightOff) != 0) {
    m.set_u32(kColourCallback, render_colour_white().address);
    return;
  }
  if ((call(m, render_entity_light_leaves) & 0xff) == 0) return;
  if ((call(m, render_entity_light_ambient) & 0xff) == 0) return;
  call(m, render_entity_light_sun);
  StackBuffer candidates(m, 4 * kCandidateCapacity);
  call(m, render_entity_light_gather_world, Ptr(candidates));
  call(m, render_entity_light_gather_dynamic, Ptr(candidates));
  m.set_i32(kStatEntityLights, m.i32(kStatEntityLights) + m.i32(kLightCount));
  for (i32 i = 0; i < m.i32(kLightCount); ++i) call(m, render_entity_light_add_point, m.u32(candidates + 4 * u32(i)));
  call(m, render_entity_light_direction);
  if (cvar_int(m, cvar::kEntityLightScale) != 0)
    scale_cube(m, double(m.f32(kOneF)) + double(m.f32(kScaleBase)) * cvar_float(m, cvar::kEntityLightScale));
  if (cvar_int(m, cvar::kEntityLightAdd) >= 1) {
    const double add = cvar_float(m, cvar::kEntityLightAdd);
    for (u32 i = 0; i < kCubeChannels; ++i) m.set_f32(kLightCube + 4 * i, to_f32(m.f32(kLightCube + 4 * i) + add));
  }
  call(m, render_entity_light_finish);
}

GUEST_CDECL(0x48dfe0, render_entity_light_direction, void, ()) {
  StackBuffer sum(m, 12);
  double a[3] = {0, 0, 0};
  for (u32 k = 0; k < 6; ++k) {
    const double l = call(m, vec3_length, kLightCube + 12 * k);
    for (u32 i = 0; i < 3; ++i) a[i] = to_f32(a[i] + double(m.f32(kLightDirectionTable + 12 * k + 4 * i)) * l);
  }
  for (u32 i = 0; i < 3; ++i) m.set_f32(sum + 4 * i, float(a[i]));
  call(m, vec3_normalize, Ptr(sum));
  const Ptr e = m.u32(kBackendEntity);
  for (u32 i = 0; i < 3; ++i) m.set_u32(e + entity::kLightDirection + 4 * i, m.u32(sum + 4 * i));
}

GUEST_CDECL(0x48e090, render_entity_light_finish, void, ()) {
  if (m.i32(kDlightsPresent) != 0) return;
  const double g = shift_factor(cvar_int(m, cvar::kWorldLightShift) - m.i32(kOverbrightShift));
  const double top = m.f32(kChannelMax);
  for (u32 k = 0; k < 6; ++k) {
    const Ptr entry = kLightCube + 12 * k;
    if (g != double(m.f32(kZeroF)))
      for (u32 i = 0; i < 3; ++i) m.set_f32(entry + 4 * i, to_f32(m.f32(entry + 4 * i) * g));
    if (greater_ordered(m.f32(entry), top) || greater_ordered(m.f32(entry + 4), top) ||
        greater_ordered(m.f32(entry + 8), top)) {
      call(m, color_normalize, entry, entry);
      for (u32 i = 0; i < 3; ++i) m.set_f32(entry + 4 * i, to_f32(m.f32(entry + 4 * i) * top));
    }
  }
}

}  // namespace engine
