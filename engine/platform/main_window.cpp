// The game window's procedure: keys, characters, the wheel and mouse buttons
// become events; activation, moves, closing and Alt+Return reach the engine.
#include "engine/platform/platform.h"
#include "engine/common/image_data.h"
#include "engine/platform/switch_tables.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kQueryMessageName = 0x4f30e4;
constexpr Address kWheelMessageName = 0x4f309c;
constexpr Address kWindowXName = 0x4f30d8, kWindowXDefault = 0x4dfad8;
constexpr Address kWindowYName = 0x4f30cc, kWindowYDefault = 0x4ec104;
constexpr Address kFullscreenName = 0x4f30bc, kFullscreenDefault = kTextOne;
constexpr Address kFourthName = 0x4f30ac, kFourthDefault = kTextOne;
constexpr Address kRestartCommand = 0x4f308c;
constexpr Address kMouseMessageTable = 0x45f8ec;  // 7 case addresses, messages 0x204 to 0x20A
constexpr Address kKeypadTable = 0x45fb08;        // 13 case addresses, keys 0x84 to 0x90
constexpr Address kExtendedIndex = 0x45fb50;      // 163 bytes, keys 0x0d to 0xaf
constexpr Address kExtendedCases = 0x45fb3c;      // 5 case addresses

constexpr u32 kKeypadResults[] = {0xa0, 0xa1, 0xa5, 0xa6, 0xa7, 0xa8, 0xaa, 0xab, 0xac, 0xaf};
constexpr u32 kExtendedResults[] = {0xa2, 0xa3, 0xa9, 0xae};

constexpr u32 kWheelBackward = 0xb7, kWheelForward = 0xb8;

constexpr u32 WM_CREATE = 1, WM_DESTROY = 2, WM_MOVE = 3, WM_ACTIVATE = 6, WM_CLOSE = 16, WM_KEYDOWN = 0x100,
              WM_KEYUP = 0x101, WM_CHAR = 0x102, WM_SYSKEYDOWN = 0x104, WM_SYSKEYUP = 0x105, WM_SYSCOMMAND = 0x112,
              WM_MOUSEMOVE = 0x200, WM_LBUTTONUP = 0x202, WM_RBUTTONDOWN = 0x204, WM_MOUSEWHEEL = 0x20A;

u32 fullscreen_integer(const Machine& m) { return u32(cvar_int(m, kFullscreenVariable)); }

}  // namespace

// Both window routines tell events by the time of the message being handled.
namespace {
template <Address Caller>
void post_key(Machine& m, u32 key, i32 down) {
  Calls<Caller>::call(m, sys_post_event, m.u32(kLastMessageTime), kEventKey, i32(key), down, 0u, Ptr(0));
}
}  // namespace

GUEST_CDECL(0x45fa60, sys_map_key, u32, (u32 lparam)) {
  const u32 scan = (lparam >> 16) & 0xff;
  if (scan > 127) return 0;
  const u32 key = m.u8(kScanCodeTable + scan);
  if ((lparam & (1u << 24)) == 0) {
    if (key < 0x84 || key > 0x90) return key;
    const u32 rank = case_rank(m, kKeypadTable, 13, m.u32(kKeypadTable + 4 * (key - 0x84)));
    return rank < std::size(kKeypadResults) ? kKeypadResults[rank] : key;
  }
  if (key < 0x0d || key > 0xaf) return key;
  const u32 index = m.u8(kExtendedIndex + (key - 0x0d));
  return index < std::size(kExtendedResults) ? kExtendedResults[index] : key;
}

GUEST_CDECL(0x45f910, sys_disable_task_switch, void, ()) {
  if (m.u32(kTaskSwitchDisabled) != 0) return;
  const Ptr platform = call_routine<Ptr>(m, self, core::kCvarTextOf, kPlatformVariableName);
  if (call_routine<i32>(m, self, routines::kStringIcompare, platform, kNtPlatformText) == 0) {
    win32::call(m, self, win32::RegisterHotKey, 0u, 0u, 1u, 9u);
  } else {
    StackBuffer old(m, 4);
    win32::call(m, self, win32::SystemParametersInfoA, 0x61u, 1u, Ptr(old), 0u);
  }
  m.set_u32(kTaskSwitchDisabled, 1);
}

GUEST_CDECL(0x45f970, sys_enable_task_switch, void, ()) {
  if (m.u32(kTaskSwitchDisabled) == 0) return;
  const Ptr platform = call_routine<Ptr>(m, self, core::kCvarTextOf, kPlatformVariableName);
  if (call_routine<i32>(m, self, routines::kStringIcompare, platform, kNtPlatformText) == 0) {
    win32::call(m, self, win32::UnregisterHotKey, 0u, 0u);
  } else {
    StackBuffer old(m, 4);
    win32::call(m, self, win32::SystemParametersInfoA, 0x61u, 0u, Ptr(old), 0u);
  }
  m.set_u32(kTaskSwitchDisabled, 0);
}

GUEST_CDECL(0x45f9d0, sys_app_activate, void, (u32 active, u32 minimized)) {
  m.set_u32(kSysMinimized, minimized);
  call_routine<void>(m, self, kKeysReleaseAll);
  const u32 window = m.u32(kMainWindow);
  if (active != 0 && m.u32(kSysMinimized) == 0) {
    m.set_u32(kAppActive, 1);
    call(m, input_set_app_active, 1);
    win32::call(m, self, win32::SetForegroundWindow, window);
    win32::call(m, self, win32::ShowWindow, window, 9u);
  } else {
    m.set_u32(kAppActive, 0);
    call(m, input_set_app_active, 0);
    if (fullscreen_integer(m) != 0) win32::call(m, self, win32::ShowWindow, window, 6u);
  }
}

GUEST_STDCALL(0x45f490, sys_main_window_proc, u32, (u32 hwnd, u32 message, u32 wparam, u32 lparam)) {
  auto default_proc = [&] { return win32::call(m, self, win32::DefWindowProcA, hwnd, message, wparam, lparam); };
  auto wheel = [&](bool forward) {
    const u32 key = forward ? kWheelForward : kWheelBackward;
    post_key<self>(m, key, 1);
    post_key<self>(m, key, 0);
  };
  auto buttons = [&] {
    u32 bits = 0;
    if (wparam & 1) bits = 1;
    if (wparam & 2) bits |= 2;
    if (wparam & 0x10) bits |= 4;
    call_address<Cdecl, void>(m, input_mouse_buttons().address, bits);
  };

  if (m.u32(kQueryMessage) == 0) {
    m.set_u32(kQueryMessage, win32::call(m, self, win32::RegisterWindowMessageA, kQueryMessageName));
  } else if (message == m.u32(kQueryMessage)) {
    return 1;
  }
  if (message == m.u32(kWheelMessage)) {
    wheel(i32(wparam) > 0);
    return default_proc();
  }

  switch (message) {
    case WM_CREATE: {
      m.set_u32(kMainWindow, hwnd);
      m.set_u32(kWindowXVariable, call_routine<Ptr>(m, self, kCvarDeclare, kWindowXName, kWindowXDefault, 1u));
      m.set_u32(kWindowYVariable, call_routine<Ptr>(m, self, kCvarDeclare, kWindowYName, kWindowYDefault, 1u));
      m.set_u32(kFullscreenVariable,
                call_routine<Ptr>(m, self, kCvarDeclare, kFullscreenName, kFullscreenDefault, 0x21u));
      m.set_u32(kFourthWindowVariable,
                call_routine<Ptr>(m, self, kCvarDeclare, kFourthName, kFourthDefault, 1u));
      m.set_u32(kWheelMessage, win32::call(m, self, win32::RegisterWindowMessageA, kWheelMessageName));
      if (cvar_int(m, kCvarDeveloper) != 0) {
        call(m, sys_enable_task_switch);
      } else if (fullscreen_integer(m) != 0) {
        call(m, sys_disable_task_switch);
      } else {
        call(m, sys_enable_task_switch);
      }
      break;
    }
    case WM_DESTROY:
      m.set_u32(kMainWindow, 0);
      if (fullscreen_integer(m) != 0) call(m, sys_enable_task_switch);
      break;
    case WM_MOVE:
      if (fullscreen_integer(m) == 0) {
        StackBuffer rect(m, 16);
        m.set_u32(rect, 0);
        m.set_u32(rect + 4, 0);
        m.set_u32(rect + 8, 1);
        m.set_u32(rect + 12, 1);
        const u32 style = win32::call(m, self, win32::GetWindowLongA, hwnd, u32(-16));
        win32::call(m, self, win32::AdjustWindowRect, Ptr(rect), style, 0u);
        const i32 x = i16(lparam & 0xffff) + m.i32(rect);
        const i32 y = i16(lparam >> 16) + m.i32(rect + 4);
        call_routine<void>(m, self, core::kCvarStoreNumber, kWindowXName, float(x));
        call_routine<void>(m, self, core::kCvarStoreNumber, kWindowYName, float(y));
        m.set_u32(m.u32(kWindowXVariable) + kCvarModified, 0);
        m.set_u32(m.u32(kWindowYVariable) + kCvarModified, 0);
        if (m.u32(kAppActive) != 0) call(m, input_set_app_active, 1);
      }
      break;
    case WM_ACTIVATE:
      call(m, sys_app_activate, (wparam & 0xffff) != 0 ? 1u : 0u, wparam >> 16);
      break;
    case WM_CLOSE:
      call_routine<void>(m, self, core::kCmdqueueSubmit, 2, kQuitCommand);
      break;
    case WM_SYSKEYDOWN:
      if (wparam == 13) {
        if (const Ptr record = m.u32(kFullscreenVariable); record != 0) {
          call_routine<void>(m, self, core::kCvarStoreNumber, kFullscreenName, m.i32(record + kCvarInteger) == 0 ? 1.0f : 0.0f);
          call_routine<void>(m, self, core::kCmdqueueAppend, kRestartCommand);
        }
        return 0;
      }
      [[fallthrough]];
    case WM_KEYDOWN:
      post_key<self>(m, call(m, sys_map_key, lparam), 1);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      post_key<self>(m, call(m, sys_map_key, lparam), 0);
      break;
    case WM_CHAR:
      call(m, sys_post_event, m.u32(kLastMessageTime), kEventChar, i32(wparam), 0, 0u, Ptr(0));
      break;
    case WM_SYSCOMMAND:
      if (wparam == 0xF140 || wparam == 0xF100) return 0;
      break;
    default:
      if (message >= WM_MOUSEMOVE && message <= WM_LBUTTONUP) {
        buttons();
      } else if (message >= WM_RBUTTONDOWN && message <= WM_MOUSEWHEEL) {
        // The table's entry for the first right-button message is the
        // button-state case, its entry for the wheel message the wheel case.
        const u32 entry = m.u32(kMouseMessageTable + 4 * (message - WM_RBUTTONDOWN));
        if (entry == m.u32(kMouseMessageTable)) {
          buttons();
        } else if (entry == m.u32(kMouseMessageTable + 4 * (WM_MOUSEWHEEL - WM_RBUTTONDOWN))) {
          wheel(i16(wparam >> 16) > 0);
        }
      }
      break;
  }
  return default_proc();
}

}  // namespace engine
