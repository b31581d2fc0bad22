// System services: the fatal error and the quit, console and debugger
// output, folders, registry values, the user's name and folder listings.
#include "engine/crt/crt.h"
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"
#include "shared/crt/find.h"
#include "shared/crt/format.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kRegistryKey = 0x4f111c;
constexpr Address kFallbackUserName = 0x4f1da0;
constexpr Address kScanPatternFormat = 0x4f1134;
constexpr u32 kHkeyCurrentUser = 0x80000001, kHkeyLocalMachine = 0x80000002;
constexpr u32 kRegBinary = 3;
constexpr u32 kMaxScanNames = 4095;
constexpr u32 kFolderBit = 0x10;

u32 registry_root(i32 selector) { return selector != 0 ? kHkeyCurrentUser : kHkeyLocalMachine; }

}  // namespace

GUEST_CDECL(0x457f40, sys_fatal_error, void, (Ptr format, VarArgs args)) {
  StackBuffer message(m, 4096);
  // The message is cut to its buffer.
  crt::format_into_bounded(m, message, 4095, format, args);
  m.set_u8(message + 4095, 0);
  call(m, sys_console_add_text, Ptr(message));
  call(m, sys_console_add_text, kTextLineEnd);
  call(m, sys_console_show_error, Ptr(message));
  call(m, sys_console_set_visible, 1, 1u);
  win32::call(m, self, win32::timeEndPeriod, 1u);
  call(m, input_shutdown);
  StackBuffer msg(m, 28);
  for (;;) {
    if (win32::call(m, self, win32::GetMessageA, Ptr(msg), 0u, 0u, 0u) == 0) {
      call_routine<void>(m, self, kEngineQuit);
      sys::fatal_error("The engine's quit returned to its caller.");
    }
    win32::call(m, self, win32::TranslateMessage, Ptr(msg));
    win32::call(m, self, win32::DispatchMessageA, Ptr(msg));
  }
}

GUEST_CDECL(0x458000, sys_print, void, (Ptr text)) { call(m, sys_console_add_text, text); }

GUEST_CDECL(0x458010, sys_debug_print, void, (Ptr text)) { win32::call(m, self, win32::OutputDebugStringA, text); }

GUEST_CDECL(0x458020, sys_make_directory, void, (Ptr path)) { win32::call(m, self, win32::CreateDirectoryA, path, 0u); }

GUEST_CDECL(0x458030, sys_current_directory, Ptr, ()) {
  // _getcwd with room for 127 bytes: a longer folder leaves the buffer as it was.
  const u32 length = win32::call(m, self, win32::GetCurrentDirectoryA, 127u, kCurrentDirectory);
  if (length >= 127) m.set_u8(kCurrentDirectory, 0);
  m.set_u8(kCurrentDirectory + 127, 0);
  return kCurrentDirectory;
}

GUEST_CDECL(0x458050, sys_default_second_root_path, Ptr, ()) {
  // No second root by default: only the base path is searched.
  if (m.u32(kSecondRootFilled) == 0) {
    m.set_u32(kSecondRootFilled, 1);
    m.set_u8(kSecondRootPath, 0);
  }
  return kSecondRootPath;
}

GUEST_CDECL(0x4580b0, sys_default_install_path, Ptr, ()) { return call(m, sys_current_directory); }

GUEST_CDECL(0x4580c0, sys_registry_write, i32, (i32 selector, Ptr name, Ptr data, i32 size)) {
  StackBuffer key(m, 4);
  if (win32::call(m, self, win32::RegCreateKeyA, registry_root(selector), kRegistryKey, Ptr(key)) != 0) return 0;
  const u32 result = win32::call(m, self, win32::RegSetValueExA, m.u32(key), name, 0u, kRegBinary, data, size);
  win32::call(m, self, win32::RegCloseKey, m.u32(key));
  return result == 0 ? 1 : 0;
}

GUEST_CDECL(0x458130, sys_registry_read, i32, (i32 selector, Ptr name, Ptr data, Ptr size)) {
  // Without a size pointer the selector's own stack word serves as the size.
  if (size == 0) size = m.esp + 4;
  StackBuffer key(m, 4);
  StackBuffer type(m, 4);
  if (win32::call(m, self, win32::RegOpenKeyA, registry_root(selector), kRegistryKey, Ptr(key)) != 0) return 0;
  const u32 result = win32::call(m, self, win32::RegQueryValueExA, m.u32(key), name, 0u, Ptr(type), data, size);
  win32::call(m, self, win32::RegCloseKey, m.u32(key));
  return result == 0 ? 1 : 0;
}

GUEST_CDECL(0x45a8a0, sys_user_name, Ptr, ()) {
  StackBuffer size(m, 4);
  m.set_u32(size, 1024);
  auto fallback = [&] {
    for (u32 i = 0; i < 7; ++i) m.set_u8(kUserName + i, m.u8(kFallbackUserName + i));
  };
  if (win32::call(m, self, win32::GetUserNameA, kUserName, Ptr(size)) == 0) fallback();
  if (m.u8(kUserName) == 0) fallback();
  return kUserName;
}

GUEST_CDECL(0x4581b0, sys_scan_directory, Ptr, (Ptr folder, Ptr extension, Ptr count_out)) {
  if (extension == 0) extension = kTextEmpty;
  u32 wanted = kFolderBit;
  bool folders = false;
  if (m.u8(extension) == '/' && m.u8(extension + 1) == 0) {
    extension = kTextEmpty;
    wanted = 0;
    folders = true;
  }
  StackBuffer pattern(m, 128);
  if (folders || crt::read_text(m, extension) != crt::read_text(m, kTextEmpty)) {
    call_routine<void>(m, self, routines::kStringFormatBounded, Ptr(pattern), 128, kScanPatternFormat, folder,
                       extension);
  } else {
    call_routine<void>(m, self, kStringCopyBounded, Ptr(pattern), folder, 128);
  }
  StackBuffer record(m, 280);
  const i32 handle = crt::findfirst(m, pattern, record);
  if (handle == -1) {
    m.set_u32(count_out, 0);
    return 0;
  }
  StackBuffer names(m, 4 * (kMaxScanNames + 1));
  u32 count = 0;
  for (i32 more = 0; more != -1 && count < kMaxScanNames; more = crt::findnext(m, handle, record)) {
    if ((wanted ^ (get(m, record, crt::FindRecord::attributes) & kFolderBit)) == 0) continue;
    m.set_u32(names + 4 * count++, call_routine<Ptr>(m, self, core::kEngineDuplicateString, crt::FindRecord::name.at(record)));
  }
  m.set_u32(names + 4 * count, 0);
  crt::findclose(m, handle);
  m.set_u32(count_out, count);
  if (count == 0) return 0;
  const Ptr array = call_routine<Ptr>(m, self, routines::kTagmemAllocZeroed, i32(4 * (count + 1)));
  for (u32 i = 0; i < count; ++i) m.set_u32(array + 4 * i, m.u32(names + 4 * i));
  m.set_u32(array + 4 * count, 0);
  return array;
}

GUEST_CDECL(0x458360, sys_release_directory_scan, void, (Ptr array)) {
  if (array == 0) return;
  for (u32 i = 0; m.u32(array + 4 * i) != 0; ++i) call_routine<void>(m, self, routines::kTagmemFree, m.u32(array + 4 * i));
  call_routine<void>(m, self, routines::kTagmemFree, array);
}

}  // namespace engine
