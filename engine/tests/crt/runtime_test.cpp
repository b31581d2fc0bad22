// The engine's runtime routines other than texts and streams: heap, random
// numbers, sorting, array iterators, exit list, time, environment, jump
// records, mathematics and the stack probe.
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "crt_fixture.h"
#include "engine/common/core.h"
#include "shared/crt/callbacks.h"
#include "shared/crt/escape.h"
#include "shared/crt/find.h"
#include "sys/fatal.h"

namespace engine {
namespace crt_test {

std::vector<std::string> calls;

// Guest functions the runtime calls back, at test addresses.
GUEST_CDECL(0x7000, compare_keys, i32, (Ptr a, Ptr b)) {
  const i32 x = m.i32(a), y = m.i32(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
GUEST_THISCALL(0x7010, construct_element, void, (Ptr self)) {
  m.set_u32(self, 0xc0);
  calls.push_back("c" + std::to_string(self & 0xff));
}
GUEST_THISCALL(0x7020, destroy_element, void, (Ptr self)) { calls.push_back("d" + std::to_string(self & 0xff)); }
GUEST_CDECL(0x7030, exit_a, void, ()) { calls.push_back("a"); }
GUEST_CDECL(0x7040, exit_b, void, ()) { calls.push_back("b"); }
GUEST_CDECL(0x7050, exit_registering, void, ()) {
  calls.push_back("r");
  crt::atexit(m, kCrt, 0x7030);
}
GUEST_CDECL(0x7060, escapes, void, (Ptr record, i32 value)) { call(m, crt_longjmp, record, value); }

}  // namespace crt_test

namespace {

using namespace crt_test;

class Runtime : public EngineCrt {
 protected:
  Runtime() {
    calls.clear();
    for (auto [address, function] : {std::pair{0x7000u, &guest_0x7000}, {0x7010u, &guest_0x7010},
                                     {0x7020u, &guest_0x7020}, {0x7030u, &guest_0x7030},
                                     {0x7040u, &guest_0x7040}, {0x7050u, &guest_0x7050},
                                     {0x7060u, &guest_0x7060}})
      m.dispatch_map.insert(address, function);
  }
  // Where the runtime keeps the engine's exit-list words.
  Ptr runtime_words() { return m.crt_runtime->module(crt::ModuleId::engine).exit_words; }
};

TEST_F(Runtime, AllocationGoesThroughTheRuntimesAllocator) {
  const Ptr a = invoke(crt_operator_new, 24u);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(services.live.at(a), 24u);
  const Ptr b = invoke(crt_malloc, 8u);
  EXPECT_EQ(services.live.at(b), 8u);
  invoke(crt_operator_delete, a);
  invoke(crt_free, b);
  invoke(crt_free, Ptr{0});
  EXPECT_EQ(services.released, (std::vector<Ptr>{a, b}));
  EXPECT_EQ(invoke(crt_nh_malloc, 0xfffffff0u, 1u), 0u) << "beyond the largest request";
  services.refuse_allocations = true;
  EXPECT_EQ(invoke(crt_operator_new, 4u), 0u);
}

TEST_F(Runtime, CallocClearsReusedMemoryAndRefusesOverflowingSizes) {
  std::memset(m.ptr(crt::testing::FakeServices::kHeapBase), 0x77, 64);
  const Ptr block = invoke(crt_calloc, 4u, 8u);
  for (u32 i = 0; i < 32; ++i) ASSERT_EQ(m.u8(block + i), 0) << i;
  EXPECT_EQ(invoke(crt_calloc, 0x10000u, 0x10000u), 0u);
  EXPECT_EQ(invoke(crt_calloc, 0x40000000u, 4u), 0u);
}

TEST_F(Runtime, RandIsTheLinearCongruentialSequenceFromSeedOne) {
  for (i32 expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(invoke(crt_rand), expected);
  const Ptr thread = invoke(crt_getptd);
  EXPECT_EQ(invoke(crt_getptd), thread) << "one block, made once";
  u32 seed = 1;
  for (int i = 0; i < 5; ++i) seed = seed * 214013u + 2531011u;
  EXPECT_EQ(m.u32(thread + 0x14), seed);
  invoke(crt_srand, 1u);
  EXPECT_EQ(invoke(crt_rand), 41);
  // A translated caller that draws in line advances the same seed.
  m.set_u32(thread + 0x14, 0xffffffffu);
  EXPECT_EQ(invoke(crt_rand), i32(((0xffffffffu * 214013u + 2531011u) >> 16) & 0x7fff));
}

TEST_F(Runtime, QsortSortsThroughTheGuestComparison) {
  for (u32 n : {0u, 1u, 2u, 8u, 9u, 31u, 200u}) {
    std::vector<i32> keys;
    u32 x = n * 7919u + 1;
    for (u32 i = 0; i < n; ++i) keys.push_back(i32((x = x * 1103515245u + 12345u) >> 20) % 17);
    const Ptr base = scratch(n * 8 + 8);
    for (u32 i = 0; i < n; ++i) {
      m.set_i32(base + 8 * i, keys[i]);
      m.set_u32(base + 8 * i + 4, i);
    }
    invoke(crt_qsort, base, n, 8u, Ptr{0x7000});
    std::vector<u32> tags;
    for (u32 i = 0; i < n; ++i) {
      if (i > 0) {
        ASSERT_LE(m.i32(base + 8 * (i - 1)), m.i32(base + 8 * i)) << n;
      }
      const u32 tag = m.u32(base + 8 * i + 4);
      ASSERT_EQ(m.i32(base + 8 * i), keys[tag]) << "whole elements move";
      tags.push_back(tag);
    }
    std::sort(tags.begin(), tags.end());
    for (u32 i = 0; i < n; ++i) ASSERT_EQ(tags[i], i);
  }
}

TEST_F(Runtime, QsortLeavesEqualKeysInTheOrderItsSelectionPassGives) {
  // Keys 1, 1, 0, 1 tagged a, b, c, d: the pass takes the first largest to
  // the end each time, so the equal keys come out as b, d, a.
  const Ptr base = scratch(32);
  const i32 keys[] = {1, 1, 0, 1};
  for (u32 i = 0; i < 4; ++i) {
    m.set_i32(base + 8 * i, keys[i]);
    m.set_u32(base + 8 * i + 4, 'a' + i);
  }
  invoke(crt_qsort, base, 4u, 8u, Ptr{0x7000});
  std::string order;
  for (u32 i = 0; i < 4; ++i) order += char(m.u32(base + 8 * i + 4));
  EXPECT_EQ(order, "cbda");
}

TEST_F(Runtime, ArrayIteratorsConstructForwardAndDestroyBackward) {
  const Ptr first = 0x20001000;
  invoke(crt_vector_constructor, first, 16u, 3u, Ptr{0x7010}, Ptr{0x7020});
  invoke(crt_vector_destructor, first, 16u, 3u, Ptr{0x7020});
  EXPECT_EQ(calls, (std::vector<std::string>{"c0", "c16", "c32", "d32", "d16", "d0"}));
  EXPECT_EQ(m.u32(first + 16), 0xc0u);
}

TEST_F(Runtime, TheExitListRunsLastFirstAndGrowsBySixteenBytes) {
  for (int i = 0; i < 32; ++i) EXPECT_EQ(invoke(crt_atexit, Ptr{i % 2 ? 0x7040u : 0x7030u}), 0);
  const Ptr words = runtime_words();
  const Ptr first_block = m.u32(words);
  EXPECT_EQ(services.live.at(first_block), 128u);
  EXPECT_EQ(invoke(crt_atexit, Ptr{0x7050}), 0);
  const Ptr grown = m.u32(words);
  EXPECT_EQ(services.live.at(grown), 144u);
  EXPECT_EQ(m.u32(words + 4), grown + 33 * 4);
  EXPECT_EQ(m.u32(grown), 0x7030u) << "entries kept through the move";

  crt::run_exit_list(m, kCrt, 0x4c0000);
  // r first (last registered), its own registration next, then the 32 in reverse.
  ASSERT_EQ(calls.size(), 34u);
  EXPECT_EQ(calls[0], "r");
  EXPECT_EQ(calls[1], "a");
  EXPECT_EQ(calls[2], "b");
  EXPECT_EQ(calls[33], "a");
  EXPECT_EQ(m.u32(words), 0u);
  EXPECT_EQ(services.live.count(grown), 0u) << "the list is released";
}

TEST_F(Runtime, AtexitFailsWhenTheListCannotGrow) {
  for (int i = 0; i < 32; ++i) invoke(crt_atexit, Ptr{0x7030});
  services.refuse_allocations = true;
  EXPECT_EQ(invoke(crt_atexit, Ptr{0x7040}), -1);
  crt::run_exit_list(m, kCrt, 0x4c0000);
  EXPECT_EQ(calls.size(), 32u) << "the refused function is not run";
}

TEST_F(Runtime, TimeAndTheLocalCalendar) {
  services.now = 951782400;  // 2000-02-29 00:00:00 UTC
  const Ptr out = scratch(4);
  EXPECT_EQ(invoke(crt_time, out), 951782400);
  EXPECT_EQ(m.i32(out), 951782400);
  EXPECT_EQ(invoke(crt_time, Ptr{0}), 951782400);

  services.offset = {3600 + 59, true};
  const Ptr tm = invoke(crt_localtime, out);
  ASSERT_NE(tm, 0u);
  const std::vector<i32> fields{m.i32(tm), m.i32(tm + 4), m.i32(tm + 8), m.i32(tm + 12), m.i32(tm + 16),
                                m.i32(tm + 20), m.i32(tm + 24), m.i32(tm + 28), m.i32(tm + 32)};
  EXPECT_EQ(fields, (std::vector<i32>{59, 0, 1, 29, 1, 100, 2, 59, 1}));
  EXPECT_EQ(text_at(invoke(crt_asctime, tm)), "Tue Feb 29 01:00:59 2000\n");

  services.offset = {};
  const Ptr epoch = words({0});
  EXPECT_EQ(text_at(invoke(crt_asctime, invoke(crt_localtime, epoch))), "Thu Jan 01 00:00:00 1970\n");
  const Ptr end_of_2037 = words({2145916799u});
  EXPECT_EQ(text_at(invoke(crt_asctime, invoke(crt_localtime, end_of_2037))), "Thu Dec 31 23:59:59 2037\n");
  EXPECT_EQ(invoke(crt_localtime, words({0xffffffffu})), 0u) << "before 1970";
}

TEST_F(Runtime, EnvironmentNamesIgnoreCase) {
  services.initial_environment = {"PATH=C:\\GAME", "Home=x"};
  EXPECT_EQ(text_at(invoke(crt_getenv, text("path"))), "C:\\GAME");
  EXPECT_EQ(invoke(crt_getenv, text("HOM")), 0u);
  EXPECT_EQ(invoke(crt_putenv, text("home=y z")), 0);
  EXPECT_EQ(text_at(invoke(crt_getenv, text("HOME"))), "y z");
  EXPECT_EQ(invoke(crt_putenv, text("NEW=1")), 0);
  EXPECT_EQ(text_at(invoke(crt_getenv, text("new"))), "1");
  EXPECT_EQ(invoke(crt_putenv, text("PATH=")), 0);
  EXPECT_EQ(invoke(crt_getenv, text("PATH")), 0u);
  EXPECT_EQ(invoke(crt_putenv, text("=x")), -1);
  EXPECT_EQ(invoke(crt_putenv, text("NOEQUALS")), -1);
}

TEST_F(Runtime, ALongJumpArrivesAtTheScopeThatSetTheRecord) {
  const Ptr record = kEngineErrorEscapeRecord;
  m.ebx = 0x1234;
  const u32 esp = m.esp;
  const i32 r = crt::with_jump_record(m, record, 0x42e860, [&] {
    m.ebx = 0x9999;
    invoke(escapes, record, -1);
  });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(m.ebx, 0x1234u);
  EXPECT_EQ(m.esp, esp);
  EXPECT_EQ(m.u32(record + 16), esp);
  EXPECT_EQ(m.u32(record + 20), 0x42e860u);
  EXPECT_EQ(m.u32(record + 32), 0x56433230u);
  EXPECT_EQ(crt::with_jump_record(m, record, 0x42e860, [&] { invoke(escapes, record, 0); }), 1);
  EXPECT_EQ(crt::with_jump_record(m, record, 0x42e860, [] {}), 0);
}

TEST_F(Runtime, ALongJumpToARecordWhoseScopeHasEndedEndsTheRun) {
  const Ptr record = scratch(64);
  const Ptr caller_esp = m.esp - 0x40;
  m.esp = caller_esp - 12;  // arguments and a return address below the caller's stack
  m.set_u32(m.esp + 8, 0);
  m.set_u32(m.esp + 4, record);
  m.set_u32(m.esp, 0x42e123);
  guest_0x4c3418(m);  // setjmp as the guest calls it
  EXPECT_EQ(m.eax, 0u);
  EXPECT_EQ(m.esp, caller_esp - 8);
  EXPECT_EQ(m.u32(record + 16), caller_esp - 8) << "the caller's stack after the call";
  EXPECT_EQ(m.u32(record + 20), 0x42e123u);
  m.esp = 0x6fff0000;
  try {
    invoke(escapes, record, 5);
    ADD_FAILURE() << "the jump came back";
  } catch (const sys::FatalError& e) {
    EXPECT_NE(e.message().find("0x0042e123"), std::string::npos) << e.message();
  }
}

TEST_F(Runtime, FloatToIntegerTruncatesToSixtyFourBits) {
  struct Case {
    double in;
    u64 out;
  };
  for (Case c : {Case{2.9, 2}, Case{-2.9, u64(-2)}, Case{3e9, 3000000000ull}, Case{-0.5, 0},
                 Case{1e19, 0x8000000000000000ull}, Case{std::nan(""), 0x8000000000000000ull}}) {
    const u32 top = m.x87_top;
    invoke_x87(0x4c22b8, c.in);
    EXPECT_EQ(m.x87_top, top) << "the value is popped";
    EXPECT_EQ((u64(m.edx) << 32) | m.eax, c.out) << c.in;
  }
}

TEST_F(Runtime, FloorCeilAndArcCosine) {
  EXPECT_EQ(invoke(crt_floor, -1.5), -2.0);
  EXPECT_EQ(invoke(crt_ceil, -1.5), -1.0);
  EXPECT_EQ(invoke(crt_floor, 8.0), 8.0);
  const u32 top = m.x87_top;
  invoke_x87(0x4c44b0, 0.5);
  EXPECT_EQ(m.x87_top, (top - 1) & 7) << "argument replaced by the result";
  EXPECT_NEAR(m.fpop(), std::numbers::pi / 3, 1e-15);
  invoke_x87(0x4c44b0, 1.5);
  EXPECT_TRUE(std::isnan(m.fpop()));
}

TEST_F(Runtime, TheStackProbeLowersTheStackByTheFrameSize) {
  const u32 esp = m.esp;
  m.eax = 0x2000;
  m.push32(kReturnSentinel);
  cpu::dispatch(m, 0x4c2920);
  EXPECT_EQ(m.esp, esp - 0x2000);
  EXPECT_EQ(m.u32(esp - 0x2000 - 4), kReturnSentinel) << "the return address moved below the frame";
}

TEST_F(Runtime, DirectorySearchFillsTheFoundFileRecord) {
  services.listing = {{16, -1, -1, 1000, 0, "maps"},
                      {32, -1, -1, 2000, 1234, std::string(300, 'n')}};
  const Ptr record = scratch(280);
  const i32 handle = crt::findfirst(m, text("C:\\GAME\\*.*"), record);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(services.last_pattern, "C:\\GAME\\*.*");
  EXPECT_EQ(m.u32(record), 16u);
  EXPECT_EQ(text_at(record + 20), "maps");
  EXPECT_EQ(crt::findnext(m, handle, record), 0);
  EXPECT_EQ(m.u32(record + 12), 2000u);
  EXPECT_EQ(m.u32(record + 16), 1234u);
  EXPECT_EQ(text_at(record + 20), std::string(259, 'n')) << "the name is cut to its field";
  EXPECT_EQ(crt::findnext(m, handle, record), -1);
  EXPECT_EQ(crt::findclose(m, handle), 0);
  services.listing.clear();
  EXPECT_EQ(crt::findfirst(m, text("*.none"), record), -1);
}

TEST_F(Runtime, EveryListedRoutineHasAnEntry) { expect_every_listed_routine_declared(&crt::Routine::engine); }

}  // namespace
}  // namespace engine
