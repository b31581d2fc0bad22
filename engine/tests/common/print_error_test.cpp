// Printing, print capture and the error routine.
#include "engine/common/core.h"
#include "engine_core_fixture.h"
#include "shared/crt/escape.h"
#include "shared/crt/strings.h"

namespace engine::core_testing {

// A flush routine in guest code: records the text it was handed.
namespace capture_doubles {
std::vector<std::string>* flushed = nullptr;
GUEST_CDECL(0x7fd00000, capture_flush, void, (Ptr buffer)) { flushed->push_back(crt::read_text(m, buffer)); }
}  // namespace capture_doubles

namespace {

using capture_doubles::flushed;
using capture_doubles::guest_0x7fd00000;

class PrintError : public CoreFixture {
 protected:
  PrintError() {
    start_core();
    for (const auto& [global, name] : {std::pair{kCvarServerOnly, "dedicated"}, {kCvarLog, "logfile"},
                                       {kCvarDeveloper, "developer"}, {kCvarErrorsFatal, "errorsfatal"},
                                       {kCvarClientRunning, "cl_running"}})
      m.set_u32(global, declare(name, "0", 0));
  }
  void print(const std::string& message) { invoke(engine_print_entry, text("%s"), text(message)); }
  void set_integer(Address global, i32 value) { set(m, m.u32(global), CvarRecord::integer, value); }

  // Com_Error at `time`; returns how it ended: "escape" back to the main
  // loop, or the fatal message.
  std::string error(i32 code, const std::string& message, i32 time) {
    world.now_ms = time;
    std::string how = "returned";
    try {
      crt::with_jump_record(m, kEngineErrorEscapeRecord, 0, [&] {
        invoke(com_error_entry, code, text("%s"), text(message));
      });
      how = "escape";
    } catch (const ProgramEnded& e) {
      how = e.message;
    }
    return how;
  }
};

TEST_F(PrintError, APrintReachesTheConsolesAndTheLog) {
  print("\x07" "bell");
  EXPECT_EQ(world.ui_console, "\x07" "bell");
  EXPECT_EQ(world.console, "bell");

  set_integer(kCvarServerOnly, 1);
  print("server");
  EXPECT_EQ(world.ui_console, "\x07" "bell") << "server-only prints skip the client console";
  EXPECT_EQ(world.console, "bellserver");

  set_integer(kCvarLog, 2);
  print("logged");
  ASSERT_NE(m.i32(kEngineLogFile), 0);
  const std::string log = world.files["console.log"];
  EXPECT_EQ(log.rfind("log opened on ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 6), "logged");
  EXPECT_EQ(world.unbuffered, std::vector<i32>{m.i32(kEngineLogFile)});

  invoke(engine_close_log_and_journal);
  EXPECT_EQ(m.i32(kEngineLogFile), 0);
  invoke(engine_close_log_and_journal);  // nothing left to close
}

TEST_F(PrintError, TheLogWaitsForTheFileSystemAndSurvivesACreationFailure) {
  set_integer(kCvarLog, 1);
  world.files_up = false;
  print("early");
  EXPECT_EQ(world.files["console.log"].find("early"), std::string::npos);
  invoke(engine_close_log_and_journal);

  world.refuse_create = true;
  print("unlogged");
  EXPECT_EQ(m.i32(kEngineLogFile), 0);
  EXPECT_NE(world.console.find("unlogged"), std::string::npos);
}

TEST_F(PrintError, DeveloperPrintsOnlyInDeveloperMode) {
  invoke(engine_print_developer_entry, text("%s"), text("dev"));
  invoke(engine_print_debugger, text("%s"), text("dbg"));
  EXPECT_EQ(world.console, "");
  EXPECT_EQ(world.debugger, "");
  set_integer(kCvarDeveloper, 1);
  invoke(engine_print_developer_entry, text("%s"), text("dev"));
  invoke(engine_print_debugger, text("%s"), text("dbg"));
  EXPECT_EQ(world.console, "dev");
  EXPECT_EQ(world.debugger, "dbg");
}

TEST_F(PrintError, LongPrintsStayInsideTheirBuffers) {
  print(std::string(5000, 'p'));
  EXPECT_EQ(world.console.size(), 4099u);
  set_integer(kCvarDeveloper, 1);
  world.console.clear();
  invoke(engine_print_developer_entry, text("%s"), text(std::string(5000, 'd')));
  EXPECT_EQ(world.console.size(), 4095u);
}


TEST_F(PrintError, CaptureCollectsAndFlushesWhenFull) {
  std::vector<std::string> flushes;
  flushed = &flushes;
  m.dispatch_map.insert(0x7fd00000, guest_0x7fd00000);
  const Ptr buffer = scratch(32);
  m.set_u8(buffer + 16, '#');

  invoke(engine_print_capture_begin, buffer, 0, Ptr{0x7fd00000});
  print("not captured");
  EXPECT_EQ(world.console, "not captured");

  invoke(engine_print_capture_begin, buffer, 16, Ptr{0x7fd00000});
  print("0123456789");
  print("abcdefghij");
  EXPECT_EQ(flushes, std::vector<std::string>{"0123456789"});
  EXPECT_EQ(text_at(buffer), "abcdefghij");
  print(std::string(40, 'x'));
  EXPECT_EQ(text_at(buffer), std::string(15, 'x')) << "a text longer than the capture is cut";
  EXPECT_EQ(m.u8(buffer + 16), '#');
  invoke(engine_print_capture_end);
  EXPECT_EQ(flushes.back(), std::string(15, 'x'));
  EXPECT_EQ(world.console, "not captured");

  invoke(engine_print_capture_end);  // no capture: nothing
  EXPECT_EQ(flushes.size(), 3u);
  flushed = nullptr;
}

TEST_F(PrintError, ErrorCodesShutDownWhatTheyAskFor) {
  struct Case {
    i32 code;
    bool client_running;
    std::vector<std::string> calls;
    bool fatal;
  } cases[] = {
      {2, false, {"client_leave_to_menu", "client_release_game", "client_ui_startup"}, false},
      {1, false, {"server_stop Server stopped: boom", "client_leave_to_menu", "client_release_game", "client_ui_startup"}, false},
      {3, true, {"server_stop The server disconnected.\n", "client_leave_server", "client_release_game", "client_ui_startup", "client_run_fixed_command"}, false},
      {3, false, {"server_stop The server disconnected.\n"}, false},
      {0, false, {"client_teardown", "server_stop Server fatal crashed: boom"}, true},
      {7, false, {"client_teardown", "server_stop Server fatal crashed: boom"}, true},
  };
  i32 time = 10000;
  for (const Case& c : cases) {
    world.calls.clear();
    set_integer(kCvarClientRunning, c.client_running ? 1 : 0);
    m.set_i32(kEngineErrorActive, 0);
    const std::string how = error(c.code, "boom", time += 1000);
    EXPECT_EQ(how, c.fatal ? "boom" : "escape") << c.code;
    EXPECT_EQ(world.calls, c.calls) << c.code;
    EXPECT_EQ(m.i32(kEngineErrorActive), c.fatal ? 1 : 0) << c.code;
    EXPECT_EQ(text_at(kEngineErrorMessage), "boom");
  }
  EXPECT_EQ(world.checksums_set.size(), std::size(cases));
}

TEST_F(PrintError, QuickErrorsBecomeFatalFromTheFifthOfARun) {
  struct Case {
    std::vector<i32> times;
    std::vector<bool> fatal;
  } cases[] = {
      {{0, 50, 100, 150, 200}, {false, false, false, false, true}},
      {{0, 50, 200, 250, 300}, {false, false, false, false, false}},
      {{0, -50, -40, -30, -20}, {false, false, false, false, true}},  // a clock that went back counts as quick
  };
  for (const Case& c : cases) {
    m.set_i32(kEngineErrorBurst, 0);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      m.set_i32(kEngineErrorActive, 0);
      const std::string how = error(2, "quick", 500000 + c.times[i]);
      EXPECT_EQ(how != "escape", c.fatal[i]) << "call " << i;
    }
    world.now_ms = 0;
    m.set_i32(kEngineErrorTime, -1000000);
  }
}

TEST_F(PrintError, ErrorsFatalAndRecursiveErrors) {
  set_integer(kCvarErrorsFatal, 1);
  EXPECT_EQ(error(2, "quiet", 100000), "quiet");
  set_integer(kCvarErrorsFatal, 0);
  m.set_i32(kEngineErrorActive, 1);
  EXPECT_EQ(error(1, "second", 200000), text_at(com_error_recursive_format()).replace(
                                            text_at(com_error_recursive_format()).find("%s"), 2, "quiet"));
}

TEST_F(PrintError, AnErrorDropsAnActiveCapture) {
  const Ptr buffer = scratch(64);
  invoke(engine_print_capture_begin, buffer, 64, Ptr{0x7fd00000});
  error(2, "drop", 300000);
  EXPECT_EQ(m.u32(kPrintCaptureBuffer), 0u);
  print("after");
  EXPECT_EQ(world.console, "after");
}

}  // namespace
}  // namespace engine::core_testing
