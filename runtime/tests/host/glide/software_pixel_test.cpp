#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "host/glide/glide_textures.h"
#include "host/glide/software_canvas.h"
#include "host/glide/software_pixel.h"

namespace host {
namespace {

using software::LevelView;
using testing::Canvas;
using testing::kBackground;
using testing::kFarDepth;

struct Pixel {
  std::uint32_t colour;
  float depth;
};

// Draws one pixel: a 1 x 1 frame under a triangle whose centre weights
// are 1/2, 1/4 and 1/4, so equal vertex attributes arrive unchanged.
Pixel draw_pixel(const GlideRenderState& state, DrawVertex attributes, TextureRef texture,
                 std::uint32_t frame = kBackground, float stored = kFarDepth) {
  Canvas canvas(1, 1);
  canvas.colour[0] = frame;
  canvas.depth[0] = stored;
  DrawVertex a = attributes, b = attributes, c = attributes;
  a.x = 0, a.y = 0, b.x = 2, b.y = 0, c.x = 0, c.y = 2;
  canvas.add(state, a, b, c, std::move(texture));
  canvas.draw();
  return {canvas.colour[0], canvas.depth[0]};
}

// The texel's colour, whatever else is set.
GlideRenderState texel_colour_state() {
  GlideRenderState state;
  state.colour_function = 3;
  state.colour_factor = 8;
  state.colour_other = 1;
  return state;
}

TEST(SoftwarePixelPipeline, StepsFollowTheStateTable) {
  struct Case {
    const char* what;
    std::function<void(GlideRenderState&)> set;
    float r, g, b, a, oow;
    std::optional<std::uint32_t> texel;  // none: untextured
    std::uint32_t frame;
    float stored;
    std::uint32_t want_colour;
    float want_depth;
  };
  auto depth_less = [](GlideRenderState& s) {
    s.depth_mode = 1;
    s.depth_function = 1;
    s.depth_mask = true;
  };
  const std::uint32_t frame = 0x00405060u;
  const Case cases[] = {
      {"depth less passes and stores w", depth_less, 10, 20, 30, 255, 1.0f / 64, {}, frame, 100, 0x000A141Eu, 64},
      {"depth less fails on equal", depth_less, 10, 20, 30, 255, 1.0f / 64, {}, frame, 64, frame, 64},
      {"depth mask off keeps the stored depth",
       [](GlideRenderState& s) {
         s.depth_mode = 1;
         s.depth_function = 7;
       },
       10, 20, 30, 255, 1.0f / 64, {}, frame, 100, 0x000A141Eu, 100},
      {"colour mask off still writes depth",
       [](GlideRenderState& s) {
         s.colour_mask = false;
         s.depth_mask = true;
       },
       10, 20, 30, 255, 1.0f / 64, {}, frame, 100, frame, 64},
      {"discarded pixels write no depth",
       [](GlideRenderState& s) {
         s.depth_mask = true;
         s.alpha_test_function = 0;
       },
       10, 20, 30, 255, 1.0f / 64, {}, frame, 100, frame, 100},
      {"fast path drops the texel's alpha", [](GlideRenderState& s) { s = texel_colour_state(); }, 0, 0, 0, 255, 1,
       0x80123456u, frame, kFarDepth, 0x00123456u, kFarDepth},
      {"general path gives the fast path's colour",
       [](GlideRenderState& s) {
         s = texel_colour_state();
         s.alpha_test_function = 8;
       },
       0, 0, 0, 255, 1, 0x00123456u, frame, kFarDepth, 0x00123456u, kFarDepth},
      {"alpha 300 clamps to 255",
       [](GlideRenderState& s) {
         s.alpha_test_function = 2;
         s.alpha_reference = 255;
       },
       1, 2, 3, 300, 1, {}, frame, kFarDepth, 0x00010203u, kFarDepth},
      {"inverted clamped alpha is 0",
       [](GlideRenderState& s) {
         s.alpha_invert = true;
         s.alpha_test_function = 2;
         s.alpha_reference = 0;
       },
       1, 2, 3, 300, 1, {}, frame, kFarDepth, 0x00010203u, kFarDepth},
      {"alpha greater than 128 discards 128",
       [](GlideRenderState& s) {
         s.alpha_test_function = 4;
         s.alpha_reference = 128;
       },
       1, 2, 3, 128, 1, {}, frame, kFarDepth, frame, kFarDepth},
      {"alpha greater than 128 draws 129",
       [](GlideRenderState& s) {
         s.alpha_test_function = 4;
         s.alpha_reference = 128;
       },
       1, 2, 3, 129, 1, {}, frame, kFarDepth, 0x00010203u, kFarDepth},
      {"function 9 gives black",
       [](GlideRenderState& s) {
         s.colour_function = 9;
         s.colour_factor = 1;
       },
       200, 100, 50, 255, 1, {}, frame, kFarDepth, 0, kFarDepth},
      {"constant colour as other",
       [](GlideRenderState& s) {
         s.colour_function = 3;
         s.colour_factor = 8;
         s.colour_other = 2;
         s.constant_colour = 0x80AABBCCu;
       },
       1, 2, 3, 255, 1, {}, frame, kFarDepth, 0x00AABBCCu, kFarDepth},
      {"constant colour as local", [](GlideRenderState& s) { s.colour_local = 1, s.constant_colour = 0x11223344u; },
       1, 2, 3, 255, 1, {}, frame, kFarDepth, 0x00223344u, kFarDepth},
      {"inverted colour", [](GlideRenderState& s) { s.colour_invert = true; }, 10, 20, 30, 255, 1, {}, frame,
       kFarDepth, 0x00F5EBE1u, kFarDepth},
      {"texel alpha 0 keeps local (function 7, factor 4)",
       [](GlideRenderState& s) {
         s.colour_function = 7, s.colour_factor = 4, s.colour_other = 1;
       },
       10, 20, 30, 255, 1, 0x00FFFFFFu, frame, kFarDepth, 0x000A141Eu, kFarDepth},
      {"texel alpha 255 takes other (function 7, factor 4)",
       [](GlideRenderState& s) {
         s.colour_function = 7, s.colour_factor = 4, s.colour_other = 1;
       },
       10, 20, 30, 255, 1, 0xFF708090u, frame, kFarDepth, 0x00708090u, kFarDepth},
      {"other plus local clamps at 255",
       [](GlideRenderState& s) {
         s.colour_function = 4, s.colour_factor = 8, s.colour_other = 1;
       },
       200, 20, 0, 255, 1, 0xFF646464u, frame, kFarDepth, 0x00FF7864u, kFarDepth},
      {"other minus local clamps at 0",
       [](GlideRenderState& s) {
         s.colour_function = 6, s.colour_factor = 8, s.colour_other = 1;
       },
       200, 20, 0, 255, 1, 0xFF646464u, frame, kFarDepth, 0x00005064u, kFarDepth},
      {"chroma key green spares untextured white",
       [](GlideRenderState& s) {
         s.chroma_key_on = true;
         s.chroma_key_value = 0x00FF00u;
       },
       1, 2, 3, 255, 1, {}, frame, kFarDepth, 0x00010203u, kFarDepth},
      {"chroma key white discards untextured",
       [](GlideRenderState& s) {
         s.chroma_key_on = true;
         s.chroma_key_value = 0xFFFFFFu;
       },
       1, 2, 3, 255, 1, {}, frame, kFarDepth, frame, kFarDepth},
      {"chroma key compares the texel's low 24 bits",
       [](GlideRenderState& s) {
         s = texel_colour_state();
         s.chroma_key_on = true;
         s.chroma_key_value = 0x1200FF00u;
       },
       1, 2, 3, 255, 1, 0x4000FF00u, frame, kFarDepth, frame, kFarDepth},
      {"table fog at w 1 is entry 0",
       [](GlideRenderState& s) {
         s.fog_mode = 2;
         s.fog_table[0] = 51;
         s.fog_colour = 0xFFFFFFu;
       },
       0, 0, 0, 255, 1, {}, frame, kFarDepth, 0x00333333u, kFarDepth},
      {"iterated alpha fog of 255 gives the fog colour",
       [](GlideRenderState& s) {
         s.fog_mode = 1;
         s.fog_colour = 0x405060u;
       },
       16, 32, 48, 255, 1, {}, 0, kFarDepth, 0x00405060u, kFarDepth},
      {"fog mode 3 is no fog",
       [](GlideRenderState& s) {
         s.fog_mode = 3;
         s.fog_colour = 0x405060u;
       },
       16, 32, 48, 255, 1, {}, 0, kFarDepth, 0x00102030u, kFarDepth},
      {"only the low two bits of the fog mode count",
       [](GlideRenderState& s) {
         s.fog_mode = 0x11;
         s.fog_colour = 0x405060u;
       },
       16, 32, 48, 255, 1, {}, 0, kFarDepth, 0x00405060u, kFarDepth},
      {"blend alpha, one minus alpha at alpha 255 writes the source",
       [](GlideRenderState& s) { s.blend_src = 1, s.blend_dst = 5; }, 16, 32, 48, 255, 1, {}, frame, kFarDepth,
       0x00102030u, kFarDepth},
      {"blend alpha, one minus alpha at alpha 0 keeps the frame",
       [](GlideRenderState& s) { s.blend_src = 1, s.blend_dst = 5; }, 16, 32, 48, 0, 1, {}, frame, kFarDepth, frame,
       kFarDepth},
      {"blend factor 3 is one and 7 is zero", [](GlideRenderState& s) { s.blend_src = 3, s.blend_dst = 7; }, 16, 32,
       48, 0, 1, {}, frame, kFarDepth, 0x00102030u, kFarDepth},
      {"blend factor 7 is zero and 3 is one", [](GlideRenderState& s) { s.blend_src = 7, s.blend_dst = 3; }, 16, 32,
       48, 0, 1, {}, frame, kFarDepth, frame, kFarDepth},
      {"blend one, one adds and clamps", [](GlideRenderState& s) { s.blend_src = 4, s.blend_dst = 4; }, 16, 200, 48,
       0, 1, {}, frame, kFarDepth, 0x0050FF90u, kFarDepth},
      {"blend one minus frame over a white frame", [](GlideRenderState& s) { s.blend_src = 6, s.blend_dst = 0; }, 16,
       200, 48, 0, 1, {}, 0x00FFFFFFu, kFarDepth, 0, kFarDepth},
      {"destination factor 6 of a black source keeps the frame",
       [](GlideRenderState& s) { s.blend_src = 0, s.blend_dst = 6; }, 0, 0, 0, 0, 1, {}, frame, kFarDepth, frame,
       kFarDepth},
      {"destination factor 15 of a black source clears the frame",
       [](GlideRenderState& s) { s.blend_src = 15, s.blend_dst = 15; }, 0, 0, 0, 0, 1, {}, frame, kFarDepth, 0,
       kFarDepth},
  };
  for (const Case& c : cases) {
    GlideRenderState state;
    c.set(state);
    TextureRef texture;
    if (c.texel) texture = testing::one_level_texture(1, 1, {*c.texel});
    const Pixel got = draw_pixel(state, testing::vertex(0, 0, c.r, c.g, c.b, c.a, c.oow), texture, c.frame, c.stored);
    EXPECT_EQ(got.colour, c.want_colour) << c.what << std::hex << ": got 0x" << got.colour;
    EXPECT_EQ(got.depth, c.want_depth) << c.what;
  }
}

TEST(SoftwarePixelPipeline, TexelFormatsReachThePixelWithTheirAlpha) {
  // The texel's alpha decides the alpha test (drawn when above 0) and the
  // texel's colour is written.
  GlideRenderState state = texel_colour_state();
  state.alpha_function = 3;  // other x factor
  state.alpha_factor = 8;
  state.alpha_other = 1;  // the texel
  state.alpha_test_function = 4;
  state.alpha_reference = 0;
  GlidePalette palette{};
  palette[7] = 0x00123456u;
  struct Case {
    std::int32_t format;
    std::uint16_t value;
    std::optional<std::uint32_t> want;  // none: discarded
  };
  const Case cases[] = {
      {11, 0x7FFF, {}},          {11, 0xFC00, 0x00FF0000u}, {12, 0x1234, 0x00223344u}, {12, 0x0FFF, {}},
      {2, 0x00, {}},             {2, 0x01, 0x00000000u},    {10, 0x07E0, 0x0000FF00u}, {5, 0x07, 0x00123456u},
      {14, 0x0007, {}},          {14, 0x0107, 0x00123456u}, {4, 0x0F, {}},             {4, 0x1F, 0x00FFFFFFu},
      {0, 0x1C, 0x0000FF00u},    {13, 0xFF80, 0x00808080u},
  };
  const std::uint32_t frame = 0x00405060u;
  for (const Case& c : cases) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(c.value), static_cast<std::uint8_t>(c.value >> 8)};
    auto texture = std::make_shared<DecodedTexture>(decode_glide_texture(bytes, 8, 8, 3, c.format, palette));
    const Pixel got = draw_pixel(state, testing::vertex(0, 0), texture, frame);
    EXPECT_EQ(got.colour, c.want.value_or(frame))
        << "format " << c.format << std::hex << " value 0x" << c.value << ": got 0x" << got.colour;
  }
}

TEST(SoftwarePixelPipeline, FastPathDrawsWhatTheGeneralPathDraws) {
  // The same textured triangles with the fast path's state and with one
  // that only differs in taking the general path (alpha test 8 passes
  // like 7), over every sampling, wrap and depth setting.
  std::vector<std::uint32_t> texels(32 * 16);
  for (std::uint32_t i = 0; i < texels.size(); ++i) texels[i] = (i * 0x9E3779B9u) ^ (i << 20);
  const TextureRef texture = testing::one_level_texture(32, 16, texels);
  std::uint32_t seed = 99;
  auto next = [&seed](float range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 100000) / 100000.0f * range;
  };
  std::vector<std::array<DrawVertex, 3>> triangles;
  for (int i = 0; i < 60; ++i) {
    std::array<DrawVertex, 3> t;
    // Texture coordinates far out of range on some, to reach the
    // conversions' saturation.
    const float reach = i % 10 == 0 ? 1.0e12f : 2000.0f;
    for (DrawVertex& v : t) {
      const float oow = 0.02f + next(1);
      v = testing::vertex(next(80) - 10, next(60) - 10, 0, 0, 0, 255, oow, (next(reach) - reach / 3) * oow,
                          (next(reach) - reach / 3) * oow);
    }
    triangles.push_back(t);
  }
  // No depth test, then less-or-equal and less (each with its own code on
  // the fast path), then not-equal (the general comparison). Every triangle
  // is drawn twice, the second time with other texels, so that equal
  // depths meet and show whether they pass.
  constexpr std::int32_t kDepthFunctions[] = {-1, 3, 1, 5};
  for (int variant = 0; variant < 32; ++variant) {
    GlideRenderState fast = texel_colour_state();
    fast.bilinear = variant & 1;
    fast.clamp_s = variant & 2;
    fast.clamp_t = variant & 4;
    if (const std::int32_t function = kDepthFunctions[variant >> 3]; function >= 0)
      fast.depth_mode = 1, fast.depth_function = function, fast.depth_mask = true;
    GlideRenderState general = fast;
    general.alpha_test_function = 8;
    Canvas a(64, 48), b(64, 48);
    for (int pass = 0; pass < 2; ++pass)
      for (auto t : triangles) {
        for (DrawVertex& v : t) v.sow += static_cast<float>(pass) * 7.0f * v.oow;
        a.add(fast, t[0], t[1], t[2], texture);
        b.add(general, t[0], t[1], t[2], texture);
      }
    a.draw();
    b.draw();
    EXPECT_TRUE(a.colour == b.colour) << "variant " << variant;
    EXPECT_TRUE(a.depth == b.depth) << "variant " << variant;
    EXPECT_GT(a.drawn().size(), 1500u) << "variant " << variant;
  }
}

TEST(SoftwarePixelPipeline, CompareFunctions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::int32_t function;
    float value, reference;
    bool passes;
  };
  const Case cases[] = {
      {0, 1, 2, false}, {1, 1, 2, true},   {1, 2, 2, false},  {2, 2, 2, true},   {2, 1, 2, false},
      {3, 2, 2, true},  {3, 3, 2, false},  {4, 3, 2, true},   {4, 2, 2, false},  {5, 1, 2, true},
      {5, 2, 2, false}, {6, 2, 2, true},   {6, 1, 2, false},  {7, 1, 2, true},   {99, 1, 2, true},
      {-1, 1, 2, false}, {1, nan, 2, false}, {3, 2, nan, false}, {5, nan, 2, true}, {5, nan, nan, true},
      {7, nan, 2, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(software::Compare(c.function).passes(c.value, c.reference), c.passes)
        << "function " << c.function << " of " << c.value << " and " << c.reference;
}

TEST(SoftwarePixelPipeline, TableFogFindsItsEntriesByDepth) {
  std::array<std::uint8_t, 64> table{};
  for (int j = 0; j < 64; ++j) table[j] = static_cast<std::uint8_t>(4 * j);
  struct Case {
    float w;
    float want;
  };
  const Case cases[] = {
      {1.0f, 0},                                    // entry 0 exactly
      {0.25f, 0},                                   // nearer than the first entry
      {-5.0f, 0},                                   //
      {3.0f, 24 + 4 * 0.625f},                      // between entries 6 and 7
      {16.0f / 7.0f, 20},                           // entry 5 exactly: 8/7 of 2
      {8.0f / 6.0f, 8},                             // entry 2 exactly: 8/6 of 1
      {1.6f, 12},                                   // entry 3 exactly: 8/5 of 1
      {1.0e30f, 252},                               // beyond the last entry
      {std::numeric_limits<float>::infinity(), 252},
  };
  for (const Case& c : cases) EXPECT_NEAR(software::table_fog_value(table, c.w), c.want, 1e-4f) << "w " << c.w;
  EXPECT_TRUE(std::isnan(software::table_fog_value(table, std::numeric_limits<float>::quiet_NaN())));
}

LevelView view_of(const std::vector<std::uint32_t>& texels, std::int32_t width, std::int32_t height, bool clamp) {
  LevelView view;
  view.texels = texels.data();
  view.last_x = width - 1;
  view.last_y = height - 1;
  view.row_shift = static_cast<std::uint32_t>(std::countr_zero(static_cast<std::uint32_t>(width)));
  view.clamp_s = view.clamp_t = clamp;
  return view;
}

TEST(SoftwareTexelSampling, PointSamplingWrapsOrClamps) {
  std::vector<std::uint32_t> row(8);
  for (std::uint32_t x = 0; x < 8; ++x) row[x] = 0xFF000000u | x;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float u;
    bool clamp;
    std::uint32_t want_x;
  };
  const Case cases[] = {
      {-0.25f, false, 7}, {-0.25f, true, 0}, {0.0f, false, 0}, {7.99f, false, 7}, {8.0f, false, 0},
      {8.0f, true, 7},    {1.0e20f, false, 7}, {1.0e20f, true, 7}, {-1.0e20f, true, 0}, {nan, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(software::sample_point(view_of(row, 8, 1, c.clamp), c.u, 0.0f) & 0xFF, c.want_x)
        << "u " << c.u << (c.clamp ? " clamped" : " wrapped");
}

TEST(SoftwareTexelSampling, BilinearWeightsInEighthsOfATexel) {
  // Channels with odd sums, so every halving shows.
  const std::vector<std::uint32_t> square = {0xFF010203u, 0x11FFFEFDu, 0x80070809u, 0x03335577u};
  auto average = [&](int shift) {
    const std::uint32_t a = (square[0] >> shift) & 0xFF, b = (square[1] >> shift) & 0xFF;
    const std::uint32_t c = (square[2] >> shift) & 0xFF, d = (square[3] >> shift) & 0xFF;
    return ((((a + b) >> 1) + ((c + d) >> 1)) >> 1) << shift;
  };
  const std::uint32_t middle = average(24) | average(16) | average(8) | average(0);
  const LevelView wrap = view_of(square, 2, 2, false);
  EXPECT_EQ(software::sample_bilinear(wrap, 0.5f, 0.5f), square[0]);
  EXPECT_EQ(software::sample_bilinear(wrap, 1.0f, 1.0f), middle);
  EXPECT_EQ(software::sample_bilinear(wrap, 1.5f, 0.5f), square[1]);
  // Left of the first texel's centre: wrapping mixes in the last column,
  // clamping does not.
  const std::vector<std::uint32_t> row = {0x00000000u, 0x00000000u, 0x00000000u, 0xFFFFFFFFu};
  EXPECT_EQ(software::sample_bilinear(view_of(row, 4, 1, true), 0.0f, 0.5f), 0u);
  EXPECT_EQ(software::sample_bilinear(view_of(row, 4, 1, false), 0.0f, 0.5f), 0x7F7F7F7Fu);
}

}  // namespace
}  // namespace host
