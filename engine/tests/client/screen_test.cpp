// The screen: the value graph, one refresh with the user-interface frame by
// connection state, windows and HUD groups, the per-frame update with its
// nesting guard and frame-rate alarm, and the view by connection state.
#include "screen_fixture.h"

#include "engine/common/core.h"

namespace engine {
namespace {

using Calls = std::vector<std::string>;

class Screen : public testing::ScreenFixture {
 protected:
  Screen() {
    make_widgets();
    plant_f32(0x4d53dc, 0.5f);   // loading picture factor
    plant_f32(0x4d56d8, 20.0f);  // alarm threshold
    plant_f32(0x4d5654, 0.0f);   // alarm arming value
    plant_f32(0x4eb378, 0.25f);
    plant_f32(0x4eb3b8, 0.75f);
  }

  Calls refresh(i32 frame = 0) {
    world.calls.clear();
    invoke(client_screen_refresh, frame);
    return world.calls;
  }
};

// ---------------------------------------------------------------------------
// Value graph

TEST_F(Screen, ScreenInitDeclaresTheGraphVariables) {
  for (const auto& [address, t] : std::initializer_list<std::pair<Address, const char*>>{
           {0x4e36b8, "graph_b"}, {0x4e36ac, "graph_a"}, {0x4e369c, "graph_h"}, {0x4e3690, "graph_scale"},
           {0x4e3684, "graph_shift"}, {0x4df958, "0"}, {0x4e36a8, "32"}, {0x4dfaf8, "1"}})
    plant_text(address, t);
  invoke(client_screen_init);
  EXPECT_EQ(world.calls, (Calls{"declare graph_b 0 512", "declare graph_a 0 512", "declare graph_h 32 512",
                                "declare graph_scale 1 512", "declare graph_shift 0 512"}));
  EXPECT_EQ(m.i32(kClientScreenInitialised), 1);
  for (const Address pointer : {kCvarGraphSwitchA, kCvarGraphSwitchB, kCvarGraphHeight, kCvarGraphScale, kCvarGraphShift})
    EXPECT_NE(m.u32(pointer), 0u);
}

class ValueGraph : public Screen {
 protected:
  ValueGraph() {
    make_cvar(kCvarGraphHeight, 32);
    make_cvar(kCvarGraphScale, 1);
    make_cvar(kCvarGraphShift, 0);
  }
  void push(float value, u32 extra = 0) { invoke(client_ring_push_pair, f32_bits(value), extra); }
  Calls draw() {
    world.calls.clear();
    invoke(client_draw_value_graph);
    return world.calls;
  }
};

TEST_F(ValueGraph, ColumnsAreValuesModuloTheBandNewestAtTheRight) {
  m.set_i32(kClientVideoWidth, 4);
  for (const float v : {-5.0f, 31.9f, 40.0f, 3.0f}) push(v);
  EXPECT_EQ(draw(), (Calls{"colour 0.750000", "fill 0 448 4 32", "colour none", "fill 3 477 1 3", "fill 2 472 1 8",
                           "fill 1 449 1 31", "fill 0 453 1 27"}));
}

TEST_F(ValueGraph, ScaleAndShiftApplyBeforeTheWrap) {
  m.set_i32(kClientVideoWidth, 2);
  set_cvar(kCvarGraphScale, 3);
  set_cvar(kCvarGraphShift, -40);
  push(2.0f);   // 6 - 40 = -34: wrapped by 2 bands to 30
  push(20.0f);  // 60 - 40 = 20
  const Calls calls = draw();
  EXPECT_EQ(calls[3], "fill 1 460 1 20");
  EXPECT_EQ(calls[4], "fill 0 450 1 30");
}

TEST_F(ValueGraph, RingKeepsTheLast1024Pairs) {
  m.set_i32(kClientVideoWidth, 640);
  for (u32 i = 0; i < 1025; ++i) push(float(i % 32), i);
  EXPECT_EQ(m.u32(kClientGraphCount), 1025u);
  EXPECT_EQ(m.u32(kClientGraphRing + 4), 1024u) << "the 1,025th pair overwrote entry 0";
  const Calls calls = draw();
  ASSERT_EQ(calls.size(), 3u + 640u);
  EXPECT_EQ(calls[3], "fill 639 480 1 0") << "1024 % 32 = 0 at the right edge";
  EXPECT_EQ(calls[4], "fill 638 449 1 31");
}

TEST_F(ValueGraph, BandWithoutHeightDrawsNoColumns) {
  set_cvar(kCvarGraphHeight, 0);
  push(5.0f);
  EXPECT_EQ(draw(), (Calls{"colour 0.750000", "fill 0 480 640 0", "colour none"}));
}

// ---------------------------------------------------------------------------
// Refresh and the user-interface frame

TEST_F(Screen, StateSevenShowsTheLoadingScreenWithoutHud) {
  m.set_i32(kClientConnectionState, kPrimed);
  m.set_i32(kClientTime, 1234);
  EXPECT_EQ(refresh(), (Calls{"frame_start 0", "effects 1234", "update_frame_data", "update_pointer @desktop",
                              "timer_flag @timer 0", "set_visible @view 0", "fill_screen", "draw_material_native", "hide_all @group_a",
                              "hide_all @group_b", "hide_all @group_c", "hide_all @group_d", "draw_frame @desktop"}));
}

TEST_F(Screen, ActiveStateShowsTheViewAndTheHudForThePlayersSide) {
  m.set_i32(kClientConnectionState, kActive);
  EXPECT_EQ(refresh(), (Calls{"frame_start 0", "effects 0", "update_frame_data", "update_pointer @desktop",
                              "timer_flag @timer 0", "set_visible @view 1", "show_all @group_b", "hide_all @group_a",
                              "show_all @group_c", "draw_frame @desktop"}));
  EXPECT_EQ(m.i32(kClientLoadingState), -1);
  m.set_i32(0xb12a44, -1);
  const Calls calls = refresh();
  EXPECT_EQ(calls[6], "show_all @group_a");
  EXPECT_EQ(calls[7], "hide_all @group_b");
}

TEST_F(Screen, HudSwitchedOffOrCoveredHidesEveryGroup) {
  m.set_i32(kClientConnectionState, kActive);
  m.set_i32(0xb129e8, 5);
  for (const bool covered : {false, true}) {
    m.set_i32(kClientHudEnabled, covered ? 1 : 0);
    m.set_u32(kViewWidget + 0x17c, covered ? 1 : 0);
    const Calls calls = refresh();
    EXPECT_TRUE(called("set_visible @view 1"));
    EXPECT_EQ(calls_starting("hide_all").size(), 4u);
    EXPECT_TRUE(calls_starting("show_all").empty());
    EXPECT_TRUE(calls_starting("event").empty()) << "group d receives no event";
  }
}

TEST_F(Screen, GroupDFollowsTheSnapshotWordWithEvents) {
  m.set_i32(kClientConnectionState, kActive);
  m.set_i32(0xb129e8, 5);
  refresh();
  EXPECT_EQ(calls_starting("event"), Calls{"event @group_d 10167480 (tag 3 32763 value 0)"});
  world.group_d_first_shown = 1;
  refresh();
  EXPECT_TRUE(calls_starting("event").empty()) << "nothing while the first member stays shown";
  m.set_i32(0xb129e8, 0);
  refresh();
  EXPECT_EQ(calls_starting("event"), Calls{"event @group_d 10167400"});
}

TEST_F(Screen, BlockingWindowPausesOnceAndUnpausesOnlyWhatItPaused) {
  m.set_i32(kClientConnectionState, kActive);
  const Ptr window = scratch(16);
  m.set_u32(window + 8, 1);
  world.window = window;
  refresh();
  EXPECT_TRUE(world.paused);
  EXPECT_EQ(m.i32(kClientUiPauseState), 1);
  EXPECT_TRUE(called("set_visible @view 0"));
  EXPECT_EQ(calls_starting("hide_all").size(), 4u);
  set_cvar(kCvarPaused, 1);
  refresh();
  EXPECT_TRUE(world.paused) << "a second frame with the window open changes nothing";

  world.window = 0;
  refresh();
  EXPECT_FALSE(world.paused);
  EXPECT_EQ(m.i32(kClientUiPauseState), 0);

  // Paused by someone else before the window opened: left paused.
  world.paused = true;
  world.window = window;
  refresh();
  EXPECT_EQ(m.i32(kClientUiPauseState), 2);
  world.window = 0;
  refresh();
  EXPECT_TRUE(world.paused);
  EXPECT_EQ(m.i32(kClientUiPauseState), 0);
}

TEST_F(Screen, WindowThatDoesNotBlockLeavesThePause) {
  m.set_i32(kClientConnectionState, kActive);
  const Ptr window = scratch(16);
  world.window = window;
  refresh();
  EXPECT_FALSE(world.paused);
  EXPECT_TRUE(called("set_visible @view 1"));
}

TEST_F(Screen, LoadingPictureIsDrawnAtItsImageSize) {
  m.set_i32(kClientConnectionState, kActive);
  m.set_i32(kClientUiLoadingActive, 1);
  const Ptr entry = scratch(8);
  m.set_i32(entry + 4, 77);
  m.set_u32(kClientLoadingMaterial, entry);
  const Calls calls = refresh();
  EXPECT_TRUE(called("fill_screen"));
  // View frame {10, 20, 640, 480}: corner (650, 500) less the 64 x 32 image, halved.
  EXPECT_TRUE(called("colour 0.250000"));
  EXPECT_TRUE(called("quad 293 234 64 32 0 0 1 1 77"));
  EXPECT_TRUE(called("set_visible @view 0"));
  EXPECT_TRUE(called("show_all @group_c")) << "loading alone does not hide the HUD";

  m.set_i32(entry + 4, 0);
  refresh();
  EXPECT_TRUE(calls_starting("quad").empty()) << "a material without a shader draws nothing";
}

TEST_F(Screen, BusyPathDrawsTheViewAndFirstMembersWithoutTheDesktop) {
  m.set_i32(kClientConnectionState, kActive);
  m.set_i32(kClientBusy, 1);
  const Calls calls = refresh();
  ASSERT_EQ(calls.size(), 11u);
  const std::string frame = calls[5].substr(std::string("get_frame @desktop ").size());
  EXPECT_EQ(calls, (Calls{"frame_start 0", "effects 0", "update_frame_data", "update_pointer @desktop",
                          "set_visible @view 1", "get_frame @desktop " + frame, "draw_tree @view " + frame + " 1",
                          "show_all @group_b", "draw_tree @b0 " + frame + " 1", "show_all @group_c",
                          "draw_tree @c0 " + frame + " 1"}));
  m.set_i32(kClientHudEnabled, 0);
  EXPECT_EQ(refresh().size(), 7u) << "without the HUD only the view is drawn";
}

TEST_F(Screen, TimerFollowsTheConsoleWhenLinked) {
  m.set_i32(kClientConnectionState, kActive);
  set_cvar(kCvarUiTimerLink, 1);
  refresh();
  EXPECT_TRUE(called("timer_flag @timer 1")) << "console hidden";
  m.set_u8(kConsole + 0xc8, 1);
  refresh();
  EXPECT_TRUE(called("timer_flag @timer 0"));
  m.set_u32(kClientConsoleWidget, 0);
  refresh();
  EXPECT_TRUE(calls_starting("timer_flag").empty());
}

TEST_F(Screen, ModeFlagDeletesTheGlobalWidgetEveryFrame) {
  m.set_u8(kClientModeFlags, 1);
  refresh();
  EXPECT_TRUE(called("delete_global_widget"));
}

TEST_F(Screen, StereoFrameIsStoredBeforeDrawing) {
  m.set_i32(kClientConnectionState, kActive);
  const Calls calls = refresh(2);
  EXPECT_EQ(calls[0], "frame_start 2");
  EXPECT_EQ(m.i32(kClientScreenStereoFrame), 2);
}

TEST_F(Screen, SecondEntryTakesTheFrameFromEax) {
  world.calls.clear();
  m.eax = 1;
  const u32 esp = m.esp;
  perform_call<Cdecl, void>(m, kReturnSentinel, [&] { cpu::dispatch(m, 0x424154); }, 7);
  EXPECT_EQ(m.esp, esp);
  EXPECT_EQ(world.calls[0], "frame_start 1");
  EXPECT_EQ(m.i32(kClientScreenStereoFrame), 1);
}

// ---------------------------------------------------------------------------
// The per-frame update

class ScreenUpdate : public Screen {
 protected:
  ScreenUpdate() {
    m.dispatch_map.insert(0x422130, ui_startup_double);
    m.set_i32(kClientScreenInitialised, 1);
    m.set_i32(kClientConnectionState, kActive);
    make_cvar(0xad665c, 0);
    make_cvar(0xad6630, 0);
  }
  static void ui_startup_double(Machine& m) {
    (void)m;
    current->world.calls.push_back("ui_startup");
    m.esp += 4;
  }
  Calls update() {
    world.calls.clear();
    invoke(client_screen_update);
    return world.calls;
  }
  Calls frame_lines() const {
    Calls out;
    for (const std::string& c : world.calls)
      if (c == "ui_startup" || c.rfind("frame_", 0) == 0) out.push_back(c);
    return out;
  }
  static ScreenUpdate* current;
  void SetUp() override { current = this; }
};
ScreenUpdate* ScreenUpdate::current = nullptr;

TEST_F(ScreenUpdate, NothingBeforeTheScreenIsInitialised) {
  m.set_i32(kClientScreenInitialised, 0);
  EXPECT_TRUE(update().empty());
}

TEST_F(ScreenUpdate, OnePictureOrTwoForStereoThenOneFrameEnd) {
  update();
  EXPECT_EQ(frame_lines(), (Calls{"ui_startup", "frame_start 0", "frame_finish 0 0"}));
  m.set_i32(kClientRenderStereo, 1);
  set_cvar(0xad665c, 1);
  update();
  EXPECT_EQ(frame_lines(), (Calls{"ui_startup", "frame_start 1", "frame_start 2", "frame_finish 11369644 11363944"}));
  EXPECT_EQ(m.i32(kClientScreenUpdateDepth), 0);
}

TEST_F(ScreenUpdate, NestingDeeperThanOneIsAnError) {
  m.set_i32(kClientScreenUpdateDepth, 1);
  update();
  EXPECT_EQ(m.i32(kClientScreenUpdateDepth), 0) << "one nested update is accepted";
  m.set_i32(kClientScreenUpdateDepth, 2);
  expect_error(kErrorFatal, 0x4e3714, [&] { invoke(client_screen_update); });
}

TEST_F(ScreenUpdate, FrameRateAlarm) {
  plant_text(0x4e36f8, "low_fps");
  set_cvar(0xad6630, 1);
  m.set_i32(kClientScreenAlarmNextTime, 123);
  const struct {
    float rate;
    i32 time;
    bool sound;
    i32 armed;
  } steps[] = {
      {5.0f, 20000, false, 0},   // not armed: only the arming value arms it
      {0.0f, 10000, false, 1},   // armed; the first sound waits for time 10000
      {5.0f, 10001, true, 1},    // next at 14001
      {5.0f, 14001, false, 1},   // equal does not play
      {5.0f, 14002, true, 1},
      {25.0f, 30000, false, 0},  // above the threshold: disarmed
      {5.0f, 30000, false, 0},
  };
  for (const auto& s : steps) {
    m.set_f32(0xad6650, s.rate);
    m.set_i32(kClientTime, s.time);
    const Calls calls = update();
    EXPECT_EQ(calls_starting("alarm").size(), s.sound ? 1u : 0u) << s.time;
    if (s.sound) EXPECT_EQ(calls_starting("alarm")[0], "alarm low_fps");
    EXPECT_EQ(m.i32(kClientScreenAlarmArmed), s.armed) << s.time;
  }
  EXPECT_EQ(m.i32(kClientScreenAlarmNextTime), 18002);
}

TEST_F(ScreenUpdate, NoAlarmUnlessTheSwitchIsExactlyOne) {
  set_cvar(0xad6630, 2);
  m.set_f32(0xad6650, 0.0f);
  m.set_i32(kClientTime, 50000);
  update();
  EXPECT_EQ(m.i32(kClientScreenAlarmArmed), 0);
  EXPECT_TRUE(calls_starting("alarm").empty());
}

// ---------------------------------------------------------------------------
// The view by connection state

class ViewByState : public Screen {
 protected:
  ViewByState() {
    // The engine's case table: error, nothing, view then the empty routine, view.
    const u32 cases[] = {0x4240ed, 0x4240fd, 0x4240ed, 0x4240fd, 0x4240fd, 0x4240fd, 0x4240fd, 0x424102, 0x424116};
    for (u32 s = 0; s < 9; ++s) m.set_u32(0x424124 + 4 * s, cases[s]);
    m.set_i32(kClientScreenStereoFrame, 2);
  }
  Calls draw(i32 state) {
    world.calls.clear();
    m.set_i32(kClientConnectionState, state);
    invoke(client_draw_view_by_state);
    return world.calls;
  }
};

TEST_F(ViewByState, CasesFromTheEnginesTable) {
  EXPECT_EQ(draw(kActive), Calls{"draw_cgame 2"});
  EXPECT_EQ(draw(kPrimed), (Calls{"draw_cgame 2", "empty"}));
  EXPECT_EQ(draw(kDisconnected), Calls{"empty"});
  EXPECT_TRUE(draw(12).empty());
  EXPECT_TRUE(draw(-1).empty()) << "a negative state is above 8 unsigned";
  expect_error(kErrorFatal, 0x4e36c4, [&] { draw(0); });
}

TEST_F(ViewByState, WideScreensAreFilledOutsideTheActiveState) {
  m.set_i32(kClientVideoWidth, 1280);
  m.set_i32(kClientVideoHeight, 720);
  EXPECT_EQ(draw(kPrimed), (Calls{"colour 0.750000", "fill 0 0 1280 720", "colour none", "draw_cgame 2", "empty"}));
  EXPECT_EQ(draw(kActive), Calls{"draw_cgame 2"});
  m.set_i32(kClientVideoWidth, 960);  // 4:3
  EXPECT_EQ(draw(kPrimed), (Calls{"draw_cgame 2", "empty"}));
}

}  // namespace
}  // namespace engine
