// The collision model's map loader over a map file from outside: any bytes
// must end in a loaded world or in the engine's error, never in a fault of
// the host. A world that loads is then swept, queried and flooded, since
// every index the loader accepted is one those walks follow.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "cpu/dispatch.h"
#include "engine/collision/collision.h"
#include "engine/common/core_services.h"
#include "engine/dispatch_table.h"
#include "engine/memory/tagged_memory.h"
#include "shared/fuzz/crt/crt_machine.h"
#include "support/fuzz_support.h"

namespace collision_fuzz_doubles {
using namespace guest;
struct EngineError {};
const std::string* file = nullptr;
u64 position = 0;
constexpr Address kCvarRecords = 0x00d00000;

GUEST_CDECL(0x42d340, com_error, void, (i32, Ptr, VarArgs)) { throw EngineError{}; }
GUEST_CDECL(0x42d110, engine_print, void, (Ptr, VarArgs)) {}
GUEST_CDECL(0x42d2a0, engine_print_developer, void, (Ptr, VarArgs)) {}
GUEST_CDECL(0x42cd30, command_register, void, (Ptr, Ptr)) {}
GUEST_CDECL(0x43dd10, string_copy_bounded, void, (Ptr destination, Ptr, i32)) { m.set_u8(destination, 0); }
GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr, Ptr, i32)) { return kCvarRecords; }
GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr, Ptr handle_word, i32, i32)) {
  m.set_u32(handle_word, 1);
  position = 0;
  return file->empty() ? -1 : i32(file->size());
}
GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 length, u32)) {
  i32 n = 0;
  for (; n < length && position < file->size(); ++n, ++position) m.set_u8(buffer + u32(n), u8((*file)[position]));
  return n;
}
GUEST_CDECL(0x430c20, vfs_set_position, i32, (u32, i32 offset, i32 origin)) {
  if (origin != 2 || offset < 0 || u64(offset) > file->size()) return -1;
  position = u64(offset);
  return 0;
}
GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (u32)) {}
GUEST_CDECL(0x43d370, byteorder_le32, i32, (i32 v)) { return v; }
GUEST_CDECL(0x43d390, byteorder_le_float, double, (float v)) { return v; }
GUEST_CDECL(0x423490, client_loading_screen_active, i32, ()) { return 0; }
}  // namespace collision_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
namespace doubles = collision_fuzz_doubles;

constexpr Address kArguments = 0x00d10000;

void plant_image_data(Machine& m) {
  m.set_f32(kBaseAt, 0.0f);
  m.set_f32(kFullAt, 1.0f);
  m.set_f64(kUnitAt, 1.0);
  m.set_f64(kHalfAt, 0.5);
  m.set_f32(kEntryFloorAt, -1.0f);
  m.set_f64(kEpsilonAt, 0.125);
  m.set_f32(kNonaxialOffsetAt, 0.0f);
  m.set_f64(kPointUpperAt, 0.1);
  m.set_f64(kPointLowerAt, -0.1);
  m.set_f64(kNormalEpsilonAt, 0.0001);
  m.set_f64(kDistEpsilonAt, 0.02);
  m.set_f32(kEdgePlaneRiseAt, 4.0f);
  m.set_f32(kSquareHalfSizeAt, 65535.0f);
  m.set_f64(kDecalFacingAt, -0.5);
  m.set_f64(0x4d57b0, 3.14159265358979323846 / 180.0);
  std::memset(m.ptr(kDefaultCorner), 0, 12);
  std::memset(m.ptr(doubles::kCvarRecords), 0, 64);
  std::memset(m.ptr(kWorld), 0, CollisionWorld::size);
  m.set_u32(kDeveloperCvar, doubles::kCvarRecords);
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
  fuzz::CrtMachine machine;
  Machine& m = machine.m;
  m.dispatch_map = cpu::build_dispatch_map(engine::dispatch_table());
  namespace d = doubles;
  m.dispatch_map.insert(kComError, d::guest_0x42d340);
  m.dispatch_map.insert(kEnginePrint, d::guest_0x42d110);
  m.dispatch_map.insert(kEnginePrintDeveloper, d::guest_0x42d2a0);
  m.dispatch_map.insert(kCommandRegister, d::guest_0x42cd30);
  m.dispatch_map.insert(kStringCopyBounded, d::guest_0x43dd10);
  m.dispatch_map.insert(kCvarDeclare, d::guest_0x42ee00);
  m.dispatch_map.insert(kVfsOpenFile, d::guest_0x4302c0);
  m.dispatch_map.insert(kVfsReadBytes, d::guest_0x430a00);
  m.dispatch_map.insert(kVfsSetPosition, d::guest_0x430c20);
  m.dispatch_map.insert(kVfsCloseHandle, d::guest_0x42ffa0);
  m.dispatch_map.insert(0x43d370, d::guest_0x43d370);
  m.dispatch_map.insert(0x43d390, d::guest_0x43d390);
  m.dispatch_map.insert(0x423490, d::guest_0x423490);
  d::file = &file;
  plant_image_data(m);
  const u32 esp = m.esp;
  try {
    run(m, tagmem_init);
    run(m, collision_load_world, kArguments, 0, kArguments + 0x80);
    fuzz::Input queries(reinterpret_cast<const std::uint8_t*>(choices.data()), choices.size());
    query_world(m, queries);
  } catch (const d::EngineError&) {
  }
  fuzz::check(m.esp <= esp, "the guest stack was left above where it started");
  d::file = nullptr;
  return 0;
}
