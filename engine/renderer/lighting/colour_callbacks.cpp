// Vertex colours of the lit stages: the light cube weighted by each vertex
// normal, with or without the entity's dynamic lights, or plain white.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;
namespace batch = renderer::backend::batch;

namespace {

// The light-cube colour of vertex i, each channel limited to the channel
// maximum.
void cube_colour(const Machine& m, u32 i, double out[3]) {
  const Ptr normal = batch::kNormals + 16 * i;
  const double top = m.f32(kChannelMax);
  Ptr entry[3];
  double weight[3];
  for (u32 axis = 0; axis < 3; ++axis) {
    const u32 bits = m.u32(normal + 4 * axis);
    entry[axis] = kLightCube + 12 * (2 * axis + ((bits >> 31) & 1));
    weight[axis] = std::fabs(double(m.f32(normal + 4 * axis)));
  }
  for (u32 c = 0; c < 3; ++c) {
    const double sum = to_f32((weight[0] * m.f32(entry[0] + 4 * c) + weight[1] * m.f32(entry[1] + 4 * c)) +
                              weight[2] * m.f32(entry[2] + 4 * c));
    const float over = to_f32(sum - top);
    out[c] = to_f32(sum - (std::signbit(over) ? 0.0 : double(over)));
  }
}

}  // namespace

GUEST_CDECL(0x48e6e0, render_colour_from_light_cube, void, (Ptr colours)) {
  const i32 n = m.i32(batch::kVertexCount);
  for (i32 i = 0; i < n; ++i) {
    double c[3];
    cube_colour(m, u32(i), c);
    for (u32 k = 0; k < 3; ++k)
      m.set_u8(colours + 4 * u32(i) + k, u8(routines::call_routine<u32>(m, self, kRoundToInt, float(c[k]))));
    m.set_u8(colours + 4 * u32(i) + 3, 255);
  }
}

GUEST_CDECL(0x48e2e0, render_colour_from_light_cube_and_lights, void, (Ptr colours)) {
  const double f = shift_factor(cvar_int(m, cvar::kWorldLightShift) - m.i32(kOverbrightShift));
  const double c0 = m.f32(kZeroF), k = m.f32(kStrengthFactor), top = m.f32(kChannelMax);
  const i32 n = m.i32(batch::kVertexCount), lights = m.i32(kVertexLightCount);
  const Ptr scene_lights = m.u32(kBackendLights);
  for (i32 i = 0; i < n; ++i) {
    const Ptr out = colours + 4 * u32(i);
    m.set_u8(out + 3, 255);
    double c[3];
    cube_colour(m, u32(i), c);
    i32 rgb[3] = {ftol(c[0]), ftol(c[1]), ftol(c[2])};
    if (f != c0)
      for (i32& v : rgb) v = ftol(f * v);
    const Vec p = load_vec(m, batch::kPositions + 16 * u32(i)), normal = load_vec(m, batch::kNormals + 16 * u32(i));
    for (i32 l = 0; l < lights; ++l) {
      const Ptr entry = kVertexLights + 16 * u32(l);
      const Vec at = load_vec(m, entry);
      const Vec d{to_f32(at.x - p.x), to_f32(at.y - p.y), to_f32(at.z - p.z)};
      const double a = to_f32((normal.x * d.x + normal.y * d.y) + normal.z * d.z);
      if (less_ordered(a, c0)) continue;
      const double q = call(m, fast_inverse_sqrt, to_f32((d.x * d.x + d.y * d.y) + d.z * d.z));
      const Ptr light = scene_lights + scene_light::kSize * m.u32(entry + 12);
      const double w = ((((double(m.f32(light + scene_light::kRadius)) * q) * q) * k) * q) * a;
      for (u32 ch = 0; ch < 3; ++ch) rgb[ch] = ftol(rgb[ch] + double(m.f32(light + scene_light::kColour + 4 * ch)) * w);
    }
    if ((u32(rgb[0]) | u32(rgb[1]) | u32(rgb[2])) >= 256) {
      i32 largest = rgb[0];
      if (rgb[1] > largest) largest = rgb[1];
      if (rgb[2] > largest) largest = rgb[2];
      const double scale = top / largest;
      for (i32& v : rgb) v = ftol(v * scale);
    }
    for (u32 ch = 0; ch < 3; ++ch) m.set_u8(out + ch, u8(rgb[ch]));
  }
}

GUEST_CDECL(0x48e8a0, render_colour_white, void, (Ptr colours)) {
  const i32 n = m.i32(batch::kVertexCount);
  for (i32 i = 0; i < n; ++i) m.set_u32(colours + 4 * u32(i), 0xffffffffu);
}

}  // namespace engine
