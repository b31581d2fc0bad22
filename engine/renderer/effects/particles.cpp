// Particles of effect layers: their timed emission with values drawn from
// the layer's ranges, their set-up, and their motion, wander, sway and
// colour by age.
#include <cmath>

#include "engine/renderer/effects/effect_lists.h"

namespace engine {

using namespace renderer::effects;
using Layer = EffectLayer;
using Particle = EffectParticle;

namespace {

constexpr i32 kRandCentre = 16383;

// (cos a, -sin a) of `degrees` turned by a random spread of full width `spread`.
void spread_direction(Machine& m, Address caller, double degrees, double spread, double out[2]) {
  const double angle = (degrees + spread * (double(draw(m, caller) - kRandCentre) * m.f32(kRandScale))) * m.f64(kDegrees);
  out[0] = std::cos(angle);
  out[1] = -std::sin(angle);
}

}  // namespace

GUEST_THISCALL(0x47ec50, render_effect_layer_emit, void, (Ptr layer, float now)) {
  const float interval = to_f32(between(m, self, get(m, layer, Layer::interval_min), get(m, layer, Layer::interval_max)));
  float elapsed = to_f32(double(now) - get(m, layer, Layer::last_emit_time));
  // A negative interval would never be used up; it counts as none.
  if (!greater_ordered(interval, m.f32(kZeroF))) {
    set(m, layer, Layer::last_emit_time, now);
    return;
  }
  for (u32 emitted = 0; greater_ordered(elapsed, interval) && emitted < kEmissionLimit; ++emitted) {
    const float life = to_f32(between(m, self, get(m, layer, Layer::life_min), get(m, layer, Layer::life_max)));
    const float death = to_f32(double(now) + life);
    const float amplitude = to_f32(between(m, self, get(m, layer, Layer::sway_min), get(m, layer, Layer::sway_max)));
    const float extra = to_f32(between(m, self, get(m, layer, Layer::extra_min), get(m, layer, Layer::extra_max)));
    double direction[2];
    spread_direction(m, self, get(m, layer, Layer::accel_angle), get(m, layer, Layer::accel_spread), direction);
    const double magnitude = between(m, self, get(m, layer, Layer::accel_min), get(m, layer, Layer::accel_max));
    float accel[3];
    accel[0] = to_f32(direction[0] * magnitude + get(m, layer, Layer::accel_bias, 0));
    accel[1] = to_f32(direction[1] * magnitude + get(m, layer, Layer::accel_bias, 1));
    accel[2] = to_f32(0.0 * magnitude + get(m, layer, Layer::accel_bias, 2));
    spread_direction(m, self, get(m, layer, Layer::velocity_angle), get(m, layer, Layer::velocity_spread), direction);
    const double speed = between(m, self, get(m, layer, Layer::speed_min), get(m, layer, Layer::speed_max));
    const float velocity[2] = {to_f32(direction[0] * speed), to_f32(direction[1] * speed)};

    const Ptr particle = call(m, crt_operator_new, Particle::size);
    auto origin = [&](u32 k) { return get(m, layer, Layer::origin, k); };
    call(m, render_effect_particle_init, particle, origin(0), origin(1), origin(2), velocity[0], velocity[1], 0.0f,
         accel[0], accel[1], accel[2], get(m, layer, Layer::start_colour), get(m, layer, Layer::end_colour), extra,
         get(m, layer, Layer::sway), amplitude, now, death, get(m, layer, Layer::speed_max), origin(0), origin(1),
         origin(2), get(m, layer, Layer::wander), get(m, layer, Layer::wander_chance), get(m, layer, Layer::home_step));
    list_append(m, self, Layer::particles.at(layer), particle);
    elapsed = to_f32(double(elapsed) - interval);
    set(m, layer, Layer::last_emit_time, now);
  }
}

GUEST_THISCALL(0x47e670, render_effect_particle_init, Ptr,
               (Ptr p, float sx, float sy, float sz, float vx, float vy, float vz, float ax, float ay, float az,
                u32 start_colour, u32 end_colour, float extra, i32 sway, float amplitude, float birth, float death,
                float wander_speed, float hx, float hy, float hz, i32 wander, i32 wander_chance, i32 home_step)) {
  const float start[3] = {sx, sy, sz}, velocity[3] = {vx, vy, vz}, accel[3] = {ax, ay, az}, home[3] = {hx, hy, hz};
  for (u32 k = 0; k < 3; ++k) {
    set(m, p, Particle::drawn_position, start[k], k);
    set(m, p, Particle::position, start[k], k);
    set(m, p, Particle::velocity, velocity[k], k);
    set(m, p, Particle::acceleration, accel[k], k);
    set(m, p, Particle::home, home[k], k);
    set(m, p, Particle::sway_axis, 0.0f, k);
  }
  set(m, p, Particle::colour, start_colour);
  set(m, p, Particle::start_colour, start_colour);
  set(m, p, Particle::end_colour, end_colour);
  set(m, p, Particle::extra, extra);
  set(m, p, Particle::sway, sway);
  set(m, p, Particle::sway_amplitude, amplitude);
  set(m, p, Particle::wander, wander);
  set(m, p, Particle::wander_chance, wander_chance);
  set(m, p, Particle::home_step, home_step);
  set(m, p, Particle::wander_speed, wander_speed);
  set(m, p, Particle::birth_time, birth);
  set(m, p, Particle::death_time, death);

  set(m, p, Particle::sway_offset, to_f32(-double(amplitude) + 2.0 * amplitude * unit(m, self)));
  set(m, p, Particle::lifetime, to_f32(double(death) - birth));
  const double length = std::sqrt(double(vz) * vz + double(vy) * vy + double(vx) * vx);
  double nx = vx, ny = vy;
  if (!equal_or_unordered(length, m.f32(kZeroF))) {
    const double scale = m.f32(kOneF) / length;
    nx = vx * scale, ny = vy * scale;
  }
  const double t = m.f64(kSwayTurn);
  set(m, p, Particle::sway_axis, to_f32(nx * std::cos(t) - ny * std::sin(t)), 0);
  set(m, p, Particle::sway_axis, to_f32(nx * std::sin(t) + ny * std::cos(t)), 1);
  for (u32 k = 0; k < 3; ++k) {
    const i32 from = i32((start_colour >> (8 * k)) & 255), to = i32((end_colour >> (8 * k)) & 255);
    set(m, p, Particle::start_rgb, from, k);
    set(m, p, Particle::end_rgb, to, k);
    set(m, p, Particle::colour_delta, to - from, k);
  }
  return p;
}

GUEST_THISCALL(0x47e8d0, render_effect_particle_step, void, (Ptr p, float now)) {
  const double dt = double(m.i32(kFrameMs)) * m.f32(kMsToSecondsF);
  const double q = m.f32(kHalfStep) * dt * dt;
  if (get(m, p, Particle::wander) != 0) {
    const i32 roll = draw(m, self), chance = get(m, p, Particle::wander_chance);
    // A chance of 0 never re-rolls (the remainder would divide by zero).
    if (chance != 0 && roll % chance == 0) {
      const double speed = get(m, p, Particle::wander_speed), h = m.f64(kCentre);
      for (u32 k = 0; k < 3; ++k) {
        const double r = unit(m, self);
        set(m, p, Particle::velocity, to_f32(speed * ((r - h) + (r - h))), k);
      }
    }
    const double step = double(get(m, p, Particle::home_step));
    for (u32 k = 0; k < 3; ++k) {
      const double v = get(m, p, Particle::velocity, k);
      const bool below = less_ordered(get(m, p, Particle::drawn_position, k), get(m, p, Particle::home, k));
      set(m, p, Particle::velocity, to_f32(below ? v + step : v - step), k);
    }
  }
  for (u32 k = 0; k < 3; ++k) {
    const double a = get(m, p, Particle::acceleration, k), v = get(m, p, Particle::velocity, k);
    const float drawn = to_f32((double(get(m, p, Particle::position, k)) + v * dt) + a * q);
    set(m, p, Particle::drawn_position, drawn, k);
    set(m, p, Particle::velocity, to_f32(v + a * dt), k);
    set(m, p, Particle::position, drawn, k);
  }
  if (get(m, p, Particle::sway) != 0) {
    const double offset = get(m, p, Particle::sway_offset);
    const double w = std::sin(offset + now) * (double(get(m, p, Particle::sway_amplitude)) + offset);
    for (u32 k = 0; k < 3; ++k)
      set(m, p, Particle::drawn_position,
          to_f32(double(get(m, p, Particle::drawn_position, k)) + double(get(m, p, Particle::sway_axis, k)) * w), k);
  }
  const double f = m.f32(kOneF) - (double(get(m, p, Particle::death_time)) - now) / get(m, p, Particle::lifetime);
  i32 channel[3];
  for (i32 k = 2; k >= 0; --k)
    channel[k] = ftol(double(get(m, p, Particle::start_rgb, u32(k))) +
                      double(get(m, p, Particle::colour_delta, u32(k))) * f);
  set(m, p, Particle::colour, (u32(channel[2]) << 16) | (u32(channel[1] & 255) << 8) | u32(channel[0] & 255));
}

}  // namespace engine
