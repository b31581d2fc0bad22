#include "host/timers/timers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/kernel32/time.h"
#include "host/mod/clocked_fixture.h"
#include "sys/platform.h"

namespace host {
namespace {

using u32 = std::uint32_t;

constexpr u32 kProcedure = 0x401000;
constexpr u32 kOtherProcedure = 0x402000;

// What a timer procedure saw when it ran.
struct Fired {
  u32 procedure, id, message, user, reserved1, reserved2, return_address, esp;
  std::uint8_t df;
};
std::vector<Fired> fired;
std::function<void(cpu::MachineState&)> during_procedure;

template <u32 Address>
void timer_procedure(cpu::MachineState& m) {
  fired.push_back({Address, m.u32(m.esp + 4), m.u32(m.esp + 8), m.u32(m.esp + 12), m.u32(m.esp + 16),
                   m.u32(m.esp + 20), m.u32(m.esp), m.esp, m.df});
  if (during_procedure) during_procedure(m);
  m.esp += 4 + 4 * 5;  // stdcall, five arguments
}

void no_waker(const std::shared_ptr<TimerWake>&) {}

class Timers : public testing::ClockedHostFixture {
 protected:
  Timers() {
    fired.clear();
    during_procedure = nullptr;
    m.dispatch_map.insert(kProcedure, timer_procedure<kProcedure>);
    m.dispatch_map.insert(kOtherProcedure, timer_procedure<kOtherProcedure>);
    // The tests play the waker themselves.
    timers_of(*host_state).start_waker = no_waker;
    set_event = add_thunk(m, "winmm.dll!timeSetEvent", time_set_event);
    kill_event = add_thunk(m, "winmm.dll!timeKillEvent", time_kill_event);
  }

  u32 set(u32 delay, u32 user = 0, u32 type = 1, u32 procedure = kProcedure) {
    return call(set_event, {delay, 5, procedure, user, type});
  }
  u32 kill(u32 id) { return call(kill_event, {id}); }
  TimerState& state() { return timers_of(*host_state); }
  std::vector<u32> fired_ids() const {
    std::vector<u32> ids;
    for (const Fired& f : fired) ids.push_back(f.id);
    return ids;
  }

  u32 set_event = 0, kill_event = 0;
};

TEST_F(Timers, IdsCountFromOneAndAreNeverReused) {
  EXPECT_EQ(set(10), 1u);
  EXPECT_EQ(set(10), 2u);
  EXPECT_EQ(kill(1), 0u);
  EXPECT_EQ(set(10), 3u);
  ASSERT_EQ(state().timers.size(), 2u);
  EXPECT_EQ(state().timers[0].id, 2u);
  EXPECT_EQ(state().timers[1].id, 3u);
}

TEST_F(Timers, TheTimerKeepsDelayProcedureUserValueAndOnlyBitZeroOfTheType) {
  const std::uint64_t now = clock->monotonic_ns();
  set(0, 0x1234, 0x10);  // delay 0 is 1 ms; bit 4 alone is one-shot
  set(25, 0x5678, 0x101, kOtherProcedure);
  const GuestTimer& a = state().timers[0];
  EXPECT_EQ(a.period_ns, 1'000'000u);
  EXPECT_EQ(a.due_ns, now + 1'000'000);
  EXPECT_EQ(a.callback, kProcedure);
  EXPECT_EQ(a.user_value, 0x1234u);
  EXPECT_FALSE(a.periodic);
  const GuestTimer& b = state().timers[1];
  EXPECT_EQ(b.period_ns, 25'000'000u);
  EXPECT_EQ(b.callback, kOtherProcedure);
  EXPECT_TRUE(b.periodic);
}

TEST_F(Timers, KillingAnUnknownIdReturnsZeroAndChangesNothing) {
  set(10);
  set(20);
  EXPECT_EQ(kill(77), 0u);
  EXPECT_EQ(state().timers.size(), 2u);
}

TEST_F(Timers, TheWakerRaisesTheFlagOnceTheEarliestTimerIsDue) {
  TimerWake& wake = *state().wake;
  EXPECT_FALSE(timer_waker_step(wake));  // nothing set: never due
  clock->advance_ms(3);
  set(30);
  set(12);
  // Microseconds from the epoch (taken by the first set) to the earliest due time.
  EXPECT_EQ(wake.next_due_us.load(), 12'000u);

  clock->advance_us(11'999);
  EXPECT_FALSE(timer_waker_step(wake));
  EXPECT_FALSE(timers_due(*host_state));
  clock->advance_us(1);
  EXPECT_TRUE(timer_waker_step(wake));
  EXPECT_TRUE(timers_due(*host_state));

  // The runner clears the flag; killing every timer leaves nothing to wake for.
  run_due_timers(m);
  EXPECT_FALSE(timers_due(*host_state));
  kill(1);
  kill(2);
  EXPECT_EQ(wake.next_due_us.load(), kNoTimerDue);
  clock->advance_ms(100'000);
  EXPECT_FALSE(timer_waker_step(wake));
}

TEST_F(Timers, ThePumpHookRunsDueTimersOnlyOnceTheWakerHasRaisedTheFlag) {
  set(5, 0xAB, 0);
  clock->advance_ms(5);
  run_timers_if_due(m);  // due, but not yet seen by the waker
  EXPECT_TRUE(fired.empty());
  timer_waker_step(*state().wake);
  run_timers_if_due(m);
  EXPECT_EQ(fired_ids(), std::vector<u32>{1});
  EXPECT_FALSE(timers_due(*host_state));

  // A host state that never set a timer has nothing to run.
  host_state->timers.reset();
  run_timers_if_due(m);
  run_due_timers(m);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Timers, AProcedureGetsItsArgumentsAndTheGuestStateIsRestoredAfter) {
  set(5, 0xCAFE, 1);
  clock->advance_ms(5);

  // The guest in the middle of its work: every register, flag and the x87 state set.
  m.eax = 0x11111111, m.ecx = 0x22222222, m.edx = 0x33333333, m.ebx = 0x44444444;
  m.esp = 0x6FFF0000, m.ebp = 0x55555555, m.esi = 0x66666666, m.edi = 0x77777777;
  m.cf = 1, m.zf = 0, m.sf = 1, m.of = 1, m.df = 1, m.parity_byte = 0x37;
  m.fpush(1.5);
  m.fpush(-2.25);
  m.x87_c0 = 1, m.x87_c1 = 0, m.x87_c2 = 1, m.x87_c3 = 1;
  m.x87_control = 0x0C7F;
  const cpu::MachineState before = m;

  during_procedure = [](cpu::MachineState& g) {
    g.eax = g.ecx = g.edx = g.ebx = g.ebp = g.esi = g.edi = 0xDEADBEEF;
    g.cf = g.zf = g.sf = g.of = g.df = 1;
    g.parity_byte = 0;
    g.fpush(99.0);
    g.x87_c0 = g.x87_c1 = g.x87_c2 = g.x87_c3 = 0;
    g.x87_control = 0x037F;
  };
  run_due_timers(m);

  ASSERT_EQ(fired.size(), 1u);
  const Fired& f = fired[0];
  EXPECT_EQ(f.procedure, kProcedure);
  EXPECT_EQ(f.id, 1u);
  EXPECT_EQ(f.message, 0u);
  EXPECT_EQ(f.user, 0xCAFEu);
  EXPECT_EQ(f.reserved1, 0u);
  EXPECT_EQ(f.reserved2, 0u);
  EXPECT_EQ(f.return_address, 0u);
  EXPECT_EQ(f.esp, 0x6FFF0000u - 24);  // below the guest's stack top
  EXPECT_EQ(f.df, 0) << "procedures run with DF clear";

  EXPECT_EQ(m.eax, before.eax);
  EXPECT_EQ(m.ecx, before.ecx);
  EXPECT_EQ(m.edx, before.edx);
  EXPECT_EQ(m.ebx, before.ebx);
  EXPECT_EQ(m.esp, before.esp);
  EXPECT_EQ(m.ebp, before.ebp);
  EXPECT_EQ(m.esi, before.esi);
  EXPECT_EQ(m.edi, before.edi);
  EXPECT_EQ(std::vector<std::uint8_t>({m.cf, m.zf, m.sf, m.of, m.df, m.parity_byte}),
            std::vector<std::uint8_t>({before.cf, before.zf, before.sf, before.of, before.df, before.parity_byte}));
  EXPECT_EQ(std::memcmp(m.x87_regs, before.x87_regs, sizeof m.x87_regs), 0);
  EXPECT_EQ(m.x87_top, before.x87_top);
  EXPECT_EQ(std::vector<std::uint8_t>({m.x87_c0, m.x87_c1, m.x87_c2, m.x87_c3}),
            std::vector<std::uint8_t>({before.x87_c0, before.x87_c1, before.x87_c2, before.x87_c3}));
  EXPECT_EQ(m.x87_control, before.x87_control);
}

TEST_F(Timers, AsThePumpWouldCallItInsideAnImportTheImportStillReturnsNormally) {
  // A stand-in for PeekMessageA: one pump round, then eax and its five arguments.
  static constexpr auto peek = [](cpu::MachineState& g) {
    run_timers_if_due(g);
    g.eax = 0;
    g.esp += 4 + 4 * 5;
  };
  const u32 peek_message = add_thunk(m, "user32.dll!PeekMessageA", +peek);
  set(2, 7, 1);
  clock->advance_ms(2);
  timer_waker_step(*state().wake);
  m.ebx = 0xB0B0B0B0;
  EXPECT_EQ(call(peek_message, {0x300000, 0, 0, 0, 1}), 0u);  // checks the pops
  EXPECT_EQ(fired_ids(), std::vector<u32>{1});
  EXPECT_EQ(m.ebx, 0xB0B0B0B0u);
}

TEST_F(Timers, AOneShotTimerIsGoneBeforeItsProcedureRunsAndKillingItThenDoesNothing) {
  set(5, 0, 0);
  set(50, 0, 1);
  clock->advance_ms(5);
  std::size_t seen = 99;
  during_procedure = [&](cpu::MachineState&) {
    seen = state().timers.size();
    EXPECT_EQ(kill(1), 0u);
  };
  run_due_timers(m);
  EXPECT_EQ(fired_ids(), std::vector<u32>{1});
  EXPECT_EQ(seen, 1u);
  ASSERT_EQ(state().timers.size(), 1u);
  EXPECT_EQ(state().timers[0].id, 2u);

  clock->advance_ms(45);
  during_procedure = nullptr;
  fired.clear();
  run_due_timers(m);
  EXPECT_EQ(fired_ids(), std::vector<u32>{2});  // the one-shot never again
}

TEST_F(Timers, TimersDueTogetherRunInTheOrderTheyWereSet) {
  set(20, 0, 0, kOtherProcedure);
  set(10, 0, 0);
  set(15, 0, 0);
  clock->advance_ms(20);
  run_due_timers(m);
  EXPECT_EQ(fired_ids(), (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(fired[0].procedure, kOtherProcedure);
}

TEST_F(Timers, APeriodicTimerCatchesUpWithinASecondAndSkipsAheadBeyondIt) {
  struct Case {
    std::uint64_t late_ms;  // time after the first due time when the runner is called
    unsigned firings;
    std::uint64_t next_due_ms;  // after the first due time
  };
  const Case cases[] = {
      {0, 1, 10},          // on time
      {25, 3, 30},         // 2.5 periods late: every missed period, in one pass
      {1000, 101, 1010},   // one second late still catches up
      {1500, 2, 1510},     // far behind: once for the due time, once more at once
  };
  for (const Case& c : cases) {
    fired.clear();
    host_state->timers.reset();
    timers_of(*host_state).start_waker = no_waker;
    set(10);
    const std::uint64_t first_due = state().timers[0].due_ns;
    clock->advance_ms(10 + c.late_ms);
    run_due_timers(m);
    EXPECT_EQ(fired.size(), c.firings) << c.late_ms;
    EXPECT_EQ(state().timers[0].due_ns, first_due + c.next_due_ms * 1'000'000) << c.late_ms;
  }
}

TEST_F(Timers, AProcedureSlowerThanItsPeriodCannotKeepTheRunnerFromReturning) {
  set(1);      // 1 ms, its procedure takes 3 ms
  set(10, 0);  // 10 ms, quick
  clock->advance_ms(1);
  during_procedure = [&](cpu::MachineState& g) {
    if (g.u32(g.esp + 4) == 1) clock->advance_ms(3);
  };
  std::vector<std::uint32_t> per_call;
  for (int round = 0; round < 6; ++round) {
    const std::size_t before = fired.size();
    run_due_timers(m);
    per_call.push_back(static_cast<std::uint32_t>(fired.size() - before));
    // Never more than one procedure's run behind.
    EXPECT_GE(state().timers[0].due_ns, clock->monotonic_ns() - 3'000'000);
  }
  // The slow timer fires once per call; the quick one joins when due.
  EXPECT_EQ(per_call, (std::vector<std::uint32_t>{1, 1, 1, 2, 1, 1}));
}

TEST_F(Timers, ProceduresThatPumpOrSetTimersDoNotNestOrRunTheNewTimersInTheSamePass) {
  set(5);
  clock->advance_ms(5);
  during_procedure = [&](cpu::MachineState& g) {
    state().wake->due.store(true);
    run_timers_if_due(g);  // a procedure that pumps messages
    run_due_timers(g);
    if (state().last_timer_id < 3) set(1, 0, 0, kOtherProcedure);
  };
  run_due_timers(m);
  EXPECT_EQ(fired_ids(), std::vector<u32>{1});
  EXPECT_FALSE(state().timers_running);

  clock->advance_ms(1);
  during_procedure = nullptr;
  run_due_timers(m);
  EXPECT_EQ(fired_ids(), (std::vector<u32>{1, 2}));
  EXPECT_EQ(fired[1].procedure, kOtherProcedure);
}

TEST_F(Timers, TheWakerStartsOnceWithTheFirstSetOrKill) {
  static int starts = 0;
  starts = 0;
  state().start_waker = [](const std::shared_ptr<TimerWake>&) { ++starts; };
  kill(5);
  set(10);
  set(10);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(state().waker_started);
}

// The one test that waits for real: on the system clock the waker thread
// raises the flag, a pump-like loop runs the procedure, and Sleep blocks.
class TimersOnTheSystemClock : public testing::HostFixture {};

TEST_F(TimersOnTheSystemClock, TheWakerThreadRaisesTheFlagAndSleepReallyBlocks) {
  fired.clear();
  during_procedure = nullptr;
  m.dispatch_map.insert(kProcedure, timer_procedure<kProcedure>);
  const u32 set_event = add_thunk(m, "winmm.dll!timeSetEvent", time_set_event);
  const std::uint64_t start = sys::monotonic_ns();
  EXPECT_EQ(call(set_event, {3, 1, kProcedure, 9, 0}), 1u);
  while (fired.empty() && sys::monotonic_ns() - start < 10'000'000'000ull) {
    run_timers_if_due(m);
    sys::sleep_ns(200'000);
  }
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].user, 9u);
  EXPECT_GE(sys::monotonic_ns() - start, 3'000'000u);

  const ImportResolver resolver{kernel32_time_library()};
  const u32 sleep = add_thunk(m, "kernel32.dll!Sleep", resolver.resolve("kernel32.dll", "Sleep"));
  const std::uint64_t before = sys::monotonic_ns();
  EXPECT_EQ(call(sleep, {3}), 0u);
  EXPECT_GE(sys::monotonic_ns() - before, 2'500'000u);
  EXPECT_GE(host_state->time_asleep, 0.0025);
}

}  // namespace
}  // namespace host
