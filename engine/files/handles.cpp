// The file handle table: handles 1 to 7 over C runtime streams or zip pack
// members, the system paths of the writable game folder, the creation of
// missing folders, opening for writing, and reading, writing and seeking
// through a handle.
#include "engine/common/image_data.h"
#include "engine/files/file_system_internal.h"
#include "engine/text/strings.h"
#include "engine/zip/zip_reader.h"
#include "shared/crt/format.h"
#include "shared/crt/stdio.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace files;

namespace {

constexpr Address kTextBadHandle = 0x4e4e34;
constexpr Address kTextHandleIsMember = 0x4e4e04;
constexpr Address kTextHandleNotOpen = 0x4e4dec;
constexpr Address kTextNoFreeHandle = 0x4e4f38;
constexpr Address kTextFolderAndName = 0x4e4e5c;  // (folder, name)
constexpr Address kTextBaseAndRest = 0x4e4e54;    // (base, folder and name)
constexpr Address kTextRefusedPath = 0x4e4e64;    // (path)
constexpr Address kTextCreating = 0x4e4f20;       // (path)
constexpr Address kTextCreatingAlt = 0x4e4f58;    // (path)
constexpr Address kTextOpeningSecondMode = 0x4e4f78;  // (path)
constexpr Address kTextSecondMode = 0x4e4f74;
constexpr Address kTextReadFailed = 0x4e50d4;
constexpr Address kTextWroteNothingTwice = 0x4e5108;
constexpr Address kTextWriteFailed = 0x4e50ec;
constexpr Address kTextBadOrigin = 0x4e5124;
constexpr Address kTextCopying = 0x4e4ee0;  // (source, destination)
constexpr Address kTextCopyShortRead = 0x4e4ebc;
constexpr Address kTextCopyShortWrite = 0x4e4e98;

constexpr u32 kPathSize = 128;
constexpr u32 kFormattedWriteSize = 4096;
constexpr u32 kCrtSeekSet = 0, kCrtSeekCur = 1, kCrtSeekEnd = 2;

Ptr record_of(i32 handle) { return handle_record(handle); }

// The three opens for writing differ in their start check, when the name is
// stored, their debug text and their fopen mode.
struct WriteOpen {
  bool start_check;
  bool name_first;
  Address debug_text;
  Address mode;
};

i32 open_for_writing(Machine& m, Address caller, Ptr name, const WriteOpen& how) {
  if (how.start_check) require_started(m, caller);
  const i32 handle = routines::call_direct(m, caller, vfs_find_free_handle);
  const Ptr record = record_of(handle);
  set(m, record, FileHandleRecord::pack_member, 0u);
  if (how.name_first) routines::call_direct(m, caller, string_copy_bounded, FileHandleRecord::name.at(record), name, 80);
  const Ptr path = writable_system_path(m, caller, name);
  if (debugging(m)) engine_print(m, caller, how.debug_text, path);
  if (routines::call_direct(m, caller, vfs_create_path, path) != 0) return 0;
  const Ptr stream = routines::call_direct(m, caller, crt_fopen, path, Ptr{how.mode});
  set(m, record, FileHandleRecord::stream, stream);
  if (!how.name_first) routines::call_direct(m, caller, string_copy_bounded, FileHandleRecord::name.at(record), name, 80);
  set(m, record, FileHandleRecord::flush_after_write, 0u);
  return stream != 0 ? handle : 0;
}

}  // namespace

namespace files {

Ptr writable_system_path(Machine& m, Address caller, Ptr name) {
  return routines::call_direct(m, caller, vfs_build_system_path, cvar_text(m, kCvarBasePath), Ptr{kGameFolderName},
                               name);
}

bool names_a_refused_path(Machine& m, Ptr name) {
  return crt::strstr(m, name, kTextParentFolder) != 0 || crt::strstr(m, name, kTextRefusedPart) != 0;
}

}  // namespace files

GUEST_CDECL(0x42fc00, vfs_initialized, i32, ()) { return m.u32(kSearchListHead) != 0 ? 1 : 0; }

GUEST_CDECL(0x42fc30, vfs_stream_of_handle, Ptr, (i32 handle)) {
  if (handle < 0 || handle > 7) com_error(m, self, kErrorDrop, kTextBadHandle);
  const Ptr record = record_of(handle);
  if (get(m, record, FileHandleRecord::pack_member) == 1) com_error(m, self, kErrorDrop, kTextHandleIsMember);
  const Ptr stream = get(m, record, FileHandleRecord::stream);
  if (stream == 0) com_error(m, self, kErrorDrop, kTextHandleNotOpen);
  return stream;
}

GUEST_CDECL(0x42fc10, vfs_flush_stream, i32, (i32 handle)) {
  const Ptr stream = call(m, vfs_stream_of_handle, handle);
  // Unbuffered from here on: what the buffer holds goes out now.
  return crt::setvbuf(m, kCrt, stream, 0, crt::kNoBuffering, 0);
}

GUEST_CDECL(0x42fc90, vfs_file_length, i32, (i32 handle)) {
  const Ptr stream = call(m, vfs_stream_of_handle, handle);
  const i32 position = crt::ftell(m, kCrt, stream);
  crt::fseek(m, kCrt, stream, 0, kCrtSeekEnd);
  const i32 length = crt::ftell(m, kCrt, stream);
  crt::fseek(m, kCrt, stream, position, kCrtSeekSet);
  return length;
}

GUEST_CDECL(0x42fd50, vfs_replace_separators, void, (Ptr text)) {
  for (Ptr p = text;; ++p) {
    const u8 c = m.u8(p);
    if (c == 0) break;
    if (c == '/' || c == '\\') m.set_u8(p, '\\');
  }
}

GUEST_CDECL(0x42fcd0, vfs_build_system_path, Ptr, (Ptr base, Ptr folder, Ptr name)) {
  const i32 toggle = m.i32(kSystemPathToggle) == 0 ? 1 : 0;
  m.set_i32(kSystemPathToggle, toggle);
  StackBuffer rest(m, kPathSize);
  call(m, string_format_bounded, rest, i32(kPathSize), Ptr{kTextFolderAndName}, folder, name);
  call(m, vfs_replace_separators, rest);
  const Ptr result = kSystemPathBuffers + kPathSize * u32(toggle);
  call(m, string_format_bounded, result, i32(kPathSize), Ptr{kTextBaseAndRest}, base, Ptr(rest));
  return result;
}

GUEST_CDECL(0x42fd80, vfs_create_path, i32, (Ptr path)) {
  if (names_a_refused_path(m, path)) {
    engine_print(m, self, kTextRefusedPath, path);
    return 1;
  }
  StackBuffer local(m, kPathSize);
  crt::strncpy(m, local, path, kPathSize - 1);
  m.set_u8(local + kPathSize - 1, 0);
  for (Ptr p = local + 1; m.u8(p) != 0; ++p) {
    if (m.u8(p) != '\\') continue;
    m.set_u8(p, 0);
    call_address<Cdecl, void>(m, routines::kSysMakeDirectory, Ptr(local));
    m.set_u8(p, '\\');
  }
  return 0;
}

GUEST_CDECL(0x42fed0, vfs_copy_system_file, void, (Ptr source, Ptr destination)) {
  engine_print(m, self, kTextCopying, source, destination);
  const Ptr in = call(m, crt_fopen, source, Ptr{kTextReadMode});
  if (in == 0) return;
  crt::fseek(m, kCrt, in, 0, kCrtSeekEnd);
  const i32 length = crt::ftell(m, kCrt, in);
  crt::fseek(m, kCrt, in, 0, kCrtSeekSet);
  const Ptr block = call(m, crt_malloc, u32(length));
  if (crt::fread(m, kCrt, block, 1, u32(length), in) != u32(length)) com_error(m, self, kErrorFatal, kTextCopyShortRead);
  call(m, crt_fclose, in);
  if (call(m, vfs_create_path, destination) != 0) {
    call(m, crt_free, block);
    return;
  }
  const Ptr out = call(m, crt_fopen, destination, Ptr{kTextWriteMode});
  if (out == 0) {
    call(m, crt_free, block);
    return;
  }
  if (crt::fwrite(m, kCrt, block, 1, u32(length), out) != u32(length))
    com_error(m, self, kErrorFatal, kTextCopyShortWrite);
  call(m, crt_fclose, out);
  call(m, crt_free, block);
}

GUEST_CDECL(0x42fe20, vfs_copy_game_file, void, (Ptr source, Ptr destination)) {
  StackBuffer from(m, kPathSize), to(m, kPathSize);
  call(m, string_copy_bounded, from, writable_system_path(m, self, source), i32(kPathSize));
  call(m, string_copy_bounded, to, writable_system_path(m, self, destination), i32(kPathSize));
  call(m, vfs_copy_system_file, from, to);
}

GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (i32 handle)) {
  require_started(m, self);
  const Ptr record = record_of(handle);
  const Ptr stream = get(m, record, FileHandleRecord::stream);
  if (get(m, record, FileHandleRecord::pack_member) == 1) {
    call(m, zip_close_member, stream);
    if (get(m, record, FileHandleRecord::own_zip_handle) != 0) call(m, zip_close_archive, stream);
  } else if (stream != 0) {
    call(m, crt_fclose, stream);
  }
  for (u32 i = 0; i < FileHandleRecord::size; i += 4) m.set_u32(record + i, 0);
}

// The last instructions of vfs_close_handle, entered by a jump from
// elsewhere: the two registers the routine saved come back, then it returns.
GUEST_CDECL(0x430001, vfs_close_handle_epilogue, Tail, ()) {
  m.edi = m.pop32();
  m.esi = m.pop32();
  m.esp += 4;
  return {};
}

GUEST_CDECL(0x4300d0, vfs_find_free_handle, i32, ()) {
  for (i32 handle = 1; handle < kFileHandleCount; ++handle)
    if (get(m, record_of(handle), FileHandleRecord::stream) == 0) return handle;
  com_error(m, self, kErrorDrop, kTextNoFreeHandle);
}

GUEST_CDECL(0x430020, vfs_create_file, i32, (Ptr name)) {
  return open_for_writing(m, self, name, {true, false, kTextCreating, kTextWriteMode});
}

GUEST_CDECL(0x430100, vfs_create_file_alt, i32, (Ptr name)) {
  return open_for_writing(m, self, name, {false, true, kTextCreatingAlt, kTextSecondWriteMode});
}

GUEST_CDECL(0x4301a0, vfs_open_file_second_mode, i32, (Ptr name)) {
  return open_for_writing(m, self, name, {true, true, kTextOpeningSecondMode, kTextSecondMode});
}

GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 length, i32 handle)) {
  require_started(m, self);
  if (handle == 0) return 0;
  const Ptr record = record_of(handle);
  const Ptr stream = get(m, record, FileHandleRecord::stream);
  if (get(m, record, FileHandleRecord::pack_member) != 0) {
    if (call(m, zip_member_is_open, stream) == 0)
      com_error(m, self, kErrorFatal, kTextMemberNotOpen, FileHandleRecord::name.at(record));
    return call(m, zip_read_member, stream, buffer, u32(length));
  }
  u32 remaining = u32(length);
  Ptr at = buffer;
  bool retried = false;
  while (remaining != 0) {
    const u32 n = crt::fread(m, kCrt, at, 1, remaining, stream);
    if (n == 0) {
      if (retried) return length - i32(remaining);
      retried = true;
      continue;
    }
    if (n == 0xFFFFFFFFu) com_error(m, self, kErrorFatal, kTextReadFailed);
    at += n;
    remaining -= n;
  }
  return length;
}

GUEST_CDECL(0x430b00, vfs_write_bytes, i32, (Ptr buffer, i32 length, i32 handle)) {
  require_started(m, self);
  if (handle == 0) return 0;
  const Ptr stream = call(m, vfs_stream_of_handle, handle);
  u32 remaining = u32(length);
  Ptr at = buffer;
  bool retried = false;
  while (remaining != 0) {
    const u32 n = crt::fwrite(m, kCrt, at, 1, remaining, stream);
    if (n == 0) {
      if (!retried) {
        retried = true;
        continue;
      }
      engine_print(m, self, kTextWroteNothingTwice);
      return 0;
    }
    if (n == 0xFFFFFFFFu) {
      engine_print(m, self, kTextWriteFailed);
      return 0;
    }
    at += n;
    remaining -= n;
  }
  if (get(m, record_of(handle), FileHandleRecord::flush_after_write) != 0) crt::fflush(m, kCrt, stream);
  return length;
}

GUEST_CDECL(0x430bc0, vfs_write_formatted, void, (i32 handle, Ptr format, VarArgs args)) {
  StackBuffer text(m, kFormattedWriteSize);
  // A longer text is cut at the buffer's last character.
  crt::format_into_bounded(m, text, kFormattedWriteSize - 1, format, args);
  m.set_u8(text + kFormattedWriteSize - 1, 0);
  call(m, vfs_write_bytes, Ptr(text), i32(crt::text_length(m, text)), handle);
}

GUEST_CDECL(0x430c20, vfs_set_position, i32, (i32 handle, i32 offset, i32 origin)) {
  require_started(m, self);
  u32 crt_origin = 0;
  switch (origin) {
    case 0: crt_origin = kCrtSeekCur; break;
    case 1: crt_origin = kCrtSeekEnd; break;
    case 2: crt_origin = kCrtSeekSet; break;
    default: com_error(m, self, kErrorFatal, kTextBadOrigin);
  }
  const Ptr record = record_of(handle);
  if (get(m, record, FileHandleRecord::pack_member) != 0) {
    const Ptr stream = get(m, record, FileHandleRecord::stream);
    if (call(m, zip_member_is_open, stream) == 0)
      com_error(m, self, kErrorFatal, kTextMemberNotOpen, FileHandleRecord::name.at(record));
    return call(m, zip_seek_member, stream, offset, i32(crt_origin));
  }
  return crt::fseek(m, kCrt, call(m, vfs_stream_of_handle, handle), offset, i32(crt_origin));
}

}  // namespace engine
