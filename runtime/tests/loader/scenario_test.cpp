// The fatal path end to end, in a child process that stands in for the
// program: exit code, standard output and error, and the files it leaves.
#include <gtest/gtest.h>

#include <regex>

#include "loader/run_log.h"
#include "support/child_process.h"

using test_support::ChildResult;
using test_support::read_file;
using test_support::TempFolder;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

#ifdef RECOMP_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::string kNoCode =
    "no recompiled code at 0x00012345, called from 0x4c1b70: discovery missed it";

ChildResult run_scenario(const TempFolder& folder, const std::vector<std::string>& args, Env env) {
  // Nothing of the test's own environment decides the outcome.
  for (const char* name : {"RECOMP_HEADLESS", "RECOMP_SCRIPT", "APPIMAGE"})
    env.try_emplace(name, std::nullopt);
  env.try_emplace("FAKE_SDL_BOX_OUT", (folder.path() / "box.txt").string());
  return test_support::run_child(LOADER_SCENARIO, args, folder.path(), env);
}

std::string log_path(const TempFolder& folder) { return (folder.path() / "loader_scenario.log").string(); }

// "Zyrander stopped with an error:", an empty line, the location line and
// the message.
void expect_error_text(const std::string& text, const std::string& message) {
  const std::regex form("Zyrander stopped with an error:\n\npanicked at [^\n]+:[0-9]+:[0-9]+:\n" + message);
  EXPECT_TRUE(std::regex_match(text, form)) << text;
}

}  // namespace

TEST(Scenario, CallWithoutTranslatedCodeEndsTheRunWithTheReport) {
  TempFolder folder("scenario-missing");
  const ChildResult r = run_scenario(folder, {"missing-code"}, {{"RECOMP_HEADLESS", "1"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");

  const std::string crash = read_file(folder.path() / "recomp-crash.log");
  expect_error_text(crash, kNoCode);
  EXPECT_NE(crash.find("panicked at runtime/src/cpu/dispatch.cpp:"), std::string::npos) << crash;
  EXPECT_EQ(r.err, crash + "\n\nPlease send this file with your report:\n" + log_path(folder) + "\n");

  const std::string log = read_file(log_path(folder));
  EXPECT_EQ(log.rfind(loader::run_log_first_line("Zyrander", "test") + "\n\n" + crash + "\n\nbacktrace:\n", 0), 0u) << log;
}

TEST(Scenario, DeepGuestRecursionFitsTheGameThread) {
  TempFolder folder("scenario-deep");
  const ChildResult r = run_scenario(folder, {"deep"}, {{"RECOMP_HEADLESS", "1"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "nested 100000 calls, esp restored\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "recomp-crash.log"));
}

TEST(Scenario, FatalErrorInAWorkersJobEndsTheProcess) {
  TempFolder folder("scenario-worker");
  const ChildResult r = run_scenario(folder, {"worker-fatal"}, {{"RECOMP_HEADLESS", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "") << "the game thread went on after a worker died";
  const std::string crash = read_file(folder.path() / "recomp-crash.log");
  expect_error_text(crash, "a worker's job failed");
  EXPECT_EQ(r.err, crash + "\n\nPlease send this file with your report:\n" + log_path(folder) + "\n");
}

// Who gets the message: the box unless the run is unattended. A blank
// RECOMP_SCRIPT leaves it attended.
TEST(Scenario, TheBoxIsShownOnlyWhenAttended) {
  struct Case {
    const char* name;
    Env env;
    bool box;
  } cases[] = {
      {"no script, not headless", {}, true},
      {"blank script", {{"RECOMP_SCRIPT", " \t "}}, true},
      {"script", {{"RECOMP_SCRIPT", "steps.txt"}}, false},
      {"headless, empty value", {{"RECOMP_HEADLESS", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("scenario-box");
    const ChildResult r = run_scenario(folder, {"missing-code", std::string("--sdl=") + FAKE_SDL3_BOX}, c.env);
    EXPECT_EQ(r.exit_code, 1);
    const std::string message = read_file(folder.path() / "recomp-crash.log") +
                                "\n\nPlease send this file with your report:\n" + log_path(folder);
    expect_error_text(read_file(folder.path() / "recomp-crash.log"), kNoCode);
    // The box's own print and the unattended print say the same.
    EXPECT_EQ(r.err, message + "\n");
    const auto box = folder.path() / "box.txt";
    if (c.box)
      EXPECT_EQ(read_file(box), "flags=0x10\ntitle=Zyrander\nwindow=none\ntext=" + message);
    else
      EXPECT_FALSE(std::filesystem::exists(box));
  }
}

TEST(Scenario, ErrorBoxDropsNulsItCannotPass) {
  TempFolder folder("scenario-nul");
  const ChildResult r = run_scenario(folder, {"error-box", std::string("--sdl=") + FAKE_SDL3_BOX}, {});
  EXPECT_EQ(r.exit_code, 0);
  using namespace std::string_literals;
  EXPECT_EQ(r.err, "first line\nsecond\0 line\n"s);
  EXPECT_EQ(read_file(folder.path() / "box.txt"), "flags=0x10\ntitle=Zyrander\nwindow=none\ntext=first line\nsecond line");
}

// The box itself fails fatally while the report is being made: the report
// is not lost and the process still ends with 1, without looping.
TEST(Scenario, Sdl3WithoutTheBoxFunctionStillLeavesTheReport) {
  TempFolder folder("scenario-nobox");
  const ChildResult r = run_scenario(folder, {"missing-code", std::string("--sdl=") + FAKE_SDL3_NOBOX}, {});
  EXPECT_EQ(r.exit_code, 1);
  const std::string crash = read_file(folder.path() / "recomp-crash.log");
  expect_error_text(crash, kNoCode);
  EXPECT_EQ(r.err.find(crash + "\n\nPlease send this file with your report:\n" + log_path(folder) + "\n"), 0u)
      << r.err;
  const std::string log = read_file(log_path(folder));
  EXPECT_NE(log.find(kNoCode), std::string::npos);
}

TEST(Scenario, WithoutARunLogTheMessageNamesNoFile) {
  TempFolder folder("scenario-nolog");
  const ChildResult r = run_scenario(folder, {"missing-code", "--no-log"}, {{"RECOMP_HEADLESS", "1"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, read_file(folder.path() / "recomp-crash.log") + "\n");
  EXPECT_FALSE(std::filesystem::exists(log_path(folder)));
}

// A fault in host code ends like any fatal error: the report with the
// faulting thread's backtrace, the crash file, exit code 1.
TEST(Scenario, HostFaultsEndWithTheReport) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers take these faults for themselves";
  struct Case {
    const char* scenario;
    std::string message;  // POSIX or Windows
    const char* function;  // named in the backtrace
  } cases[] = {
      {"write-unmapped",
       R"(the program touched memory it has no access to, at 0x10 \((SIGSEGV|EXCEPTION_ACCESS_VIOLATION)\))",
       "fault_scenario_write_unmapped"},
      {"divide-by-zero", R"(the program divided an integer by zero \((SIGFPE|EXCEPTION_INT_DIVIDE_BY_ZERO)\))",
       "fault_scenario_divide_by_zero"},
      {"illegal-instruction",
       R"(the program ran an instruction the processor can't run \((SIGILL|EXCEPTION_ILLEGAL_INSTRUCTION)\))",
       "fault_scenario_illegal_instruction"},
#ifndef _WIN32
      // Wine leaves a thread that overflowed its stack no room for any
      // handler (Windows keeps back what the thread asked for).
      {"overflow-stack", R"(the program touched memory it has no access to, at 0x[0-9a-f]+ \(SIGSEGV\))",
       "fault_scenario_recurse"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    TempFolder folder("scenario-fault");
    const ChildResult r = run_scenario(folder, {c.scenario}, {{"RECOMP_HEADLESS", "1"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    const std::string crash = read_file(folder.path() / "recomp-crash.log");
    // The faulting instruction stands where a fatal error's source location is.
    EXPECT_TRUE(std::regex_match(
        crash, std::regex("Zyrander stopped with an error:\n\npanicked at 0x[0-9a-f]+:\n" + c.message)))
        << crash;
    EXPECT_EQ(r.err, crash + "\n\nPlease send this file with your report:\n" + log_path(folder) + "\n");
    const std::string log = read_file(log_path(folder));
    const std::string head = loader::run_log_first_line("Zyrander", "test") + "\n\n" + crash + "\n\nbacktrace:\n";
    ASSERT_EQ(log.rfind(head, 0), 0u) << log;
    EXPECT_NE(log.find(c.function, head.size()), std::string::npos) << "the backtrace misses the fault\n" << log;
  }
}

// The report itself faults: the process ends with 1 at once, having
// started the report only once.
TEST(Scenario, AFaultWhileReportingAFaultEndsTheProcess) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers take these faults for themselves";
  TempFolder folder("scenario-fault-twice");
  const ChildResult r = run_scenario(folder, {"fault-in-report"}, {{"RECOMP_HEADLESS", "1"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "reporting: the program touched memory it has no access to, at 0x10 "
#ifdef _WIN32
            "(EXCEPTION_ACCESS_VIOLATION)\n"
#else
            "(SIGSEGV)\n"
#endif
  );
}
