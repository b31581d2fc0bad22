#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/dispatch_table.h"
#include "engine/utilities/numbers.h"
#include "shared/testing/crt_fixture.h"

namespace engine {
namespace {

class Numbers : public crt::testing::CrtFixture {
 protected:
  static constexpr float kRandomScale = 1.0f / 65536.0f;
  static constexpr float kColorScale = 255.0f;

  Numbers() : CrtFixture(engine::dispatch_table()) {
    plant_f32(0x4d5778, kRandomScale);
    plant_f32(0x4d577c, kColorScale);
    plant_f32(0x4d5338, 0.0f);
    plant_f32(0x4d53e8, 1.0f);
    const char* names[kAudioStateCount] = {"idle",  "explore", "combat", "suspense", "victory", "defeat",
                                           "death", "menu",    "credits", "intro",   "boss",    "water",
                                           "space", "stealth", "fifteen-letters", "last"};
    for (u32 i = 0; i < kAudioStateCount; ++i) plant_text(kAudioStateNames + kAudioStateStride * i, names[i]);
  }
};

TEST_F(Numbers, TheGeneratorStepsTheCallersSeed) {
  const Ptr seed = scratch(4);
  m.set_u32(seed, 0);
  EXPECT_EQ(invoke(random_next, seed), 1u);
  EXPECT_EQ(invoke(random_next, seed), 69070u);
  EXPECT_EQ(m.u32(seed), 69070u);
  m.set_u32(seed, 0xffffffffu);
  EXPECT_EQ(invoke(random_next, seed), 0xffffffffu * 69069u + 1u);
}

TEST_F(Numbers, TheRandomFractionUsesTheLow16BitsOfTheNewSeed) {
  const Ptr seed = scratch(4);
  m.set_u32(seed, 0);
  EXPECT_EQ(invoke(random_fraction, seed), 1.0 / 65536.0);
  EXPECT_EQ(m.u32(seed), 1u);

  // Seeds 0x10000 apart step to seeds that differ only above bit 15.
  const Ptr other = scratch(4);
  m.set_u32(seed, 0x1234);
  m.set_u32(other, 0x1234 + 0x10000);
  const double a = invoke(random_fraction, seed);
  const double b = invoke(random_fraction, other);
  EXPECT_NE(m.u32(seed), m.u32(other));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, double(m.u32(seed) & 0xffff) * double(kRandomScale));
}

TEST_F(Numbers, ClampingToASignedByteKeepsTheUpperBytesOfEax) {
  struct Case {
    i32 v;
    u32 eax;
  } cases[] = {
      {200, 0x7f}, {-300, 0xfffffe80u}, {-128, 0xffffff80u}, {127, 0x7f},
      {0, 0}, {-1, 0xffffffffu}, {0x12345, 0x0001237fu}, {INT32_MIN, 0x80000080u},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(clamp_signed_byte, c.v), c.eax) << c.v;
}

TEST_F(Numbers, ColourChannelsAreTruncatedAndWrapWithoutClamping) {
  const float just_past = 256.0f / 255.0f;  // scales to a little over 256
  struct Case {
    float channel;
    u32 byte;
  } cases[] = {
      {0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {just_past, 0}, {2.0f, 254},
      {-0.5f, 0x81}, {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(invoke(color_pack_rgba, c.channel, 0.0f, 0.0f, 0.0f), c.byte) << c.channel;
    EXPECT_EQ(invoke(color_pack_rgba, 0.0f, 0.0f, 0.0f, c.channel), c.byte << 24) << c.channel;
    EXPECT_EQ(invoke(color_pack_rgb, 0.0f, c.channel, 0.0f) & 0xffffffu, c.byte << 8) << c.channel;
  }
  EXPECT_EQ(invoke(color_pack_rgba, 1.0f, 0.5f, 0.0f, 1.0f), 0xff007fffu);
  EXPECT_EQ(invoke(color_pack_rgb, 0.0f, 0.5f, 1.0f) & 0xffffffu, 0xff7f00u);
}

TEST_F(Numbers, NormalisingAColourDividesByItsLargestChannel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 3> in;
    double largest;
    std::array<float, 3> out;
  } cases[] = {
      {{0.5f, 0.25f, 0.0f}, 0.5, {1.0f, 0.5f, 0.0f}},
      {{0.25f, 1.0f, 0.5f}, 1.0, {0.25f, 1.0f, 0.5f}},
      {{0.25f, 0.5f, 2.0f}, 2.0, {0.125f, 0.25f, 1.0f}},
      {{-1.0f, -2.0f, -4.0f}, -1.0, {1.0f, 2.0f, 4.0f}},
      {{-0.0f, 0.0f, 0.0f}, 0.0, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const Ptr in = floats({c.in[0], c.in[1], c.in[2]});
    const Ptr out = floats({7, 7, 7});
    EXPECT_EQ(invoke(color_normalize, in, out), c.largest) << c.in[0];
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(f32_at(out, i), c.out[i]) << c.in[0] << " channel " << i;
  }

  // Black and NaN colours give zero words; the result stays NaN.
  const Ptr out = floats({7, 7, 7});
  EXPECT_EQ(invoke(color_normalize, floats({0, 0, 0}), out), 0.0);
  EXPECT_TRUE(std::isnan(invoke(color_normalize, floats({nan, 1, 0}), out)));
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(m.u32(out + 4 * i), 0u);

  // The tests are on sign bits, so a negative NaN difference counts as 0.
  const Ptr negative_nan = floats({std::bit_cast<float>(0xffc00000u), 0.5f, 0.25f});
  EXPECT_EQ(invoke(color_normalize, negative_nan, out), 0.5);
  EXPECT_TRUE(std::isnan(f32_at(out, 0)));
  EXPECT_EQ(f32_at(out, 1), 1.0f);
  EXPECT_EQ(f32_at(out, 2), 0.5f);

  // In place.
  const Ptr colour = floats({0.0f, 0.2f, 0.8f});
  EXPECT_EQ(invoke(color_normalize, colour, colour), double(0.8f));
  EXPECT_EQ(f32_at(colour, 2), 1.0f);
}

TEST_F(Numbers, StateNamesAreFoundIgnoringCase) {
  EXPECT_EQ(invoke(audio_state_find, text("idle")), 0);
  EXPECT_EQ(invoke(audio_state_find, text("COMBAT")), 2);
  EXPECT_EQ(invoke(audio_state_find, text("Fifteen-Letters")), 14);
  EXPECT_EQ(invoke(audio_state_find, text("last")), 15);
  EXPECT_EQ(invoke(audio_state_find, text("comba")), -1);
  EXPECT_EQ(invoke(audio_state_find, text("")), -1);
  EXPECT_EQ(invoke(audio_state_find, Ptr(0)), -1);
}

}  // namespace
}  // namespace engine
