// The client-game interface over a synthetic client-game library whose
// export entries record what reaches them.
#include "client_fixture.h"
#include "engine/memory/tagged_memory.h"

namespace engine {
namespace {

constexpr Address kExportEntries = 0x12000000;  // start, stop, draw, console
constexpr Address kRendererVisibility = 0x12000100;

struct Library {
  std::vector<std::string> calls;
  Ptr exports = 0;
  i32 clock = 1000;
  i32 console_answer = 0;
  std::vector<u32> import_copy;  // the table as the start entry saw it
  std::vector<u32> start_arguments, draw_arguments;
  i32 state_during_start = 0;
  Ptr visibility = 0xffffffff;
  Ptr loaded_map = 0;
};
Library* library = nullptr;

GUEST_CDECL(0x458840, load_library_double, Ptr, ()) {
  (void)m;
  library->calls.push_back("load");
  return library->exports;
}
GUEST_CDECL(0x458810, unload_library_double, void, ()) {
  (void)m;
  library->calls.push_back("unload");
}
GUEST_CDECL(0x45a670, time_double, i32, ()) {
  (void)m;
  const i32 t = library->clock;
  library->clock += 250;
  return t;
}
GUEST_CDECL(0x43ea60, registration_open_double, void, ()) {
  (void)m;
  library->calls.push_back("sounds");
}
GUEST_CDECL(0x426270, load_world_double, void, (Ptr name, i32 flag, Ptr scratch_word)) {
  library->loaded_map = name;
  m.set_i32(scratch_word, 12345);
  library->calls.push_back("world " + std::to_string(flag));
}
GUEST_CDECL(0x12000100, renderer_visibility_double, void, (Ptr data)) {
  (void)m;
  library->visibility = data;
}
GUEST_CDECL(0x12000000, cgame_start, void, (Ptr table, i32 message, i32 command)) {
  library->calls.push_back("start");
  library->import_copy.clear();
  for (u32 i = 0; i < 124; ++i) library->import_copy.push_back(m.u32(table + 4 * i));
  library->start_arguments = {u32(message), u32(command)};
  library->state_during_start = m.i32(kClientConnectionState);
}
GUEST_CDECL(0x12000010, cgame_stop, void, ()) {
  (void)m;
  library->calls.push_back("stop");
}
GUEST_CDECL(0x12000020, cgame_draw, void, (i32 time, i32 stereo, i32 demo)) {
  (void)m;
  library->draw_arguments = {u32(time), u32(stereo), u32(demo)};
}
GUEST_CDECL(0x12000030, cgame_console, i32, ()) {
  (void)m;
  library->calls.push_back("console");
  return library->console_answer;
}

class CgameInterface : public testing::ClientFixture {
 protected:
  CgameInterface() {
    library = &lib;
    invoke(tagmem_init);
    for (const auto& [address, entry] :
         std::initializer_list<std::pair<Address, cpu::TranslatedFunction>>{
             {0x458840, guest_0x458840}, {0x458810, guest_0x458810}, {0x45a670, guest_0x45a670},
             {0x43ea60, guest_0x43ea60}, {0x426270, guest_0x426270}, {0x12000100, guest_0x12000100},
             {0x12000000, guest_0x12000000}, {0x12000010, guest_0x12000010}, {0x12000020, guest_0x12000020},
             {0x12000030, guest_0x12000030}})
      m.dispatch_map.insert(address, entry);
    lib.exports = words({kExportEntries, kExportEntries + 0x10, kExportEntries + 0x20, kExportEntries + 0x30, 0, 0});
    for (u32 n = 0; n < 51; ++n) m.set_u32(kClientRendererExports + 4 * n, 0x30000000 + n);
    m.set_u32(kClientRendererExports + 4 * 8, kRendererVisibility);
    plant_text(0x4df9cc, "mapname");
    plant_text(0x4e12c4, "maps/%s.bsp");
    m.set_u32(kClientGameState, 1);
    plant_text(kClientGameStateStrings + 1, "\\mapname\\town\\other\\x");
    m.set_i32(kClientServerMessageSequence, 41);
    m.set_i32(kClientServerCommandSequence, 42);
  }
  ~CgameInterface() override { library = nullptr; }

  Library lib;
};

TEST_F(CgameInterface, StartFillsTheImportTableAndRunsTheLibraryBetweenStatesSixAndSeven) {
  m.set_i32(kClientConnectionState, kConnected);
  invoke(client_start_cgame);
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"sounds", "unload", "load", "start"}))
      << "with no library loaded, the shutdown only unloads";
  EXPECT_EQ(lib.state_during_start, kLoading);
  EXPECT_EQ(m.i32(kClientConnectionState), kPrimed);
  EXPECT_EQ(m.i32(kClientCgameStarted), 1);
  EXPECT_EQ(m.u32(kClientCgameExports), lib.exports);
  EXPECT_EQ(lib.start_arguments, (std::vector<u32>{41, 42}));
  EXPECT_EQ(text_at(kClientMapPath), "maps/town.bsp");
  ASSERT_EQ(prints_of(0x4e12a4).size(), 1u);
  EXPECT_DOUBLE_EQ(prints_of(0x4e12a4)[0].f64(0), 250 * testing::ClientFixture::kMsecScale);

  const std::vector<u32>& t = lib.import_copy;
  ASSERT_EQ(t.size(), 124u);
  const auto slot = [&](u32 k) { return t[k + 1]; };
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(slot(87), 0u);
  EXPECT_EQ(slot(115), 0u);
  u32 engine_entries = 0;
  for (u32 k = 0; k < 123; ++k)
    if (slot(k) != 0 && (slot(k) < 0x30000000 || slot(k) > 0x30000000 + 50)) ++engine_entries;
  EXPECT_EQ(engine_entries, 94u);
  struct Case {
    u32 slot, value;
  };
  for (const Case c : {Case{0, 0x42d110}, Case{3, 0x41ce50}, Case{13, 0x430df0}, Case{20, 0x41ce20},
                       Case{29, 0x43ed20}, Case{47, 0x40cee0}, Case{73, 0x41c5b0}, Case{80, 0x41cda0},
                       Case{84, 0x41c580}, Case{86, 0x44db00}, Case{114, 0x44fe40}, Case{116, 0x450560},
                       Case{122, 0x44da10}})
    EXPECT_EQ(slot(c.slot), c.value) << "slot " << c.slot;
  const u32 renderer[] = {7, 10, 15, 9, 2, 3, 4, 5, 11, 12, 14, 13, 18, 20, 16, 33, 34, 45, 24, 41, 42, 43, 48, 49, 25};
  for (u32 i = 0; i < 25; ++i) EXPECT_EQ(slot(48 + i), 0x30000000 + renderer[i]) << "slot " << 48 + i;
  EXPECT_EQ(slot(85), 0x30000000u + 35);
  EXPECT_EQ(slot(92), 0x30000000u + 36);
}

TEST_F(CgameInterface, RestartStopsTheOldLibraryFirstAndReadsTheRendererTableAgain) {
  invoke(client_start_cgame);
  lib.calls.clear();
  m.set_u32(kClientRendererExports + 4 * 7, 0x31000000);
  invoke(client_start_cgame);
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"sounds", "stop", "unload", "load", "start"}));
  EXPECT_EQ(lib.import_copy[49], 0x31000000u) << "a new start reads the renderer's table again";
}

TEST_F(CgameInterface, StopRunsTheStopEntryOnceAndAlwaysUnloadsAndFreesTagFive) {
  invoke(client_start_cgame);
  const Ptr block = invoke(tagmem_alloc_for_cgame, 64);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(m.u32(tag_head(5) + 8), block - 16) << "the block is on tag 5";
  lib.calls.clear();
  invoke(client_shutdown_cgame_library);
  invoke(client_shutdown_cgame_library);
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"stop", "unload", "unload"}));
  EXPECT_EQ(m.u32(tag_head(5) + 8), tag_head(5)) << "tag 5 is empty";
  EXPECT_EQ(m.i32(kClientCgameStarted), 0);
  EXPECT_EQ(m.u32(kClientCgameExports), 0u);
}

TEST_F(CgameInterface, ConsoleCommandsAndDrawCallsReachALoadedLibraryOnly) {
  EXPECT_EQ(invoke(client_cgame_console_command), 0);
  invoke(client_draw_cgame_frame, 0);
  EXPECT_TRUE(lib.calls.empty());
  EXPECT_TRUE(lib.draw_arguments.empty());
  invoke(client_start_cgame);
  for (const i32 answer : {0, 1, -7}) {
    lib.console_answer = answer;
    EXPECT_EQ(invoke(client_cgame_console_command), answer);
  }
  m.set_i32(kClientServerTime, 5150);
  m.set_i32(kClientDemoPlaying, 1);
  invoke(client_draw_cgame_frame, 2);
  EXPECT_EQ(lib.draw_arguments, (std::vector<u32>{5150, 2, 1}));
}

TEST_F(CgameInterface, ALibraryWithoutExportTableIsFatal) {
  lib.exports = 0;
  const Ptr table = scratch(4 * 124);
  m.set_u32(table + 4, 0xabcd);
  expect_error(kErrorFatal, 0x4e1288, [&] { invoke(client_init_cgame_library, table, kClientCgameExports); });
  EXPECT_EQ(m.u32(table + 4), 0xabcdu) << "nothing of the table is filled";
  EXPECT_EQ(m.i32(kClientCgameStarted), 0);
}

TEST_F(CgameInterface, MapLoadingHandsTheVisibilityDataToTheRenderer) {
  const Ptr name = text("maps/town.bsp");
  m.set_u32(0xad9df0, 0x44440000);
  for (const auto& [has, expected] : {std::pair<i32, Ptr>{1, 0x44440000}, std::pair<i32, Ptr>{0, 0}}) {
    m.set_i32(0xad9df4, has);
    invoke(client_load_map_for_cgame, name);
    EXPECT_EQ(lib.loaded_map, name);
    EXPECT_EQ(lib.visibility, expected);
  }
  EXPECT_EQ(lib.calls.front(), "world 1");
}

}  // namespace
}  // namespace engine
