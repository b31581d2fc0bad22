// The share of one world light in the light cube of a marked entity: point
// lights by the inverse square of their distance and the facing of each
// direction, spot and disc lights within their cone, and the debug lines
// that show each light's reach.
#include "engine/common/engine_routines.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"
#include "engine/utilities/numbers.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr u32 kGlLines = 1, kGlTexture2d = 0x0de1;
constexpr u32 kTraceFraction = 0x08, kTraceSize = 60;
constexpr double kDiscSlope = 1.25;

double dot(Vec a, Vec b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
Vec f32v(double x, double y, double z) { return {to_f32(x), to_f32(y), to_f32(z)}; }

void add_to_entry(Machine& m, u32 k, Vec colour, double v) {
  const Ptr entry = kLightCube + 12 * k;
  const Vec c = load_vec(m, entry);
  store_vec(m, entry, {c.x + colour.x * v, c.y + colour.y * v, c.z + colour.z * v});
}

// The strength at the sphere centre of a light at `lp` (entity axes).
template <Address Caller>
double strength(Machine& m, Vec delta, double intensity) {
  const float length2 = to_f32(delta.z * delta.z + delta.y * delta.y + delta.x * delta.x);
  const double q = routines::call_direct(m, Caller, fast_inverse_sqrt, length2);
  return to_f32((double(m.f32(kStrengthFactor)) * intensity) * (q * q));
}

}  // namespace

GUEST_CDECL(0x48dd80, render_entity_light_add_point, void, (Ptr light)) {
  const Ptr e = m.u32(kBackendEntity);
  const double zero = m.f32(kZeroF), one = m.f32(kOneF);
  const double intensity = m.f32(light + world_light::kIntensity);
  const bool signed_filter = (m.u32(e + entity::kFlags) & entity::kFlagCubeLightSigned) != 0;
  if (greater_ordered(intensity, zero) && signed_filter) return;
  if (less_ordered(intensity, zero) && !signed_filter) return;
  if (m.u32(light + world_light::kTraced) != 0) {
    StackBuffer result(m, kTraceSize);
    trace_world(m, self, result, kLightPoint, light + world_light::kOrigin);
    if (less_ordered(m.f32(result + kTraceFraction), one)) return;
  }
  if (m.u32(light + world_light::kDirected) != 0) {
    call(m, render_entity_light_add_spot, light);
    return;
  }
  StackBuffer buffers(m, 24);
  const Ptr lp_at = buffers, p_at = Ptr(buffers) + 12;
  const Vec lp = entity_local_point(m, e, load_vec(m, light + world_light::kOrigin));
  store_vec(m, lp_at, lp);
  const Vec local = load_vec(m, kLightPointLocal);
  const Vec delta = f32v(lp.x - local.x, lp.y - local.y, lp.z - local.z);
  const double effective =
      less_ordered(intensity, zero) ? to_f32(intensity * m.f32(kNegativeIntensity)) : intensity;
  const double s = strength<self>(m, delta, effective);
  if (less_ordered(s, one)) return;
  call(m, render_entity_light_debug_lines, light, float(s), Ptr(lp_at));
  const double radius = m.f32(kLightRadius);
  const Vec colour = load_vec(m, light + world_light::kColour);
  for (u32 k = 0; k < 6; ++k) {
    const Vec d = load_vec(m, kLightDirectionTable + 12 * k);
    store_vec(m, p_at, {delta.x + d.x * radius, delta.y + d.y * radius, delta.z + d.z * radius});
    call(m, vec3_normalize_fast, Ptr(p_at));
    const double w = to_f32(dot(d, load_vec(m, p_at)));
    if (less_ordered(w, zero)) continue;
    add_to_entry(m, k, colour, s * w);
  }
}

GUEST_CDECL(0x48d990, render_entity_light_add_spot, void, (Ptr light)) {
  const Ptr e = m.u32(kBackendEntity);
  const double zero = m.f32(kZeroF), one = m.f32(kOneF);
  const double slope = m.f32(light + world_light::kSlope);
  const Vec u = load_vec(m, light + world_light::kDirection), origin = load_vec(m, light + world_light::kOrigin);
  const Vec centre = load_vec(m, kLightPoint);
  Vec position = origin;
  double f = slope;
  if (less_ordered(slope, zero)) {
    const double t = to_f32(dot(origin, u) - dot(centre, u));
    const Vec projected = f32v(centre.x + u.x * t, centre.y + u.y * t, centre.z + u.z * t);
    Vec o = f32v(projected.x - origin.x, projected.y - origin.y, projected.z - origin.z);
    const double oo = to_f32(dot(o, o));
    if (greater_ordered(oo, slope * slope)) {
      const double k = -slope * routines::call_direct(m, self, fast_inverse_sqrt, float(oo));
      o = f32v(o.x * k, o.y * k, o.z * k);
    }
    position = f32v(origin.x + o.x, origin.y + o.y, origin.z + o.z);
    f = kDiscSlope;
  }
  StackBuffer buffers(m, 24);
  const Ptr lp_at = buffers, g_at = Ptr(buffers) + 12;
  const Vec lp = entity_local_point(m, e, position);
  store_vec(m, lp_at, lp);
  const Vec local = load_vec(m, kLightPointLocal);
  const Vec delta = f32v(lp.x - local.x, lp.y - local.y, lp.z - local.z);
  const double s = strength<self>(m, delta, m.f32(light + world_light::kIntensity));
  if (less_ordered(s, one)) return;
  const Vec axis = entity_axes(m, e, u);
  const double h = to_f32(-dot(delta, axis));
  const double radius = m.f32(kLightRadius);
  if (less_ordered(h, -radius)) return;
  const Vec colour = load_vec(m, light + world_light::kColour);
  const double edge_width = m.f32(kMinimumAmbient), edge_slope = m.f32(kSpotEdgeSlope);
  for (u32 k = 0; k < 6; ++k) {
    const Vec d = load_vec(m, kLightDirectionTable + 12 * k);
    const double a = to_f32(-dot(d, axis));
    if (less_ordered(a, zero) || less_ordered(h, zero)) continue;
    store_vec(m, g_at, {delta.x + axis.x * h, delta.y + axis.y * h, delta.z + axis.z * h});
    const double length = to_f32(call(m, vec3_length, Ptr(g_at)));
    const double reach = f * h;
    if (!greater_ordered(reach, length)) continue;
    const double edge = greater_ordered(length, reach - edge_width) ? to_f32(edge_slope * (reach - length)) : one;
    const double v = to_f32((edge * a) * s);
    if (greater_ordered(v, zero)) add_to_entry(m, k, colour, v);
  }
  call(m, render_entity_light_debug_lines, light, float(s), Ptr(lp_at));
}

GUEST_CDECL(0x48d810, render_entity_light_debug_lines, void, (Ptr light, float s, Ptr at)) {
  if (cvar_int(m, cvar::kLightLines) == 0 || less_ordered(s, cvar_float(m, cvar::kLightLines))) return;
  call_gl(m, self, gl_call::glPushMatrix);
  call_gl(m, self, gl_call::glLoadMatrixf, backend::kBackEndModelMatrix);
  routines::call_routine<u32>(m, self, kApplyStateBits, 0x300u);
  call_gl(m, self, gl_call::glDepthRange, 0.0, 0.0);
  call_gl(m, self, gl_call::glDisable, kGlTexture2d);
  StackBuffer buffers(m, 24);
  const Ptr colour = buffers, end = Ptr(buffers) + 12;
  const double brightness = double(m.f32(kDebugLineBrightness)) * s;
  const Vec c = load_vec(m, light + world_light::kColour);
  store_vec(m, colour, {c.x * brightness, c.y * brightness, c.z * brightness});
  const double one = m.f32(kOneF);
  if (greater_ordered(m.f32(colour), one) || greater_ordered(m.f32(colour + 4), one) ||
      greater_ordered(m.f32(colour + 8), one))
    call(m, color_normalize, Ptr(colour), Ptr(colour));
  call_gl(m, self, gl_call::glColor3fv, Ptr(colour));
  call_gl(m, self, gl_call::glBegin, kGlLines);
  call_gl(m, self, gl_call::glVertex3fv, at);
  call_gl(m, self, gl_call::glVertex3fv, kLightPointLocal);
  const Vec lp = load_vec(m, at);
  const double radius = m.f32(kLightRadius);
  for (u32 k = 0; k < 6; ++k) {
    const Vec d = load_vec(m, kLightDirectionTable + 12 * k);
    store_vec(m, end, {lp.x + d.x * radius, lp.y + d.y * radius, lp.z + d.z * radius});
    call_gl(m, self, gl_call::glVertex3fv, at);
    call_gl(m, self, gl_call::glVertex3fv, Ptr(end));
  }
  call_gl(m, self, gl_call::glEnd);
  call_gl(m, self, gl_call::glEnable, kGlTexture2d);
  call_gl(m, self, gl_call::glDepthRange, 0.0, 1.0);
  call_gl(m, self, gl_call::glPopMatrix);
}

}  // namespace engine
