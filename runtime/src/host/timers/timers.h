// Multimedia timers (winmm timeSetEvent / timeKillEvent). Windows would run
// the game's timer procedures on a thread of its own; here guest code stays
// on the game thread. The timers live in the host state, a waker thread only
// raises a flag when the earliest one is due, and the game thread runs the
// due procedures at a safe point with the guest registers saved around them.
//
// The safe point is the message pump: each round of PeekMessageA and each
// try of GetMessageA calls `run_timers_if_due`. There the game is between
// frames, inside an import whose arguments sit above esp, and holds none of
// its own data half-changed. The import boundary of the dispatcher would be
// reached far more often, but also inside EnterCriticalSection and the like,
// which are no-ops here: a procedure run there could change data the game
// thread believes it has locked, which the game on Windows never sees.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/clock.h"
#include "host/mod/host_state.h"

namespace host {

struct GuestTimer {
  std::uint64_t period_ns = 0;  // at least 1 ms
  std::uint64_t due_ns = 0;     // monotonic time of the timers' clock
  std::uint32_t id = 0;
  cpu::GuestAddress callback = 0;
  std::uint32_t user_value = 0;
  bool periodic = false;  // bit 0 of the event type
};

inline constexpr std::uint64_t kNoTimerDue = std::numeric_limits<std::uint64_t>::max();

// What the game thread shares with the waker thread. Both sides own it, so
// the waker never outlives what it reads; the waker ends once the host
// state has dropped it.
struct TimerWake {
  explicit TimerWake(std::shared_ptr<Clock> clock) : clock(std::move(clock)) {}
  const std::shared_ptr<Clock> clock;
  // Taken once on the game thread before the waker starts; fixed afterwards.
  std::uint64_t epoch_ns = 0;
  bool epoch_taken = false;
  // Microseconds from the epoch to the earliest due time; kNoTimerDue for none.
  std::atomic<std::uint64_t> next_due_us{kNoTimerDue};
  // Raised by the waker, cleared by the runner.
  std::atomic<bool> due{false};
};

// Starts the waker for `wake`; the default starts the thread. Tests that
// drive the waker by hand replace it before the first timer.
using WakerStart = void (*)(const std::shared_ptr<TimerWake>& wake);
void start_waker_thread(const std::shared_ptr<TimerWake>& wake);

struct TimerState {
  explicit TimerState(std::shared_ptr<Clock> clock) : wake(std::make_shared<TimerWake>(std::move(clock))) {}
  std::vector<GuestTimer> timers;  // in the order they were set
  std::uint32_t last_timer_id = 0;
  bool timers_running = false;
  bool waker_started = false;
  std::shared_ptr<TimerWake> wake;
  WakerStart start_waker = start_waker_thread;
};

// The timers area, made on first use on the host state's clock.
TimerState& timers_of(::HostState& host);

// timeSetEvent(delay, resolution, callback, user value, event type) and
// timeKillEvent(id), with the import convention.
void time_set_event(cpu::MachineState& m);
void time_kill_event(cpu::MachineState& m);

// Recomputes the earliest due time for the waker, and starts the waker the
// first time.
void schedule_timer_wakeup(TimerState& state);

// One check of the waker thread, which makes it every millisecond: raises
// the due flag when the earliest timer is due. Returns the flag it left.
bool timer_waker_step(TimerWake& wake);

// Runs every timer that is due by the time the runner starts, on the calling
// (game) thread, and leaves every guest register, flag and the x87 state as
// it found them. A periodic timer that fell behind fires for each period it
// missed (skipping ahead when more than a second behind). Works only off the
// start time, so what falls due while procedures run waits for the next
// call, and a procedure that runs as long as its period restarts its period
// when it finishes: a slow procedure cannot keep the runner from returning.
// A call from inside a procedure returns at once.
void run_due_timers(cpu::MachineState& m);

// Whether the waker has raised the due flag (cheap; for the message wait).
bool timers_due(const ::HostState& host);

// The message pump's hook, once per round: runs the due timers when the
// waker has raised the flag.
void run_timers_if_due(cpu::MachineState& m);

}  // namespace host
