// Fog volumes: one per fog of the file, boxed by the first six sides of its
// brush, with its shader's fog parameters and its visible side's plane.
#include "engine/common/engine_routines.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"
#include "engine/utilities/numbers.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kBadBrushFormat = 0x4fab98;
constexpr Address kBadSideFormat = 0x4fab74;
constexpr Address kDepthFactor = kFacingEpsilon;  // one float of the image serves both

const Literal kBadFogSidesFormat{"The world map %s has a fog volume whose sides or planes it does not have.\n"};

i32 word_at(Machine& m, Address caller, Ptr data, u32 offset) {
  return i32(file_word(m, caller, m.u32(data + offset)));
}

}  // namespace

GUEST_CDECL(0x485a00, render_world_load_fogs, void, (Ptr fog_buffer, Ptr brush_buffer, Ptr side_buffer)) {
  const u32 length = get(m, fog_buffer, LumpBuffer::Length{});
  if (length % 72 != 0) lump_size_error(m, self);
  const u32 count = length / 72;
  set(m, kWorld, WorldRecord::FogCount{}, i32(count + 1));
  const Ptr fogs = alloc_world(m, self, (count + 1) * WorldFog::size);
  set(m, kWorld, WorldRecord::Fogs{}, fogs);
  if (count == 0) return;

  const u32 brush_length = get(m, brush_buffer, LumpBuffer::Length{});
  if (brush_length % 12 != 0) lump_size_error(m, self);
  const u32 brushes = brush_length / 12;
  const u32 side_length = get(m, side_buffer, LumpBuffer::Length{});
  if ((side_length & 7) != 0) lump_size_error(m, self);
  const i32 sides = i32(side_length / 8);
  const i32 limit = sides - 6;

  const Ptr fog_data = get(m, fog_buffer, LumpBuffer::Data{});
  const Ptr brush_data = get(m, brush_buffer, LumpBuffer::Data{});
  const Ptr side_data = get(m, side_buffer, LumpBuffer::Data{});
  const Ptr planes = get(m, kWorld, WorldRecord::Planes{});
  const i32 plane_count = get(m, kWorld, WorldRecord::PlaneCount{});
  // The plane of brush side `side`, which must be one the map has.
  const auto side_plane = [&](i32 side) {
    if (side < 0 || side >= sides) bad_map_error(m, self, kBadFogSidesFormat);
    const i32 plane = word_at(m, self, side_data, 8 * u32(side));
    if (plane < 0 || plane >= plane_count) bad_map_error(m, self, kBadFogSidesFormat);
    return planes + WorldPlane::size * u32(plane);
  };

  for (u32 f = 0; f < count; ++f) {
    const Ptr in = fog_data + 72 * f, out = fogs + WorldFog::size * (f + 1);
    const i32 brush = word_at(m, self, in, 0x40);
    set(m, out, WorldFog::Brush{}, brush);
    if (u32(brush) >= brushes) renderer_error(m, self, kErrorDrop, kBadBrushFormat);
    const i32 first = word_at(m, self, brush_data, 12 * u32(brush));
    // Compared unsigned, as the engine does; with fewer than six sides the
    // limit would wrap and accept every first side, so that is refused.
    if (u32(first) > u32(limit)) renderer_error(m, self, kErrorDrop, kBadSideFormat);
    if (limit < 0) bad_map_error(m, self, kBadFogSidesFormat);
    for (u32 k = 0; k < 6; ++k) {
      const float distance = get(m, side_plane(first + i32(k)), WorldPlane::Distance{});
      const u32 axis = k / 2;
      if (k % 2 == 0) set(m, out, WorldFog::BoundsMin{}, to_f32(-double(distance)), axis);
      else set(m, out, WorldFog::BoundsMax{}, distance, axis);
    }

    const Ptr shader =
        routines::call_routine<Ptr>(m, self, kShaderLookupOrCreate, Ptr(in), -1, 1, 1, 1);
    for (u32 w = 0; w < 9; ++w)
      set(m, out, WorldFog::Parameters{}, m.u32(shader + shader_field::kFogParameters + 4 * w), w);
    const double light = m.f32(kIdentityLight);
    const float red = to_f32(m.f32(shader + shader_field::kFogParameters) * light);
    const float green = to_f32(m.f32(shader + shader_field::kFogParameters + 4) * light);
    const float blue = to_f32(m.f32(shader + shader_field::kFogParameters + 8) * light);
    set(m, out, WorldFog::Colour{}, call(m, color_pack_rgba, red, green, blue, 1.0f));
    float depth = m.f32(shader + shader_field::kFogDepth);
    if (less_or_unordered(depth, m.f32(kOneF))) depth = m.f32(kOneF);
    set(m, out, WorldFog::DepthScale{}, to_f32(m.f64(kOneD) / (double(m.f32(kDepthFactor)) * depth)));

    const i32 side = word_at(m, self, in, 0x44);
    if (side == -1) {
      set(m, out, WorldFog::HasSide{}, 0);
      continue;
    }
    set(m, out, WorldFog::HasSide{}, 1);
    const Ptr plane = side_plane(first + side);
    for (u32 a = 0; a < 3; ++a)
      set(m, out, WorldFog::SidePlane{},
          to_f32(double(m.f32(kOriginVector + 4 * a)) - get(m, plane, WorldPlane::Normal{}, a)), a);
    set(m, out, WorldFog::SidePlane{}, to_f32(-double(get(m, plane, WorldPlane::Distance{}))), 3);
  }
}

namespace renderer::world {

i32 fog_volume_around(const Machine& m, const float centre[3], double half) {
  const Ptr world = m.u32(kCurrentWorld);
  const i32 n = get(m, world, WorldRecord::FogCount{});
  const Ptr fogs = get(m, world, WorldRecord::Fogs{});
  for (i32 i = 1; i < n; ++i) {
    const Ptr fog = fogs + WorldFog::size * u32(i);
    bool inside = true;
    for (u32 a = 0; a < 3 && inside; ++a)
      inside = less_ordered(centre[a] - half, get(m, fog, WorldFog::BoundsMax{}, a)) &&
               greater_ordered(centre[a] + half, get(m, fog, WorldFog::BoundsMin{}, a));
    if (inside) return i;
  }
  return 0;
}

}  // namespace renderer::world

}  // namespace engine
