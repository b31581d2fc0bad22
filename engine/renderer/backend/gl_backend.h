// The renderer's back end and its OpenGL window: the GL state cache, the
// render-command loop, the view set-up and surface-list walk, the image
// overview, the render-thread handshake, and the window, pixel format,
// context and driver start-up with the video-mode switches.
#pragma once

#include "cpu/guest.h"
#include "engine/platform/platform.h"
#include "engine/renderer/backend/batch.h"
#include "engine/renderer/images/builtin_images.h"
#include "engine/renderer/shaders/registered_shaders.h"
#include "engine/renderer/view_globals.h"

namespace engine {

using namespace guest;

// GL state cache.
GUEST_DECLARE(0x4708b0, gl_state_bind_texture, Cdecl, void, (Ptr));
GUEST_DECLARE(0x470930, gl_state_texture_unit, Cdecl, void, (i32));
GUEST_DECLARE(0x4709e0, gl_state_cull, Cdecl, void, (i32));
GUEST_DECLARE(0x470a50, gl_state_tex_env, Cdecl, void, (u32));
GUEST_DECLARE(0x470ad0, gl_state_apply_bits, Cdecl, void, (u32));

// Command execution.
GUEST_DECLARE(0x471b30, render_backend_run_commands, Cdecl, void, (Ptr));
GUEST_DECLARE(0x471cc0, render_backend_thread_loop, Cdecl, void, ());
GUEST_DECLARE(0x471a40, render_backend_swap, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x471e70, render_swap_buffers, Cdecl, void, ());

// View set-up and surface lists.
GUEST_DECLARE(0x471110, render_backend_begin_view, Cdecl, void, ());
GUEST_DECLARE(0x4713f0, render_backend_execute_surface_list, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x4716e0, render_backend_execute_surface_list_b, Cdecl, void, (Ptr, i32));

// Image overview.
GUEST_DECLARE(0x4717d0, render_debug_draw_images, Cdecl, void, (i32));

// GL log comments.
GUEST_DECLARE(0x473b90, gl_log_write_comment, Cdecl, void, (Ptr));

// Render thread.
GUEST_DECLARE(0x473bd0, render_thread_start, Cdecl, u32, (Address));
GUEST_DECLARE(0x473bb0, render_thread_main, Cdecl, u32, (u32));
GUEST_DECLARE(0x473c40, render_thread_await_work, Cdecl, Ptr, ());
GUEST_DECLARE(0x473cd0, render_frontend_await_idle, Cdecl, void, ());
GUEST_DECLARE(0x473d00, render_frontend_hand_over, Cdecl, void, (Ptr));

// Display mode, window, pixel format and context.
GUEST_DECLARE(0x472ab0, render_set_display_mode, Cdecl, i32, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x4730e0, render_create_gl_window, Cdecl, u32, (Ptr, i32, i32, i32, i32));
GUEST_DECLARE(0x473510, render_fill_pixel_format, Cdecl, void, (Ptr, u32, u32, u32, i32));
GUEST_DECLARE(0x4735e0, render_setup_gl_context, Cdecl, i32, (Ptr));

// Driver start-up and shutdown.
GUEST_DECLARE(0x471f20, render_open_gl_window, Cdecl, void, ());
GUEST_DECLARE(0x4728f0, render_start_gl_driver, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x473a30, render_close_gl_window, Cdecl, void, ());

// Video mode and full screen.
GUEST_DECLARE(0x473d40, render_set_video_mode, Cdecl, u32, (i32));
GUEST_DECLARE(0x473ee0, render_set_fullscreen, Cdecl, u32, (i32));

}  // namespace engine

namespace engine::renderer::backend {

using namespace guest;

// GlStateCache.
inline constexpr Address kActiveTextureEntry = 0xd3e44c;
inline constexpr Address kClientActiveTextureEntry = 0xd3e470;
inline constexpr Address kBoundTexture = 0xd3e4e0;  // one word per unit
inline constexpr Address kCurrentUnit = 0xd3e4e8;
inline constexpr Address kFinishDone = 0xd3e4ec;
inline constexpr Address kEnvMode = 0xd3e4f0;  // one word per unit
inline constexpr Address kCullMode = 0xd3e4f8;
inline constexpr Address kCombineConfig = 0xd3e4fc;
inline constexpr Address kStageValue = 0xd3e500;
inline constexpr Address kStateBits = 0xd3e504;
inline constexpr Address kForcedBits = 0xd3e508;
inline constexpr u32 kStateCacheBytes = 44;

inline constexpr Address kFrameCounter = renderer::kFrameNumber;
using images::kDefaultImage;
using images::kLightFalloffImage;
inline constexpr Address kSubstituteImageVariable = 0xd3e438;  // record word
inline constexpr Address kImageTextureNumber = 0x50;
inline constexpr Address kImageFrameUsed = 0x54;

// GlConfig.
inline constexpr Address kGlConfig = 0xd3cfa0;
inline constexpr u32 kGlConfigBytes = 5188;
inline constexpr Address kRendererText = kGlConfig;
inline constexpr Address kVendorText = 0xd3d3a0;
inline constexpr Address kVersionText = 0xd3d7a0;
inline constexpr Address kExtensionsText = 0xd3dba0;
inline constexpr Address kMaxTextureSize = 0xd3e3a0;
inline constexpr Address kTextureUnitCount = 0xd3e3a4;
inline constexpr Address kColourBits = 0xd3e3a8;
inline constexpr Address kDepthBits = 0xd3e3ac;
inline constexpr Address kStencilBits = 0xd3e3b0;
inline constexpr Address kDriverKind = 0xd3e3b4;
inline constexpr Address kHardwareKind = 0xd3e3b8;
inline constexpr Address kGammaSupported = 0xd3e3bc;
inline constexpr Address kTextureCompression = 0xd3e3c0;
inline constexpr Address kAdditiveCombine = 0xd3e3c4;
inline constexpr Address kVideoWidth = 0xd3e3c8;
inline constexpr Address kVideoHeight = 0xd3e3cc;
inline constexpr Address kWindowAspect = 0xd3e3d0;
inline constexpr Address kDisplayFrequency = 0xd3e3d4;
inline constexpr Address kFullScreen = 0xd3e3d8;
inline constexpr Address kStereoEnabled = 0xd3e3dc;
inline constexpr Address kRenderThreadActive = 0xd3e3e0;

// Window, context and extension globals.
inline constexpr Address kDepthChangeAllowed = 0xcdad50;
inline constexpr Address kProgramInstance = platform::kSysInstance;
inline constexpr Address kWindowProcedure = 0xcdad40;
using platform::kMainWindow;
inline constexpr Address kDeviceContext = 0xcdad44;
inline constexpr Address kGlContext = 0xcdad48;
inline constexpr Address kPixelFormatSet = 0xcdad54;
inline constexpr Address kDesktopColourBits = 0xcdad58;
inline constexpr Address kDesktopWidth = 0xcdad5c;
inline constexpr Address kDesktopHeight = 0xcdad60;
inline constexpr Address kDisplayModeChanged = 0xcdad64;
inline constexpr Address kAllowSoftwareGl = 0xcdad88;    // record word
inline constexpr Address kForceSystemDriver = 0xcdad70;  // record word
inline constexpr Address kWindowClassRegistered = 0x72f9b8;
inline constexpr Address kPixelFormat = 0x72f988;
inline constexpr Address kSwapIntervalEntry = 0xcdba84;
inline constexpr Address kMultitextureCoordEntry = 0xd3cf34;
inline constexpr Address kVertexArrayLockEntry = 0xd3e530;
inline constexpr Address kVertexArrayUnlockEntry = 0xd3e548;
inline constexpr Address kGammaRampGetEntry = 0xcdb7fc;
inline constexpr Address kGammaRampSetEntry = 0xcdbb4c;
inline constexpr Address kCombineCapability = 0x72d65c;

// Render-thread handshake.
inline constexpr Address kWorkReadyEvent = 0xcdad84;
inline constexpr Address kIdleEvent = 0xcdad7c;
inline constexpr Address kWorkTakenEvent = 0xcdad6c;
inline constexpr Address kThreadFunction = 0xcdad78;
inline constexpr Address kThreadHandle = 0xcdad74;
inline constexpr Address kThreadId = 0xcdad80;
inline constexpr Address kWorkPointer = 0x72f9b4;
inline constexpr Address kContextSwitchFailures = 0x72f9b0;

// Back-end state.
inline constexpr Address kFrameDataPointers = 0xcdad90;
inline constexpr u32 kCommandBufferOffset = 0x195bd8;
inline constexpr Address kBackEndFrameIndex = 0xcdada0;
inline constexpr Address kBackEndScene = 0xcdada4;
inline constexpr Address kBackEndTimeMs = kBackEndScene + 0x48;
inline constexpr Address kLightCount = kBackEndScene + 0x188;  // the scene's dynamic lights
inline constexpr Address kLightArray = kBackEndScene + 0x18c;
inline constexpr u32 kSceneBytes = 480;
inline constexpr Address kBackEndView = 0xcdaf84;
inline constexpr Address kBackEndViewAxes = kBackEndView + 0x0c;  // three rows, forward first
inline constexpr Address kBackEndViewPortal = kBackEndView + 0x104;
inline constexpr Address kBackEndViewMirrored = kBackEndView + 0x108;
inline constexpr u32 kViewBytes = 640;
inline constexpr Address kBackEndWorldOrientation = 0xcdb000;
inline constexpr Address kBackEndWorldMatrix = 0xcdb03c;
inline constexpr Address kBackEndOrientation = 0xcdb204;
inline constexpr Address kBackEndModelMatrix = kBackEndOrientation + 0x3c;
inline constexpr Address kBackEndSurfaceCount = 0xcdb280;
inline constexpr Address kStencilSum = 0xcdb298;
inline constexpr Address kFlashCleared = 0xcdb2b0;
inline constexpr Address kBackEndEntity = 0xcdb2b4;
inline constexpr Address kBackendEntity = kBackEndEntity;
inline constexpr Address kSkyWord = 0xcdb2b8;
inline constexpr Address kColourCallback = 0xcdb540;  // the vertex-colour routine of lit stages
inline constexpr Address kTwoDimensional = 0xcdb548;
inline constexpr Address kBackend2dMode = kTwoDimensional;
inline constexpr Address kBackEndMsec = 0xcdb6fc;
inline constexpr Address kBackEndBusy = 0xcdad20;
inline constexpr Address kBatchIndexCount = batch::kIndexCount;
inline constexpr Address kSceneTime = kBackEndScene + 0x74;
inline constexpr Address kWorldEntityRecord = 0xcdc1c0;
// The front end's SceneEntityRecord, the array the scene names.
inline constexpr u32 kEntityRecordBytes = 424;
inline constexpr Address kSurfaceFunctions = 0x4fb260;
inline constexpr Address kSortedShaderTable = shaders::kShaderSortedTable;
inline constexpr i32 kSpecialSurface = 14;

// Neighbours reached by guest address.
inline constexpr Address kBatchStart = 0x47c510;         // (shader, fog)
inline constexpr Address kBatchFlush = 0x47e210;         // ()
inline constexpr Address kTransformLights = 0x48eba0;    // (count, lights, orientation)
inline constexpr Address kEntityShadingSetup = 0x48e170; // ()
inline constexpr Address kDrawShadowOverlay = 0x48caf0;  // ()
inline constexpr Address kDrawFlares = 0x48c4a0;         // ()
inline constexpr Address kDrawScreenEffects = 0x48bb20;  // ()
inline constexpr Address k2dSetProjection = 0x482340;    // (x, y, w, h, left, right, bottom, top, near, far)
inline constexpr Address kGammaProbe = 0x48ab90;         // ()
inline constexpr Address kGammaRestore = 0x48add0;       // ()
inline constexpr Address kMouseRecapture = 0x4573d0;     // ()

// A stdcall call of the import held in the engine's import slot `slot`.
template <class R = u32, class... Args>
R call_import_slot(Machine& m, Address caller, Address slot, const Args&... args) {
  return perform_call<Stdcall, R>(m, caller, [&] { cpu::dispatch(m, m.u32(slot)); }, args...);
}

// Binds `image`'s texture (or the debugging substitute) on the current unit,
// as the state cache's binding does for a non-null image.
void bind_image_texture(Machine& m, Address caller, Ptr image, u32 number);

}  // namespace engine::renderer::backend
