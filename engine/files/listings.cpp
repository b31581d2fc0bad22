// Directory listings: the names of the files with an extension in one
// folder, gathered across every pack and folder of the search list, each
// name once, in the order they are met.
#include "engine/files/file_system_internal.h"
#include "engine/memory/tagged_memory.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr i32 kMostListed = 4095;
constexpr u32 kCollectionSize = 4096;
constexpr u32 kFolderPartSize = 128;

bool is_separator(u8 c) { return c == '/' || c == '\\'; }

bool ends_with_text(const Machine& m, Ptr name, u32 length, Ptr ending, u32 ending_length) {
  if (length < ending_length) return false;
  for (u32 i = 0; i < ending_length; ++i)
    if (m.u8(name + length - ending_length + i) != m.u8(ending + i)) return false;
  return true;
}

}  // namespace

GUEST_CDECL(0x4314a0, vfs_path_split, i32, (Ptr path, Ptr buffer, Ptr depth)) {
  i32 separators = 0;
  u32 last = 0, length = 0;
  for (; m.u8(path + length) != 0; ++length) {
    if (is_separator(m.u8(path + length))) {
      ++separators;
      last = length;
    }
  }
  for (u32 i = 0; i <= length; ++i) m.set_u8(buffer + i, m.u8(path + i));
  m.set_u8(buffer + last, 0);
  m.set_i32(depth, separators);
  return i32(last);
}

GUEST_CDECL(0x431500, vfs_listing_add, i32, (Ptr name, Ptr names, i32 count)) {
  if (count >= kMostListed) return kMostListed;
  for (i32 i = 0; i < count; ++i)
    if (crt::same_text(m, m.u32(names + 4 * u32(i)), name)) return count;
  m.set_u32(names + 4 * u32(count), routines::call_routine(m, self, core::kEngineDuplicateString, name));
  return count + 1;
}

GUEST_CDECL(0x431210, vfs_list_directory, Ptr, (Ptr path, Ptr extension, Ptr count_out)) {
  require_started(m, self);
  // The folder part of every name must fit its 128-byte buffer, and a
  // listing stays inside the game folders.
  if (path == 0 || crt::text_length(m, path) >= kFolderPartSize || names_a_refused_path(m, path)) {
    m.set_i32(count_out, 0);
    return 0;
  }
  if (extension == 0) extension = kTextEmpty;
  const u32 extension_length = crt::text_length(m, extension);
  u32 path_length = crt::text_length(m, path);
  StackBuffer folder_part(m, kFolderPartSize), depth(m, 4), names(m, 4 * kCollectionSize);
  call(m, vfs_path_split, path, Ptr(folder_part), Ptr(depth));
  i32 path_depth = m.i32(depth);
  // A path ending in a separator names the same folder as without it.
  if (path_length > 1 && is_separator(m.u8(path + path_length - 1))) {
    --path_length;
    --path_depth;
  }
  // A member's name after the path and one separator; an empty path takes
  // whole names.
  const u32 skip = path_length == 0 ? 0 : path_length + 1;
  i32 count = 0;

  for (Ptr entry = m.u32(kSearchListHead); entry != 0; entry = get(m, entry, SearchPathEntry::next)) {
    if (const Ptr pack = get(m, entry, SearchPathEntry::pack); pack != 0) {
      const Ptr members = get(m, pack, PackRecord::members);
      const i32 member_count = get(m, pack, PackRecord::member_count);
      for (i32 i = 0; i < member_count; ++i) {
        const Ptr name = PackMember::name.at(members + PackMember::size * u32(i));
        const u32 name_length = crt::text_length(m, name);
        if (name_length == 0) continue;  // a member whose information could not be read
        const i32 folder_length = call(m, vfs_path_split, name, Ptr(folder_part), Ptr(depth));
        if (m.i32(depth) - path_depth > 2) continue;
        if (path_length > u32(folder_length)) continue;
        if (call(m, string_icompare_n, name, path, i32(path_length)) != 0) continue;
        // A folder whose name only begins with the path's is another folder.
        if (path_length != 0 && !is_separator(m.u8(name + path_length))) continue;
        if (!ends_with_text(m, name, name_length, extension, extension_length)) continue;
        count = call(m, vfs_listing_add, name + skip, Ptr(names), count);
      }
      continue;
    }
    const Ptr folder = get(m, entry, SearchPathEntry::folder);
    if (folder == 0) continue;
    const Ptr system_path = call(m, vfs_build_system_path, SearchDirectory::base_path.at(folder),
                                 SearchDirectory::game_folder.at(folder), path);
    StackBuffer found_count(m, 4);
    m.set_i32(found_count, 0);
    const Ptr found = routines::call_routine(m, self, routines::kSysScanDirectory, system_path, extension,
                                             Ptr(found_count));
    if (found != 0)
      for (Ptr at = found; m.u32(at) != 0; at += 4) count = call(m, vfs_listing_add, m.u32(at), Ptr(names), count);
    routines::call_routine<void>(m, self, routines::kSysReleaseDirectoryScan, found);
  }

  m.set_i32(count_out, count);
  if (count == 0) return 0;
  const Ptr listing = call(m, tagmem_alloc_zeroed, (count + 1) * 4);
  for (i32 i = 0; i < count; ++i) m.set_u32(listing + 4 * u32(i), m.u32(names + 4 * u32(i)));
  m.set_u32(listing + 4 * u32(count), 0);
  return listing;
}

GUEST_CDECL(0x431580, vfs_release_listing, void, (Ptr listing)) {
  require_started(m, self);
  if (listing == 0) return;
  for (Ptr at = listing; m.u32(at) != 0; at += 4) call(m, tagmem_free, m.u32(at));
  call(m, tagmem_free, listing);
}

}  // namespace engine
