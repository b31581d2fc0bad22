// Opening a game file for reading: the first match along the search list,
// a member of a zip pack or a file in a game folder; names with a drive
// letter are opened as they stand, under the restriction switch.
#include "engine/files/file_system_internal.h"
#include "engine/text/strings.h"
#include "engine/utilities/digest.h"
#include "engine/zip/zip_reader.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextNullHandleVariable = 0x4e5070;
constexpr Address kTextOpenedDirect = 0x4e5010;     // (name)
constexpr Address kTextOpenedMember = 0x4e4fbc;     // (name, pack path)
constexpr Address kTextOpenedInFolder = 0x4e4f90;   // (name, base path, folder)
constexpr Address kTextNotFound = 0x4e4ff8;         // (name)
constexpr Address kTextCannotReopenPack = 0x4e4fe4; // (pack path)

// Endings a name may have: the last four characters, then the last three.
constexpr Address kTextFolderOnlyEnding4 = 0x4e5008;
constexpr Address kTextEndings3[] = {kTextSaveHeader, 0x4e484c, 0x4e4848, 0x4e0840};

constexpr u32 kPathSize = 128;

bool ends_with(Machine& m, Ptr name, u32 length, Address ending, u32 size) {
  if (length < size) return false;
  for (u32 i = 0; i < size; ++i)
    if (m.u8(name + length - size + i) != m.u8(ending + i)) return false;
  return true;
}

// Endings allowed for names with a drive letter, and (with the fourth-
// character ending of folder lookups) for folder lookups under restriction.
bool has_allowed_ending(Machine& m, Ptr name, bool folder_lookup) {
  const u32 length = crt::text_length(m, name);
  if (ends_with(m, name, length, kConfigExtension, 4)) return true;
  if (folder_lookup && ends_with(m, name, length, kTextFolderOnlyEnding4, 4)) return true;
  for (Address ending : kTextEndings3)
    if (ends_with(m, name, length, ending, 3)) return true;
  return false;
}

bool pack_allowed(const Machine& m, Ptr pack) {
  const i32 count = m.i32(kAllowedChecksumCount);
  if (count <= 0) return true;
  const u32 checksum = get(m, pack, PackRecord::checksum);
  // The count is the engine's own, but a bad one must not read past the list.
  for (i32 i = 0; i < std::min(count, kMostAllowedChecksums); ++i)
    if (m.u32(kAllowedChecksums + 4 * u32(i)) == checksum) return true;
  return false;
}

// The first member of the pack's bucket whose name matches, or 0. A member
// claiming more bytes than a length can say is no file that can be read.
Ptr find_member(Machine& m, Address caller, Ptr pack, u32 hash, Ptr name) {
  for (Ptr member = get(m, pack, PackRecord::buckets, hash); member != 0; member = get(m, member, PackMember::next)) {
    if (get(m, member, PackMember::uncompressed_size) > u32(INT32_MAX)) continue;
    if (routines::call_direct(m, caller, vfs_filename_compare, PackMember::name.at(member), name) == 0) return member;
  }
  return 0;
}

Ptr skip_leading_separator(Machine& m, Ptr name) {
  const u8 c = m.u8(name);
  return c == '/' || c == '\\' ? name + 1 : name;
}

}  // namespace

GUEST_CDECL(0x430260, vfs_filename_compare, i32, (Ptr a, Ptr b)) {
  auto fold = [](i32 c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == '\\' || c == ':') c = '/';
    return c;
  };
  for (;; ++a, ++b) {
    const i32 ca = m.i8(a), cb = m.i8(b);
    if (fold(ca) != fold(cb)) return -1;
    if (ca == 0) return 0;
  }
}

GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr name, Ptr handle_variable, i32 own_zip_handle, i32 quiet)) {
  require_started(m, self);
  if (handle_variable == 0) com_error(m, self, kErrorFatal, kTextNullHandleVariable);
  if (name == 0) com_error(m, self, kErrorFatal, kTextNullName);
  name = skip_leading_separator(m, name);
  if (names_a_refused_path(m, name)) {
    m.set_u32(handle_variable, 0);
    return -1;
  }

  const bool restricted = cvar_int(m, kCvarRestricted) != 0;
  if (m.u8(name + 1) == ':' && (!restricted || has_allowed_ending(m, name, false))) {
    const i32 handle = call(m, vfs_find_free_handle);
    m.set_u32(handle_variable, u32(handle));
    const Ptr record = handle_record(handle);
    StackBuffer local(m, kPathSize);
    crt::strncpy(m, local, name, kPathSize);
    m.set_u8(local + kPathSize - 1, 0);
    call(m, vfs_replace_separators, local);
    const Ptr stream = call(m, crt_fopen, Ptr(local), Ptr{kTextReadMode});
    set(m, record, FileHandleRecord::stream, stream);
    if (stream != 0) {
      set(m, record, FileHandleRecord::pack_member, 0u);
      if (debugging(m)) engine_print(m, self, kTextOpenedDirect, name);
      return call(m, vfs_file_length, handle);
    }
  }

  const u32 hash = call(m, file_name_hash, name);
  const i32 handle = call(m, vfs_find_free_handle);
  m.set_u32(handle_variable, u32(handle));
  const Ptr record = handle_record(handle);
  set(m, record, FileHandleRecord::own_zip_handle, u32(own_zip_handle));

  for (Ptr entry = m.u32(kSearchListHead); entry != 0; entry = get(m, entry, SearchPathEntry::next)) {
    if (const Ptr pack = get(m, entry, SearchPathEntry::pack); pack != 0) {
      if (get(m, pack, PackRecord::buckets, hash) == 0 || !pack_allowed(m, pack)) continue;
      const Ptr member = find_member(m, self, pack, hash, name);
      if (member == 0) continue;
      Ptr stream = get(m, pack, PackRecord::zip);
      if (own_zip_handle != 0) {
        stream = call(m, zip_reopen_archive, PackRecord::path.at(pack), stream);
        if (stream == 0) com_error(m, self, kErrorFatal, kTextCannotReopenPack, PackRecord::path.at(pack));
      }
      set(m, record, FileHandleRecord::stream, stream);
      call(m, string_copy_bounded, FileHandleRecord::name.at(record), name, 80);
      set(m, record, FileHandleRecord::pack_member, 1u);
      // A member still open on the shared reader would be cut loose by the
      // repositioning below, its buffers never freed: close it first.
      if (own_zip_handle == 0 && get(m, stream, ZipArchiveRecord::member) != 0) call(m, zip_close_member, stream);
      // The reader's state as it stood on this member; its open file stays.
      for (u32 i = 4; i < PackMember::zip_state.count; ++i)
        m.set_u8(stream + i, m.u8(PackMember::zip_state.at(member, i)));
      call(m, zip_open_member, stream);
      if (debugging(m)) engine_print(m, self, kTextOpenedMember, name, PackRecord::path.at(pack));
      return i32(get(m, member, PackMember::uncompressed_size));
    }
    const Ptr folder = get(m, entry, SearchPathEntry::folder);
    if (folder == 0) continue;
    if ((restricted || m.i32(kAllowedChecksumCount) != 0) && !has_allowed_ending(m, name, true)) continue;
    const Ptr base = SearchDirectory::base_path.at(folder), game = SearchDirectory::game_folder.at(folder);
    const Ptr path = call(m, vfs_build_system_path, base, game, name);
    const Ptr stream = call(m, crt_fopen, path, Ptr{kTextReadMode});
    set(m, record, FileHandleRecord::stream, stream);
    if (stream == 0) continue;
    call(m, string_copy_bounded, FileHandleRecord::name.at(record), name, 80);
    set(m, record, FileHandleRecord::pack_member, 0u);
    if (debugging(m)) engine_print(m, self, kTextOpenedInFolder, name, base, game);
    if (cvar_int(m, kCvarCopyFromSecondRoot) != 0 && crt::same_text(m, base, cvar_text(m, kCvarSecondRoot))) {
      const Ptr copy = call(m, vfs_build_system_path, cvar_text(m, kCvarBasePath), game, name);
      call(m, vfs_copy_system_file, path, copy);
    }
    return call(m, vfs_file_length, handle);
  }

  if (quiet == 0) engine_print_developer(m, self, kTextNotFound, name);
  m.set_u32(handle_variable, 0);
  return -1;
}

GUEST_CDECL(0x430cf0, vfs_file_in_archive, i32, (Ptr name)) {
  require_started(m, self);
  if (name == 0) com_error(m, self, kErrorFatal, kTextNullName);
  name = skip_leading_separator(m, name);
  if (names_a_refused_path(m, name)) return -1;
  const u32 hash = call(m, file_name_hash, name);
  for (Ptr entry = m.u32(kSearchListHead); entry != 0; entry = get(m, entry, SearchPathEntry::next)) {
    const Ptr pack = get(m, entry, SearchPathEntry::pack);
    if (pack == 0 || get(m, pack, PackRecord::buckets, hash) == 0 || !pack_allowed(m, pack)) continue;
    if (find_member(m, self, pack, hash, name) != 0) return 1;
  }
  return -1;
}

}  // namespace engine
