// The dispatcher's lookups and stops, and the trace lines it and the trace
// hook print.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cpu/dispatch.h"
#include "cpu/trace.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"
#include "sys/platform.h"

namespace {

using cpu::GuestAddress;
using cpu::MachineState;

// Adds 0x100 to the first dword its first argument points to and answers
// with the second argument; cdecl.
void bump_first(MachineState& m) {
  const GuestAddress p = m.u32(m.esp + 4);
  m.set_u32(p, m.u32(p) + 0x100);
  m.eax = m.u32(m.esp + 8);
  m.fpush(1.25);
  m.esp += 4;
}

const cpu::DispatchEntry kEntries[] = {{0x401000, &bump_first}};

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    m.mem_base = memory.base();
    m.dispatch_map = cpu::build_dispatch_map({kEntries, std::size(kEntries)});
  }

  // One guest call with the given arguments and return address; the
  // arguments stay on the stack, as after a cdecl call.
  void call(GuestAddress target, std::initializer_list<std::uint32_t> args, std::uint32_t from = 0x4c1b70) {
    for (auto it = args.end(); it != args.begin();) m.push32(*--it);
    m.push32(from);
    cpu::dispatch(m, target);
  }

  std::string fatal_text(GuestAddress target) {
    try {
      call(target, {});
    } catch (const sys::FatalError& e) {
      return e.what();
    }
    return "returned";
  }

  sys::GuestMemory memory;
  MachineState m;
};

TEST_F(Dispatch, StopsNameWhatWasMissing) {
  m.imports.push_back({"kernel32.dll!Nothing", nullptr});
  EXPECT_EQ(fatal_text(0x12345), "no recompiled code at 0x00012345, called from 0x4c1b70: discovery missed it");
  EXPECT_EQ(fatal_text(0xEFFFFFFF), "no recompiled code at 0xefffffff, called from 0x4c1b70: discovery missed it");
  EXPECT_EQ(fatal_text(0xF0000000), "the runtime doesn't have kernel32.dll!Nothing yet");
  EXPECT_NE(fatal_text(0xF0000001).find("import table"), std::string::npos);
}

TEST_F(Dispatch, CallsLeaveTheArgumentsToTheCaller) {
  const GuestAddress cell = 0x20000000;
  const std::uint32_t esp = m.esp;
  call(0x401000, {cell, 7});
  EXPECT_EQ(m.esp, esp - 8);
  EXPECT_EQ(m.eax, 7u);
  EXPECT_EQ(m.u32(cell), 0x100u);
}

TEST_F(Dispatch, ImportTraceLine) {
  m.imports.push_back({"kernel32.dll!GetTickCount", [](MachineState& s) { s.esp += 4; }});
  m.trace_imports = true;
  struct Case {
    std::optional<std::string> filter;
    bool printed;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"GetTick", true}, Case{"gettick", false}}) {
    m.import_filter = c.filter;
    ::testing::internal::CaptureStdout();
    call(0xF0000000, {0, 0x12f00, 0x4d5000, 9});
    m.esp += 16;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              c.printed ? "kernel32.dll!GetTickCount [0, 12f00, 4d5000] from 0x4c1b70\n" : "")
        << c.filter.value_or("(none)");
  }
}

TEST_F(Dispatch, WatchedCallsReportTheirFirstThreeCalls) {
  m.watch_names[0x401000] = "bump";
  const GuestAddress cell = 0x400000;  // the lowest value taken as a pointer
  m.set_u32(cell + 4, 0xAB);
  float quarter = 0.25f;
  std::uint32_t quarter_bits;
  std::memcpy(&quarter_bits, &quarter, 4);
  for (int i = 1; i <= 4; ++i) {
    ::testing::internal::CaptureStdout();
    call(0x401000, {cell, quarter_bits, 0x3FFFFF, 0x70000000});
    m.esp += 16;
    m.fpop();
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (i == 4) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(m.u32(cell), 0x400u) << "the fourth call still runs";
      continue;
    }
    // 0x70000000 read as a float is 2^97, whose digits are the C library's.
    char big[64];
    std::snprintf(big, sizeof big, "%.3f", std::ldexp(1.0, 97));
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "bump(400000, 3e800000, 3fffff, 70000000, 0, 0, 0) floats (0.000, 0.250, 0.000, %s, 0.000, "
                  "0.000, 0.000)\n"
                  "  = eax 3e800000 st0 1.2500 top 7\n"
                  "    [400000]: %x ab 0 0 0 0 0 0 0\n"
                  "    [3e800000]: 0 0 0 0 0 0 0 0 0\n",
                  big, 0x100 * i);
    EXPECT_EQ(out, expected) << "call " << i;
  }
  EXPECT_EQ(m.watch_prints[0x401000], 4u);
}

// The way the script head names watched functions.
TEST_F(Dispatch, WatchesNamedByInsertionAreReported) {
  m.watch_names.insert_or_assign(0x401000, "bump");
  ::testing::internal::CaptureStdout();
  call(0x401000, {0x20000000, 7});
  EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 5), "bump(");
}

template <std::uint32_t N>
void answer(MachineState& m) {
  m.eax = N;
  m.esp += 4;
}

// Entry points inside functions, several in one 16-byte bucket, each run
// their own function; the bytes between them have none.
TEST_F(Dispatch, EveryEntryOfABucketRunsItsOwnFunction) {
  const cpu::DispatchEntry entries[] = {{0x401000, &answer<1>}, {0x401004, &answer<2>}, {0x40100F, &answer<3>},
                                        {0x401010, &answer<4>}, {0x4C3264, &answer<5>}, {0x12001000, &answer<6>}};
  m.dispatch_map = cpu::build_dispatch_map({entries, std::size(entries)});
  for (const cpu::DispatchEntry& e : entries) {
    const auto target = static_cast<GuestAddress>(e.guest_address);
    m.eax = 0;
    call(target, {});
    EXPECT_EQ(m.eax, static_cast<std::uint32_t>(&e - entries + 1)) << std::hex << target;
  }
  EXPECT_EQ(fatal_text(0x401008), "no recompiled code at 0x00401008, called from 0x4c1b70: discovery missed it");
  EXPECT_EQ(fatal_text(0x4C3260), "no recompiled code at 0x004c3260, called from 0x4c1b70: discovery missed it");
}

// A thunk address goes to the import table even when the dispatch table
// names it too.
TEST_F(Dispatch, ThunkAddressesReachTheImportTable) {
  const cpu::DispatchEntry entries[] = {{0xEFFFFFF0, &answer<1>}, {0xF0000000, &answer<2>}};
  m.dispatch_map = cpu::build_dispatch_map({entries, std::size(entries)});
  m.imports.push_back({"kernel32.dll!GetTickCount", &answer<3>});
  call(0xEFFFFFF0, {});
  EXPECT_EQ(m.eax, 1u);
  call(0xF0000000, {});
  EXPECT_EQ(m.eax, 3u);
}

TEST_F(Dispatch, TraceArgumentsBetweenTheImageAndTheStackAreText) {
  std::string long_text(100, 'x');
  std::memcpy(m.ptr(0x400000), "abc\xE9", 5);
  std::memcpy(m.ptr(0x6FFFFF00), long_text.c_str(), long_text.size() + 1);
  m.set_u8(0x6FFFFFFF, 0);
  struct Case {
    std::uint32_t value;
    std::string text;
  };
  for (const Case& c : {Case{0x400000, "abc\xC3\xA9"}, Case{0x6FFFFF00, std::string(80, 'x')},
                        Case{0x6FFFFFFF, ""}, Case{0x3FFFFF, "0x3fffff"}, Case{0x70000000, "0x70000000"},
                        Case{0, "0x0"}})
    EXPECT_EQ(cpu::format_trace_argument(m, c.value), c.text) << std::hex << c.value;
}

TEST_F(Dispatch, TraceHookCountsEntriesAndReportsTheErrorWatch) {
  m.watch_mode = 1;
  m.watch_address = 0x401000;
  std::memcpy(m.ptr(0x500000), "bad thing", 10);
  m.push32(5);
  m.push32(4);
  m.push32(3);
  m.push32(0x500000);
  m.push32(0x7);
  m.push32(0x401005);
  ::testing::internal::CaptureStdout();
  cpu::trace_hook(m, 0x401000);
  cpu::trace_hook(m, 0x402000);
  cpu::trace_hook(m, 0x401000);
  const std::string line = "game error from 0x401005: 0x7 | bad thing | 0x3 | 0x4 | 0x5\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + line);
  EXPECT_EQ(m.call_counts[0x401000], 2u);
  EXPECT_EQ(m.call_counts[0x402000], 1u);
}

}  // namespace

namespace {

void sleepy_import(cpu::MachineState& m) {
  sys::sleep_ns(2'000'000);
  m.esp += 4;
}

// The profile's runtime share: calls of each import's host implementation
// are counted and timed only while the function trace is on.
TEST_F(Dispatch, ImportCallsAreTimedWhileFunctionsAreTraced) {
  m.imports.push_back({"kernel32.dll!GetTickCount", &answer<3>});
  m.imports.push_back({"kernel32.dll!Sleep", &sleepy_import});
  call(0xF0000001, {});
  EXPECT_TRUE(m.import_call_times.empty());
  m.trace_functions = true;
  call(0xF0000001, {});
  call(0xF0000001, {});
  call(0xF0000000, {});
  ASSERT_EQ(m.import_call_times.size(), 2u);
  EXPECT_EQ(m.import_call_times[1].calls, 2u);
  EXPECT_GE(m.import_call_times[1].ns, 4'000'000u);
  EXPECT_EQ(m.import_call_times[0].calls, 1u);
}

}  // namespace
