// The back end's command loop: each queued render command goes to its
// handler, the drawing commands to the surface-list walk, and the frame ends
// with the buffer swap. The same loop serves as the render thread's body.
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_binding.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kClearVariable = 0xd3cf5c;
constexpr Address kBadCommandFormat = 0x4f7618;
constexpr Address kSwapFailedText = 0x4f764c;
constexpr Address kSwapComment = 0x4f75e0;
constexpr Address kImportSwapBuffers = 0x4d5030;

constexpr u32 kDrawCommandBytes = 1132;

void set_frame_index(Machine& m, Ptr list) {
  u32 index = 0;
  if (cvar_int(m, front::kRenderThreadVariable) != 0)
    index = list == m.u32(kFrameDataPointers) + kCommandBufferOffset ? 0 : 1;
  m.set_u32(kBackEndFrameIndex, index);
}

void copy_words(Machine& m, Address to, Address from, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) m.set_u32(to + i, m.u32(from + i));
}

void flush_open_batch(Machine& m, Address caller) {
  if (m.u32(kBatchIndexCount) != 0) routines::call_routine(m, caller, kBatchFlush);
}

// Runs one list to its end marker. A command id the loop has no handler
// for is reported and ends the list: its size is unknown, so nothing after
// it can be found.
void execute_list(Machine& m, Address caller, Ptr p) {
  for (;;) {
    const u32 id = m.u32(p);
    switch (id) {
      case 0:
        return;
      case 1:
      case 2: {
        flush_open_batch(m, caller);
        copy_words(m, kBackEndScene, p + 4, kSceneBytes);
        copy_words(m, kBackEndView, p + 0x1e4, kViewBytes);
        const Ptr entries = m.u32(p + 0x464);
        const i32 count = m.i32(p + 0x468);
        if (id == 1) {
          routines::call_dispatched(m, caller, render_backend_execute_surface_list, entries, count);
        } else {
          routines::call_dispatched(m, caller, render_backend_execute_surface_list_b, entries, count);
        }
        p += kDrawCommandBytes;
        break;
      }
      case 3:
        call_gl(m, caller, gl_call::glDrawBuffer, m.u32(p + 4));
        if (cvar_int(m, kClearVariable) != 0) {
          call_gl(m, caller, gl_call::glClearColor, 1.0f, 0.0f, 0.5f, 1.0f);
          call_gl(m, caller, gl_call::glClear, 0x4100u);
        }
        p += 8;
        break;
      case 4:
        p = routines::call_direct(m, caller, render_backend_swap, p);
        break;
      default:
        renderer_print(m, caller, 1, kBadCommandFormat, id);
        return;
    }
  }
}

}  // namespace

GUEST_CDECL(0x471b30, render_backend_run_commands, void, (Ptr list)) {
  const u32 start = call_service(m, self, kTimeMs);
  set_frame_index(m, list);
  execute_list(m, self, list);
  m.set_u32(kBackEndMsec, m.u32(kBackEndMsec) + (call_service(m, self, kTimeMs) - start));
}

GUEST_CDECL(0x471cc0, render_backend_thread_loop, void, ()) {
  for (;;) {
    const Ptr list = routines::call_dispatched(m, self, render_thread_await_work);
    if (list == 0) return;
    m.set_u32(kBackEndBusy, 1);
    const u32 start = call_service(m, self, kTimeMs);
    set_frame_index(m, list);
    execute_list(m, self, list);
    m.set_u32(kBackEndMsec, m.u32(kBackEndMsec) + (call_service(m, self, kTimeMs) - start));
    m.set_u32(kBackEndBusy, 0);
  }
}

GUEST_CDECL(0x471a40, render_backend_swap, Ptr, (Ptr command)) {
  flush_open_batch(m, self);
  if (cvar_int(m, cvar_word::kImageOverview) != 0) call(m, render_debug_draw_images, 0);
  if (cvar_int(m, cvar_word::kStencilMeasure) != 0) {
    const i32 width = m.i32(kVideoWidth), height = m.i32(kVideoHeight);
    const u32 bytes = u32(width) * u32(height);
    const Ptr buffer = call_service(m, self, kAllocFile, bytes);
    call_gl(m, self, gl_call::glReadPixels, 0, 0, width, height, 0x1901u, 0x1401u, buffer);
    u32 sum = 0;
    for (u32 i = 0; i < bytes; ++i) sum += m.u8(buffer + i);
    m.set_f32(kStencilSum, to_f32(double(i32(sum)) + double(m.f32(kStencilSum))));
    call_service(m, self, kFreeForCgame, buffer);
  }
  if (m.u32(kFinishDone) == 0) call_gl(m, self, gl_call::glFinish);
  call(m, gl_log_write_comment, kSwapComment);
  call(m, render_swap_buffers);
  m.set_u32(kTwoDimensional, 0);
  return command + 4;
}

GUEST_CDECL(0x471e70, render_swap_buffers, void, ()) {
  const Ptr interval = m.u32(cvar_word::kSwapInterval);
  if (m.u32(interval + kCvarModified) != 0) {
    m.set_u32(interval + kCvarModified, 0);
    if (m.u32(kStereoEnabled) == 0 && m.u32(kSwapIntervalEntry) != 0)
      call_gl(m, self, kSwapIntervalEntry, m.i32(interval + kCvarInteger));
  }
  if (routines::call_routine<i32>(m, self, 0x4c3c10, cvar_string(m, cvar_word::kDrawBuffer), kFrontBufferName) != 0) {
    if (m.i32(kDriverKind) > 0) {
      if (call_gl(m, self, gl_call::wglSwapBuffers, m.u32(kDeviceContext)) == 0)
        renderer_error(m, self, 0, kSwapFailedText);
    } else {
      call_import_slot(m, self, kImportSwapBuffers, m.u32(kDeviceContext));
    }
  }
  routines::call_dispatched(m, self, gl_set_logging, cvar_int(m, kLogCountVariable));
}

}  // namespace engine
