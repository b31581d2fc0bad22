// Procedural effect textures: RGB pictures rewritten every frame by layers
// of particle emitters and lightning bolts, then faded or smoothed and
// uploaded again; and the loader of their definition files.
#pragma once

#include "cpu/guest.h"
#include "engine/common/image_data.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x47e630, render_effect_registry_init, Cdecl, void, ());
GUEST_DECLARE(0x47e650, render_effect_registry_release, Cdecl, void, ());
GUEST_DECLARE(0x47e660, render_zero_triple, Thiscall, Ptr, (Ptr));
GUEST_DECLARE(0x47f0b0, render_effect_parse_definition, Thiscall, void, (Ptr, Ptr));

GUEST_DECLARE(0x47ec50, render_effect_layer_emit, Thiscall, void, (Ptr, float));
GUEST_DECLARE(0x47e670, render_effect_particle_init, Thiscall, Ptr,
              (Ptr, float, float, float, float, float, float, float, float, float, u32, u32, float, i32, float, float,
               float, float, float, float, float, i32, i32, i32));
GUEST_DECLARE(0x47e8d0, render_effect_particle_step, Thiscall, void, (Ptr, float));
GUEST_DECLARE(0x47f3a0, render_effect_texture_filter, Thiscall, void, (Ptr));

GUEST_DECLARE(0x47fb50, render_effect_texture_step, Thiscall, void, (Ptr));
GUEST_DECLARE(0x47fff0, render_vec3_scale_in_place, Thiscall, Ptr, (Ptr, float));
GUEST_DECLARE(0x480020, render_vec3_length, Thiscall, double, (Ptr));
GUEST_DECLARE(0x4804a0, render_angle_to_direction, Stdcall, Ptr, (Ptr, float));
GUEST_DECLARE(0x480050, render_effect_step_textures, Cdecl, void, (i32));

GUEST_DECLARE(0x47f8e0, render_effect_bolt_subdivide, Thiscall, void,
              (Ptr, float, float, float, float, float, float, u32, float, i32, i32));
GUEST_DECLARE(0x47f610, render_effect_draw_line, Thiscall, void, (Ptr, float, float, float, float, float, float, u32));

GUEST_DECLARE(0x480190, render_effect_texture_load, Cdecl, u32, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4800f0, render_effect_texture_attach_image, Cdecl, void, (Ptr, Ptr));

}  // namespace engine

namespace engine::renderer::effects {

using namespace guest;

struct EffectTexture : Record<48> {
  static constexpr Field<u32, 0x00> layers{};  // PointerList
  static constexpr Field<i32, 0x0c> width{};
  static constexpr Field<i32, 0x10> height{};
  static constexpr Field<u32, 0x14> image{};
  static constexpr Field<u32, 0x18> pixels{};
  static constexpr Field<u32, 0x1c> name{};  // SharedString
  static constexpr Field<i32, 0x20> smooth{};
  static constexpr Field<i32, 0x24> fade{};
  static constexpr Field<i32, 0x28> fade_step{};
  static constexpr Field<i32, 0x2c> smooth_bias{};
};

struct EffectLayer : Record<168> {
  static constexpr Field<float, 0x04> last_emit_time{};
  static constexpr Field<float, 0x08, 3> origin{};
  static constexpr Field<u32, 0x14> start_colour{};
  static constexpr Field<u32, 0x18> end_colour{};
  static constexpr Field<float, 0x1c> extra_min{};
  static constexpr Field<float, 0x20> extra_max{};
  static constexpr Field<float, 0x24> interval_min{};
  static constexpr Field<float, 0x28> interval_max{};
  static constexpr Field<float, 0x2c> life_min{};
  static constexpr Field<float, 0x30> life_max{};
  static constexpr Field<float, 0x34> velocity_angle{};
  static constexpr Field<float, 0x38> velocity_spread{};
  static constexpr Field<float, 0x3c> speed_min{};
  static constexpr Field<float, 0x40> speed_max{};
  static constexpr Field<float, 0x44> accel_angle{};
  static constexpr Field<float, 0x48> accel_spread{};
  static constexpr Field<float, 0x4c> accel_min{};
  static constexpr Field<float, 0x50> accel_max{};
  static constexpr Field<float, 0x54> sway_min{};
  static constexpr Field<float, 0x58> sway_max{};
  static constexpr Field<i32, 0x5c> sway{};
  static constexpr Field<i32, 0x60> halt{};
  static constexpr Field<float, 0x64> unused_64{};
  static constexpr Field<i32, 0x68> timed{};
  static constexpr Field<float, 0x6c, 3> accel_bias{};
  static constexpr Field<i32, 0x78> bolt{};
  static constexpr Field<i32, 0x7c> bolt_min{};
  static constexpr Field<i32, 0x80> bolt_max{};
  static constexpr Field<float, 0x84> bolt_scale{};
  static constexpr Field<i32, 0x88> bolt_depth{};
  static constexpr Field<i32, 0x8c> wander{};
  static constexpr Field<i32, 0x90> wander_chance{};
  static constexpr Field<i32, 0x94> home_step{};
  static constexpr Field<u32, 0x9c> particles{};  // PointerList
};

struct EffectParticle : Record<164> {
  static constexpr Field<float, 0x00> birth_time{};
  static constexpr Field<float, 0x04> death_time{};
  static constexpr Field<float, 0x08, 3> velocity{};
  static constexpr Field<float, 0x14, 3> acceleration{};
  static constexpr Field<float, 0x20, 3> sway_axis{};
  static constexpr Field<i32, 0x2c> sway{};
  static constexpr Field<float, 0x30> sway_amplitude{};
  static constexpr Field<float, 0x34> sway_offset{};
  static constexpr Field<u32, 0x38> start_colour{};
  static constexpr Field<u32, 0x3c> end_colour{};
  static constexpr Field<i32, 0x40, 3> colour_delta{};
  static constexpr Field<i32, 0x4c, 3> start_rgb{};
  static constexpr Field<i32, 0x58, 3> end_rgb{};
  static constexpr Field<float, 0x64> extra{};
  static constexpr Field<float, 0x68, 3> position{};
  static constexpr Field<float, 0x74> lifetime{};
  static constexpr Field<float, 0x78> wander_speed{};
  static constexpr Field<i32, 0x7c> wander{};
  static constexpr Field<i32, 0x80> wander_chance{};
  static constexpr Field<i32, 0x84> home_step{};
  static constexpr Field<float, 0x88, 3> home{};
  static constexpr Field<float, 0x94, 3> drawn_position{};
  static constexpr Field<u32, 0xa0> colour{};
};

// Globals.
inline constexpr Address kRegistry = 0x736d50;  // PointerList of EffectTexture
inline constexpr Address kFrameMs = 0x736d5c;
inline constexpr Address kLastMs = 0x736d60;
using renderer::kSceneTimeMs;

// Image constants.
inline constexpr Address kRandScale = kRandomFractionScale;  // rand() to a unit fraction
inline constexpr Address kDegrees = kDegreesToRadiansD;
inline constexpr Address kSwayTurn = kViewAngleScale;  // double; one number of the image serves both
inline constexpr Address kHalfStep = kHalfF;        // dt squared factor; bolt reach fraction
inline constexpr Address kCentre = kHalfD;

// Engine texts.
inline constexpr Address kListRangeText = 0x4df314;
inline constexpr Address kListRemoveEmptyText = 0x4df3b8;
inline constexpr Address kListRemoveRangeText = 0x4df388;

// Layer and particle bounds kept by the loader, so that outside input can
// not run the emission or the subdivision without end.
inline constexpr i32 kBoltDepthLimit = 8;

}  // namespace engine::renderer::effects

namespace engine::renderer::effects {
// At most this many particles come from one layer's emission call: a tiny
// interval after a long pause would otherwise allocate without bound.
inline constexpr u32 kEmissionLimit = 256;
}  // namespace engine::renderer::effects

namespace engine::renderer::effects {
// Definition files whose sizes the step could not address, or with more
// layers than this, are not loaded.
inline constexpr i32 kSizeLimit = 1024;
inline constexpr i32 kLayerLimit = 64;
}  // namespace engine::renderer::effects
