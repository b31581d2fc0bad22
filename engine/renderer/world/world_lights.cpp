// The world's lighting lumps: the light grid over the world's bounds, the
// table of static lights, and each leaf's list of the lights that reach it.
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kGridMismatchText = 0x4fa9f8;
constexpr Address kLightSizeFormat = 0x4fa984;
constexpr Address kTooManyLightsFormat = 0x4fa94c;
constexpr Address kLeafLightSizeFormat = 0x4fa9bc;

const Literal kBadLightLeafFormat{"The world map %s has a light in a leaf it does not have.\n"};
const Literal kBadLeafLightsFormat{"The world map %s has leaf light lists that don't match its leaves and lights.\n"};

constexpr float kCellSize[3] = {192.0f, 192.0f, 320.0f};
constexpr float kInverseCellSize[3] = {0.0052083335f, 0.0052083335f, 0.003125f};

i32 truncate(Machine& m, Address caller, double v) {
  m.fpush(v);
  return i32(u32(routines::call_direct(m, caller, crt_ftol)));
}

}  // namespace

GUEST_CDECL(0x4839c0, render_world_load_light_grid, void, (Ptr buffer)) {
  for (u32 i = 0; i < 3; ++i) {
    set(m, kWorld, WorldRecord::LightGridSize{}, kCellSize[i], i);
    set(m, kWorld, WorldRecord::LightGridInverseSize{}, kInverseCellSize[i], i);
  }
  const Ptr model = get(m, kWorld, WorldRecord::InlineModels{});
  const double one = m.f32(kOneF);
  for (u32 i = 0; i < 3; ++i) {
    const double size = get(m, kWorld, WorldRecord::LightGridSize{}, i);
    const double lo = get(m, model, InlineModel::BoundsMin{}, i), hi = get(m, model, InlineModel::BoundsMax{}, i);
    const float origin = to_f32(size * call(m, crt_ceil, lo / size));
    set(m, kWorld, WorldRecord::LightGridOrigin{}, origin, i);
    const float top = to_f32(size * call(m, crt_floor, hi / size));
    set(m, kWorld, WorldRecord::LightGridBounds{}, truncate(m, self, (double(top) - origin) / size + one), i);
  }
  // The product is taken whole: a grid whose 32-bit product would wrap to
  // the lump's length must not match it.
  const i64 points = i64(get(m, kWorld, WorldRecord::LightGridBounds{}, 0)) *
                     get(m, kWorld, WorldRecord::LightGridBounds{}, 1) *
                     get(m, kWorld, WorldRecord::LightGridBounds{}, 2);
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (points < 0 || i64(length) != points * 8) {
    renderer_print(m, self, 2, kGridMismatchText);
    set(m, kWorld, WorldRecord::LightGridData{}, 0);
    return;
  }
  const Ptr grid = alloc_world(m, self, length);
  set(m, kWorld, WorldRecord::LightGridData{}, grid);
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  for (u32 i = 0; i < length; ++i) m.set_u8(grid + i, m.u8(data + i));
  for (i64 p = 0; p < points; ++p) {
    const Ptr sample = grid + 8 * u32(p);
    shift_light_colour(m, sample, sample);
    shift_light_colour(m, sample + 3, sample + 3);
  }
}

GUEST_CDECL(0x4830c0, render_world_load_lights, void, (Ptr buffer)) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if (length % 56 != 0) renderer_error(m, self, kErrorDrop, kLightSizeFormat, WorldRecord::Name::at(kWorld));
  const u32 count = length / 56;
  if (count > u32(kWorldLightCapacity))
    renderer_error(m, self, kErrorDrop, kTooManyLightsFormat, WorldRecord::Name::at(kWorld), kWorldLightCapacity);
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  const Ptr nodes = get(m, kWorld, WorldRecord::Nodes{});
  const i32 first_leaf = get(m, kWorld, WorldRecord::DecisionNodeCount{});
  const i32 leaves = get(m, kWorld, WorldRecord::NodeCount{}) - first_leaf;
  const auto word = [&](Ptr at) { return file_word(m, self, m.u32(at)); };
  const auto real = [&](Ptr at) { return file_float(m, self, m.u32(at)); };
  for (u32 i = 0; i < count; ++i) {
    const Ptr in = data + 56 * i, out = kWorldLights + WorldLight::size * i;
    for (u32 a = 0; a < 3; ++a) {
      set(m, out, WorldLight::Origin{}, real(in + 4 * a), a);
      set(m, out, WorldLight::Colour{}, real(in + 12 + 4 * a), a);
      set(m, out, WorldLight::Vector{}, real(in + 40 + 4 * a), a);
    }
    set(m, out, WorldLight::Value{}, real(in + 52));
    set(m, out, WorldLight::Radius{}, real(in + 24));
    set(m, out, WorldLight::WordB{}, i32(word(in + 36)));
    set(m, out, WorldLight::WordA{}, i32(word(in + 32)));
    const i32 leaf = i32(word(in + 28));
    if (leaf < 0 || leaf >= leaves) bad_map_error(m, self, kBadLightLeafFormat);
    set(m, out, WorldLight::Leaf{}, nodes + BspNode::size * u32(first_leaf + leaf));
  }
  m.set_u32(kWorldLightCount, count);
}

GUEST_CDECL(0x483220, render_world_load_leaf_lights, void, (Ptr buffer)) {
  const u32 length = get(m, buffer, LumpBuffer::Length{});
  if ((length & 3) != 0) renderer_error(m, self, kErrorDrop, kLeafLightSizeFormat, WorldRecord::Name::at(kWorld));
  const u32 words = length / 4;
  if (length < 4) return;
  const i32 first_leaf = get(m, kWorld, WorldRecord::DecisionNodeCount{});
  const u32 leaves = u32(get(m, kWorld, WorldRecord::NodeCount{}) - first_leaf);
  if (words == leaves) return;
  const Ptr data = get(m, buffer, LumpBuffer::Data{});
  if (m.u32(kBigEndian) != 0)
    for (u32 i = 0; i < words; ++i) m.set_u32(data + 4 * i, file_word(m, self, m.u32(data + 4 * i)));

  // Every list must end with its terminator inside the lump, belong to a
  // leaf, and name lights of the table.
  const i32 lights = m.i32(kWorldLightCount);
  const Ptr nodes = get(m, kWorld, WorldRecord::Nodes{});
  u32 at = 0;
  for (u32 leaf = 0; at < words; ++leaf) {
    u32 n = 0;
    while (at + n < words && m.i32(data + 4 * (at + n)) != -1) ++n;
    if (at + n == words || leaf >= leaves) bad_map_error(m, self, kBadLeafLightsFormat);
    if (n != 0) {
      const Ptr node = nodes + BspNode::size * (u32(first_leaf) + leaf);
      const Ptr list = alloc_world(m, self, 4 * n);
      set(m, node, BspNode::Lights{}, list);
      set(m, node, BspNode::LightCount{}, i32(n));
      for (u32 k = 0; k < n; ++k) {
        const i32 light = m.i32(data + 4 * (at + k));
        if (light < 0 || light >= lights) bad_map_error(m, self, kBadLeafLightsFormat);
        m.set_u32(list + 4 * k, kWorldLights + WorldLight::size * u32(light));
      }
    }
    at += n + 1;
  }
}

}  // namespace engine
