// Every way out of a server or a demo: the goodbye, the client game and its
// sounds shut down, the records wiped, the disconnected state.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/text/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextNotConnected = 0x4e2488;
constexpr Address kTextErrorCommand = 0x4e20b8;
constexpr u32 kErrorCommandSize = 1024;

void zero_block(Machine& m, Address at, u32 bytes) { std::memset(m.ptr(at), 0, bytes); }

}  // namespace

GUEST_CDECL(0x420910, client_leave_server, void, ()) {
  const Ptr running = m.u32(kCvarClientRunning);
  if (running == 0 || m.i32(running + kCvarInteger) == 0) return;
  if (m.i32(kDemoRecording) != 0) routines::call_dispatched(m, self, demo_finish_recording);
  if (m.i32(kDemoFile) != 0) {
    call_routine<void>(m, self, kVfsCloseHandle, m.i32(kDemoFile));
    m.set_i32(kDemoFile, 0);
  }
  if (m.i32(kClientConnectionState) >= kConnected) {
    routines::call_dispatched(m, self, client_queue_reliable_text, kTextDisconnect);
    for (int i = 0; i < 3; ++i) call_routine<void>(m, self, nb::kInputWritePacket);
  }
  routines::call_dispatched(m, self, client_clear_game_state);
  zero_block(m, kClientConnection, kClientConnectionSize);
  m.set_i32(kClientConnectionState, kDisconnected);
  routines::call_dispatched(m, self, cvar_store_text, kTextGateName, kTextOne);
}

GUEST_CDECL(0x4209b0, client_leave_to_menu, void, ()) {
  call(m, client_leave_server);
  call_routine<void>(m, self, nb::kUiResetPauseState);
  if (cvar_integer(m, kCvarDeveloper) != 0) {
    const Ptr console = m.u32(kClientConsoleWidget);
    if (console != 0) {
      call_address<Thiscall, void>(m, nb::kWidgetSetVisible, console, i32(1));
      call_address<Thiscall, void>(m, nb::kDesktopSetFocus, kUiDesktop, console);
    }
  } else {
    call_routine<void>(m, self, nb::kUiNamedRequest, kTextMainMenu);
  }
}

GUEST_CDECL(0x4207d0, client_release_game, void, ()) {
  routines::call_dispatched(m, self, client_shutdown_cgame_library);
  call_routine<void>(m, self, nb::kAudioStopAll, i32(1));
  call_routine<void>(m, self, nb::kUiClearSoundFade);
  m.set_i32(kClientRendererStarted, 0);
}

GUEST_CDECL(0x4208e0, client_clear_game_state, void, ()) {
  routines::call_dispatched(m, self, client_shutdown_cgame_library);
  call_routine<void>(m, self, nb::kAudioStopAll, i32(1));
  call_routine<void>(m, self, nb::kUiClearSoundFade);
  zero_block(m, kClientGameStateRecord, kClientGameStateRecordSize);
}

GUEST_CDECL(0x420ed0, client_disconnect_command, void, ()) {
  if (m.i32(kClientConnectionState) != kDisconnected) com_error(m, self, kErrorDrop, kTextNotConnected);
}

GUEST_CDECL(0x41ff40, client_run_error_command, void, ()) {
  const StackBuffer line(m, kErrorCommandSize);
  call(m, string_format_bounded, Ptr(line), i32(kErrorCommandSize), kTextErrorCommand);
  routines::call_dispatched(m, self, cmdqueue_submit, i32(0), Ptr(line));
}

}  // namespace engine
