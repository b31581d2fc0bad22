#include "surfaces_fixture.h"

#include <cmath>
#include <cstring>

namespace surfaces_doubles {

using namespace guest;
using engine::testing::SurfacesFixture;
using engine::testing::Vec3;
SurfacesFixture& f() { return *SurfacesFixture::surfaces; }

GUEST_CDECL(0x47be10, note_special, void, (Ptr header)) { f().special_surfaces.push_back(header); }
GUEST_CDECL(0x48ec10, mark_submodel_lights, void, (Ptr sub)) {
  f().marked_submodels.push_back(sub);
  m.set_u32(m.u32(engine::renderer::kCurrentEntity) + 0x170, f().submodel_light_word);
}
GUEST_CDECL(0x48ed10, compute_entity_light, void, (Ptr scene, Ptr e, Ptr point)) {
  EXPECT_EQ(scene, 0xcdc73cu);
  f().lit_entities.push_back({e, {m.f32(point), m.f32(point + 4), m.f32(point + 8)}});
}
GUEST_CDECL(0x4808c0, debug_draw_number, void,
            (Ptr point, float value, float size, float r, float g, float b, i32 decimals)) {
  EXPECT_EQ(r + g + b, 2.0f);
  f().debug_numbers.push_back({{m.f32(point), m.f32(point + 4), m.f32(point + 8)}, value, size, decimals});
}
GUEST_CDECL(0x496210, round_float_to_int, i32, (float v)) { return i32(std::nearbyint(v)); }
GUEST_CDECL(0x48f590, batch_ensure_room, void, (i32 vertexes, i32 indexes)) {
  f().room_checks.push_back({vertexes, indexes});
}

}  // namespace surfaces_doubles

namespace engine::testing {

SurfacesFixture* SurfacesFixture::surfaces = nullptr;

SurfacesFixture::SurfacesFixture() {
  surfaces = this;
  namespace d = surfaces_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x47be10, d::guest_0x47be10}, {0x48ec10, d::guest_0x48ec10}, {0x48ed10, d::guest_0x48ed10},
      {0x4808c0, d::guest_0x4808c0}, {0x496210, d::guest_0x496210}, {0x48f590, d::guest_0x48f590}};
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);

  using namespace renderer::world;
  cvar(visibility_cvar::kDrawWorld, 1);
  for (Address word : {visibility_cvar::kLockVisibility, visibility_cvar::kPrintCluster, visibility_cvar::kNoVisibility,
                       visibility_cvar::kNoCull, visibility_cvar::kNoCurves})
    cvar(word, 0);
  cvar(visibility_cvar::kFacePlaneCull, 1);
  using namespace renderer::entities;
  set(entity_cvar::kLodScale, "1");
  set(entity_cvar::kLodBias, "0");
  cvar(entity_cvar::kShadowMode, 0);
  cvar(entity_cvar::kSkeletalDebug, 0);
  cvar(entity_cvar::kAnimLerp, 1);

  m.set_u32(renderer::kList1Base, scratch(8 * 1024));
  m.set_u32(renderer::kList1Count, 0);
  m.set_i32(renderer::kViewCounter, 40);
  m.set_i32(kLastViewCluster, -1);
  m.set_i32(kVisibilityStamp, 7);
  lights({}, 0);
  plant_text(0x4fabb8, "no world is loaded");
  plant_text(0x4fabd4, "cluster:%i area:%i");
  plant_f32(0x4d5f20, 0.5f);
  slab(-1000);
  view_at({0, 0, 0});
  for (u32 i = 0; i < 9; ++i) m.set_f32(renderer::kCurrentOrientation + 0x0c + 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
}

std::vector<Queued> SurfacesFixture::queued() const {
  std::vector<Queued> out;
  const Ptr base = m.u32(renderer::kList1Base);
  for (u32 i = 0; i < m.u32(renderer::kList1Count); ++i) out.push_back({m.u32(base + 8 * i + 4), m.u32(base + 8 * i)});
  return out;
}

void SurfacesFixture::clear_queue() { m.set_u32(renderer::kList1Count, 0); }

void SurfacesFixture::plane(u32 i, Vec3 n, float distance) {
  const Ptr p = renderer::kCurrentView + renderer::kViewPlanes + 20 * i;
  m.set_f32(p, n.x);
  m.set_f32(p + 4, n.y);
  m.set_f32(p + 8, n.z);
  m.set_f32(p + 12, distance);
  m.set_u8(p + 16, 0);
  m.set_u8(p + 17, u8((n.x < 0 ? 1 : 0) | (n.y < 0 ? 2 : 0) | (n.z < 0 ? 4 : 0)));
}

void SurfacesFixture::slab(float x0, float x1) {
  plane(0, {1, 0, 0}, x0);
  plane(1, {-1, 0, 0}, -x1);
  plane(2, {0, 1, 0}, -1000);
  plane(3, {0, -1, 0}, -1000);
  plane(4, {0, 0, 1}, -1000);
  m.set_i32(renderer::kCurrentView + renderer::ViewParameters::ExtraPlanes::offset, 0);
}

void SurfacesFixture::view_at(Vec3 o) {
  for (Address at : {renderer::kCurrentView + 0xf8, renderer::kCurrentOrientation + 0x30, renderer::kCurrentView + 0}) {
    m.set_f32(at, o.x);
    m.set_f32(at + 4, o.y);
    m.set_f32(at + 8, o.z);
  }
}

Ptr SurfacesFixture::lights(const std::vector<std::pair<Vec3, float>>& origins, i32 count) {
  const Ptr at = scratch(44 * 40);
  std::memset(m.ptr(at), 0, 44 * 40);
  for (u32 i = 0; i < origins.size(); ++i) {
    const auto& [o, radius] = origins[i];
    for (u32 base : {0u, 0x20u}) {
      m.set_f32(at + 44 * i + base, o.x);
      m.set_f32(at + 44 * i + base + 4, o.y);
      m.set_f32(at + 44 * i + base + 8, o.z);
    }
    m.set_f32(at + 44 * i + 0x18, radius);
  }
  m.set_u32(renderer::world::kSceneLights, at);
  m.set_i32(renderer::world::kSceneLightCount, count < 0 ? i32(origins.size()) : count);
  return at;
}

Ptr SurfacesFixture::shader_with(const std::string& name, u32 sorted, float sort, i32 cull, i32 special) {
  const Ptr s = shader_named(name);
  m.set_u32(s + 0x48, sorted);
  m.set_f32(s + 0x4c, sort);
  m.set_i32(s + 0xb4, cull);
  m.set_i32(s + 0xa4, special);
  return s;
}

}  // namespace engine::testing
