#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "host/glide/glide_textures.h"
#include "host/glide/software_canvas.h"
#include "host/glide/software_rasteriser.h"
#include "host/script/png_writer.h"

namespace host {
namespace {

using testing::Canvas;
using testing::vertex;

TEST(SoftwareBands, ThreadsAndBandsFollowTheQueueSize) {
  struct Case {
    std::size_t triangles, workers;
    std::uint64_t threads, divisor;
  };
  const Case cases[] = {
      {63, 3, 1, 4}, {64, 3, 4, 16}, {1, 14, 1, 4}, {5000, 14, 15, 60}, {5000, 0, 1, 4}, {64, 1, 2, 8},
  };
  for (const Case& c : cases) {
    const software::BandPlan plan = software::plan_bands(c.triangles, c.workers);
    EXPECT_EQ(plan.threads, c.threads) << c.triangles << " triangles, " << c.workers << " workers";
    EXPECT_EQ(plan.divisor, c.divisor) << c.triangles << " triangles, " << c.workers << " workers";
  }
}

TEST(SoftwareBands, TheFrameIsCutIntoWholeRows) {
  struct Case {
    std::uint64_t height, divisor;
    std::uint64_t rows_per_band, jobs, last_first_row, last_rows;
  };
  const Case cases[] = {
      {480, 16, 30, 16, 450, 30}, {480, 36, 13, 37, 468, 12}, {480, 4, 120, 4, 360, 120},
      {5, 16, 1, 5, 4, 1},        {1, 4, 1, 1, 0, 1},          {7, 2, 3, 3, 6, 1},
  };
  const std::uint64_t width = 3;
  for (const Case& c : cases) {
    Canvas canvas(width, c.height);
    const std::vector<software::BandJob> jobs = software::cut_bands(canvas.target(), c.divisor);
    ASSERT_EQ(jobs.size(), c.jobs) << "height " << c.height << " in " << c.divisor;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const software::BandJob& job = jobs[k];
      EXPECT_EQ(job.first_row, k * c.rows_per_band);
      EXPECT_EQ(job.width, width);
      EXPECT_EQ(job.colour.data(), canvas.colour.data() + job.first_row * width);
      EXPECT_EQ(job.depth.data(), canvas.depth.data() + job.first_row * width);
      EXPECT_EQ(job.colour.size(), job.row_count * width);
      EXPECT_EQ(job.depth.size(), job.row_count * width);
    }
    EXPECT_EQ(jobs.back().first_row, c.last_first_row) << "height " << c.height << " in " << c.divisor;
    EXPECT_EQ(jobs.back().row_count, c.last_rows) << "height " << c.height << " in " << c.divisor;
  }
}

TEST(SoftwareBands, BuffersShorterThanTheFrameGiveOnlyTheRowsTheyHold) {
  std::vector<std::uint32_t> colour(10 * 4);
  std::vector<float> depth(10 * 3 + 5);  // three and a half rows
  const RasterTarget target{colour, depth, {}, 10, 8, 1};
  const std::vector<software::BandJob> jobs = software::cut_bands(target, 4);  // two rows a band
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].row_count, 1u);
  EXPECT_TRUE(software::cut_bands({colour, depth, {}, 0, 8, 1}, 4).empty());
  EXPECT_TRUE(software::cut_bands({colour, depth, {}, 10, 0, 1}, 4).empty());
}

TEST(SoftwareBands, AFlushEmptiesTheQueueAndReleasesItsTextures) {
  Canvas canvas(16, 16);
  GlideRenderState state;
  state.colour_function = 3, state.colour_factor = 8, state.colour_other = 1;
  std::weak_ptr<const DecodedTexture> watch;
  {
    TextureRef texture = testing::one_level_texture(1, 1, {0xFF00FF00u});
    watch = texture;
    canvas.add(state, vertex(0, 0), vertex(16, 0), vertex(0, 16), texture);
  }
  canvas.add(GlideRenderState{}, vertex(16, 16), vertex(16, 0), vertex(0, 16));
  canvas.draw(pool_new(3));
  EXPECT_TRUE(canvas.queue.triangles.empty());
  EXPECT_TRUE(canvas.queue.states.empty());
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(canvas.at(0, 0), 0x0000FF00u);
  EXPECT_EQ(canvas.at(15, 15), 0u);
}

TEST(SoftwareBands, EveryPoolThreadDrawsAtOnce) {
  // The bands of a pooled flush are shared by the caller and every worker
  // in one run: with 8 threads, eight calls are under way together.
  const PoolHandle pool = pool_new(8);
  ASSERT_EQ(pool.workers, 7u);
  struct Meeting {
    std::atomic<int> arrived{0};
    std::atomic<int> saw_everyone{0};
  } meeting;
  auto meet = [](void* data) {
    auto& m = *static_cast<Meeting*>(data);
    m.arrived++;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m.arrived.load() < 8 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    if (m.arrived.load() == 8) m.saw_everyone++;
  };
  pool_run(pool, {meet, &meeting});
  EXPECT_EQ(meeting.arrived.load(), 8);
  EXPECT_EQ(meeting.saw_everyone.load(), 8);
}

// A fixed scene: a perspective floor of textured tiles with depth and
// table fog, translucent panes blended over it, alpha-tested and
// chroma-keyed sprites, at twice the Glide size.
struct Scene {
  static constexpr std::uint64_t kScale = 2;
  Canvas canvas{640 * kScale, 480 * kScale, kScale};

  Scene() {
    for (std::uint64_t y = 0; y < canvas.height; ++y)
      for (std::uint64_t x = 0; x < canvas.width; ++x)
        canvas.at(x, y) = static_cast<std::uint32_t>((y * 255 / canvas.height) << 8 | 0x20);

    // A 64 x 64 RGB 5-6-5 chain of checks and stripes, down to 1 x 1.
    const std::uint64_t bytes = glide_chain_bytes(8, 2, 3, 10);
    std::vector<std::uint8_t> data(bytes);
    for (std::uint64_t i = 0; i < data.size() / 2; ++i) {
      const std::uint64_t x = i % 64, y = (i / 64) % 64;
      const std::uint16_t texel = ((x / 8 + y / 8) % 2 ? 0xF800 : 0x001F) | static_cast<std::uint16_t>((x * 4) << 5);
      data[2 * i] = static_cast<std::uint8_t>(texel), data[2 * i + 1] = static_cast<std::uint8_t>(texel >> 8);
    }
    const TextureRef floor_texture =
        std::make_shared<DecodedTexture>(decode_glide_texture(data, 8, 2, 3, 10, GlidePalette{}));
    // A 16 x 16 ARGB 4-4-4-4 sprite: a ring, see-through outside and keyed
    // out (magenta) in the middle.
    std::vector<std::uint32_t> sprite(16 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        sprite[y * 16 + x] = d < 9 ? 0xFFFF00FFu : (d < 49 ? 0xFFFFC040u - static_cast<std::uint32_t>(d) : 0x00000000u);
      }
    const TextureRef sprite_texture = testing::one_level_texture(16, 16, sprite);

    GlideRenderState floor;
    floor.colour_function = 3, floor.colour_factor = 8, floor.colour_other = 1;
    floor.depth_mode = 1, floor.depth_function = 1, floor.depth_mask = true;
    floor.fog_mode = 2;
    floor.fog_colour = 0x8090A0u;
    for (int j = 0; j < 64; ++j) floor.fog_table[j] = static_cast<std::uint8_t>(j * 4);
    // Rows of tiles from near (w 1) to far (w 40).
    for (int row = 0; row < 12; ++row) {
      const float w_near = 1.0f + row * 3.0f, w_far = 1.0f + (row + 1) * 3.0f;
      const float y_near = 480 - 200 * (1 - 1 / w_near) * 1.2f - 40, y_far = 480 - 200 * (1 - 1 / w_far) * 1.2f - 40;
      for (int col = -6; col < 6; ++col) {
        auto at = [&](float c, float y, float w, float s, float t) {
          return vertex(320 + c * 120 / w, y, 0, 0, 0, 255, 1 / w, s * 256 / w, t * 256 / w);
        };
        const DrawVertex a = at(col, y_near, w_near, col, row), b = at(col + 1, y_near, w_near, col + 1, row);
        const DrawVertex c = at(col + 1, y_far, w_far, col + 1, row + 1), d = at(col, y_far, w_far, col, row + 1);
        canvas.add(floor, a, b, c, floor_texture);
        canvas.add(floor, a, c, d, floor_texture);
      }
    }
    // The same floor again, filtered by points, lower right: fog by alpha.
    GlideRenderState points = floor;
    points.bilinear = false;
    points.fog_mode = 1;
    points.depth_mode = 0;
    points.clip_min_x = 440, points.clip_min_y = 300;
    canvas.add(points, vertex(440, 300, 0, 0, 0, 0, 1, 0, 0), vertex(640, 300, 0, 0, 0, 0, 1, 512, 0),
               vertex(640, 480, 0, 0, 0, 255, 0.25f, 512 / 4.0f, 512 / 4.0f), floor_texture);

    // A wall on the left in plain texel colours (the fast path), leaning
    // away, with depth.
    GlideRenderState wall;
    wall.colour_function = 3, wall.colour_factor = 8, wall.colour_other = 1;
    wall.depth_mode = 1, wall.depth_function = 1, wall.depth_mask = true;
    for (int i = 0; i < 8; ++i) {
      const float w_near = 1.0f + i, w_far = 2.0f + i;
      const float x_near = 160 - 160 / w_near, x_far = 160 - 160 / w_far;
      auto at = [&](float x, float y, float w, float s, float t) {
        return vertex(x, 240 + (y - 240) / w, 0, 0, 0, 255, 1 / w, s / w, t / w);
      };
      const DrawVertex a = at(x_near, 60, w_near, i * 256.0f, 0), b = at(x_far, 60, w_far, (i + 1) * 256.0f, 0);
      const DrawVertex c = at(x_far, 420, w_far, (i + 1) * 256.0f, 512), d = at(x_near, 420, w_near, i * 256.0f, 512);
      canvas.add(wall, a, b, c, floor_texture);
      canvas.add(wall, a, c, d, floor_texture);
    }

    // Translucent panes, alpha from the vertices, drawn back to front.
    GlideRenderState pane;
    pane.blend_src = 1, pane.blend_dst = 5;
    pane.depth_mode = 1, pane.depth_function = 3;
    std::uint32_t seed = 12345;
    auto next = [&seed](float range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<float>((seed >> 8) % 10000) / 10000.0f * range;
    };
    for (int i = 0; i < 40; ++i) {
      const float x = next(600), y = next(440), size = 20 + next(120);
      canvas.add(pane, vertex(x, y, next(255), next(255), next(255), next(255), 1.0f / (2 + next(30))),
                 vertex(x + size, y + next(40), next(255), next(255), next(255), next(255), 1.0f / (2 + next(30))),
                 vertex(x + next(30), y + size, next(255), next(255), next(255), next(255), 1.0f / (2 + next(30))));
    }

    // Sprites: the texel's colour and alpha, alpha above 0 drawn, magenta keyed out.
    GlideRenderState sprites;
    sprites.colour_function = 3, sprites.colour_factor = 8, sprites.colour_other = 1;
    sprites.alpha_function = 3, sprites.alpha_factor = 8, sprites.alpha_other = 1;
    sprites.alpha_test_function = 4;
    sprites.alpha_reference = 0;
    sprites.chroma_key_on = true;
    sprites.chroma_key_value = 0xFF00FFu;
    for (int i = 0; i < 30; ++i) {
      const float x = 20 + i * 20, y = 40 + next(100), size = 16 + next(48);
      const DrawVertex a = vertex(x, y, 0, 0, 0, 255, 1, 0, 0), b = vertex(x + size, y, 0, 0, 0, 255, 1, 256, 0);
      const DrawVertex c = vertex(x + size, y + size, 0, 0, 0, 255, 1, 256, 256), d = vertex(x, y + size, 0, 0, 0, 255, 1, 0, 256);
      canvas.add(sprites, a, b, c, sprite_texture);
      canvas.add(sprites, a, c, d, sprite_texture);
    }
  }
};

std::vector<std::uint32_t> draw_scene(std::size_t threads) {
  Scene scene;
  EXPECT_GE(scene.canvas.queue.triangles.size(), software::kPooledQueueSize);
  scene.canvas.draw(pool_new(threads));
  return scene.canvas.colour;
}

TEST(SoftwareBands, TheSceneIsTheSameAtEveryThreadCount) {
  const std::vector<std::uint32_t> one = draw_scene(1);
  const std::vector<std::uint32_t> four = draw_scene(4);
  const std::vector<std::uint32_t> fifteen = draw_scene(15);
  EXPECT_TRUE(one == four) << "4 threads drew a different picture";
  EXPECT_TRUE(one == fifteen) << "15 threads drew a different picture";

  // The same bits with every compiler and on every system: a change here
  // means the arithmetic changed (contraction, precision, a library call).
  std::uint64_t digest = 0xCBF29CE484222325u;
  for (std::uint32_t pixel : one) digest = (digest ^ pixel) * 0x100000001B3u;
  EXPECT_EQ(digest, 0x3D1F91920DB0ACDAu) << std::hex << "the picture's digest is 0x" << digest;

  for (std::uint32_t pixel : one) {
    if (pixel == 0x00FF00FFu) {
      ADD_FAILURE() << "a keyed texel was drawn";
      break;
    }
  }

  // For a person to look at.
  const std::uint64_t width = 640 * Scene::kScale, height = 480 * Scene::kScale;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(one.size() * 3);
  for (std::uint32_t pixel : one) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  const std::filesystem::path path = std::filesystem::absolute("glide_software_scene.png");
  write_png(path.string(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgb);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::printf("the scene is in %s\n", path.string().c_str());
}

}  // namespace
}  // namespace host
