#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/user32/message_pump.h"
#include "window_fixture.h"

namespace host::testing {
namespace {

class Windows : public WindowTest {};

TEST_F(Windows, TheGameWindowOpensTheVideoAndGreetsItsProcedure) {
  register_class();
  m.set_u32(kCreateStructAddress + 8, 0xFFFFFFFF);
  const std::uint32_t hwnd = create_window("ZyraWindow", 800, 600);
  EXPECT_EQ(hwnd, 0x104u);
  EXPECT_EQ(host_state->game_window, hwnd);
  ASSERT_TRUE(host_state->video);
  EXPECT_TRUE(fake().called("SDL_CreateWindow(Zyrander,1280,960,0x20)"));
  EXPECT_TRUE(fake().called("SDL_SetWindowSize(800,600)")) << "fitted to the size the game asked for";
  EXPECT_EQ(proc_calls(), (std::vector<ProcCall>{{hwnd, kWmCreate, 0, kCreateStructAddress}}));
  EXPECT_EQ(m.u32(kCreateStructAddress + 8), 0u) << "the CREATESTRUCT is zeroed";

  // A second game window takes over the title, keeps the one real window.
  fake().forget_calls();
  const std::uint32_t again = create_window("ZyraWindow", 0, 0);
  EXPECT_EQ(again, hwnd + 4);
  EXPECT_EQ(host_state->game_window, again);
  EXPECT_FALSE(fake().called("SDL_CreateWindow(Zyrander,1280,960,0x20)"));
  EXPECT_FALSE(fake().called("SDL_SetWindowSize(0,0)")) << "a size of 0 changes nothing";
}

TEST_F(Windows, ConsolesChildrenAndAtomsGetHandlesOnly) {
  register_class();
  for (const char* name : {"WinConsole", "WINCONSOLE", "zyra console"}) {
    const std::uint32_t before = host_state->next_handle;
    EXPECT_EQ(create_window(name), before + 4) << name;
  }
  EXPECT_NE(create_window("ZyraWindow", 640, 480, 0x104), 0u) << "a child";
  EXPECT_EQ(host_state->game_window, 0u);
  EXPECT_FALSE(host_state->video);
  EXPECT_TRUE(proc_calls().empty());

  // A class given by atom has no name: it is the game window.
  const std::uint32_t hwnd = user32("CreateWindowExA", {0, 0xC001, 0, 0, 0, 0, 640, 480, 0, 0, 0, 0});
  EXPECT_EQ(host_state->game_window, hwnd);
}

TEST_F(Windows, WithoutARegisteredProcedureNothingIsSent) {
  const std::uint32_t hwnd = create_window("ZyraWindow");
  EXPECT_EQ(user32("ShowWindow", {hwnd, 1}), 0u);
  EXPECT_EQ(user32("DestroyWindow", {hwnd}), 1u);
  EXPECT_TRUE(host_state->window_shown);
  EXPECT_TRUE(proc_calls().empty());
}

TEST_F(Windows, ShowingTheWindowActivatesItOnce) {
  register_class();
  const std::uint32_t hwnd = create_window("ZyraWindow");
  proc_calls().clear();
  EXPECT_EQ(user32("ShowWindow", {hwnd + 4, 1}), 0u) << "another window";
  EXPECT_TRUE(proc_calls().empty());
  EXPECT_EQ(user32("ShowWindow", {hwnd, 1}), 0u);
  EXPECT_EQ(user32("ShowWindow", {hwnd, 1}), 0u);
  const std::vector<ProcCall> expected = {
      {hwnd, kWmShowWindow, 1, 0}, {hwnd, kWmActivateApp, 1, 0}, {hwnd, kWmActivate, 1, 0}, {hwnd, kWmSetFocus, 0, 0}};
  EXPECT_EQ(proc_calls(), expected);
}

TEST_F(Windows, AProcedureThatGoesAwayEndsTheSequence) {
  register_class();
  const std::uint32_t hwnd = create_window("ZyraWindow");
  on_message() = [](cpu::MachineState& m, const ProcCall& call) {
    if (call.message == kWmActivateApp || call.message == kWmDestroy) host_of(m).window_proc = 0;
  };
  proc_calls().clear();
  user32("ShowWindow", {hwnd, 1});
  EXPECT_EQ(proc_calls().size(), 2u);

  host_state->window_proc = kWndProc;
  proc_calls().clear();
  EXPECT_EQ(user32("DestroyWindow", {hwnd}), 1u);
  EXPECT_EQ(proc_calls(), (std::vector<ProcCall>{{hwnd, kWmDestroy, 0, 0}}));
}

TEST_F(Windows, ClosingAndDestroyingSendDestroyThenNcDestroy) {
  register_class();
  const std::uint32_t hwnd = create_window("ZyraWindow");
  proc_calls().clear();
  EXPECT_EQ(user32("DefWindowProcA", {hwnd, kWmClose, 0, 0}), 0u);
  EXPECT_EQ(user32("DefWindowProcA", {hwnd, kWmPaint, 0, 0}), 0u);
  EXPECT_EQ(user32("DefWindowProcA", {hwnd + 4, kWmClose, 0, 0}), 0u);
  EXPECT_EQ(user32("DestroyWindow", {hwnd + 4}), 0u);
  EXPECT_EQ(user32("DestroyWindow", {hwnd}), 1u);
  const std::vector<ProcCall> expected = {
      {hwnd, kWmDestroy, 0, 0}, {hwnd, kWmNcDestroy, 0, 0}, {hwnd, kWmDestroy, 0, 0}, {hwnd, kWmNcDestroy, 0, 0}};
  EXPECT_EQ(proc_calls(), expected);
}

TEST_F(Windows, BeforeAnyWindowNoHandleIsTheGameWindow) {
  register_class();
  EXPECT_EQ(user32("ShowWindow", {0, 1}), 0u);
  EXPECT_EQ(user32("DestroyWindow", {0}), 0u);
  EXPECT_EQ(user32("DefWindowProcA", {0, kWmClose, 0, 0}), 0u);
  EXPECT_EQ(user32("SendMessageA", {0, kWmClose, 0, 0}), 0u);
  EXPECT_TRUE(proc_calls().empty());
  EXPECT_FALSE(host_state->window_shown);
}

TEST_F(Windows, TheDisplayIsOne640x480Screen) {
  struct Metric {
    std::uint32_t index, value;
  };
  for (const Metric& metric : {Metric{0, 640}, Metric{1, 480}, Metric{16, 0}, Metric{17, 0}, Metric{43, 0}})
    EXPECT_EQ(user32("GetSystemMetrics", {metric.index}), metric.value) << metric.index;

  // One display mode: 0 and the current settings, nothing after.
  for (std::uint32_t mode : {0u, 0xFFFFFFFFu}) {
    std::memset(m.ptr(kRecord), 0xAA, 200);
    EXPECT_EQ(user32("EnumDisplaySettingsA", {0, mode, kRecord}), 1u);
    EXPECT_EQ(m.u16(kRecord + 36), 156);
    EXPECT_EQ(m.u32(kRecord + 40), 0x1C0000u);
    EXPECT_EQ(m.u32(kRecord + 104), 32u);
    EXPECT_EQ(m.u32(kRecord + 108), 640u);
    EXPECT_EQ(m.u32(kRecord + 112), 480u);
    EXPECT_EQ(m.u32(kRecord + 120), 60u);
    EXPECT_EQ(m.u32(kRecord), 0u);
    EXPECT_EQ(m.u8(kRecord + 156), 0xAA);
  }
  std::memset(m.ptr(kRecord), 0xAA, 200);
  EXPECT_EQ(user32("EnumDisplaySettingsA", {0, 1, kRecord}), 0u);
  EXPECT_EQ(m.u32(kRecord + 108), 0xAAAAAAAAu);

  EXPECT_EQ(user32("GetWindowRect", {0x104, kRecord}), 1u);
  EXPECT_EQ(m.i32(kRecord + 8), 640);
  EXPECT_EQ(m.i32(kRecord + 12), 480);
  std::memset(m.ptr(kRecord), 0xAA, 16);
  EXPECT_EQ(user32("GetClipCursor", {kRecord}), 1u);
  EXPECT_EQ(m.i32(kRecord), 0);
  EXPECT_EQ(m.i32(kRecord + 8), 640);

  EXPECT_EQ(gdi32("GetDeviceCaps", {kWindowDc, 12}), 16u) << "BITSPIXEL";
  EXPECT_EQ(gdi32("GetDeviceCaps", {kWindowDc, 14}), 1u) << "PLANES";
  EXPECT_EQ(gdi32("GetDeviceCaps", {kWindowDc, 8}), 0u) << "HORZRES";
}

TEST_F(Windows, MouseSettings) {
  struct Case {
    std::uint32_t action;
    std::vector<std::uint32_t> written;
  };
  for (const Case& c : {Case{112, {10}}, Case{3, {6, 10, 1}}, Case{0x68, {0}}}) {
    std::memset(m.ptr(kRecord), 0xAA, 16);
    EXPECT_EQ(user32("SystemParametersInfoA", {c.action, 0, kRecord, 0}), 1u);
    for (std::size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(m.u32(kRecord + 4 * i), c.written[i]);
    EXPECT_EQ(m.u32(kRecord + 4 * c.written.size()), 0xAAAAAAAAu);
  }
  EXPECT_EQ(user32("SystemParametersInfoA", {112, 0, 0, 0}), 1u) << "nowhere to write";
}

TEST_F(Windows, TheCursorStaysOnTheScreen) {
  struct Case {
    std::uint32_t x, y;
    std::int32_t gx, gy;
  };
  for (const Case& c : {Case{1000, 1000, 639, 479}, Case{0xFFFFFFFF, 5, 639, 5}, Case{17, 0, 17, 0}}) {
    EXPECT_EQ(user32("SetCursorPos", {c.x, c.y}), 1u);
    EXPECT_EQ(user32("GetCursorPos", {kRecord}), 1u);
    EXPECT_EQ(m.i32(kRecord), c.gx);
    EXPECT_EQ(m.i32(kRecord + 4), c.gy);
  }
  EXPECT_TRUE(host_state->message_queue.empty()) << "no kWmMouseMove";
}

TEST_F(Windows, SettingTheCursorWhileDraggingSwitchesToRelativeMotion) {
  open_game_window();
  user32("SetCursorPos", {320, 240});
  EXPECT_FALSE(host_state->video->relative_mouse) << "no button held";
  host_state->video->held_buttons = 1u << 1;
  host_state->video->motion_remainder[0] = 0.5f;
  user32("SetCursorPos", {320, 240});
  EXPECT_TRUE(host_state->video->relative_mouse);
  EXPECT_EQ(host_state->video->motion_remainder[0], 0.0f);
  user32("SetCursorPos", {300, 200});
  EXPECT_EQ(fake().call_lines(), (std::vector<std::string>{"SDL_SetWindowRelativeMouseMode(1)"}));
}

TEST_F(Windows, TheCursorDisplayCounter) {
  const auto base = static_cast<std::int32_t>(user32("ShowCursor", {0})) + 1;  // the counter is process-wide
  EXPECT_EQ(static_cast<std::int32_t>(user32("ShowCursor", {0})), base - 2);
  EXPECT_EQ(static_cast<std::int32_t>(user32("ShowCursor", {1})), base - 1);
  EXPECT_EQ(static_cast<std::int32_t>(user32("ShowCursor", {7})), base);
}

TEST_F(Windows, OemKeyScanOfTheUsKeyboard) {
  struct Case {
    std::uint32_t character, result;
  };
  const Case cases[] = {{'A', 0x1001E}, {'a', 0x1E},  {'/', 53},   {'!', 0xFFFFFFFF}, {' ', 57},
                        {'1', 2},       {'=', 13},    {'q', 16},   {']', 27},         {'`', 41},
                        {'\\', 43},     {'Z', 0x1002C}, {'m', 50}, {0xE9, 0xFFFFFFFF}, {0, 0xFFFFFFFF},
                        {0x161, 0x1E} /* only the low byte counts */};
  for (const Case& c : cases) EXPECT_EQ(user32("OemKeyScan", {c.character}), c.result) << c.character;
}

TEST_F(Windows, SmallAnswers) {
  EXPECT_EQ(user32("SetTimer", {0x104, 0, 100, 0}), 1u);
  EXPECT_EQ(user32("SetTimer", {0x104, 9, 100, 0}), 9u);
  EXPECT_TRUE(host_state->message_queue.empty()) << "no timer message ever";

  EXPECT_EQ(user32("SetRect", {kRecord, 1, 2, 0xFFFFFFFD, 4}), 1u);
  EXPECT_EQ(m.i32(kRecord + 8), -3);
  EXPECT_EQ(m.i32(kRecord + 12), 4);

  std::memset(m.ptr(kRecord), 0xAA, 80);
  EXPECT_EQ(user32("BeginPaint", {0x104, kRecord}), kWindowDc);
  EXPECT_EQ(m.u32(kRecord + 60), 0u);
  EXPECT_EQ(m.u8(kRecord + 64), 0xAA);

  plant_text(kRecord, "old");
  EXPECT_EQ(user32("GetWindowTextA", {0x104, kRecord, 0}), 0u);
  EXPECT_EQ(m.u8(kRecord), 'o');
  EXPECT_EQ(user32("GetWindowTextA", {0x104, kRecord, 10}), 0u);
  EXPECT_EQ(m.u8(kRecord), 0);

  const std::uint32_t before = host_state->next_handle;
  EXPECT_EQ(user32("LoadBitmapA", {0x400000, 101}), before + 4);

  host_state->game_window = 0x10C;
  for (const char* name : {"SetCapture", "SetFocus"}) EXPECT_EQ(user32(name, {0}), 0x10Cu);
  for (const char* name : {"GetActiveWindow", "GetForegroundWindow"}) EXPECT_EQ(user32(name, {}), 0x10Cu);

  // A paint request is queued without passing DirectInput.
  EXPECT_EQ(user32("UpdateWindow", {0x10C}), 1u);
  ASSERT_EQ(host_state->message_queue.size(), 1u);
  EXPECT_EQ(host_state->message_queue.front().message, kWmPaint);
  EXPECT_FALSE(host_state->dinput);
}

TEST_F(Windows, MessageBoxesArePrinted) {
  plant_text(kRecord, "Caf\xE9 ferm\xE9");
  plant_text(kRecord + 0x100, "Zyrander");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(user32("MessageBoxA", {0, kRecord, kRecord + 0x100, 0x10}), 1u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "message box: Zyrander: Caf\xC3\xA9 ferm\xC3\xA9\n");
}

// Every stub: its answer and the arguments it removes (checked by the call).
TEST_F(Windows, StubsAnswerWithFixedValues) {
  struct Stub {
    const char* dll;
    const char* name;
    unsigned args;
    std::uint32_t eax;
  };
  const Stub stubs[] = {
      {"user32.dll", "ChangeDisplaySettingsA", 2, 0}, {"user32.dll", "EnableWindow", 2, 0},
      {"user32.dll", "FindWindowA", 2, 0},            {"user32.dll", "GetWindowLongA", 2, 0},
      {"user32.dll", "SetClipboardData", 2, 0},       {"user32.dll", "CallWindowProcA", 5, 0},
      {"user32.dll", "EnableMenuItem", 3, 0},         {"user32.dll", "SetClassLongA", 3, 0},
      {"user32.dll", "SetWindowLongA", 3, 0},         {"user32.dll", "TranslateAcceleratorA", 3, 0},
      {"user32.dll", "EmptyClipboard", 0, 0},         {"user32.dll", "GetClipboardData", 1, 0},
      {"user32.dll", "IsIconic", 1, 0},               {"user32.dll", "OpenClipboard", 1, 0},
      {"user32.dll", "SetCursor", 1, 0},              {"user32.dll", "TranslateMessage", 1, 0},
      {"user32.dll", "RegisterWindowMessageA", 1, 0xC000}, {"user32.dll", "ClipCursor", 1, 1},
      {"user32.dll", "CloseWindow", 1, 1},            {"user32.dll", "DestroyMenu", 1, 1},
      {"user32.dll", "SetForegroundWindow", 1, 1},    {"user32.dll", "ClientToScreen", 2, 1},
      {"user32.dll", "EndPaint", 2, 1},               {"user32.dll", "ReleaseDC", 2, 1},
      {"user32.dll", "SetMenu", 2, 1},                {"user32.dll", "SetWindowTextA", 2, 1},
      {"user32.dll", "UnregisterHotKey", 2, 1},       {"user32.dll", "AdjustWindowRect", 3, 1},
      {"user32.dll", "FillRect", 3, 1},               {"user32.dll", "InvalidateRect", 3, 1},
      {"user32.dll", "RegisterHotKey", 4, 1},         {"user32.dll", "SetMenuItemInfoA", 4, 1},
      {"user32.dll", "CheckMenuRadioItem", 5, 1},     {"user32.dll", "SetWindowPos", 7, 1},
      {"user32.dll", "CloseClipboard", 0, 1},         {"user32.dll", "ReleaseCapture", 0, 1},
      {"user32.dll", "GetDesktopWindow", 0, 16},      {"user32.dll", "LoadIconA", 2, 20},
      {"user32.dll", "LoadCursorA", 2, 16},           {"user32.dll", "GetDC", 1, 32},
      {"user32.dll", "GetWindowDC", 1, 32},           {"user32.dll", "GetMenu", 1, 64},
      {"user32.dll", "LoadMenuA", 2, 64},             {"user32.dll", "LoadAcceleratorsA", 2, 68},
      {"gdi32.dll", "CreateFontA", 14, 48},           {"gdi32.dll", "CreateCompatibleDC", 1, 36},
      {"gdi32.dll", "CreateSolidBrush", 1, 44},       {"gdi32.dll", "CreatePalette", 1, 52},
      {"gdi32.dll", "GetStockObject", 1, 40},         {"gdi32.dll", "SelectObject", 2, 40},
      {"gdi32.dll", "SelectPalette", 3, 52},          {"gdi32.dll", "RealizePalette", 1, 0},
      {"gdi32.dll", "DeleteDC", 1, 1},                {"gdi32.dll", "DeleteObject", 1, 1},
      {"gdi32.dll", "SetBkMode", 2, 1},               {"gdi32.dll", "SetBkColor", 2, 0},
      {"gdi32.dll", "SetTextColor", 2, 0},            {"gdi32.dll", "SetTextAlign", 2, 0},
      {"gdi32.dll", "TextOutA", 5, 1},                {"gdi32.dll", "BitBlt", 9, 1},
      {"gdi32.dll", "StretchBlt", 11, 1},             {"gdi32.dll", "GetSystemPaletteEntries", 4, 0},
      {"gdi32.dll", "SetDIBColorTable", 4, 0},
  };
  std::memset(m.ptr(kRecord), 0xAA, 64);
  for (const Stub& stub : stubs) {
    // Arguments that would be written through, were anything written.
    std::vector<std::uint32_t> args(stub.args, kRecord);
    const ImportResolver resolver{user32_library(), gdi32_library()};
    const ImportImplementation implementation = resolver.resolve(stub.dll, stub.name);
    ASSERT_NE(implementation, nullptr) << stub.name;
    const std::uint32_t esp_before = m.esp;
    for (std::uint32_t a : args) m.push32(a);
    m.push32(kReturnSentinel);
    implementation(m);
    EXPECT_EQ(m.esp, esp_before) << stub.name;
    EXPECT_EQ(m.eax, stub.eax) << stub.name;
    m.esp = esp_before;
  }
  for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(m.u8(kRecord + i), 0xAA) << "a stub wrote at +" << i;
}

TEST_F(Windows, TheOpenGlLayerAnswersItsGdi32NamesFirst) {
  static constexpr const char* kOpenGlNames[] = {"ChoosePixelFormat", "DescribePixelFormat", "GetPixelFormat",
                                                 "SetPixelFormat", "GetDeviceGammaRamp", "SetDeviceGammaRamp",
                                                 "SwapBuffers"};
  for (const char* name : kOpenGlNames)
    for (const ImportFunction& f : gdi32_functions()) EXPECT_NE(f.name, name) << "no stub hides the OpenGL layer";

  // The OpenGL layer's own description of gdi32, listed first.
  static constexpr ImportFunction kOpenGlGdi32[] = {{"SwapBuffers", fixed_stub<7, 1>},
                                                     {"GetDeviceCaps", fixed_stub<8, 2>}};
  const ImportResolver resolver{ImportLibrary{"gdi32.dll", {kOpenGlGdi32}}, gdi32_library()};
  EXPECT_EQ(resolver.resolve("gdi32.dll", "SwapBuffers"), (fixed_stub<7, 1>));
  EXPECT_NE(resolver.resolve("gdi32.dll", "CreateFontA"), nullptr);
  EXPECT_EQ(resolver.resolve("gdi32.dll", "createfonta"), nullptr) << "names compare exactly";
  EXPECT_EQ(resolver.resolve("gdi32.dll", "Polygon"), nullptr);
}

}  // namespace
}  // namespace host::testing
