// The render-thread handshake: the call sequence of each side, and a real
// second thread (events and thread creation served by host threads) that
// runs the back-end loop on lists the front end hands over, with the one
// context current on at most one side at a time. Built with
// ThreadSanitizer by scripts/tsan.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "gl_backend_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer;
using namespace renderer::backend;
using Lines = std::vector<std::string>;

constexpr Address kCreateEvent = 0x4d51b4, kCreateThread = 0x4d51b0, kSetEvent = 0x4d50fc, kResetEvent = 0x4d5100,
                  kWait = 0x4d51b8;

class RenderThreadSequence : public GlBackendFixture {
 protected:
  RenderThreadSequence() {
    u32 next_handle = 0x100;
    stand_in_slot(kCreateEvent, "CreateEventA", 4, 0, [next_handle](Machine&, const std::vector<u32>&) mutable {
      return next_handle += 4;
    });
    stand_in_slot(kCreateThread, "CreateThread", 6, 0);
    stand_in_slot(kSetEvent, "SetEvent", 1, 1);
    stand_in_slot(kResetEvent, "ResetEvent", 1, 1);
    stand_in_slot(kWait, "WaitForSingleObject", 2, 0);
    stand_in_slot(gl_call::wglMakeCurrent, "wglMakeCurrent", 2, 1);
    plant_u32(kDeviceContext, 32);
    plant_u32(kGlContext, 0x10001);
  }
};

TEST_F(RenderThreadSequence, StartCreatesThreeEventsAndReportsTheThread) {
  EXPECT_EQ(invoke(render_thread_start, Address{0x471cc0}), 0u) << "no thread from the system";
  EXPECT_EQ(described_trace(),
            (Lines{"CreateEventA 0 1 0 0", "CreateEventA 0 1 0 0", "CreateEventA 0 1 0 0",
                   "CreateThread 0 0 4668336 0 0 " + std::to_string(kThreadId)}));
  EXPECT_EQ(m.u32(kWorkReadyEvent), 0x104u);
  EXPECT_EQ(m.u32(kIdleEvent), 0x108u);
  EXPECT_EQ(m.u32(kWorkTakenEvent), 0x10cu);
  EXPECT_EQ(m.u32(kThreadFunction), 0x471cc0u);

  set_answer("CreateThread", 0x5555);
  EXPECT_EQ(invoke(render_thread_start, Address{0x471cc0}), 1u);
  EXPECT_EQ(m.u32(kThreadHandle), 0x5555u);
}

TEST_F(RenderThreadSequence, EachSideReleasesTheContextBeforeItSignals) {
  plant_u32(kWorkReadyEvent, 1);
  plant_u32(kIdleEvent, 2);
  plant_u32(kWorkTakenEvent, 3);
  plant_u32(kWorkPointer, 0x1234);
  EXPECT_EQ(invoke(render_thread_await_work), 0x1234u);
  EXPECT_EQ(described_trace(),
            (Lines{"wglMakeCurrent 32 0", "ResetEvent 3", "SetEvent 2", "WaitForSingleObject 1 4294967295",
                   "wglMakeCurrent 32 65537", "ResetEvent 2", "ResetEvent 1", "SetEvent 3"}));

  clear_trace();
  invoke(render_frontend_await_idle);
  invoke(render_frontend_hand_over, Ptr{0});
  EXPECT_EQ(described_trace(),
            (Lines{"WaitForSingleObject 2 4294967295", "wglMakeCurrent 32 65537", "wglMakeCurrent 32 0", "SetEvent 1",
                   "WaitForSingleObject 3 4294967295"}));
  EXPECT_EQ(m.u32(kWorkPointer), 0u);

  // A refused switch is counted once per call, nothing else changes.
  set_answer("wglMakeCurrent", 0);
  plant_u32(kContextSwitchFailures, 5);
  clear_trace();
  invoke(render_frontend_await_idle);
  EXPECT_EQ(m.i32(kContextSwitchFailures), 6);
  invoke(render_thread_await_work);
  EXPECT_EQ(m.i32(kContextSwitchFailures), 8);
  EXPECT_EQ(trace().size(), 10u);
}

TEST_F(RenderThreadSequence, ThreadMainRunsTheLoopThenLetsGoOfTheContext) {
  stand_in(0x62100000, "loop", 0, false);
  plant_u32(kThreadFunction, 0x62100000);
  set_answer("wglMakeCurrent", 7);
  EXPECT_EQ(invoke(render_thread_main, 0u), 7u);
  EXPECT_EQ(described_trace(), (Lines{"loop", "wglMakeCurrent 32 0"}));
}

// --- the same handshake over real threads ---------------------------------

// A manual-reset event as Windows keeps it: setting it releases every
// thread waiting at that moment, even when it is reset again before a
// waiter runs (the count of sets tells a waiter that it was released).
struct Event {
  bool set = false;
  u64 sets = 0;
};

class ThreadHost {
 public:
  std::mutex mutex;
  std::condition_variable changed;
  std::map<u32, Event> events;
  u32 next_handle = 0x200;
  std::thread::id context_owner;
  bool context_owned = false;
  u32 violations = 0;
  std::unique_ptr<Machine> thread_machine;
  std::thread thread;
  std::atomic<u32> clock{0};
  // The handshake assumes a list takes longer than the front end's step from
  // setting work-ready to waiting on work-taken: the render thread resets
  // work-taken when it waits again, and a front end that reaches its wait
  // only after that waits for ever (so would the game's on Windows). Each
  // list here starts only once the front end waits on work-taken.
  u32 taken_waits = 0, lists_started = 0;

  static ThreadHost* current;
};
ThreadHost* ThreadHost::current = nullptr;

ThreadHost& host() { return *ThreadHost::current; }
thread_local bool on_render_thread = false;

}  // namespace
}  // namespace engine::testing

namespace render_thread_doubles {

using namespace guest;
using engine::testing::host;
using engine::testing::on_render_thread;

GUEST_STDCALL(0x62200000, create_event, u32, (u32 attributes, u32 manual, u32 initial, u32 name)) {
  EXPECT_EQ(manual, 1u);
  std::lock_guard lock(host().mutex);
  const u32 handle = host().next_handle += 4;
  host().events[handle].set = initial != 0;
  (void)attributes, (void)name;
  return handle;
}
GUEST_STDCALL(0x62200010, set_event, u32, (u32 handle)) {
  std::lock_guard lock(host().mutex);
  auto& e = host().events.at(handle);
  e.set = true;
  ++e.sets;
  host().changed.notify_all();
  return 1;
}
GUEST_STDCALL(0x62200020, reset_event, u32, (u32 handle)) {
  std::lock_guard lock(host().mutex);
  host().events.at(handle).set = false;
  return 1;
}
GUEST_STDCALL(0x62200030, wait_for, u32, (u32 handle, u32 timeout)) {
  EXPECT_EQ(timeout, 0xFFFFFFFFu);
  std::unique_lock lock(host().mutex);
  const auto& e = host().events.at(handle);
  const u64 sets_before = e.sets;
  if (handle == m.u32(engine::renderer::backend::kWorkTakenEvent)) {
    ++host().taken_waits;
    host().changed.notify_all();
  }
  host().changed.wait(lock, [&] { return e.set || e.sets != sets_before; });
  return 0;
}
// The context follows the thread that makes it current; taking it while the
// other thread holds it is a fault of the handshake.
GUEST_STDCALL(0x62200040, make_current, u32, (u32 dc, u32 context)) {
  (void)dc;
  std::lock_guard lock(host().mutex);
  const auto me = std::this_thread::get_id();
  if (context == 0) {
    if (host().context_owned && host().context_owner == me) host().context_owned = false;
  } else {
    if (host().context_owned && host().context_owner != me) ++host().violations;
    host().context_owned = true;
    host().context_owner = me;
  }
  return 1;
}
GUEST_STDCALL(0x62200050, create_thread, u32,
              (u32 attributes, u32 stack, Address start, u32 parameter, u32 flags, Ptr id_out)) {
  (void)attributes, (void)stack, (void)flags;
  auto& t = host().thread_machine;
  t = std::make_unique<Machine>();
  t->mem_base = m.mem_base;
  t->dispatch_map = m.dispatch_map;
  t->crt_runtime = m.crt_runtime;
  t->esp = 0x6E000000;
  m.set_u32(id_out, 99);
  host().thread = std::thread([machine = t.get(), start, parameter] {
    on_render_thread = true;
    machine->push32(parameter);
    machine->push32(0);
    cpu::dispatch(*machine, start);
  });
  return 0x4444;
}
// The back-end loop reads the time first in each list.
GUEST_CDECL(0x62200060, time_ms, u32, ()) {
  if (on_render_thread && (host().clock.load() & 1) == 0) {
    std::unique_lock lock(host().mutex);
    const u32 list = ++host().lists_started;
    host().changed.wait(lock, [&] { return host().taken_waits >= list; });
  }
  return host().clock += 1;
}

}  // namespace render_thread_doubles

namespace engine::testing {
namespace {

class RenderThreadOnHostThreads : public GlBackendFixture {
 protected:
  RenderThreadOnHostThreads() {
    ThreadHost::current = &threads;
    namespace d = render_thread_doubles;
    const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
        {0x62200000, d::guest_0x62200000}, {0x62200010, d::guest_0x62200010}, {0x62200020, d::guest_0x62200020},
        {0x62200030, d::guest_0x62200030}, {0x62200040, d::guest_0x62200040}, {0x62200050, d::guest_0x62200050},
        {0x62200060, d::guest_0x62200060}};
    for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
    const std::pair<Address, Address> slots[] = {
        {kCreateEvent, 0x62200000}, {kSetEvent, 0x62200010}, {kResetEvent, 0x62200020},
        {kWait, 0x62200030},        {kCreateThread, 0x62200050}, {gl_call::wglMakeCurrent, 0x62200040},
        {kServiceTable + 4 * kTimeMs, 0x62200060}};
    for (const auto& [slot, target] : slots) plant_u32(slot, target);
    plant_u32(kDeviceContext, 32);
    plant_u32(kGlContext, 0x10001);
    plant_u32(kFrameDataPointers, 0x30000000);
    plant_u32(kFrameDataPointers + 4, 0x38000000);
  }
  ~RenderThreadOnHostThreads() override {
    if (threads.thread.joinable()) threads.thread.join();
    ThreadHost::current = nullptr;
  }
  ThreadHost threads;
};

TEST_F(RenderThreadOnHostThreads, ListsHandedOverRunInOrderWithTheContextOnOneSide) {
  ASSERT_EQ(invoke(render_thread_start, Address{0x471cc0}), 1u);
  EXPECT_EQ(m.u32(kThreadId), 99u);

  // Two frame buffers, filled alternately: each only after the thread is
  // idle again, as the front end does.
  const Address buffers[2] = {0x30000000 + kCommandBufferOffset, 0x38000000 + kCommandBufferOffset};
  constexpr u32 kLists = 40;
  for (u32 k = 0; k < kLists; ++k) {
    invoke(render_frontend_await_idle);
    const Address list = buffers[k % 2];
    m.set_u32(list, 3);
    m.set_u32(list + 4, 0x1000 + k);
    m.set_u32(list + 8, 0);
    invoke(render_frontend_hand_over, list);
  }
  invoke(render_frontend_await_idle);
  invoke(render_frontend_hand_over, Ptr{0});
  threads.thread.join();

  EXPECT_EQ(threads.violations, 0u);
  EXPECT_FALSE(threads.context_owned) << "the thread let go of the context at its end";
  ASSERT_EQ(driver_calls.size(), kLists);
  for (u32 k = 0; k < kLists; ++k) EXPECT_EQ(gl_words("glDrawBuffer", k), std::vector<u32>{0x1000 + k});
  EXPECT_EQ(m.u32(kBackEndBusy), 0u);
  EXPECT_EQ(m.i32(kContextSwitchFailures), 0);
}

}  // namespace
}  // namespace engine::testing
