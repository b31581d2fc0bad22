// A fixed scene drawn through the guest's way in (import thunks bound by
// name): state calls, a texture download, textured, fogged and blended
// triangles, a cursor drawn through the linear frame buffer over them, and
// swaps. The pictures must be the same bytes at every thread count, and
// the graphics card's must match them within a stated tolerance; they are
// written as PNG files beside the test for a person to look at.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "host/glide/glide_fixture.h"
#include "host/glide/glide_gl_window.h"
#include "host/glide/glide_names.h"
#include "host/script/png_writer.h"
#include "host/video/frame_capture.h"

namespace host {
namespace {

using testing::GlideCardWindow;
using testing::GlideFixture;
using testing::ScopedEnvironment;

constexpr cpu::GuestAddress kVertices = 0x100000;
constexpr cpu::GuestAddress kIndices = 0x101000;
constexpr cpu::GuestAddress kInfo = 0x102000;
constexpr cpu::GuestAddress kFogTable = 0x102100;
constexpr cpu::GuestAddress kPalette = 0x102200;
constexpr cpu::GuestAddress kTexels = 0x110000;
constexpr cpu::GuestAddress kPaletteTexels = 0x120000;

struct Vertex {
  float x, y, r, g, b, a, oow, s, t;
};

class GlideScene : public GlideFixture {
 protected:
  // Calls a glide2x.dll name through its bound import thunk.
  std::uint32_t glide(const std::string& name, std::initializer_list<std::uint32_t> args) {
    auto found = thunks_.find(name);
    if (found == thunks_.end()) {
      const ImportImplementation implementation = resolver_.resolve("glide2x.dll", name);
      EXPECT_NE(implementation, nullptr) << name;
      found = thunks_.emplace(name, add_thunk(m, "glide2x.dll!" + name, implementation)).first;
    }
    return call(found->second, args);
  }
  static std::uint32_t f(float value) { return testing::float_word(value); }

  void plant_vertex(cpu::GuestAddress at, const Vertex& v) {
    for (std::uint32_t i = 0; i < 15; ++i) m.set_f32(at + 4 * i, 0.0f);
    // The guest adds 3 x 2^18 to snap its coordinates.
    m.set_f32(at, v.x + 786432.0f);
    m.set_f32(at + 4, v.y + 786432.0f);
    m.set_f32(at + 12, v.r);
    m.set_f32(at + 16, v.g);
    m.set_f32(at + 20, v.b);
    m.set_f32(at + 28, v.a);
    m.set_f32(at + 32, v.oow);
    m.set_f32(at + 36, v.s * v.oow);
    m.set_f32(at + 40, v.t * v.oow);
  }
  cpu::GuestAddress vertex(std::uint32_t k) { return kVertices + 60 * k; }

  void download_textures() {
    // A 64 x 64 ARGB4444 chain (levels 2 to 8): checks with a soft edge.
    cpu::GuestAddress at = kTexels;
    for (std::uint32_t side = 64; side >= 1; side /= 2) {
      for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
          const bool light = ((x * 8 / side) + (y * 8 / side)) % 2 == 0;
          const std::uint16_t alpha = static_cast<std::uint16_t>(8 + (x * 8 / side));
          m.set_u16(at, static_cast<std::uint16_t>(alpha << 12 | (light ? 0xEC8 : 0x258)));
          at += 2;
        }
    }
    m.set_u32(kInfo, 8);
    m.set_u32(kInfo + 4, 2);
    m.set_u32(kInfo + 8, 3);
    m.set_u32(kInfo + 12, 12);
    m.set_u32(kInfo + 16, kTexels);
    EXPECT_EQ(glide("_grTexTextureMemRequired@8", {3, kInfo}), 10928u);
    glide("_grTexDownloadMipMap@16", {0, 0x1000, 3, kInfo});

    // A paletted 32 x 16 texture through the utility layer.
    for (std::uint32_t i = 0; i < 256; ++i) m.set_u32(kPalette + 4 * i, 0xFF000000u | (i << 16) | ((255 - i) << 8) | 0x40);
    glide("_grTexDownloadTable@12", {0, 2, kPalette});
    for (std::uint32_t i = 0; i < 32 * 16; ++i) m.set_u8(kPaletteTexels + i, static_cast<std::uint8_t>(i * 7));
    const std::uint32_t id = glide("_guTexAllocateMemory@60", {0, 3, 32, 16, 5, 0, 3, 3, 2, 1, 1, 1, 1, 0, 0});
    glide("_guTexDownloadMipMap@12", {id, kPaletteTexels, 0});
  }

  void draw_frame(std::uint32_t frame) {
    // Depth writes on, so the clear reaches the depth values too.
    glide("_grDepthMask@4", {1});
    glide("_grBufferClear@12", {0x203040, 0, 0xFFFF});
    const float shift = static_cast<float>(frame) * 13.0f;

    // Opaque textured triangles, bilinear, depth tested.
    glide("_grTexSource@16", {0, 0x1000, 3, kInfo});
    glide("_grColorCombine@20", {3, 1, 0, 1, 0});
    glide("_grAlphaCombine@20", {1, 0, 0, 0, 0});
    glide("_grTexFilterMode@12", {0, 1, 1});
    glide("_grDepthBufferMode@4", {2});
    glide("_grDepthBufferFunction@4", {1});
    glide("_grDepthMask@4", {1});
    plant_vertex(vertex(0), {40 + shift, 40, 255, 255, 255, 255, 1.0f, 0, 0});
    plant_vertex(vertex(1), {400 + shift, 60, 255, 200, 150, 255, 0.5f, 64, 0});
    plant_vertex(vertex(2), {80 + shift, 420, 150, 200, 255, 255, 0.25f, 0, 64});
    plant_vertex(vertex(3), {420 + shift, 400, 255, 255, 255, 255, 0.125f, 64, 64});
    glide("_grDrawTriangle@12", {vertex(0), vertex(1), vertex(2)});
    glide("_grAADrawTriangle@24", {vertex(1), vertex(3), vertex(2), 1, 1, 1});

    // A fogged fan with the paletted texture, clamped.
    glide("_guTexSource@4", {0});
    glide("_guFogGenerateLinear@12", {kFogTable, f(1.0f), f(16.0f)});
    glide("_grFogTable@4", {kFogTable});
    glide("_grFogColorValue@4", {0x806040});
    glide("_grFogMode@4", {1});
    glide("_grTexClampMode@12", {0, 1, 1});
    for (std::uint32_t k = 0; k < 5; ++k) {
      const float angle = static_cast<float>(k) * 1.2566f;
      const float cx = 470 - shift, cy = 250;
      plant_vertex(vertex(10 + k), {cx + 150 * std::cos(angle), cy + 150 * std::sin(angle), 255, 255, 255,
                                    255, 1.0f / (1.0f + static_cast<float>(k) * 3.0f), static_cast<float>(k) * 8,
                                    static_cast<float>(k % 2) * 16});
    }
    glide("_grDrawPolygonVertexList@8", {5, vertex(10)});

    // Blended, untextured triangles over it with an alpha test.
    glide("_grFogMode@4", {0});
    glide("_grTexSource@16", {0, 0xDEAD000, 3, kInfo});  // nothing filed there: untextured
    glide("_grColorCombine@20", {1, 0, 0, 0, 0});
    glide("_grAlphaBlendFunction@16", {1, 5, 4, 0});
    glide("_grAlphaTestFunction@4", {4});
    glide("_grAlphaTestReferenceValue@4", {0x20});
    glide("_grDepthMask@4", {0});
    glide("_grCullMode@4", {1});
    plant_vertex(vertex(20), {100, 300 + shift, 255, 0, 0, 200, 1, 0, 0});
    plant_vertex(vertex(21), {600, 280, 0, 255, 0, 120, 1, 0, 0});
    plant_vertex(vertex(22), {300, 470, 0, 0, 255, 16, 1, 0, 0});
    plant_vertex(vertex(23), {120, 120, 255, 255, 0, 160, 1, 0, 0});
    const std::uint32_t indices[] = {0, 1, 2, 3};
    for (std::uint32_t i = 0; i < 4; ++i) m.set_u32(kIndices + 4 * i, indices[i]);
    glide("_grDrawPolygon@12", {4, kIndices, vertex(20)});
    glide("_grAlphaBlendFunction@16", {4, 0, 4, 0});
    glide("_grAlphaTestFunction@4", {7});
    glide("_grCullMode@4", {0});
  }

  // The guest's own cursor: an arrow written through the frame buffer.
  void draw_cursor(std::int32_t x, std::int32_t y) {
    host_state->cursor_pos = {x, y};
    glide("_grLfbLock@24", {1, 1, 0, 0, 0, kInfo});
    const cpu::GuestAddress block = m.u32(kInfo + 4);
    const std::uint32_t stride = m.u32(kInfo + 8);
    for (std::int32_t row = 0; row < 16; ++row)
      for (std::int32_t col = 0; col <= row / 2 + 1; ++col) {
        const bool edge = col == 0 || col == row / 2 + 1 || row == 15;
        m.set_u16(block + static_cast<std::uint32_t>(y + row) * stride + 2 * static_cast<std::uint32_t>(x + col),
                  edge ? 0x0000 : 0xFFFF);
      }
    glide("_grLfbUnlock@8", {1, 1});
  }

  // The pictures of a short run: two 3D frames, then one drawn only in 2D.
  std::vector<video::CapturedPicture> run_scene(std::uint64_t threads) {
    const ScopedEnvironment scale("RECOMP_SCALE", "2");
    const ScopedEnvironment thread_count("RECOMP_THREADS", std::to_string(threads));
    std::vector<video::CapturedPicture> pictures;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(glide("_grSstWinOpen@28", {0, 7, 0, 2, 0, 2, 1}), 1u);
    EXPECT_EQ(host_state->glide->pool.workers, threads - 1);
    download_textures();
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
      draw_frame(frame);
      draw_cursor(200 + 40 * static_cast<std::int32_t>(frame), 150);
      glide("_grBufferSwap@4", {1});
      if (auto picture = video::capture_frame(m)) pictures.push_back(std::move(*picture));
    }
    draw_cursor(320, 300);
    glide("_grBufferSwap@4", {1});
    if (auto picture = video::capture_frame(m)) pictures.push_back(std::move(*picture));
    scene_output_ = ::testing::internal::GetCapturedStdout();
    return pictures;
  }

  void start_afresh() {
    thunks_.clear();
    m.imports.clear();
    host_state = new_host_state("game");
    m.host = host_state.get();
    use_manual_clock();
  }

  ImportResolver resolver_{glide_library()};
  std::map<std::string, cpu::GuestAddress> thunks_;
  std::string scene_output_;  // what the last run printed (the open's line)
};

TEST_F(GlideScene, EveryThreadCountDrawsTheSamePictures) {
  std::vector<video::CapturedPicture> first;
  for (std::uint64_t threads : {1u, 4u, 15u}) {
    start_afresh();
    const std::vector<video::CapturedPicture> pictures = run_scene(threads);
    ASSERT_EQ(pictures.size(), 3u) << threads << " threads";
    for (const video::CapturedPicture& picture : pictures) {
      EXPECT_EQ(picture.width, 1280u);
      EXPECT_EQ(picture.height, 960u);
      ASSERT_EQ(picture.rgb.size(), 1280u * 960u * 3u);
    }
    if (first.empty()) {
      first = pictures;
      for (std::size_t i = 0; i < pictures.size(); ++i)
        write_png("glide_scene_frame" + std::to_string(i + 1) + ".png", pictures[i].width, pictures[i].height,
                  pictures[i].rgb);
      continue;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i)
      EXPECT_TRUE(pictures[i].rgb == first[i].rgb) << "frame " << i + 1 << " at " << threads << " threads";
  }

  // The cursor shows where the frame's guest drew it, scaled by 2, and the
  // frame drawn only in 2D shows no cursor of the frame before.
  const auto rgb_at = [&](const video::CapturedPicture& p, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
    return std::uint32_t{p.rgb[i]} << 16 | std::uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i + 2];
  };
  EXPECT_EQ(rgb_at(first[0], 2 * 200 + 2, 2 * 150 + 10), 0xFFFFFFu);  // inside the arrow
  EXPECT_EQ(rgb_at(first[0], 2 * 200, 2 * 150), 0x000000u);           // its edge
  EXPECT_EQ(rgb_at(first[2], 2 * 320 + 2, 2 * 300 + 10), 0xFFFFFFu);
  EXPECT_NE(rgb_at(first[2], 2 * 240 + 2, 2 * 150 + 10), 0xFFFFFFu) << "the old cursor was put back";
  // Outside the two cursors' areas the 2D-only frame is the last 3D frame.
  const auto near_cursor = [](std::uint32_t x, std::uint32_t y, std::uint32_t cx, std::uint32_t cy) {
    return x >= 2 * cx && x < 2 * (cx + 16) && y >= 2 * cy && y < 2 * (cy + 16);
  };
  std::size_t differing = 0;
  for (std::uint32_t y = 0; y < 960; ++y)
    for (std::uint32_t x = 0; x < 1280; ++x)
      if (!near_cursor(x, y, 240, 150) && !near_cursor(x, y, 320, 300) && rgb_at(first[2], x, y) != rgb_at(first[1], x, y))
        ++differing;
  EXPECT_EQ(differing, 0u);
}

// --- on the graphics card --------------------------------------------------------------------

// Where the two back ends may differ: which pixels along an edge a
// triangle covers, which mip level and which texels a filtered fetch takes
// (both the driver's), and the last bit of colour conversions. So the
// pictures are compared on interior pixels only: those whose neighbours
// within kEdgeReach pixels are all close to them in the processor's
// picture (no triangle edge, texture check edge or cursor edge nearby).
constexpr int kEdgeReach = 3;
constexpr int kEdgeStep = 24;       // a larger step between neighbours marks an edge
constexpr int kChannelTolerance = 8;   // per channel, on interior pixels
constexpr double kOutsideShare = 0.005;  // at most this share of interior pixels beyond it

struct Comparison {
  std::size_t interior = 0, outside = 0;
  int largest = 0;
  double mean = 0;
};

Comparison compare_interior(const video::CapturedPicture& processor, const video::CapturedPicture& card) {
  const int w = static_cast<int>(processor.width), h = static_cast<int>(processor.height);
  const auto at = [&](const video::CapturedPicture& p, int x, int y, int c) {
    return static_cast<int>(p.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c]);
  };
  // Edge pixels: a step to the right or below.
  std::vector<std::uint8_t> edge(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        if (x + 1 < w && std::abs(at(processor, x, y, c) - at(processor, x + 1, y, c)) > kEdgeStep)
          edge[y * w + x] = edge[y * w + x + 1] = 1;
        if (y + 1 < h && std::abs(at(processor, x, y, c) - at(processor, x, y + 1, c)) > kEdgeStep)
          edge[y * w + x] = edge[(y + 1) * w + x] = 1;
      }
  Comparison result;
  double sum = 0;
  for (int y = kEdgeReach; y < h - kEdgeReach; ++y)
    for (int x = kEdgeReach; x < w - kEdgeReach; ++x) {
      bool near_edge = false;
      for (int dy = -kEdgeReach; dy <= kEdgeReach && !near_edge; ++dy)
        for (int dx = -kEdgeReach; dx <= kEdgeReach && !near_edge; ++dx) near_edge = edge[(y + dy) * w + x + dx] != 0;
      if (near_edge) continue;
      ++result.interior;
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(at(processor, x, y, c) - at(card, x, y, c)));
      sum += worst;
      result.largest = std::max(result.largest, worst);
      if (worst > kChannelTolerance) ++result.outside;
    }
  result.mean = result.interior ? sum / static_cast<double>(result.interior) : 0;
  return result;
}

class GlideSceneOnTheCard : public GlideScene {
 protected:
  ~GlideSceneOnTheCard() override { GlideCardWindow::close(*host_state); }
  GlideCardWindow card_;
};

TEST_F(GlideSceneOnTheCard, MatchesTheProcessorsPicturesOnInteriorPixels) {
  SKIP_WITHOUT_STAND_IN_GL(GlideCardWindow::fake());
  start_afresh();
  const std::vector<video::CapturedPicture> processor = run_scene(1);
  EXPECT_EQ(scene_output_, "Glide at 1280x960, drawn by the processor\n");

  start_afresh();
  ASSERT_TRUE(card_.open(*host_state, host_state->clock));
  const std::vector<video::CapturedPicture> card = run_scene(1);
  std::cout << "the scene's second run: " << scene_output_;
  ASSERT_EQ(scene_output_, "Glide at 1280x960, drawn by the graphics card\n");
  ASSERT_TRUE(host_state->glide->gl_backend);
  ASSERT_EQ(card.size(), processor.size());

  for (std::size_t i = 0; i < card.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    ASSERT_EQ(card[i].width, 1280u);
    ASSERT_EQ(card[i].height, 960u);
    ASSERT_EQ(card[i].rgb.size(), processor[i].rgb.size());
    write_png("glide_scene_card_frame" + std::to_string(i + 1) + ".png", card[i].width, card[i].height, card[i].rgb);
    const Comparison c = compare_interior(processor[i], card[i]);
    std::cout << "frame " << i + 1 << ": " << c.interior << " interior pixels, " << c.outside << " beyond "
              << kChannelTolerance << ", largest difference " << c.largest << ", mean " << c.mean << "\n";
    EXPECT_GT(c.interior, card[i].width * card[i].height / 4) << "most of the picture is compared";
    EXPECT_LE(static_cast<double>(c.outside), kOutsideShare * static_cast<double>(c.interior));
  }
}

}  // namespace
}  // namespace host
