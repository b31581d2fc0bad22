#include "lighting_fixture.h"

#include <cstring>

#include "shared/crt/strings.h"

namespace engine::testing {
LightingFixture* LightingFixture::lighting = nullptr;
}

namespace lighting_test_doubles {

using namespace guest;
using engine::testing::LightingFixture;
LightingFixture& f() { return *LightingFixture::lighting; }

GUEST_CDECL(0x60005000, load_file, i32, (Ptr name, Ptr buffer)) {
  const auto it = f().files.find(crt::read_text(m, name));
  if (it == f().files.end()) return -1;
  const Ptr block = 0x4a000000u;
  std::memcpy(m.ptr(block), it->second.data(), it->second.size());
  m.set_u8(block + u32(it->second.size()), 0);
  m.set_u32(buffer, block);
  return i32(it->second.size());
}
GUEST_CDECL(0x60005010, release_file, void, (Ptr)) { ++f().released; }
GUEST_CDECL(0x60005020, trace, void, (Ptr result, Ptr, Ptr, Ptr, Ptr, i32, i32, i32)) {
  ++f().traces;
  m.set_f32(result + 8, f().trace_fraction);
  for (u32 i = 0; i < 3; ++i) m.set_f32(result + 0xc + 4 * i, f().trace_end[i]);
  m.set_u32(result + 0x2c, f().trace_surface_flags);
}
GUEST_CDECL(0x60005030, entity_text, Ptr, ()) {
  if (!f().has_entity_text) return 0;
  const Ptr text = 0x4b000000u;
  std::memcpy(m.ptr(text), f().entity_text.c_str(), f().entity_text.size() + 1);
  return text;
}

}  // namespace lighting_test_doubles

namespace engine::testing {

using namespace renderer;
using namespace renderer::lighting;

LightingFixture::LightingFixture() {
  lighting = this;
  namespace d = lighting_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {{0x60005000, d::guest_0x60005000},
                                                                    {0x60005010, d::guest_0x60005010},
                                                                    {0x60005020, d::guest_0x60005020},
                                                                    {0x60005030, d::guest_0x60005030}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  // The back-end fixture's recording stand-in sits where the shadow volumes are.
  m.dispatch_map.insert(render_shadow_draw_volumes().address, render_shadow_draw_volumes().entry);
  plant_u32(kServiceTable + 4 * kLoadFile, 0x60005000);
  plant_u32(kServiceTable + 4 * kReleaseLoadedFile, 0x60005010);
  plant_u32(kServiceTable + 4 * 33, 0x60005020);
  plant_u32(kServiceTable + 4 * 34, 0x60005030);

  plant_f32(kHalfF, 0.5f);
  plant_f64(kUnitDouble, 1.0);
  plant_f32(kChannelMax, 255.0f);
  plant_f32(kStrengthFactor, 7500.0f);
  plant_f32(kNegativeIntensity, -1.0f);
  plant_f32(kMinimumAmbient, 32.0f);
  plant_f32(kSpotEdgeSlope, 0.03125f);
  plant_f32(kDebugLineBrightness, 0.01f);
  plant_f32(kFarDistance, 8192.0f);
  plant_f64(kNegativeZeroDouble, 0.0);
  plant_f32(0x4d5774, 1.5f);  // fast inverse square root
  plant_f32(0x4d5770, 0.5f);
  const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (u32 k = 0; k < 6; ++k)
    for (u32 i = 0; i < 3; ++i) plant_f32(kLightDirectionTable + 12 * k + 4 * i, directions[k][i]);

  shader = make_shader(1);
  invoke(render_batch_start, shader, 0);
  entity = scratch(entity::kSize);
  for (u32 i = 0; i < 3; ++i) m.set_f32(entity + entity::kAxis + 16 * i, 1.0f);
  m.set_u32(kBackendEntity, entity);
}

Ptr LightingFixture::light_words(float x, float y, float z, float r, float g, float b, float radius, u32 flags) {
  const Ptr light = scratch(scene_light::kSize);
  const float values[7] = {x, y, z, r, g, b, radius};
  for (u32 i = 0; i < 7; ++i) m.set_f32(light + 4 * i, values[i]);
  m.set_u32(light + scene_light::kFlags, flags);
  return light;
}

void LightingFixture::set_cube(u32 k, float r, float g, float b) {
  m.set_f32(kLightCube + 12 * k, r);
  m.set_f32(kLightCube + 12 * k + 4, g);
  m.set_f32(kLightCube + 12 * k + 8, b);
}

}  // namespace engine::testing
