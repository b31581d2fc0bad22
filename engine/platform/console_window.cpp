// The engine's own console window: the printed text, a line to type
// commands into, three buttons, and the fatal error on a blinking line.
#include "engine/platform/platform.h"
#include "engine/common/image_data.h"
#include "engine/platform/win32.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kEditClass = 0x4f2f9c, kButtonClass = 0x4f2f94, kStaticClass = 0x4f3004;
constexpr Address kCopyLabel = 0x4f2f8c, kClearLabel = 0x4dfc60;
constexpr Address kWindowTitle = 0x4f2fb0, kWindowClass = 0x4f2fc0, kFontFace = 0x4f2fa4;
constexpr Address kEchoFormat = 0x4f2f84;
constexpr Address kBadLevelText = 0x4f2fd4;
constexpr Address kLevelMinimisedText = kTextTwo, kLevelShownText = kTextOne, kLevelHiddenText = kTextZero;

constexpr u32 kWindowStyle = 0x80CA0000;
constexpr u32 kButtonStyle = 0x50000001;
constexpr u32 kInputId = 101, kPaneId = 100, kErrorId = 10;
constexpr u32 kCopyId = 1, kQuitId = 2, kClearId = 3;

constexpr u32 WM_CREATE = 1, WM_ACTIVATE = 6, WM_SETTEXT = 0x0C, WM_CLOSE = 16, WM_ERASEBKGND = 0x14,
              WM_SETFONT = 0x30, WM_KILLFOCUS = 8, WM_CHAR = 0x102, WM_COMMAND = 0x111, WM_TIMER = 0x113,
              WM_CTLCOLORSTATIC = 0x138, WM_COPY = 0x301, EM_SETSEL = 0xB1, EM_LINESCROLL = 0xB6,
              EM_SCROLLCARET = 0xB7, EM_REPLACESEL = 0xC2;

constexpr u32 kPaneLimit = 32767;
constexpr u32 kTextLimit = 16383;
constexpr u32 kPendingLimit = 507;

template <Address Caller>
u32 create_control(Machine& m, Address cls, u32 style, i32 x, i32 y, i32 w, i32 h, u32 id, Ptr text = 0) {
  return win32::call(m, Caller, win32::CreateWindowExA, 0u, cls, text, style, x, y, w, h, m.u32(kConsoleWindow), id,
                     m.u32(kSysInstance), 0u);
}

// Posts the quit command as a typed console line.
template <Address Caller>
void post_quit_line(Machine& m) {
  const Ptr copy = call_routine<Ptr>(m, Caller, core::kEngineDuplicateString, kQuitCommand);
  Calls<Caller>::call(m, sys_post_event, 0u, kEventConsole, 0, 0, crt::text_length(m, kQuitCommand) + 1, copy);
}

}  // namespace

GUEST_CDECL(0x45eac0, sys_console_create, u32, ()) {
  const u32 instance = m.u32(kSysInstance);
  {
    StackBuffer wc(m, 40);
    m.set_u32(wc, 0);
    m.set_u32(wc + 4, sys_console_window_proc().address);
    m.set_u32(wc + 8, 0);
    m.set_u32(wc + 12, 0);
    m.set_u32(wc + 16, instance);
    m.set_u32(wc + 20, win32::call(m, self, win32::LoadIconA, instance, 1u));
    m.set_u32(wc + 24, win32::call(m, self, win32::LoadCursorA, 0u, 0x7F00u));
    m.set_u32(wc + 28, 5);
    m.set_u32(wc + 32, 0);
    m.set_u32(wc + 36, kWindowClass);
    if (u16(win32::call(m, self, win32::RegisterClassA, Ptr(wc))) == 0) return 0;
  }

  StackBuffer rect(m, 16);
  m.set_i32(rect, 0);
  m.set_i32(rect + 4, 0);
  m.set_i32(rect + 8, 540);
  m.set_i32(rect + 12, 464);
  win32::call(m, self, win32::AdjustWindowRect, Ptr(rect), kWindowStyle, 0u);

  const u32 desktop = win32::call(m, self, win32::GetDesktopWindow);
  u32 dc = win32::call(m, self, win32::GetDC, desktop);
  const i32 screen_w = i32(win32::call(m, self, win32::GetDeviceCaps, dc, 8u));
  const i32 screen_h = i32(win32::call(m, self, win32::GetDeviceCaps, dc, 10u));
  win32::call(m, self, win32::ReleaseDC, desktop, dc);

  const i32 width = m.i32(rect + 8) - m.i32(rect) + 1;
  const i32 height = m.i32(rect + 12) - m.i32(rect + 4) + 1;
  m.set_i32(kConsoleWidth, width);
  m.set_i32(kConsoleHeight, height);

  const u32 window = win32::call(m, self, win32::CreateWindowExA, 0u, kWindowClass, kWindowTitle, kWindowStyle,
                                 (screen_w - 600) / 2, (screen_h - 450) / 2, width, height, 0u, 0u, instance, 0u);
  m.set_u32(kConsoleWindow, window);
  if (window == 0) return 0;

  dc = win32::call(m, self, win32::GetDC, window);
  const i32 pixels = i32(win32::call(m, self, win32::GetDeviceCaps, dc, 90u));
  const i32 font_height = -i32(win32::call(m, self, win32::MulDiv, 8, pixels, 72));
  const u32 font = win32::call(m, self, win32::CreateFontA, font_height, 0, 0, 0, 300, 0u, 0u, 0u, 1u, 0u, 0u, 0u,
                               0x31u, kFontFace);
  m.set_u32(kConsoleFont, font);
  win32::call(m, self, win32::ReleaseDC, window, dc);

  const u32 input = create_control<self>(m, kEditClass, 0x50800080, 6, 405, 528, 20, kInputId);
  m.set_u32(kConsoleInputLine, input);
  const struct {
    Address global;
    i32 x;
    u32 id;
    Address label;
  } buttons[] = {{kConsoleCopyButton, 5, kCopyId, kCopyLabel},
                 {kConsoleClearButton, 82, kClearId, kClearLabel},
                 {kConsoleQuitButton, 462, kQuitId, kQuitCommand}};
  for (const auto& b : buttons) {
    const u32 button = create_control<self>(m, kButtonClass, kButtonStyle, b.x, 434, 72, 24, b.id);
    m.set_u32(b.global, button);
    win32::call(m, self, win32::SendMessageA, button, WM_SETTEXT, 0u, b.label);
  }
  const u32 pane = create_control<self>(m, kEditClass, 0x50A00844, 6, 172, 526, 224, kPaneId);
  m.set_u32(kConsolePane, pane);

  win32::call(m, self, win32::SendMessageA, pane, WM_SETFONT, font, 0u);
  m.set_u32(kConsoleInputPreviousProc,
            win32::call(m, self, win32::SetWindowLongA, input, u32(-4), sys_console_input_proc().address));
  win32::call(m, self, win32::SendMessageA, input, WM_SETFONT, font, 0u);

  win32::call(m, self, win32::ShowWindow, window, 10u);
  win32::call(m, self, win32::UpdateWindow, window);
  win32::call(m, self, win32::SetForegroundWindow, window);
  win32::call(m, self, win32::SetFocus, input);
  m.set_i32(kConsoleLevel, 1);
  return window;
}

GUEST_STDCALL(0x45ee10, sys_console_window_proc, u32, (u32 hwnd, u32 message, u32 wparam, u32 lparam)) {
  auto default_proc = [&] { return win32::call(m, self, win32::DefWindowProcA, hwnd, message, wparam, lparam); };
  const Ptr mode_switch = m.u32(kCvarServerOnly), level_variable = m.u32(kCvarConsoleWindow);
  switch (message) {
    case WM_CREATE:
      m.set_u32(kConsoleBitmap, win32::call(m, self, win32::LoadBitmapA, m.u32(kSysInstance), 1u));
      m.set_u32(kConsoleBlackBrush, win32::call(m, self, win32::CreateSolidBrush, 0u));
      m.set_u32(kConsoleWhiteBrush, win32::call(m, self, win32::CreateSolidBrush, 0xFFFFFFu));
      win32::call(m, self, win32::SetTimer, hwnd, 1u, 1000u, 0u);
      break;
    case WM_ACTIVATE:
      if ((wparam & 0xffff) != 0) win32::call(m, self, win32::SetFocus, m.u32(kConsoleInputLine));
      if (mode_switch != 0 && level_variable != 0 && m.i32(mode_switch + kCvarInteger) == 0) {
        const i32 level = m.i32(level_variable + kCvarInteger);
        const bool minimised = (wparam >> 16) != 0;
        if (level == 1 && minimised) {
          call_routine<void>(m, self, core::kCvarStoreText, kConsoleLevelName, kLevelMinimisedText);
        } else if (level == 2 && !minimised) {
          call_routine<void>(m, self, core::kCvarStoreText, kConsoleLevelName, kLevelShownText);
        }
      }
      break;
    case WM_CLOSE:
      if (mode_switch != 0 && m.i32(mode_switch + kCvarInteger) != 0) {
        post_quit_line<self>(m);
      } else if (m.u32(kConsoleQuitOnClose) != 0) {
        win32::call(m, self, win32::PostQuitMessage, 0u);
      } else {
        call(m, sys_console_set_visible, 0, 0u);
        call_routine<void>(m, self, core::kCvarStoreText, kConsoleLevelName, kLevelHiddenText);
      }
      return 0;
    case WM_ERASEBKGND:
      if (const u32 memory_dc = win32::call(m, self, win32::CreateCompatibleDC, wparam); memory_dc != 0) {
        if (win32::call(m, self, win32::SelectObject, memory_dc, m.u32(kConsoleBitmap)) != 0)
          win32::call(m, self, win32::StretchBlt, wparam, 0, 0, m.i32(kConsoleWidth), m.i32(kConsoleHeight), memory_dc,
                      0, 0, 512, 384, 0xCC0020u);
        win32::call(m, self, win32::DeleteDC, memory_dc);
      }
      break;
    case WM_COMMAND: {
      const u32 pane = m.u32(kConsolePane);
      if (wparam == kCopyId) {
        win32::call(m, self, win32::SendMessageA, pane, EM_SETSEL, 0u, u32(-1));
        win32::call(m, self, win32::SendMessageA, pane, WM_COPY, 0u, 0u);
      } else if (wparam == kQuitId) {
        if (m.u32(kConsoleQuitOnClose) != 0) {
          win32::call(m, self, win32::PostQuitMessage, 0u);
        } else {
          post_quit_line<self>(m);
        }
      } else if (wparam == kClearId) {
        win32::call(m, self, win32::SendMessageA, pane, EM_SETSEL, 0u, u32(-1));
        win32::call(m, self, win32::SendMessageA, pane, EM_REPLACESEL, 0u, kTextEmpty);
        win32::call(m, self, win32::UpdateWindow, pane);
      }
      break;
    }
    case WM_TIMER:
      if (wparam == 1) {
        m.set_u32(kConsoleBlink, m.u32(kConsoleBlink) == 0 ? 1 : 0);
        if (const u32 line = m.u32(kConsoleErrorLine); line != 0)
          win32::call(m, self, win32::InvalidateRect, line, 0u, 0u);
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (lparam == m.u32(kConsolePane)) {
        win32::call(m, self, win32::SetBkColor, wparam, 0u);
        win32::call(m, self, win32::SetTextColor, wparam, 0x80FFFFu);
        return m.u32(kConsoleBlackBrush);
      }
      if (lparam == m.u32(kConsoleErrorLine)) {
        win32::call(m, self, win32::SetBkColor, wparam, 0xFFFFFFu);
        win32::call(m, self, win32::SetTextColor, wparam, (m.u32(kConsoleBlink) & 1) ? 0x0000FFu : 0u);
        return m.u32(kConsoleWhiteBrush);
      }
      break;
    default:
      break;
  }
  return default_proc();
}

GUEST_STDCALL(0x45e990, sys_console_input_proc, u32, (u32 hwnd, u32 message, u32 wparam, u32 lparam)) {
  if (message == WM_KILLFOCUS && (wparam == m.u32(kConsoleWindow) || wparam == m.u32(kConsoleErrorLine))) {
    win32::call(m, self, win32::SetFocus, hwnd);
    return 0;
  }
  if (message == WM_CHAR && wparam == 13) {
    StackBuffer line(m, 1024);
    m.set_u8(line, 0);
    win32::call(m, self, win32::GetWindowTextA, m.u32(kConsoleInputLine), Ptr(line), 1024u);
    m.set_u8(line + 1023, 0);
    // The pending lines keep room for one line end; what doesn't fit is dropped.
    u32 pending = crt::text_length(m, kConsolePending, kConsolePendingSize - 1);
    const u32 typed = crt::text_length(m, line);
    const u32 take = pending < kPendingLimit ? std::min(typed, kPendingLimit - pending) : 0;
    for (u32 i = 0; i < take; ++i) m.set_u8(kConsolePending + pending + i, m.u8(line + i));
    pending += take;
    m.set_u8(kConsolePending + pending, 0);
    const u32 end = crt::text_length(m, kTextLineEnd);
    if (pending + end <= kConsolePendingSize - 1) {
      for (u32 i = 0; i <= end; ++i) m.set_u8(kConsolePending + pending + i, m.u8(kTextLineEnd + i));
    }
    win32::call(m, self, win32::SetWindowTextA, m.u32(kConsoleInputLine), kTextEmpty);
    const Ptr echo = call_routine<Ptr>(m, self, routines::kStringFormatRotating, kEchoFormat, Ptr(line));
    call(m, sys_print, echo);
    return 0;
  }
  return win32::call(m, self, win32::CallWindowProcA, m.u32(kConsoleInputPreviousProc), hwnd, message, wparam,
                     lparam);
}

GUEST_CDECL(0x45f1b0, sys_console_destroy, void, ()) {
  const u32 window = m.u32(kConsoleWindow);
  if (window == 0) return;
  win32::call(m, self, win32::ShowWindow, window, 0u);
  win32::call(m, self, win32::CloseWindow, window);
  win32::call(m, self, win32::DestroyWindow, window);
  m.set_u32(kConsoleWindow, 0);
}

GUEST_CDECL(0x45f1f0, sys_console_set_visible, void, (i32 level, u32 quit_on_close)) {
  m.set_u32(kConsoleQuitOnClose, quit_on_close);
  if (level == m.i32(kConsoleLevel)) return;
  m.set_i32(kConsoleLevel, level);
  const u32 window = m.u32(kConsoleWindow);
  if (window == 0) return;
  switch (level) {
    case 0:
      win32::call(m, self, win32::ShowWindow, window, 0u);
      break;
    case 1:
      win32::call(m, self, win32::ShowWindow, window, 1u);
      win32::call(m, self, win32::SendMessageA, m.u32(kConsolePane), EM_LINESCROLL, 0u, 0xFFFFu);
      break;
    case 2:
      win32::call(m, self, win32::ShowWindow, window, 6u);
      break;
    default:
      call(m, sys_fatal_error, kBadLevelText, level);
  }
}

GUEST_CDECL(0x45f270, sys_console_get_input, Ptr, ()) {
  if (m.u8(kConsolePending) == 0) return 0;
  const u32 length = crt::text_length(m, kConsolePending, kConsolePendingSize - 1);
  for (u32 i = 0; i < length; ++i) m.set_u8(kConsoleTaken + i, m.u8(kConsolePending + i));
  m.set_u8(kConsoleTaken + length, 0);
  m.set_u8(kConsolePending, 0);
  return kConsoleTaken;
}

GUEST_CDECL(0x45f2c0, sys_console_add_text, void, (Ptr text)) {
  u32 length = crt::text_length(m, text);
  if (length > kTextLimit) {
    text += length - kTextLimit;
    length = kTextLimit;
  }
  StackBuffer out(m, 32768);
  u32 n = 0;
  auto put = [&](u8 c) { m.set_u8(out + n++, c); };
  for (u32 i = 0; i < length && n < 32767; ++i) {
    const u8 c = m.u8(text + i);
    if (c == '\n') {
      put('\r');
      put('\n');
      if (i + 1 < length && m.u8(text + i + 1) == '\r') ++i;
    } else if (c == '\r') {
      put('\r');
      put('\n');
    } else if (c == 0x1B) {
      ++i;
    } else {
      put(c);
    }
  }
  m.set_u8(out + n, 0);
  u32 count = m.u32(kConsolePaneCount) + n;
  const u32 pane = m.u32(kConsolePane);
  if (count > kPaneLimit) {
    win32::call(m, self, win32::SendMessageA, pane, EM_SETSEL, 0u, u32(-1));
    count = n;
  }
  m.set_u32(kConsolePaneCount, count);
  win32::call(m, self, win32::SendMessageA, pane, EM_LINESCROLL, 0u, 0xFFFFu);
  win32::call(m, self, win32::SendMessageA, pane, EM_SCROLLCARET, 0u, 0u);
  win32::call(m, self, win32::SendMessageA, pane, EM_REPLACESEL, 0u, Ptr(out));
}

GUEST_CDECL(0x45f3f0, sys_console_show_error, void, (Ptr text)) {
  call_routine<void>(m, self, kStringCopyBounded, kConsoleErrorText, text, i32(kConsoleErrorTextSize));
  if (m.u32(kConsoleErrorLine) != 0) return;
  const u32 line = create_control<self>(m, kStaticClass, 0x50001000, 6, 400, 528, 30, kErrorId);
  m.set_u32(kConsoleErrorLine, line);
  win32::call(m, self, win32::SendMessageA, line, WM_SETFONT, m.u32(kConsoleFont), 0u);
  win32::call(m, self, win32::SetWindowTextA, line, kConsoleErrorText);
  win32::call(m, self, win32::DestroyWindow, m.u32(kConsoleInputLine));
  m.set_u32(kConsoleInputLine, 0);
}

}  // namespace engine
