// The mesh-model loader over a file from the game folder or a mod: the
// first input byte picks the file's level name, the rest is the file (an
// IDP3 or IDP4 ident is put in front when asked, so the decoders are
// reached often). Properties: every call leaves the stacks balanced, the
// file is released, a loaded model's copies are live blocks of exactly the
// sizes counted in the record, and a failed model has kind 0.
#include <cstring>
#include <map>
#include <string>

#include "engine/renderer/models/models.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/byte_order.h"
#include "engine_fuzz_machine.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace mesh_fuzz_doubles {

using namespace guest;
using fuzz::EngineMachine;

std::map<std::string, std::string> files;
u32 releases = 0, loads = 0;
constexpr Address kShader = 0x00e20000;

GUEST_CDECL(0x60005000, vfs_load_file_default, i32, (Ptr name, Ptr buffer)) {
  auto& f = *EngineMachine::current;
  const auto it = files.find(crt::read_text(m, name, 1024));
  if (it == files.end()) {
    m.set_u32(buffer, 0);
    return -1;
  }
  ++loads;
  m.set_u32(buffer, f.hold_file(m, it->second));
  return i32(it->second.size());
}
GUEST_CDECL(0x60005010, vfs_release_loaded_file, void, (Ptr buffer)) {
  ++releases;
  if (EngineMachine::current->live_blocks.erase(buffer) == 0) EngineMachine::current->bad_release = true;
}
GUEST_CDECL(0x60005050, renderer_print, void, (i32, Ptr, VarArgs)) {}
GUEST_CDECL(0x60005060, nothing, void, ()) {}
GUEST_CDECL(0x4759b0, shader_lookup, Ptr, (Ptr name, i32, i32, i32, i32)) {
  fuzz::check(crt::text_length(m, name, 65) < 64, "shader names end inside their field");
  return kShader;
}

}  // namespace mesh_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer::models;
namespace d = mesh_fuzz_doubles;

constexpr Address kName = 0x00e00000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u8 choice = input.byte();
  fuzz::EngineMachine f;
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60005000, d::guest_0x60005000}, {0x60005010, d::guest_0x60005010}, {0x60005050, d::guest_0x60005050},
      {0x60005060, d::guest_0x60005060}, {0x4759b0, d::guest_0x4759b0},     {kSubmitCommands, d::guest_0x60005060}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{kPrint, 0x60005050},   {kError, 0x42d340},
                                           {kAllocTag11, 0x4392e0}, {kLoadFile, 0x60005000},
                                           {kReleaseLoadedFile, 0x60005010}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  f.call<void>(byteorder_init().address);
  m.set_u32(kLodBias, 0x00e30000);
  m.set_i32(0x00e30000 + 32, choice >> 6);
  std::memcpy(m.ptr(0x4f86cc), "_%d.md3", 8);
  f.call<void>(render_models_init().address);
  m.set_i32(d::kShader + kShaderIndex, 5);

  std::string bytes = input.rest();
  if (choice & 1) bytes.insert(0, (choice & 2) ? "IDP4" : "IDP3");
  d::files.clear();
  d::releases = d::loads = 0;
  const char* names[] = {"m.md3", "m_1.md3", "m_2.md3"};
  d::files[names[(choice >> 2) % 3]] = bytes;
  if (choice & 0x20) d::files["m.md3"] = bytes;
  std::memcpy(m.ptr(kName), "m.md3", 6);
  i32 handle = 0;
  try {
    handle = f.call<i32>(render_load_model_by_name().address, kName);
  } catch (const fuzz::EngineError&) {
    return 0;  // a surface over the batch limits ends the load
  }
  fuzz::check(d::releases == d::loads, "every file read is released");
  fuzz::check(!f.bad_release, "only live blocks are released");
  const Ptr record = model_at(1);
  if (handle == 0) {
    fuzz::check(m.i32(record + 0x40) == kBad, "a failed model has kind 0");
    return 0;
  }
  i64 counted = 0;
  for (u32 slot = 0; slot < 4; ++slot) {
    const Ptr copy = m.u32(record + 0x50 + 4 * slot);
    if (copy == 0) continue;
    fuzz::check(f.live_blocks.count(copy) == 1, "a level's copy is a live block");
  }
  for (const auto& [block, bytes_held] : f.live_blocks) counted += bytes_held;
  fuzz::check(counted == m.i32(record + 0x48), "the data size counts every copy");
  return 0;
}
