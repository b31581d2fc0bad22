#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "host/glide/software_canvas.h"
#include "host/glide/software_triangle.h"

namespace host {
namespace {

using testing::Canvas;
using testing::vertex;
using Pixels = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// Pixels the triangle draws on a frame of its own.
Pixels coverage(const GlideRenderState& state, DrawVertex a, DrawVertex b, DrawVertex c, std::uint64_t width = 16,
                std::uint64_t height = 16, std::uint64_t scale = 1) {
  Canvas canvas(width, height, scale);
  canvas.add(state, a, b, c);
  canvas.draw();
  return canvas.drawn();
}

Pixels coverage(DrawVertex a, DrawVertex b, DrawVertex c) { return coverage(GlideRenderState{}, a, b, c); }

TEST(SoftwareTriangle, DegenerateTrianglesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const DrawVertex cases[][3] = {
      {vertex(0, 0), vertex(5, 5), vertex(10, 10)},  // on a line
      {vertex(3, 3), vertex(3, 3), vertex(3, 3)},    // a point
      {vertex(0, 0), vertex(10, 0), vertex(nan, 10)},
      {vertex(0, 0), vertex(inf, 0), vertex(0, 10)},
      {vertex(0, 0), vertex(10, 0), vertex(0, -inf)},
  };
  for (const auto& t : cases) EXPECT_TRUE(coverage(t[0], t[1], t[2]).empty()) << t[0].x << " " << t[1].x;
}

TEST(SoftwareTriangle, ScaleTwoCoversPixelCentresOnTheEdges) {
  const Pixels want = {{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(coverage(GlideRenderState{}, vertex(0, 0), vertex(1, 0), vertex(0, 1), 8, 8, 2), want);
}

TEST(SoftwareTriangle, NeighboursBothDrawTheirSharedEdgesCentres) {
  // The diagonal x + y = 4 runs through the centres of (0,3), (1,2), (2,1), (3,0).
  const Pixels upper = coverage(vertex(0, 0), vertex(4, 0), vertex(0, 4));
  const Pixels lower = coverage(vertex(4, 0), vertex(4, 4), vertex(0, 4));
  Pixels both, all;
  for (const auto& p : upper) {
    if (lower.count(p)) both.insert(p);
    all.insert(p);
  }
  all.insert(lower.begin(), lower.end());
  EXPECT_EQ(both, (Pixels{{0, 3}, {1, 2}, {2, 1}, {3, 0}}));
  EXPECT_EQ(all.size(), 16u);
  for (const auto& [x, y] : all) EXPECT_TRUE(x < 4 && y < 4) << x << "," << y;
}

TEST(SoftwareTriangle, CullingBySignOfTheArea) {
  struct Case {
    std::int32_t cull_mode;
    bool swapped;  // (0,0), (0,10), (10,0) instead of (0,0), (10,0), (0,10)
    bool drawn;
  };
  const Case cases[] = {
      {0, false, true}, {0, true, true},  {1, false, true},  {1, true, false},
      {2, false, false}, {2, true, true}, {3, false, true}, {-1, true, true},
  };
  for (const Case& c : cases) {
    GlideRenderState state;
    state.cull_mode = c.cull_mode;
    const DrawVertex a = vertex(0, 0), b = vertex(10, 0), d = vertex(0, 10);
    const Pixels got = c.swapped ? coverage(state, a, d, b) : coverage(state, a, b, d);
    EXPECT_EQ(!got.empty(), c.drawn) << "cull mode " << c.cull_mode << (c.swapped ? " swapped" : "");
  }
}

TEST(SoftwareTriangle, ClipRectangleScalesWithTheFrame) {
  GlideRenderState state;
  state.clip_min_x = 2, state.clip_min_y = 3, state.clip_max_x = 5, state.clip_max_y = 7;
  const Pixels got = coverage(state, vertex(-10, -10), vertex(100, -10), vertex(-10, 100), 16, 16, 2);
  Pixels want;
  for (std::uint64_t y = 6; y < 14; ++y)
    for (std::uint64_t x = 4; x < 10; ++x) want.insert({x, y});
  EXPECT_EQ(got, want);
}

TEST(SoftwareTriangle, ClipRectangleBeyondTheFrameStopsAtItsEdges) {
  GlideRenderState state;
  state.clip_min_x = std::numeric_limits<std::int32_t>::min();
  state.clip_min_y = -5;
  state.clip_max_x = std::numeric_limits<std::int32_t>::max();
  state.clip_max_y = 1 << 30;
  const Pixels got = coverage(state, vertex(-1e6f, -1e6f), vertex(3e6f, -1e6f), vertex(-1e6f, 3e6f), 8, 4);
  EXPECT_EQ(got.size(), 32u);
}

TEST(SoftwareTriangle, BandsDrawTheirOwnRowsOfTheSamePicture) {
  // Triangles crossing every band boundary, drawn once as one band and once
  // as bands of three rows (in the order the workers take them): the
  // weights of a row must not depend on where its band starts.
  Canvas whole(48, 40), banded(48, 40);
  GlideRenderState state;
  state.blend_src = 1, state.blend_dst = 5;  // reads the frame too
  state.depth_mask = true;                   // w shows every bit of the weights
  std::uint32_t seed = 7;
  auto next = [&seed](float range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 100000) / 100000.0f * range;
  };
  for (int i = 0; i < 300; ++i) {
    DrawVertex v[3];
    // Corners on pixel centres, so that many centres lie exactly on edges.
    for (DrawVertex& p : v)
      p = vertex(std::floor(next(200)) - 75.5f, std::floor(next(200)) - 75.5f, next(255), next(255), next(255),
                 next(255), 0.01f + next(1));
    for (Canvas* canvas : {&whole, &banded}) canvas->add(state, v[0], v[1], v[2]);
  }
  software::draw_band(whole.queue, {whole.colour, whole.depth, 48, 0, 40, 1.0f});
  std::vector<software::BandJob> bands = software::cut_bands(banded.target(), 13);
  ASSERT_EQ(bands.size(), 14u);
  for (auto it = bands.rbegin(); it != bands.rend(); ++it) software::draw_band(banded.queue, *it);
  EXPECT_TRUE(banded.colour == whole.colour);
  EXPECT_TRUE(banded.depth == whole.depth);
  EXPECT_GT(whole.drawn().size(), 1500u);
}

TEST(SoftwareTriangle, TextureLevelFollowsTexelsPerPixel) {
  auto texture = std::make_shared<DecodedTexture>();
  for (std::uint64_t side = 256; side >= 1; side /= 2) texture->levels.push_back({std::vector<std::uint32_t>(side * side), side, side});
  struct Case {
    float texel_area;  // in texture coordinates, each 1.0 across the texture
    std::uint64_t want_level;
  };
  const Case cases[] = {
      {0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {3.9f, 0}, {4.0f, 1}, {15.0f, 1}, {16.0f, 2},
      {63.0f, 2}, {64.0f, 3}, {1.0e9f, 8}, {std::numeric_limits<float>::infinity(), 8},
  };
  for (const Case& c : cases) {
    // s/w, t/w with w = 2 at every vertex; a twice-area of 1 pixel.
    const std::array<DrawVertex, 3> v = {vertex(0, 0, 0, 0, 0, 0, 0.5f, 0, 0),
                                         vertex(1, 0, 0, 0, 0, 0, 0.5f, c.texel_area / 2, 0),
                                         vertex(0, 1, 0, 0, 0, 0, 0.5f, 0, 0.5f)};
    const software::TextureLevelChoice got = software::choose_texture_level(*texture, v, -1.0);
    EXPECT_EQ(got.level, c.want_level) << "area " << c.texel_area;
    const float level_side = static_cast<float>(256 >> c.want_level);
    EXPECT_EQ(got.scale_s, level_side / 256.0f) << "area " << c.texel_area;
    EXPECT_EQ(got.scale_t, level_side / 256.0f) << "area " << c.texel_area;
  }
}

TEST(SoftwareTriangle, TexelScalesOfANonSquareChain) {
  // 64 x 16 down to 1 x 1: the longer side sets both scales.
  auto texture = std::make_shared<DecodedTexture>();
  for (std::uint64_t w = 64, h = 16; w >= 1; w /= 2, h = std::max<std::uint64_t>(h / 2, 1))
    texture->levels.push_back({std::vector<std::uint32_t>(w * h), w, h});
  texture->extent_s = 1.0f, texture->extent_t = 0.25f;
  // Texel area 4 x 16 x 0.25 = 16 times the pixel area: level 2, 16 x 4.
  const std::array<DrawVertex, 3> v = {vertex(0, 0, 0, 0, 0, 0, 1, 0, 0), vertex(0, 0, 0, 0, 0, 0, 1, 4, 0),
                                       vertex(0, 0, 0, 0, 0, 0, 1, 0, 16)};
  const software::TextureLevelChoice got = software::choose_texture_level(*texture, v, 1.0);
  EXPECT_EQ(got.level, 2u);
  EXPECT_EQ(got.scale_s, 0.25f * 0.25f);
  EXPECT_EQ(got.scale_t, 0.25f * 0.25f);
}

TEST(SoftwareTriangle, ATextureWithoutLevelsLeavesTheTriangleOut) {
  Canvas canvas(8, 8);
  GlideRenderState state;
  state.colour_function = 3, state.colour_factor = 8, state.colour_other = 1;
  canvas.add(state, vertex(0, 0), vertex(8, 0), vertex(0, 8), std::make_shared<DecodedTexture>());
  canvas.add(GlideRenderState{}, vertex(8, 8), vertex(8, 6), vertex(6, 8));
  canvas.draw();
  EXPECT_EQ(canvas.drawn(), (Pixels{{7, 7}, {6, 7}, {7, 6}}));
}

TEST(SoftwareTriangle, ColourIsLinearAndTexturesArePerspectiveCorrect) {
  // Attributes that depend on x alone: at x = 16, w is 4, s is 1024 (32
  // texels of an 8-texel row at the 256 scale) and red 160.
  auto at = [](float x, float y) { return vertex(x, y, 10 * x, 0, 0, 255, 1 - 0.75f * x / 16, 16 * x, 0); };
  const DrawVertex a = at(0, -100), b = at(16, -100), c = at(0, 100);

  std::vector<std::uint32_t> ramp(8);
  for (std::uint32_t x = 0; x < 8; ++x) ramp[x] = x;
  GlideRenderState textured;
  textured.colour_function = 3, textured.colour_factor = 8, textured.colour_other = 1;
  textured.bilinear = false;
  textured.clamp_s = textured.clamp_t = true;
  Canvas texels(8, 1);
  texels.add(textured, a, b, c, testing::one_level_texture(8, 1, ramp));
  texels.draw();
  // u = 8 f / (1 - 0.75 f) at f = (x + 0.5) / 16; without the division by
  // w it would be 32 f and reach the last texel by x = 3.
  EXPECT_EQ(texels.colour, (std::vector<std::uint32_t>{0, 0, 1, 2, 2, 3, 4, 5}));

  Canvas colours(8, 1);
  colours.add(GlideRenderState{}, a, b, c);
  colours.draw();
  for (std::uint32_t x = 0; x < 8; ++x) EXPECT_NEAR(colours.colour[x] >> 16, 10 * x + 5, 1) << x;
}

}  // namespace
}  // namespace host
