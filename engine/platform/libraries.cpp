// Loading the game-logic and client-game libraries and finding their
// exchange entries.
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kLoadingText = 0x4f11dc;
constexpr Address kLoadFailedFirst = 0x4f11c0, kLoadFailedSecond = 0x4f11ac;

struct Library {
  Address handle, variable, variable_name, file_name, entry_name, load_error, free_error;
};
constexpr Library kGame{kGameLibrary, kGameLibraryVariable, 0x4f11f0, 0x4f118c, 0x4f1180, 0x4f1198, 0x4f115c};
constexpr Library kCgame{kCgameLibrary, kCgameLibraryVariable, 0x4f1294, 0x4f12a0, 0x4f1274, 0x4f1280, 0x4f1224};

template <Address Caller>
[[noreturn]] void report_load_failure(Machine& m, const Library& library, Ptr named) {
  const u32 code = win32::call(m, Caller, win32::GetLastError);
  StackBuffer message(m, 4);
  m.set_u32(message, 0);
  win32::call(m, Caller, win32::FormatMessageA, 0x1100u, 0u, code, 0x400u, Ptr(message), 0u, 0u);
  engine_print(m, Caller, kLoadFailedFirst, named);
  engine_print(m, Caller, kLoadFailedSecond, m.u32(message));
  com_error(m, Caller, kErrorFatal, library.load_error);
}

template <Address Caller>
void format_path(Machine& m, Ptr buffer, const Library& library) {
  const Ptr folder = call_routine<Ptr>(m, Caller, kVfsGameDirName);
  call_routine<void>(m, Caller, routines::kStringFormatBounded, buffer, 128, kTextPathJoinFormat, folder, library.file_name);
}

template <Address Caller>
void unload(Machine& m, const Library& library) {
  const u32 handle = m.u32(library.handle);
  if (handle != 0 && win32::call(m, Caller, win32::FreeLibrary, handle) == 0)
    com_error(m, Caller, kErrorFatal, library.free_error);
  m.set_u32(library.handle, 0);
}

}  // namespace

GUEST_CDECL(0x458640, sys_unload_game_library, void, ()) { unload<self>(m, kGame); }

GUEST_CDECL(0x458810, sys_unload_cgame_library, void, ()) { unload<self>(m, kCgame); }

GUEST_CDECL(0x458670, sys_load_game_library, Ptr, (Ptr imports)) {
  if (m.u32(kGameLibrary) != 0) com_error(m, self, kErrorFatal, Address(0x4f11f8));
  const Ptr variable = call_routine<Ptr>(m, self, kCvarDeclare, kGame.variable_name, kTextEmpty, 0u);
  m.set_u32(kGameLibraryVariable, variable);
  StackBuffer formatted(m, 128);
  Ptr path = m.u32(variable + kCvarString);
  if (m.u8(path) == 0) {
    format_path<self>(m, formatted, kGame);
    path = formatted;
  }
  m.set_u32(kGameLibrary, win32::call(m, self, win32::LoadLibraryA, path));
  if (m.u32(kGameLibrary) == 0) report_load_failure<self>(m, kGame, path);
  engine_print_developer(m, self, kLoadingText, path);
  const u32 entry = win32::call(m, self, win32::GetProcAddress, m.u32(kGameLibrary), kGame.entry_name);
  if (entry == 0) {
    call(m, sys_unload_game_library);
    return 0;
  }
  return call_address<Cdecl, Ptr>(m, entry, imports);
}

GUEST_CDECL(0x458840, sys_load_cgame_library, Ptr, ()) {
  call(m, sys_unload_cgame_library);
  engine_print_developer(m, self, kLoadingText, kCgame.file_name);
  const Ptr variable = call_routine<Ptr>(m, self, kCvarDeclare, kCgame.variable_name, kTextEmpty, 0u);
  m.set_u32(kCgameLibraryVariable, variable);
  const Ptr named = m.u32(variable + kCvarString);
  if (m.u8(named) != 0) {
    m.set_u32(kCgameLibrary, win32::call(m, self, win32::LoadLibraryA, named));
    if (m.u32(kCgameLibrary) == 0) report_load_failure<self>(m, kCgame, named);
    engine_print_developer(m, self, kLoadingText, named);
  } else {
    StackBuffer path(m, 128);
    format_path<self>(m, path, kCgame);
    m.set_u32(kCgameLibrary, win32::call(m, self, win32::LoadLibraryA, Ptr(path)));
    if (m.u32(kCgameLibrary) == 0) report_load_failure<self>(m, kCgame, kCgame.file_name);
  }
  const u32 entry = win32::call(m, self, win32::GetProcAddress, m.u32(kCgameLibrary), kCgame.entry_name);
  if (entry == 0) com_error(m, self, kErrorFatal, Address(0x4f124c));
  return call_address<Cdecl, Ptr>(m, entry);
}

}  // namespace engine
