// Clipboard text for the user interface: single line feeds inside the
// engine, carriage return and line feed on the clipboard.
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace platform;

namespace {
constexpr u32 kTextFormat = 1;
constexpr u32 kSetBufferSize = 4100;
constexpr u32 kLimit = 4096;
}  // namespace

GUEST_CDECL(0x4584e0, sys_clipboard_get_text, Ptr, ()) {
  m.set_u8(kClipboardBuffer, 0);
  if (win32::call(m, self, win32::OpenClipboard, 0u) == 0) return kClipboardBuffer;
  const u32 handle = win32::call(m, self, win32::GetClipboardData, kTextFormat);
  if (handle == 0) {
    win32::call(m, self, win32::CloseClipboard);
    return kClipboardBuffer;
  }
  const Ptr text = win32::call(m, self, win32::GlobalLock, handle);
  if (text == 0) {
    win32::call(m, self, win32::CloseClipboard);
    return kClipboardBuffer;
  }
  if (crt::text_length(m, text, kLimit) < kLimit) {
    u32 n = 0;
    for (Ptr at = text; m.u8(at) != 0; ++at)
      if (m.u8(at) != '\r') m.set_u8(kClipboardBuffer + n++, m.u8(at));
    m.set_u8(kClipboardBuffer + n, 0);
  }
  win32::call(m, self, win32::GlobalUnlock, handle);
  win32::call(m, self, win32::CloseClipboard);
  return kClipboardBuffer;
}

GUEST_CDECL(0x458560, sys_clipboard_set_text, void, (Ptr text)) {
  StackBuffer converted(m, kSetBufferSize);
  u32 n = 0;
  for (Ptr at = text; m.u8(at) != 0 && n < kLimit; ++at) {
    if (m.u8(at) == '\n') m.set_u8(converted + n++, '\r');
    m.set_u8(converted + n++, m.u8(at));
  }
  m.set_u8(converted + n, 0);
  if (n == kLimit) return;
  if (win32::call(m, self, win32::OpenClipboard, 0u) == 0) return;
  const u32 size = crt::text_length(m, converted) + 1;
  const u32 handle = win32::call(m, self, win32::GlobalAlloc, 0x2002u, size);
  if (handle == 0) {
    win32::call(m, self, win32::CloseClipboard);
    return;
  }
  const Ptr memory = win32::call(m, self, win32::GlobalLock, handle);
  if (memory == 0) {
    win32::call(m, self, win32::CloseClipboard);
    win32::call(m, self, win32::GlobalFree, handle);
    return;
  }
  for (u32 i = 0; i < size; ++i) m.set_u8(memory + i, m.u8(converted + i));
  win32::call(m, self, win32::GlobalUnlock, handle);
  win32::call(m, self, win32::EmptyClipboard);
  const u32 stored = win32::call(m, self, win32::SetClipboardData, kTextFormat, handle);
  win32::call(m, self, win32::CloseClipboard);
  if (stored == 0) win32::call(m, self, win32::GlobalFree, handle);
}

}  // namespace engine
