// The processor's Glide rasteriser on four scenes, at scales 1, 3 and 6 and
// on 1 to 15 threads:
//   A  2,000 opaque textured bilinear triangles, each pixel covered about
//      2.5 times, depth tested (the fast path);
//   B  the same blended, with table fog and an alpha test (the general path);
//   C  63 large triangles like A's (drawn on the calling thread alone);
//   D  20,000 small triangles like A's (set-up bound).
// "pixels" counts the triangles' area in frame pixels, so its rate is the
// span rate; real time is measured, since the workers do most of the work.
// Also the round trip of an empty job through a pool of 14 workers, and
// the machine's own ceiling for the scaling: scene A or B drawn by 1 or 15
// threads at once, each its own copy into its own frame, sharing nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "host/glide/glide_textures.h"
#include "host/glide/software_rasteriser.h"
#include "host/pool/worker_pool.h"

namespace {

using host::DrawQueue;
using host::DrawVertex;
using host::GlideRenderState;

// Pools live for the process, as Glide's do; one per thread count.
const host::PoolHandle& pool_of(std::size_t threads) {
  static std::map<std::size_t, host::PoolHandle> pools;
  auto it = pools.find(threads);
  if (it == pools.end()) it = pools.emplace(threads, host::pool_new(threads)).first;
  return it->second;
}

// A 256 x 256 RGB 5-6-5 chain down to 1 x 1 (or ARGB 4-4-4-4 with an
// alpha gradient), decoded as a download would.
host::TextureRef make_texture(bool with_alpha) {
  const std::int32_t format = with_alpha ? 12 : 10;
  std::vector<std::uint8_t> data(host::glide_chain_bytes(8, 0, 3, format));
  for (std::size_t i = 0; i < data.size() / 2; ++i) {
    const std::uint32_t x = i % 256, y = (i / 256) % 256;
    const std::uint16_t texel = static_cast<std::uint16_t>(((x ^ y) * 0x9E37u) >> 3);
    data[2 * i] = static_cast<std::uint8_t>(texel);
    data[2 * i + 1] = static_cast<std::uint8_t>(texel >> 8);
  }
  return std::make_shared<host::DecodedTexture>(host::decode_glide_texture(data, 8, 0, 3, format, {}));
}

struct Scene {
  DrawQueue queue;
  double glide_area = 0;  // in Glide units; times scale squared is pixels
};

// `count` right triangles of `area` Glide units at random places, depth
// from 1 to 50, a texel for every Glide unit.
Scene make_scene(const GlideRenderState& state, const host::TextureRef& texture, int count, double area) {
  Scene scene;
  scene.queue.states.push_back({texture, state});
  const float leg = static_cast<float>(std::sqrt(2 * area));
  std::uint32_t seed = 2024;
  auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * range;
  };
  for (int i = 0; i < count; ++i) {
    const float x = next(640 - leg), y = next(480 - leg);
    const float w = 1 + next(49), oow = 1 / w;
    const float s0 = next(256), t0 = next(256);
    auto v = [&](float dx, float dy) {
      return DrawVertex{x + dx, y + dy, 200, 150, 100, 40 + dx * 4, oow, (s0 + dx) * oow, (t0 + dy) * oow};
    };
    host::QueuedTriangle triangle{0, {v(0, 0), v(leg, 0), v(0, leg)}};
    if (i % 2) triangle.vertices = {v(leg, 0), v(leg, leg), v(0, leg)};
    scene.queue.triangles.push_back(triangle);
    scene.glide_area += area;
  }
  return scene;
}

GlideRenderState opaque_state() {
  GlideRenderState state;
  state.colour_function = 3, state.colour_factor = 8, state.colour_other = 1;
  state.depth_mode = 1, state.depth_function = 3, state.depth_mask = true;
  state.bilinear = true;
  return state;
}

GlideRenderState blended_state() {
  GlideRenderState state = opaque_state();
  state.blend_src = 1, state.blend_dst = 5;
  state.alpha_function = 3, state.alpha_factor = 8, state.alpha_other = 1;  // the texel's alpha
  state.alpha_test_function = 4;
  state.alpha_reference = 8;
  state.fog_mode = 2;
  state.fog_colour = 0x607080u;
  for (int j = 0; j < 64; ++j) state.fog_table[j] = static_cast<std::uint8_t>(j * 4);
  return state;
}

const Scene& scene(char name) {
  static std::map<char, Scene> scenes;
  auto it = scenes.find(name);
  if (it != scenes.end()) return it->second;
  constexpr double kFrame = 640.0 * 480.0;
  Scene made;
  switch (name) {
    case 'A': made = make_scene(opaque_state(), make_texture(false), 2000, 2.5 * kFrame / 2000); break;
    case 'B': made = make_scene(blended_state(), make_texture(true), 2000, 2.5 * kFrame / 2000); break;
    case 'C': made = make_scene(opaque_state(), make_texture(false), 63, 2.5 * kFrame / 63); break;
    default: made = make_scene(opaque_state(), make_texture(false), 20000, 8); break;
  }
  return scenes.emplace(name, std::move(made)).first->second;
}

// A frame of 640 x 480 times `scale` and a queue to draw into it, made
// ready again before each drawing: the scene queued anew, the depth
// cleared.
struct Frame {
  std::uint64_t width, height, scale;
  std::vector<std::uint32_t> colour;
  std::vector<float> depth;
  DrawQueue queue;

  explicit Frame(std::uint64_t scale)
      : width(640 * scale), height(480 * scale), scale(scale), colour(width * height, 0x203040u),
        depth(width * height) {}
  void reset(const Scene& source) {
    queue = source.queue;
    std::fill(depth.begin(), depth.end(), 1.0e6f);
  }
  void draw(const host::PoolHandle& pool) {
    host::rasterise_queue(queue, {colour, depth, pool, width, height, scale});
  }
};

void draw_scene(benchmark::State& state, char name) {
  const std::uint64_t scale = static_cast<std::uint64_t>(state.range(0));
  const host::PoolHandle& pool = pool_of(static_cast<std::size_t>(state.range(1)));
  const Scene& source = scene(name);
  Frame frame(scale);
  for (auto _ : state) {
    state.PauseTiming();
    frame.reset(source);
    state.ResumeTiming();
    frame.draw(pool);
    benchmark::DoNotOptimize(frame.colour.data());
  }
  state.counters["pixels"] = benchmark::Counter(source.glide_area * static_cast<double>(scale * scale),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void scene_arguments(benchmark::internal::Benchmark* b) {
  for (int scale : {1, 3, 6})
    for (int threads : {1, 2, 4, 8, 15}) b->Args({scale, threads});
  b->ArgNames({"scale", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_GlideSceneA(benchmark::State& state) { draw_scene(state, 'A'); }
void BM_GlideSceneB(benchmark::State& state) { draw_scene(state, 'B'); }
void BM_GlideSceneC(benchmark::State& state) { draw_scene(state, 'C'); }
void BM_GlideSceneD(benchmark::State& state) { draw_scene(state, 'D'); }
BENCHMARK(BM_GlideSceneA)->Apply(scene_arguments);
BENCHMARK(BM_GlideSceneB)->Apply(scene_arguments);
BENCHMARK(BM_GlideSceneC)->Apply(scene_arguments);
BENCHMARK(BM_GlideSceneD)->Apply(scene_arguments);

// Whole copies of a scene at once, each drawn by one thread alone into its
// own frame: how far this machine's cores slow each other down when all
// of them draw, with no bands, no pool and nothing shared.
void draw_independent_copies(benchmark::State& state, char name) {
  const std::uint64_t scale = static_cast<std::uint64_t>(state.range(0));
  const Scene& source = scene(name);
  const host::PoolHandle& alone = pool_of(1);
  std::vector<Frame> frames;
  for (std::int64_t k = 0; k < state.range(1); ++k) frames.emplace_back(scale);
  for (auto _ : state) {
    state.PauseTiming();
    for (Frame& frame : frames) frame.reset(source);
    state.ResumeTiming();
    std::vector<std::thread> threads;
    for (Frame& frame : frames) threads.emplace_back([&frame, &alone] { frame.draw(alone); });
    for (std::thread& thread : threads) thread.join();
  }
}

void copies_arguments(benchmark::internal::Benchmark* b) {
  b->Args({3, 1})->Args({3, 15})->ArgNames({"scale", "copies"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_GlideSceneAIndependentCopies(benchmark::State& state) { draw_independent_copies(state, 'A'); }
void BM_GlideSceneBIndependentCopies(benchmark::State& state) { draw_independent_copies(state, 'B'); }
BENCHMARK(BM_GlideSceneAIndependentCopies)->Apply(copies_arguments);
BENCHMARK(BM_GlideSceneBIndependentCopies)->Apply(copies_arguments);

void empty_job(void*) {}

void BM_PoolEmptyJobRoundTrip(benchmark::State& state) {
  const host::PoolHandle& pool = pool_of(15);
  for (auto _ : state) host::pool_run(pool, {empty_job, nullptr});
}
BENCHMARK(BM_PoolEmptyJobRoundTrip)->UseRealTime();

}  // namespace

