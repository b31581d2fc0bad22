// The screen-effect definition file and the world map's entity text, both
// outside input: the three effects are reloaded from the input as the
// definition file, then the input is read as the map's entity text.
// Properties: every call leaves the stacks balanced; nothing is written
// outside the effect objects, the sun's map position and the world's light
// settings; no effect counts more than 20 layers, and every counted layer
// holds the shader the lookup gave; a loaded file is released exactly once.
#include <cstring>
#include <string>

#include "engine/fuzz/guard_bytes.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/lighting/screen_effects.h"
#include "engine/renderer/renderer_services.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace light_fuzz_doubles {

using namespace guest;

constexpr Address kFileBlock = 0x03000000;
constexpr Address kShader = 0x00f00000;
std::string text;
int loads = 0, releases = 0;

GUEST_CDECL(0x60009000, service_print, void, (i32, Ptr, VarArgs)) {}
GUEST_CDECL(0x60009010, load_file, i32, (Ptr, Ptr buffer)) {
  std::memcpy(m.ptr(kFileBlock), text.data(), text.size());
  m.set_u8(kFileBlock + u32(text.size()), 0);
  m.set_u32(buffer, kFileBlock);
  ++loads;
  return i32(text.size());
}
GUEST_CDECL(0x60009020, release_file, void, (Ptr block)) {
  fuzz::check(block == kFileBlock, "a release of a block that was not loaded");
  ++releases;
}
GUEST_CDECL(0x60009030, entity_text, Ptr, ()) { return kFileBlock; }
GUEST_CDECL(0x4759b0, shader_lookup, Ptr, (Ptr, i32, i32, i32, i32)) { return kShader; }

}  // namespace light_fuzz_doubles

namespace {

using namespace guest;
using namespace engine;
using namespace engine::renderer;
using namespace engine::renderer::lighting;
namespace d = light_fuzz_doubles;

constexpr std::size_t kLongestText = 0x10000;
// From the sun's map position to the end of the entity effect.
constexpr Address kEffectsStart = effect::kMapPosition;
constexpr u32 kEffectsSize = effect::kEntity + effect::kSize - effect::kMapPosition;
// The world's ambient colour to the sun flag.
constexpr Address kWorldStart = kWorldAmbient;
constexpr u32 kWorldSize = kWorldSunPresent + 1 - kWorldAmbient;

void plant_text(Machine& m, Address at, const char* text) { std::memcpy(m.ptr(at), text, std::strlen(text) + 1); }

void set_up(fuzz::EngineMachine& f) {
  Machine& m = f.m;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x60009000, d::guest_0x60009000}, {0x60009010, d::guest_0x60009010}, {0x60009020, d::guest_0x60009020},
      {0x60009030, d::guest_0x60009030}, {0x4759b0, d::guest_0x4759b0}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  const std::pair<u32, Address> slots[] = {{kPrint, 0x60009000},
                                           {kLoadFile, 0x60009010},
                                           {kReleaseLoadedFile, 0x60009020},
                                           {34, 0x60009030}};
  for (const auto& [slot, address] : slots) m.set_u32(kServiceTable + 4 * slot, address);
  const std::pair<Address, const char*> texts[] = {
      {effect::kFileName, "scripts/effects.txt"}, {effect::kBlockWord, "effect"}, {effect::kConeWord, "cone"},
      {effect::kLayerWord, "flare"},          {effect::kGlareStrengthWord, "glare"},
      {effect::kGlareShaderWord, "glareshader"}, {effect::kFadeWord, "fade"}, {effect::kEndWord, "end"},
      {effect::kSunName, "sun"},              {effect::kCoronaName, "corona"}, {effect::kEntityName, "entity"},
      {effect::kCoronaShaderName, "coronashader"}, {0x4fb244, "_suncolor"}, {0x4fb234, "_sunangles"},
      {0x4fb228, "_sunflare"},                {0x4fb210, "_sunflaresky"}, {0x4fb200, "_ambient"},
      {0x4df804, "%f %f %f"}};
  for (const auto& [at, text] : texts) plant_text(m, at, text);
  m.set_f64(kNegativeZeroDouble, 0.0);
  m.set_f64(0x4d57b0, 3.14159265358979 / 180);
  m.set_u32(cvar::kWorldLightShift, engine::stand_ins::kVariableRecords);
}

fuzz::EngineMachine& machine() {
  static fuzz::EngineMachine f;
  static const bool ready = (set_up(f), true);
  (void)ready;
  return f;
}

void check_effect(const Machine& m, Address object) {
  const i32 layers = m.i32(object + effect::kLayerCount);
  fuzz::check(layers >= 0 && u32(layers) <= effect::kMaxLayers, "an effect counts more layers than its table holds");
  for (i32 k = 0; k < layers; ++k)
    fuzz::check(m.u32(object + effect::kLayers + effect::kLayerSize * u32(k) + effect::kLayerShader) == d::kShader,
                "a counted layer without its shader");
  const i32 loaded = m.i32(object + effect::kLoaded);
  fuzz::check(loaded == 0 || loaded == 1, "the loaded mark is neither 0 nor 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > kLongestText) return 0;
  auto& f = machine();
  Machine& m = f.m;
  d::text.assign(reinterpret_cast<const char*>(bytes), size);
  d::loads = d::releases = 0;
  const fuzz::GuardBytes guard;
  std::memset(m.ptr(kEffectsStart), 0, kEffectsSize);
  guard.arm(m, kEffectsStart, kEffectsSize);
  guard.arm(m, kWorldStart, kWorldSize);

  try {
    fuzz::balanced_call<void>(m, render_reload_screen_effects().address);
    fuzz::balanced_call<void>(m, render_parse_world_entity_text().address);
  } catch (const fuzz::EngineError&) {
    fuzz::check(false, "reading outside input raised the engine's error");
  }
  guard.check(m, kEffectsStart, kEffectsSize, "the effect loader wrote outside the effects");
  guard.check(m, kWorldStart, kWorldSize, "the entity text reader wrote outside the world's light settings");
  for (const Address object : {effect::kSun, effect::kCorona, effect::kEntity}) check_effect(m, object);
  fuzz::check(d::loads == 3 && d::releases == 3, "every loaded definition file is released once");
  const u8 present = m.u8(kWorldSunPresent);
  fuzz::check(present == 0 || present == 1, "the sun mark is neither 0 nor 1");
  return 0;
}
