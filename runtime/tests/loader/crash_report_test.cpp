#include <gtest/gtest.h>

#include "loader/crash_report.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "support/child_process.h"
#include "sys/platform.h"
#include "sys/sdl_library.h"

using test_support::read_file;
using test_support::TempFolder;

namespace {

// Runs in a temporary current folder, unattended so that nothing here
// waits on a box.
class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::set_environment("RECOMP_HEADLESS", "1");
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  TempFolder folder_{"crash-report"};
  std::filesystem::path saved_;
};

}  // namespace

TEST_F(CrashReport, FileLogAndStandardErrorEachGetTheirPart) {
  // The log's path is named in UTF-8 whatever the system's code page.
  const std::filesystem::path logs = folder_.path() / loader::path_from_text("l\xc3\xb6gs");
  std::filesystem::create_directories(logs);
  loader::open_run_log_in(loader::run_log(), "Zyrander", "1.0", {logs}, "recomp");
  const std::string description = "panicked at src/x.cpp:12:5:\nthe runtime doesn't have kernel32.dll!Beep yet";
  const std::string error_text = "Zyrander stopped with an error:\n\n" + description;

  ::testing::internal::CaptureStderr();
  loader::write_crash_report("Zyrander", description);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(read_file("recomp-crash.log"), error_text);
  EXPECT_EQ(err, error_text + "\n\nPlease send this file with your report:\n" +
                     loader::path_text(logs / "recomp.log") + "\n");
  const std::string log = read_file(logs / "recomp.log");
  const std::string head = loader::run_log_first_line("Zyrander", "1.0") + "\n\n" + error_text + "\n\nbacktrace:\n";
  ASSERT_EQ(log.substr(0, head.size()), head);
  EXPECT_GT(log.size(), head.size() + 1) << "no backtrace frames";
  EXPECT_EQ(log.back(), '\n');
}

TEST_F(CrashReport, ACrashFileOfAnEarlierErrorIsReplaced) {
  {
    std::ofstream old("recomp-crash.log");
    old << std::string(500, 'x');
  }
  ::testing::internal::CaptureStderr();
  loader::write_crash_report("Zyrander", "panicked at a:1:1:\nshort");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file("recomp-crash.log"), "Zyrander stopped with an error:\n\npanicked at a:1:1:\nshort");
}

TEST_F(CrashReport, ErrorBoxWithoutSdl3OnlyPrints) {
  if (sys::sdl_library()) GTEST_SKIP() << "SDL3 is installed here; a real box would open";
  ::testing::internal::CaptureStderr();
  loader::show_error_box("Zyrander", "no game folder");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no game folder\n");
}
