// Small services around the handles and the writable game folder: a
// handle's position and flush, a file's date and size texts, which of two
// files is newer, and deletion.
#include "engine/files/file_system_internal.h"
#include "engine/zip/zip_reader.h"
#include "shared/crt/find.h"
#include "shared/crt/folders.h"
#include "shared/crt/stdio.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextDateFormat = 0x4e57b4;  // (month, day, year, hour, minute, 'a' or 'p')
constexpr Address kTextDeleting = 0x4e57d0;    // (path)

// struct tm as the C runtime's localtime fills it.
struct TimeFields : Record<36> {
  static constexpr Field<i32, 4> minute{};
  static constexpr Field<i32, 8> hour{};
  static constexpr Field<i32, 12> day{};
  static constexpr Field<i32, 16> month{};  // from 0
  static constexpr Field<i32, 20> year{};   // since 1900
};

}  // namespace

namespace files {

void format_write_time(Machine& m, Address caller, Ptr out, Address format, Ptr write_time) {
  const Ptr tm = routines::call_direct(m, caller, crt_localtime, write_time);
  if (tm == 0) return;  // a time the runtime cannot break down
  const i32 hour = get(m, tm, TimeFields::hour);
  routines::call_routine<i32>(m, caller, crt_sprintf().address, out, Ptr{format}, get(m, tm, TimeFields::month) + 1,
                        get(m, tm, TimeFields::day), get(m, tm, TimeFields::year) + 1900, (hour + 12) % 12,
                        get(m, tm, TimeFields::minute), i32(hour < 12 ? 'a' : 'p'));
}

}  // namespace files

GUEST_CDECL(0x432b40, vfs_get_position, i32, (i32 handle)) {
  const Ptr record = handle_record(handle);
  const Ptr stream = get(m, record, FileHandleRecord::stream);
  if (get(m, record, FileHandleRecord::pack_member) != 0) {
    if (call(m, zip_member_is_open, stream) == 0)
      com_error(m, self, kErrorFatal, kTextMemberNotOpen, FileHandleRecord::name.at(record));
    return call(m, zip_member_position, stream);
  }
  return crt::ftell(m, kCrt, stream);
}

GUEST_CDECL(0x432ba0, vfs_flush_handle, i32, (i32 handle)) {
  return crt::fflush(m, kCrt, get(m, handle_record(handle), FileHandleRecord::stream));
}

GUEST_CDECL(0x432bc0, vfs_describe_file, void, (Ptr name, Ptr date_text, Ptr size_text)) {
  m.set_u8(date_text, 0);
  m.set_u8(size_text, 0);
  if (names_a_refused_path(m, name)) return;  // nothing outside the game folder is described
  StackBuffer found(m, 280);  // a _finddata_t record
  const i32 search = crt::findfirst(m, writable_system_path(m, self, name), found);
  if (search == -1) return;
  format_write_time(m, self, date_text, kTextDateFormat, crt::FindRecord::write_time.at(found));
  call(m, crt_sprintf, size_text, Ptr{kTextIntegerFormat}, get(m, found, crt::FindRecord::size));
  crt::findclose(m, search);
}

GUEST_CDECL(0x432c90, vfs_compare_file_times, i32, (Ptr first, Ptr second)) {
  StackBuffer first_details(m, crt::StatRecord::size), second_details(m, crt::StatRecord::size);
  // A name that would leave the game folder names no file there.
  if (names_a_refused_path(m, first) || crt::stat(m, kCrt, writable_system_path(m, self, first), first_details) != 0)
    return 0;
  if (names_a_refused_path(m, second) ||
      crt::stat(m, kCrt, writable_system_path(m, self, second), second_details) != 0)
    return 1;
  return get(m, first_details, crt::StatRecord::write_time) - get(m, second_details, crt::StatRecord::write_time);
}

GUEST_CDECL(0x432d10, vfs_delete_file, i32, (Ptr name)) {
  require_started(m, self);
  if (names_a_refused_path(m, name)) return -1;  // nothing outside the game folder is deleted
  const Ptr path = writable_system_path(m, self, name);
  if (debugging(m)) engine_print(m, self, kTextDeleting, path);
  return crt::remove(m, kCrt, path);
}

i32 vfs_replace_file(Machine& m, Address caller, Ptr from, Ptr to) {
  if (names_a_refused_path(m, from) || names_a_refused_path(m, to)) return -1;
  constexpr u32 kPathSize = 128;
  StackBuffer from_path(m, kPathSize), to_path(m, kPathSize);
  const auto system_path = [&](Ptr name, Ptr into) {
    const Ptr path = routines::call_dispatched(m, caller, vfs_build_system_path, cvar_text(m, kCvarBasePath),
                                               Ptr{kGameFolderName}, name);
    crt::strncpy(m, into, path, kPathSize - 1);
    m.set_u8(into + kPathSize - 1, 0);
  };
  system_path(from, from_path);
  system_path(to, to_path);
  return crt::rename(m, kCrt, from_path, to_path);
}

}  // namespace engine
