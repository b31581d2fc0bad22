// The collision model's map loader over a map file from outside: any bytes
// must end in a loaded world or in the engine's error, never in a fault of
// the host. A world that loads is then swept, queried and flooded, since
// every index the loader accepted is one those walks follow.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/collision/collision.h"
#include "engine/common/core_services.h"
#include "engine/fuzz/collision_constants.h"
#include "engine/memory/tagged_memory.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;

constexpr Address kArguments = 0x00d10000;

void plant_image_data(Machine& m) {
  stand_ins::plant_collision_constants(m);
  std::memset(m.ptr(kWorld), 0, CollisionWorld::size);
  m.set_i32(kPatchPlaneCount, 0);
  m.set_i32(kPatchFacetCount, 0);
  std::memcpy(m.ptr(kArguments), "maps/fuzz.bsp", 14);
}

template <class D, class... Args>
typename D::Result run(Machine& m, D (*descriptor)(), const Args&... args) {
  return Calls<0>::call(m, descriptor, args...);
}

Ptr put_vec(Machine& m, Address at, float x, float y, float z) {
  m.set_f32(at, x);
  m.set_f32(at + 4, y);
  m.set_f32(at + 8, z);
  return at;
}

// Walks the loaded world the way the game does.
void query_world(Machine& m, fuzz::Input& input) {
  const Address result = kArguments + 0x100, a = kArguments + 0x200, b = a + 12, lo = b + 12, hi = lo + 12,
                list = kArguments + 0x400;
  for (int i = 0; i < 4; ++i) {
    const float x = float(i32(input.word() % 1024) - 512), y = float(i32(input.word() % 1024) - 512);
    const float size = float(input.byte() % 32);
    put_vec(m, a, x, y, 256);
    put_vec(m, b, -x, -y, -256);
    put_vec(m, lo, -size, -size, -size);
    put_vec(m, hi, size, size, size);
    const i32 model = i32(input.byte()) % get(m, kWorld, CollisionWorld::submodel_count);
    run(m, collision_sweep_box, result, a, b, lo, hi, model, -1, i32(input.byte() & 1));
    run(m, collision_sweep_box, result, a, a, lo, hi, 0, -1, 0);
    run(m, collision_contents_at, a, model);
    run(m, collision_box_leaf_numbers, lo, hi, list, 64, list + 0x400);
  }
  const i32 areas = get(m, kWorld, CollisionWorld::area_count);
  if (areas > 0) run(m, collision_adjust_area_portal, i32(input.byte()) % areas, i32(input.byte()) % areas, 1);
  run(m, collision_cluster_visibility, i32(input.byte()));
}

// Curved patches of many control points or of far-flung points subdivide
// to the grid's full size, which takes seconds each under the fuzzer's
// instrumentation; the patch builder's limits are tested on their own, so
// here patches stay small and near the origin and the time goes to the
// loader. Returns false for an input to pass over.
bool tame_patches(std::string& file) {
  auto word = [&](u64 at) -> i32 {
    if (at + 4 > file.size()) return 0;
    i32 v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  const i64 surfaces = word(kWorldLumpTable + 8 * kLumpSurfaces), surface_bytes = word(kWorldLumpTable + 8 * kLumpSurfaces + 4);
  for (i64 at = surfaces; surface_bytes > 0 && at >= 0 && at + 108 <= surfaces + surface_bytes && u64(at + 108) <= file.size();
       at += 108)
    if (word(u64(at) + 8) == 2 && i64(word(u64(at) + 96)) * word(u64(at) + 100) > 25) return false;
  const i64 vertices = word(kWorldLumpTable + 8 * kLumpVertices), vertex_bytes = word(kWorldLumpTable + 8 * kLumpVertices + 4);
  for (i64 at = vertices; vertex_bytes > 0 && at >= 0 && at + 12 <= vertices + vertex_bytes && u64(at + 12) <= file.size();
       at += 44)
    for (u64 k = 0; k < 3; ++k) {
      float v;
      std::memcpy(&v, file.data() + at + 4 * k, 4);
      v = std::isfinite(v) ? std::fmod(v, 512.0f) : 0.0f;
      std::memcpy(file.data() + at + 4 * k, &v, 4);
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  // The first bytes choose the queries; the rest is the map file.
  const std::string choices = input.bytes(16);
  std::string file = input.rest();
  if (!tame_patches(file)) return 0;
  // The collision model keeps its world in the engine's own tagged memory.
  fuzz::EngineMachine machine({.tagged_memory = false});
  Machine& m = machine.m;
  machine.files["maps/fuzz.bsp"] = std::move(file);
  plant_image_data(m);
  const u32 esp = m.esp;
  try {
    run(m, tagmem_init);
    run(m, collision_load_world, kArguments, 0, kArguments + 0x80);
    fuzz::Input queries(reinterpret_cast<const std::uint8_t*>(choices.data()), choices.size());
    query_world(m, queries);
  } catch (const fuzz::EngineError&) {
  }
  fuzz::check(m.esp <= esp, "the guest stack was left above where it started");
  return 0;
}
