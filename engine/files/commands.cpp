// The file system's console commands: the search list and open handles,
// opening a file along the search path, and moving the file-system shell's
// current folder (which is not the process's: that is restored each time).
#include "engine/files/file_system_internal.h"
#include "shared/crt/folders.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextSearchListHeader = 0x4e528c;
constexpr Address kTextPackLine = 0x4e527c;    // (path, member count)
constexpr Address kTextPackAllowed = 0x4e5248;
constexpr Address kTextPackNotAllowed = 0x4e5260;
constexpr Address kTextFolderLine = 0x4e5240;  // (base path, folder)
constexpr Address kTextHandleLine = 0x4e5230;  // (handle, name)
constexpr Address kTextTouchUsage = 0x4e52a4;
constexpr Address kTextCdUsage = 0x4e5620;
constexpr Address kTextCdFailed = 0x4e5614;  // (folder, error text)

constexpr u32 kFolderSize = 260;

i32 argument_count(Machine& m, Address caller) {
  return routines::call_routine<i32>(m, caller, kCommandArgumentCount);
}
Ptr argument(Machine& m, Address caller, i32 index) {
  return routines::call_routine(m, caller, core::kCommandArgument, index);
}

void clear(Machine& m, Ptr at, u32 size) {
  for (u32 i = 0; i < size; ++i) m.set_u8(at + i, 0);
}

}  // namespace

GUEST_CDECL(0x4315d0, vfs_path_command, void, ()) {
  engine_print(m, self, kTextSearchListHeader);
  const i32 allowed = std::min(m.i32(kAllowedChecksumCount), kMostAllowedChecksums);
  for (Ptr entry = m.u32(kSearchListHead); entry != 0; entry = get(m, entry, SearchPathEntry::next)) {
    if (const Ptr pack = get(m, entry, SearchPathEntry::pack); pack != 0) {
      engine_print(m, self, kTextPackLine, PackRecord::path.at(pack), get(m, pack, PackRecord::member_count));
      if (allowed != 0) {
        bool listed = false;
        for (i32 i = 0; i < allowed && !listed; ++i)
          listed = m.u32(kAllowedChecksums + 4 * u32(i)) == get(m, pack, PackRecord::checksum);
        engine_print(m, self, listed ? kTextPackAllowed : kTextPackNotAllowed);
      }
    } else if (const Ptr folder = get(m, entry, SearchPathEntry::folder); folder != 0) {
      engine_print(m, self, kTextFolderLine, SearchDirectory::base_path.at(folder),
                   SearchDirectory::game_folder.at(folder));
    }
  }
  engine_print(m, self, kTextLineEnd);
  for (i32 handle = 1; handle < kFileHandleCount; ++handle) {
    const Ptr record = handle_record(handle);
    if (get(m, record, FileHandleRecord::stream) != 0)
      engine_print(m, self, kTextHandleLine, handle, FileHandleRecord::name.at(record));
  }
}

GUEST_CDECL(0x4316c0, vfs_touch_command, void, ()) {
  if (argument_count(m, self) != 2) {
    engine_print(m, self, kTextTouchUsage);
    return;
  }
  StackBuffer handle(m, 4);
  m.set_u32(handle, 0);
  call(m, vfs_open_file, argument(m, self, 1), Ptr(handle), 0, 0);
  if (m.i32(handle) != 0) call(m, vfs_close_handle, m.i32(handle));
}

GUEST_CDECL(0x431b50, vfs_cd_command, void, ()) {
  const i32 count = argument_count(m, self);
  const Ptr shell_folder = cvar_text(m, kCvarShellFolder);
  if (count == 1) {
    engine_print(m, self, kTextShellMessage, shell_folder);
    return;
  }
  if (count > 2) {
    engine_print(m, self, kTextCdUsage);
    return;
  }
  StackBuffer saved(m, kFolderSize), wanted(m, kFolderSize), now(m, kFolderSize);
  clear(m, saved, kFolderSize);
  crt::getcwd(m, kCrt, saved, i32(kFolderSize));
  crt::chdir(m, kCrt, shell_folder);

  const Ptr target = argument(m, self, 1);
  // A folder name longer than the buffer names no folder.
  const bool fits = crt::text_length(m, target) < kFolderSize;
  if (fits) crt::write_text(m, wanted, crt::read_text(m, target), true);
  if (!fits || crt::chdir(m, kCrt, wanted) != 0) {
    const i32 error = fits ? crt::error_number(m, kCrt) : crt::kBadArgument;
    engine_print(m, self, kTextCdFailed, target, crt::strerror(m, kCrt, error));
  } else {
    const Ptr root =
        call(m, vfs_build_system_path, cvar_text(m, kCvarBasePath), Ptr{kGameFolderName}, Ptr{kTextShellRoot});
    clear(m, now, kFolderSize);
    crt::getcwd(m, kCrt, now, i32(kFolderSize));
    const u32 root_length = crt::text_length(m, root);
    const Ptr relative = crt::strncmp(m, now, root, root_length) == 0 ? now + root_length : kTextEmpty;
    routines::call_routine(m, self, core::kCvarStoreText, Ptr{kTextShellRelativeName}, relative);
    routines::call_routine(m, self, core::kCvarStoreText, Ptr{kTextShellFolderName}, Ptr(now));
  }
  crt::chdir(m, kCrt, saved);
}

}  // namespace engine
