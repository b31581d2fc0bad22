// Timed emission, particle set-up and the particle step, with the worked
// values of their timing, motion and colour.
#include "effects_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::effects;
using Layer = EffectLayer;
using Particle = EffectParticle;

class ParticleTest : public EffectsFixture {
 protected:
  Ptr timed_layer(float interval) {
    const Ptr l = layer();
    set(m, l, Layer::interval_min, interval);
    set(m, l, Layer::interval_max, interval);
    set(m, l, Layer::life_min, 1.0f);
    set(m, l, Layer::life_max, 1.0f);
    return l;
  }
  i32 particles(Ptr l) const { return m.i32(l + 0x9c + 4); }
  Ptr particle(Ptr l, u32 i) const { return m.u32(m.u32(l + 0x9c) + 4 * i); }
  Ptr make_particle(std::array<float, 3> velocity, u32 start, u32 end, float birth, float death) {
    const Ptr p = scratch(Particle::size);
    invoke(render_effect_particle_init, p, 1.0f, 2.0f, 0.0f, velocity[0], velocity[1], velocity[2], 0.0f, 0.0f, 0.0f,
           start, end, 0.0f, 0, 0.0f, birth, death, 0.0f, 1.0f, 2.0f, 0.0f, 0, 0, 0);
    return p;
  }
};

TEST_F(ParticleTest, EmissionCountsWholeIntervalsStrictly) {
  const struct {
    const char* what;
    std::vector<float> calls;  // times of successive calls, from a last emission at 0
    std::vector<i32> counts;   // particles after each call
    std::vector<float> last;   // last emission time after each call
  } cases[] = {
      {"0.625 s gives two", {0.625f}, {2}, {0.625f}},
      {"exactly 0.5 s gives one", {0.5f}, {1}, {0.5f}},
      {"steps of 0.125 s wait for more than the interval", {0.125f, 0.25f, 0.375f}, {0, 0, 1}, {0, 0, 0.375f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr l = timed_layer(0.25f);
    for (u32 i = 0; i < c.calls.size(); ++i) {
      invoke(render_effect_layer_emit, l, c.calls[i]);
      EXPECT_EQ(particles(l), c.counts[i]) << i;
      EXPECT_EQ(get(m, l, Layer::last_emit_time), c.last[i]) << i;
    }
  }
}

TEST_F(ParticleTest, AnIntervalOfZeroOrBelowOnlyMovesTheClock) {
  for (float interval : {0.0f, -0.25f}) {
    const Ptr l = timed_layer(interval);
    invoke(render_effect_layer_emit, l, 10.0f);
    EXPECT_EQ(particles(l), 0) << interval;
    EXPECT_EQ(get(m, l, Layer::last_emit_time), 10.0f) << interval;
  }
}

TEST_F(ParticleTest, ATinyIntervalAfterALongPauseEmitsABoundedNumber) {
  const Ptr l = timed_layer(1e-6f);
  invoke(render_effect_layer_emit, l, 1000.0f);
  EXPECT_EQ(particles(l), i32(kEmissionLimit));
}

TEST_F(ParticleTest, EmittedValuesComeFromTheDrawsInTheirOrder) {
  const Ptr l = layer();
  set(m, l, Layer::interval_min, 0.5f);
  set(m, l, Layer::interval_max, 0.5f);
  set(m, l, Layer::life_min, 1.0f);
  set(m, l, Layer::life_max, 3.0f);
  set(m, l, Layer::sway_min, 0.0f);
  set(m, l, Layer::sway_max, 8.0f);
  set(m, l, Layer::extra_min, 0.0f);
  set(m, l, Layer::extra_max, 100.0f);
  set(m, l, Layer::accel_angle, 90.0f);
  set(m, l, Layer::accel_spread, 0.0f);
  set(m, l, Layer::accel_min, 2.0f);
  set(m, l, Layer::accel_max, 2.0f);
  set(m, l, Layer::accel_bias, 0.5f, 2);
  set(m, l, Layer::velocity_angle, 0.0f);
  set(m, l, Layer::velocity_spread, 0.0f);
  set(m, l, Layer::speed_min, 0.0f);
  set(m, l, Layer::speed_max, 10.0f);
  set(m, l, Layer::origin, 4.0f, 0);
  set(m, l, Layer::origin, 5.0f, 1);
  set(m, l, Layer::start_colour, 0x0000ffu);
  set(m, l, Layer::end_colour, 0xff0000u);
  set(m, l, Layer::wander, 1);
  set(m, l, Layer::wander_chance, 9);
  set(m, l, Layer::home_step, 3);
  set(m, l, Layer::last_emit_time, 1.25f);
  seed(77);
  invoke(render_effect_layer_emit, l, 2.0f);
  ASSERT_EQ(particles(l), 1);
  const Ptr p = particle(l, 0);
  // Interval, life, sway amplitude, extra, acceleration angle and
  // magnitude, velocity angle, speed, then the sway offset.
  next_rand();
  const double life = 1.0 + 2.0 * next_unit(), amplitude = 8.0 * next_unit(), extra = 100.0 * next_unit();
  next_rand(), next_rand(), next_rand();
  const double speed = 10.0 * next_unit();
  const double offset = -amplitude + 2.0 * amplitude * next_unit();
  EXPECT_EQ(get(m, p, Particle::birth_time), 2.0f);
  EXPECT_EQ(get(m, p, Particle::death_time), float(2.0 + float(life)));
  EXPECT_EQ(get(m, p, Particle::sway_amplitude), float(amplitude));
  EXPECT_EQ(get(m, p, Particle::extra), float(extra));
  EXPECT_EQ(get(m, p, Particle::sway_offset), float(offset));
  // 90 degrees points toward smaller rows.
  EXPECT_NEAR(get(m, p, Particle::acceleration, 0), 0.0f, 1e-6);
  EXPECT_EQ(get(m, p, Particle::acceleration, 1), -2.0f);
  EXPECT_EQ(get(m, p, Particle::acceleration, 2), 0.5f);
  EXPECT_EQ(get(m, p, Particle::velocity, 0), float(speed));
  EXPECT_EQ(get(m, p, Particle::velocity, 2), 0.0f);
  EXPECT_EQ(get(m, p, Particle::position, 0), 4.0f);
  EXPECT_EQ(get(m, p, Particle::home, 1), 5.0f);
  EXPECT_EQ(get(m, p, Particle::wander_speed), 10.0f);
  EXPECT_EQ(get(m, p, Particle::wander_chance), 9);
  EXPECT_EQ(get(m, p, Particle::home_step), 3);
  EXPECT_EQ(get(m, p, Particle::colour_delta, 0), -255);
  EXPECT_EQ(get(m, p, Particle::colour_delta, 1), 0);
  EXPECT_EQ(get(m, p, Particle::colour_delta, 2), 255);
  EXPECT_EQ(get(m, p, Particle::lifetime), float(float(2.0 + float(life)) - 2.0));
  // The sway axis is the unit direction turned a quarter turn.
  EXPECT_NEAR(get(m, p, Particle::sway_axis, 0), 0.0f, 1e-6);
  EXPECT_NEAR(get(m, p, Particle::sway_axis, 1), 1.0f, 1e-6);
}

TEST_F(ParticleTest, AStillParticleHasNoSwayAxis) {
  const Ptr p = make_particle({0, 0, 0}, 0, 0, 0, 1);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(get(m, p, Particle::sway_axis, k), 0.0f);
}

TEST_F(ParticleTest, StepMovesByTheFrameTimeAndBlendsTheColourByAge) {
  const struct {
    const char* what;
    i32 frame_ms;
    float now;
    std::array<float, 3> drawn, velocity;
    u32 colour;
  } cases[] = {
      {"no time passed", 0, 1.0f, {1, 2, 0}, {10, 0, 0}, 0x00000000},
      {"half a second", 500, 2.0f, {6, 4, 0}, {10, 8, 0}, 0x0000007f},
      {"at its death", 500, 3.0f, {6, 4, 0}, {10, 8, 0}, 0x000000ff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr p = make_particle({10, 0, 0}, 0x000000, 0x0000ff, 1.0f, 3.0f);
    set(m, p, Particle::acceleration, 16.0f, 1);
    m.set_i32(kFrameMs, c.frame_ms);
    invoke(render_effect_particle_step, p, c.now);
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(get(m, p, Particle::drawn_position, k), c.drawn[k]) << k;
      EXPECT_EQ(get(m, p, Particle::position, k), c.drawn[k]) << k;
      EXPECT_EQ(get(m, p, Particle::velocity, k), c.velocity[k]) << k;
    }
    EXPECT_EQ(get(m, p, Particle::colour), c.colour);
  }
}

TEST_F(ParticleTest, WanderingParticlesReRollAndHomeOnEveryAxis) {
  m.set_i32(kFrameMs, 0);
  const Ptr p = make_particle({7, 7, 7}, 0, 0, 0, 1);
  for (u32 k = 0; k < 3; ++k) set(m, p, Particle::drawn_position, 5.0f, k);
  set(m, p, Particle::home, 5.0f, 0);   // equal: pushed back
  set(m, p, Particle::home, 10.0f, 1);  // above: pulled up
  set(m, p, Particle::home, 0.0f, 2);   // below: pulled down
  set(m, p, Particle::home_step, 2);
  set(m, p, Particle::wander_speed, 4.0f);
  set(m, p, Particle::wander, 1);
  set(m, p, Particle::wander_chance, 1);  // re-rolls every step
  next_rand();  // the sway offset of the set-up
  next_rand();  // the roll
  double expected[3];
  for (double& v : expected) {
    const double r = next_unit();
    v = double(float(4.0 * ((r - 0.5) + (r - 0.5))));
  }
  invoke(render_effect_particle_step, p, 0.5f);
  EXPECT_EQ(get(m, p, Particle::velocity, 0), float(expected[0] - 2));
  EXPECT_EQ(get(m, p, Particle::velocity, 1), float(expected[1] + 2));
  EXPECT_EQ(get(m, p, Particle::velocity, 2), float(expected[2] - 2));

  // Without wander neither re-rolling nor homing happens; a chance of 0
  // homes without re-rolling.
  const Ptr q = make_particle({7, 7, 7}, 0, 0, 0, 1);
  set(m, q, Particle::home_step, 2);
  invoke(render_effect_particle_step, q, 0.5f);
  EXPECT_EQ(get(m, q, Particle::velocity, 0), 7.0f);
  set(m, q, Particle::wander, 1);
  set(m, q, Particle::wander_chance, 0);
  set(m, q, Particle::home, 100.0f, 0);
  invoke(render_effect_particle_step, q, 0.5f);
  EXPECT_EQ(get(m, q, Particle::velocity, 0), 9.0f);
}

TEST_F(ParticleTest, SwayOffsetsTheDrawnPositionOnly) {
  m.set_i32(kFrameMs, 0);
  const Ptr p = make_particle({0, 0, 0}, 0, 0, 0, 1);
  set(m, p, Particle::sway, 1);
  set(m, p, Particle::sway_amplitude, 2.0f);
  set(m, p, Particle::sway_offset, 0.5f);
  set(m, p, Particle::sway_axis, 1.0f, 0);
  invoke(render_effect_particle_step, p, 1.0f);
  EXPECT_EQ(get(m, p, Particle::drawn_position, 0), float(1.0 + std::sin(1.5) * 2.5));
  EXPECT_EQ(get(m, p, Particle::position, 0), 1.0f);
}

}  // namespace
}  // namespace engine::testing
