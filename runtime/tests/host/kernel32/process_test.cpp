// Process strings, version records, TLS, synchronisation, the last error,
// debug output and the end of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel32_fixture.h"
#include "support/child_process.h"
#include "sys/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace host {
namespace {

using testing::fatal_message;

void unset_variable(const char* name) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, nullptr);
#else
  unsetenv(name);
#endif
}

class Process : public testing::Kernel32 {
 protected:
  Process() {
    unset_variable("RECOMP_COMMAND");
    host_state->command_text = "zyra2.exe +set r_mode -1";
  }
  ~Process() override { unset_variable("RECOMP_COMMAND"); }

  std::string narrow_at(std::uint32_t at) {
    std::string out;
    while (m.u8(at) != 0) out += static_cast<char>(m.u8(at++));
    return out;
  }
  std::vector<std::uint16_t> wide_at(std::uint32_t at) {
    std::vector<std::uint16_t> out;
    for (; m.u16(at) != 0; at += 2) out.push_back(m.u16(at));
    return out;
  }
};

// --- command line and environment --------------------------------------------------

TEST_F(Process, TheCommandLineIsTheRunsText) {
  const std::uint32_t a = api("GetCommandLineA", {});
  EXPECT_EQ(narrow_at(a), "zyra2.exe +set r_mode -1");
  const std::uint32_t w = api("GetCommandLineW", {});
  const std::string text = "zyra2.exe +set r_mode -1";
  EXPECT_EQ(wide_at(w), std::vector<std::uint16_t>(text.begin(), text.end()));
  EXPECT_EQ(api("GetCommandLineA", {}), a) << "made once";
}

TEST_F(Process, RecompCommandReplacesTheCommandLine) {
  struct Case {
    std::string value;  // UTF-8
    std::vector<std::uint8_t> narrow;
    std::vector<std::uint16_t> wide;
  };
  const Case cases[] = {
      {"-x 1", {'-', 'x', ' ', '1'}, {'-', 'x', ' ', '1'}},
      {"", {}, {}},  // set but empty: an empty command line, not the run's
      {"caf\xc3\xa9", {'c', 'a', 'f', 0xE9}, {'c', 'a', 'f', 0xE9}},
      // Beyond Latin-1: the low 8 (narrow) or 16 (wide) bits of each
      // character, even where that makes an early 0.
      {"\xe2\x82\xac\xf0\x9f\x98\x80", {0xAC, 0x00}, {0x20AC, 0xF600}},
  };
  for (const Case& c : cases) {
    sys::set_environment("RECOMP_COMMAND", c.value);
    host_state->command_line_a = 0;  // as in a fresh run
    const std::uint32_t a = api("GetCommandLineA", {});
    const std::uint32_t w = api("GetCommandLineW", {});
    // Room for the UTF-8 bytes, and a unit each.
    const auto length = static_cast<std::uint32_t>(c.value.size());
    EXPECT_EQ(m.u32(a - 12), length + 1) << c.value;
    EXPECT_EQ(m.u32(w - 12), 2 * length + 2) << c.value;
    std::vector<std::uint8_t> narrow = c.narrow;
    narrow.push_back(0);
    EXPECT_EQ(bytes_at(a, static_cast<std::uint32_t>(narrow.size())), narrow) << c.value;
    std::vector<std::uint16_t> wide = c.wide;
    wide.push_back(0);
    EXPECT_EQ(units_at(w, static_cast<std::uint32_t>(wide.size())), wide) << c.value;
  }
}

#ifndef _WIN32
TEST_F(Process, ACommandThatIsNoUnicodeIsIgnored) {
  sys::set_environment("RECOMP_COMMAND", "caf\xe9");
  EXPECT_EQ(narrow_at(api("GetCommandLineA", {})), "zyra2.exe +set r_mode -1");
}
#endif

TEST_F(Process, TheEnvironmentIsOneEmptyBlockMadeWithTheCommandLine) {
  const std::uint32_t block = api("GetEnvironmentStrings", {});
  const std::uint32_t heap_after = host_state->heap_next;
  EXPECT_EQ(api("GetEnvironmentStringsW", {}), block);
  EXPECT_EQ(m.u32(block), 0u);
  const std::uint32_t command = api("GetCommandLineA", {});
  EXPECT_EQ(narrow_at(command), "zyra2.exe +set r_mode -1");
  EXPECT_EQ(host_state->heap_next, heap_after) << "the second call allocates nothing";

  EXPECT_EQ(api("SetEnvironmentVariableA", {text("HOME"), text("x")}), 1u);
  EXPECT_EQ(api("GetEnvironmentStrings", {}), block);
  EXPECT_EQ(m.u32(block), 0u);
  EXPECT_EQ(api("FreeEnvironmentStringsA", {block}), 1u);
  EXPECT_EQ(api("GetEnvironmentStrings", {}), block) << "the block stays";
}

// --- records ---------------------------------------------------------------------------

TEST_F(Process, StartupInfoIs68BytesWithOnlyItsSize) {
  const std::uint32_t record = scratch(80);
  fill(record, 80, 0xCC);
  EXPECT_EQ(api("GetStartupInfoA", {record}), 0u);
  EXPECT_EQ(m.u32(record), 68u);
  EXPECT_EQ(bytes_at(record + 4, 64), std::vector<std::uint8_t>(64, 0));
  EXPECT_EQ(m.u8(record + 68), 0xCC) << "nothing past the record";
}

TEST_F(Process, VersionIsWindows98) {
  const std::uint32_t record = scratch(148);
  fill(record, 148, 0xCC);
  m.set_u32(record, 0);  // a size field the guest forgot
  EXPECT_EQ(api("GetVersionExA", {record}), 1u);
  EXPECT_EQ(m.u32(record), 0u) << "the size field is neither checked nor written";
  EXPECT_EQ(m.u32(record + 4), 4u);
  EXPECT_EQ(m.u32(record + 8), 10u);
  EXPECT_EQ(m.u32(record + 12), 1998u);
  EXPECT_EQ(m.u32(record + 16), 1u);
  EXPECT_EQ(m.u8(record + 20), 0);
  EXPECT_EQ(api("GetVersion", {}), 0xC0000A04u);
}

// --- TLS ---------------------------------------------------------------------------------

TEST_F(Process, TlsIndexesCountUpAndAreNeverReused) {
  EXPECT_EQ(api("TlsAlloc", {}), 0u);
  EXPECT_EQ(api("TlsAlloc", {}), 1u);
  EXPECT_EQ(api("TlsFree", {0}), 1u);
  EXPECT_EQ(api("TlsAlloc", {}), 2u);

  api("SetLastError", {5});
  EXPECT_EQ(api("TlsGetValue", {2}), 0u) << "a fresh slot holds 0";
  EXPECT_EQ(api("GetLastError", {}), 0u);
  EXPECT_EQ(api("TlsSetValue", {1, 0xDEADBEEF}), 1u);
  EXPECT_EQ(api("TlsGetValue", {1}), 0xDEADBEEFu);
  EXPECT_EQ(api("TlsGetValue", {0}), 0u) << "a freed slot stays";
}

TEST_F(Process, ATlsIndexNeverHandedOutStopsTheRun) {
  api("TlsAlloc", {});
  api("TlsAlloc", {});
  const std::string get = fatal_message([&] { api("TlsGetValue", {2}); });
  EXPECT_NE(get.find("TlsGetValue"), std::string::npos) << get;
  EXPECT_NE(get.find(" 2"), std::string::npos) << get;
  EXPECT_NE(get.find("only 2 slots"), std::string::npos) << get;
  const std::string set = fatal_message([&] { api("TlsSetValue", {0xFFFFFFFF, 1}); });
  EXPECT_NE(set.find("4294967295"), std::string::npos) << set;
}

// --- synchronisation ------------------------------------------------------------------------

TEST_F(Process, EventsAndMutexesTakeHandlesFromTheSharedCounter) {
  const std::uint32_t event = api("CreateEventA", {0, 1, 0, 0});
  EXPECT_EQ(event, 0x104u);
  api("SetLastError", {183});  // ERROR_ALREADY_EXISTS
  const std::uint32_t mutex = api("CreateMutexA", {0, 1, text("Zyrander")});
  EXPECT_EQ(mutex, event + 4);
  EXPECT_EQ(api("GetLastError", {}), 0u) << "the game is always the only copy";
  EXPECT_EQ(api("WaitForSingleObject", {mutex, 0xFFFFFFFF}), 0u);
}

TEST_F(Process, InterlockedFunctionsWrapAround) {
  struct Case {
    const char* function;
    std::uint32_t before, after;
  };
  const Case cases[] = {
      {"InterlockedDecrement", 0, 0xFFFFFFFF},
      {"InterlockedDecrement", 0x80000000, 0x7FFFFFFF},
      {"InterlockedIncrement", 0x7FFFFFFF, 0x80000000},
      {"InterlockedIncrement", 0xFFFFFFFF, 0},
  };
  const std::uint32_t word = scratch(4);
  for (const Case& c : cases) {
    m.set_u32(word, c.before);
    EXPECT_EQ(api(c.function, {word}), c.after) << c.function << " " << c.before;
    EXPECT_EQ(m.u32(word), c.after);
  }
}

// --- small functions ----------------------------------------------------------------------------

TEST(MulDiv, RoundsAndTruncatesIn64Bits) {
  struct Case {
    std::int32_t a, b, c;
    std::uint32_t result;
  };
  const Case cases[] = {
      {10, 3, 4, 8},
      {-10, 3, 4, 0xFFFFFFF9u},  // -7
      {5, 7, 0, 0xFFFFFFFFu},
      {0x40000000, 4, 2, 0x80000000u},
      {10, 3, -4, 0xFFFFFFF9u},               // (30 - 2) / -4
      {INT32_MIN, INT32_MIN, 1, 0},           // 2^62: no overflow on the way
      {INT32_MIN, -1, 1, 0x80000000u},        // the low 32 bits of 2^31
      {7, 1, 2, 4},                           // half rounds up
  };
  for (const Case& c : cases) EXPECT_EQ(mul_div(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

TEST_F(Process, MulDivAsTheGuestCallsIt) {
  EXPECT_EQ(api("MulDiv", {static_cast<std::uint32_t>(-10), 3, 4}), 0xFFFFFFF9u);
}

TEST_F(Process, LastErrorIsWhatWasSet) {
  EXPECT_EQ(api("GetLastError", {}), 0u);
  EXPECT_EQ(api("SetLastError", {0x12345678}), 0u);
  EXPECT_EQ(api("GetLastError", {}), 0x12345678u);
  api("GetCurrentProcess", {});
  api("SetPriorityClass", {0xFFFFFFFF, 0x80});
  EXPECT_EQ(api("GetLastError", {}), 0x12345678u) << "fixed answers leave it alone";
}

TEST_F(Process, DebugOutputIsPrintedOnlyWhileTracingImports) {
  const std::uint32_t message = text("level loaded \t\r\n");
  ::testing::internal::CaptureStdout();
  api("OutputDebugStringA", {message});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  m.trace_imports = true;
  m.import_filter = "OutputDebugString";  // the import's own trace line, then the text
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(api("OutputDebugStringA", {message}), 0u);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n  debug: level loaded\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("  debug: level loaded\n")) << out;
}

// --- the end of the run ---------------------------------------------------------------------------

TEST(ProcessEnd, PrintsTheCodeAndEndsTheProcessWithIt) {
  struct Case {
    const char* function;
    std::uint32_t code;
    std::string line;
  };
  // ExitProcess runs the host's exit step (the C runtime's flush) first;
  // TerminateProcess ends at once.
  const Case cases[] = {
      {"ExitProcess", 3, "before exit\nthe game exited with code 3"},
      {"ExitProcess", 0, "before exit\nthe game exited with code 0"},
      {"ExitProcess", 0x12345, "before exit\nthe game exited with code 74565"},
      {"TerminateProcess", 0xFFFFFFFF, "the game ended itself with code 4294967295"},
  };
  test_support::TempFolder folder("recomp-exit-test");
  for (const Case& c : cases) {
    const test_support::ChildResult result =
        test_support::run_child(KERNEL32_EXIT_CHILD, {c.function, std::to_string(c.code)}, folder.path(), {});
    EXPECT_EQ(result.out, "before the end\n" + c.line + "\n") << c.function << " " << result.err;
#ifdef _WIN32
    EXPECT_EQ(static_cast<std::uint32_t>(result.exit_code), c.code) << c.function;
#else
    // Only the low 8 bits reach the parent here.
    EXPECT_EQ(static_cast<std::uint32_t>(result.exit_code), c.code & 0xFF) << c.function;
#endif
  }
}

}  // namespace
}  // namespace host
