// A fixture for effect textures: the 2D fixture's services and recording
// driver, the engine constants the effect routines read, and helpers that
// make textures, layers and particles and replay the C runtime's rand().
#pragma once

#include <numbers>
#include <cmath>

#include "engine/renderer/effects/effects.h"
#include "engine/tests/renderer/twod/twod_fixture.h"
#include "engine/utilities/pointer_list.h"

namespace engine::testing {

class EffectsFixture : public TwoDFixture {
 protected:
  EffectsFixture() {
    using namespace renderer::effects;
    plant_f32(kZeroF, 0.0f);
    plant_f32(kOneF, 1.0f);
    plant_f32(kRandScale, 1.0f / 32768.0f);
    plant_f32(kMsToSecondsF, 0.001f);
    plant_f64(kDegrees, std::numbers::pi / 180.0);
    plant_f64(kSwayTurn, std::numbers::pi / 2.0);
    plant_f32(kHalfStep, 0.5f);
    plant_f64(kCentre, 0.5);
    plant_text(kListRangeText, "index out of range");
    plant_u32(renderer::kServiceTable + 4 * renderer::kAllocTag3, 0x4392e0);
    seed(1);
  }

  // Seeds the guest's rand() and the replay alike.
  void seed(u32 s) {
    invoke(crt_srand, s);
    replay_ = s;
  }
  // The next rand() the guest will draw, as the replay sees it.
  i32 next_rand() {
    replay_ = replay_ * 214013u + 2531011u;
    return i32((replay_ >> 16) & 0x7fff);
  }
  double next_unit() { return double(next_rand()) * double(1.0f / 32768.0f); }

  Ptr texture(i32 width, i32 height) {
    const Ptr t = scratch(renderer::effects::EffectTexture::size);
    m.set_i32(t + 0x0c, width);
    m.set_i32(t + 0x10, height);
    m.set_u32(t + 0x18, scratch(u32(width * height * 4)));
    return t;
  }
  Ptr layer() { return scratch(renderer::effects::EffectLayer::size); }
  // Appends `element` to the pointer list at `list` (storage in scratch).
  void append(Ptr list, Ptr element) {
    const i32 count = m.i32(list + 4);
    if (m.u32(list) == 0) {
      m.set_u32(list, scratch(4 * 4096));
      m.set_i32(list + 8, 4096);
    }
    m.set_u32(m.u32(list) + 4 * u32(count), element);
    m.set_i32(list + 4, count + 1);
  }
  Ptr pixel_at(Ptr t, i32 x, i32 y) const { return m.u32(t + 0x18) + 4 * u32(y * m.i32(t + 0x0c) + x); }
  u32 pixel(Ptr t, i32 x, i32 y) const { return m.u32(pixel_at(t, x, y)); }
  void set_pixel(Ptr t, i32 x, i32 y, u32 v) { m.set_u32(pixel_at(t, x, y), v); }
  std::vector<std::string> rows(Ptr t) const {
    std::vector<std::string> out;
    for (i32 y = 0; y < m.i32(t + 0x10); ++y) {
      std::string row;
      for (i32 x = 0; x < m.i32(t + 0x0c); ++x) row += pixel(t, x, y) != 0 ? '#' : '.';
      out.push_back(row);
    }
    return out;
  }

 private:
  u32 replay_ = 1;
};

}  // namespace engine::testing
