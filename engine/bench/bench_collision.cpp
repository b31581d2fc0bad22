// Box traces through a synthetic room: a floor, a grid of a few hundred
// pillars and steps, slanted blocks and curved patches, under a tree of
// axial planes down to leaves of a few brushes, as a compiled map has.
// Reports traces per second for points, boxes and capsules.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/collision/collision.h"
#include "engine/common/core_services.h"
#include "engine/fuzz/collision_constants.h"
#include "engine/fuzz/core_stand_ins.h"
#include "engine/memory/tagged_memory.h"
#include "engine/tests/collision/map_builder.h"
#include "shared/crt/crt.h"
#include "shared/testing/fake_services.h"
#include "sys/guest_memory.h"

namespace {

using namespace guest;
using namespace engine;
using engine::testing::MapBuilder;
using engine::testing::V3;

constexpr float kRoom = 2048;      // the room spans -kRoom .. kRoom in x and y
constexpr int kBlocks = 8;         // leaves per side
constexpr int kCellsPerBlock = 2;  // brush cells per leaf side
constexpr float kCell = 2 * kRoom / (kBlocks * kCellsPerBlock);

// The synthetic room's map file.
std::vector<u8> build_room(int* brush_total, int* patch_total) {
  MapBuilder map;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0, 1);
  const i32 solid = map.shader(1);
  const i32 curved = map.shader(1, 0, 16);
  const float r = std::sqrt(0.5f);
  const i32 floor = map.box_brush({-kRoom, -kRoom, -64}, {kRoom, kRoom, 0}, solid);

  // Per leaf block: its brushes and patches.
  std::vector<std::vector<i32>> block_brushes(kBlocks * kBlocks), block_patches(kBlocks * kBlocks);
  const int cells = kBlocks * kCellsPerBlock;
  for (int cy = 0; cy < cells; ++cy)
    for (int cx = 0; cx < cells; ++cx) {
      const float x0 = -kRoom + cx * kCell, y0 = -kRoom + cy * kCell;
      const int block = (cy / kCellsPerBlock) * kBlocks + cx / kCellsPerBlock;
      // A pillar and a step in every cell; a slanted block in every third.
      const float w = 16 + 48 * unit(random), h = 32 + 256 * unit(random);
      block_brushes[block].push_back(map.box_brush({x0 + 16, y0 + 16, 0}, {x0 + 16 + w, y0 + 16 + w, h}, solid));
      block_brushes[block].push_back(
          map.box_brush({x0 + 128, y0 + 32, 0}, {x0 + 224, y0 + 96, 8 + 24 * unit(random)}, solid));
      if ((cx + cy) % 3 == 0)
        block_brushes[block].push_back(map.box_brush({x0 + 32, y0 + 144, 0}, {x0 + 112, y0 + 240, 64}, solid,
                                                     {{{r, 0, r}, r * (x0 + 112) + r * 0}}));
    }
  // A curved hump in every other block.
  for (int b = 0; b < kBlocks * kBlocks; b += 2) {
    const float x0 = -kRoom + (b % kBlocks) * kCell * kCellsPerBlock + 160;
    const float y0 = -kRoom + (b / kBlocks) * kCell * kCellsPerBlock + 288;
    std::vector<V3> points;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) points.push_back({x0 + i * 64, y0 + j * 64, (i == 1 && j == 1) ? 96.0f : 32.0f});
    block_patches[b].push_back(map.patch(curved, 3, 3, points));
  }

  // Leaves, then the tree over them: children always after their parent.
  std::vector<i32> leaf_of(kBlocks * kBlocks);
  for (int b = 0; b < kBlocks * kBlocks; ++b) {
    std::vector<i32> brushes = {floor};
    brushes.insert(brushes.end(), block_brushes[b].begin(), block_brushes[b].end());
    leaf_of[b] = map.leaf(b, b % 4, brushes, block_patches[b]);
  }
  struct Node {
    i32 plane, front, back;
  };
  std::vector<Node> nodes;
  const float block_size = kCell * kCellsPerBlock;
  auto build = [&](auto& self, int x0, int x1, int y0, int y1) -> i32 {
    if (x1 - x0 == 1 && y1 - y0 == 1) return -1 - leaf_of[y0 * kBlocks + x0];
    const i32 index = i32(nodes.size());
    nodes.push_back({});
    Node n;
    if (x1 - x0 >= y1 - y0) {
      const int mid = (x0 + x1) / 2;
      n.plane = map.plane({1, 0, 0}, -kRoom + mid * block_size);
      n.front = self(self, mid, x1, y0, y1);
      n.back = self(self, x0, mid, y0, y1);
    } else {
      const int mid = (y0 + y1) / 2;
      n.plane = map.plane({0, 1, 0}, -kRoom + mid * block_size);
      n.front = self(self, x0, x1, mid, y1);
      n.back = self(self, x0, x1, y0, mid);
    }
    nodes[size_t(index)] = n;
    return index;
  };
  build(build, 0, kBlocks, 0, kBlocks);
  for (const Node& n : nodes) map.node(n.plane, n.front, n.back);
  map.submodel({-kRoom, -kRoom, -64}, {kRoom, kRoom, 512}, 0, map.surface_count(), 0, map.brush_count());
  *brush_total = map.brush_count();
  *patch_total = map.surface_count();
  return map.bytes();
}

Machine machine_over(sys::GuestMemory& memory, crt::Runtime& runtime) {
  Machine m;
  m.mem_base = memory.base();
  m.crt_runtime = &runtime;
  return m;
}

struct Room {
  sys::GuestMemory memory;
  crt::testing::FakeServices services;
  crt::Runtime runtime{services};
  Machine m = machine_over(memory, runtime);
  // The collision model keeps its world in the engine's own tagged memory.
  stand_ins::CoreStandIns neighbours{m, {.tagged_memory = false}};
  int brushes = 0, patches = 0;

  Room() {
    stand_ins::plant_collision_constants(m);
    const std::vector<u8> file = build_room(&brushes, &patches);
    neighbours.files["maps/bench.bsp"] = std::string(file.begin(), file.end());
    Calls<0>::call(m, tagmem_init);
    std::memcpy(m.ptr(0x00d10000), "maps/bench.bsp", 15);
    Calls<0>::call(m, collision_load_world, Ptr(0x00d10000), 0, Ptr(0x00d10080));
  }
};

Room& room() {
  static Room r;
  return r;
}

// Random paths across the room from above the pillars down into them.
void run_traces(benchmark::State& state, float half_size, i32 capsule) {
  Room& r = room();
  Machine& m = r.m;
  constexpr Address kArgs = 0x00d20000;
  const Address result = kArgs, start = kArgs + 64, end = kArgs + 80, mins = kArgs + 96, maxs = kArgs + 112;
  for (int i = 0; i < 3; ++i) {
    m.set_f32(mins + 4 * u32(i), -half_size);
    m.set_f32(maxs + 4 * u32(i), half_size);
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(-kRoom + 64, kRoom - 64), along(-512, 512), height(16, 320);
  std::vector<float> paths;
  for (int i = 0; i < 4096; ++i) {
    const float x = across(random), y = across(random);
    paths.insert(paths.end(), {x, y, height(random), x + along(random), y + along(random), height(random) - 160});
  }
  std::size_t next = 0;
  i64 hits = 0;
  for (auto _ : state) {
    const float* p = &paths[next];
    next = (next + 6) % paths.size();
    for (u32 i = 0; i < 3; ++i) {
      m.set_f32(start + 4 * i, p[i]);
      m.set_f32(end + 4 * i, p[3 + i]);
    }
    Calls<0>::call(m, collision_sweep_box, result, start, end, half_size == 0 ? 0u : mins, half_size == 0 ? 0u : maxs,
                   0, -1, capsule);
    hits += m.f32(result + 8) < 1.0f ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["brushes"] = r.brushes;
  state.counters["patches"] = r.patches;
  state.counters["hit share"] = double(hits) / double(state.iterations());
}

void BM_PointTraces(benchmark::State& state) { run_traces(state, 0, 0); }
void BM_BoxTraces(benchmark::State& state) { run_traces(state, 16, 0); }
void BM_CapsuleTraces(benchmark::State& state) { run_traces(state, 16, 1); }

void BM_PositionTests(benchmark::State& state) {
  Room& r = room();
  Machine& m = r.m;
  constexpr Address kArgs = 0x00d20000;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> across(-kRoom, kRoom), height(-8, 300);
  for (int i = 0; i < 3; ++i) {
    m.set_f32(kArgs + 96 + 4 * u32(i), -16);
    m.set_f32(kArgs + 112 + 4 * u32(i), 16);
  }
  for (auto _ : state) {
    m.set_f32(kArgs + 64, across(random));
    m.set_f32(kArgs + 68, across(random));
    m.set_f32(kArgs + 72, height(random));
    Calls<0>::call(m, collision_sweep_box, Ptr(kArgs), Ptr(kArgs + 64), Ptr(kArgs + 64), Ptr(kArgs + 96),
                   Ptr(kArgs + 112), 0, -1, 0);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PointTraces);
BENCHMARK(BM_BoxTraces);
BENCHMARK(BM_CapsuleTraces);
BENCHMARK(BM_PositionTests);

}  // namespace
