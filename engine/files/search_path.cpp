// The search list: game folders on disk and the zip packs in them, built
// once at start-up; each pack gets a member table hashed by name and a
// checksum over its members' CRCs. Every new element goes to the head, so
// later folders and packs hide the same names in earlier ones.
#include "engine/files/file_system_internal.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"
#include "engine/utilities/byte_order.h"
#include "engine/utilities/digest.h"
#include "engine/zip/zip_reader.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextStartupSetNames[] = {0x4e5764, 0x4e5758, 0x4e5750, 0x4e5740, 0x4e2428};
constexpr Address kTextRequiredFile = 0x4e572c;
constexpr Address kTextRequiredFileMissing = 0x4e5710;
constexpr Address kTextStartingUp = 0x4e5794;
constexpr Address kTextArchiveExtension = 0x4e57ac;

// Names of the file system's console variables.
constexpr Address kTextDebugName = 0x4e5788;
constexpr Address kTextCopyName = 0x4e5740;
constexpr Address kTextSecondRootName = 0x4e5764;
constexpr Address kTextOverrideName = 0x4e5750;

// Names of the file system's console commands.
constexpr Address kTextDirCommand = 0x4e5704;
constexpr Address kTextCdCommand = 0x4e5700;
constexpr Address kTextTouchCommand = 0x4e56f4;

constexpr u32 kFlagInitOnly = 0x10, kFlagRestricted = 0x14;
constexpr u32 kMostArchivesPerFolder = 1024;
constexpr u32 kMemberNameSize = 80;

void declare(Machine& m, Address caller, Address global, Ptr name, Ptr default_text, u32 flags) {
  m.set_u32(global, routines::call_routine(m, caller, kCvarDeclare, name, default_text, flags));
}

void link_at_head(Machine& m, Address caller, u32 pack, u32 folder) {
  const Ptr entry = routines::call_direct(m, caller, tagmem_alloc_zeroed, i32(SearchPathEntry::size));
  set(m, entry, SearchPathEntry::next, m.u32(kSearchListHead));
  set(m, entry, SearchPathEntry::pack, pack);
  set(m, entry, SearchPathEntry::folder, folder);
  m.set_u32(kSearchListHead, entry);
}

}  // namespace

GUEST_CDECL(0x432b30, vfs_startup_stub, void, ()) {}

GUEST_CDECL(0x432550, vfs_init, void, ()) {
  // Start-up settings of these variables are in place before they are declared.
  for (Address name : kTextStartupSetNames) routines::call_routine<void>(m, self, kEngineApplyStartupSets, Ptr{name});
  call(m, vfs_setup_search_path, Ptr{kTextBaseGameFolder});
  call(m, vfs_startup_stub);
  if (call(m, vfs_load_file_default, Ptr{kTextRequiredFile}, Ptr{0}) <= 0)
    com_error(m, self, kErrorFatal, kTextRequiredFileMissing);
}

GUEST_CDECL(0x4325c0, vfs_setup_search_path, void, (Ptr base_folder)) {
  engine_print(m, self, kTextStartingUp);
  declare(m, self, kCvarDebug, kTextDebugName, kTextZero, 0);
  declare(m, self, kCvarCopyFromSecondRoot, kTextCopyName, kTextZero, kFlagInitOnly);
  declare(m, self, kCvarSecondRoot, kTextSecondRootName,
          routines::call_routine(m, self, routines::kSysDefaultSecondRootPath), kFlagInitOnly);
  declare(m, self, kCvarBasePath, kTextBasePathName, routines::call_routine(m, self, routines::kSysCurrentDirectory),
          kFlagInitOnly);
  declare(m, self, kCvarGameOverride, kTextOverrideName, kTextEmpty, kFlagRestricted);
  declare(m, self, kCvarRestricted, kTextRestrictName, kTextEmpty, kFlagInitOnly);

  const Ptr second_root = cvar_text(m, kCvarSecondRoot), base_path = cvar_text(m, kCvarBasePath);
  const Ptr override_folder = cvar_text(m, kCvarGameOverride);
  if (m.u8(second_root) != 0) call(m, vfs_add_directory, second_root, base_folder);
  call(m, vfs_add_directory, base_path, base_folder);
  if (m.u8(override_folder) != 0 && call(m, string_icompare, base_folder, Ptr{kTextBaseGameFolder}) == 0 &&
      call(m, string_icompare, override_folder, base_folder) != 0) {
    if (m.u8(second_root) != 0) call(m, vfs_add_directory, second_root, override_folder);
    call(m, vfs_add_directory, base_path, override_folder);
  }

  declare(m, self, kCvarShellRelative, kTextShellRelativeName, kTextEmpty, 0);
  const Ptr shell_root =
      call(m, vfs_build_system_path, cvar_text(m, kCvarBasePath), Ptr{kGameFolderName}, Ptr{kTextShellRoot});
  declare(m, self, kCvarShellFolder, kTextShellFolderName, shell_root, 0);

  const std::pair<Address, Address> commands[] = {
      {kTextPath, vfs_path_command().address},
      {kTextDirCommand, vfs_dir_command().address},
      {kTextCdCommand, vfs_cd_command().address},
      {kTextTouchCommand, vfs_touch_command().address},
  };
  for (const auto& [name, handler] : commands)
    routines::call_routine<void>(m, self, kCommandRegister, Ptr{name}, Ptr{handler});

  call(m, vfs_path_command);
  engine_print(m, self, kTextDashedLine);
}

GUEST_CDECL(0x432790, vfs_add_directory, void, (Ptr root, Ptr folder)) {
  call(m, string_copy_bounded, Ptr{kGameFolderName}, folder, 128);
  const Ptr directory = call(m, tagmem_alloc_zeroed, i32(SearchDirectory::size));
  call(m, string_copy_bounded, SearchDirectory::base_path.at(directory), root, 128);
  call(m, string_copy_bounded, SearchDirectory::game_folder.at(directory), folder, 128);
  link_at_head(m, self, 0, directory);

  // The folder's own path, without the separator that ends it.
  const Ptr folder_path = call(m, vfs_build_system_path, root, folder, Ptr{kTextEmpty});
  if (const u32 length = crt::text_length(m, folder_path); length != 0) m.set_u8(folder_path + length - 1, 0);

  StackBuffer count(m, 4);
  m.set_i32(count, 0);
  const Ptr names = routines::call_routine(m, self, routines::kSysScanDirectory, folder_path,
                                           Ptr{kTextArchiveExtension}, Ptr(count));
  const u32 kept = names == 0 ? 0 : std::min<u32>(u32(std::max(m.i32(count), 0)), kMostArchivesPerFolder);

  StackBuffer sorted(m, 4 * kMostArchivesPerFolder);
  for (u32 i = 0; i < kept; ++i) m.set_u32(sorted + 4 * i, m.u32(names + 4 * i));
  call(m, crt_qsort, Ptr(sorted), kept, 4u, Ptr{vfs_archive_name_compare().address});

  for (u32 i = 0; i < kept; ++i) {
    const Ptr path = call(m, vfs_build_system_path, root, folder, m.u32(sorted + 4 * i));
    if (const Ptr pack = call(m, vfs_open_archive, path); pack != 0) link_at_head(m, self, pack, 0);
  }
  routines::call_routine<void>(m, self, routines::kSysReleaseDirectoryScan, names);
}

GUEST_CDECL(0x432af0, vfs_archive_name_compare, i32, (Ptr a, Ptr b)) {
  for (Ptr x = m.u32(a), y = m.u32(b);; ++x, ++y) {
    const u8 cx = m.u8(x), cy = m.u8(y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

GUEST_CDECL(0x4328f0, vfs_open_archive, Ptr, (Ptr path)) {
  const Ptr zip = call(m, zip_open_archive, path);
  StackBuffer global(m, ZipGlobalInfo::size);
  if (call(m, zip_get_global_info, zip, Ptr(global)) != 0) return 0;
  const u32 count = get(m, global, ZipGlobalInfo::entry_count);

  const Ptr members = call(m, tagmem_alloc_zeroed, i32(count * PackMember::size));
  const Ptr crcs = call(m, tagmem_alloc_zeroed, i32(count * 4));
  const Ptr pack = call(m, tagmem_alloc_zeroed, i32(PackRecord::size));
  for (u32 b = 0; b < kPackBuckets; ++b) set(m, pack, PackRecord::buckets, 0u, b);
  call(m, string_copy_bounded, PackRecord::path.at(pack), path, 128);
  set(m, pack, PackRecord::zip, zip);
  set(m, pack, PackRecord::member_count, i32(count));

  StackBuffer info(m, ZipEntryInfo::size), name(m, kMemberNameSize);
  u32 crc_count = 0;
  call(m, zip_first_entry, zip);
  for (u32 i = 0; i < count; ++i) {
    if (call(m, zip_get_entry_info, zip, Ptr(info), Ptr(name), kMemberNameSize, Ptr{0}, 0u, Ptr{0}, 0u) != 0) break;
    const u32 size = get(m, info, ZipEntryInfo::uncompressed_size);
    if (size != 0) m.set_u32(crcs + 4 * crc_count++, call(m, byteorder_le32, get(m, info, ZipEntryInfo::crc)));
    call(m, string_to_lower, Ptr(name));
    const u32 hash = call(m, file_name_hash, Ptr(name));
    const Ptr member = members + PackMember::size * i;
    call(m, string_copy_bounded, PackMember::name.at(member), Ptr(name), i32(kMemberNameSize));
    for (u32 k = 0; k < PackMember::zip_state.count; ++k) m.set_u8(PackMember::zip_state.at(member, k), m.u8(zip + k));
    set(m, member, PackMember::uncompressed_size, size);
    set(m, member, PackMember::next, get(m, pack, PackRecord::buckets, hash));
    set(m, pack, PackRecord::buckets, member, hash);
    call(m, zip_next_entry, zip);
  }

  const u32 checksum = call(m, md4_fold_checksum, crcs, i32(4 * crc_count));
  set(m, pack, PackRecord::checksum, call(m, byteorder_le32, checksum));
  // An archive without members got no list (a request for 0 bytes gives none).
  if (crcs != 0) call(m, tagmem_free, crcs);
  set(m, pack, PackRecord::members, members);
  return pack;
}

GUEST_CDECL(0x4324b0, vfs_loaded_archive_checksums, Ptr, ()) {
  m.set_u8(kLoadedChecksumsText, 0);
  for (Ptr entry = m.u32(kSearchListHead); entry != 0; entry = get(m, entry, SearchPathEntry::next)) {
    const Ptr pack = get(m, entry, SearchPathEntry::pack);
    if (pack == 0) continue;
    const Ptr piece = call(m, string_format_rotating, Ptr{kTextNumberListItem}, get(m, pack, PackRecord::checksum));
    call(m, string_append_bounded, Ptr{kLoadedChecksumsText}, 1024, piece);
  }
  return kLoadedChecksumsText;
}

GUEST_CDECL(0x432500, vfs_set_allowed_archive_checksums, void, (Ptr text)) {
  routines::call_routine<void>(m, self, core::kCommandSplitLine, text);
  const i32 count = std::min(routines::call_routine<i32>(m, self, kCommandArgumentCount), kMostAllowedChecksums);
  m.set_i32(kAllowedChecksumCount, count);
  for (i32 i = 0; i < count; ++i) {
    const Ptr argument = routines::call_routine(m, self, core::kCommandArgument, i);
    m.set_i32(kAllowedChecksums + 4 * u32(i), call(m, crt_atoi, argument));
  }
}

}  // namespace engine
