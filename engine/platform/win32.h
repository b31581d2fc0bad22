// The Win32 functions the platform layer calls, as the engine imports them.
// Where the engine image's import slot of a function is known, the call goes
// through that slot, as the engine's own code does; the others are found by
// name in the runtime's import table, which the image's imports were bound to.
#pragma once

#include "cpu/guest.h"

namespace engine::win32 {

using namespace guest;

struct Import {
  const char* name;
  Address slot;  // 0: not known; found by name
  u32 arguments;  // stack words the function removes
};

// The thunk the machine's import table holds for `name` (its entries are
// named "library!function"); fatal when the runtime has none.
Address thunk_by_name(const Machine& m, const char* name);

inline Address target_of(const Machine& m, const Import& f) {
  return f.slot != 0 ? m.u32(f.slot) : thunk_by_name(m, f.name);
}

template <class R = u32, class... Args>
R call(Machine& m, Address caller, const Import& f, const Args&... args) {
  return perform_call<Stdcall, R>(m, caller, [&] { cpu::dispatch(m, target_of(m, f)); }, args...);
}

// kernel32
inline constexpr Import GetModuleFileNameA{"GetModuleFileNameA", 0, 3};
inline constexpr Import ExitProcess{"ExitProcess", 0, 1};
inline constexpr Import SetErrorMode{"SetErrorMode", 0, 1};
inline constexpr Import Sleep{"Sleep", 0, 1};
inline constexpr Import GetVersionExA{"GetVersionExA", 0, 1};
inline constexpr Import LoadLibraryA{"LoadLibraryA", 0x4d5088, 1};
inline constexpr Import GetProcAddress{"GetProcAddress", 0x4d5084, 2};
inline constexpr Import FreeLibrary{"FreeLibrary", 0x4d50a4, 1};
inline constexpr Import GetLastError{"GetLastError", 0, 0};
inline constexpr Import FormatMessageA{"FormatMessageA", 0, 7};
inline constexpr Import GlobalAlloc{"GlobalAlloc", 0, 2};
inline constexpr Import GlobalLock{"GlobalLock", 0, 1};
inline constexpr Import GlobalUnlock{"GlobalUnlock", 0, 1};
inline constexpr Import GlobalFree{"GlobalFree", 0, 1};
inline constexpr Import OutputDebugStringA{"OutputDebugStringA", 0x4d50ec, 1};
// What the C runtime's _getcwd and _mkdir come down to.
inline constexpr Import GetCurrentDirectoryA{"GetCurrentDirectoryA", 0, 2};
inline constexpr Import CreateDirectoryA{"CreateDirectoryA", 0, 2};

// advapi32
inline constexpr Import RegSetValueExA{"RegSetValueExA", 0x4d5000, 6};
inline constexpr Import RegCreateKeyA{"RegCreateKeyA", 0x4d5004, 3};
inline constexpr Import RegQueryValueExA{"RegQueryValueExA", 0x4d5008, 6};
inline constexpr Import RegOpenKeyA{"RegOpenKeyA", 0x4d500c, 3};
inline constexpr Import GetUserNameA{"GetUserNameA", 0x4d5010, 2};
inline constexpr Import RegCloseKey{"RegCloseKey", 0x4d5014, 1};

// gdi32
inline constexpr Import GetDeviceCaps{"GetDeviceCaps", 0x4d5050, 2};
inline constexpr Import CreateFontA{"CreateFontA", 0, 14};
inline constexpr Import CreateSolidBrush{"CreateSolidBrush", 0, 1};
inline constexpr Import CreateCompatibleDC{"CreateCompatibleDC", 0, 1};
inline constexpr Import SelectObject{"SelectObject", 0, 2};
inline constexpr Import StretchBlt{"StretchBlt", 0, 11};
inline constexpr Import DeleteDC{"DeleteDC", 0, 1};
inline constexpr Import SetBkColor{"SetBkColor", 0, 2};
inline constexpr Import SetTextColor{"SetTextColor", 0, 2};

// user32
inline constexpr Import MessageBoxA{"MessageBoxA", 0x4d51e0, 4};
inline constexpr Import TranslateMessage{"TranslateMessage", 0x4d5210, 1};
inline constexpr Import DispatchMessageA{"DispatchMessageA", 0x4d5204, 1};
inline constexpr Import DestroyWindow{"DestroyWindow", 0x4d5214, 1};
inline constexpr Import LoadIconA{"LoadIconA", 0x4d522c, 2};
inline constexpr Import AdjustWindowRect{"AdjustWindowRect", 0x4d5238, 3};
inline constexpr Import LoadCursorA{"LoadCursorA", 0x4d523c, 2};
inline constexpr Import RegisterClassA{"RegisterClassA", 0x4d5240, 1};
inline constexpr Import ReleaseDC{"ReleaseDC", 0x4d5244, 2};
inline constexpr Import GetDesktopWindow{"GetDesktopWindow", 0x4d5248, 0};
inline constexpr Import GetDC{"GetDC", 0x4d524c, 1};
inline constexpr Import UpdateWindow{"UpdateWindow", 0x4d5250, 1};
inline constexpr Import SetWindowLongA{"SetWindowLongA", 0x4d5254, 3};
inline constexpr Import ShowWindow{"ShowWindow", 0x4d5258, 2};
inline constexpr Import SetForegroundWindow{"SetForegroundWindow", 0x4d5260, 1};
inline constexpr Import SetFocus{"SetFocus", 0x4d5270, 1};
inline constexpr Import GetMessageA{"GetMessageA", 0x4d5280, 4};
inline constexpr Import CreateWindowExA{"CreateWindowExA", 0x4d5290, 12};
inline constexpr Import PeekMessageA{"PeekMessageA", 0, 5};
inline constexpr Import RegisterWindowMessageA{"RegisterWindowMessageA", 0, 1};
inline constexpr Import DefWindowProcA{"DefWindowProcA", 0, 4};
inline constexpr Import GetWindowLongA{"GetWindowLongA", 0, 2};
inline constexpr Import RegisterHotKey{"RegisterHotKey", 0, 4};
inline constexpr Import UnregisterHotKey{"UnregisterHotKey", 0, 2};
inline constexpr Import SystemParametersInfoA{"SystemParametersInfoA", 0, 4};
inline constexpr Import MulDiv{"MulDiv", 0, 3};
inline constexpr Import SendMessageA{"SendMessageA", 0, 4};
inline constexpr Import CallWindowProcA{"CallWindowProcA", 0, 5};
inline constexpr Import CloseWindow{"CloseWindow", 0, 1};
inline constexpr Import GetWindowTextA{"GetWindowTextA", 0, 3};
inline constexpr Import SetWindowTextA{"SetWindowTextA", 0, 2};
inline constexpr Import LoadBitmapA{"LoadBitmapA", 0, 2};
inline constexpr Import SetTimer{"SetTimer", 0, 4};
inline constexpr Import InvalidateRect{"InvalidateRect", 0, 3};
inline constexpr Import PostQuitMessage{"PostQuitMessage", 0, 1};
inline constexpr Import OpenClipboard{"OpenClipboard", 0, 1};
inline constexpr Import CloseClipboard{"CloseClipboard", 0, 0};
inline constexpr Import GetClipboardData{"GetClipboardData", 0, 1};
inline constexpr Import EmptyClipboard{"EmptyClipboard", 0, 0};
inline constexpr Import SetClipboardData{"SetClipboardData", 0, 2};
inline constexpr Import GetSystemMetrics{"GetSystemMetrics", 0, 1};
inline constexpr Import GetWindowRect{"GetWindowRect", 0, 2};
inline constexpr Import SetCursorPos{"SetCursorPos", 0, 2};
inline constexpr Import GetCursorPos{"GetCursorPos", 0, 1};
inline constexpr Import SetCapture{"SetCapture", 0, 1};
inline constexpr Import ReleaseCapture{"ReleaseCapture", 0, 0};
inline constexpr Import ClipCursor{"ClipCursor", 0, 1};
inline constexpr Import ShowCursor{"ShowCursor", 0, 1};

// winmm
inline constexpr Import timeBeginPeriod{"timeBeginPeriod", 0, 1};
inline constexpr Import timeEndPeriod{"timeEndPeriod", 0x4d52c8, 1};
inline constexpr Import timeGetTime{"timeGetTime", 0x4d52cc, 0};
inline constexpr Import joyGetNumDevs{"joyGetNumDevs", 0, 0};
inline constexpr Import joyGetPosEx{"joyGetPosEx", 0, 2};
inline constexpr Import joyGetDevCapsA{"joyGetDevCapsA", 0, 3};
inline constexpr Import midiInGetNumDevs{"midiInGetNumDevs", 0, 0};
inline constexpr Import midiInGetDevCapsA{"midiInGetDevCapsA", 0, 3};
inline constexpr Import midiInOpen{"midiInOpen", 0, 5};
inline constexpr Import midiInStart{"midiInStart", 0, 1};
inline constexpr Import midiInClose{"midiInClose", 0, 1};

// Every import above, for tests that stand in for them all.
inline constexpr const Import* kAll[] = {
    &GetModuleFileNameA, &ExitProcess, &SetErrorMode, &Sleep, &GetVersionExA, &LoadLibraryA, &GetProcAddress,
    &FreeLibrary, &GetLastError, &FormatMessageA, &GlobalAlloc, &GlobalLock, &GlobalUnlock, &GlobalFree,
    &OutputDebugStringA, &GetCurrentDirectoryA, &CreateDirectoryA, &RegSetValueExA, &RegCreateKeyA, &RegQueryValueExA, &RegOpenKeyA, &GetUserNameA,
    &RegCloseKey, &GetDeviceCaps, &CreateFontA, &CreateSolidBrush, &CreateCompatibleDC, &SelectObject, &StretchBlt,
    &DeleteDC, &SetBkColor, &SetTextColor, &MessageBoxA, &TranslateMessage, &DispatchMessageA, &DestroyWindow,
    &LoadIconA, &AdjustWindowRect, &LoadCursorA, &RegisterClassA, &ReleaseDC, &GetDesktopWindow, &GetDC,
    &UpdateWindow, &SetWindowLongA, &ShowWindow, &SetForegroundWindow, &SetFocus, &GetMessageA, &CreateWindowExA,
    &PeekMessageA, &RegisterWindowMessageA, &DefWindowProcA, &GetWindowLongA, &RegisterHotKey, &UnregisterHotKey,
    &SystemParametersInfoA, &MulDiv, &SendMessageA, &CallWindowProcA, &CloseWindow, &GetWindowTextA,
    &SetWindowTextA, &LoadBitmapA, &SetTimer, &InvalidateRect, &PostQuitMessage, &OpenClipboard, &CloseClipboard,
    &GetClipboardData, &EmptyClipboard, &SetClipboardData, &GetSystemMetrics, &GetWindowRect, &SetCursorPos,
    &GetCursorPos, &SetCapture, &ReleaseCapture, &ClipCursor, &ShowCursor, &timeBeginPeriod, &timeEndPeriod,
    &timeGetTime, &joyGetNumDevs, &joyGetPosEx, &joyGetDevCapsA, &midiInGetNumDevs, &midiInGetDevCapsA,
    &midiInOpen, &midiInStart, &midiInClose,
};

}  // namespace engine::win32
