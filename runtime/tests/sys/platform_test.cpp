#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sys/platform.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

// Run as a child of the exit tests, the program ends at once with the code
// it is given, before any test runs.
constexpr const char* kExitCodeVariable = "RECOMP_TEST_EXIT_CODE";
[[maybe_unused]] const bool exit_child = [] {
  auto code = sys::environment(kExitCodeVariable);
  if (code && !code->empty()) {
    // Left in the stream's buffer: exit_process must flush it.
    std::fputs("child flushed", stdout);
    sys::exit_process(static_cast<std::uint32_t>(std::stoul(*code)));
  }
  return false;
}();

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs this test program again as the exit child, its output going to
// `output`; returns the exit status the parent sees.
std::uint32_t run_exit_child(std::uint32_t code, const std::filesystem::path& output) {
  const auto program = sys::running_program_path();
  EXPECT_TRUE(program.has_value());
  sys::set_environment(kExitCodeVariable, std::to_string(code));
  std::string command = quoted(*program) + " --gtest_filter=-* > " + quoted(output.string());
#ifdef _WIN32
  // The command interpreter drops the outer pair of quotes.
  command = "\"" + command + "\"";
#endif
  std::fflush(nullptr);
  const int status = std::system(command.c_str());
  sys::set_environment(kExitCodeVariable, "");
#ifdef _WIN32
  return static_cast<std::uint32_t>(status);
#else
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  return static_cast<std::uint32_t>(WEXITSTATUS(status));
#endif
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(PlatformProcess, ExitKeepsItsCodeAndFlushesOutput) {
  struct Case {
    std::uint32_t code;
    std::uint32_t seen;  // by the parent
  };
#ifdef _WIN32
  // Windows keeps all 32 bits of the status.
  const Case cases[] = {{3, 3}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x12345678, 0x12345678}};
#else
  // POSIX passes on the low 8 bits only.
  const Case cases[] = {{3, 3}, {0xFFFFFFFF, 0xFF}, {0x12345678, 0x78}};
#endif
  const auto output = std::filesystem::temp_directory_path() /
                      ("recomp-exit-child-" + std::to_string(sys::monotonic_ns()) + ".txt");
  for (const Case& c : cases) {
    EXPECT_EQ(run_exit_child(c.code, output), c.seen) << "code " << c.code;
    EXPECT_EQ(read_file(output), "child flushed") << "code " << c.code;
  }
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
}

TEST(PlatformProcess, EnvironmentRoundTripsUtf8) {
  const char* name = "RECOMP_TEST_PLATFORM_VARIABLE";
  EXPECT_FALSE(sys::environment("RECOMP_TEST_NEVER_SET_ANYWHERE").has_value());
  for (std::string value : {std::string("plain"), std::string("gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93"),
                            std::string(3000, 'x')}) {
    sys::set_environment(name, value);
    auto read = sys::environment(name);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, value);
  }
  // Also visible to the C library (and to child processes), which on
  // Windows speaks the ANSI code page: plain text only.
  sys::set_environment(name, "plain");
  const char* c_view = std::getenv(name);
  ASSERT_NE(c_view, nullptr);
  EXPECT_STREQ(c_view, "plain");
}

TEST(PlatformProcess, ProgramPathAndCurrentDirectory) {
  auto program = sys::running_program_path();
  ASSERT_TRUE(program.has_value());
  const std::filesystem::path path = std::filesystem::u8path(*program);
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << *program;
  EXPECT_EQ(path.stem().string(), "test_sys");

  const std::filesystem::path here = std::filesystem::u8path(sys::current_directory());
  EXPECT_TRUE(std::filesystem::equivalent(here, std::filesystem::current_path()))
      << sys::current_directory();
}

TEST(PlatformClock, SleepWaitsAtLeastItsTime) {
  for (std::uint64_t ns : {0ull, 200000ull, 3000000ull}) {
    const std::uint64_t before = sys::monotonic_ns();
    sys::sleep_ns(ns);
    const std::uint64_t after = sys::monotonic_ns();
    ASSERT_GE(after, before);
    EXPECT_GE(after - before, ns);
  }
}

TEST(PlatformLibrary, OpensSystemLibrariesAndFindsSymbols) {
#ifdef _WIN32
  const char* library_name = "kernel32.dll";
  const char* symbol_name = "GetTickCount";
#else
  const char* library_name = "libc.so.6";
  const char* symbol_name = "strlen";
#endif
  sys::LibraryHandle library = sys::open_library(library_name);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(sys::library_symbol(library, symbol_name), nullptr);
  EXPECT_EQ(sys::library_symbol(library, "recomp_no_such_function"), nullptr);
  EXPECT_EQ(sys::open_library("recomp-no-such-library.dll"), nullptr);
  EXPECT_EQ(sys::library_symbol(nullptr, symbol_name), nullptr);
}

namespace {

// Deep enough to overflow any default thread stack (1 MiB on Windows,
// 8 MiB on Linux), well inside 512 MiB.
[[gnu::noinline]] std::uint64_t recurse(std::uint32_t depth) {
  volatile std::uint8_t frame[1024];
  frame[0] = static_cast<std::uint8_t>(depth);
  frame[sizeof frame - 1] = static_cast<std::uint8_t>(depth >> 8);
  if (depth == 0) return 0;
  return recurse(depth - 1) + frame[0] + frame[sizeof frame - 1];
}

}  // namespace

TEST(PlatformThread, LargeStackTakesDeepRecursion) {
  constexpr std::uint32_t kDepth = 200000;  // about 220 MiB of frames
  std::uint64_t sum = 0;
  std::string error;
  auto thread = sys::start_thread(0x20000000, [&sum] { sum = recurse(kDepth); }, &error);
  ASSERT_TRUE(thread.has_value()) << error;
  sys::join_thread(*thread);
  std::uint64_t expected = 0;
  for (std::uint32_t d = 1; d <= kDepth; ++d) expected += (d & 0xFF) + ((d >> 8) & 0xFF);
  EXPECT_EQ(sum, expected);
}

TEST(PlatformThread, ImpossibleStackReportsTheSystemError) {
  std::string error;
  bool ran = false;
  auto thread = sys::start_thread(std::size_t{1} << 62, [&ran] { ran = true; }, &error);
  EXPECT_FALSE(thread.has_value());
  EXPECT_FALSE(error.empty());
  if (thread) sys::join_thread(*thread);
  EXPECT_FALSE(ran);
}

// Named and kept out of line so that the backtrace has a frame to name.
[[gnu::noinline]] std::string recomp_backtrace_probe_frame() {
  std::string text = sys::backtrace_text();
  // Work after the call keeps it from becoming a tail call.
  text += "";
  static volatile int calls = 0;
  calls = calls + 1;
  return text;
}

TEST(PlatformDiagnostics, BacktraceNamesTheCallingFunction) {
  const std::string text = recomp_backtrace_probe_frame();
  EXPECT_NE(text.find("recomp_backtrace_probe_frame"), std::string::npos) << text;
  // One frame a line.
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 3) << text;
}
