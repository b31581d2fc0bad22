// The fade and smoothing filter, bolt lines and their subdivision, and the
// per-texture step with the upload loop.
#include "effects_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::effects;
using Texture = EffectTexture;
using Layer = EffectLayer;
using Particle = EffectParticle;
using Rows = std::vector<std::string>;

class EffectFilterTest : public EffectsFixture {};

TEST_F(EffectFilterTest, FadeAndSmoothingWorkedValues) {
  const struct {
    const char* what;
    i32 fade, fade_step, smooth, bias;
    u32 left, own, right, below;
    u32 expected;
  } cases[] = {
      {"fade drops each channel and the alpha", 1, 16, 0, 0, 0, 0xff0a2030, 0, 0, 0x00001020},
      {"fade wins over smoothing", 1, 16, 1, 0, 0x10, 0xff0a2030, 0x10, 0x10, 0x00001020},
      {"smoothing averages four", 0, 0, 1, 0, 4, 8, 12, 0, 6},
      {"smoothing takes the bias off each channel", 0, 0, 1, 1, 0x040404, 0x080808, 0x0c0c0c, 0, 0x050505},
      {"smoothing to black keeps the pixel", 0, 0, 1, 2, 0, 4, 0, 0, 4},
      {"neither keeps the pixel", 0, 16, 0, 2, 1, 0x123456, 1, 1, 0x123456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr t = texture(4, 4);
    set(m, t, Texture::fade, c.fade);
    set(m, t, Texture::fade_step, c.fade_step);
    set(m, t, Texture::smooth, c.smooth);
    set(m, t, Texture::smooth_bias, c.bias);
    // The left neighbour in the border column keeps its value during the pass.
    set_pixel(t, 0, 1, c.left);
    set_pixel(t, 1, 1, c.own);
    set_pixel(t, 2, 1, c.right);
    set_pixel(t, 1, 2, c.below);
    invoke(render_effect_texture_filter, t);
    EXPECT_EQ(pixel(t, 1, 1), c.expected);
  }
}

TEST_F(EffectFilterTest, SmoothingReadsTheLeftNeighbourAlreadySmoothed) {
  const Ptr t = texture(5, 3);
  set(m, t, Texture::smooth, 1);
  set_pixel(t, 1, 1, 16);
  set_pixel(t, 2, 1, 16);
  invoke(render_effect_texture_filter, t);
  EXPECT_EQ(pixel(t, 1, 1), 8u);        // (0 + 16 + 16 + 0) / 4
  EXPECT_EQ(pixel(t, 2, 1), 6u);        // (8 + 16 + 0 + 0) / 4
  EXPECT_EQ(pixel(t, 3, 1), 1u);        // (6 + 0 + 0 + 0) / 4
}

TEST_F(EffectFilterTest, TheBorderIsAlwaysCleared) {
  for (const auto& [w, h] : {std::pair{4, 4}, std::pair{1, 3}, std::pair{2, 2}, std::pair{3, 1}}) {
    const Ptr t = texture(w, h);
    set(m, t, Texture::fade, 1);
    for (i32 y = 0; y < h; ++y)
      for (i32 x = 0; x < w; ++x) set_pixel(t, x, y, 0x00808080);
    invoke(render_effect_texture_filter, t);
    Rows expected;
    for (i32 y = 0; y < h; ++y) {
      std::string row;
      for (i32 x = 0; x < w; ++x) row += (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? '.' : '#';
      expected.push_back(row);
    }
    EXPECT_EQ(rows(t), expected) << w << " x " << h;
  }
}

class EffectBoltTest : public EffectsFixture {
 protected:
  Rows line(i32 w, i32 h, float x0, float y0, float x1, float y1) {
    const Ptr t = texture(w, h);
    invoke(render_effect_draw_line, t, x0, y0, 0.0f, x1, y1, 0.0f, 0x00ffffffu);
    return rows(t);
  }
};

TEST_F(EffectBoltTest, LinesAreClippedAndDrawnWithBresenham) {
  const struct {
    const char* what;
    float x0, y0, x1, y1;
    Rows expected;
  } cases[] = {
      {"across the whole row", -5, 3, 5, 3, {"....", "....", "....", "####"}},
      {"both ends left of the picture", -5, 0, -1, 3, {"....", "....", "....", "...."}},
      {"one pixel", 2, 2, 2, 2, {"....", "....", "..#.", "...."}},
      {"45 degrees: one pixel a row", 0, 0, 3, 3, {"#...", ".#..", "..#.", "...#"}},
      {"the first y step once the error reaches 0", 0, 0, 3, 1, {"##..", "..##", "....", "...."}},
      {"truncated toward zero", 0.9f, 1.9f, 2.9f, 1.1f, {"....", "###.", "....", "...."}},
      {"clipped at the bottom", 1, 1, 1, 9, {"....", ".#..", ".#..", ".#.."}},
      {"far outside without overflow", -100000, 2, 100000, 2, {"....", "....", "####", "...."}},
  };
  for (const auto& c : cases) EXPECT_EQ(line(4, 4, c.x0, c.y0, c.x1, c.y1), c.expected) << c.what;
}

TEST_F(EffectBoltTest, SubdivisionDrawsPiecesFromStartToEnd) {
  const struct {
    const char* what;
    float turn;
    i32 depth, max_depth;
    u32 draws;
    Rows expected;
  } cases[] = {
      {"depth 0 is one straight line", 45, 0, 0, 0, {"......", "......", "######", "......"}},
      {"no turn keeps it straight in 2^K pieces", 0, 0, 3, 7, {"......", "......", "######", "......"}},
      {"a depth below the start draws the straight piece", 45, 0, -1, 0, {"......", "......", "######", "......"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr t = texture(6, 4);
    seed(5);
    invoke(render_effect_bolt_subdivide, t, 0.0f, 2.0f, 0.0f, 5.0f, 2.0f, 0.0f, 0x00ffffffu, c.turn, c.depth,
           c.max_depth);
    EXPECT_EQ(rows(t), c.expected);
    for (u32 i = 0; i < c.draws; ++i) next_rand();
    EXPECT_EQ(invoke(crt_rand), next_rand());
  }
}

TEST_F(EffectBoltTest, HugeDepthsAreBounded) {
  const Ptr t = texture(8, 8);
  invoke(render_effect_bolt_subdivide, t, 1.0f, 1.0f, 0.0f, 6.0f, 6.0f, 0.0f, 0x00ffffffu, 10.0f, 0, 1000000);
  EXPECT_NE(pixel(t, 1, 1), 0u);
}

class EffectStepTest : public EffectsFixture {
 protected:
  EffectStepTest() { m.set_i32(kSceneTimeMs, 2000); }
  Ptr add_layer(Ptr t) {
    const Ptr l = layer();
    append(Texture::layers.at(t), l);
    return l;
  }
  Ptr add_particle(Ptr l, float x, float y, float death, u32 colour) {
    const Ptr p = call_new(Particle::size);
    for (u32 i = 0; i < Particle::size; i += 4) m.set_u32(p + i, 0);
    set(m, p, Particle::drawn_position, x, 0);
    set(m, p, Particle::drawn_position, y, 1);
    set(m, p, Particle::position, x, 0);
    set(m, p, Particle::position, y, 1);
    set(m, p, Particle::death_time, death);
    set(m, p, Particle::lifetime, 1.0f);
    set(m, p, Particle::start_rgb, i32(colour & 255), 0);
    append(Layer::particles.at(l), p);
    return p;
  }
  Ptr call_new(u32 size) { return invoke(crt_operator_new, size); }
  i32 particles(Ptr l) const { return m.i32(Layer::particles.at(l) + 4); }
};

TEST_F(EffectStepTest, OriginPixelsParticlesAndRemovals) {
  const Ptr t = texture(4, 4);
  const Ptr l = add_layer(t);
  set(m, l, Layer::origin, 1.9f, 0);
  set(m, l, Layer::origin, 0.5f, 1);
  set(m, l, Layer::start_colour, 0x10u);
  m.set_i32(kFrameMs, 0);
  add_particle(l, 3.5f, 3.0f, 5.0f, 0x20);   // column width - 1: kept
  add_particle(l, 4.0f, 1.0f, 5.0f, 0x30);   // at the width: removed
  add_particle(l, 0.0f, 2.0f, 2.0f, 0x40);   // dies now: kept this time
  add_particle(l, -0.5f, 2.0f, 5.0f, 0x50);  // below zero: removed
  add_particle(l, 1.0f, 1.0f, 1.5f, 0x60);   // died before now: removed
  invoke(render_effect_texture_step, t);
  EXPECT_EQ(rows(t), (Rows{".#..", "....", "#...", "...#"}));
  EXPECT_EQ(pixel(t, 1, 0), 0x10u);
  EXPECT_EQ(pixel(t, 3, 3), 0x20u);
  EXPECT_EQ(pixel(t, 0, 2), 0x40u);
  ASSERT_EQ(particles(l), 2);
  // The survivors keep their order.
  EXPECT_EQ(m.u32(m.u32(m.u32(Layer::particles.at(l))) + 0x94), f32_bits(3.5f));
}

TEST_F(EffectStepTest, AHaltedLayerStopsItAndEveryLaterLayer) {
  const Ptr t = texture(4, 4);
  Ptr layers[3];
  for (u32 i = 0; i < 3; ++i) {
    layers[i] = add_layer(t);
    set(m, layers[i], Layer::origin, float(i + 1), 0);
    set(m, layers[i], Layer::origin, 1.0f, 1);
    set(m, layers[i], Layer::start_colour, 0x10u + i);
    add_particle(layers[i], float(i + 1), 2.0f, 0.5f, 0);  // long dead
  }
  set(m, layers[1], Layer::halt, 1);
  invoke(render_effect_texture_step, t);
  EXPECT_EQ(rows(t), (Rows{"....", ".#..", "....", "...."}));
  EXPECT_EQ(particles(layers[0]), 0);
  EXPECT_EQ(particles(layers[1]), 1);
  EXPECT_EQ(particles(layers[2]), 1);
}

TEST_F(EffectStepTest, BoltsDrawFromTheOriginAlongTheAngle) {
  const struct {
    const char* what;
    i32 bolt_min, bolt_max;
    float speed;
    Rows expected;
  } cases[] = {
      {"a closed gate draws nothing and does not emit", 0, 0, 1, {"......", "......", "......", "......"}},
      {"length five along the angle", 5, 5, 1, {"......", "......", "......", "######"}},
      {"a negative speed turns it round", 5, 5, -1, {"......", "......", "......", "#....."}},
      {"no speed ends at the origin", 5, 5, 0, {"......", "......", "......", "#....."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr t = texture(6, 4);
    const Ptr l = add_layer(t);
    set(m, l, Layer::bolt, 1);
    set(m, l, Layer::timed, 1);
    set(m, l, Layer::interval_min, 0.001f);
    set(m, l, Layer::interval_max, 0.001f);
    set(m, l, Layer::bolt_min, c.bolt_min);
    set(m, l, Layer::bolt_max, c.bolt_max);
    set(m, l, Layer::speed_min, c.speed);
    set(m, l, Layer::speed_max, c.speed);
    set(m, l, Layer::start_colour, 0xffu);
    set(m, l, Layer::origin, 0.0f, 0);
    set(m, l, Layer::origin, 3.0f, 1);
    invoke(render_effect_texture_step, t);
    EXPECT_EQ(rows(t), c.expected);
    EXPECT_EQ(particles(l), 0);
  }
}

TEST_F(EffectStepTest, VectorHelpers) {
  const Ptr out = scratch(12);
  for (const auto& [degrees, x, y] : {std::tuple{0.0f, 1.0f, 0.0f}, std::tuple{90.0f, 0.0f, -1.0f}}) {
    m.set_f32(out + 8, 9.0f);
    EXPECT_EQ(invoke(render_angle_to_direction, out, degrees), out);
    EXPECT_NEAR(m.f32(out), x, 1e-7);
    EXPECT_NEAR(m.f32(out + 4), y, 1e-7);
    EXPECT_EQ(m.f32(out + 8), 0.0f);
  }
  const Ptr v = floats({3, 4, 12});
  EXPECT_EQ(invoke(render_vec3_length, v), 13.0);
  EXPECT_EQ(invoke(render_vec3_scale_in_place, v, 0.5f), v);
  EXPECT_EQ(m.f32(v + 8), 6.0f);
}

TEST_F(EffectStepTest, TheStepLoopFiltersAndUploadsEveryTexture) {
  invoke(render_effect_registry_init);
  const Ptr a = texture(4, 2), b = texture(8, 8);
  set(m, a, Texture::image, 0x7000u);
  set(m, b, Texture::image, 0x7100u);
  m.set_u32(kRegistry, 0);
  for (Ptr t : {a, b}) append(kRegistry, t);
  set_pixel(a, 0, 0, 0x55);  // the border clear shows the filter ran
  m.set_i32(kLastMs, 1500);
  invoke(render_effect_step_textures, 0);
  EXPECT_EQ(m.i32(kFrameMs), 500);
  EXPECT_EQ(m.i32(kLastMs), 2000);
  EXPECT_EQ(pixel(a, 0, 0), 0u);
  EXPECT_EQ(trace(), (std::vector<std::string>{"bind", "glTexImage2D", "bind", "glTexImage2D"}));
  EXPECT_EQ(words("bind", 1), std::vector<u32>{0x7100u});
  EXPECT_EQ(words("glTexImage2D", 0), (std::vector<u32>{0x0de1, 0, 3, 4, 2, 0, 0x1908, 0x1401, m.u32(a + 0x18)}));
}

}  // namespace
}  // namespace engine::testing
