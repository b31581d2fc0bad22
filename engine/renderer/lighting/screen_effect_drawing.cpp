// The screen effects over each view: the sun's layer chain and glare, the
// coronas at marked entities and lights and the effect at marked entities,
// all in normalised screen space, each shown only while it lies in the view,
// within its cone and unhidden.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/lighting/screen_effects.h"
#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr Address kAimPullBack = 0x4d5fe8;  // double
constexpr Address kLineScale = kProjectionFactor;  // one float of the image serves both
constexpr Address kGlareCutOff = 0x4d5fe4;
constexpr Address kDefaultText = kTextZero;
constexpr Address kPositionName = 0x4f37c4;
constexpr u32 kGlProjection = 0x1701, kGlModelView = 0x1700;

constexpr u32 kTraceFraction = 0x08, kTraceEnd = 0x0c, kTraceSurfaceFlags = 0x2c, kTraceSize = 60;

// The quad emitter, reached by address.
template <Address Caller>
struct Quads {
  static void colour(Machine& m, double r, double g, double b, double a) {
    routines::call_dispatched(m, Caller, render_quad_set_colour, to_f32(r), to_f32(g), to_f32(b), to_f32(a));
  }
  static void start(Machine& m, Ptr shader) { routines::call_dispatched(m, Caller, render_quad_batch_start, shader, 0); }
  static void texcoord(Machine& m, float s, float t) {
    routines::call_dispatched(m, Caller, render_quad_set_texcoord, s, t);
  }
  static void vertex(Machine& m, double x, double y) {
    routines::call_dispatched(m, Caller, render_quad_vertex2, to_f32(x), to_f32(y));
  }
  static void end(Machine& m) { routines::call_dispatched(m, Caller, render_quad_batch_end); }
  // The textured square of half-size s around (cx, cy).
  static void square(Machine& m, double cx, double cy, double s) {
    const float x0 = to_f32(cx - s), x1 = to_f32(cx + s), y0 = to_f32(cy - s), y1 = to_f32(cy + s);
    texcoord(m, 0, 0);
    vertex(m, x0, y1);
    texcoord(m, 1, 0);
    vertex(m, x1, y1);
    texcoord(m, 0, 1);
    vertex(m, x0, y0);
    texcoord(m, 1, 1);
    vertex(m, x1, y0);
  }
};

// Whether the line from the eye to the effect's far point lets it show.
template <Address Caller>
bool unhidden(Machine& m, Ptr object) {
  StackBuffer result(m, kTraceSize);
  trace_world(m, Caller, result, backend::kBackEndView, object + effect::kFarPoint);
  if (m.u8(object + effect::kSky) != 0) return (m.u32(result + kTraceSurfaceFlags) & 4) != 0;
  return double(m.f32(result + kTraceFraction)) == double(m.f32(kOneF));
}

// The cosine between the viewing direction and the direction to the effect.
template <Address Caller>
float cosine_to(Machine& m, Ptr object) {
  StackBuffer u(m, 12);
  const Vec eye = load_vec(m, backend::kBackEndView), at = load_vec(m, object + effect::kPosition);
  store_vec(m, u, {at.x - eye.x, at.y - eye.y, at.z - eye.z});
  routines::call_direct(m, Caller, vec3_normalize_fast, Ptr(u));
  const Vec d = load_vec(m, u), view = load_vec(m, backend::kBackEndViewAxes);
  return to_f32((d.x * view.x + d.y * view.y) + d.z * view.z);
}

void take_colour(Machine& m, Ptr object, double r, double g, double b) {
  m.set_f32(object + effect::kColour, to_f32(r));
  m.set_f32(object + effect::kColour + 4, to_f32(g));
  m.set_f32(object + effect::kColour + 8, to_f32(b));
}

}  // namespace

GUEST_THISCALL(0x48af10, render_screen_effect_place, void, (Ptr object, Ptr at)) {
  const Vec p = load_vec(m, at);
  if (m.u8(object + effect::kSky) == 0) {
    store_vec(m, object + effect::kPosition, p);
    store_vec(m, object + effect::kFarPoint, p);
    return;
  }
  StackBuffer buffers(m, 24);
  const Ptr d = buffers, turned = Ptr(buffers) + 12;
  const Vec sky = load_vec(m, kSkyViewOrigin);
  store_vec(m, d, {p.x - sky.x, p.y - sky.y, p.z - sky.z});
  call(m, matrix3_multiply_vec3, d, kSkyViewAxis, turned);
  const Vec origin = load_vec(m, kSceneViewOrigin), t = load_vec(m, turned);
  store_vec(m, object + effect::kPosition, {t.x + origin.x, t.y + origin.y, t.z + origin.z});
  call(m, vec3_normalize, d);
  const Vec u = load_vec(m, d);
  const double far = m.f32(kFarDistance);
  store_vec(m, object + effect::kFarPoint, {origin.x + far * u.x, origin.y + far * u.y, origin.z + far * u.z});
}

GUEST_THISCALL(0x48b030, render_screen_effect_project, u32, (Ptr object)) {
  const Vec p = load_vec(m, object + effect::kPosition);
  const double point[4] = {p.x, p.y, p.z, 1.0};
  double eye[4], clip[4];
  for (u32 i = 0; i < 4; ++i) {
    double sum = 0;
    for (u32 j = 0; j < 4; ++j) sum += double(m.f32(kViewWorldMatrix + 4 * (4 * j + i))) * point[j];
    eye[i] = to_f32(sum);
  }
  for (u32 i = 0; i < 4; ++i) {
    double sum = 0;
    for (u32 j = 0; j < 4; ++j) sum += double(m.f32(kViewProjectionMatrix + 4 * (4 * j + i))) * eye[j];
    clip[i] = to_f32(sum);
  }
  u32 inside = 1;
  for (u32 i = 0; i < 3; ++i)
    if (!(-clip[3] < clip[i] && clip[i] < clip[3])) inside = 0;
  m.set_f32(object + effect::kScreenX, to_f32(clip[0] / clip[3]));
  m.set_f32(object + effect::kScreenY, to_f32(clip[1] / clip[3]));
  return inside;
}

GUEST_THISCALL(0x48b160, render_screen_effect_draw_layers, void, (Ptr object)) {
  using Q = Quads<self>;
  if ((call(m, render_screen_effect_project, object) & 0xff) == 0) return;
  const float cosine = cosine_to<self>(m, object);
  m.set_f32(object + effect::kCos, cosine);
  const double cone = m.f32(object + effect::kCone);
  if (!greater_ordered(cosine, cone)) return;
  if (!unhidden<self>(m, object)) return;
  const double f = to_f32((cosine - cone) / (double(m.f32(kOneF)) - cone));
  const double sx = m.f32(object + effect::kScreenX), sy = m.f32(object + effect::kScreenY);
  const double lx = to_f32(sx * m.f32(kLineScale)), ly = to_f32(sy * m.f32(kLineScale));
  const i32 layers = m.i32(object + effect::kLayerCount);
  for (i32 k = 0; k < layers && u32(k) < effect::kMaxLayers; ++k) {
    const Ptr layer = object + effect::kLayers + effect::kLayerSize * u32(k);
    const double position = m.f32(layer + effect::kLayerPosition);
    const double cx = to_f32(sx + position * lx), cy = to_f32(sy + position * ly);
    Q::colour(m, m.f32(object + effect::kColour), m.f32(object + effect::kColour + 4),
              m.f32(object + effect::kColour + 8),
              f * m.f32(object + effect::kColour + 12) * m.f32(layer + effect::kLayerAlpha));
    Q::start(m, m.u32(layer + effect::kLayerShader));
    Q::square(m, cx, cy, m.f32(layer + effect::kLayerHalfSize));
    Q::end(m);
  }
  m.set_i32(object + effect::kGlareActive, 1);
  m.set_i32(object + effect::kGlareBase, m.i32(kBackendTimeMs));
  m.set_f32(object + effect::kGlareIntensity, to_f32(double(m.f32(object + effect::kGlareStrength)) * f * f * f * f));
}

GUEST_THISCALL(0x48b3c0, render_screen_effect_draw_corona, void, (Ptr object)) {
  using Q = Quads<self>;
  const double size = cvar_float(m, cvar::kCoronaSize);
  call(m, render_screen_effect_draw_layers, object);
  if (!unhidden<self>(m, object)) return;
  const float cosine = cosine_to<self>(m, object);
  m.set_f32(object + effect::kCos, cosine);
  if (!greater_ordered(cosine, m.f32(kZeroF))) return;
  Q::colour(m, m.f32(object + effect::kColour), m.f32(object + effect::kColour + 4),
            m.f32(object + effect::kColour + 8), m.f32(object + effect::kColour + 12));
  Q::start(m, m.u32(object + effect::kCoronaShader));
  Q::square(m, m.f32(object + effect::kScreenX), m.f32(object + effect::kScreenY), size);
  Q::end(m);
}

GUEST_THISCALL(0x48b5a0, render_screen_effect_draw_glare, void, (Ptr object)) {
  using Q = Quads<self>;
  if (m.u32(object + effect::kGlareShader) == 0 || m.i32(object + effect::kGlareActive) == 0) return;
  const i32 elapsed = m.i32(kBackendTimeMs) - m.i32(object + effect::kGlareBase);
  const i32 fade = m.i32(object + effect::kGlareFade);
  if (elapsed > fade) {
    m.set_i32(object + effect::kGlareActive, 0);
    return;
  }
  const double a = double(m.f32(object + effect::kGlareIntensity)) * double(fade - elapsed) / double(fade);
  if (!greater_ordered(a, m.f32(kGlareCutOff))) {
    m.set_i32(object + effect::kGlareActive, 0);
    return;
  }
  Q::colour(m, 1, 1, 1, a);
  Q::start(m, m.u32(object + effect::kGlareShader));
  Q::vertex(m, -1, -1);
  Q::vertex(m, 1, -1);
  Q::vertex(m, -1, 1);
  Q::vertex(m, 1, 1);
  Q::end(m);
}

GUEST_CDECL(0x48bb20, render_draw_screen_effects, void, ()) {
  const Ptr sun = effect::kSun;
  if (m.i32(sun + effect::kLayerCount) == 0 || m.u32(kSpecialViewActive) != 0 || m.i32(sun + effect::kLoaded) == 0)
    return;
  routines::call_routine<u32>(m, self, routine::kWorldOrientation);

  const Vec eye = load_vec(m, backend::kBackEndView), view = load_vec(m, backend::kBackEndViewAxes);
  const bool aiming = cvar_int(m, cvar::kEffectAim) != 0;
  if (aiming) {
    StackBuffer buffers(m, 12 + kTraceSize);
    const Ptr end = buffers, result = Ptr(buffers) + 12;
    const double far = m.f32(kFarDistance);
    store_vec(m, end, {eye.x + far * view.x, eye.y + far * view.y, eye.z + far * view.z});
    trace_world(m, self, result, backend::kBackEndView, end);
    const Vec hit = load_vec(m, result + kTraceEnd);
    const double back = m.f64(kAimPullBack);
    const float px = to_f32(hit.x - back * view.x), py = to_f32(hit.y - back * view.y), pz = to_f32(hit.z - back * view.z);
    const Ptr text = call(m, string_format_rotating, kThreeNumbers, double(px), double(py), double(pz));
    call_service<u32>(m, self, kCvarStoreText, kPositionName, text);
  }

  call_gl(m, self, gl_call::glPushMatrix);
  call_gl(m, self, gl_call::glLoadIdentity);
  call_gl(m, self, gl_call::glMatrixMode, kGlProjection);
  call_gl(m, self, gl_call::glPushMatrix);
  call_gl(m, self, gl_call::glLoadIdentity);
  call_gl(m, self, gl_call::glOrtho, -1.0, 1.0, -1.0, 1.0, -99999.0, 99999.0);

  const Ptr position_text = cvar_string(m, cvar::kEffectPosition);
  if (call(m, string_icompare, position_text, kDefaultText) != 0) {
    m.set_u8(sun + effect::kSky, cvar_int(m, cvar::kEffectSky) != 0 ? 1 : 0);
    StackBuffer at(m, 12);
    for (u32 i = 0; i < 3; ++i) m.set_f32(at + 4 * i, 0.0f);
    call(m, crt_sscanf, position_text, kThreeNumbers, Ptr(at), Ptr(at) + 4, Ptr(at) + 8);
    call(m, render_screen_effect_place, sun, Ptr(at));
    call(m, render_screen_effect_draw_layers, sun);
  } else if (m.u8(effect::kMapPositionSet) != 0) {
    call(m, render_screen_effect_place, sun, effect::kMapPosition);
    call(m, render_screen_effect_draw_layers, sun);
  }

  m.set_u32(backend::batch::kInScreenEffect, 1);
  const i32 entities = m.i32(kBackendEntityCount);
  const Ptr first_entity = m.u32(kBackendEntities);
  const double byte_scale = m.f32(kInverseByteScaleF);
  for (i32 i = 0; i < entities; ++i) {
    const Ptr e = first_entity + entity::kSize * u32(i);
    const u32 flags = m.u32(e + entity::kFlags);
    if ((flags & entity::kFlagSkyView) != 0) continue;
    const double r = m.u8(e + entity::kColour) * byte_scale, g = m.u8(e + entity::kColour + 1) * byte_scale,
                 b = m.u8(e + entity::kColour + 2) * byte_scale;
    if ((flags & entity::kFlagCorona) != 0) {
      m.set_u8(effect::kCorona + effect::kSky, 0);
      call(m, render_screen_effect_place, effect::kCorona, e + entity::kOrigin);
      take_colour(m, effect::kCorona, r, g, b);
      call(m, render_screen_effect_draw_corona, effect::kCorona);
    }
    if ((flags & entity::kFlagScreenEffect) != 0) {
      m.set_u8(effect::kEntity + effect::kSky, 0);
      call(m, render_screen_effect_place, effect::kEntity, e + entity::kOrigin);
      take_colour(m, effect::kEntity, r, g, b);
      call(m, render_screen_effect_draw_layers, effect::kEntity);
    }
  }
  const i32 lights = m.i32(backend::kLightCount);
  const Ptr first_light = m.u32(kBackendLights);
  for (i32 i = 0; i < lights; ++i) {
    const Ptr light = first_light + scene_light::kSize * u32(i);
    if ((m.u8(light + scene_light::kFlags) & 3) == 0) continue;
    m.set_u8(effect::kCorona + effect::kSky, 0);
    call(m, render_screen_effect_place, effect::kCorona, light + scene_light::kOrigin);
    const Vec c = load_vec(m, light + scene_light::kColour);
    take_colour(m, effect::kCorona, c.x, c.y, c.z);
    call(m, render_screen_effect_draw_corona, effect::kCorona);
  }
  if (!aiming) call(m, render_screen_effect_draw_glare, sun);

  m.set_u32(backend::batch::kInScreenEffect, 0);
  call_gl(m, self, gl_call::glPopMatrix);
  call_gl(m, self, gl_call::glMatrixMode, kGlModelView);
  call_gl(m, self, gl_call::glPopMatrix);
}

}  // namespace engine
