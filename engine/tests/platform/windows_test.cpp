#include "platform_fixture.h"

#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace engine::platform;

constexpr u32 WM_CREATE = 1, WM_MOVE = 3, WM_ACTIVATE = 6, WM_CLOSE = 16, WM_KEYDOWN = 0x100, WM_CHAR = 0x102,
              WM_SYSKEYDOWN = 0x104, WM_SYSKEYUP = 0x105, WM_SYSCOMMAND = 0x112, WM_LBUTTONDOWN = 0x201,
              WM_RBUTTONDOWN = 0x204, WM_LBUTTONDBLCLK = 0x206, WM_MOUSEWHEEL = 0x20A;
constexpr u32 kQuery = 0xC000, kWheel = 0xC001;

class MainWindowTest : public PlatformTest {
 protected:
  MainWindowTest() {
    plant_text(0x4f30e4, "query");
    plant_text(0x4f309c, "wheel");
    plant_text(0x4f30d8, "win_x");
    plant_text(0x4f30cc, "win_y");
    plant_text(0x4f30bc, "fullscreen");
    plant_text(0x4f30ac, "fourth");
    plant_text(0x4dfad8, "3");
    plant_text(0x4ec104, "22");
    plant_text(0x4dfaf8, "1");
    plant_text(0x4f308c, "restart\n");
    plant_text(0x4f1424, "platform");
    plant_text(0x4f1464, "nt");
    variable("platform", "winnt");
    variable("task", "0", kCvarDeveloper);
    on("RegisterWindowMessageA", [](Machine& mm, const std::vector<u32>& a) {
      return crt::read_text(mm, a[0]) == "query" ? kQuery : kWheel;
    });
    returns("DefWindowProcA", 0x77);
    // Mouse messages 0x204 to 0x20A: buttons, buttons, none, buttons, buttons, none, wheel.
    for (u32 i = 0; i < 7; ++i) plant_u32(0x45f8ec + 4 * i, (i == 2 || i == 5) ? 0x45f800 : i == 6 ? 0x45f850 : 0x45f820);
    m.set_u32(kMouseInitialised, 1);
    m.set_u32(kLastMessageTime, 900);
  }
  u32 message(u32 msg, u32 wparam = 0, u32 lparam = 0) { return invoke(sys_main_window_proc, 0x55u, msg, wparam, lparam); }
  void create(const std::string& fullscreen) {
    variable("fullscreen", fullscreen);
    message(WM_CREATE);
  }
};

TEST_F(MainWindowTest, TheQueryMessageAnswersOneAfterTheFirstCall) {
  EXPECT_EQ(message(kQuery), 0x77u);  // registered on this first call
  EXPECT_EQ(message(kQuery), 1u);
  EXPECT_EQ(calls_of("RegisterWindowMessageA").size(), 1u);
}

TEST_F(MainWindowTest, WheelDirectionsPostPressAndRelease) {
  create("0");
  const struct {
    u32 message, wparam, key;
  } cases[] = {{WM_MOUSEWHEEL, 0x00780000, 0xb8}, {WM_MOUSEWHEEL, 0xFF880000, 0xb7}, {WM_MOUSEWHEEL, 0, 0xb7},
               {kWheel, 120, 0xb8},          {kWheel, u32(-120), 0xb7}};
  for (const auto& c : cases) {
    m.set_u32(kEventTail, m.u32(kEventHead));
    EXPECT_EQ(message(c.message, c.wparam), 0x77u);
    const auto events = queued_events();
    ASSERT_EQ(events.size(), 2u) << c.wparam;
    EXPECT_EQ(events[0].value, i32(c.key));
    EXPECT_EQ(events[0].value2, 1);
    EXPECT_EQ(events[1].value, i32(c.key));
    EXPECT_EQ(events[1].value2, 0);
    EXPECT_EQ(events[0].time, 900u);
  }
}

TEST_F(MainWindowTest, KeysCharactersAndAltReturn) {
  create("0");
  plant_u32(kScanCodeTable + 0x10, 0x71);  // scan 0x10 -> 'q'
  m.set_u8(kScanCodeTable + 0x10, 0x71);
  EXPECT_EQ(message(WM_KEYDOWN, 'Q', 0x00100001), 0x77u);
  EXPECT_EQ(message(WM_SYSKEYDOWN, 'Q', 0x00100001), 0x77u);
  EXPECT_EQ(message(WM_SYSKEYUP, 'Q', 0x00100001), 0x77u);
  EXPECT_EQ(message(WM_KEYDOWN, 0, 0x00800001), 0x77u);  // scan 0x80: key 0
  EXPECT_EQ(message(WM_CHAR, 'q'), 0x77u);
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 5u);
  const std::pair<u32, std::pair<i32, i32>> expected[] = {
      {kEventKey, {0x71, 1}}, {kEventKey, {0x71, 1}}, {kEventKey, {0x71, 0}}, {kEventKey, {0, 1}}, {kEventChar, {'q', 0}}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i].type, expected[i].first) << i;
    EXPECT_EQ(events[i].value, expected[i].second.first) << i;
    EXPECT_EQ(events[i].value2, expected[i].second.second) << i;
  }
  // Alt+Return flips full screen and restarts the renderer, without a key event.
  EXPECT_EQ(message(WM_SYSKEYDOWN, 13, 0x001c0001), 0u);
  EXPECT_EQ(queued_events().size(), 5u);
  EXPECT_EQ(variable_text("fullscreen"), "1");
  EXPECT_EQ(submitted, std::vector<std::string>{"restart\n"});
}

TEST_F(MainWindowTest, SystemCommandsAndClosing) {
  create("0");
  EXPECT_EQ(message(WM_SYSCOMMAND, 0xF140), 0u);
  EXPECT_EQ(message(WM_SYSCOMMAND, 0xF100), 0u);
  EXPECT_EQ(message(WM_SYSCOMMAND, 0xF141), 0x77u);
  message(WM_CLOSE);
  EXPECT_EQ(submitted, std::vector<std::string>{"2:quit"});
}

TEST_F(MainWindowTest, MouseMessagesPassTheirButtonStateByTheEnginesTable) {
  create("0");
  message(WM_LBUTTONDOWN, 1);
  message(WM_RBUTTONDOWN, 1 | 2);
  message(WM_LBUTTONDBLCLK, 0);  // a message the table gives no action
  message(0x207, 1 | 2 | 0x10);
  const auto events = queued_events();
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].value, i32(178 + i));
    EXPECT_EQ(events[i].value2, 1);
  }
}

TEST_F(MainWindowTest, MovingTheWindowKeepsItsPositionUnlessFullScreen) {
  on("AdjustWindowRect", [](Machine& mm, const std::vector<u32>& a) {
    mm.set_i32(a[0], -4);
    mm.set_i32(a[0] + 4, -23);
    return 1u;
  });
  create("1");
  message(WM_MOVE, 0, 0x00320064);
  EXPECT_TRUE(stored.empty());
  variable("fullscreen", "0");
  message(WM_MOVE, 0, 0xFFF60064);  // y -10
  EXPECT_EQ(variable_text("win_x"), "96");
  EXPECT_EQ(variable_text("win_y"), "-33");
  EXPECT_EQ(m.u32(m.u32(kWindowXVariable) + kCvarModified), 0u);
}

TEST_F(MainWindowTest, ActivationWhileMinimisedTakesTheInactiveBranch) {
  create("1");
  message(WM_ACTIVATE, 0x00010001);
  EXPECT_EQ(m.u32(kAppActive), 0u);
  EXPECT_EQ(m.u32(kSysMinimized), 1u);
  EXPECT_EQ(routine_calls, std::vector<std::string>{"keys_release_all"});
  const auto shows = calls_of("ShowWindow");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].arg(1), 6u);
  message(WM_ACTIVATE, 1);
  EXPECT_EQ(m.u32(kAppActive), 1u);
  EXPECT_EQ(m.u32(kInputAppActive), 1u);
  EXPECT_EQ(calls_of("ShowWindow").back().arg(1), 9u);
}

TEST_F(MainWindowTest, TaskSwitchKeysAreBlockedOnlyWhileFullScreen) {
  create("1");
  EXPECT_EQ(m.u32(kTaskSwitchDisabled), 1u);
  ASSERT_EQ(calls_of("SystemParametersInfoA").size(), 1u);
  EXPECT_EQ(calls_of("SystemParametersInfoA")[0].arg(1), 1u);
  message(2);  // WM_DESTROY
  EXPECT_EQ(m.u32(kTaskSwitchDisabled), 0u);
  EXPECT_EQ(m.u32(kMainWindow), 0u);
  EXPECT_EQ(calls_of("SystemParametersInfoA").back().arg(1), 0u);
  variable("platform", "NT");
  create("1");
  EXPECT_EQ(calls_of("RegisterHotKey").size(), 1u);
}

class ConsoleWindowTest : public PlatformTest {
 protected:
  ConsoleWindowTest() {
    plant_text(0x4f2f84, "]%s\n");
    plant_text(0x4dfae8, "2");
    plant_text(0x4dfaf8, "1");
    plant_text(0x4df958, "0");
    m.set_u32(kConsolePane, 0x300);
    on("SendMessageA", [this](Machine& mm, const std::vector<u32>& a) {
      if (a[1] == 0xC2) pane_texts.push_back(crt::read_text(mm, a[3]));
      return 0u;
    });
  }
  std::vector<std::string> pane_texts;
};

TEST_F(ConsoleWindowTest, LineEndsBecomeCarriageReturnLineFeed) {
  const struct {
    std::string in, out;
  } cases[] = {{"a\nb", "a\r\nb"},   {"a\n\rb", "a\r\nb"},     {"a\rb", "a\r\nb"},
               {"a\r\nb", "a\r\n\r\nb"}, {"x\x1b" "7y", "xy"}, {"z\x1b", "z"}};
  for (const auto& c : cases) {
    pane_texts.clear();
    invoke(sys_console_add_text, text(c.in));
    ASSERT_EQ(pane_texts.size(), 1u);
    EXPECT_EQ(pane_texts[0], c.out) << c.in;
  }
}

TEST_F(ConsoleWindowTest, LongTextsKeepTheirEndAndAFullPaneStartsAgain) {
  std::string long_text(20000, 'a');
  long_text.replace(20000 - 16383, 1, "B");
  invoke(sys_console_add_text, text(long_text));
  EXPECT_EQ(pane_texts.at(0).size(), 16383u);
  EXPECT_EQ(pane_texts[0][0], 'B');

  m.set_u32(kConsolePaneCount, 32000);
  import_calls.clear();
  invoke(sys_console_add_text, text(std::string(1000, 'c')));
  EXPECT_EQ(m.u32(kConsolePaneCount), 1000u);
  const auto sends = calls_of("SendMessageA");
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[0].arg(1), 0xB1u);  // everything selected, so replaced
}

TEST_F(ConsoleWindowTest, ATypedLineIsQueuedEchoedAndTakenOnce) {
  m.set_u32(kConsoleInputLine, 0x400);
  on("GetWindowTextA", [](Machine& mm, const std::vector<u32>& a) {
    crt::write_text(mm, a[1], "map q3dm1", true);
    return 9u;
  });
  EXPECT_EQ(invoke(sys_console_input_proc, 0x400u, 0x102u, 13u, 0u), 0u);
  EXPECT_EQ(crt::read_text(m, kConsolePending), "map q3dm1\n");
  EXPECT_EQ(pane_texts, std::vector<std::string>{"]map q3dm1\r\n"});
  ASSERT_EQ(calls_of("SetWindowTextA").size(), 1u);
  EXPECT_EQ(calls_of("SetWindowTextA")[0].arg(1), kTextEmpty);
  EXPECT_EQ(crt::read_text(m, invoke(sys_console_get_input)), "map q3dm1\n");
  EXPECT_EQ(invoke(sys_console_get_input), 0u);
}

TEST_F(ConsoleWindowTest, PendingInputNeverOverrunsItsBuffer) {
  m.set_u32(kConsoleInputLine, 0x400);
  on("GetWindowTextA", [](Machine& mm, const std::vector<u32>& a) {
    crt::write_text(mm, a[1], std::string(1023, 'k'), true);
    return 1023u;
  });
  m.set_u8(kConsolePending + 512, 0x5A);  // the byte after the buffer
  invoke(sys_console_input_proc, 0x400u, 0x102u, 13u, 0u);
  invoke(sys_console_input_proc, 0x400u, 0x102u, 13u, 0u);
  // The second line adds only its line end: nothing of it fits.
  EXPECT_EQ(crt::read_text(m, kConsolePending), std::string(507, 'k') + "\n\n");
  EXPECT_EQ(m.u8(kConsolePending + 512), 0x5A);
}

TEST_F(ConsoleWindowTest, VisibilityLevels) {
  m.set_u32(kConsoleWindow, 0x200);
  m.set_i32(kConsoleLevel, 1);
  invoke(sys_console_set_visible, 1, 1u);
  EXPECT_TRUE(import_calls.empty());
  EXPECT_EQ(m.u32(kConsoleQuitOnClose), 1u);
  const std::pair<i32, u32> cases[] = {{0, 0}, {1, 1}, {2, 6}};
  for (const auto& [level, show] : cases) {
    invoke(sys_console_set_visible, level, 0u);
    EXPECT_EQ(calls_of("ShowWindow").back().arg(1), show) << level;
  }
}

TEST_F(ConsoleWindowTest, TheQuitButtonPostsTheQuitLineUnlessQuittingOnClose) {
  invoke(sys_console_window_proc, 0x200u, 0x111u, 2u, 0u);
  auto events = queued_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, kEventConsole);
  EXPECT_EQ(events[0].length, 5u);
  EXPECT_EQ(crt::read_text(m, events[0].data), "quit");
  m.set_u32(kConsoleQuitOnClose, 1);
  invoke(sys_console_window_proc, 0x200u, 0x111u, 2u, 0u);
  EXPECT_EQ(calls_of("PostQuitMessage").size(), 1u);
  EXPECT_EQ(queued_events().size(), 1u);
}

TEST_F(ConsoleWindowTest, TheFirstErrorStaysOnScreen) {
  m.set_u32(kConsoleInputLine, 0x400);
  returns("CreateWindowExA", 0x500);
  invoke(sys_console_show_error, text("first"));
  invoke(sys_console_show_error, text("second"));
  EXPECT_EQ(calls_of("CreateWindowExA").size(), 1u);
  ASSERT_EQ(calls_of("SetWindowTextA").size(), 1u);
  EXPECT_EQ(calls_of("DestroyWindow").at(0).arg(0), 0x400u);
  EXPECT_EQ(m.u32(kConsoleInputLine), 0u);
  EXPECT_EQ(crt::read_text(m, kConsoleErrorText), "second");
}

}  // namespace
}  // namespace engine::testing
