#include "models_fixture.h"

#include "engine/renderer/renderer_services.h"
#include "engine/utilities/byte_order.h"
#include "shared/crt/strings.h"

namespace models_test_doubles {

using namespace guest;
using engine::testing::ModelsFixture;
ModelsFixture& f() { return *ModelsFixture::models; }

GUEST_CDECL(0x4759b0, fake_shader_lookup, Ptr, (Ptr name, i32 lightmap, i32 mip, i32 reduce, i32 repeat)) {
  EXPECT_EQ(lightmap, -1);
  f().shader_flags.push_back({mip, reduce, repeat});
  const std::string n = crt::read_text(m, name, 64);
  f().shader_requests.push_back(n);
  return f().shader_named(n);
}
GUEST_CDECL(0x491e40, fake_model_from_shader, Ptr, (Ptr name)) {
  const auto it = f().shader_bodies.find(crt::read_text(m, name));
  return it == f().shader_bodies.end() ? 0 : it->second;
}
GUEST_CDECL(0x60006000, fake_definition_for_handle, Ptr, (i32 handle)) {
  const auto it = f().definition_records.find(handle);
  return it == f().definition_records.end() ? 0 : it->second;
}
GUEST_CDECL(0x60006010, fake_model_release, void, (i32 handle)) { f().released_definitions.push_back(handle); }
GUEST_CDECL(0x60006020, fake_model_register, i32, (Ptr name)) {
  const auto it = f().definitions.find(crt::read_text(m, name));
  return it == f().definitions.end() ? -1 : it->second;
}
GUEST_CDECL(0x60006030, fake_free_all, void, ()) {
  ++f().frees;
  f().calls.push_back("free_all");
}
GUEST_CDECL(0x47a370, fake_shader_reset, void, ()) { f().calls.push_back("shader_reset"); }
GUEST_CDECL(0x4717d0, fake_debug_images, void, (i32 quiet)) { f().calls.push_back("debug_images " + std::to_string(quiet)); }
GUEST_CDECL(0x470300, fake_images_free_unused, void, ()) { f().calls.push_back("images_free_unused"); }
GUEST_CDECL(0x47b390, fake_scene_reset, void, ()) { f().calls.push_back("scene_reset"); }
GUEST_CDECL(0x48bf90, fake_screen_effects, void, ()) { f().calls.push_back("screen_effects"); }
GUEST_CDECL(0x48bfe0, fake_flares_reset, void, ()) { f().calls.push_back("flares_reset"); }

}  // namespace models_test_doubles

namespace engine::testing {

ModelsFixture* ModelsFixture::models = nullptr;

ModelsFixture::ModelsFixture() {
  models = this;
  namespace d = models_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x4759b0, d::guest_0x4759b0},     {0x491e40, d::guest_0x491e40}, {0x60006000, d::guest_0x60006000},
      {0x60006010, d::guest_0x60006010}, {0x60006020, d::guest_0x60006020}, {0x60006030, d::guest_0x60006030},
      {0x47a370, d::guest_0x47a370},     {0x4717d0, d::guest_0x4717d0}, {0x470300, d::guest_0x470300},
      {0x47b390, d::guest_0x47b390},     {0x48bf90, d::guest_0x48bf90}, {0x48bfe0, d::guest_0x48bfe0}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  using namespace renderer;
  const std::pair<u32, Address> slots[] = {{28, 0x60006000}, {29, 0x60006010}, {30, 0x60006020}, {kFreeTag11, 0x60006030}};
  for (const auto& [slot, address] : slots) plant_u32(kServiceTable + 4 * slot, address);
  invoke(byteorder_init);
  plant_text(0x4f86d4, "shd");
  plant_text(0x4ed300, "def");
  plant_text(0x4f86cc, "_%d.md3");
  plant_text(0x4f8780, "** default **");
  const std::pair<Address, const char*> formats[] = {
      {0x4f85b8, "no name"},           {0x4f870c, "name too long"},    {0x4f86d8, "table full %s"},
      {0x4f85d8, "unknown ident %s"}, {0x4f874c, "version %s %d %d"}, {0x4f872c, "no frames %s"},
      {0x4f8698, "version4 %s %d %d"}, {0x4f8678, "no frames4 %s"},  {0x4f8640, "%s vertexes %d %d"},
      {0x4f8604, "%s triangles %d %d"}, {0x4f87a4, "%d %d %s"},       {0x4f8790, "total %d"}};
  for (const auto& [at, format] : formats) plant_text(at, format);
  set_variable(renderer::models::kLodBias, 0);
  invoke(render_models_init);
}

std::string ModelsFixture::name_of(i32 index) const { return crt::read_text(m, record(index), 64); }

bool ModelsFixture::printed_level(i32 level, Address format) const {
  for (const auto& p : prints)
    if (p.level == level && p.format == format) return true;
  return false;
}

Ptr ModelsFixture::shader_named(const std::string& name) {
  auto it = shader_records.find(name);
  if (it == shader_records.end()) {
    const Ptr shader = scratch(0x210);
    m.set_i32(shader + 0x44, 10 + i32(shader_records.size()));
    m.set_u32(shader + 0x50, name.rfind("missing", 0) == 0 ? 1 : 0);
    it = shader_records.emplace(name, shader).first;
  }
  return it->second;
}

Ptr ModelsFixture::make_definition(const std::vector<std::pair<std::vector<std::string>, u32>>& surfaces) {
  const Ptr definition = scratch(0x100 + 348 * u32(surfaces.size()));
  m.set_i32(definition + 0x80, i32(surfaces.size()));
  m.set_u32(definition + 0xa0, 0x100);
  for (u32 s = 0; s < surfaces.size(); ++s) {
    const Ptr surface = definition + 0x100 + 348 * s;
    const auto& [names, flags] = surfaces[s];
    for (u32 k = 0; k < names.size(); ++k) {
      crt::write_text(m, surface + 0x40 + 64 * k, names[k], true);
      m.set_i32(surface + 0x140 + 4 * k, -7);
    }
    m.set_i32(surface + 0x150, i32(names.size()));
    m.set_u32(surface + 0x154, flags);
  }
  return definition;
}

}  // namespace engine::testing
