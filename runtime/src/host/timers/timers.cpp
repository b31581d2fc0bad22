#include "host/timers/timers.h"

#include <algorithm>
#include <string>

#include "cpu/dispatch.h"
#include "sys/fatal.h"
#include "sys/platform.h"

namespace host {

namespace {

using cpu::MachineState;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 kMillisecondNs = 1'000'000;
constexpr u64 kFarBehindNs = 1'000'000'000;  // a periodic timer this far behind skips ahead
constexpr std::size_t kWakerStackSize = 64 * 1024;

void wait_for_timers(const std::weak_ptr<TimerWake>& shared) {
  for (;;) {
    // The waker's own pace, not modelled time: always the host's sleep.
    sys::sleep_ns(kMillisecondNs);
    const std::shared_ptr<TimerWake> wake = shared.lock();
    if (!wake) return;
    timer_waker_step(*wake);
  }
}

// Everything of the guest machine a timer procedure may change.
struct SavedGuestState {
  u32 eax, ecx, edx, ebx, esp, ebp, esi, edi;
  std::uint8_t cf, zf, sf, of, df, parity_byte;
  double x87_regs[8];
  u32 x87_top;
  std::uint8_t x87_c0, x87_c1, x87_c2, x87_c3;
  std::uint16_t x87_control;
};

SavedGuestState save_guest_state(const MachineState& m) {
  SavedGuestState s{m.eax, m.ecx, m.edx, m.ebx, m.esp, m.ebp, m.esi, m.edi,
                    m.cf,  m.zf,  m.sf,  m.of,  m.df,  m.parity_byte, {},
                    m.x87_top, m.x87_c0, m.x87_c1, m.x87_c2, m.x87_c3, m.x87_control};
  std::copy(std::begin(m.x87_regs), std::end(m.x87_regs), s.x87_regs);
  return s;
}

void restore_guest_state(MachineState& m, const SavedGuestState& s) {
  m.eax = s.eax, m.ecx = s.ecx, m.edx = s.edx, m.ebx = s.ebx;
  m.esp = s.esp, m.ebp = s.ebp, m.esi = s.esi, m.edi = s.edi;
  m.cf = s.cf, m.zf = s.zf, m.sf = s.sf, m.of = s.of, m.df = s.df, m.parity_byte = s.parity_byte;
  std::copy(std::begin(s.x87_regs), std::end(s.x87_regs), m.x87_regs);
  m.x87_top = s.x87_top;
  m.x87_c0 = s.x87_c0, m.x87_c1 = s.x87_c1, m.x87_c2 = s.x87_c2, m.x87_c3 = s.x87_c3;
  m.x87_control = s.x87_control;
}

// The Windows timer procedure: (id, message, user value, 0, 0), stdcall,
// returning to address 0.
void call_timer_procedure(MachineState& m, u32 guest_esp, const GuestTimer& timer) {
  const u32 ebx = m.ebx, esi = m.esi, edi = m.edi, ebp = m.ebp;
  m.df = 0;
  // Every procedure starts from the guest's own stack top, whatever the one
  // before it left.
  m.esp = guest_esp;
  m.push32(0);
  m.push32(0);
  m.push32(timer.user_value);
  m.push32(0);
  m.push32(timer.id);
  m.push32(0);
  cpu::dispatch(m, timer.callback);
  m.ebx = ebx, m.esi = esi, m.edi = edi, m.ebp = ebp;
}

}  // namespace

void start_waker_thread(const std::shared_ptr<TimerWake>& wake) {
  std::string error;
  std::weak_ptr<TimerWake> shared = wake;
  // Never joined: it ends with the process, or once the host state is gone.
  if (!sys::start_thread(kWakerStackSize, [shared] { wait_for_timers(shared); }, &error))
    sys::fatal_error("failed to spawn thread");
}

TimerState& timers_of(::HostState& host) {
  return host.timers.ensure(host.clock);
}

void time_set_event(MachineState& m) {
  const u32 delay = m.u32(m.esp + 4);
  // esp + 8: the resolution, ignored.
  const u32 callback = m.u32(m.esp + 12);
  const u32 user_value = m.u32(m.esp + 16);
  const u32 event_type = m.u32(m.esp + 20);

  TimerState& state = timers_of(host_of(m));
  const u32 id = ++state.last_timer_id;
  const u64 period = u64{std::max<u32>(delay, 1)} * kMillisecondNs;
  state.timers.push_back(GuestTimer{period, state.wake->clock->monotonic_ns() + period, id, callback, user_value,
                                    (event_type & 1) != 0});
  schedule_timer_wakeup(state);
  m.eax = id;
  m.esp += 4 + 4 * 5;
}

void time_kill_event(MachineState& m) {
  const u32 id = m.u32(m.esp + 4);
  TimerState& state = timers_of(host_of(m));
  std::erase_if(state.timers, [id](const GuestTimer& timer) { return timer.id == id; });
  schedule_timer_wakeup(state);
  m.eax = 0;
  m.esp += 4 + 4 * 1;
}

void schedule_timer_wakeup(TimerState& state) {
  TimerWake& wake = *state.wake;
  if (!wake.epoch_taken) {
    wake.epoch_ns = wake.clock->monotonic_ns();
    wake.epoch_taken = true;
  }
  u64 next = kNoTimerDue;
  if (!state.timers.empty()) {
    u64 earliest = kNoTimerDue;
    for (const GuestTimer& timer : state.timers) earliest = std::min(earliest, timer.due_ns);
    // Rounded up, so the flag never rises before the timer is due.
    next = earliest > wake.epoch_ns ? (earliest - wake.epoch_ns + 999) / 1000 : 0;
  }
  wake.next_due_us.store(next);
  if (!state.waker_started) {
    state.waker_started = true;
    state.start_waker(state.wake);
  }
}

bool timer_waker_step(TimerWake& wake) {
  const u64 now = wake.clock->monotonic_ns();
  const u64 elapsed_us = now > wake.epoch_ns ? (now - wake.epoch_ns) / 1000 : 0;
  if (elapsed_us >= wake.next_due_us.load()) wake.due.store(true);
  return wake.due.load();
}

void run_due_timers(MachineState& m) {
  ::HostState& host = host_of(m);
  if (!host.timers) return;
  TimerState& state = *host.timers;
  if (state.timers_running) return;  // a procedure that pumps messages does not nest
  state.wake->due.store(false);
  state.timers_running = true;
  const SavedGuestState saved = save_guest_state(m);

  // One reading of the time for the whole pass bounds the work: a periodic
  // timer ends past it after at most about one second's worth of its
  // periods, and a timer set by a procedure is due after it.
  const u64 now = state.wake->clock->monotonic_ns();
  for (;;) {
    // Procedures may set and kill timers: look again from the first each time.
    const auto next = std::find_if(state.timers.begin(), state.timers.end(),
                                   [now](const GuestTimer& timer) { return timer.due_ns <= now; });
    if (next == state.timers.end()) break;
    const GuestTimer timer = *next;
    if (timer.periodic) {
      next->due_ns += timer.period_ns;
      // Far behind: fire once more now, then keep the period from here.
      if (now > next->due_ns && now - next->due_ns > kFarBehindNs) next->due_ns = now;
    } else {
      state.timers.erase(next);  // gone before its procedure runs
    }
    const u64 started = state.wake->clock->monotonic_ns();
    call_timer_procedure(m, saved.esp, timer);
    const u64 finished = state.wake->clock->monotonic_ns();
    // A procedure that runs as long as its period can never catch up: its
    // next period starts when it has finished, in a later pass.
    if (timer.periodic && finished - started >= timer.period_ns) {
      for (GuestTimer& same : state.timers)
        if (same.id == timer.id) same.due_ns = std::max(same.due_ns, finished);
    }
  }

  restore_guest_state(m, saved);
  state.timers_running = false;
  schedule_timer_wakeup(state);
}

bool timers_due(const ::HostState& host) { return host.timers && host.timers->wake->due.load(); }

void run_timers_if_due(MachineState& m) {
  if (timers_due(host_of(m))) run_due_timers(m);
}

}  // namespace host
