// The hand-over of command lists and of the one OpenGL context between the
// front end and a render thread, ordered by three manual-reset events: the
// context is released before a side signals and taken only after it waits.
#include "engine/renderer/backend/gl_backend.h"
#include "engine/renderer/gl_functions.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

constexpr Address kImportCreateEvent = 0x4d51b4;
constexpr Address kImportCreateThread = 0x4d51b0;
constexpr Address kImportSetEvent = 0x4d50fc;
constexpr Address kImportResetEvent = 0x4d5100;
constexpr Address kImportWait = 0x4d51b8;
constexpr u32 kForever = 0xFFFFFFFFu;

// wglMakeCurrent on the window's device context; a refusal is only counted.
void make_current(Machine& m, Address caller, u32 context) {
  if (call_gl(m, caller, gl_call::wglMakeCurrent, m.u32(kDeviceContext), context) == 0)
    m.set_i32(kContextSwitchFailures, m.i32(kContextSwitchFailures) + 1);
}

void set_event(Machine& m, Address caller, Address handle_word) {
  call_import_slot(m, caller, kImportSetEvent, m.u32(handle_word));
}
void reset_event(Machine& m, Address caller, Address handle_word) {
  call_import_slot(m, caller, kImportResetEvent, m.u32(handle_word));
}
void wait_for(Machine& m, Address caller, Address handle_word) {
  call_import_slot(m, caller, kImportWait, m.u32(handle_word), kForever);
}

}  // namespace

GUEST_CDECL(0x473bd0, render_thread_start, u32, (Address backend_function)) {
  for (const Address word : {kWorkReadyEvent, kIdleEvent, kWorkTakenEvent})
    m.set_u32(word, call_import_slot(m, self, kImportCreateEvent, 0u, 1u, 0u, 0u));
  m.set_u32(kThreadFunction, backend_function);
  const u32 thread = call_import_slot(m, self, kImportCreateThread, 0u, 0u, Address{0x473bb0}, 0u, 0u, kThreadId);
  m.set_u32(kThreadHandle, thread);
  return thread != 0 ? 1 : 0;
}

GUEST_CDECL(0x473bb0, render_thread_main, u32, (u32 parameter)) {
  (void)parameter;
  perform_call<Cdecl, u32>(m, self, [&] { cpu::dispatch(m, m.u32(kThreadFunction)); });
  return call_gl(m, self, gl_call::wglMakeCurrent, m.u32(kDeviceContext), 0u);
}

GUEST_CDECL(0x473c40, render_thread_await_work, Ptr, ()) {
  make_current(m, self, 0);
  reset_event(m, self, kWorkTakenEvent);
  set_event(m, self, kIdleEvent);
  wait_for(m, self, kWorkReadyEvent);
  make_current(m, self, m.u32(kGlContext));
  reset_event(m, self, kIdleEvent);
  reset_event(m, self, kWorkReadyEvent);
  const Ptr work = m.u32(kWorkPointer);
  set_event(m, self, kWorkTakenEvent);
  return work;
}

GUEST_CDECL(0x473cd0, render_frontend_await_idle, void, ()) {
  wait_for(m, self, kIdleEvent);
  make_current(m, self, m.u32(kGlContext));
}

GUEST_CDECL(0x473d00, render_frontend_hand_over, void, (Ptr work)) {
  m.set_u32(kWorkPointer, work);
  make_current(m, self, 0);
  set_event(m, self, kWorkReadyEvent);
  wait_for(m, self, kWorkTakenEvent);
}

}  // namespace engine
