#include "platform_fixture.h"
#include "engine/platform/net/net.h"

#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace engine::platform;

struct LoopEnded {};

int frames_to_run = 0;
std::vector<std::string>* trace = nullptr;

GUEST_CDECL(0x42e850, fake_engine_frame, void, ()) {
  trace->push_back("frame");
  if (--frames_to_run == 0) throw LoopEnded{};
}
GUEST_CDECL(0x42e0b0, fake_engine_init, void, (Ptr command_line)) {
  trace->push_back("init " + crt::read_text(m, command_line));
}

class ProgramTest : public PlatformTest {
 protected:
  ProgramTest() {
    trace = &routine_calls;
    m.dispatch_map.insert(0x42e850, guest_0x42e850);
    m.dispatch_map.insert(0x42e0b0, guest_0x42e0b0);
    plant_text(0x4f15e4, "C:\\GAME\\bad.exe");
    plant_text(0x4f15c8, "C:\\GAME\\worse.exe");
    plant_text(0x4f1514, "cwd %s\n");
    variable("mode", "0", kCvarServerOnly);
    variable("level", "0", kCvarConsoleWindow);
    on("GetModuleFileNameA", [this](Machine& mm, const std::vector<u32>& a) {
      crt::write_text(mm, a[1], module_name, true);
      return u32(module_name.size());
    });
    on("GetCurrentDirectoryA", [](Machine& mm, const std::vector<u32>& a) {
      crt::write_text(mm, a[1], "C:\\GAME", true);
      return 7u;
    });
    on("ExitProcess", [](Machine&, const std::vector<u32>& a) -> u32 { throw ProcessExited{a[0]}; });
  }
  ~ProgramTest() override { trace = nullptr; }
  void run(u32 frames, Ptr command_line) {
    frames_to_run = int(frames);
    EXPECT_THROW(invoke(program_main, 0x400000u, 0u, command_line, 1u), LoopEnded);
  }
  std::string module_name = "C:\\GAME\\zyra2.exe";
};

TEST_F(ProgramTest, ASecondInstanceReturnsAtOnce) {
  EXPECT_EQ(invoke(program_main, 0x400000u, 0x400000u, text(""), 1u), 0u);
  EXPECT_TRUE(import_calls.empty());
}

TEST_F(ProgramTest, RefusedModuleNamesEndTheProcessWithCodeOne) {
  for (const char* name : {"c:\\game\\BAD.EXE", "C:\\GAME\\Worse.exe"}) {
    module_name = name;
    import_calls.clear();
    try {
      invoke(program_main, 0x400000u, 0u, text(""), 1u);
      ADD_FAILURE() << name;
    } catch (const ProcessExited& e) {
      EXPECT_EQ(e.code, 1u);
    }
    EXPECT_EQ(call_names(), (std::vector<std::string>{"GetModuleFileNameA", "MessageBoxA", "ExitProcess"}));
    m.esp = 0x6FFFFF00u;
  }
}

TEST_F(ProgramTest, StartsTheEngineThenRunsFramesForEver) {
  time_now = 100;
  u32 calls = 0;
  on("timeGetTime", [&](Machine&, const std::vector<u32>&) { return time_now + 3 * calls++; });
  run(3, text("+map q3dm1"));
  EXPECT_EQ(routine_calls, (std::vector<std::string>{"init +map q3dm1", "net_init", "audio_startup", "frame",
                                                     "frame", "frame"}));
  EXPECT_EQ(m.u32(kSysInstance), 0x400000u);
  // The console window is hidden once, before the loop; both variables are 0.
  EXPECT_EQ(m.i32(kConsoleLevel), 0);
  EXPECT_EQ(m.u32(kSysFrameCount), 2u);  // the third pass never finished
  EXPECT_EQ(m.x87_control & 0x3F, 0x3Fu);
  EXPECT_TRUE(calls_of("Sleep").empty());
}

TEST_F(ProgramTest, ALongCommandLineIsCut) {
  run(1, text(std::string(1500, 'c')));
  EXPECT_EQ(crt::read_text(m, kSysCommandLine), std::string(1023, 'c'));
}

TEST_F(ProgramTest, AMinimisedWindowSleepsEveryPassButStillRunsFrames) {
  m.set_u32(kSysMinimized, 1);
  run(3, text(""));
  EXPECT_EQ(calls_of("Sleep").size(), 3u);
  EXPECT_EQ(calls_of("Sleep")[0].arg(0), 5u);
}

TEST_F(ProgramTest, TheModeSwitchKeepsTheConsoleShown) {
  variable("mode", "1");
  run(1, text(""));
  EXPECT_TRUE(calls_of("Sleep").size() == 1);
  EXPECT_EQ(m.i32(kConsoleLevel), 0);  // never created here, and not hidden
  EXPECT_EQ(m.u32(kConsoleQuitOnClose), 0u);
}

class StartupTest : public PlatformTest {
 protected:
  StartupTest() {
    for (const auto& [at, t] : std::vector<std::pair<Address, std::string>>{
             {0x4f1508, "in_restart"}, {0x4f14fc, "net_restart"}, {0x4f14e4, "no version"}, {0x4f14b4, "too old"},
             {0x4f1494, "win32s"},     {0x4f1480, "major"},       {0x4f146c, "minor"},      {0x4df4d4, "%i"},
             {0x4f1424, "plat"},   {0x4f1464, "nt"},          {0x4f145c, "98"},         {0x4f144c, "95b"},
             {0x4f1444, "95"},         {0x4f142c, "other"},       {0x4f1414, "instance"},   {0x4f1408, "proc"},
             {0x4e23a0, "%i"},         {0x4f13f0, "cpu"},         {0x4f1400, "auto"},       {0x4f13d4, "detect\n"},
             {0x4f1340, "bad class %i"}, {0x4f1328, "forced\n"},  {0x4f12e0, "unknown %s\n"}, {0x4df79c, "cpu %s\n"},
             {0x4f12d4, "class"},      {0x4f12c8, "user"},        {0x4f1da0, "player"},     {0x4f13cc, "none"},
             {0x4f1324, "p5"},    {0x4f1320, "mmx"},         {0x4f1318, "k6"},         {0x4f130c, "kni"},
             {0x4f1308, "ev5"},      {0x4f13b8, "t1"},          {0x4f13a0, "t2"},         {0x4f1388, "t3"},
             {0x4f1374, "t4"},         {0x4f1364, "t5"},          {0x4f1358, "t6"},         {0x4f0e3c, "in_midiinfo"}})
      plant_text(at, t);
    // Class 0x20 picks case 2 of the engine's switch; its code is the third.
    for (u32 c = 0; c <= 48; ++c) m.set_u8(0x458ff8 + c, c == 0x20 ? 2 : 7);
    const u32 cases[] = {0x458f00, 0x458f10, 0x458f20, 0x458f30, 0x458f40, 0x458f50, 0x458f60, 0x458f70};
    for (u32 i = 0; i < 8; ++i) plant_u32(0x458fd8 + 4 * i, cases[i]);
    version(4, 10, 1998, 1);
    on("GetUserNameA", [](Machine& mm, const std::vector<u32>& a) {
      crt::write_text(mm, a[0], "Bob", true);
      return 1u;
    });
    on("ExitProcess", [](Machine&, const std::vector<u32>& a) -> u32 { throw ProcessExited{a[0]}; });
    returns("GetMessageA", 0);  // the fatal error's loop ends at once
  }
  void version(u32 major, u32 minor, u32 build, u32 platform_id) {
    on("GetVersionExA", [=](Machine& mm, const std::vector<u32>& a) {
      mm.set_u32(a[0] + 4, major);
      mm.set_u32(a[0] + 8, minor);
      mm.set_u32(a[0] + 12, build);
      mm.set_u32(a[0] + 16, platform_id);
      return 1u;
    });
  }
};

TEST_F(StartupTest, PublishesTheSystemAndStartsInput) {
  invoke(sys_startup);
  EXPECT_EQ(calls_of("timeBeginPeriod").at(0).arg(0), 1u);
  EXPECT_EQ(registered_commands, (std::vector<std::string>{"in_restart", "net_restart", "in_midiinfo"}));
  EXPECT_EQ(variable_text("major"), "4");
  EXPECT_EQ(variable_text("minor"), "10");
  EXPECT_EQ(variable_text("plat"), "98");
  EXPECT_EQ(variable_text("proc"), std::to_string(0x45f490));
  EXPECT_EQ(variable_text("cpu"), "t2");
  EXPECT_EQ(variable_text("class"), "32");
  EXPECT_EQ(variable_text("user"), "Bob");
}

TEST_F(StartupTest, PlatformTextsByBuild) {
  const struct {
    u32 build, platform_id;
    const char* text;
  } cases[] = {{1998, 1, "98"}, {0x10000 + 1997, 1, "95b"}, {1111, 1, "95b"}, {1110, 1, "95"}, {1381, 2, "nt"},
               {1, 3, "other"}};
  for (const auto& c : cases) {
    version(4, 0, c.build, c.platform_id);
    invoke(sys_startup);
    EXPECT_EQ(variable_text("plat"), c.text) << c.build;
  }
}

TEST_F(StartupTest, OldSystemsAreRefused) {
  plant_text(0x4f2fd4, "bad level %i");
  version(3, 95, 0, 1);
  EXPECT_THROW(invoke(sys_startup), QuitCalled);
  EXPECT_EQ(crt::read_text(m, kConsoleErrorText), "too old");
}

TEST_F(StartupTest, ForcedProcessorSelections) {
  const struct {
    const char* selection;
    const char* class_text;
  } cases[] = {{"K6", "48"}, {"none", "0"}, {"EV5", "16"}, {"vax", "0"}};
  for (const auto& c : cases) {
    variable("cpu", c.selection);
    invoke(sys_startup);
    EXPECT_EQ(variable_text("class"), c.class_text) << c.selection;
    EXPECT_EQ(variable_text("cpu"), c.selection);
  }
}

TEST_F(StartupTest, TheRestartCommands) {
  m.set_u32(net::kNetworkingEnabled, 1);
  invoke(sys_net_restart_command);
  EXPECT_EQ(routine_calls, std::vector<std::string>{"net_config 1"});
}

}  // namespace
}  // namespace engine::testing
