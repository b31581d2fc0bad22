// The overbright shift of lighting colours and the hue conversion.
#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

class LightColours : public WorldFixture {};

TEST_F(LightColours, TheShiftKeepsTheHueWhenAChannelWouldOverflow) {
  const struct {
    i32 map_bits, renderer_bits;
    std::array<u8, 4> in, out;
  } cases[] = {
      {1, 0, {200, 100, 50, 7}, {255, 127, 63, 7}}, {0, 0, {200, 100, 50, 7}, {200, 100, 50, 7}},
      {1, 0, {255, 255, 255, 0}, {255, 255, 255, 0}}, {1, 0, {128, 0, 0, 1}, {255, 0, 0, 1}},
      {1, 0, {127, 0, 0, 1}, {254, 0, 0, 1}},         {3, 1, {100, 50, 0, 9}, {255, 127, 0, 9}},
      {2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    set(cvar_word::kMapOverbright, std::to_string(c.map_bits));
    m.set_i32(kOverbrightBits, c.renderer_bits);
    const Ptr in = scratch(4), out = scratch(4);
    std::memcpy(m.ptr(in), c.in.data(), 4);
    invoke(render_scale_light_color, in, out);
    EXPECT_EQ(std::vector<u8>(m.ptr(out), m.ptr(out) + 4), std::vector<u8>(c.out.begin(), c.out.end()))
        << int(c.in[0]) << " shifted by " << c.map_bits - c.renderer_bits;
    invoke(render_scale_light_color, in, in);
    EXPECT_EQ(std::vector<u8>(m.ptr(in), m.ptr(in) + 4), std::vector<u8>(c.out.begin(), c.out.end())) << "in place";
  }
}

TEST_F(LightColours, HueSectorsGiveTheirTriplesAndOthersLeaveTheOutputAlone) {
  const float sentinel = -7.0f;
  const struct {
    float h, s, v;
    bool written;
    float r, g, b;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, true, 1, 0, 0},        {1.0f / 3, 1.0f, 1.0f, true, 0, 1, 0},
      {0.5f, 1.0f, 0.5f, true, 0, 0.5f, 0.5f},  {0.75f, 1.0f, 1.0f, true, 0.5f, 0, 1},
      {0.25f, 0.0f, 0.8f, true, 0.8f, 0.8f, 0.8f}, {1.0f, 1.0f, 1.0f, false, 0, 0, 0},
      {-0.1f, 1.0f, 1.0f, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const Ptr out = floats({sentinel, sentinel, sentinel});
    invoke(render_hsv_to_rgb, c.h, c.s, c.v, out);
    const float expected[3] = {c.written ? c.r : sentinel, c.written ? c.g : sentinel, c.written ? c.b : sentinel};
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(f32_at(out, i), expected[i], 1e-6) << "hue " << c.h << " channel " << i;
  }
}

}  // namespace
}  // namespace engine::testing
