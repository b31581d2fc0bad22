// The mouse: DirectInput when it can be set up, else the window system's
// cursor, held at the window's centre while the game is active.
#include "engine/platform/platform.h"
#include "engine/common/image_data.h"
#include "engine/platform/win32.h"
#include "engine/utilities/digest.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kNoMouseText = 0x4f0df8, kNt4Text = 0x4f0dd4, kNt4ModeText = 0x4dfe24;
constexpr Address kCursorPathText = 0x4f0db4, kDirectInputFailedText = 0x4f0d8c;
constexpr Address kMouseModeName = 0x4f0d80, kModeDefaultText = kTextOne;
constexpr Address kInitText = 0x4f0d60, kLibraryName = 0x4f0d54, kLoadFailedText = 0x4f0d38;
constexpr Address kEntryName = 0x4f0d24, kEntryMissingText = 0x4f0d08, kCreateFailedText = 0x4f0cec;
constexpr Address kDeviceFailedText = 0x4f0ccc, kFormatFailedText = 0x4f0cac, kLevelFailedText = 0x4f0c90;
constexpr Address kPropertyFailedText = 0x4f0c74, kReadyText = 0x4f0c58;
constexpr Address kMouseGuid = 0x4d5e50, kMouseDataFormat = 0x4f0c00;

// Interface slots (the object's first word is its function table).
constexpr u32 kRelease = 2;
constexpr u32 kCreateDevice = 3;
constexpr u32 kSetProperty = 6, kAcquire = 7, kUnacquire = 8, kGetDeviceState = 9, kGetDeviceData = 10,
              kSetDataFormat = 11, kSetCooperativeLevel = 13;

constexpr u32 kInputLost = 0x8007001E, kNotAcquired = 0x8007000C;
constexpr u32 kFirstButtonKey = 178;

template <Address Caller, class... Args>
i32 com(Machine& m, Ptr object, u32 slot, const Args&... args) {
  return i32(Calls<Caller>::template call_address<Stdcall>(m, m.u32(m.u32(object) + 4 * slot), object, args...));
}

}  // namespace

GUEST_CDECL(0x457400, input_mouse_startup, void, ()) {
  m.set_u32(kMouseInitialised, 0);
  if (cvar_int(m, kMouseModeVariable) == 0) {
    engine_print(m, self, kNoMouseText);
    return;
  }
  if (m.u32(kOsPlatform) == 2 && m.u32(kOsMajor) == 4) {
    engine_print(m, self, kNt4Text);
    call_routine<void>(m, self, core::kCvarStoreText, kMouseModeName, kNt4ModeText);
  }
  m.set_u32(kMouseInitialised, 1);
  if (cvar_int(m, kMouseModeVariable) == -1) {
    engine_print(m, self, kCursorPathText);
  } else {
    if (call(m, input_mouse_init_directinput) == 1) return;
    engine_print(m, self, kDirectInputFailedText);
  }
  routines::call_dispatched(m, self, engine_empty_routine);
}

GUEST_CDECL(0x456fa0, input_mouse_init_directinput, i32, ()) {
  engine_print(m, self, kInitText);
  if (m.u32(kDirectInputLibrary) == 0) {
    m.set_u32(kDirectInputLibrary, win32::call(m, self, win32::LoadLibraryA, kLibraryName));
    if (m.u32(kDirectInputLibrary) == 0) {
      engine_print(m, self, kLoadFailedText);
      return 0;
    }
  }
  if (m.u32(kDirectInputCreate) == 0) {
    m.set_u32(kDirectInputCreate, win32::call(m, self, win32::GetProcAddress, m.u32(kDirectInputLibrary), kEntryName));
    if (m.u32(kDirectInputCreate) == 0) {
      engine_print(m, self, kEntryMissingText);
      return 0;
    }
  }
  if (i32(call_address<Stdcall>(m, m.u32(kDirectInputCreate), m.u32(kSysInstance), 0x500u, kDirectInput, 0u)) < 0) {
    engine_print(m, self, kCreateFailedText);
    return 0;
  }
  if (com<self>(m, m.u32(kDirectInput), kCreateDevice, kMouseGuid, kMouseDevice, 0u) < 0) {
    engine_print(m, self, kDeviceFailedText);
    return 0;
  }
  const Ptr device = m.u32(kMouseDevice);
  if (com<self>(m, device, kSetDataFormat, kMouseDataFormat) < 0) {
    engine_print(m, self, kFormatFailedText);
    return 0;
  }
  if (com<self>(m, device, kSetCooperativeLevel, m.u32(kMainWindow), 5u) < 0) {
    engine_print(m, self, kLevelFailedText);
    return 0;
  }
  {
    StackBuffer property(m, 20);
    m.set_u32(property, 20);
    m.set_u32(property + 4, 16);
    m.set_u32(property + 8, 0);
    m.set_u32(property + 12, 0);
    m.set_u32(property + 16, 16);
    if (com<self>(m, device, kSetProperty, 1u, Ptr(property)) < 0) {
      engine_print(m, self, kPropertyFailedText);
      return 0;
    }
  }
  StackBuffer ignored(m, 8);
  call(m, input_mouse_read_directinput, Ptr(ignored), Ptr(ignored + 4));
  call(m, input_mouse_read_directinput, Ptr(ignored), Ptr(ignored + 4));
  engine_print(m, self, kReadyText);
  return 1;
}

GUEST_CDECL(0x457150, input_mouse_shutdown_directinput, void, ()) {
  if (const Ptr device = m.u32(kMouseDevice); device != 0) {
    com<self>(m, device, kRelease);
    m.set_u32(kMouseDevice, 0);
  }
  if (const Ptr input = m.u32(kDirectInput); input != 0) {
    com<self>(m, input, kRelease);
    m.set_u32(kDirectInput, 0);
  }
}

GUEST_CDECL(0x457190, input_mouse_acquire_directinput, void, ()) {
  const Ptr device = m.u32(kMouseDevice);
  if (device == 0) return;
  if (com<self>(m, device, kAcquire) >= 0) return;
  if (call(m, input_mouse_init_directinput) != 0) return;
  engine_print(m, self, kDirectInputFailedText);
  call_routine<void>(m, self, core::kCvarStoreText, kMouseModeName, kModeDefaultText);
}

GUEST_CDECL(0x4571d0, input_mouse_unacquire_directinput, void, ()) {
  if (const Ptr device = m.u32(kMouseDevice); device != 0) com<self>(m, device, kUnacquire);
}

GUEST_CDECL(0x457360, input_mouse_activate, void, ()) {
  if (m.u32(kMouseInitialised) == 0) return;
  if (cvar_int(m, kMouseModeVariable) == 0) {
    m.set_u32(kMouseActive, 0);
    return;
  }
  if (m.u32(kMouseActive) == 1) return;
  m.set_u32(kMouseActive, 1);
  call(m, input_mouse_acquire_directinput);

  // Capture: the cursor at the window's centre, clipped to the window.
  const i32 width = i32(win32::call(m, self, win32::GetSystemMetrics, 0u));
  const i32 height = i32(win32::call(m, self, win32::GetSystemMetrics, 1u));
  StackBuffer rect(m, 16);
  win32::call(m, self, win32::GetWindowRect, m.u32(kMainWindow), Ptr(rect));
  if (m.i32(rect) < 0) m.set_i32(rect, 0);
  if (m.i32(rect + 4) < 0) m.set_i32(rect + 4, 0);
  if (m.i32(rect + 8) >= width) m.set_i32(rect + 8, width - 1);
  if (m.i32(rect + 12) >= height - 1) m.set_i32(rect + 12, height - 1);
  const i32 cx = (m.i32(rect) + m.i32(rect + 8)) / 2, cy = (m.i32(rect + 4) + m.i32(rect + 12)) / 2;
  m.set_i32(kWindowCentreX, cx);
  m.set_i32(kWindowCentreY, cy);
  win32::call(m, self, win32::SetCursorPos, cx, cy);
  win32::call(m, self, win32::SetCapture, m.u32(kMainWindow));
  win32::call(m, self, win32::ClipCursor, Ptr(rect));
  while (i32(win32::call(m, self, win32::ShowCursor, 0u)) >= 0) {
  }
}

GUEST_CDECL(0x4573a0, input_mouse_deactivate, void, ()) {
  if (m.u32(kMouseInitialised) == 0 || m.u32(kMouseActive) == 0) return;
  m.set_u32(kMouseActive, 0);
  call(m, input_mouse_unacquire_directinput);
  win32::call(m, self, win32::ClipCursor, 0u);
  win32::call(m, self, win32::ReleaseCapture);
  while (i32(win32::call(m, self, win32::ShowCursor, 1u)) < 0) {
  }
}

GUEST_CDECL(0x4573d0, input_mouse_restart, void, ()) {
  if (m.u32(kMouseInitialised) == 0 || cvar_int(m, kMouseModeVariable) == 0 || m.u32(kMouseActive) == 0) return;
  call(m, input_mouse_deactivate);
  call(m, input_mouse_activate);
}

GUEST_CDECL(0x4571e0, input_mouse_read_directinput, void, (Ptr x_out, Ptr y_out)) {
  const Ptr device = m.u32(kMouseDevice);
  if (device == 0) return;
  {
    StackBuffer element(m, 16);
    StackBuffer count(m, 4);
    for (;;) {
      m.set_u32(count, 1);
      const u32 result = u32(com<self>(m, device, kGetDeviceData, 16u, Ptr(element), Ptr(count), 0u));
      if (result == kInputLost || result == kNotAcquired) {
        com<self>(m, device, kAcquire);
        m.set_i32(x_out, 0);
        m.set_i32(y_out, 0);
        return;
      }
      if (i32(result) < 0 || m.u32(count) == 0) break;
      const u32 offset = m.u32(element);
      if (offset >= 12 && offset <= 14)
        call(m, sys_post_event, m.u32(element + 8), kEventKey, i32(kFirstButtonKey + offset - 12),
             (m.u32(element + 4) & 0x80) ? 1 : 0, 0u, Ptr(0));
    }
  }
  StackBuffer state(m, 16);
  if (com<self>(m, device, kGetDeviceState, 16u, Ptr(state)) < 0) {
    m.set_i32(x_out, 0);
    m.set_i32(y_out, 0);
  } else {
    m.set_i32(x_out, m.i32(state));
    m.set_i32(y_out, m.i32(state + 4));
  }
}

GUEST_CDECL(0x456f50, input_mouse_read_cursor, void, (Ptr x_out, Ptr y_out)) {
  StackBuffer point(m, 8);
  win32::call(m, self, win32::GetCursorPos, Ptr(point));
  const i32 cx = m.i32(kWindowCentreX), cy = m.i32(kWindowCentreY);
  win32::call(m, self, win32::SetCursorPos, cx, cy);
  m.set_i32(x_out, m.i32(point) - cx);
  m.set_i32(y_out, m.i32(point + 4) - cy);
}

GUEST_CDECL(0x457490, input_mouse_buttons, void, (u32 bits)) {
  if (m.u32(kMouseInitialised) == 0) return;
  const u32 previous = m.u32(kMousePreviousButtons);
  for (u32 i = 0; i < 3; ++i) {
    const u32 mask = 1u << i;
    if ((bits & mask) != (previous & mask))
      call(m, sys_post_event, m.u32(kLastMessageTime), kEventKey, i32(kFirstButtonKey + i), (bits & mask) ? 1 : 0, 0u,
           Ptr(0));
  }
  m.set_u32(kMousePreviousButtons, bits);
}

}  // namespace engine
