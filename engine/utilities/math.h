// The engine's vector, plane, box, axis and quaternion operations.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct Vec3 : Record<12> {
  static constexpr Field<float, 0, 3> v{};
};

struct PlaneRecord : Record<20> {
  static constexpr Field<float, 0, 3> normal{};
  static constexpr Field<float, 12> dist{};
  static constexpr Field<u8, 16> type{};
  static constexpr Field<u8, 17> sign_bits{};
};

// Nine floats, row r at byte 12 r; element [r][c] is float 3 r + c.
struct Axis3 : Record<36> {
  static constexpr Field<float, 0, 9> m{};
};

struct Quat : Record<16> {
  static constexpr Field<float, 0, 4> q{};  // x, y, z, w
};

GUEST_DECLARE(0x43c630, vec3_length, Cdecl, double, (Ptr));
GUEST_DECLARE(0x43c4e0, vec3_normalize, Cdecl, double, (Ptr));
GUEST_DECLARE(0x43c580, vec3_normalize_to, Cdecl, double, (Ptr, Ptr));
GUEST_DECLARE(0x43c530, vec3_normalize_fast, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43c0b0, fast_inverse_sqrt, Cdecl, double, (float));
GUEST_DECLARE(0x43c0f0, float_abs, Cdecl, double, (float));
GUEST_DECLARE(0x43c5f0, vec3_cross, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43c660, vec3_negate, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43bf50, vec3_project_on_plane, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43d090, vec3_any_perpendicular, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43c110, plane_compute_sign_bits, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43ccd0, plane_axis_type, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x43c150, plane_classify_box, Cdecl, Tail, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43cc30, plane_from_points, Cdecl, u32, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43c430, bounds_clear, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43c460, bounds_extend, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43c3d0, bounds_radius, Cdecl, double, (Ptr, Ptr));
GUEST_DECLARE(0x43c750, bounds_pack_solid, Cdecl, u32, (Ptr, Ptr));

GUEST_DECLARE(0x43ce10, euler_to_vectors, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43cf40, euler_to_axis, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43cbe0, euler_to_quat, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43bee0, axis_set_identity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43bf10, axis_copy, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43cd20, matrix3_multiply, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43c800, vec3_multiply_matrix3, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43c050, matrix3_multiply_vec3, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43bfe0, vec3_make_right_up, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43bd30, vec3_rotate_around_vector, Cdecl, void, (Ptr, Ptr, Ptr, float));
GUEST_DECLARE(0x43c680, bounds_rotate, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43c860, matrix3_to_quat, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43c980, quat_to_matrix, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43ca60, quat_slerp, Cdecl, void, (Ptr, Ptr, float, Ptr));

// Entries of plane_classify_box's case table, one per sign-bit pattern.
inline constexpr Address kPlaneClassifyCaseEntries[8] = {0x43c1dd, 0x43c218, 0x43c253, 0x43c28e,
                                                         0x43c2c9, 0x43c304, 0x43c33c, 0x43c374};

}  // namespace engine
