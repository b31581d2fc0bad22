#include "backend_fixture.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/common/engine_routines.h"
#include "engine/renderer/gl_functions.h"
#include "engine_image_tables.h"

namespace engine::testing {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr u32 kNeighbourRow = 10000;

// clang-format off
constexpr BackendNeighbour kNeighbours[] = {
    {routine::kBindTexture, "bind", 1, false},          {routine::kTextureUnit, "unit", 1, false},
    {routine::kCull, "cull", 1, false},                 {routine::kTexEnv, "env", 1, false},
    {routine::kApplyStateBits, "state", 1, false},      {routine::kGlLogComment, "log", 1, false},
    {routine::kShadowBatchEnd, "shadow_end", 0, false}, {routine::kDrawBatchNormals, "normals", 2, false},
    {routine::kIteratorFlagged, "flagged", 0, false},   {routine::kDeformGeometry, "deform", 0, false},
    {routine::kFogFactors, "fog_factors", 0, false},    {routine::kRoundToInt, "round", 1, false},
    {routine::kLightVertexColours, "light_colours", 1, false},
    {engine::routines::kStringFormatRotating, "format", 2, false},
    {routine::kColourFromEntity, "colour_entity", 1, false},
    {routine::kColourOneMinusEntity, "colour_inverse_entity", 1, false},
    {routine::kColourConstant, "colour_constant", 2, false}, {routine::kAlphaConstant, "alpha_constant", 2, false},
    {routine::kAlphaViewDot, "alpha_view_dot", 3, false}, {routine::kAlphaViewDotInverse, "alpha_view_dot_inverse", 3, false},
    {routine::kAlphaFromEntity, "alpha_entity", 1, false}, {routine::kAlphaOneMinusEntity, "alpha_inverse_entity", 1, false},
    {routine::kColourWave, "colour_wave", 3, false},    {routine::kAlphaWave, "alpha_wave", 2, false},
    {routine::kAlphaFromLightVector, "alpha_light_vector", 3, false},
    {routine::kColourFromFog, "colour_fog", 1, false},
    {routine::kFogRgbByCoords, "fog_rgb_tc", 1, false}, {routine::kFogAlphaByCoords, "fog_alpha_tc", 1, false},
    {routine::kFogRgbaByCoords, "fog_rgba_tc", 1, false}, {routine::kFogRgbaByFactor, "fog_rgba_factor", 1, false},
    {routine::kFogRgbByFactor, "fog_rgb_factor", 1, false}, {routine::kFogAlphaByFactor, "fog_alpha_factor", 1, false},
    {routine::kTexcoordsFog, "tc_fog", 1, false},       {routine::kTexcoordsEnvironment, "tc_environment", 1, false},
    {routine::kTexmodWaveA, "tm_wave_a", 2, false},     {routine::kTexmodWaveB, "tm_wave_b", 2, false},
    {routine::kTexmodScale, "tm_scale", 2, false},      {routine::kTexmodOffset, "tm_offset", 2, false},
    {routine::kTexmodViewOffset, "tm_view_offset", 2, false},
    {routine::kTexmodAxisProjection, "tm_axis_projection", 2, false},
    {routine::kTexmodScroll, "tm_scroll", 2, false},    {routine::kTexmodTransform, "tm_transform", 2, false},
    {routine::kTexmodRotate, "tm_rotate", 2, false},
    {BackendFixture::kIteratorDouble, "iterator", 0, false}, {BackendFixture::kCallbackDouble, "callback", 1, false},
    {0x60003020, "glLockArraysEXT", 2, true},           {0x60003030, "glUnlockArraysEXT", 0, true},
    {0x60003040, "glMultiTexCoord2fARB", 3, true},
};
// clang-format on
constexpr u32 kNeighbourCount = sizeof(kNeighbours) / sizeof(kNeighbours[0]);

template <u32 K>
void neighbour(Machine& m) {
  const BackendNeighbour& n = kNeighbours[K];
  std::string arguments(4 * n.words, '\0');
  if (n.words != 0) std::memcpy(arguments.data(), m.ptr(m.esp + 4), arguments.size());
  RendererFixture::current->driver_calls.push_back({kNeighbourRow + K, arguments, m.u32(m.esp)});
  if (n.address == routine::kRoundToInt)
    m.eax = u32(i32(std::nearbyint(m.f32(m.esp + 4))));
  else if (n.address == engine::routines::kStringFormatRotating)
    m.eax = BackendFixture::kFormattedLine;
  m.esp += 4 + (n.stdcall ? 4 * n.words : 0);
}

template <std::size_t... I>
void plant_neighbours(Machine& m, std::index_sequence<I...>) {
  (m.dispatch_map.insert(kNeighbours[I].address, &neighbour<I>), ...);
}

std::string name_of(u32 row) {
  if (row >= kNeighbourRow) return kNeighbours[row - kNeighbourRow].name;
  return kGlFunctions[row].name;
}

}  // namespace

BackendFixture::BackendFixture() {
  declare_variables();
  plant_neighbours(m, std::make_index_sequence<kNeighbourCount>{});
  plant_u32(kGlLockArrays, 0x60003020);
  plant_u32(kGlUnlockArrays, 0x60003030);
  plant_u32(kGlMultiTexCoord2f, 0x60003040);
  plant_stage_constants(m);
  plant_jump_tables();
}

std::vector<std::string> BackendFixture::trace() const {
  std::vector<std::string> names;
  for (const DriverCall& call : driver_calls) names.push_back(name_of(call.function));
  return names;
}

std::vector<u32> BackendFixture::words(const std::string& name, u32 n) const {
  for (const DriverCall& call : driver_calls) {
    if (name != name_of(call.function) || n-- != 0) continue;
    std::vector<u32> w(call.arguments.size() / 4);
    std::memcpy(w.data(), call.arguments.data(), 4 * w.size());
    return w;
  }
  ADD_FAILURE() << name << " was not called";
  return {};
}

u32 BackendFixture::count(const std::string& name) const {
  u32 c = 0;
  for (const DriverCall& call : driver_calls) c += name == name_of(call.function) ? 1 : 0;
  return c;
}

Ptr BackendFixture::make_shader(u32 stages) {
  const Ptr shader = scratch(0x214);
  plant_text(shader, "textures/test");
  m.set_u32(shader + shader::kStageIterator, kIteratorDouble);
  m.set_i32(shader + shader::kStageCount, i32(stages));
  for (u32 i = 0; i < stages; ++i) {
    const Ptr p = scratch(0x2ec);
    m.set_u32(p, 1);
    m.set_u32(p + stage::kBundle0, make_image());
    m.set_i32(p + stage::kBundle0 + bundle::kImageCount, 1);
    m.set_i32(p + stage::kBundle0 + bundle::kTexGen, 3);
    m.set_i32(p + stage::kColourGen, 1);
    m.set_u32(shader + shader::kStageList + 4 * i, p);
  }
  return shader;
}

Ptr BackendFixture::make_image() { return scratch(0x80); }

void BackendFixture::fill_batch(Ptr shader, u32 vertexes, const std::vector<u32>& indexes) {
  invoke(render_batch_start, shader, 0);
  for (u32 i = 0; i < indexes.size(); ++i) m.set_u32(batch::kIndexes + 4 * i, indexes[i]);
  m.set_u32(batch::kIndexCount, u32(indexes.size()));
  m.set_u32(batch::kVertexCount, vertexes);
}

void BackendFixture::plant_jump_tables() { plant_stage_jump_tables(m); }

}  // namespace engine::testing
