// The renderer's front end: console variables, reports, screenshots, the
// view set-up, the draw-surface lists and the one-view rendering.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// Console variables and commands.
GUEST_DECLARE(0x460bd0, render_console_variables_setup, Cdecl, void, ());
GUEST_DECLARE(0x4617c0, render_cvar_check_range, Cdecl, void, (Ptr, float, float, i32));
GUEST_DECLARE(0x4618d0, render_list_video_modes_command, Cdecl, void, ());
GUEST_DECLARE(0x461930, render_gl_info_command, Cdecl, void, ());

// Debug lines.
GUEST_DECLARE(0x461fb0, render_add_debug_record, Cdecl, void, (Ptr, Ptr, float, float, float, float));
GUEST_DECLARE(0x462060, render_draw_debug_records, Cdecl, void, ());

// Screenshots.
GUEST_DECLARE(0x460220, render_screenshot_command, Cdecl, void, ());
GUEST_DECLARE(0x45fea0, render_screenshot_write, Cdecl, void, (i32, i32, i32, i32, Ptr));
GUEST_DECLARE(0x45ffa0, render_screenshot_write_scaled, Cdecl, void, (Ptr, i32, i32));
GUEST_DECLARE(0x46e040, render_gamma_correct_pixels, Cdecl, void, (Ptr, i32));

// Video modes, OpenGL errors, the information text and the default state.
GUEST_DECLARE(0x45fe20, render_mode_dimensions, Cdecl, u32, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x45fc70, gl_report_errors, Cdecl, void, ());
GUEST_DECLARE(0x4606f0, render_text_append_formatted, Cdecl, void, (Ptr, u32, Ptr, VarArgs));
GUEST_DECLARE(0x460790, render_build_gl_info_text, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4605d0, render_set_default_gl_state, Cdecl, void, ());

// Orientation and transforms.
GUEST_DECLARE(0x4628a0, render_set_world_orientation, Cdecl, void, ());
GUEST_DECLARE(0x4626a0, render_entity_orientation, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x462620, render_transform_model_to_clip, Cdecl, void, (Ptr, Ptr, Ptr, Ptr, Ptr));

// View volume, projection and cull tests.
GUEST_DECLARE(0x462c30, render_setup_view_volume, Cdecl, void, ());
GUEST_DECLARE(0x462a40, render_setup_projection, Cdecl, void, ());
GUEST_DECLARE(0x462250, render_cull_box, Cdecl, u32, (Ptr, Ptr));
GUEST_DECLARE(0x462440, render_cull_local_box, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x462460, render_cull_local_sphere, Cdecl, u32, (Ptr, float));
GUEST_DECLARE(0x462580, render_cull_sphere, Cdecl, u32, (Ptr, float));

// Mirror and portal views.
GUEST_DECLARE(0x463160, render_surface_plane, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x463210, render_portal_orientations, Cdecl, u32, (Ptr, i32, Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x463050, render_mirror_point, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4630f0, render_mirror_vector, Cdecl, void, (Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x4638e0, render_mirror_view, Cdecl, u32, (Ptr, i32));
GUEST_DECLARE(0x463670, render_portal_surface_offscreen, Cdecl, u32, (Ptr, Ptr, i32));

// Draw-surface lists, entity surfaces and one view.
GUEST_DECLARE(0x463da0, render_queue_draw_surface, Cdecl, u32, (Ptr, Ptr, i32, u32));
GUEST_DECLARE(0x463e00, render_decompose_sort_key, Cdecl, void, (u32, Ptr, Ptr, Ptr, Ptr));
GUEST_DECLARE(0x463bd0, render_sort_draw_surfaces, Cdecl, void, (Ptr, u32, u32));
GUEST_DECLARE(0x463e40, render_submit_view_surfaces, Cdecl, void, (Ptr, i32, Ptr, i32));
GUEST_DECLARE(0x463f30, render_add_entity_surfaces, Cdecl, void, ());
GUEST_DECLARE(0x4643c0, render_add_special_record_surfaces, Cdecl, void, ());
GUEST_DECLARE(0x4646d0, render_draw_one_view, Cdecl, void, (Ptr));
GUEST_DECLARE(0x4645f0, render_debug_draw_polygon, Cdecl, void, (i32, i32, Ptr));

}  // namespace engine

namespace engine::renderer {

// The video-mode table of the engine image: 16-byte records, the count word
// right behind them.
inline constexpr Address kModeTable = 0x4f30f8;
inline constexpr Address kModeCount = 0x4f31b8;

}  // namespace engine::renderer
