// The effect texture loader over an effect definition from the game folder
// or a mod, then a few effect steps of everything it made. Properties:
// every call leaves the stacks balanced; a definition either gives a zero
// picture of its stated size and one registered texture, or no picture and
// nothing registered; the text is released; the steps end.
#include <cstring>
#include <string>

#include "engine/crt/crt.h"
#include "engine/renderer/effects/effects.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/pointer_list.h"
#include "engine_fuzz_machine.h"
#include "shared/crt/strings.h"
#include "support/fuzz_support.h"

namespace effects_fuzz_doubles {

using namespace guest;
using fuzz::EngineMachine;

std::string file;
u32 uploads = 0;

GUEST_CDECL(0x60008010, load_file, i32, (Ptr name, Ptr buffer)) {
  auto& f = *EngineMachine::current;
  if (crt::read_text(m, name, 256) != "fx/f.fxd") {
    m.set_u32(buffer, 0);
    return -1;
  }
  m.set_u32(buffer, f.hold_file(m, file));
  return i32(file.size());
}
GUEST_CDECL(0x60008020, release_file, void, (Ptr block)) {
  fuzz::check(EngineMachine::current->live_blocks.erase(block) == 1, "only the loaded text is released");
}
GUEST_CDECL(0x4708b0, bind_texture, void, (Ptr)) {}
GUEST_STDCALL(0x60008030, tex_image_2d, void, (u32, i32, i32, i32, i32, i32, u32, u32, Ptr)) { ++uploads; }

}  // namespace effects_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer;
using namespace engine::renderer::effects;
namespace d = effects_fuzz_doubles;

constexpr Address kName = 0x00e00000;
constexpr Address kOut = 0x00e10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u8 seed = input.byte();
  d::file = input.rest();
  d::uploads = 0;
  fuzz::EngineMachine f;
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {{0x60008010, d::guest_0x60008010},
                                                                    {0x60008020, d::guest_0x60008020},
                                                                    {0x4708b0, d::guest_0x4708b0},
                                                                    {0x60008030, d::guest_0x60008030}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  const std::pair<u32, Address> slots[] = {{kError, 0x42d340},
                                           {kAllocTag3, 0x4392e0},
                                           {kLoadFile, 0x60008010},
                                           {kReleaseLoadedFile, 0x60008020}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  m.set_u32(gl_call::glTexImage2D, 0x60008030);
  m.set_f32(kZeroF, 0.0f);
  m.set_f32(kOneF, 1.0f);
  m.set_f32(kRandScale, 1.0f / 32768.0f);
  m.set_f32(kMsToSecondsF, 0.001f);
  m.set_f64(kDegrees, 3.14159265358979 / 180.0);
  m.set_f64(kSwayTurn, 3.14159265358979 / 2.0);
  m.set_f32(kHalfStep, 0.5f);
  m.set_f64(kCentre, 0.5);
  std::memcpy(m.ptr(kName), "fx/f.fxd", 9);
  std::memset(m.ptr(kOut), 0, 12);
  m.set_i32(kSceneTimeMs, 1000);
  f.call<void>(crt_srand().address, u32(seed));
  f.call<void>(render_effect_registry_init().address);

  try {
    f.call<u32>(render_effect_texture_load().address, kName, kOut, kOut + 4, kOut + 8);
    const Ptr picture = m.u32(kOut);
    const i32 registered = m.i32(kRegistry + 4);
    if (picture == 0) {
      fuzz::check(registered == 0 && m.u32(kOut + 4) == 0, "no picture, nothing registered");
      fuzz::check(f.live_blocks.empty(), "the text is released");
      return 0;
    }
    fuzz::check(registered == 1, "one texture registered");
    const u64 bytes = u64(m.u32(kOut + 4)) * m.u32(kOut + 8) * 4;
    fuzz::check(f.live_blocks.size() == 1 && f.live_blocks.begin()->second == bytes, "a picture of the stated size");
    f.call<void>(render_effect_texture_attach_image().address, kName, 0x00e20000u);
    for (i32 frame = 1; frame <= 3; ++frame) {
      m.set_i32(kSceneTimeMs, 1000 + 100 * frame);
      f.call<void>(render_effect_step_textures().address, 0);
    }
    fuzz::check(d::uploads == 3, "one upload a step");
  } catch (const fuzz::EngineError&) {
  }
  return 0;
}
