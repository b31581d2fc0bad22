// The client's share of each engine frame: clocks, the fixed-rate and graph
// options, then user information, timeouts, commands, connection requests,
// server time, events, the screen and the sound.
#include "engine/client/internal.h"
#include "engine/client/neighbours.h"
#include "engine/classes/class_system.h"
#include "engine/common/core.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/text/strings.h"

namespace engine {

using namespace client_detail;
namespace nb = client_neighbours;

namespace {

constexpr Address kTextFixedRateLine = 0x4e2960;
constexpr Address kTextUserinfoFormat = 0x4e2950;
constexpr ImageF32 kTimeScaleNeutral{kZeroF};
constexpr ImageF64 kGraphScale{kQuarterD};
constexpr ImageF32 kTimeoutScale{kMillisecondsPerSecondF};

// A variable's integer, 0 while the record does not exist.
i32 cvar_int_or_zero(const Machine& m, Address pointer) {
  const Ptr record = m.u32(pointer);
  return record == 0 ? 0 : m.i32(record + kCvarInteger);
}

}  // namespace

GUEST_CDECL(0x421f30, client_run_frame, void, (i32 msec)) {
  if (cvar_int_or_zero(m, kCvarClientRunning) == 0) return;
  routines::call_dispatched(m, self, client_ui_startup);

  const i32 fixed_rate = cvar_int_of(m, client_cvar::fixed_frame_rate);
  if (fixed_rate != 0) {
    if (m.i32(kClientConnectionState) == kActive)
      routines::call_dispatched(m, self, cmdqueue_submit, i32(0), kTextFixedRateLine);
    // The guest's idiv: INT_MIN / -1 cannot occur with 1000.
    msec = 1000 / fixed_rate;
  }
  m.set_i32(kClientFrameMsecCopy, msec);
  m.set_i32(kClientFrameMsec, msec);
  m.set_i32(kClientTime, i32(u32(m.i32(kClientTime)) + u32(msec)));

  if (cvar_int_of(m, kCvarGraphSwitchB) != 0)
    call_routine<void>(m, self, nb::kRingPushPair, to_f32(double(msec) * kGraphScale(m)), i32(0));

  const Ptr time_scale = m.u32(kCvarTimeScale);
  i32 scaled = 1;
  if (equal_or_unordered(m.f32(time_scale + kCvarFloat), kTimeScaleNeutral(m)))
    scaled = 0;
  else if (m.i32(time_scale + kCvarInteger) == 1)
    scaled = 0;
  m.set_i32(kClientTimeScaled, scaled);

  call(m, client_send_changed_userinfo);
  call(m, client_check_timeout);
  call_routine<void>(m, self, nb::kInputSendCommand);
  routines::call_dispatched(m, self, client_check_resend);
  call_routine<void>(m, self, nb::kSetServerTime);
  routines::call_dispatched(m, self, event_queue_run_due);
  call_routine<void>(m, self, nb::kScreenUpdate);
  call_routine<void>(m, self, nb::kAudioFrame);

  m.set_i32(kClientFrameCount, m.i32(kClientFrameCount) + 1);
}

GUEST_CDECL(0x421ef0, client_send_changed_userinfo, void, ()) {
  if (m.i32(kClientConnectionState) < kConnecting) return;
  const u32 flags = m.u32(kCvarChangedFlags);
  if ((flags & kUserInfoChanged) == 0) return;
  m.set_u32(kCvarChangedFlags, flags & ~kUserInfoChanged);
  const Ptr info = routines::call_dispatched(m, self, cvar_collect_info_string, u32(2));
  const Ptr line = call(m, string_format_rotating, kTextUserinfoFormat, info);
  routines::call_dispatched(m, self, client_queue_reliable_text, line);
}

GUEST_CDECL(0x421e80, client_check_timeout, void, ()) {
  const i32 state = m.i32(kClientConnectionState);
  if (cvar_int_of(m, kCvarPaused) != 0 || state <= kConnecting || state == kCinematic) {
    m.set_i32(kClientTimeoutCount, 0);
    return;
  }
  const double silent = double(i32(u32(m.i32(kClientTime)) - u32(m.i32(kClientLastMessageTime))));
  const double limit = double(cvar_float_of(m, client_cvar::timeout)) * double(kTimeoutScale(m));
  if (less_or_unordered(limit, silent))
    m.set_i32(kClientTimeoutCount, m.i32(kClientTimeoutCount) + 1);
  else
    m.set_i32(kClientTimeoutCount, 0);
}

GUEST_CDECL(0x423450, client_reset_for_new_server, void, ()) {
  call_routine<void>(m, self, nb::kAudioStopAll, i32(0));
  call_routine<void>(m, self, nb::kUiResetPauseState);
  call_routine<void>(m, self, nb::kAudioOutputSetFade, 0.0f);
  for (u32 i = 0; i < 3; ++i) m.set_f32(kClientViewAngles + 4 * i, 0.0f);
}

GUEST_CDECL(0x423490, client_loading_screen_active, Tail, ()) {
  // From state 6 on nothing is drawn here; no caller reads eax.
  if (m.i32(kClientConnectionState) >= kLoading) {
    m.esp += 4;
    return {};
  }
  if (call_routine<i32>(m, self, nb::kUiWindowShown) != 0) {
    m.eax = 1;
    m.esp += 4;
    return {};
  }
  return tail_jump(m, nb::kScreenUpdate);
}

}  // namespace engine
