// The back end's hot path: a synthetic scene of a few thousand quads under
// two dozen shaders (one and two stages, vertex-lit, lightmapped, two
// textures, a dynamic light on some) drawn through the batch and the stage
// iterators into a driver that does nothing. Reports frames per second and
// OpenGL calls per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>

#include "cpu/dispatch.h"
#include "engine/dispatch_table.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "shared/crt/crt.h"
#include "shared/testing/fake_services.h"
#include "sys/guest_memory.h"

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer;
using namespace engine::renderer::backend;

constexpr Address kDriverBase = 0x62000000;
constexpr Address kExtensionBase = 0x62100000;
constexpr Address kArena = 0x30000000;
u64 gl_calls = 0;

template <u32 Row>
void no_op_driver(Machine& m) {
  ++gl_calls;
  m.esp += 4 + kGlFunctions[Row].argument_bytes;
}

template <u32 Words>
void no_op_extension(Machine& m) {
  ++gl_calls;
  m.esp += 4 + 4 * Words;
}

// The GL state cache, the generators and the other neighbours: cdecl, no work.
void no_op_routine(Machine& m) { m.esp += 4; }
void round_routine(Machine& m) {
  m.eax = u32(i32(m.f32(m.esp + 4)));
  m.esp += 4;
}

template <std::size_t... I>
void plant_drivers(Machine& m, std::index_sequence<I...>) {
  (m.dispatch_map.insert(kDriverBase + 16 * I, &no_op_driver<I>), ...);
}

struct Scene {
  sys::GuestMemory memory;
  crt::testing::FakeServices services;
  crt::Runtime runtime{services};
  Machine m;
  Address next = kArena;
  std::vector<Ptr> shaders;
  static constexpr u32 kSurfaces = 3000;

  Ptr alloc(u32 bytes) {
    const Ptr at = next;
    next += (bytes + 15) & ~15u;
    std::memset(m.ptr(at), 0, bytes);
    return at;
  }
  Ptr cvar(i32 value) {
    const Ptr record = alloc(40);
    m.set_f32(record + 28, float(value));
    m.set_i32(record + 32, value);
    return record;
  }
  Ptr stage(u32 colour, u32 texgen, Ptr image) {
    const Ptr p = alloc(0x2ec);
    m.set_u32(p, 1);
    m.set_u32(p + stage::kBundle0, image);
    m.set_i32(p + stage::kBundle0 + bundle::kImageCount, 1);
    m.set_i32(p + stage::kBundle0 + bundle::kTexGen, i32(texgen));
    m.set_i32(p + stage::kColourGen, i32(colour));
    m.set_u32(p + stage::kStateBits, 0x65);
    return p;
  }
  Ptr shader(u32 kind) {
    const Ptr s = alloc(0x214);
    const Ptr image = alloc(0x80), lightmap = alloc(0x80);
    Address iterator = render_stage_iterator_generic().address;
    u32 stages = 1;
    Ptr list[2] = {stage(1, 3, image), 0};
    switch (kind % 5) {
      case 0:  // one stage, generic
        break;
      case 1:  // two stages, generic
        list[1] = stage(2, 6, lightmap);
        m.set_f32(list[1] + stage::kBundle0 + bundle::kVectorS, 0.01f);
        m.set_f32(list[1] + stage::kBundle0 + bundle::kVectorT + 8, 0.01f);
        stages = 2;
        break;
      case 2:  // vertex-lit
        m.set_i32(list[0] + stage::kColourGen, 10);
        iterator = render_stage_iterator_vertex_lit().address;
        break;
      case 3:  // lightmapped
        m.set_u32(list[0] + stage::kBundle1, lightmap);
        m.set_i32(list[0] + stage::kBundle1 + bundle::kImageCount, 1);
        m.set_i32(list[0] + stage::kBundle1 + bundle::kTexGen, 2);
        m.set_u32(list[0] + stage::kMultitexture, 1);
        iterator = render_stage_iterator_lightmapped().address;
        break;
      case 4:  // two textures in one generic pass
        m.set_u32(list[0] + stage::kBundle1, lightmap);
        m.set_i32(list[0] + stage::kBundle1 + bundle::kImageCount, 1);
        m.set_i32(list[0] + stage::kBundle1 + bundle::kTexGen, 2);
        m.set_u32(list[0] + stage::kMultitexture, 1);
        break;
    }
    m.set_i32(s + shader::kStageCount, i32(stages));
    for (u32 i = 0; i < stages; ++i) m.set_u32(s + shader::kStageList + 4 * i, list[i]);
    m.set_u32(s + shader::kStageIterator, iterator);
    return s;
  }

  Scene() {
    m.mem_base = memory.base();
    m.crt_runtime = &runtime;
    m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
    plant_drivers(m, std::make_index_sequence<kGlFunctionCount>{});
    for (u32 i = 0; i < kGlFunctionCount; ++i) m.set_u32(kGlFunctions[i].call_pointer, kDriverBase + 16 * i);
    m.dispatch_map.insert(kExtensionBase, &no_op_extension<2>);
    m.dispatch_map.insert(kExtensionBase + 16, &no_op_extension<0>);
    m.set_u32(kGlLockArrays, kExtensionBase);
    m.set_u32(kGlUnlockArrays, kExtensionBase + 16);
    for (const Address a :
         {routine::kBindTexture, routine::kTextureUnit, routine::kCull, routine::kTexEnv, routine::kApplyStateBits,
          routine::kGlLogComment, routine::kDeformGeometry, routine::kFogFactors, routine::kLightVertexColours})
      m.dispatch_map.insert(a, &no_op_routine);
    m.dispatch_map.insert(routine::kRoundToInt, &round_routine);

    for (const Address word : {cvar::kVertexLight, cvar::kFlaggedIterator, cvar::kDebugSort, cvar::kShowTriangles,
                               cvar::kShowNormals, cvar::kGlLog, cvar::kPolygonOffsetFactor,
                               cvar::kPolygonOffsetUnits, cvar::kLightmapMode})
      m.set_u32(word, cvar(0));
    m.set_u32(cvar::kPrimitiveMode, cvar(0));
    m.set_u32(cvar::kDetail, cvar(1));
    m.set_f32(kOneF, 1.0f);
    m.set_f32(kByteScaleF, 255.0f);
    m.set_f32(kIdentityLight, 1.0f);
    m.set_f32(kLightSortLimit, 1.0f);
    m.set_f64(kLightCentre, 0.5);
    m.set_f32(kLightScaleNumerator, 0.5f);
    m.set_f32(kLightAttenuation, 1.0f);
    const std::pair<u32, Address> colour[] = {{1, 0x47d422}, {2, 0x47d437}, {10, 0x47d45a}};
    for (const auto& [code, block] : colour) m.set_u32(kColourGenTable + 4 * (code - 1), block);
    m.set_u32(kAlphaGenTable, 0x47d716);
    const std::pair<u32, Address> gen[] = {{2, 0x47db1e}, {3, 0x47dae7}, {6, 0x47db52}};
    for (const auto& [code, block] : gen) m.set_u32(kTexGenTable + 4 * (code - 1), block);

    // One dynamic light over the middle of the scene.
    const Ptr light = alloc(44);
    m.set_f32(light + 0x0c, 1.0f);
    m.set_f32(light + 0x18, 200.0f);
    m.set_f32(light + 0x20, 300.0f);
    m.set_f32(light + 0x24, 300.0f);
    m.set_f32(light + 0x28, 16.0f);
    m.set_i32(kLightCount, 1);
    m.set_u32(kLightArray, light);
    m.set_u32(kDlightImage, alloc(0x80));

    for (u32 k = 0; k < 24; ++k) shaders.push_back(shader(k));
  }

  // A quad of the grid, appended to the open batch.
  void add_quad(u32 surface) {
    const i32 vc = m.i32(batch::kVertexCount), ic = m.i32(batch::kIndexCount);
    if (vc + 4 >= i32(batch::kMaxVertexes) || ic + 6 >= i32(batch::kMaxIndexes)) {
      const Ptr s = m.u32(batch::kShader);
      Calls<0>::call(m, render_batch_flush);
      Calls<0>::call(m, render_batch_start, s, 0);
      return add_quad(surface);
    }
    const float x = float(surface % 60) * 10.0f, y = float(surface / 60) * 10.0f;
    const float corners[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const u32 first = u32(vc);
    for (u32 c = 0; c < 4; ++c) {
      const Ptr v = batch::kPositions + 16 * (first + c);
      m.set_f32(v, x + corners[c][0]);
      m.set_f32(v + 4, y + corners[c][1]);
      m.set_f32(v + 8, 0.0f);
      m.set_f32(batch::kNormals + 16 * (first + c) + 8, 1.0f);
      const Ptr t = batch::kTexcoords + 16 * (first + c);
      m.set_f32(t, corners[c][0] / 10.0f);
      m.set_f32(t + 4, corners[c][1] / 10.0f);
      m.set_u32(batch::kVertexColours + 4 * (first + c), 0xff808080u);
    }
    const u32 quad[6] = {0, 1, 2, 2, 1, 3};
    for (u32 i = 0; i < 6; ++i) m.set_u32(batch::kIndexes + 4 * (u32(ic) + i), first + quad[i]);
    m.set_i32(batch::kVertexCount, vc + 4);
    m.set_i32(batch::kIndexCount, ic + 6);
    // Surfaces near the light carry its bit.
    if (x > 200 && x < 400 && y > 200 && y < 400) m.set_u32(batch::kLightBits, m.u32(batch::kLightBits) | 1);
  }

  // Surfaces sorted by shader, as the back end's surface loop sees them.
  void frame() {
    const u32 per_shader = kSurfaces / u32(shaders.size());
    u32 surface = 0;
    for (const Ptr s : shaders) {
      Calls<0>::call(m, render_batch_start, s, 0);
      for (u32 i = 0; i < per_shader; ++i) add_quad(surface++);
      Calls<0>::call(m, render_batch_flush);
    }
  }
};

void run_backend_frames(benchmark::State& state) {
  static Scene scene;
  gl_calls = 0;
  for (auto _ : state) scene.frame();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["GL calls/frame"] = double(gl_calls) / double(state.iterations());
  state.counters["surfaces"] = double(Scene::kSurfaces);
}

}  // namespace

BENCHMARK(run_backend_frames)->Unit(benchmark::kMillisecond);
