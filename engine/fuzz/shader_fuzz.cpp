// The shader system over a shader script from the game folder or a mod: the
// script is read and indexed at start, then every name it defines is looked
// up (which parses its definition) and registered through the 3D export.
// Properties: every call leaves the stacks balanced; an error leaves only
// by the engine's error routine; nothing outside the build area, the name
// index and the tables is written; every registered shader has at most
// eight stages, each of them a live block; the table never passes 1,024.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/fuzz/shader_words.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine_fuzz_machine.h"
#include "guard_bytes.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace shader_fuzz_doubles {

using namespace guest;
using fuzz::EngineMachine;

constexpr Address kImages = 0x02000000;
constexpr Address kListing = 0x02100000;
std::string script;

GUEST_CDECL(0x60008000, service_print, void, (i32, Ptr, VarArgs)) {}
GUEST_CDECL(0x60008010, load_file, i32, (Ptr name, Ptr buffer)) {
  auto& f = *EngineMachine::current;
  if (crt::read_text(m, name, 256) != "scripts/f.shader") {
    m.set_u32(buffer, 0);
    return -1;
  }
  m.set_u32(buffer, f.hold_file(m, script));
  return i32(script.size());
}
GUEST_CDECL(0x60008020, list_directory, Ptr, (Ptr, Ptr, Ptr count)) {
  std::memcpy(m.ptr(kListing + 16), "f.shader", 9);
  m.set_u32(kListing, kListing + 16);
  m.set_u32(kListing + 4, 0);
  m.set_i32(count, 1);
  return kListing;
}
GUEST_CDECL(0x60008030, release_listing, void, (Ptr)) {}
// Images exist for names of an even length: both answers are exercised.
GUEST_CDECL(0x46f7c0, image_for_name, Ptr, (Ptr name, i32, i32, i32, i32)) {
  const u32 length = crt::text_length(m, name, 4096);
  return length % 2 == 0 ? kImages + 0x80 * (length % 512) : 0;
}
GUEST_CDECL(0x46f9e0, image_reload, Ptr, (Ptr, i32, i32, i32, i32)) { return kImages; }
GUEST_CDECL(0x47aa20, submit_commands, void, ()) {}
GUEST_CDECL(0x475860, parse_sort, void, (Ptr text)) {
  const Ptr token = call_address<Cdecl, Ptr>(m, 0x43d990, text, 0);
  if (m.u8(token) != 0) m.set_f32(0x735334, 5.0f);
}
GUEST_CDECL(0x47a6a0, name_entry_create, Ptr, (Ptr name, u32 bucket)) {
  const Ptr entry = call_address<Cdecl, Ptr>(m, 0x4392e0, 76);
  std::memcpy(m.ptr(entry), m.ptr(name), 63);
  m.set_u32(entry + 0x48, m.u32(0x735504 + 4 * (bucket & 1023)));
  m.set_u32(0x735504 + 4 * (bucket & 1023), entry);
  return entry;
}
GUEST_CDECL(0x491f20, apply_surface_param, i32, (Ptr, Ptr surface, Ptr)) {
  m.set_u32(surface, m.u32(surface) | 0x80);
  return 0;
}
GUEST_CDECL(0x492620, sky_init_clouds, void, (float)) {}

}  // namespace shader_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer::shaders;
namespace d = shader_fuzz_doubles;

constexpr Address kAreaStart = kStageBuild;
constexpr Address kAreaEnd = kDefaultNoSizeReduction + 4;
constexpr Address kName = 0x02200000;

void set_up(fuzz::EngineMachine& f) {
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60008000, d::guest_0x60008000}, {0x60008010, d::guest_0x60008010}, {0x60008020, d::guest_0x60008020},
      {0x60008030, d::guest_0x60008030}, {0x46f7c0, d::guest_0x46f7c0},     {0x46f9e0, d::guest_0x46f9e0},
      {0x47aa20, d::guest_0x47aa20},     {0x475860, d::guest_0x475860},     {0x47a6a0, d::guest_0x47a6a0},
      {0x491f20, d::guest_0x491f20},     {0x492620, d::guest_0x492620}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{kPrint, 0x60008000},         {kError, 0x42d340},
                                           {kAllocTag11, 0x4392e0},      {kAllocTag3, 0x4392e0},
                                           {kFree, 0x438de0},            {kLoadFile, 0x60008010},
                                           {kReleaseLoadedFile, 0x431090}, {24, 0x60008020},
                                           {25, 0x60008030}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  for (const auto& [at, word] : fuzz_texts::kShaderWords) std::memcpy(m.ptr(at), word, std::strlen(word) + 1);
  std::memcpy(m.ptr(0x4df958), "0", 2);
  std::memcpy(m.ptr(0x4e0864), "\n", 2);
  std::memcpy(m.ptr(0x4f9e7c), "<d>", 4);
  std::memcpy(m.ptr(0x4f9e74), "<w>", 4);
  std::memcpy(m.ptr(0x4f9e60), "<t>", 4);
  for (u32 i = 0; i < 6; ++i) m.set_u32(0x4f87b8 + 4 * i, 0x4f9e74);
  const u32 collapse[] = {0x13, 1, 0x22, 2, 0x65, 3, 0, 0};
  std::memcpy(m.ptr(0x4f87d0), collapse, sizeof collapse);
  m.set_f32(0x4d577c, 255.0f);
  m.set_f32(0x4d5f70, 1.0f / 255);
  m.set_f32(0x4d53e8, 1.0f);
  m.set_f32(0x4d5718, 4.0f);
  m.set_f64(0x4d5390, 1.0);
  m.set_f32(0x4d566c, 1.0f / 32768);
  for (Address word : {kParseReportCvar, kVertexLightCvar, kSingleStagePathsOffCvar})
    m.set_u32(word, engine::stand_ins::kVariableRecords);
  m.set_u32(kWhiteImage, 0x02000000);
  m.set_u32(kDefaultImage, 0x02000080);
  m.set_u32(kDensityRampImage, 0x02000100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u8 switches = input.byte();
  fuzz::EngineMachine f;
  Machine& m = f.m;
  set_up(f);
  m.set_u32(kMultitextureEntry, switches & 1);
  m.set_u32(kAdditiveCombine, (switches >> 1) & 1);
  m.set_i32(engine::stand_ins::kVariableRecords + 32, (switches >> 2) & 1);  // vertex light and the others
  m.set_i32(kLightmapCount, 2);
  d::script = input.rest();
  const fuzz::GuardBytes guard;
  guard.arm(m, kAreaStart, kAreaEnd - kAreaStart);

  try {
    f.call<void>(render_shader_system_start().address);
  } catch (const fuzz::EngineError&) {
    return 0;
  }
  std::vector<std::string> names;
  for (u32 b = 0; b < kBucketCount; ++b)
    for (Ptr e = m.u32(kNameBuckets + 4 * b); e != 0 && names.size() < 64; e = m.u32(e + 0x48))
      names.push_back(crt::read_text(m, e, 64));
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::memcpy(m.ptr(kName), names[i].data(), names[i].size() + 1);
    try {
      f.call<Ptr>(render_shader_lookup_or_create().address, kName, i32(i % 5) - 4, 1, 1, 1);
      f.call<i32>(render_shader_handle_3d().address, kName);
      f.call<i32>(render_shader_handle_variant().address, kName);
    } catch (const fuzz::EngineError& e) {
      fuzz::check(e.code == 1, "only the abandoning error leaves the parser");
    }
  }
  guard.check(m, kAreaStart, kAreaEnd - kAreaStart, "the shader code writes only its own globals");
  const i32 count = m.i32(kShaderCount);
  fuzz::check(count >= 3 && count <= 1024, "the table holds the built-ins and never passes its size");
  for (i32 h = 0; h < count; ++h) {
    const Ptr shader = m.u32(kShaderTable + 4 * u32(h));
    fuzz::check(f.live_blocks.count(shader) == 1, "a registered shader is a live block");
    for (u32 list : {0x190u, 0x1b4u, 0x1d8u}) {
      const i32 stages = m.i32(shader + list);
      fuzz::check(stages >= 0 && stages <= 8, "a list has at most eight stages");
      for (i32 s = 0; s < stages; ++s)
        fuzz::check(f.live_blocks.count(m.u32(shader + list + 4 + 4 * u32(s))) == 1, "a listed stage is a live block");
    }
  }
  f.call<void>(render_shader_system_shutdown().address);
  return 0;
}
