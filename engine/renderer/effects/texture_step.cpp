// One effect step: every registered texture's layers draw their bolts, emit
// or light their origin, their particles move and are plotted or freed;
// then each texture is filtered and uploaded again.
#include <cmath>

#include "engine/renderer/effects/effect_lists.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::effects;
using Texture = EffectTexture;
using Layer = EffectLayer;
using Particle = EffectParticle;

namespace {

constexpr i32 kRandCentre = 16383;
constexpr u32 kGlTexture2d = 0x0de1, kGlRgba = 0x1908, kGlUnsignedByte = 0x1401;

// Removes element `index` (1-based) of the list, keeping the order of the rest.
void list_remove(Machine& m, Address caller, Ptr list, i32 index) {
  const Ptr data = get(m, list, PointerList::data);
  if (data == 0) return renderer_print(m, caller, 3, kListRemoveEmptyText);
  const i32 count = get(m, list, PointerList::count);
  if (index < 1 || index > count) renderer_error(m, caller, kErrorDrop, kListRemoveRangeText);
  for (i32 i = index; i < count; ++i) m.set_u32(data + 4 * u32(i - 1), m.u32(data + 4 * u32(i)));
  set(m, list, PointerList::count, count - 1);
}

void bolt_step(Machine& m, Address caller, Ptr texture, Ptr layer) {
  const double low = get(m, layer, Layer::bolt_min), high = get(m, layer, Layer::bolt_max);
  if (ftol(between(m, caller, low, high)) == 0) return;
  const double angle = get(m, layer, Layer::velocity_angle) +
                       get(m, layer, Layer::velocity_spread) * (double(draw(m, caller) - kRandCentre) * m.f32(kRandScale));
  StackBuffer a(m, 12);
  routines::call_direct(m, caller, render_angle_to_direction, Ptr(a), to_f32(angle));
  const float speed = to_f32(between(m, caller, get(m, layer, Layer::speed_min), get(m, layer, Layer::speed_max)));
  routines::call_direct(m, caller, render_vec3_scale_in_place, Ptr(a), speed);
  float b[3] = {m.f32(a), m.f32(a + 4), m.f32(a + 8)};
  const double length = routines::call_direct(m, caller, render_vec3_length, Ptr(a));
  if (!equal_or_unordered(length, m.f32(kZeroF))) {
    const double scale = m.f32(kOneF) / length;
    for (float& v : b) v = to_f32(v * scale);
  }
  const i32 steps = ftol(between(m, caller, low, high));
  float end[3];
  for (u32 k = 0; k < 3; ++k) end[k] = to_f32(double(get(m, layer, Layer::origin, k)) + double(b[k]) * steps);
  routines::call_direct(m, caller, render_effect_bolt_subdivide, texture, get(m, layer, Layer::origin, 0),
                        get(m, layer, Layer::origin, 1), get(m, layer, Layer::origin, 2), end[0], end[1], end[2],
                        get(m, layer, Layer::start_colour), get(m, layer, Layer::bolt_scale), 0,
                        get(m, layer, Layer::bolt_depth));
}

}  // namespace

GUEST_THISCALL(0x47fff0, render_vec3_scale_in_place, Ptr, (Ptr v, float scale)) {
  for (u32 k = 0; k < 3; ++k) m.set_f32(v + 4 * k, to_f32(double(m.f32(v + 4 * k)) * scale));
  return v;
}

GUEST_THISCALL(0x480020, render_vec3_length, double, (Ptr v)) {
  const double x = m.f32(v), y = m.f32(v + 4), z = m.f32(v + 8);
  return std::sqrt((x * x + y * y) + z * z);
}

GUEST_STDCALL(0x4804a0, render_angle_to_direction, Ptr, (Ptr out, float degrees)) {
  const double a = double(degrees) * m.f64(kDegrees);
  m.set_f32(out, to_f32(std::cos(a)));
  m.set_f32(out + 4, to_f32(-std::sin(a)));
  m.set_f32(out + 8, 0.0f);
  return out;
}

GUEST_THISCALL(0x47fb50, render_effect_texture_step, void, (Ptr texture)) {
  const float now = to_f32(double(m.i32(kSceneTimeMs)) * m.f32(kMsToSecondsF));
  const i32 width = get(m, texture, Texture::width), height = get(m, texture, Texture::height);
  const Ptr pixels = get(m, texture, Texture::pixels);
  auto plot = [&](i32 x, i32 y, u32 colour) { m.set_u32(pixels + 4 * u32(y * width + x), colour); };
  const Ptr layers = Texture::layers.at(texture);
  const i32 n = get(m, layers, PointerList::count);
  for (i32 i = 1; i <= n; ++i) {
    const Ptr layer = list_get(m, self, layers, i);
    if (get(m, layer, Layer::halt) != 0) return;
    if (get(m, layer, Layer::bolt) != 0) {
      bolt_step(m, self, texture, layer);
    } else if (get(m, layer, Layer::timed) != 0) {
      call(m, render_effect_layer_emit, layer, now);
    } else {
      // An origin outside the picture has no pixel to light.
      const i32 x = ftol(get(m, layer, Layer::origin, 0)), y = ftol(get(m, layer, Layer::origin, 1));
      if (x >= 0 && x < width && y >= 0 && y < height) plot(x, y, get(m, layer, Layer::start_colour));
    }
    const Ptr particles = Layer::particles.at(layer);
    for (i32 j = get(m, particles, PointerList::count); j >= 1; --j) {
      const Ptr p = list_get(m, self, particles, j);
      call(m, render_effect_particle_step, p, now);
      const double x = get(m, p, Particle::drawn_position, 0), y = get(m, p, Particle::drawn_position, 1);
      const double zero = m.f32(kZeroF);
      const bool leaves = x >= double(width) || x < zero || y >= double(height) || y < zero ||
                          double(get(m, p, Particle::death_time)) < now;
      if (leaves) {
        call(m, crt_operator_delete, p);
        list_remove(m, self, particles, j);
      } else {
        plot(ftol(x), ftol(y), get(m, p, Particle::colour));
      }
    }
  }
}

// The loop of the effect step behind export slot 44, entered from its
// first half with the caller's stack as it was.
GUEST_CDECL(0x480050, render_effect_step_textures, void, (i32)) {
  const i32 now = m.i32(kSceneTimeMs);
  m.set_i32(kFrameMs, now - m.i32(kLastMs));
  m.set_i32(kLastMs, now);
  const i32 n = get(m, kRegistry, PointerList::count);
  for (i32 i = 1; i <= n; ++i) {
    const Ptr texture = list_get(m, self, kRegistry, i);
    call(m, render_effect_texture_step, texture);
    call(m, render_effect_texture_filter, texture);
    routines::call_routine(m, self, kBindTexture, get(m, texture, Texture::image));
    call_gl(m, self, gl_call::glTexImage2D, kGlTexture2d, 0, 3, get(m, texture, Texture::width),
            get(m, texture, Texture::height), 0, kGlRgba, kGlUnsignedByte, get(m, texture, Texture::pixels));
  }
}

}  // namespace engine
