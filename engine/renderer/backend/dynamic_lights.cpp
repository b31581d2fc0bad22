// Dynamic lights projected onto the batch: per light, a light texture
// across each vertex's dominant axis, attenuated by the distance to the
// vertex's tangent plane, drawn as one extra blended pass over the
// triangles that reach into the light's square.
#include <algorithm>
#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr u32 kLightSize = 44;
constexpr u32 kLightColour = 0x0c, kLightRadius = 0x18, kLightFlags = 0x1c, kLightOrigin = 0x20;
constexpr u32 kAdditiveState = 0x823, kSecondState = 0x824;

// The working arrays, in the routine's own stack frame.
constexpr u32 kClipBytes = 0, kColourBytes = 1000, kPairBytes = 5000, kHitBytes = 13000, kFrameBytes = 37000;

u32 dominant_axis(double x, double y, double z) {
  x = std::fabs(x), y = std::fabs(y), z = std::fabs(z);
  if (x > y) return x > z ? 0 : 2;
  return y > z ? 1 : 2;
}

}  // namespace

GUEST_CDECL(0x47cfe0, render_project_dynamic_lights, void, ()) {
  const i32 lights = m.i32(kLightCount);
  if (lights <= 0) return;
  StackBuffer frame(m, kFrameBytes);
  const Ptr clip = frame + kClipBytes, colours = frame + kColourBytes, pairs = frame + kPairBytes,
            hits = frame + kHitBytes;
  const u32 bits = m.u32(batch::kLightBits);
  const double k0 = m.f32(kZeroF), k1 = m.f32(kOneF), centre = m.f64(kLightCentre),
               numerator = m.f32(kLightScaleNumerator), attenuation = m.f32(kLightAttenuation),
               byte_scale = m.f32(kByteScaleF);

  for (i32 l = 0; l < lights; ++l) {
    if ((bits & (1u << (l & 31))) == 0) continue;
    const Ptr light = m.u32(kLightArray) + kLightSize * u32(l);
    const double ox = m.f32(light + kLightOrigin), oy = m.f32(light + kLightOrigin + 4),
                 oz = m.f32(light + kLightOrigin + 8);
    const double radius = m.f32(light + kLightRadius);
    const double scale = to_f32(numerator / radius);
    float colour[3];
    for (u32 c = 0; c < 3; ++c) colour[c] = to_f32(byte_scale * m.f32(light + kLightColour + 4 * c));

    const i32 count = m.i32(batch::kVertexCount);
    // The working arrays hold the batch's limit and no more.
    const u32 n = count > 0 ? std::min(u32(count), batch::kMaxVertexes) : 0;
    m.set_u32(kCountLightVertexes, m.u32(kCountLightVertexes) + n);
    for (u32 i = 0; i < n; ++i) {
      const Ptr normal = batch::kNormals + 16 * i, position = batch::kPositions + 16 * i;
      const double nx = m.f32(normal), ny = m.f32(normal + 4), nz = m.f32(normal + 8);
      const double dx = ox - m.f32(position), dy = oy - m.f32(position + 4), dz = oz - m.f32(position + 8);
      double across_s, across_t;
      switch (dominant_axis(nx, ny, nz)) {
        case 0:
          across_s = dy, across_t = dz;
          break;
        case 1:
          across_s = dx, across_t = dz;
          break;
        default:
          across_s = dx, across_t = dy;
          break;
      }
      const float s = to_f32(centre + scale * across_s), t = to_f32(centre + scale * across_t);
      m.set_f32(pairs + 8 * i, s);
      m.set_f32(pairs + 8 * i + 4, t);
      u8 outside = 0;
      if (less_ordered(s, k0))
        outside = 1;
      else if (greater_ordered(s, k1))
        outside = 2;
      if (less_ordered(t, k0))
        outside |= 4;
      else if (greater_ordered(t, k1))
        outside |= 8;
      m.set_u8(clip + i, outside);

      const double q = dx * nx + (dy * ny + dz * nz);
      double modulate = 0.0;
      if (!(greater_ordered(q, radius) || less_ordered(q, -radius)))
        modulate = to_f32(attenuation * (scale * (radius - std::fabs(q))));
      for (u32 c = 0; c < 3; ++c) {
        const float value = to_f32(colour[c] * modulate);
        m.set_u8(colours + 4 * i + c, u8(routines::call_routine<i32>(m, self, routine::kRoundToInt, value)));
      }
      m.set_u8(colours + 4 * i + 3, 255);
    }

    const u32 triangles = u32(m.i32(batch::kIndexCount) + 2) / 3;
    u32 h = 0;
    for (u32 k = 0; k < triangles && h + 3 <= batch::kMaxIndexes; ++k) {
      const Ptr tri = batch::kIndexes + 12 * k;
      const u32 a = m.u32(tri), b = m.u32(tri + 4), c = m.u32(tri + 8);
      // Indexes past the vertex limit never reach the clip bytes.
      if (a >= batch::kMaxVertexes || b >= batch::kMaxVertexes || c >= batch::kMaxVertexes) continue;
      if ((m.u8(clip + a) & m.u8(clip + b) & m.u8(clip + c)) != 0) continue;
      m.set_u32(hits + 4 * h, a);
      m.set_u32(hits + 4 * h + 4, b);
      m.set_u32(hits + 4 * h + 8, c);
      h += 3;
    }
    if (h == 0) continue;

    call_gl(m, self, gl_call::glEnableClientState, gl::kTexCoordArray);
    call_gl(m, self, gl_call::glTexCoordPointer, 2, gl::kFloat, 0, pairs);
    call_gl(m, self, gl_call::glEnableClientState, gl::kColorArray);
    call_gl(m, self, gl_call::glColorPointer, 4, gl::kUnsignedByte, 0, colours);
    routines::call_routine<u32>(m, self, routine::kBindTexture, m.u32(kDlightImage));
    const bool second = (m.u8(light + kLightFlags) & 4) != 0;
    routines::call_routine<u32>(m, self, routine::kApplyStateBits, second ? kSecondState : kAdditiveState);
    draw_indexes(m, self, i32(h), hits);
    m.set_u32(kCountIndexPasses, m.u32(kCountIndexPasses) + h);
    m.set_u32(kCountLightIndexes, m.u32(kCountLightIndexes) + h);
  }
}

}  // namespace engine
