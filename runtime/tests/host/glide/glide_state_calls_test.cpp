#include <cmath>
#include <cstdint>
#include <limits>

#include "host/glide/glide_fixture.h"
#include "host/glide/glide_state_calls.h"

namespace host {
namespace {

using testing::float_word;
using testing::GlideFixture;

class GlideStateCalls : public GlideFixture {};

TEST_F(GlideStateCalls, ClipWindowLimitsToTheScreenAndKeepsInvertedRectangles) {
  struct Case {
    std::int32_t min_x, min_y, max_x, max_y;
    std::int32_t want_min_x, want_min_y, want_max_x, want_max_y;
  };
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {-5, 10, 700, 500, 0, 10, 640, 480},
      {100, 100, 50, 50, 100, 100, 50, 50},
      {kLow, kLow, kLow, kLow, 0, 0, 0, 0},
      {kHigh, kHigh, kHigh, kHigh, kHigh, kHigh, 640, 480},
      {0, 0, 640, 480, 0, 0, 640, 480},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min_x << "," << c.min_y << "," << c.max_x << "," << c.max_y);
    EXPECT_EQ(call_glide<gr_clip_window>({std::uint32_t(c.min_x), std::uint32_t(c.min_y), std::uint32_t(c.max_x),
                                          std::uint32_t(c.max_y)}),
              0u);
    EXPECT_EQ(render().clip_min_x, c.want_min_x);
    EXPECT_EQ(render().clip_min_y, c.want_min_y);
    EXPECT_EQ(render().clip_max_x, c.want_max_x);
    EXPECT_EQ(render().clip_max_y, c.want_max_y);
  }
}

TEST_F(GlideStateCalls, AlphaReferenceKeepsTheLowByteAsAWholeNumber) {
  open();
  const std::pair<std::uint32_t, float> cases[] = {{0x1FF, 255.0f}, {0x100, 0.0f}, {0x80, 128.0f}, {0xFFFFFF01u, 1.0f}};
  for (const auto& [value, want] : cases) {
    call_glide<gr_alpha_test_reference_value>({value});
    EXPECT_EQ(render().alpha_reference, want) << std::hex << value;
  }
}

TEST_F(GlideStateCalls, ColourCombinePresets) {
  struct Case {
    std::uint32_t preset;
    std::int32_t function, factor, local, other;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0}, {1, 1, 0, 1, 0}, {2, 1, 0, 0, 0}, {3, 3, 8, 0, 1}, {4, 3, 8, 0, 1},
      {5, 3, 1, 1, 1}, {6, 3, 1, 0, 1}, {7, 3, 8, 0, 1}, {8, 3, 8, 0, 1}, {0xFFFFFFFFu, 3, 8, 0, 1},
  };
  open();
  for (const Case& c : cases) {
    call_glide<gr_color_combine>({9, 9, 9, 9, 1});  // something else, inverted
    call_glide<gu_color_combine_function>({c.preset});
    const GlideRenderState& r = render();
    EXPECT_EQ(r.colour_function, c.function) << c.preset;
    EXPECT_EQ(r.colour_factor, c.factor) << c.preset;
    EXPECT_EQ(r.colour_local, c.local) << c.preset;
    EXPECT_EQ(r.colour_other, c.other) << c.preset;
    EXPECT_FALSE(r.colour_invert) << c.preset;
  }
}

TEST_F(GlideStateCalls, SettersStoreWhatTheGuestPassed) {
  open();
  call_glide<gr_alpha_blend_function>({1, 5, 2, 3});
  call_glide<gr_constant_color_value>({0x80112233u});
  call_glide<gr_cull_mode>({2});
  call_glide<gr_depth_buffer_mode>({3});
  call_glide<gr_depth_buffer_function>({4});
  call_glide<gr_alpha_test_function>({6});
  call_glide<gr_chromakey_mode>({2});
  call_glide<gr_chromakey_value>({0x00FF00FFu});
  call_glide<gr_fog_mode>({1});
  call_glide<gr_fog_color_value>({0x00405060u});
  call_glide<gr_alpha_combine>({3, 2, 1, 0, 7});
  call_glide<gr_tex_filter_mode>({0, 0, 0});
  call_glide<gr_tex_clamp_mode>({0, 1, 0});
  call_glide<gr_depth_mask>({5});
  call_glide<gr_color_mask>({0, 1});

  const GlideRenderState& r = render();
  EXPECT_EQ(r.blend_src, 1);
  EXPECT_EQ(r.blend_dst, 5);
  EXPECT_EQ(r.constant_colour, 0x80112233u);
  EXPECT_EQ(r.cull_mode, 2);
  EXPECT_EQ(r.depth_mode, 3);
  EXPECT_EQ(r.depth_function, 4);
  EXPECT_EQ(r.alpha_test_function, 6);
  EXPECT_TRUE(r.chroma_key_on);
  EXPECT_EQ(r.chroma_key_value, 0x00FF00FFu);
  EXPECT_EQ(r.fog_mode, 1);
  EXPECT_EQ(r.fog_colour, 0x00405060u);
  EXPECT_EQ(r.alpha_function, 3);
  EXPECT_EQ(r.alpha_factor, 2);
  EXPECT_EQ(r.alpha_local, 1);
  EXPECT_EQ(r.alpha_other, 0);
  EXPECT_TRUE(r.alpha_invert);
  EXPECT_FALSE(r.bilinear);
  EXPECT_TRUE(r.clamp_s);
  EXPECT_FALSE(r.clamp_t);
  EXPECT_TRUE(r.depth_mask);
  EXPECT_FALSE(r.colour_mask);  // the alpha argument does not count

  call_glide<gr_tex_filter_mode>({0, 0, 1});
  EXPECT_TRUE(render().bilinear);
}

TEST_F(GlideStateCalls, FogTableIsCopiedFromTheGuest) {
  open();
  for (std::uint32_t i = 0; i < 64; ++i) m.set_u8(0x1000 + i, static_cast<std::uint8_t>(3 * i + 1));
  call_glide<gr_fog_table>({0x1000});
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(render().fog_table[i], 3 * i + 1) << i;
}

TEST_F(GlideStateCalls, FogTableAtTheTopOfTheSpaceReadsZeroPastIt) {
  open();
  for (std::uint32_t i = 0; i < 16; ++i) m.set_u8(0xFFFFFFF0u + i, 0x55);
  m.mem_base[0x100000000ull] = 0x77;  // first byte past the space: never read
  call_glide<gr_fog_table>({0xFFFFFFF0u});
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(render().fog_table[i], i < 16 ? 0x55 : 0) << i;
}

TEST_F(GlideStateCalls, StateCallsWhileClosedChangeNothingAndOpenGivesDefaults) {
  call_glide<gr_cull_mode>({1});
  call_glide<gr_clip_window>({1, 2, 3, 4});
  call_glide<gr_color_mask>({0, 0});
  call_glide<gu_color_combine_function>({5});
  EXPECT_FALSE(host_state->glide);

  open();
  const GlideRenderState defaults{};
  EXPECT_EQ(render(), defaults);
  EXPECT_EQ(defaults.clip_max_x, 640);
  EXPECT_EQ(defaults.clip_max_y, 480);
  EXPECT_EQ(defaults.blend_src, 4);
  EXPECT_EQ(defaults.blend_dst, 0);
  EXPECT_EQ(defaults.constant_colour, 0xFFFFFFFFu);
  EXPECT_EQ(defaults.depth_function, 1);
  EXPECT_EQ(defaults.alpha_test_function, 7);
  EXPECT_EQ(defaults.colour_function, 1);
  EXPECT_EQ(defaults.alpha_function, 1);
  EXPECT_TRUE(defaults.colour_mask);
  EXPECT_TRUE(defaults.bilinear);
  EXPECT_FALSE(defaults.depth_mask);
}

TEST_F(GlideStateCalls, RenderStatesDifferingInAnyFieldCompareUnequal) {
  const GlideRenderState base{};
  GlideRenderState fogged = base;
  fogged.fog_table[63] = 1;
  GlideRenderState masked = base;
  masked.colour_mask = false;
  GlideRenderState reference = base;
  reference.alpha_reference = 1.0f;
  EXPECT_EQ(base, GlideRenderState{});
  EXPECT_NE(base, fogged);
  EXPECT_NE(base, masked);
  EXPECT_NE(base, reference);
}

TEST_F(GlideStateCalls, HardwareQueriesAnswerWithoutAnOpenGlide) {
  EXPECT_EQ(call_glide<gr_sst_query_hardware>({0x2000}), 1u);
  const std::uint32_t want[] = {1, 0, 4, 2, 1, 0, 1, 4};
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.u32(0x2000 + 4 * i), want[i]) << i;
  EXPECT_EQ(call_glide<gr_sst_query_boards>({0x3000}), 1u);
  EXPECT_EQ(m.u32(0x3000), 1u);
}

TEST_F(GlideStateCalls, RecordsStraddlingTheTopOfTheSpaceAreWrittenOnlyBelowIt) {
  call_glide<gr_sst_query_hardware>({0xFFFFFFF8u});
  EXPECT_EQ(m.u32(0xFFFFFFF8u), 1u);
  EXPECT_EQ(m.u32(0xFFFFFFFCu), 0u);
  for (std::uint64_t i = 0; i < 24; ++i) EXPECT_EQ(m.mem_base[0x100000000ull + i], 0) << i;
}

TEST(LinearFogTable, EntriesFollowTheWScale) {
  struct Case {
    float near_w, far_w;
    int entry;
    std::uint8_t want;
  };
  const Case cases[] = {
      {1.0f, 52428.8f, 0, 0},     {1.0f, 52428.8f, 63, 255},
      {0.0f, 8.0f, 0, 31},        // w 1: 0.125 x 255
      {0.0f, 8.0f, 1, 36},        // w 8/7
      {0.0f, 8.0f, 4, 63},        // w 2
      {0.0f, 8.0f, 8, 127},       // w 4
      {0.0f, 8.0f, 12, 255},      // w 8
      {0.0f, 8.0f, 63, 255},      // beyond far
      {100.0f, 200.0f, 0, 0},     // before near
      {2.0f, 2.0f, 3, 0},         // w 8/5 below near: minus infinity
      {2.0f, 2.0f, 4, 0},         // w 2 equal to near: 0/0
      {2.0f, 2.0f, 5, 255},       // w 16/7 above near: infinity
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linear_fog_table(c.near_w, c.far_w)[c.entry], c.want)
        << c.near_w << ".." << c.far_w << " entry " << c.entry;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::uint8_t entry : linear_fog_table(nan, 10.0f)) EXPECT_EQ(entry, 0);
}

TEST_F(GlideStateCalls, GenerateLinearFogWritesTheGuestTableWithoutOpenGlide) {
  EXPECT_EQ(call_glide<gu_fog_generate_linear>({0x4000, float_word(0.0f), float_word(8.0f)}), 0u);
  const GlideFogTable want = linear_fog_table(0.0f, 8.0f);
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(m.u8(0x4000 + i), want[i]) << i;
  EXPECT_EQ(m.u8(0x4000 + 64), 0);
  EXPECT_FALSE(host_state->glide);
}

}  // namespace
}  // namespace host
