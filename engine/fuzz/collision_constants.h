// The collision model's constants in the engine image, with the values the
// game's module brings, for runs of the collision model without the image.
#pragma once

#include <cstring>

#include "engine/collision/collision.h"

namespace engine::stand_ins {

inline void plant_collision_constants(Machine& m) {
  m.set_f32(kZeroF, 0.0f);
  m.set_f32(kOneF, 1.0f);
  m.set_f64(kOneD, 1.0);
  m.set_f64(kHalfAt, 0.5);
  m.set_f32(kEntryFloorAt, -1.0f);
  m.set_f64(kEpsilonAt, 0.125);
  m.set_f32(kNonaxialOffsetAt, 0.0f);
  m.set_f64(kPointUpperAt, 0.1);
  m.set_f64(kPointLowerAt, -0.1);
  m.set_f64(kNormalEpsilonAt, 0.0001);
  m.set_f64(kDistEpsilonAt, 0.02);
  m.set_f32(kEdgePlaneRiseAt, 4.0f);
  m.set_f32(kSquareHalfSizeAt, 65535.0f);
  m.set_f64(kDecalFacingAt, -0.5);
  m.set_f64(0x4d57b0, 3.14159265358979323846 / 180.0);  // degrees to radians, for the angle routines
  std::memset(m.ptr(kZeroVector), 0, 12);
}

}  // namespace engine::stand_ins
