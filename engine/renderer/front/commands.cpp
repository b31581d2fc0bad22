// The render-command list of the per-frame buffer, its submission to the
// back end, the frame start and finish, and the per-frame counters.
#include <cstring>

#include "engine/common/core_cvars.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "engine/text/strings.h"

namespace engine {

using namespace renderer;
using namespace renderer::front;

namespace {

constexpr Address kRunCommands = 0x471b30;     // (list)
constexpr Address kAwaitIdle = 0x473cd0;       // ()
constexpr Address kHandOver = 0x473d00;        // (list or 0)
constexpr Address kThreadStart = 0x473bd0;     // (loop) -> nonzero when started
constexpr Address kThreadLoop = 0x471cc0;
constexpr Address kSetColourMappings = 0x46ff70;
constexpr Address kCountUsedTexels = 0x46e170;

constexpr Address kBusyText = 0x4e4d04;
constexpr Address kIdleText = kTextCurrentFolder;
constexpr Address kThreadStartingText = 0x4fa078;
constexpr Address kThreadStartedText = 0x4fa068;
constexpr Address kThreadFailedText = 0x4fa05c;

constexpr u32 kSurfaceListCommandBytes = 1132;

// Frames.
constexpr Address kReportCounters = 0xd3cf6c;
constexpr Address kClientRenderStats = kCvarShowFps;
constexpr Address kVideoHeight = backend::kVideoHeight;
constexpr Address kBackEndCounters = backend::kBackEndSurfaceCount;  // the first of the back end's counters
constexpr u32 kBackEndCounterWords = 12;
constexpr Address kFrontEndCounters = world::stat::kPatchSphereIn;  // the first of the front end's counters
constexpr u32 kFrontEndCounterWords = 17;
constexpr Address kCounterSnapshot = 0x736510;
constexpr Address kReportFloat = 0xcdc574;
const ImageF32 kTexelScale{0x4d5650};

constexpr Address kFewStencilBitsFormat = 0x4fa188;
constexpr Address kShadowConflictText = 0x4fa13c;
constexpr Address kOverdrawOffText = kTextZero;
constexpr Address kOverdrawName = 0x4f39f0;
constexpr Address kGlErrorFormat = 0x4fa10c;
constexpr Address kBadStereoFrameFormat = 0x4fa0d0;
constexpr Address kBadMonoFrameFormat = 0x4fa094;

constexpr u32 GL_STENCIL_TEST = 0x0B90, GL_ALWAYS = 0x0207, GL_KEEP = 0x1E00, GL_INCR = 0x1E02;
constexpr u32 GL_BACK_LEFT = 0x0402, GL_BACK_RIGHT = 0x0403, GL_FRONT = 0x0404, GL_BACK = 0x0405;

void call_routine(Machine& m, Address caller, Address target) { routines::call_routine<u32>(m, caller, target); }

bool thread_in_use(const Machine& m) { return m.u32(kThreadInUse) != 0; }

Ptr close_list(Machine& m) {
  const Ptr buffer = current_frame_data(m);
  const Ptr list = buffer + kCommandList;
  m.set_u32(list + m.u32(buffer + kCommandBytesUsed), 0);
  m.set_u32(buffer + kCommandBytesUsed, 0);
  return list;
}

void count_wait(Machine& m, Address caller) {
  if (!thread_in_use(m)) return;
  const bool busy = m.u32(kThreadBusy) != 0;
  const Address counter = busy ? kBusySubmissions : kIdleSubmissions;
  m.set_u32(counter, m.u32(counter) + 1);
  if (cvar_int(m, kWaitReportVariable) != 0) renderer_print(m, caller, 0, busy ? kBusyText : kIdleText);
  call_routine(m, caller, kAwaitIdle);
}

void execute(Machine& m, Address caller, Ptr list) {
  if (cvar_int(m, kSuppressBackEndVariable) != 0) return;
  if (thread_in_use(m)) routines::call_routine<u32>(m, caller, kHandOver, list);
  else routines::call_routine<u32>(m, caller, kRunCommands, list);
}

// The whole submission: close, execute, and wait for an idle back end.
void synchronise(Machine& m, Address caller) {
  if (m.u32(kRegistered) == 0) return;
  const Ptr list = close_list(m);
  count_wait(m, caller);
  execute(m, caller, list);
  if (thread_in_use(m)) call_routine(m, caller, kAwaitIdle);
}

void queue_surface_list(Machine& m, u32 id, Ptr surfaces, i32 count) {
  const Ptr command = reserve_command(m, kSurfaceListCommandBytes);
  if (command == 0) return;
  m.set_u32(command, id);
  m.set_u32(command + 0x464, surfaces);
  m.set_i32(command + 0x468, count);
  std::memmove(m.ptr(command + 4), m.ptr(kSceneDescription), 480);
  std::memmove(m.ptr(command + 0x1e4), m.ptr(kCurrentView), 640);
}

void clear_counters(Machine& m) {
  for (u32 i = 0; i < kFrontEndCounterWords; ++i) m.set_u32(kFrontEndCounters + 4 * i, 0);
  for (u32 i = 0; i < kBackEndCounterWords; ++i) m.set_u32(kBackEndCounters + 4 * i, 0);
}

i32 back_end(const Machine& m, u32 offset) { return m.i32(kBackEndCounters + offset); }
i32 front_end(const Machine& m, u32 offset) { return m.i32(kFrontEndCounters + offset); }

}  // namespace

Ptr renderer::front::current_frame_data(const Machine& m) { return m.u32(kFrameBuffers + 4 * (m.u32(kFrameIndex) & 1)); }

Ptr renderer::front::reserve_command(Machine& m, u32 bytes) {
  const Ptr buffer = current_frame_data(m);
  const u32 used = m.u32(buffer + kCommandBytesUsed);
  if (u64(used) + bytes + 4 > kCommandCapacity) return 0;
  m.set_u32(buffer + kCommandBytesUsed, used + bytes);
  return buffer + kCommandList + used;
}

GUEST_CDECL(0x47aa20, render_submit_commands, void, ()) { synchronise(m, self); }

GUEST_CDECL(0x47aaf0, render_queue_surface_list_command, void, (Ptr surfaces, i32 count)) {
  queue_surface_list(m, 1, surfaces, count);
}

GUEST_CDECL(0x47ab70, render_queue_surface_list_command_b, void, (Ptr surfaces, i32 count)) {
  queue_surface_list(m, 2, surfaces, count);
}

GUEST_CDECL(0x47b320, render_swap_frame_data, void, ()) {
  u32 index = 0;
  // A second buffer exists only when the variable was set at start-up.
  if (cvar_int(m, kRenderThreadVariable) != 0 && m.u32(kFrameBuffers + 4 * ((m.u32(kFrameIndex) ^ 1) & 1)) != 0)
    index = (m.u32(kFrameIndex) ^ 1) & 1;
  m.set_u32(kFrameIndex, index);
  m.set_u32(current_frame_data(m) + kCommandBytesUsed, 0);
  for (u32 i = 0; i < 11; ++i) m.set_u32(kSceneCounters + 4 * i, 0);
}

GUEST_CDECL(0x47a9a0, render_thread_setup, void, ()) {
  m.set_u32(kThreadInUse, 0);
  if (cvar_int(m, kRenderThreadVariable) == 0) return;
  renderer_print(m, self, 0, kThreadStartingText);
  if (routines::call_routine<u32>(m, self, kThreadStart, kThreadLoop) != 0) {
    renderer_print(m, self, 0, kThreadStartedText);
    m.set_u32(kThreadInUse, 1);
  } else {
    renderer_print(m, self, 0, kThreadFailedText);
  }
}

GUEST_CDECL(0x47aa00, render_thread_shutdown, void, ()) {
  if (!thread_in_use(m)) return;
  routines::call_routine<u32>(m, self, kHandOver, 0u);
  m.set_u32(kThreadInUse, 0);
}

GUEST_CDECL(0x47abf0, render_frame_start, void, (i32 stereo_frame)) {
  if (m.u32(kRegistered) == 0) return;
  m.set_u32(backend::kFinishDone, 0);
  m.set_u32(kFrameNumber, m.u32(kFrameNumber) + 1);
  m.set_u32(kSceneNumber, 0);

  const Ptr overdraw = m.u32(cvar_word::kStencilMeasure);
  if (cvar_int(m, cvar_word::kStencilMeasure) != 0) {
    if (m.i32(backend::kStencilBits) < 4) {
      renderer_print(m, self, 0, kFewStencilBitsFormat, m.i32(backend::kStencilBits));
      call_service(m, self, kCvarStoreText, kOverdrawName, kOverdrawOffText);
    } else if (cvar_int(m, cvar_word::kShadowMode) == 2) {
      renderer_print(m, self, 0, kShadowConflictText);
      call_service(m, self, kCvarStoreText, kOverdrawName, kOverdrawOffText);
    } else {
      synchronise(m, self);
      call_gl(m, self, gl_call::glEnable, GL_STENCIL_TEST);
      call_gl(m, self, gl_call::glStencilMask, 0xFFFFFFFFu);
      call_gl(m, self, gl_call::glClearStencil, 0u);
      call_gl(m, self, gl_call::glStencilFunc, GL_ALWAYS, 0u, 0xFFFFFFFFu);
      call_gl(m, self, gl_call::glStencilOp, GL_KEEP, GL_INCR, GL_INCR);
    }
    m.set_u32(overdraw + kCvarModified, 0);
  } else if (m.u32(overdraw + kCvarModified) != 0) {
    synchronise(m, self);
    call_gl(m, self, gl_call::glDisable, GL_STENCIL_TEST);
    m.set_u32(overdraw + kCvarModified, 0);
  }

  const Ptr filter = m.u32(cvar_word::kTextureFilter);
  if (m.u32(filter + kCvarModified) != 0) {
    synchronise(m, self);
    routines::call_routine<u32>(m, self, kSetTextureFilterMode, cvar_string(m, cvar_word::kTextureFilter));
    m.set_u32(filter + kCvarModified, 0);
  }
  const Ptr gamma = m.u32(images::cvar_word::kGamma);
  if (m.u32(gamma + kCvarModified) != 0) {
    m.set_u32(gamma + kCvarModified, 0);
    synchronise(m, self);
    call_routine(m, self, kSetColourMappings);
  }
  if (cvar_int(m, cvar_word::kIgnoreGlErrors) == 0) {
    synchronise(m, self);
    const u32 error = call_gl(m, self, gl_call::glGetError);
    if (error != 0) renderer_error(m, self, 0, kGlErrorFormat, error);
  }

  const Ptr command = reserve_command(m, 8);
  if (command == 0) return;
  m.set_u32(command, 3);
  u32 buffer;
  if (m.u32(backend::kStereoEnabled) != 0) {
    if (stereo_frame == 1) buffer = GL_BACK_LEFT;
    else if (stereo_frame == 2) buffer = GL_BACK_RIGHT;
    else renderer_error(m, self, 0, kBadStereoFrameFormat, stereo_frame);
  } else {
    if (stereo_frame != 0) renderer_error(m, self, 0, kBadMonoFrameFormat, stereo_frame);
    buffer =
        call(m, string_icompare, cvar_string(m, cvar_word::kDrawBuffer), kFrontBufferName) == 0 ? GL_FRONT : GL_BACK;
  }
  m.set_u32(command + 4, buffer);
}

GUEST_CDECL(0x47b1e0, render_frame_finish, void, (Ptr front_ms, Ptr back_ms)) {
  if (m.u32(kRegistered) == 0) return;
  const Ptr command = reserve_command(m, 4);
  if (command == 0) return;
  m.set_u32(command, 4);
  const Ptr list = close_list(m);
  count_wait(m, self);
  call(m, render_report_counters);
  execute(m, self, list);
  call(m, render_swap_frame_data);
  if (front_ms != 0) m.set_u32(front_ms, m.u32(kFrontEndMs));
  m.set_u32(kFrontEndMs, 0);
  if (back_ms != 0) m.set_u32(back_ms, m.u32(backend::kBackEndMsec));
  m.set_u32(backend::kBackEndMsec, 0);
}

GUEST_CDECL(0x47a710, render_report_counters, void, ()) {
  constexpr Address kFormats[] = {0x4fa018, 0x4f9fdc, 0x4f9fa0, 0x4f9f8c, 0x4f9f5c, 0x4f9f38, 0x4f9f28, 0x4f9f04};
  if (cvar_int(m, kClientRenderStats) != 0) {
    const i32 texels = routines::call_routine<i32>(m, self, kCountUsedTexels);
    call_service(m, self, Service(35), back_end(m, 0x10) / 3, back_end(m, 0x08), texels,
                 m.i32(kCounterSnapshot + 0x10) / 3, m.i32(kCounterSnapshot + 0x08), back_end(m, 0x14));
  }
  switch (cvar_int(m, kReportCounters)) {
    case 1: {
      const i32 texels = routines::call_routine<i32>(m, self, kCountUsedTexels);
      const double area = double(m.i32(backend::kVideoWidth) * m.i32(kVideoHeight));
      renderer_print(m, self, 0, kFormats[0], back_end(m, 0x04), back_end(m, 0x00), front_end(m, 0x30),
                     back_end(m, 0x08), back_end(m, 0x0c) / 3, back_end(m, 0x10) / 3,
                     double(texels) * double(kTexelScale(m)), double(m.f32(kBackEndCounters + 0x18)) / area);
      break;
    }
    case 2:
      renderer_print(m, self, 0, kFormats[1], front_end(m, 0x00), front_end(m, 0x04), front_end(m, 0x08),
                     front_end(m, 0x0c), front_end(m, 0x10), front_end(m, 0x14));
      renderer_print(m, self, 0, kFormats[2], front_end(m, 0x18), front_end(m, 0x1c), front_end(m, 0x20),
                     front_end(m, 0x24), front_end(m, 0x28), front_end(m, 0x2c));
      break;
    case 3:
      renderer_print(m, self, 0, kFormats[3], m.i32(world::kLastViewCluster));
      break;
    case 4:
      if (back_end(m, 0x1c) != 0) {
        renderer_print(m, self, 0, kFormats[4], front_end(m, 0x34), front_end(m, 0x38), back_end(m, 0x1c),
                       back_end(m, 0x20) / 3);
        renderer_print(m, self, 0, kFormats[5], front_end(m, 0x3c), front_end(m, 0x40));
      }
      break;
    case 5:
      renderer_print(m, self, 0, kFormats[6], double(m.f32(kReportFloat)));
      break;
    case 6:
      renderer_print(m, self, 0, kFormats[7], back_end(m, 0x24), back_end(m, 0x28), back_end(m, 0x2c));
      break;
    default:
      break;
  }
  clear_counters(m);
}

GUEST_CDECL(0x47a6f0, render_copy_state_record, void, ()) {
  std::memmove(m.ptr(kCounterSnapshot), m.ptr(kBackEndCounters), 4 * kBackEndCounterWords);
}

}  // namespace engine
