// Bringing the screen-side services up: what runs in which connection state,
// and the one-time build of the client user interface through fakes of the
// widget library and the user-interface glue.
#include <algorithm>

#include "engine/common/core.h"
#include "engine/memory/tagged_memory.h"
#include "screen_fixture.h"

namespace engine {
namespace {

using Calls = std::vector<std::string>;

class UiStartup : public testing::ScreenFixture {
 protected:
  UiStartup() {
    invoke(tagmem_init);
    core.registered.clear();
    make_cvar(kCvarClientRunning, 1);
    make_cvar(kCvarDeveloper, 0);
    const std::pair<Address, const char*> texts[] = {
        {0x4dfe80, "ui_a"}, {0x4dfe74, "ui_timer"}, {0x4dfe60, "ui_frame"}, {0x4dfe34, "ui_file"},
        {0x4dfe48, "ui.res"}, {0x4dfe28, "ui_console"}, {0x4df828, "ui_b"}, {0x4dfe24, "2"},
        {0x4dfdfc, "ui_c"}, {0x4dfe08, "x"}, {0x4df958, "0"}, {0x500a98, ""},
        {0x4dfdd8, "loading"}, {0x4dfdc0, "loading2"}, {0x4dfda8, "loading3"},
        {0x4dfd98, "hud_a"}, {0x4dfd8c, "hud_b"}, {0x4dfd80, "hud_c"}, {0x4dfd78, "hud_d"},
        {0x4dfda0, "ui"}, {0x4dfda4, "bnd"}, {0x4dfa58, "ui/%s"}, {0x4dfd6c, "menu main\n"},
        {0x4dfdf0, "view"}, {0x4dfabc, "Console"},
    };
    for (const auto& [address, t] : texts) plant_text(address, t);
    m.set_u32(0x4df7bc, text("named_e"));
    world.groups = {{"hud_a", kGroupA}, {"hud_c", kGroupC}, {"hud_d", kGroupD}, {"named_e", 0x60009000}};
  }

  Calls start() {
    world.calls.clear();
    invoke(client_ui_startup);
    return world.calls;
  }
};

TEST_F(UiStartup, NothingWhileTheClientIsNotRunning) {
  set_cvar(kCvarClientRunning, 0);
  m.set_i32(kClientConnectionState, kActive);
  EXPECT_TRUE(start().empty());
  EXPECT_EQ(m.i32(kClientRendererStarted), 0);
}

TEST_F(UiStartup, ClientGameStartsOnlyOnceAGameStateIsIn) {
  m.set_i32(kClientUiStarted, 1);
  m.set_i32(kClientRendererStarted, 1);
  const struct {
    i32 state;
    bool starts;
  } cases[] = {{1, false}, {3, false}, {4, false}, {5, false}, {6, true}, {7, true}, {8, true}, {9, false}};
  for (const auto& c : cases) {
    m.set_i32(kClientConnectionState, c.state);
    m.set_i32(kClientCgameStarted, 0);
    EXPECT_EQ(start(), c.starts ? (Calls{"start_cgame", "cgame_follow_up"}) : Calls{}) << c.state;
  }
  m.set_i32(kClientCgameStarted, 1);
  m.set_i32(kClientConnectionState, kActive);
  EXPECT_TRUE(start().empty()) << "a started client game is left alone";
}

TEST_F(UiStartup, RendererSideScreenIsSetUpOnce) {
  m.set_i32(kClientUiStarted, 1);
  m.set_i32(kClientConnectionState, kDisconnected);
  EXPECT_EQ(start(), (Calls{"render_call", "reset_screen"}));
  EXPECT_EQ(m.i32(kClientRendererStarted), 1);
  EXPECT_TRUE(start().empty());
}

TEST_F(UiStartup, BuildWithoutConsoleEndsWithTheMenuCommand) {
  m.set_i32(kClientConnectionState, kDisconnected);
  world.binding_files = {"keys.bnd", "pad.bnd"};
  const Calls calls = start();
  const Calls expected = {
      "render_call", "reset_screen",
      "declare ui_a 0 0", "declare ui_timer 0 1", "declare ui_frame  1", "declare ui_file ui.res 0",
      "declare ui_console 0 1", "declare ui_b 2 0", "declare ui_c x 0",
      "update_frame_data", "fill_service_table", "store_library_entries", "library_start", "load_resources",
      "new_view_widget @view", "accepts_focus @view 1", "place @view 0 0 0 640 480 -1 " +
          std::to_string(i32(0x4dfdf0)),
      "material loading", "material loading2", "material loading3",
      "new_timer @timer", "timer_layout @timer " /* size record */,
  };
  ASSERT_GE(calls.size(), expected.size());
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) EXPECT_EQ(calls[i], expected[i]) << i;
  EXPECT_EQ(calls[expected.size() - 1].rfind("timer_layout @timer ", 0), 0u);

  EXPECT_FALSE(called("new_console @console"));
  EXPECT_TRUE(called("binding_helper ui/keys.bnd"));
  EXPECT_TRUE(called("binding_helper ui/pad.bnd"));
  ASSERT_EQ(calls_starting("release_listing").size(), 1u);
  const auto stash = std::find(calls.begin(), calls.end(), "stash_windows @desktop");
  ASSERT_NE(stash, calls.end());
  EXPECT_EQ(*(stash - 1), calls_starting("release_listing")[0]);
  EXPECT_EQ(Calls(stash, calls.end()),
            (Calls{"stash_windows @desktop", "find_group hud_a", "find_group hud_b", "find_group hud_c",
                   "find_group hud_d", "lay_out_group @group_a 0", "lay_out_group @group_c 0", "find_group named_e",
                   "cursor_mode_on", "append menu main\n", "update_all @stack"}));
  EXPECT_EQ(m.u32(kClientHudGroupA), kGroupA);
  EXPECT_EQ(m.u32(kClientHudGroupB), 0u);
  EXPECT_EQ(m.u32(kClientHudGroupD), kGroupD);
  EXPECT_EQ(m.u32(kClientNamedGroupE), 0x60009000u);
  EXPECT_EQ(m.u32(kClientConsoleWidget), 0u);
  EXPECT_NE(m.u32(kClientViewWidget), 0u);
  EXPECT_EQ(m.i32(kClientUiStarted), 1);
  EXPECT_NE(m.u32(kClientLoadingMaterial), 0u);

  std::vector<Address> names;
  for (const auto& [name, handler] : core.registered) names.push_back(name);
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(core.registered.front(), (std::pair<Address, Address>{0x4dfd60, 0x40bb70}));
  EXPECT_EQ(core.registered[25], (std::pair<Address, Address>{0x4dfc58, 0x40e010}));
  EXPECT_EQ(core.registered.back(), (std::pair<Address, Address>{0x4dfc00, 0x40e490}));
}

TEST_F(UiStartup, DeveloperGetsTheConsoleShownAtTheEnd) {
  set_cvar(kCvarDeveloper, 1);
  m.set_i32(kClientConnectionState, kDisconnected);
  const Calls calls = start();
  EXPECT_TRUE(called("new_console @console"));
  EXPECT_TRUE(called("set_title @console 0 17476"));
  EXPECT_TRUE(called("set_value @console " + std::to_string(0x40d8e0)));
  EXPECT_TRUE(called("set_visible @console 0"));
  EXPECT_EQ(calls_starting("add_event_link").size(), 2u);
  EXPECT_NE(m.u32(kClientConsoleWidget), 0u);
  EXPECT_EQ(calls[calls.size() - 2], "show_main_widget");
  EXPECT_TRUE(calls_starting("append").empty());
}

TEST_F(UiStartup, ConsoleVariableAloneMakesTheConsole) {
  world.variables["ui_console"] = 1;
  start();
  EXPECT_TRUE(called("new_console @console"));
  EXPECT_EQ(calls_starting("append").size(), 1u) << "without the developer switch the menu command still runs";
}

TEST_F(UiStartup, SecondCallBuildsNothingAgain) {
  start();
  const std::size_t registered = core.registered.size();
  EXPECT_TRUE(start().empty());
  EXPECT_EQ(core.registered.size(), registered);
}

}  // namespace
}  // namespace engine
