#include "shading_fixture.h"

#include <cmath>
#include <cstdio>

#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shading/shading.h"

namespace engine::testing {

ShadingFixture* ShadingFixture::shading = nullptr;

}  // namespace engine::testing

namespace shading_test_doubles {

using namespace guest;
using engine::testing::ShadingFixture;

ShadingFixture& fixture() { return *ShadingFixture::shading; }

std::array<float, 3> vec(const Machine& m, Ptr at) { return {m.f32(at), m.f32(at + 4), m.f32(at + 8)}; }

GUEST_CDECL(0x48f590, batch_ensure_room, void, (i32 vertexes, i32 indexes)) {
  fixture().room_requests.emplace_back(vertexes, indexes);
}
GUEST_CDECL(0x48f620, add_quad_textured, void,
            (Ptr centre, Ptr left, Ptr up, Ptr colour, float s1, float t1, float s2, float t2)) {
  fixture().quads.push_back({vec(m, centre), vec(m, left), vec(m, up), m.u32(colour), {s1, t1, s2, t2}});
}
GUEST_CDECL(0x48f8f0, add_quad, void, (Ptr centre, Ptr left, Ptr up, Ptr colour)) {
  fixture().quads.push_back({vec(m, centre), vec(m, left), vec(m, up), m.u32(colour), {0, 0, 1, 1}});
}
GUEST_CDECL(0x48cc00, flatten_to_ground, void, ()) { ++fixture().flattened; }
GUEST_CDECL(0x4708b0, bind_texture, void, (Ptr image)) { fixture().bound_images.push_back(image); }
GUEST_CDECL(0x470ad0, apply_state_bits, void, (u32 bits)) { fixture().applied_state_bits.push_back(bits); }
GUEST_CDECL(0x47c640, generic_stage_iterator, void, ()) { ++fixture().generic_iterations; }

}  // namespace shading_test_doubles

namespace engine::testing {

using namespace renderer::shading;

ShadingFixture::ShadingFixture() {
  shading = this;
  namespace d = shading_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x48f590, d::guest_0x48f590}, {0x48f620, d::guest_0x48f620}, {0x48f8f0, d::guest_0x48f8f0},
      {0x48cc00, d::guest_0x48cc00}, {0x4708b0, d::guest_0x4708b0}, {0x470ad0, d::guest_0x470ad0},
      {0x47c640, d::guest_0x47c640},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  plant_u32(renderer::kServiceTable + 4 * renderer::kAllocTag11, 0x4392e0);

  // Constants with plain values.
  plant_f32(kZeroF, 0.0f);
  plant_f32(kOneF, 1.0f);
  plant_f64(kOneD, 1.0);
  plant_f32(kHalfF, 0.5f);
  plant_f64(kHalfD, 0.5);
  plant_f64(kQuarterD, 0.25);
  plant_f32(kByteScaleF, 255.0f);
  plant_f32(0x4d60a0, kMarkerScale);
  plant_f32(0x4d5f20, kMarkerBias);
  plant_f32(0x4d5f80, 1024.0f);  // cycles to table index
  plant_f32(0x4d5770, 0.5f);     // the fast inverse square root's Newton step
  plant_f32(0x4d5774, 1.5f);

  // The waveform tables, filled as the renderer's start does.
  for (u32 i = 0; i < 1024; ++i) {
    const float f = float(i);
    m.set_f32(kSineTable + 4 * i, float(std::sin(double(f) * 0.00613592315154256)));  // 2 pi / 1024
    m.set_f32(kSquareTable + 4 * i, i < 512 ? 1.0f : -1.0f);
    m.set_f32(kRisingTable + 4 * i, f / 1024.0f);
    m.set_f32(kFallingTable + 4 * i, float(1.0 - double(f / 1024.0f)));
  }
  for (u32 i = 0; i < 1024; ++i) {
    const float v = i < 256 ? float(i) / 256.0f
                   : i < 512 ? 1.0f - m.f32(kTriangleTable + 4 * (i - 256))
                             : -m.f32(kTriangleTable + 4 * (i - 512));
    m.set_f32(kTriangleTable + 4 * i, v);
  }
  // Forms 1 to 5: sine, triangle, square, rising, falling.
  plant_i32s(0x493260, {0x49314c, 0x493153, 0x49315a, 0x493161, 0x493168});
  plant_i32s(0x4934a4, {0x4933cd, 0x4933d4, 0x4933db, 0x4933e2, 0x4933e9});
  // Deform kinds 1 to 15.
  const u8 kinds[15] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7, 7, 7, 7};
  for (u32 k = 0; k < 15; ++k) m.set_u8(0x493bcc + k, kinds[k]);
  plant_i32s(0x493bac, {0x493879, 0x49386e, 0x493884, 0x493911, 0x493979, 0x493983, 0x493b66, 0x493b6d});
  plant_text(0x4fb91c, "bad form %i %x");
  plant_text(0x4fb988, "vertexes %x");
  plant_text(0x4fb95c, "indexes %x");

  shader = scratch(0x214);
  m.set_u32(kBatchShader, shader);
  entity = scratch(424);
  m.set_u32(kBackEntity, entity);
}

ShadingFixture::~ShadingFixture() { shading = nullptr; }

void ShadingFixture::set_vertex(u32 i, std::array<float, 3> p, std::array<float, 3> n) {
  for (u32 k = 0; k < 3; ++k) {
    m.set_f32(position(i) + 4 * k, p[k]);
    m.set_f32(normal(i) + 4 * k, n[k]);
  }
}

std::array<float, 3> ShadingFixture::pos(u32 i) const {
  return {m.f32(position(i)), m.f32(position(i) + 4), m.f32(position(i) + 8)};
}
std::array<float, 3> ShadingFixture::nrm(u32 i) const {
  return {m.f32(normal(i)), m.f32(normal(i) + 4), m.f32(normal(i) + 8)};
}

void ShadingFixture::set_count(i32 vertexes, i32 indexes) {
  m.set_i32(kBatchVertexCount, vertexes);
  m.set_i32(kBatchIndexCount, indexes);
}

Ptr ShadingFixture::wave(i32 form, float base, float amplitude, float phase, float frequency) {
  const Ptr w = scratch(20);
  m.set_i32(w, form);
  plant_f32s(w + 4, {base, amplitude, phase, frequency});
  return w;
}

}  // namespace engine::testing
