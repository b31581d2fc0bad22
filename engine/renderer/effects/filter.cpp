// The decay of an effect picture between frames: a fixed fade per channel
// or a smoothing over three neighbours, then a cleared border.
#include <algorithm>

#include "engine/renderer/effects/effects.h"

namespace engine {

using namespace renderer::effects;
using Texture = EffectTexture;

GUEST_THISCALL(0x47f3a0, render_effect_texture_filter, void, (Ptr texture)) {
  const i32 width = get(m, texture, Texture::width), height = get(m, texture, Texture::height);
  const Ptr pixels = get(m, texture, Texture::pixels);
  auto at = [&](i32 x, i32 y) { return pixels + 4 * u32(y * width + x); };
  if (get(m, texture, Texture::fade) != 0) {
    const i32 step = get(m, texture, Texture::fade_step);
    for (i32 y = 1; y < height - 1; ++y)
      for (i32 x = 1; x < width - 1; ++x) {
        const Ptr p = at(x, y);
        i32 c[3];
        for (u32 k = 0; k < 3; ++k) c[k] = std::max(i32(m.u8(p + k)) - step, 0);
        m.set_u32(p, u32(c[2]) * 65536 + u32(c[1] & 255) * 256 + u32(c[0] & 255));
      }
  } else if (get(m, texture, Texture::smooth) != 0) {
    const i32 bias = get(m, texture, Texture::smooth_bias);
    for (i32 y = 1; y < height - 1; ++y)
      for (i32 x = 1; x < width - 1; ++x) {
        const Ptr p = at(x, y);
        u32 packed = 0;
        for (u32 k = 0; k < 3; ++k) {
          const i32 sum = m.u8(at(x - 1, y) + k) + m.u8(p + k) + m.u8(at(x + 1, y) + k) + m.u8(at(x, y + 1) + k);
          const i32 value = std::max((sum >> 2) - bias, 0);
          packed |= u32(value & 255) << (8 * k);
        }
        if (packed != 0) m.set_u32(p, packed);
      }
  }
  for (i32 x = 0; x < width; ++x) m.set_u32(at(x, 0), 0);
  for (i32 y = 0; y < height; ++y) {
    m.set_u32(at(0, y), 0);
    m.set_u32(at(width - 1, y), 0);
  }
  for (i32 x = 0; x < width; ++x) m.set_u32(at(x, height - 1), 0);
}

}  // namespace engine
