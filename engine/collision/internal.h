// What the collision model's files share: image constants, neighbours not
// translated here, and small helpers over guest vectors.
#pragma once

#include <cstring>

#include "engine/common/engine_routines.h"
#include "engine/common/guest_bytes.h"
#include "engine/collision/collision.h"
#include "engine/common/core_services.h"

namespace engine::collision_detail {

using namespace guest;

inline double k_base(const Machine& m) { return m.f32(kZeroF); }
inline double k_full(const Machine& m) { return m.f32(kOneF); }
inline double k_unit(const Machine& m) { return m.f64(kOneD); }
inline double k_half(const Machine& m) { return m.f64(kHalfAt); }
inline double k_entry_floor(const Machine& m) { return m.f32(kEntryFloorAt); }
inline double k_epsilon(const Machine& m) { return m.f64(kEpsilonAt); }
inline double k_nonaxial_offset(const Machine& m) { return m.f32(kNonaxialOffsetAt); }
inline double k_point_upper(const Machine& m) { return m.f64(kPointUpperAt); }
inline double k_point_lower(const Machine& m) { return m.f64(kPointLowerAt); }

// Neighbours reached through the dispatcher.
inline constexpr Address kClientLoadingScreen = 0x423490; // ()

inline constexpr u32 kEmptyBoundsMin = 0x47c34f80;  // 99999.0
inline constexpr u32 kEmptyBoundsMax = 0xc7c34f80;  // -99999.0
inline constexpr float kClipEpsilon = 0.1f;

inline double component(const Machine& m, Ptr v, u32 i) { return m.f32(v + 4 * i); }

// a . b in the order x, y, z.
inline double dot(const Machine& m, Ptr a, Ptr b) {
  return (component(m, a, 0) * component(m, b, 0) + component(m, a, 1) * component(m, b, 1)) +
         component(m, a, 2) * component(m, b, 2);
}

inline void store3(Machine& m, Ptr out, double x, double y, double z) {
  m.set_f32(out, to_f32(x));
  m.set_f32(out + 4, to_f32(y));
  m.set_f32(out + 8, to_f32(z));
}

using guest_bytes::copy_bytes;
using guest_bytes::fill_bytes;

// The integer value of a console variable whose record address is kept at
// `pointer`; 0 while the variable does not exist.
inline i32 cvar_value(const Machine& m, Address pointer) {
  const u32 record = m.u32(pointer);
  return record == 0 ? 0 : m.i32(record + kCvarInteger);
}

inline Ptr patch_plane(Ptr planes, i32 index) { return planes + u32(index) * PatchPlane::size; }
inline Ptr table_plane(i32 index) { return patch_plane(kPatchPlaneTable, index); }

}  // namespace engine::collision_detail
