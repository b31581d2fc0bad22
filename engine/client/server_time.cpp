// The server time the client shows: the move to the active state on the
// first usable snapshot, the per-frame update from the local clock plus a
// delta, demo pacing, and the delta's adjustment on each new snapshot.
#include "engine/client/internal.h"
#include "engine/platform/platform.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

using R = ClientSnapshotRecord;

constexpr Address kTextNoValidSnapshot = 0x4e1324;
constexpr Address kTextTimeWentBackwards = 0x4e12f8;
constexpr Address kTextDeltaReset = 0x4e12dc;
constexpr Address kTextDeltaFast = 0x4e12d4;
constexpr Address kActivationCommandName = 0x4e12e8;

constexpr i32 kNearSnapshotMsec = 5;
constexpr i32 kResetError = 500;
constexpr i32 kFastError = 100;
constexpr i32 kTimedFrameMsec = 50;

i32 snapshot_time(const Machine& m) { return get(m, kClientSnapshot, R::server_time); }
i32 add(i32 a, i32 b) { return i32(u32(a) + u32(b)); }
i32 subtract(i32 a, i32 b) { return i32(u32(a) - u32(b)); }

}  // namespace

GUEST_CDECL(0x41d520, client_enter_active_state, void, ()) {
  if ((get(m, kClientSnapshot, R::flags) & 2) != 0) return;  // the server doesn't count us as active yet
  m.set_i32(kClientConnectionState, kActive);
  call_routine<void>(m, self, nb::kUiResetPauseState);
  const i32 t = snapshot_time(m);
  m.set_i32(kClientOldServerTime, t);
  m.set_i32(kClientServerTimeDelta, subtract(t, m.i32(kClientTime)));
  m.set_i32(kDemoBaseTime, t);
  const Ptr command = m.u32(m.u32(client_cvar::activation_command) + kCvarString);
  if (m.u8(command) != 0) {
    call_routine<void>(m, self, core::kCmdqueueAppend, command);
    call_routine<void>(m, self, core::kCvarStoreText, kActivationCommandName, kTextEmpty);
  }
  call_routine<void>(m, self, kUiShowViewWidget);
}

GUEST_CDECL(0x41d430, client_adjust_time_delta, void, ()) {
  m.set_i32(kClientNewSnapshots, 0);
  if (m.i32(kClientDemoPlaying) != 0) return;
  const i32 implied = subtract(snapshot_time(m), m.i32(kClientTime));
  const i32 delta = m.i32(kClientServerTimeDelta);
  const i32 difference = subtract(implied, delta);
  const i32 error = difference < 0 ? subtract(0, difference) : difference;  // in 32 bits, as the engine takes it
  const bool show = cvar_int_of(m, client_cvar::show_time_delta) != 0;
  if (error > kResetError) {
    m.set_i32(kClientServerTimeDelta, implied);
    m.set_i32(kClientServerTime, snapshot_time(m));
    m.set_i32(kClientOldServerTime, snapshot_time(m));
    if (show) engine_print(m, self, kTextDeltaReset);
  } else if (error > kFastError) {
    if (show) engine_print(m, self, kTextDeltaFast);
    m.set_i32(kClientServerTimeDelta, add(implied, delta) >> 1);
  } else if (m.i32(kClientTimeExtrapolated) != 0) {
    m.set_i32(kClientTimeExtrapolated, 0);
    m.set_i32(kClientServerTimeDelta, subtract(delta, 2));
  } else {
    m.set_i32(kClientServerTimeDelta, add(delta, 1));
  }
  if (show) engine_print(m, self, kTextNumberListItem, m.i32(kClientServerTimeDelta));
}

GUEST_CDECL(0x41d590, client_set_server_time, void, ()) {
  const bool demo = m.i32(kClientDemoPlaying) != 0;
  const i32 state = m.i32(kClientConnectionState);
  if (state == kPrimed) {
    if (demo) {
      if (m.i32(kDemoFirstFrameDone) == 0) {
        m.set_i32(kDemoFirstFrameDone, 1);
        return;
      }
      call_routine<void>(m, self, kDemoNextMessage);
    }
    if (m.i32(kClientNewSnapshots) != 0) {
      m.set_i32(kClientNewSnapshots, 0);
      call(m, client_enter_active_state);
    }
    if (m.i32(kClientConnectionState) != kActive) return;
  } else if (state != kActive) {
    return;
  }

  if (get(m, kClientSnapshot, R::valid) == 0) com_error(m, self, kErrorDrop, kTextNoValidSnapshot);
  if (cvar_int_of(m, kCvarPaused) != 0 && cvar_int_of(m, kCvarServerRunning) != 0) return;

  const i32 flags = get(m, kClientSnapshot, R::flags);
  if (((flags ^ m.i32(kClientPreviousSnapshotFlags)) & 4) != 0) {
    call_routine<void>(m, self, kClientResetForNewServer);
  } else if (snapshot_time(m) < m.i32(kClientOldSnapshotTime)) {
    com_error(m, self, kErrorDrop, kTextTimeWentBackwards);
  }
  m.set_i32(kClientPreviousSnapshotFlags, get(m, kClientSnapshot, R::flags));
  m.set_i32(kClientOldSnapshotTime, snapshot_time(m));

  if (!(m.i32(kClientDemoPlaying) != 0 && cvar_int_of(m, client_cvar::demo_freeze) != 0)) {
    const i32 base = add(m.i32(kClientTime), m.i32(kClientServerTimeDelta));
    i32 t = subtract(base, cvar_int_of(m, client_cvar::time_nudge));
    if (t < m.i32(kClientOldServerTime)) t = m.i32(kClientOldServerTime);
    m.set_i32(kClientServerTime, t);
    if (base >= subtract(snapshot_time(m), kNearSnapshotMsec)) m.set_i32(kClientTimeExtrapolated, 1);
    m.set_i32(kClientOldServerTime, m.i32(kClientServerTime));
  }

  if (m.i32(kClientNewSnapshots) != 0) call(m, client_adjust_time_delta);
  if (m.i32(kClientDemoPlaying) == 0) return;

  if (cvar_int_of(m, client_cvar::demo_timing) != 0) {
    if (m.i32(kDemoTimingStart) == 0) m.set_i32(kDemoTimingStart, routines::call_dispatched(m, self, sys_time_ms));
    m.set_i32(kDemoTimingFrames, add(m.i32(kDemoTimingFrames), 1));
    m.set_i32(kClientServerTime, add(i32(u32(m.i32(kDemoTimingFrames)) * kTimedFrameMsec), m.i32(kDemoBaseTime)));
  }
  while (m.i32(kClientServerTime) >= snapshot_time(m)) {
    call_routine<void>(m, self, kDemoNextMessage);
    if (m.i32(kClientConnectionState) != kActive) return;
  }
}

}  // namespace engine
