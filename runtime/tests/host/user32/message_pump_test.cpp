#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/hotkeys/gamepad.h"
#include "host/user32/host_events.h"
#include "host/user32/message_pump.h"
#include "support/child_process.h"
#include "window_fixture.h"

namespace host::testing {
namespace {

class MessagePump : public WindowTest {
 protected:
  // PeekMessageA as the game calls it; the message when one came.
  std::optional<GuestMessage> peek(std::uint32_t min = 0, std::uint32_t max = 0, std::uint32_t remove = 1) {
    std::memset(m.ptr(kMsg), 0xCC, kMsgSize);
    if (user32("PeekMessageA", {kMsg, 0, min, max, remove}) == 0) return std::nullopt;
    return GuestMessage{m.u32(kMsg + 4), m.u32(kMsg + 8), m.u32(kMsg + 12)};
  }
  // The game's message loop until the queue is empty: peek, dispatch.
  void run_message_loop() {
    while (peek()) EXPECT_EQ(user32("DispatchMessageA", {kMsg}), 0x77u);
  }
  void inject(std::initializer_list<sdl3::SDL_Event> events) {
    for (const sdl3::SDL_Event& e : events) fake().push_event(e);
  }
};

std::uint32_t at(std::int32_t x, std::int32_t y) { return position_lparam({x, y}); }

// --- the whole road: host events to the game's window procedure ---------------

TEST_F(MessagePump, HostInputReachesTheWindowProcedure) {
  const std::uint32_t hwnd = open_game_window();
  inject({key(true, 4, 'a'), key(false, 4, 'a'), motion(10, -5), button(true, 1), button(false, 1), wheel(1.0f),
          button(true, 3), wheel(-1.0f), button(false, 3), pad_button(true, kPadStart), pad_button(false, kPadStart)});
  // The first message, as the MSG record gives it: the game window, the
  // cursor after the whole round of events, a time of the run.
  ASSERT_TRUE(peek());
  EXPECT_EQ(fake().pending_events(), 0) << "one round takes every pending event";
  EXPECT_EQ(m.u32(kMsg), hwnd);
  EXPECT_EQ(m.i32(kMsg + 20), 330);
  EXPECT_EQ(m.i32(kMsg + 24), 235);
  EXPECT_LT(m.u32(kMsg + 16), 60'000u);
  EXPECT_EQ(user32("DispatchMessageA", {kMsg}), 0x77u);
  run_message_loop();
  const std::vector<ProcCall> expected = {
      {hwnd, kWmKeyDown, 'A', 0x001E0001},
      {hwnd, kWmChar, 'a', 0},
      {hwnd, kWmKeyUp, 'A', 0xC01E0001},
      {hwnd, kWmMouseMove, 0, at(330, 235)},
      {hwnd, kWmLButtonDown, kMkLButton, at(330, 235)},
      {hwnd, kWmLButtonUp, 0, at(330, 235)},
      {hwnd, kWmMouseWheel, 120u << 16, at(330, 235)},
      {hwnd, kWmRButtonDown, kMkRButton, at(330, 235)},
      {hwnd, kWmMouseWheel, 0xFF880000u | kMkRButton, at(330, 235)},
      {hwnd, kWmRButtonUp, 0, at(330, 235)},
      {hwnd, kWmKeyDown, 27, 0x00010001},
      {hwnd, kWmKeyUp, 27, 0xC0010001},
  };
  EXPECT_EQ(proc_calls(), expected);

  // DirectInput saw the same presses.
  EXPECT_EQ(dinput().press_times.count(30), 1u);
  EXPECT_EQ(dinput().press_times.count(1), 1u) << "Escape from the pad";
  EXPECT_EQ(dinput().press_times.count(kDinputLeftButton), 1u);
  EXPECT_EQ(dinput().press_times.count(kDinputRightButton), 1u);
  // The processor's renderer converts every event; the first motion turns
  // on relative mode.
  std::size_t converted = 0, relative = 0;
  for (const std::string& line : fake().call_lines()) {
    converted += line == "SDL_ConvertEventToRenderCoordinates";
    relative += line == "SDL_SetWindowRelativeMouseMode(1)";
  }
  EXPECT_EQ(converted, 11u);
  EXPECT_EQ(relative, 1u);
}

TEST_F(MessagePump, TheCursorStartsInTheMiddle) {
  EXPECT_EQ(user32("GetCursorPos", {kRecord}), 1u);
  EXPECT_EQ(m.i32(kRecord), 320);
  EXPECT_EQ(m.i32(kRecord + 4), 240);
}

TEST_F(MessagePump, WithoutAWindowNoHostEventIsTaken) {
  inject({key(true, 4, 'a')});
  EXPECT_FALSE(peek());
  EXPECT_EQ(fake().pending_events(), 1);
}

// --- the queue ------------------------------------------------------------------

TEST_F(MessagePump, FiltersTakeTheFirstMatchAndLeaveTheRest) {
  post_guest_message(*host_state, {kWmKeyDown, 'W', 0x00110001});
  post_guest_message(*host_state, {kWmMouseMove, 0, at(1, 2)});
  post_guest_message(*host_state, {kWmChar, 'w', 0});
  post_guest_message(*host_state, {kWmMouseWheel, 120u << 16, at(1, 2)});

  auto taken = peek(512, 522);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->message, kWmMouseMove) << "the key message is skipped";
  taken = peek(0, 257);  // min 0: everything up to max
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->message, kWmKeyDown);
  EXPECT_FALSE(peek(600, 700));
  EXPECT_FALSE(peek(523, 522)) << "an empty range matches nothing";

  // Without PM_REMOVE the same message comes again.
  taken = peek(0, 0, 0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->message, kWmChar);
  EXPECT_EQ(peek(0, 0, 0)->message, kWmChar);
  EXPECT_EQ(peek()->message, kWmChar);
  EXPECT_EQ(peek()->message, kWmMouseWheel);
  EXPECT_FALSE(peek());
  EXPECT_EQ(m.u32(kMsg + 4), 0xCCCCCCCCu) << "nothing written without a message";
}

TEST_F(MessagePump, AQuitMessageEndsGetMessageAndPassesDirectInputBy) {
  EXPECT_EQ(user32("PostQuitMessage", {3}), 0u);
  EXPECT_FALSE(host_state->dinput) << "the quit message is no input";
  EXPECT_EQ(user32("GetMessageA", {kMsg, 0, 0, 0}), 0u);
  EXPECT_EQ(m.u32(kMsg + 4), kWmQuit);
  EXPECT_EQ(m.u32(kMsg + 8), 3u);

  post_guest_message(*host_state, {kWmKeyDown, 'W', 0x00110001});
  EXPECT_EQ(user32("GetMessageA", {kMsg, 0, 0, 0}), 1u);
  EXPECT_TRUE(host_state->message_queue.empty());
}

// Steps of other services, recorded by name.
std::vector<std::string>& steps_run() {
  static std::vector<std::string> names;
  return names;
}

TEST_F(MessagePump, GetMessageWaitsThroughPumpRoundsUntilAMessageComes) {
  steps_run().clear();
  host_state->pump_steps.run_script = [](cpu::MachineState& m) {
    steps_run().push_back("script");
    // The third round's script step presses a key.
    if (steps_run().size() == 3) post_guest_message(host_of(m), {kWmKeyDown, 'W', 0x00110001});
  };
  EXPECT_EQ(user32("GetMessageA", {kMsg, 0, 0, 0}), 1u);
  EXPECT_EQ(m.u32(kMsg + 4), kWmKeyDown);
  EXPECT_EQ(steps_run().size(), 3u);
  EXPECT_GE(host_state->time_asleep, 0.0015) << "two waits of 1 ms";
}

TEST_F(MessagePump, ARoundRunsTheOtherServicesInOrder) {
  open_game_window();
  steps_run().clear();
  host_state->pump_steps = PumpSteps{
      [](cpu::MachineState&) { steps_run().push_back("script"); },
      [](cpu::MachineState& m) {
        steps_run().push_back(host_of(m).message_queue.empty() ? "audio" : "audio after the events");
      },
      [](cpu::MachineState&) { steps_run().push_back("timers"); },
  };
  inject({key(true, 4, 'a')});
  peek(0, 0, 0);
  EXPECT_EQ(steps_run(), (std::vector<std::string>{"script", "audio after the events", "timers"}));
}

TEST_F(MessagePump, SendAndDispatchCallTheProcedureKeepingRegisters) {
  const std::uint32_t hwnd = open_game_window();
  m.ebx = 1, m.esi = 2, m.edi = 3, m.ebp = 4;
  EXPECT_EQ(user32("SendMessageA", {hwnd, 0x400, 5, 6}), 0x77u);
  EXPECT_EQ(user32("SendMessageA", {hwnd + 4, 0x400, 5, 6}), 0u) << "another window";
  EXPECT_EQ(proc_calls(), (std::vector<ProcCall>{{hwnd, 0x400, 5, 6}}));
  EXPECT_EQ(m.ebx, 1u);
  EXPECT_EQ(m.esi, 2u);
  EXPECT_EQ(m.edi, 3u);
  EXPECT_EQ(m.ebp, 4u);

  // The hwnd of a dispatched MSG is not used: the game window is.
  m.set_u32(kMsg, 0x999);
  m.set_u32(kMsg + 4, kWmPaint);
  m.set_u32(kMsg + 8, 7);
  m.set_u32(kMsg + 12, 8);
  EXPECT_EQ(user32("DispatchMessageA", {kMsg}), 0x77u);
  EXPECT_EQ(proc_calls().back(), (ProcCall{hwnd, kWmPaint, 7, 8}));

  host_state->window_proc = 0;
  EXPECT_EQ(user32("DispatchMessageA", {kMsg}), 0u);
  EXPECT_EQ(user32("SendMessageA", {hwnd, 0x400, 5, 6}), 0u);
  EXPECT_EQ(proc_calls().size(), 2u);

  EXPECT_EQ(user32("TranslateMessage", {kMsg}), 0u);
  EXPECT_EQ(user32("WaitMessage", {}), 1u);
  EXPECT_TRUE(host_state->message_queue.empty()) << "TranslateMessage makes no kWmChar";
}

// --- keyboard -------------------------------------------------------------------

TEST_F(MessagePump, KeysBecomeVirtualKeysScanCodesAndCharacters) {
  open_game_window();
  struct Case {
    const char* what;
    std::uint32_t scancode, keycode;
    std::vector<GuestMessage> down;  // the key-up gives WM_KEYUP with lParam | 0xC0000000
  };
  const Case cases[] = {
      {"a", 4, 'a', {{kWmKeyDown, 'A', 0x001E0001}, {kWmChar, 'a', 0}}},
      {"A as SDL gives it", 4, 'A', {{kWmKeyDown, 0, 0x001E0001}, {kWmChar, 'A', 0}}},
      {"right Ctrl", 228, 0x400000E4, {{kWmKeyDown, 17, 0x011D0001}}},
      {"right Shift", 229, 0x400000E5, {{kWmKeyDown, 16, 0x00360001}}},
      {"Return", 40, 13, {{kWmKeyDown, 13, 0x001C0001}, {kWmChar, 13, 0}}},
      {"keypad Enter", 88, 0x40000058, {{kWmKeyDown, 0, 0x011C0001}}},
      {"Delete", 76, 127, {{kWmKeyDown, 46, 0x01530001}}},
      {"Up", 82, 0x40000052, {{kWmKeyDown, 38, 0x01480001}}},
      {"F1", 58, 0x4000003A, {{kWmKeyDown, 112, 0x003B0001}}},
      {"F12", 69, 0x40000045, {{kWmKeyDown, 123, 0x00580001}}},
      {"7", 36, '7', {{kWmKeyDown, '7', 0x00080001}, {kWmChar, '7', 0}}},
      {"a German ä", 52, 0xE4, {{kWmKeyDown, 0, 0x00280001}}},
      {"Pause", 72, 0x40000048, {{kWmKeyDown, 0, 0x00450001}}},
      {"left GUI", 227, 0x400000E3, {}},
      {"Print screen", 70, 0x40000046, {}},
      {"an unknown key", 0, 0x40000080, {}},
  };
  for (const Case& c : cases) {
    host_state->message_queue.clear();
    translate_host_event(m, key(true, c.scancode, c.keycode));
    EXPECT_EQ(queued(), c.down) << c.what;
    host_state->message_queue.clear();
    translate_host_event(m, key(false, c.scancode, c.keycode));
    std::vector<GuestMessage> up;
    if (!c.down.empty()) up.push_back({kWmKeyUp, c.down[0].wparam, c.down[0].lparam | 0xC0000000u});
    EXPECT_EQ(queued(), up) << c.what;
  }
}

TEST_F(MessagePump, KeysSetDirectInputByScanCodeAndVirtualKey) {
  open_game_window();
  struct Case {
    std::uint32_t scancode, keycode;
    std::vector<std::uint32_t> diks;  // down after the press
  };
  const Case cases[] = {
      {228, 0x400000E4, {0x9D, 29}},  // right Ctrl also sets the left one
      {230, 0x400000E6, {0xB8, 56}},
      {70, 0x40000046, {0xB7}},       // Print screen: DirectInput only
      {72, 0x40000048, {0xC5}},
      {231, 0x400000E7, {0xDC}},
      {84, 0x40000054, {0xB5}},       // keypad Divide
      {4, 'a', {30}},
  };
  for (const Case& c : cases) {
    dinput() = DirectInputState{};
    translate_host_event(m, key(true, c.scancode, c.keycode));
    std::vector<std::uint32_t> down;
    for (std::uint32_t i = 0; i < 256; ++i)
      if (dinput().state[i]) down.push_back(i);
    std::vector<std::uint32_t> expected = c.diks;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(down, expected) << "scancode " << c.scancode;
  }
}

TEST_F(MessagePump, AQuickTapStillGivesBothMessages) {
  open_game_window();
  inject({key(true, 26, 'w'), key(false, 26, 'w')});
  const auto first = peek();
  const auto second = peek();
  const auto third = peek();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->message, kWmKeyDown);
  EXPECT_EQ(second->message, kWmChar);
  EXPECT_EQ(third->message, kWmKeyUp);
  EXPECT_EQ(dinput().state[17], 0x80) << "DirectInput holds it for 60 ms";
  EXPECT_EQ(dinput().pending_releases.size(), 2u) << "by scan code and by virtual key";
}

TEST_F(MessagePump, KeyRepeatsArePostedLikePresses) {
  open_game_window();
  sdl3::SDL_Event repeat = key(true, 4, 'a');
  repeat.key.repeat = true;
  translate_host_event(m, key(true, 4, 'a'));
  translate_host_event(m, repeat);
  EXPECT_EQ(queued().size(), 4u);
  EXPECT_EQ(queued()[2], (GuestMessage{kWmKeyDown, 'A', 0x001E0001}));
}

// --- hotkeys ----------------------------------------------------------------------

TEST_F(MessagePump, HotkeysActAndTheGameSeesNothing) {
  open_game_window();
  inject({key(true, 65, 0x40000041), key(false, 65, 0x40000041),    // F8: HUD size
          key(true, 67, 0x40000043), key(false, 67, 0x40000043),    // F10: frame counter
          key(true, 68, 0x40000044), key(false, 68, 0x40000044)});  // F11: fullscreen
  EXPECT_FALSE(peek());
  EXPECT_EQ(host_state->hud_size_presses, 1u);
  EXPECT_TRUE(video().stats_overlay);
  EXPECT_TRUE(video().fullscreen);
  EXPECT_TRUE(fake().called("SDL_SetWindowFullscreen(1)"));
  for (std::uint8_t b : dinput().state) EXPECT_EQ(b, 0);
  EXPECT_TRUE(dinput().press_times.empty());

  // Pressed again: back.
  inject({key(true, 67, 0x40000043), key(true, 68, 0x40000044)});
  peek();
  EXPECT_FALSE(video().stats_overlay);
  EXPECT_FALSE(video().fullscreen);
  EXPECT_TRUE(fake().called("SDL_SetWindowFullscreen(0)"));
}

TEST_F(MessagePump, HotkeysFollowTheirBindings) {
  open_game_window();
  set_hotkey(kHotkeyHudSize, 'h');
  set_hotkey(kHotkeyStats, kPadBinding + kPadStart);
  inject({key(true, 65, 0x40000041), key(true, 11, 'h'), key(false, 11, 'h'), pad_button(true, kPadStart),
          pad_button(false, kPadStart)});
  std::vector<std::uint32_t> messages;
  while (auto taken = peek()) messages.push_back(taken->message);
  EXPECT_EQ(messages, (std::vector<std::uint32_t>{kWmKeyDown}))
      << "F8 is an ordinary key now; h and Start are hotkeys";
  EXPECT_EQ(host_state->hud_size_presses, 1u);
  EXPECT_TRUE(video().stats_overlay);
  EXPECT_EQ(gamepad_of(*host_state).pad_buttons, 0u) << "a hotkey button never reaches the pad state";
}

TEST_F(MessagePump, HotkeysWithoutAWindowOnlyCountTheHudSize) {
  translate_host_event(m, key(true, 67, 0x40000043));
  translate_host_event(m, key(true, 68, 0x40000044));
  translate_host_event(m, key(true, 65, 0x40000041));
  EXPECT_EQ(host_state->hud_size_presses, 1u);
  EXPECT_TRUE(host_state->message_queue.empty());
}

// --- mouse ------------------------------------------------------------------------

TEST_F(MessagePump, MotionMovesTheCursorByWholeUnits) {
  open_game_window();
  for (int i = 0; i < 3; ++i) translate_host_event(m, motion(0.4f, -0.4f, 999, 999));
  const auto moves = queued();
  ASSERT_EQ(moves.size(), 3u) << "every motion posts, moved or not";
  EXPECT_EQ(moves[0], (GuestMessage{kWmMouseMove, 0, at(320, 240)}));
  EXPECT_EQ(moves[2], (GuestMessage{kWmMouseMove, 0, at(321, 239)}));
  EXPECT_EQ(fake().call_lines(), (std::vector<std::string>{"SDL_SetWindowRelativeMouseMode(1)"})) << "once";

  translate_host_event(m, motion(5000, 5000));
  EXPECT_EQ(host_state->cursor_pos.x, 639);
  EXPECT_EQ(host_state->cursor_pos.y, 479);
  translate_host_event(m, motion(-1e30f, -1e30f));
  EXPECT_EQ(host_state->cursor_pos.x, 0);
  EXPECT_EQ(host_state->cursor_pos.y, 0);
}

TEST_F(MessagePump, ButtonsCarryTheHeldButtonsAndTheCursor) {
  open_game_window();
  host_state->cursor_pos = {12, 34};
  for (const sdl3::SDL_Event& e : {button(true, 1, 500, 400), button(true, 3), button(true, 2), button(true, 4),
                                   button(false, 1), button(false, 2), button(false, 3), button(false, 4)})
    translate_host_event(m, e);
  const std::vector<GuestMessage> expected = {
      {kWmLButtonDown, kMkLButton, at(12, 34)},
      {kWmRButtonDown, kMkLButton | kMkRButton, at(12, 34)},
      {kWmMButtonDown, kMkLButton | kMkRButton | kMkMButton, at(12, 34)},
      {kWmLButtonUp, kMkRButton | kMkMButton, at(12, 34)},
      {kWmMButtonUp, kMkRButton, at(12, 34)},
      {kWmRButtonUp, 0, at(12, 34)},
  };
  EXPECT_EQ(queued(), expected) << "button 4 only changes the held set";
  EXPECT_EQ(video().held_buttons, 0u);
  translate_host_event(m, button(true, 200));  // beyond the held set
  EXPECT_EQ(video().held_buttons, 0u);
}

TEST_F(MessagePump, TheWheelPostsWholeNotches) {
  open_game_window();
  translate_host_event(m, wheel(0.5f));
  EXPECT_TRUE(queued().empty());
  translate_host_event(m, wheel(0.5f));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0], (GuestMessage{kWmMouseWheel, 120u << 16, at(320, 240)}));
  host_state->message_queue.clear();
  translate_host_event(m, button(true, 1));
  translate_host_event(m, wheel(-2.25f));
  EXPECT_EQ(queued().back(), (GuestMessage{kWmMouseWheel, 0xFF100000u | kMkLButton, at(320, 240)}));
  EXPECT_FLOAT_EQ(video().wheel_remainder, -30.0f);
}

TEST_F(MessagePump, OutsideTheProcessorPathPositionsAreFittedTo640x480) {
  open_game_window();
  // As the OpenGL modes have it: the pump fits positions itself.
  video().mode = video::PresentMode::Window;
  video().sdl.SDL_GetWindowSize = fake().symbol<decltype(video().sdl.SDL_GetWindowSize)>("SDL_GetWindowSize");
  ASSERT_TRUE(fake().resize_window(1920, 960));  // a 4:3 area of 1280 x 960 with 320 on either side
  inject({motion(20, 10, 960, 480), wheel(0.5f), wheel(0.5f)});
  peek(0, 0, 0);
  EXPECT_EQ(host_state->cursor_pos.x, 330);
  EXPECT_EQ(host_state->cursor_pos.y, 245);
  EXPECT_FALSE(fake().called("SDL_ConvertEventToRenderCoordinates"));
  EXPECT_EQ(queued().back().message, kWmMouseWheel) << "the wheel is not converted";
}

TEST_F(MessagePump, PositionsOverTheLargest4x3Area) {
  open_game_window();
  video().sdl.SDL_GetWindowSize = fake().symbol<decltype(video().sdl.SDL_GetWindowSize)>("SDL_GetWindowSize");
  struct Case {
    int w, h;
    float x, y, xrel, yrel;
    float gx, gy, gxrel, gyrel;
  };
  const Case cases[] = {
      {640, 480, 100, 50, 3, -2, 100, 50, 3, -2},
      {1920, 960, 960, 480, 20, 10, 320, 240, 10, 5},        // bars left and right
      {1280, 1440, 640, 720, 2, 2, 320, 240, 1, 1},          // bars above and below
      {1280, 1440, 0, 0, 0, 0, 0, -120, 0, 0},               // in the bar: above the picture
      {1, 1, 0.5f, 0.5f, 1, 1, 320, 240, 640, 480},          // a window too small to count
      {1, 1000, 0, 500, 1, 1, 0, 480, 640, 480},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fake().resize_window(c.w, c.h));
    sdl3::SDL_Event e = motion(c.xrel, c.yrel, c.x, c.y);
    to_guest_units(video(), e);
    EXPECT_FLOAT_EQ(e.motion.x, c.gx) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(e.motion.y, c.gy) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(e.motion.xrel, c.gxrel) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(e.motion.yrel, c.gyrel) << c.w << "x" << c.h;
    sdl3::SDL_Event b = button(true, 1, c.x, c.y);
    to_guest_units(video(), b);
    EXPECT_FLOAT_EQ(b.button.x, c.gx);
    EXPECT_FLOAT_EQ(b.button.y, c.gy);
  }
}

// --- gamepad ----------------------------------------------------------------------

TEST_F(MessagePump, GamepadEventsReachThePadState) {
  open_game_window();
  inject({pad_device(sdl3::SDL_EVENT_GAMEPAD_ADDED, 7), pad_axis(2, -32767), pad_axis(4, 32767),
          pad_button(true, 2)});
  peek(0, 0, 0);
  const GamepadState& pad = gamepad_of(*host_state);
  EXPECT_TRUE(fake().called("SDL_OpenGamepad(7)"));
  EXPECT_EQ(pad.axes[2], -1.0f);
  EXPECT_TRUE(pad.left_trigger);
  EXPECT_EQ(pad.pad_buttons, 1u << 2);

  inject({pad_device(sdl3::SDL_EVENT_GAMEPAD_REMOVED, 7)});
  peek(0, 0, 0);
  EXPECT_EQ(pad.axes[2], 0.0f);
  EXPECT_FALSE(pad.left_trigger);
  EXPECT_EQ(pad.pad_buttons, 0u);
}

// --- the window system's quit --------------------------------------------------------

TEST(WindowSystemQuit, EndsTheProgramAtOnceWithCodeZero) {
  test_support::TempFolder folder("quit-probe");
  const test_support::ChildResult result = test_support::run_child(QUIT_PROBE, {}, folder.path(), {});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "pumping\n");
}

}  // namespace
}  // namespace host::testing
