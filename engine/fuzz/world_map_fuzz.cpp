// The renderer's world map loader over a map file from the game folder or a
// mod: either the input itself, or a writer-made room with every kind of
// lump whose bytes the input edits. A loaded world then takes a decal.
// Properties: every call leaves the stacks balanced, the load either
// publishes the world or ends in the engine's error, the map file is closed
// after a load, and only live blocks are released.
#include <cstring>
#include <string>

#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"
#include "engine/tests/renderer/world/world_map_writer.h"
#include "engine/utilities/byte_order.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace world_fuzz_doubles {

using namespace guest;
using fuzz::EngineMachine;

constexpr Address kShader = 0x00f00000;

Ptr fresh(Machine& m, u32 size) {
  auto& f = *EngineMachine::current;
  const Ptr block = f.next_block;
  f.next_block += (size + 31) & ~15u;
  std::memset(m.ptr(block), 0, size);
  return block;
}

GUEST_CDECL(0x4759b0, shader_lookup, Ptr, (Ptr, i32, i32, i32, i32)) { return kShader; }
GUEST_CDECL(0x474110, model_alloc, Ptr, ()) { return fresh(m, 112); }
GUEST_CDECL(0x496500, patch_build_grid, Ptr, (i32 width, i32 height, float, Ptr points)) {
  fuzz::check(width >= 0 && height >= 0 && i64(width) * height <= 1024, "a patch within the control-point buffer");
  const u32 n = u32(width * height);
  const Ptr grid = fresh(m, 0x58 + 44 * n + 4 * u32(width + height));
  m.set_i32(grid, 3);
  m.set_i32(grid + 0x48, width);
  m.set_i32(grid + 0x4c, height);
  m.set_u32(grid + 0x50, grid + 0x58 + 44 * n);
  m.set_u32(grid + 0x54, grid + 0x58 + 44 * n + 4 * u32(width));
  std::memcpy(m.ptr(grid + 0x58), m.ptr(points), 44 * n);
  return grid;
}
GUEST_CDECL(0x47aa20, submit_commands, void, ()) {}
GUEST_CDECL(0x46e460, texture_upload, Ptr, (Ptr, Ptr, i32, i32, i32, i32, i32, i32, i32)) { return 0x00f10000; }
GUEST_CDECL(0x48e8d0, world_entity_scan, void, ()) {}

}  // namespace world_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace renderer;
using namespace renderer::world;
using engine::testing::MapVertex;
using engine::testing::WorldMapWriter;
namespace d = world_fuzz_doubles;

constexpr Address kName = 0x00e00000;
constexpr Address kDecal = 0x00e10000;
constexpr Address kOut = 0x00e20000;

std::string writer_room() {
  WorldMapWriter w;
  w.lightmap(100, 150, 200);
  const i32 s = w.shader("textures/floor");
  std::vector<MapVertex> square(4);
  square[1].position = {64, 0, 0}, square[2].position = {64, 64, 0}, square[3].position = {0, 64, 0};
  w.face(s, square, {0, 1, 2, 0, 2, 3}, {0, 0, 1}, 0);
  std::vector<MapVertex> grid(9);
  for (u32 i = 0; i < 9; ++i) grid[i].position = {32.0f * float(i % 3), 32.0f * float(i / 3), 4};
  w.patch(s, 3, 3, grid, {0, 0, 0}, {64, 64, 8});
  w.triangles(s, {square[0], square[1], square[2]}, {0, 1, 2});
  w.flare(s, {1, 2, 3}, {1, 1, 1}, {0, 0, 1});
  w.fog("fogs/mist", w.box_brush({0, 0, 0}, {64, 64, 64}), 5);
  w.visibility(2, 1, {3, 3});
  w.light_grid(std::vector<std::array<u8, 8>>(1, {1, 2, 3, 4, 5, 6, 7, 8}));
  w.light({8, 8, 8}, {1, 1, 1}, 100, 0);
  w.leaf_lights({0, -1, -1});
  w.room({0, 1, 2, 3}, {}, {0, 0, 0}, {64, 64, 64});
  return w.file();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string room = writer_room();
  fuzz::Input input(data, size);
  const u8 mode = input.byte();
  fuzz::EngineMachine f;
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x4759b0, d::guest_0x4759b0}, {0x474110, d::guest_0x474110}, {0x496500, d::guest_0x496500},
      {0x47aa20, d::guest_0x47aa20}, {0x46e460, d::guest_0x46e460}, {0x48e8d0, d::guest_0x48e8d0}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  const std::pair<u32, Address> slots[] = {{kPrint, 0x42d110},       {kError, 0x42d340},    {kAllocTag11, 0x4392e0},
                                           {kAllocFile, 0x4392e0},   {kFreeForCgame, 0x438de0},
                                           {kOpenFile, 0x4302c0},    {kReadBytes, 0x430a00}, {kCloseHandle, 0x42ffa0},
                                           {kSetPosition, 0x430c20}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  f.call<void>(byteorder_init().address);
  // Guest memory may hold the world of an earlier input.
  m.set_u32(kCurrentWorld, 0);
  m.set_u32(kExternalVisibility, (mode & 2) != 0 ? 0x00f20000u : 0);
  const Address record = engine::stand_ins::kVariableRecords + engine::stand_ins::kVariableRecordSize;
  for (Address word : {cvar_word::kVertexLight, cvar_word::kLightmapMode, cvar_word::kSingleShader,
                       cvar_word::kFullBright, cvar_word::kSubdivisions, cvar_word::kMapOverbright})
    m.set_u32(word, record);
  m.set_i32(record + 32, mode >> 5);  // every variable at once: shifts, vertex light, intensity code
  m.set_f32(record + 28, float(mode >> 5));
  m.set_i32(kOverbrightBits, (mode >> 3) & 3);
  m.set_u32(kDefaultShader, d::kShader);
  m.set_f32(kOneF, 1.0f);
  m.set_f32(kHalfF, 0.5f);
  m.set_f32(0x4d53e0, -0.5f);
  m.set_f32(kByteScaleF, 255.0f);
  m.set_f32(0x4d5f8c, 6.0f);
  m.set_f64(0x4d5708, 0.1);
  m.set_f64(0x4d5390, 1.0);
  m.set_f32(0x4d5f20, 8.0f);
  m.set_f32(0x4d5f50, 16.0f);
  m.set_f32(0x4d5fa8, 16.0f);
  m.set_f64(0x4d5f98, -0.1);
  m.set_f64(0x4d5710, -0.1);
  m.set_f64(0x4d5fa0, -0.1);

  std::string file;
  if ((mode & 1) != 0) {
    file = room;
    while (input.left() >= 3) {
      const u32 at = (u32(input.byte()) << 8 | input.byte()) % u32(file.size());
      file[at] = char(input.byte());
    }
  } else {
    file = input.rest();
  }
  f.files["maps/f.bsp"] = file;
  std::memcpy(m.ptr(kName), "maps/f.bsp", 11);
  try {
    f.call<void>(render_open_world_map().address, kName);
  } catch (const fuzz::EngineError&) {
    fuzz::check(m.u32(kCurrentWorld) == 0, "a refused map is not published");
    fuzz::check(!f.bad_release, "only live blocks are released");
    return 0;
  }
  fuzz::check(m.u32(kCurrentWorld) == kWorld, "a loaded map is published");
  fuzz::check(f.open_files.empty(), "the map file is closed");
  fuzz::check(!f.bad_release, "only live blocks are released");

  const float decal[] = {8, 8, 24, 8, 56, 24, 56, 56, 24, 56, 8, 24, 0, 0, -48};
  std::memcpy(m.ptr(kDecal), decal, sizeof decal);
  const i32 fragments = f.call<i32>(render_project_decal().address, 4, kDecal, kDecal + 48, 256, kOut, 32,
                                    kOut + 256 * 12);
  fuzz::check(fragments >= 0 && fragments <= 32, "the fragments fit their buffer");
  return 0;
}
