// The game run in this process, with the test game: what the engine's
// entry point finds when it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "cpu/guest.h"
#include "host/hotkeys/gamepad.h"
#include "host/mod/host_state.h"
#include "host/video/viewport_rescale.h"
#include "host/winmm/joystick.h"
#include "shared/crt/crt.h"
#include "host/registry/registry.h"
#include "loader/path_text.h"
#include "loader/run/game_run.h"
#include "support/child_process.h"
#include "sys/fatal.h"
#include "support/fatal_message.h"
#include "test_game.h"

using test_support::TempFolder;
using namespace test_game;

using test_support::fatal_message;

namespace {

// What the entry point saw, copied out of the run before it ends.
struct Seen {
  std::uint32_t esp = 0, return_address = 0, fs_base = 0, x87_control = 0;
  bool trace_imports = true;
  std::vector<std::uint32_t> thread_block;
  std::vector<std::uint32_t> flags;
  std::uint32_t slot_get_user_name = 0, library_slot_get_user_name = 0, slot_get_game_api = 0;
  std::uint32_t library_pointer = 0;
  std::vector<std::string> import_names;
  std::vector<bool> import_implemented;
  std::vector<host::GuestModule> modules;
  std::vector<std::pair<std::string, std::uint64_t>> patch_choices;
  std::string title, command, disc_fallback;
  std::vector<std::uint8_t> icon;
  std::vector<host::CdAudioSource> cd_audio;
  std::optional<host::RegistryValue> game_path;
};

class GameRun : public ::testing::Test {
 protected:
  GameRun() : folder_("game-run") {
    install(folder_.path());
    set_play(Play::Normal);
    on_engine_entry([this](cpu::MachineState& m) { look(m); });
  }
  ~GameRun() override {
    on_engine_entry(nullptr);
    on_startup_entry(nullptr);
  }

  std::string run(std::vector<bool> flags, std::vector<std::uint64_t> choices) {
    ::testing::internal::CaptureStdout();
    loader::run_game(game.table, folder_.path(), std::move(flags), std::move(choices), "zyra2.exe +set a 1");
    return ::testing::internal::GetCapturedStdout();
  }
  const std::filesystem::path& folder() const { return folder_.path(); }

  TestGame game;
  Seen seen;

 private:
  void look(cpu::MachineState& m) {
    seen.esp = m.esp;
    seen.return_address = m.u32(m.esp);
    seen.fs_base = m.fs_base;
    seen.x87_control = m.x87_control;
    seen.trace_imports = m.trace_imports;
    for (std::uint32_t at = 0; at < 0x20; at += 4) seen.thread_block.push_back(m.u32(0x7FFD0000 + at));
    seen.flags = {m.u32(kFlagWords), m.u32(kFlagWords + 4)};
    seen.slot_get_user_name = m.u32(kSlotGetUserName);
    seen.library_slot_get_user_name = m.u32(kLibrarySlotGetUserName);
    seen.slot_get_game_api = m.u32(kSlotGetGameApi);
    seen.library_pointer = m.u32(kLibraryPointer);
    for (const cpu::ImportEntry& e : m.imports) {
      seen.import_names.push_back(e.name);
      seen.import_implemented.push_back(e.implementation != nullptr);
    }
    HostState& host = *m.host;
    seen.modules = host.modules;
    seen.patch_choices = host.patch_choices;
    seen.title = host.game_title;
    seen.command = host.command_text;
    seen.disc_fallback = host.disc_fallback;
    seen.icon = host.window_icon;
    seen.cd_audio = host.cd_audio_sources;
    if (host.registry) {
      auto it = host.registry->values.find("software\\talmora\\zyra2\\path");
      if (it != host.registry->values.end()) seen.game_path = it->second;
    }
  }

  TempFolder folder_;
};

}  // namespace

TEST_F(GameRun, TheEntryPointStartsOnAPreparedMachine) {
  const std::string out = run({true, false, true}, {2, 1});
  EXPECT_EQ(out,
            "3 modules loaded, 6 functions, 4 imports for the runtime\n"
            "msvcrt.dll entry: return 0, instance 13000000, reason 1, reserved 0\n"
            "user Player, library data\n"
            "the game's entry point returned\n");

  EXPECT_EQ(seen.esp, 0x6FFFFEFCu);
  EXPECT_EQ(seen.return_address, 0u);
  EXPECT_EQ(seen.fs_base, 0x7FFD0000u);
  EXPECT_EQ(seen.x87_control, 0x027Fu);
  EXPECT_FALSE(seen.trace_imports);
  EXPECT_EQ(seen.thread_block,
            (std::vector<std::uint32_t>{0xFFFFFFFFu, 0x70000000u, 0x6FC00000u, 0, 0, 0, 0x7FFD0000u, 0}));
  // The third flag value has no entry in the table.
  EXPECT_EQ(seen.flags, (std::vector<std::uint32_t>{1, 0}));
}

TEST_F(GameRun, ModulesAreMappedRelocatedAndBound) {
  run({}, {2, 1});
  // The library was built for 0x10000000; its data pointer moved with it.
  EXPECT_EQ(seen.library_pointer, 0x11003010u);
  // An export of a loaded module goes straight into the slot.
  EXPECT_EQ(seen.slot_get_game_api, kGetGameApi);
  // One function imported by two modules: one entry, one thunk.
  EXPECT_EQ(seen.slot_get_user_name, 0xF0000000u);
  EXPECT_EQ(seen.library_slot_get_user_name, 0xF0000000u);
  EXPECT_EQ(seen.import_names, (std::vector<std::string>{"advapi32.dll!GetUserNameA", "advapi32.dll!RegCloseKey",
                                                          "zyrnet.dll!ZyrConnect", "zyrnet.dll!#7"}));
  EXPECT_EQ(seen.import_implemented, (std::vector<bool>{true, true, false, false}));

  ASSERT_EQ(seen.modules.size(), 3u);
  const host::GuestModule &exe = seen.modules[0], &library = seen.modules[1], &startup = seen.modules[2];
  EXPECT_EQ(exe.name, "zyra2.exe");
  EXPECT_EQ(library.name, "ziruz86.dll");
  EXPECT_EQ(startup.name, "msvcrt.dll");
  EXPECT_EQ(exe.entry_point, kEngineEntry);
  EXPECT_EQ(library.base, kLibraryBase);
  EXPECT_EQ(library.entry_point, kLibraryEntry);
  EXPECT_EQ(library.image_size, 0x4000u);
  ASSERT_EQ(library.exports.size(), 2u);
  EXPECT_EQ(library.exports[0].name, "GetGameAPI");
  EXPECT_EQ(library.exports[1].address, kUnnamedExport);
  // The executable is attached from the start; the game library waits for
  // LoadLibraryA; the start-up library was attached before the engine ran.
  EXPECT_TRUE(exe.attached);
  EXPECT_FALSE(library.attached);
  EXPECT_TRUE(startup.attached);
  EXPECT_FALSE(exe.pristine_image);
  ASSERT_TRUE(library.pristine_image);
  ASSERT_EQ(library.pristine_image->size(), 0x4000u);
  std::uint32_t pristine_slot, pristine_pointer;
  std::memcpy(&pristine_slot, library.pristine_image->data() + 0x2200, 4);
  std::memcpy(&pristine_pointer, library.pristine_image->data() + 0x3000, 4);
  EXPECT_EQ(pristine_slot, 0xF0000000u) << "the pristine copy holds the bound slots";
  EXPECT_EQ(pristine_pointer, 0x11003010u);
  EXPECT_FALSE(library.reload_pending);
}

TEST_F(GameRun, TheHostStateIsFilledFromTheTable) {
  run({}, {2, 1});
  EXPECT_EQ(seen.title, "Zyrander");
  EXPECT_EQ(seen.command, "zyra2.exe +set a 1");
  EXPECT_EQ(seen.disc_fallback, "ZYRA2");
  EXPECT_EQ(seen.icon, std::vector<std::uint8_t>(game.table.window_icon.begin(), game.table.window_icon.end()));
  ASSERT_EQ(seen.cd_audio.size(), 1u);
  EXPECT_EQ(seen.cd_audio[0].path, "music/track02.ogg");
  EXPECT_EQ(seen.cd_audio[0].address, 0x403300u);
  EXPECT_EQ(seen.cd_audio[0].expected, 5u);
  ASSERT_TRUE(seen.game_path);
  EXPECT_EQ(seen.game_path->data, (std::vector<std::uint8_t>{'D', ':', '\\', 0}));
}

// One pair per option that has a chosen index, in table order.
TEST_F(GameRun, PatchChoicesPairOptionsWithTheChosenIndexes) {
  using Choices = std::vector<std::pair<std::string, std::uint64_t>>;
  struct Case {
    std::vector<std::uint64_t> indexes;
    Choices choices;
  } cases[] = {
      {{2, 1}, {{"hor_plus", 2}, {"hud_size", 1}}},
      {{0}, {{"hor_plus", 0}}},
      {{1, 0, 2}, {{"hor_plus", 1}, {"hud_size", 0}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    run({}, c.indexes);
    EXPECT_EQ(seen.patch_choices, c.choices);
  }
}

// The guest modules' C runtime works from the first guest call on: its heap
// is the guest heap, its files the game folder's, its clock the host's.
TEST_F(GameRun, TheGuestCRuntimeIsReadyBeforeTheFirstGuestCall) {
  bool ready_at_startup = false;
  on_startup_entry([&](cpu::MachineState& m) { ready_at_startup = m.crt_runtime != nullptr; });
  std::uint32_t block = 0;
  std::int32_t descriptor = -1;
  std::int64_t time = 0;
  on_engine_entry([&](cpu::MachineState& m) {
    ASSERT_NE(m.crt_runtime, nullptr);
    crt::Services& services = crt::services(m);
    block = services.allocate(m, 64);
    descriptor = services.open_file("C:\\GAME\\zyra\\ZIRUZ86.dll", {.read = true});
    std::uint8_t header[2] = {};
    EXPECT_EQ(services.read_file(descriptor, header), 2);
    EXPECT_EQ(header[0], 'M');
    EXPECT_EQ(services.close_file(descriptor), 0);
    time = services.current_time();
  });
  const auto before = std::chrono::system_clock::now();
  run({}, {});
  EXPECT_TRUE(ready_at_startup);
  EXPECT_GE(block, 0x20000000u);
  EXPECT_LT(block, 0x60000000u);
  EXPECT_GE(descriptor, 3);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_GE(time, now);
  EXPECT_LE(time, now + 60);
}

// joyGetPosEx in a run sees what the pad's events left in the run's
// gamepad area: the pad bind file's buttons can be pressed.
TEST_F(GameRun, TheJoystickReadsTheRunsGamepad) {
  static constexpr std::uint32_t kRecord = 0x300000;  // JOYINFOEX: x at +8, y at +12, buttons at +32
  struct Read {
    std::uint32_t result, x, y, buttons;
  };
  auto joy_get_pos_ex = [](cpu::MachineState& m) {
    const auto result =
        guest::perform_call<guest::Stdcall, std::uint32_t>(m, 0, [&] { host::joy_get_pos_ex(m); }, 0u, kRecord);
    return Read{result, m.u32(kRecord + 8), m.u32(kRecord + 12), m.u32(kRecord + 32)};
  };
  Read at_rest{}, held{};
  on_engine_entry([&](cpu::MachineState& m) {
    host::video::menu_screen_shown() = false;
    at_rest = joy_get_pos_ex(m);
    HostState& host = *m.host;
    host::pad_button_event_in(host, 2, true, false);        // X: JOY3
    host::gamepad_axis_event(host::gamepad_of(host), 0, 32767);  // left stick fully right
    host::gamepad_axis_event(host::gamepad_of(host), 5, 32767);  // right trigger: JOY13
    held = joy_get_pos_ex(m);
  });
  run({}, {});
  EXPECT_EQ(at_rest.result, 0u);
  EXPECT_EQ(at_rest.x, 0x8000u);
  EXPECT_EQ(at_rest.buttons, 0u);
  EXPECT_EQ(held.result, 0u);
  EXPECT_EQ(held.x, 0xFFFFu);
  EXPECT_EQ(held.y, 0x8000u);
  EXPECT_EQ(held.buttons, 1u << 2 | 1u << 12);
}

TEST_F(GameRun, AMissingModuleStopsTheRunBeforeAnyGuestCode) {
  std::filesystem::remove(folder() / "msvcrt.dll");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(fatal_message([&] { loader::run_game(game.table, folder(), {}, {}, ""); }),
            "msvcrt.dll is missing from " + loader::path_text(folder()));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(seen.esp, 0u) << "the entry point ran";
}
