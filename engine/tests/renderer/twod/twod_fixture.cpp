#include "twod_fixture.h"

#include <cstring>

#include "engine/renderer/renderer_services.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine::testing {
TwoDFixture* TwoDFixture::twod = nullptr;
}  // namespace engine::testing

namespace twod_doubles {

using namespace guest;
using engine::testing::TwoDFixture;
TwoDFixture& f() { return *TwoDFixture::twod; }

GUEST_CDECL(0x47aa20, submit, void, ()) { f().submits.push_back(f().driver_calls.size()); }
GUEST_CDECL(0x60009000, clock, i32, ()) { return f().clock_ms; }
GUEST_CDECL(0x479bc0, shader_record, Ptr, (i32 handle)) {
  const auto it = f().shaders.find(handle);
  return it != f().shaders.end() ? it->second : m.u32(engine::renderer::twod::kDefaultShader);
}
GUEST_CDECL(0x4759b0, shader_lookup, Ptr, (Ptr name, i32, i32, i32, i32)) {
  f().shader_lookups.push_back(crt::read_text(m, name));
  return f().font_shader;
}
GUEST_CDECL(0x48f590, ensure_room, void, (i32 vertexes, i32 indexes)) {
  namespace batch = engine::renderer::backend::batch;
  f().room_checks.emplace_back(vertexes, indexes);
  if (m.i32(batch::kVertexCount) + vertexes >= 1000 || m.i32(batch::kIndexCount) + indexes >= 6000) {
    const Ptr shader = m.u32(batch::kShader);
    const i32 fog = m.i32(batch::kFogNumber);
    call(m, engine::render_batch_flush);
    call(m, engine::render_batch_start, shader, fog);
  }
}
GUEST_CDECL(0x463da0, queue_surface, u32, (Ptr surface, Ptr shader, i32 fog, u32 flags)) {
  f().queued.push_back({surface, shader, fog, flags});
  return 0;
}
GUEST_CDECL(0x461fb0, debug_record, void, (Ptr a, Ptr b, float red, float green, float blue, float alpha)) {
  f().debug_lines.push_back({{m.f32(a), m.f32(a + 4), m.f32(a + 8)}, {m.f32(b), m.f32(b + 4), m.f32(b + 8)}, red,
                             green, blue, alpha});
}
GUEST_CDECL(0x60009010, load_file, i32, (Ptr name, Ptr buffer)) {
  const std::string key = crt::read_text(m, name);
  f().loads.push_back(key);
  const auto it = f().files.find(key);
  if (it == f().files.end()) {
    if (buffer != 0) m.set_u32(buffer, 0);
    return -1;
  }
  static Ptr next = 0x47000000u;
  const Ptr block = next;
  next += (u32(it->second.size()) + 0x100) & ~0xfu;
  std::memcpy(m.ptr(block), it->second.data(), it->second.size());
  m.set_u8(block + u32(it->second.size()), 0);
  if (buffer != 0) m.set_u32(buffer, block);
  return i32(it->second.size());
}
GUEST_CDECL(0x60009020, release_file, void, (Ptr block)) { f().released.push_back(block); }

}  // namespace twod_doubles

namespace engine::testing {

TwoDFixture::TwoDFixture() {
  twod = this;
  namespace d = twod_doubles;
  using namespace renderer;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x47aa20, d::guest_0x47aa20},     {0x60009000, d::guest_0x60009000}, {0x479bc0, d::guest_0x479bc0},
      {0x4759b0, d::guest_0x4759b0},     {0x48f590, d::guest_0x48f590},     {0x463da0, d::guest_0x463da0},
      {0x461fb0, d::guest_0x461fb0},     {0x60009010, d::guest_0x60009010}, {0x60009020, d::guest_0x60009020},
      // The real rotating format, over the back end's stand-in.
      {0x43d610, engine::guest_0x43d610}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  plant_u32(kServiceTable + 4 * kTimeMs, 0x60009000);
  plant_u32(kServiceTable + 4 * kLoadFile, 0x60009010);
  plant_u32(kServiceTable + 4 * kReleaseLoadedFile, 0x60009020);
  plant_u32(renderer::twod::kDefaultShader, picture_shader(32, 16, 32, 16));
}

Ptr TwoDFixture::picture_shader(i32 width, i32 height, i32 upload_width, i32 upload_height) {
  const Ptr shader = make_shader(1);
  const Ptr image = m.u32(stage(shader, 0) + renderer::backend::stage::kBundle0);
  m.set_i32(image + 0x40, width);
  m.set_i32(image + 0x44, height);
  m.set_i32(image + 0x48, upload_width);
  m.set_i32(image + 0x4c, upload_height);
  return shader;
}

}  // namespace engine::testing
