#pragma once

#include <cmath>
#include <numbers>

#include "engine/dispatch_table.h"
#include "engine/utilities/math.h"
#include "testing/guest_fixture.h"

namespace engine {

// The engine's math with the image constants it reads planted at their
// addresses (the values are the roles' natural ones; the offset of the
// solid packing is chosen by the test).
class EngineMath : public guest::testing::GuestFixture {
 protected:
  static constexpr float kPackZOffset = 1.0f;
  static constexpr double kSlerpThreshold = 1e-3;

  EngineMath() : GuestFixture(engine::dispatch_table()) {
    plant_f32(0x4d5338, 0.0f);
    plant_f32(0x4d53e8, 1.0f);
    plant_f64(0x4d5390, 1.0);
    plant_f32(0x4d5770, 0.5f);
    plant_f32(0x4d5774, 1.5f);
    plant_f32(0x4d579c, kPackZOffset);
    plant_f64(0x4d57b0, std::numbers::pi / 180.0);
    plant_f64(0x4d5788, std::numbers::pi);
    plant_f64(0x4d5780, 1.0 / 180.0);
    plant_f64(0x4d5688, 0.5);
    plant_f64(0x4d5738, 0.0);
    plant_f64(0x4d57a8, kSlerpThreshold);
    plant_i32s(0x4ebbd4, {1, 2, 0});
  }

  std::array<float, 3> vec(Ptr at) const { return {f32_at(at, 0), f32_at(at, 1), f32_at(at, 2)}; }
  std::array<u32, 3> vec_bits(Ptr at) const { return {m.u32(at), m.u32(at + 4), m.u32(at + 8)}; }
};

inline void expect_near3(const std::array<float, 3>& got, std::array<float, 3> want, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

}  // namespace engine
