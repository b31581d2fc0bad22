#include "host/user32/user32.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/dinput/message_queue.h"
#include "host/mod/guest_strings.h"
#include "host/user32/message_pump.h"
#include "host/video/presentation.h"
#include "host/video/video_state.h"

namespace host {

namespace {

using cpu::MachineState;

std::atomic<std::int32_t> cursor_display_count{0};

bool is_game_window(const ::HostState& host, std::uint32_t hwnd) {
  return hwnd != 0 && hwnd == host.game_window;
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void write_rect(MachineState& m, std::uint32_t at, std::int32_t left, std::int32_t top, std::int32_t right,
                std::int32_t bottom) {
  m.set_i32(at, left);
  m.set_i32(at + 4, top);
  m.set_i32(at + 8, right);
  m.set_i32(at + 12, bottom);
}

// The game window's procedure, while one is registered: read again before
// each message, as a procedure may change it.
void send_while_registered(MachineState& m, std::initializer_list<GuestMessage> messages, std::uint32_t hwnd) {
  for (const GuestMessage& message : messages) {
    if (host_of(m).window_proc == 0) return;
    call_window_proc(m, hwnd, message.message, message.wparam, message.lparam);
  }
}

void open_video(::HostState& host) {
  if (!host.video) {
    // On the host state's clock, so presents, notices and pacing share one time.
    if (auto video = video::load_sdl_video(host.game_title, host.window_icon, video::video_environment(), host.clock))
      host.video.emplace(std::move(*video));
  }
}

// --- windows -------------------------------------------------------------

std::uint32_t CreateWindowExA(MachineState& m, std::uint32_t, std::uint32_t class_name, std::uint32_t,
                              std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t width,
                              std::uint32_t height, std::uint32_t parent, std::uint32_t, std::uint32_t,
                              std::uint32_t) {
  ::HostState& host = host_of(m);
  const std::uint32_t handle = new_handle(host);
  const std::string name = class_name < 0x10000 ? std::string() : read_guest_cstr(m, class_name);
  if (parent != 0 || lower_ascii(name).find("console") != std::string::npos) return handle;

  host.game_window = handle;
  open_video(host);
  if (host.video)
    video::set_game_frame_size(*host.video, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));

  std::memset(m.ptr(kCreateStructAddress), 0, 64);
  if (host.window_proc != 0) call_window_proc(m, handle, kWmCreate, 0, kCreateStructAddress);
  return handle;
}

std::uint32_t ShowWindow(MachineState& m, std::uint32_t hwnd, std::uint32_t) {
  ::HostState& host = host_of(m);
  if (!is_game_window(host, hwnd) || host.window_shown) return 0;
  host.window_shown = true;
  send_while_registered(m,
                        {{kWmShowWindow, 1, 0}, {kWmActivateApp, 1, 0}, {kWmActivate, 1, 0}, {kWmSetFocus, 0, 0}},
                        host.game_window);
  return 0;
}

std::uint32_t DefWindowProcA(MachineState& m, std::uint32_t hwnd, std::uint32_t message, std::uint32_t,
                             std::uint32_t) {
  ::HostState& host = host_of(m);
  if (message != kWmClose || !is_game_window(host, hwnd)) return 0;
  if (host.window_proc == 0) return 0;
  call_window_proc(m, hwnd, kWmDestroy, 0, 0);
  send_while_registered(m, {{kWmNcDestroy, 0, 0}}, host.game_window);
  return 0;
}

std::uint32_t DestroyWindow(MachineState& m, std::uint32_t hwnd) {
  ::HostState& host = host_of(m);
  if (!is_game_window(host, hwnd)) return 0;
  send_while_registered(m, {{kWmDestroy, 0, 0}, {kWmNcDestroy, 0, 0}}, hwnd);
  return 1;
}

std::uint32_t RegisterClassA(MachineState& m, std::uint32_t wndclass) {
  host_of(m).window_proc = m.u32(wndclass + 4);  // lpfnWndProc
  return 1;
}

std::uint32_t UpdateWindow(MachineState& m, std::uint32_t) {
  host_of(m).message_queue.push_back({kWmPaint, 0, 0});
  return 1;
}

std::uint32_t BeginPaint(MachineState& m, std::uint32_t, std::uint32_t paint) {
  std::memset(m.ptr(paint), 0, 64);
  return kWindowDc;
}

std::uint32_t the_game_window(MachineState& m, std::uint32_t) { return host_of(m).game_window; }
std::uint32_t the_active_window(MachineState& m) { return host_of(m).game_window; }

std::uint32_t LoadBitmapA(MachineState& m, std::uint32_t, std::uint32_t) { return new_handle(host_of(m)); }

// --- system values ---------------------------------------------------------

std::uint32_t GetSystemMetrics(MachineState&, std::uint32_t index) {
  switch (index) {
    case 0: return 640;  // SM_CXSCREEN
    case 1: return 480;  // SM_CYSCREEN
    default: return 0;
  }
}

std::uint32_t EnumDisplaySettingsA(MachineState& m, std::uint32_t, std::uint32_t mode, std::uint32_t devmode) {
  if (mode != 0 && mode != 0xFFFFFFFFu) return 0;  // one mode only
  std::memset(m.ptr(devmode), 0, 156);
  m.set_u16(devmode + 36, 156);             // dmSize
  m.set_u32(devmode + 40, 0x1C0000);        // DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT
  m.set_u32(devmode + 104, 32);
  m.set_u32(devmode + 108, 640);
  m.set_u32(devmode + 112, 480);
  m.set_u32(devmode + 120, 60);
  return 1;
}

std::uint32_t SystemParametersInfoA(MachineState& m, std::uint32_t action, std::uint32_t, std::uint32_t out,
                                    std::uint32_t) {
  if (out == 0) return 1;
  switch (action) {
    case 112:  // SPI_GETMOUSESPEED
      m.set_u32(out, 10);
      break;
    case 3:  // SPI_GETMOUSE: thresholds and acceleration
      m.set_u32(out, 6);
      m.set_u32(out + 4, 10);
      m.set_u32(out + 8, 1);
      break;
    default:
      m.set_u32(out, 0);
      break;
  }
  return 1;
}

std::uint32_t GetWindowRect(MachineState& m, std::uint32_t, std::uint32_t rect) {
  write_rect(m, rect, 0, 0, 640, 480);
  return 1;
}

std::uint32_t GetClipCursor(MachineState& m, std::uint32_t rect) {
  write_rect(m, rect, 0, 0, 640, 480);
  return 1;
}

std::uint32_t GetWindowTextA(MachineState& m, std::uint32_t, std::uint32_t text, std::uint32_t max_count) {
  if (max_count != 0) m.set_u8(text, 0);
  return 0;
}

// --- cursor ----------------------------------------------------------------

std::uint32_t GetCursorPos(MachineState& m, std::uint32_t point) {
  const CursorPos at = host_of(m).cursor_pos;
  m.set_i32(point, at.x);
  m.set_i32(point + 4, at.y);
  return 1;
}

std::uint32_t SetCursorPos(MachineState& m, std::uint32_t x, std::uint32_t y) {
  ::HostState& host = host_of(m);
  // Unsigned: a negative position lands on the far edge.
  host.cursor_pos = {static_cast<std::int32_t>(std::min<std::uint32_t>(x, 639)),
                     static_cast<std::int32_t>(std::min<std::uint32_t>(y, 479))};
  // A game that re-centres the cursor while a button is held is dragging:
  // from now on the host pointer only reports motion.
  if (video::VideoState* video = host.video.get(); video && video->held_buttons != 0 && !video->relative_mouse) {
    video->relative_mouse = true;
    video->motion_remainder[0] = video->motion_remainder[1] = 0.0f;
    video->sdl.SDL_SetWindowRelativeMouseMode(video->window, true);
  }
  return 1;
}

std::int32_t ShowCursor(MachineState&, std::uint32_t show) {
  const std::int32_t step = show != 0 ? 1 : -1;
  return cursor_display_count.fetch_add(step) + step;
}

// --- small answers -----------------------------------------------------------

std::uint32_t SetRect(MachineState& m, std::uint32_t rect, std::uint32_t left, std::uint32_t top,
                      std::uint32_t right, std::uint32_t bottom) {
  write_rect(m, rect, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
             static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom));
  return 1;
}

std::uint32_t SetTimer(MachineState&, std::uint32_t, std::uint32_t id, std::uint32_t, std::uint32_t) {
  return id != 0 ? id : 1;  // no WM_TIMER ever comes
}

std::uint32_t OemKeyScan(MachineState&, std::uint32_t character) {
  return oem_key_scan(static_cast<std::uint8_t>(character));
}

std::uint32_t MessageBoxA(MachineState& m, std::uint32_t, std::uint32_t text, std::uint32_t caption,
                          std::uint32_t) {
  const std::string line = "message box: " + read_guest_cstr(m, caption) + ": " + read_guest_cstr(m, text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 1;  // IDOK
}

constexpr ImportFunction kUser32[] = {
    {"CreateWindowExA", stdcall_import<CreateWindowExA>},
    {"ShowWindow", stdcall_import<ShowWindow>},
    {"DefWindowProcA", stdcall_import<DefWindowProcA>},
    {"DestroyWindow", stdcall_import<DestroyWindow>},
    {"RegisterClassA", stdcall_import<RegisterClassA>},
    {"UpdateWindow", stdcall_import<UpdateWindow>},
    {"BeginPaint", stdcall_import<BeginPaint>},
    {"SetCapture", stdcall_import<the_game_window>},
    {"SetFocus", stdcall_import<the_game_window>},
    {"GetActiveWindow", stdcall_import<the_active_window>},
    {"GetForegroundWindow", stdcall_import<the_active_window>},
    {"LoadBitmapA", stdcall_import<LoadBitmapA>},
    {"GetSystemMetrics", stdcall_import<GetSystemMetrics>},
    {"EnumDisplaySettingsA", stdcall_import<EnumDisplaySettingsA>},
    {"SystemParametersInfoA", stdcall_import<SystemParametersInfoA>},
    {"GetWindowRect", stdcall_import<GetWindowRect>},
    {"GetClipCursor", stdcall_import<GetClipCursor>},
    {"GetWindowTextA", stdcall_import<GetWindowTextA>},
    {"GetCursorPos", stdcall_import<GetCursorPos>},
    {"SetCursorPos", stdcall_import<SetCursorPos>},
    {"ShowCursor", stdcall_import<ShowCursor>},
    {"SetRect", stdcall_import<SetRect>},
    {"SetTimer", stdcall_import<SetTimer>},
    {"OemKeyScan", stdcall_import<OemKeyScan>},
    {"MessageBoxA", stdcall_import<MessageBoxA>},

    // Stubs: fixed answers, arguments removed.
    {"ChangeDisplaySettingsA", fixed_stub<0, 2>},
    {"EnableWindow", fixed_stub<0, 2>},
    {"FindWindowA", fixed_stub<0, 2>},
    {"GetWindowLongA", fixed_stub<0, 2>},
    {"SetClipboardData", fixed_stub<0, 2>},
    {"CallWindowProcA", fixed_stub<0, 5>},
    {"EnableMenuItem", fixed_stub<0, 3>},
    {"SetClassLongA", fixed_stub<0, 3>},
    {"SetWindowLongA", fixed_stub<0, 3>},
    {"TranslateAcceleratorA", fixed_stub<0, 3>},
    {"EmptyClipboard", fixed_stub<0, 0>},
    {"GetClipboardData", fixed_stub<0, 1>},
    {"IsIconic", fixed_stub<0, 1>},
    {"OpenClipboard", fixed_stub<0, 1>},
    {"SetCursor", fixed_stub<0, 1>},
    {"RegisterWindowMessageA", fixed_stub<0xC000, 1>},
    {"ClipCursor", fixed_stub<1, 1>},
    {"CloseWindow", fixed_stub<1, 1>},
    {"DestroyMenu", fixed_stub<1, 1>},
    {"SetForegroundWindow", fixed_stub<1, 1>},
    {"ClientToScreen", fixed_stub<1, 2>},
    {"EndPaint", fixed_stub<1, 2>},
    {"ReleaseDC", fixed_stub<1, 2>},
    {"SetMenu", fixed_stub<1, 2>},
    {"SetWindowTextA", fixed_stub<1, 2>},
    {"UnregisterHotKey", fixed_stub<1, 2>},
    {"AdjustWindowRect", fixed_stub<1, 3>},
    {"FillRect", fixed_stub<1, 3>},
    {"InvalidateRect", fixed_stub<1, 3>},
    {"RegisterHotKey", fixed_stub<1, 4>},
    {"SetMenuItemInfoA", fixed_stub<1, 4>},
    {"CheckMenuRadioItem", fixed_stub<1, 5>},
    {"SetWindowPos", fixed_stub<1, 7>},
    {"CloseClipboard", fixed_stub<1, 0>},
    {"ReleaseCapture", fixed_stub<1, 0>},
    {"GetDesktopWindow", fixed_stub<kDesktopWindow, 0>},
    {"LoadIconA", fixed_stub<kIconHandle, 2>},
    {"LoadCursorA", fixed_stub<kDesktopWindow, 2>},
    {"GetDC", fixed_stub<kWindowDc, 1>},
    {"GetWindowDC", fixed_stub<kWindowDc, 1>},
    {"GetMenu", fixed_stub<kMenuHandle, 1>},
    {"LoadMenuA", fixed_stub<kMenuHandle, 2>},
    {"LoadAcceleratorsA", fixed_stub<kAcceleratorTable, 2>},
};

}  // namespace

std::uint32_t oem_key_scan(std::uint8_t c) {
  std::uint32_t shift = 0;
  if (c >= 'A' && c <= 'Z') {
    c = static_cast<std::uint8_t>(c - 'A' + 'a');
    shift = 0x10000;
  }
  if (c == ' ') return 57;
  struct Row {
    std::string_view keys;
    std::uint32_t base;
  };
  static constexpr Row kRows[] = {
      {"1234567890-=", 2}, {"qwertyuiop[]", 16}, {"asdfghjkl;'`", 30}, {"\\zxcvbnm,./", 43}};
  for (const Row& row : kRows) {
    const std::size_t at = row.keys.find(static_cast<char>(c));
    if (at != std::string_view::npos) return (row.base + static_cast<std::uint32_t>(at)) | shift;
  }
  return 0xFFFFFFFFu;
}

ImportLibrary user32_library() { return {"user32.dll", {kUser32, message_functions()}}; }

}  // namespace host
