// An entity's ambient light, directed light and light direction for the
// frame: from the world's light grid, sampled with trilinear weights, or
// from fixed levels; the scene's dynamic lights add to the directed light.
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr u32 kGridOrigin = 0xbc, kGridInverseSize = 0xd4, kGridCounts = 0xe0, kGridCells = 0xec;
constexpr Address kWeightSumLimit = 0x4d6058;  // double
constexpr Address kFixedLevel = 0x4d6054;
constexpr Address kLightPrintText = 0x4fb250;
constexpr u32 kViewLightCount = 0x188, kViewLights = 0x18c, kViewFlags = 0x4c;

float sine(const Machine& m, u32 i) { return m.f32(kSineTable + 4 * (i & 1023)); }

}  // namespace

GUEST_CDECL(0x48ed10, render_compute_entity_light, void, (Ptr view, Ptr e, Ptr point)) {
  if (m.i32(e + entity::kLightingDone) != 0) return;
  m.set_i32(e + entity::kLightingDone, 1);
  const u32 flags = m.u32(e + entity::kFlags);
  const Ptr world = m.u32(kLoadedWorld);
  const Ptr ambient = e + entity::kAmbient, directed = e + entity::kDirected, direction = e + entity::kLightDirection;
  const double light_scale = m.f32(kLightScale);
  auto channel = [&](Ptr base, u32 k) { return double(m.f32(base + 4 * k)); };
  auto set_channel = [&](Ptr base, u32 k, double v) { m.set_f32(base + 4 * k, to_f32(v)); };

  if ((m.u32(view + kViewFlags) & 1) == 0 && world != 0 && m.u32(world + kGridCells) != 0 &&
      (flags & entity::kFlagNoGrid) == 0) {
    i32 cell[3], count[3];
    double frac[3];
    for (u32 i = 0; i < 3; ++i) {
      const double p = to_f32(double(m.f32(point + 4 * i)) - m.f32(world + kGridOrigin + 4 * i));
      const double v = p * m.f32(world + kGridInverseSize + 4 * i);
      cell[i] = ftol(call(m, crt_floor, v));
      frac[i] = to_f32(double(to_f32(v)) - cell[i]);
      count[i] = m.i32(world + kGridCounts + 4 * i);
      if (cell[i] < 0)
        cell[i] = 0;
      else if (cell[i] >= count[i] - 1)
        cell[i] = count[i] - 1;
    }
    for (u32 k = 0; k < 3; ++k) {
      set_channel(ambient, k, 0);
      set_channel(directed, k, 0);
    }
    double sum_direction[3] = {0, 0, 0};
    double total = m.f32(kZeroF);
    const u32 step[3] = {8, 8 * u32(count[0]), 8 * u32(count[0]) * u32(count[1])};
    const Ptr base = m.u32(world + kGridCells) + 8 * u32(cell[0]) + step[1] * u32(cell[1]) + step[2] * u32(cell[2]);
    const double unit = m.f64(kUnitDouble);
    for (u32 c = 0; c < 8; ++c) {
      double weight = m.f32(kOneF);
      Ptr at = base;
      for (u32 j = 0; j < 3; ++j) {
        if ((c >> j) & 1) {
          at += step[j];
          weight = to_f32(weight * frac[j]);
        } else {
          weight = to_f32(weight * (unit - frac[j]));
        }
      }
      if (u32(m.u8(at)) + m.u8(at + 1) + m.u8(at + 2) == 0) continue;
      total = to_f32(total + weight);
      for (u32 k = 0; k < 3; ++k) {
        set_channel(ambient, k, channel(ambient, k) + weight * m.u8(at + k));
        set_channel(directed, k, channel(directed, k) + weight * m.u8(at + 3 + k));
      }
      const u32 a = 4u * m.u8(at + 6), b = 4u * m.u8(at + 7);
      const double dir[3] = {double(sine(m, a)) * sine(m, b + 256), double(sine(m, a)) * sine(m, b),
                             sine(m, a + 256)};
      for (u32 k = 0; k < 3; ++k) sum_direction[k] = to_f32(sum_direction[k] + weight * to_f32(dir[k]));
    }
    if (greater_ordered(total, m.f32(kZeroF)) && less_ordered(total, m.f64(kWeightSumLimit))) {
      const double f = unit / total;
      for (u32 k = 0; k < 3; ++k) {
        set_channel(ambient, k, channel(ambient, k) * f);
        set_channel(directed, k, channel(directed, k) * f);
      }
    }
    const double ambient_scale = cvar_float(m, cvar::kAmbientScale), directed_scale = cvar_float(m, cvar::kDirectedScale);
    for (u32 k = 0; k < 3; ++k) {
      set_channel(ambient, k, channel(ambient, k) * ambient_scale);
      set_channel(directed, k, channel(directed, k) * directed_scale);
    }
    StackBuffer sum(m, 12);
    store_vec(m, sum, {sum_direction[0], sum_direction[1], sum_direction[2]});
    call(m, vec3_normalize_to, Ptr(sum), direction);
  } else {
    const double level = to_f32(double(m.f32(kFixedLevel)) * light_scale);
    for (u32 k = 0; k < 3; ++k) {
      set_channel(ambient, k, level);
      set_channel(directed, k, level);
      m.set_u32(direction + 4 * k, m.u32(world::kSunDirection + 4 * k));
    }
  }

  if ((flags & entity::kFlagMinimumAmbient) != 0) {
    const double extra = double(m.f32(kMinimumAmbient)) * light_scale;
    for (u32 k = 0; k < 3; ++k) set_channel(ambient, k, channel(ambient, k) + extra);
  }

  StackBuffer vectors(m, 24);
  const Ptr lit = vectors, offset = Ptr(vectors) + 12;
  const double d = call(m, vec3_length, directed);
  const Vec dir = load_vec(m, direction);
  store_vec(m, lit, {dir.x * d, dir.y * d, dir.z * d});

  const i32 lights = m.i32(view + kViewLightCount);
  const Ptr first = m.u32(view + kViewLights);
  const Vec at = load_vec(m, point);
  for (i32 i = 0; i < lights; ++i) {
    const Ptr light = first + scene_light::kSize * u32(i);
    const Vec origin = load_vec(m, light + scene_light::kOrigin);
    store_vec(m, offset, {origin.x - at.x, origin.y - at.y, origin.z - at.z});
    const double dist = to_f32(call(m, vec3_length, Ptr(offset)));
    const double radius = m.f32(light + scene_light::kRadius);
    if (!less_equal_ordered(dist, radius)) continue;
    const double f = (double(m.f32(kStrengthFactor)) * radius) / (dist * dist);
    for (u32 k = 0; k < 3; ++k)
      set_channel(directed, k, channel(directed, k) + f * m.f32(light + scene_light::kColour + 4 * k));
  }

  const double top = m.f32(kChannelMax);
  if (greater_ordered(channel(directed, 0), top) || greater_ordered(channel(directed, 1), top) ||
      greater_ordered(channel(directed, 2), top)) {
    double largest = channel(directed, 0);
    if (greater_ordered(channel(directed, 1), largest)) largest = channel(directed, 1);
    if (greater_ordered(channel(directed, 2), largest)) largest = channel(directed, 2);
    const double f = top / largest;
    for (u32 k = 0; k < 3; ++k) {
      set_channel(directed, k, channel(directed, k) * f);
      set_channel(ambient, k, channel(ambient, k) * f);
    }
  }
  if ((flags & entity::kFlagColourAmbient) != 0)
    for (u32 k = 0; k < 3; ++k) set_channel(ambient, k, channel(ambient, k) + m.u8(e + entity::kColour + k));
  const double byte_max = m.i32(kLightByteMax);
  for (u32 k = 0; k < 3; ++k)
    if (greater_ordered(channel(ambient, k), byte_max)) set_channel(ambient, k, byte_max);

  if (cvar_int(m, cvar::kLightDebug) != 0 && (flags & entity::kFlagLightPrint) != 0) {
    auto largest = [&](Ptr base) {
      double v = channel(base, 0);
      for (u32 k = 1; k < 3; ++k)
        if (greater_ordered(channel(base, k), v)) v = channel(base, k);
      return ftol(v);
    };
    renderer_print(m, self, 0, kLightPrintText, largest(ambient), largest(directed));
  }
  for (u32 k = 0; k < 3; ++k)
    m.set_u8(e + entity::kAmbientBytes + k,
             u8(routines::call_routine<u32>(m, self, kRoundToInt, m.f32(ambient + 4 * k))));
  m.set_u8(e + entity::kAmbientBytes + 3, 255);

  call(m, vec3_normalize, Ptr(lit));
  store_vec(m, direction, entity_axes(m, e, load_vec(m, lit)));
}

}  // namespace engine
