// Bone and tag evaluation: where a bone or tag of a model stands and how it
// is turned, at one frame, for a two-layer animation state, or for an
// entity's whole pose.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// The animation state passed by value to the single-bone evaluation.
struct AnimLayerState : Record<48> {
  static constexpr Field<u32, 0> controller_bones{};
  static constexpr Field<u32, 4> controller_rotations{};
  static constexpr Field<i32, 8> blend_anim{};
  static constexpr Field<i32, 12> blend_frame{};
  static constexpr Field<float, 16> blend_weight{};
  static constexpr Field<i32, 20> first_layer_on{};
  static constexpr Field<i32, 24> second_layer_on{};
  static constexpr Field<i32, 28> second_anim{};
  static constexpr Field<i32, 32> second_frame{};
  static constexpr Field<i32, 36> second_blend_anim{};
  static constexpr Field<i32, 40> second_blend_frame{};
  static constexpr Field<float, 44> second_blend_weight{};
};

// The animation part of an entity record, as the pose evaluation reads it.
struct EntityAnimState : Record<0x154> {
  static constexpr Field<i32, 0x50> anim{};
  static constexpr Field<i32, 0x54> lerp_anim{};
  static constexpr Field<i16, 0x58> lerp_frame{};
  static constexpr Field<i16, 0x5a> frame{};
  static constexpr Field<float, 0x5c> scale{};
  static constexpr Field<i32, 0x64> second_anim{};
  static constexpr Field<i32, 0x68> second_lerp_anim{};
  static constexpr Field<i16, 0x6c> second_frame{};
  static constexpr Field<i16, 0x6e> second_lerp_frame{};
  static constexpr Field<float, 0x70> blend_weight{};
  static constexpr Field<i32, 0x78> blend_anim{};
  static constexpr Field<i16, 0x7c> blend_frame{};
  static constexpr Field<i32, 0x80> first_layer_on{};
  static constexpr Field<float, 0x84> second_blend_weight{};
  static constexpr Field<i32, 0x8c> second_blend_anim{};
  static constexpr Field<i16, 0x90> second_blend_frame{};
  static constexpr Field<i32, 0x94> second_layer_on{};
  static constexpr Field<float, 0xa4> lerp_fraction{};
  static constexpr Field<float, 0xa8> second_lerp_fraction{};
  static constexpr Field<i32, 0xf0, 5> controller_bones{};
  static constexpr Field<float, 0x104, 20> controller_rotations{};
};

inline constexpr i32 kControllerSlots = 5;

GUEST_DECLARE(0x44ed70, model_anim_frame, Cdecl, Ptr, (Ptr, i32, i32));
GUEST_DECLARE(0x44ee10, skeleton_bone_chain, Cdecl, i32, (Ptr, i32, Ptr));
GUEST_DECLARE(0x44ee40, skeleton_evaluate_bone, Cdecl, Sret, (Sret, Ptr, i32, i32, i32, float, ByValue<48>));
GUEST_DECLARE(0x44ec00, model_find_bone, Cdecl, i32, (i32, Ptr));
GUEST_DECLARE(0x44ece0, model_bone_name, Cdecl, Ptr, (i32, i32));
GUEST_DECLARE(0x44fc30, model_bone_orientation, Cdecl, Sret, (Sret, i32, i32, i32, i32, float, ByValue<48>));
GUEST_DECLARE(0x450560, model_tag_orientation_by_name, Cdecl, Sret, (Sret, i32, i32, i32, float, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x44fe40, model_tag_orientation, Cdecl, Sret, (Sret, i32, i32, i32, i32, float, Ptr, Ptr));
GUEST_DECLARE(0x451c90, model_tag_orientation_posed, Cdecl, Sret, (Sret, i32, Ptr, i32));
GUEST_DECLARE(0x4505e0, skeleton_evaluate_posed_bone, Cdecl, Sret, (Sret, Ptr, Ptr, i32));
GUEST_DECLARE(0x451a30, tan_evaluate_posed_tag, Cdecl, Sret, (Sret, Ptr, Ptr, Ptr, i32));

}  // namespace engine
