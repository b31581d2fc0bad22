// The renderer's front end: the render-command buffer and its submission,
// frame start and finish, scene building and drawing with the secondary
// view, lattice noise, two small routines of the tessellation batch, and two
// small pieces of the shader system (the sort keyword and the name entries).
#pragma once

#include "cpu/guest.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x475860, render_shader_parse_sort, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47a6a0, render_shader_name_add, Cdecl, Ptr, (Ptr, i32));

GUEST_DECLARE(0x47c0d0, render_noise_init, Cdecl, void, ());
GUEST_DECLARE(0x47c140, render_noise_4d, Cdecl, double, (float, float, float, float));

GUEST_DECLARE(0x47aa20, render_submit_commands, Cdecl, void, ());
GUEST_DECLARE(0x47aaf0, render_queue_surface_list_command, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x47ab70, render_queue_surface_list_command_b, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x47b320, render_swap_frame_data, Cdecl, void, ());
GUEST_DECLARE(0x47a9a0, render_thread_setup, Cdecl, void, ());
GUEST_DECLARE(0x47aa00, render_thread_shutdown, Cdecl, void, ());

GUEST_DECLARE(0x47abf0, render_frame_start, Cdecl, void, (i32));
GUEST_DECLARE(0x47b1e0, render_frame_finish, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x47a710, render_report_counters, Cdecl, void, ());
GUEST_DECLARE(0x47a6f0, render_copy_state_record, Cdecl, void, ());

GUEST_DECLARE(0x47b390, render_scene_reset, Cdecl, void, ());
GUEST_DECLARE(0x47b6b0, render_scene_add_entity, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47b760, render_scene_add_special, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47b460, render_scene_add_polygons, Cdecl, void, (i32, i32, Ptr, u32));
GUEST_DECLARE(0x47b840, render_scene_add_light, Cdecl, void, (Ptr, float, float, float, float, u32));
GUEST_DECLARE(0x47b660, render_scene_find_entity, Cdecl, Ptr, (u32));

GUEST_DECLARE(0x47b8d0, render_scene_draw, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47b3c0, render_add_scene_polygon_surfaces, Cdecl, void, ());
GUEST_DECLARE(0x47bdb0, render_reset_visible_bounds, Cdecl, void, ());
GUEST_DECLARE(0x47bda0, render_secondary_view_clear, Cdecl, void, ());
GUEST_DECLARE(0x47be10, render_collect_secondary_surface, Cdecl, void, (Ptr));
GUEST_DECLARE(0x47bee0, render_draw_secondary_view, Cdecl, void, ());

GUEST_DECLARE(0x47c3f0, render_draw_batch_normals, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x47c4e0, render_stage_iterator_flagged, Cdecl, void, ());

}  // namespace engine

namespace engine::renderer::front {

using namespace guest;

inline constexpr Address kShaderNameBuckets = shaders::kNameBuckets;
inline constexpr Address kNoiseLattice = 0x736544;
inline constexpr Address kNoisePermutation = 0x736944;

// Per-frame buffers.
inline constexpr Address kFrameBuffers = backend::kFrameDataPointers;  // two pointers
inline constexpr Address kFrameIndex = renderer::kFrameBufferIndex;
inline constexpr u32 kCommandList = backend::kCommandBufferOffset;
inline constexpr u32 kCommandBytesUsed = 0x1d5bd8;
inline constexpr u32 kCommandCapacity = 0x40000;
inline constexpr u32 kLightRegion = 0x100000;
inline constexpr u32 kEntityRegion = 0x100580;
inline constexpr u32 kPolygonRegion = 0x16a3d8;
inline constexpr u32 kPolygonVertexRegion = 0x16ebd8;
inline constexpr u32 kSpecialRegion = 0x180bd8;

// Scene counters.
inline constexpr Address kSceneCounters = 0xcdacf0;  // eleven words
inline constexpr Address kList2Used = kSceneCounters;
inline constexpr Address kList1Used = 0xcdacf4;
inline constexpr Address kFirstSpecial = 0xcdacf8;
inline constexpr Address kFirstLight = 0xcdacfc;
inline constexpr Address kPolygonsUsed = 0xcdad00;
inline constexpr Address kFirstEntity = 0xcdad04;
inline constexpr Address kPolygonVertexesUsed = 0xcdad08;
inline constexpr Address kFirstPolygon = 0xcdad0c;
inline constexpr Address kSpecialsUsed = 0xcdad10;
inline constexpr Address kEntitiesUsed = 0xcdad14;
inline constexpr Address kLightsUsed = 0xcdad18;
inline constexpr Address kFrontEndMs = 0xcdc97c;  // time spent building scenes this frame

inline constexpr Address kRegistered = renderer::kRegistrationFlag;
inline constexpr Address kThreadInUse = backend::kRenderThreadActive;
inline constexpr Address kThreadBusy = backend::kBackEndBusy;
inline constexpr Address kBusySubmissions = 0xcdad1c;
inline constexpr Address kIdleSubmissions = 0xcdad24;
inline constexpr Address kWaitReportVariable = 0xd3cef4;
inline constexpr Address kSuppressBackEndVariable = 0xd3cf78;
inline constexpr Address kRenderThreadVariable = 0xd3e514;

// The current buffer and a command of `bytes` reserved in it (0 when the
// list has no room for it and its end marker).
Ptr current_frame_data(const Machine& m);
Ptr reserve_command(Machine& m, u32 bytes);

}  // namespace engine::renderer::front
