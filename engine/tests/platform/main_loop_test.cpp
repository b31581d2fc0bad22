// The program's main loop over the engine's real start-up and frames: the
// Win32 imports are recording stand-ins, and the subsystems below the
// common core (system events, files, client, server) are the core tests'
// fakes.
#include <algorithm>

#include "../common/engine_core_fixture.h"
#include "engine/common/core.h"
#include "platform_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

struct LoopEnded {};

core_testing::CoreWorld* loop_world = nullptr;

GUEST_CDECL(0x45a610, net_init_stand_in, void, ()) { loop_world->calls.push_back("net_init"); }
GUEST_CDECL(0x43e670, audio_startup_stand_in, void, (i32)) { loop_world->calls.push_back("audio_startup"); }

class MainLoop : public core_testing::CoreFixture, public ImportFakes {
 protected:
  MainLoop() : ImportFakes(m) {
    loop_world = &world;
    m.dispatch_map.insert(0x45a610, guest_0x45a610);
    m.dispatch_map.insert(0x43e670, guest_0x43e670);
    plant_text(0x4f15e4, "C:\\GAME\\bad.exe");
    plant_text(0x4f15c8, "C:\\GAME\\worse.exe");
    plant_text(0x4f1514, "cwd %s\n");
    on("GetModuleFileNameA", [](Machine& mm, const std::vector<u32>& a) {
      crt::write_text(mm, a[1], "C:\\GAME\\zyra2.exe", true);
      return 17u;
    });
    on("GetCurrentDirectoryA", [](Machine& mm, const std::vector<u32>& a) {
      crt::write_text(mm, a[1], "C:\\GAME", true);
      return 7u;
    });
    // The frame-rate cap waits by pumping events: the clock must move on.
    world.clock_step = 1;
  }
  ~MainLoop() override { loop_world = nullptr; }

  // Runs the program until the client has run `frames` frames.
  void run(int frames, const std::string& command_line) {
    int left = frames;
    world.on_client_frame = [&left] {
      if (--left == 0) throw LoopEnded{};
    };
    EXPECT_THROW(invoke(program_main, 0x400000u, 0u, text(command_line), 1u), LoopEnded);
    world.on_client_frame = nullptr;
  }
  std::size_t position_of(const std::string& call) const {
    return std::size_t(std::find(world.calls.begin(), world.calls.end(), call) - world.calls.begin());
  }
};

TEST_F(MainLoop, StartsTheEngineThenRunsItsFrames) {
  world.files["default.cfg"] = "set fromconfig 1\nalias both \"set first a; set second b\"\nboth\n";
  run(3, "+set early 2");

  EXPECT_EQ(m.i32(kEngineInitDone), 1);
  EXPECT_NE(world.console.find("--- engine started ---"), std::string::npos) << world.console;
  EXPECT_EQ(variable_text("fromconfig"), "1");
  EXPECT_EQ(variable_text("second"), "b");
  EXPECT_EQ(variable_text("early"), "2");
  // The engine's start-up comes first, then the network and sound, then frames.
  ASSERT_LT(position_of("vfs_init"), world.calls.size());
  EXPECT_LT(position_of("vfs_init"), position_of("net_init"));
  EXPECT_LT(position_of("net_init"), position_of("audio_startup"));
  EXPECT_EQ(std::count_if(world.calls.begin(), world.calls.end(),
                          [](const std::string& c) { return c.rfind("client_run_frame", 0) == 0; }),
            3);
  EXPECT_EQ(m.i32(kEngineFrameNumber), 2) << "the third frame never finished";
  EXPECT_EQ(m.u32(platform::kSysFrameCount), 2u);
  EXPECT_NE(world.ui_console.find("cwd C:\\GAME"), std::string::npos) << world.ui_console;
}

}  // namespace
}  // namespace engine::testing
