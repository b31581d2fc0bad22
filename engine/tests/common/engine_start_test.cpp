// The engine's start-up, frames and error escape over fakes of the
// subsystems around the core.
#include <algorithm>

#include "engine/common/core.h"
#include "engine/memory/tagged_memory.h"
#include "engine_core_fixture.h"
#include "shared/crt/escape.h"

namespace engine::core_testing {
namespace {

class EngineStart : public CoreFixture {
 protected:
  // The frame-rate cap waits by pumping events: the clock must move on.
  EngineStart() { world.clock_step = 1; }
  void start(const std::string& command_line) { invoke(engine_init, text(command_line)); }
  bool called_starting(const std::string& what) const {
    for (const std::string& c : world.calls)
      if (c.rfind(what, 0) == 0) return true;
    return false;
  }
  bool called(const std::string& what) const {
    return std::find(world.calls.begin(), world.calls.end(), what) != world.calls.end();
  }
  i32 frames() const { return m.i32(kEngineFrameNumber); }
};

TEST_F(EngineStart, RunsAConfigurationFramesAWriteBackAndAnErrorInsideAFrame) {
  world.files["default.cfg"] =
      "seta color red // a persistent setting\n"
      "alias greet \"echo hello; set greeted yes\"\n"
      "exec second\n"
      "set afterexec 1\n";
  world.files["second.cfg"] = "set fromsecond 2; greet\n";
  world.files["player.cfg"] = "set fromplayer 3\n";
  start("+set cfgname player.cfg +set early 1 +echo started");

  EXPECT_EQ(m.i32(kEngineInitDone), 1);
  EXPECT_NE(world.console.find("--- engine started ---"), std::string::npos) << world.console;
  for (const char* step : {"keys_register_commands", "vfs_init", "sys_startup", "server_init", "client_startup"})
    EXPECT_TRUE(called(step)) << step;
  EXPECT_EQ(world.registry["1:cfgname"], "player.cfg");
  EXPECT_EQ(variable_text("color"), "red");
  EXPECT_EQ(variable_text("fromsecond"), "2");
  EXPECT_EQ(variable_text("greeted"), "yes");  // the macro ran inside the executed file
  EXPECT_EQ(variable_text("afterexec"), "1");  // the rest of the file after the inner exec
  EXPECT_EQ(variable_text("fromplayer"), "3");
  EXPECT_EQ(variable_text("early"), "1");
  EXPECT_EQ(world.console.find("started \n"), std::string::npos)
      << "the start-up line's echo runs in the first frame, not during start-up";

  // Start-up sets don't count as changes: the first frame writes nothing.
  world.now_ms += 20;
  invoke(engine_frame);
  EXPECT_EQ(frames(), 1);
  EXPECT_EQ(world.files["player.cfg"], "set fromplayer 3\n");
  EXPECT_NE(world.console.find("started \n"), std::string::npos);

  // A persistent change is written back at the start of the next frame.
  run("seta color blue");
  world.now_ms += 20;
  invoke(engine_frame);
  const std::string written = world.files["player.cfg"];
  EXPECT_NE(written.find("bind x \"fire\""), std::string::npos) << written;
  EXPECT_NE(written.find("seta color \"blue\""), std::string::npos) << written;
  EXPECT_NE(written.find("alias greet \"echo hello; set greeted yes\""), std::string::npos) << written;
  EXPECT_LT(written.find("bind x"), written.find("seta color"));
  EXPECT_LT(written.find("seta color"), written.find("alias greet"));
  EXPECT_EQ(world.files.count("player.cfg.tmp"), 0u) << "written under a temporary name, then renamed";

  // An error inside the server's frame ends that frame only.
  world.on_server_frame = [&] { run_nested("error drop"); };
  world.calls.clear();
  world.now_ms += 20;
  invoke(engine_frame);
  EXPECT_EQ(frames(), 2) << "a frame that ended at the escape is not counted";
  EXPECT_FALSE(called_starting("client_run_frame")) << "the client frame after the failed step ran";
  EXPECT_TRUE(called("client_leave_to_menu"));
  EXPECT_EQ(m.i32(kEngineErrorActive), 0);

  world.on_server_frame = nullptr;
  world.now_ms += 20;
  invoke(engine_frame);
  EXPECT_EQ(frames(), 3);
  EXPECT_TRUE(called_starting("client_run_frame"));
}

TEST_F(EngineStart, AConfigurationThatCannotReplaceTheOldOneLeavesItIntact) {
  world.files["player.cfg"] = "seta color red\n";
  start("+set cfgname player.cfg");
  services.refuse_renames = true;
  run("seta color blue");
  world.now_ms += 20;
  invoke(engine_frame);
  EXPECT_EQ(world.files["player.cfg"], "seta color red\n");
  EXPECT_EQ(world.files.count("player.cfg.tmp"), 0u) << "the unfinished file is deleted";
  EXPECT_TRUE(called("delete player.cfg.tmp"));
  EXPECT_NE(world.ui_console.find("Couldn't write player.cfg."), std::string::npos) << world.ui_console;
}

TEST_F(EngineStart, AnErrorUnderTheMainLoopPatchLeavesThroughThePatchsEscape) {
  start("");
  world.on_client_frame = [&] { run_nested("error drop"); };
  world.now_ms += 30;
  const crt::FrameEscapeScope scope(kEngineErrorEscapeRecord);
  EXPECT_THROW(guest_0x42e850(m), crt::GuestEscape);
  EXPECT_EQ(frames(), 0);
  EXPECT_EQ(m.i32(kEngineErrorActive), 0);
}

TEST_F(EngineStart, AnErrorDuringStartUpEndsTheProgram) {
  world.on_vfs_init = [&] { raise_nested(1, "no files"); };
  const std::string message = expect_program_end([&] { start(""); });
  EXPECT_EQ(message, text_at(com_error_startup_failure()));
}

TEST_F(EngineStart, AConfigurationNameIsRememberedAndAShortOneIgnored) {
  world.registry["1:cfgname"] = "remembered.cfg";
  world.files["remembered.cfg"] = "set fromremembered 1\n";
  world.files["x"] = "set fromx 1\n";
  start("+set cfgname x");
  EXPECT_EQ(variable_text("fromremembered"), "1");
  EXPECT_EQ(variable_text("fromx"), "(none)");
  EXPECT_EQ(world.registry["1:cfgname"], "remembered.cfg");
}

TEST_F(EngineStart, TheDefaultNameGetsItsExtensionAndTheSkipKeywordSkipsIt) {
  world.files["zyrander.cfg"] = "set fromdefault 1\n";
  start("+safe");
  EXPECT_EQ(variable_text("cfgname"), "zyrander.cfg");
  EXPECT_EQ(variable_text("fromdefault"), "(none)");
}

TEST_F(EngineStart, DeveloperModeLeavesTheTestCommandsOut) {
  start("+set developer 1");
  run("error");
  EXPECT_EQ(world.forwarded, std::vector<std::string>{"error"});
}

TEST_F(EngineStart, FramesWaitForTheCapAndClampWhatTheyHandOn) {
  start("");
  invoke(engine_frame);
  // Every pump moves the clock on by 1 ms, and a frame pumps twice.
  world.clock_step = 1;
  struct Case {
    const char* settings;
    i32 stall;          // milliseconds passed between the frames, beyond the pumps
    i32 server_frame;   // what the server is handed
  } cases[] = {
      {"set maxfps 50", 0, 20},                       // waits until 20 ms have passed
      {"set maxfps 2000", 0, 2},                      // 1000 / 2000 is 0: no wait
      {"set maxfps 0", 7000, 5000},                   // no server running: capped at 5000
      {"set maxfps 50; set uncapped 1", 0, 2},        // the cap lifted
      {"set fixedtime 7", 0, 7},                      // fixed time wins
      {"set fixedtime -3", 0, 1},                     // and is raised to 1
      {"set fixedtime 0; set timescale 2.5", 3, 12},  // 2.5 x 5, truncated
  };
  for (const Case& c : cases) {
    run(c.settings);
    world.now_ms += c.stall;
    world.calls.clear();
    invoke(engine_frame);
    ASSERT_FALSE(world.calls.empty()) << c.settings;
    EXPECT_EQ(world.calls.front(), "server_run_frame " + std::to_string(c.server_frame)) << c.settings;
  }
}

TEST_F(EngineStart, TimeAdjustment) {
  start("");
  const Ptr running = m.u32(kCvarServerRunning), dedicated = m.u32(kCvarServerOnly);
  struct Case {
    i32 server_running, server_only, in, out;
    bool hitch;
  } cases[] = {
      {1, 0, 900, 200, false}, {0, 0, 900, 900, false}, {0, 1, 900, 900, true},
      {0, 1, 7000, 5000, true}, {0, 1, 400, 400, false}, {0, 0, 0, 1, false}, {0, 0, -20, 1, false},
  };
  for (const Case& c : cases) {
    set(m, running, CvarRecord::integer, c.server_running);
    set(m, dedicated, CvarRecord::integer, c.server_only);
    world.console.clear();
    EXPECT_EQ(invoke(engine_adjust_frame_time, c.in), c.out) << c.in;
    EXPECT_EQ(world.console.find("Hitch") != std::string::npos, c.hitch) << c.in;
  }
}

TEST_F(EngineStart, ServerOnlyModeSwitchesTheClientAtTheNextFrame) {
  start("");
  run("dedicated 1");  // deferred until declared again by the frame
  world.calls.clear();
  world.console_visible.clear();
  invoke(engine_frame);
  EXPECT_TRUE(called("client_teardown"));
  EXPECT_FALSE(called("client_run_frame 1"));
  EXPECT_EQ(world.console_visible.back(), std::make_pair(1, 1));
  run("dedicated 0");
  world.calls.clear();
  invoke(engine_frame);
  EXPECT_TRUE(called("client_startup"));
}

TEST_F(EngineStart, PauseToggle) {
  start("");
  invoke(engine_sync_flag_cvar);
  EXPECT_EQ(variable_text("paused"), "0") << "pausing needs a running server";
  set(m, m.u32(kCvarServerRunning), CvarRecord::integer, 1);
  invoke(engine_sync_flag_cvar);
  EXPECT_EQ(variable_text("paused"), "1");
  set(m, m.u32(kCvarServerRunning), CvarRecord::integer, 0);
  invoke(engine_sync_flag_cvar);
  EXPECT_EQ(variable_text("paused"), "0") << "un-pausing always works";
}

TEST_F(EngineStart, QuitShutsDownInOrderUnlessAnErrorIsBeingHandled) {
  start("+set logfile 1");
  world.calls.clear();
  EXPECT_EQ(expect_program_end([&] { invoke(engine_quit); }), "quit");
  EXPECT_TRUE(called("client_teardown"));
  EXPECT_EQ(m.i32(kEngineLogFile), 0);
  m.set_i32(kEngineErrorActive, 1);
  world.calls.clear();
  expect_program_end([&] { invoke(engine_quit); });
  EXPECT_TRUE(world.calls.empty());
}

}  // namespace
}  // namespace engine::core_testing
