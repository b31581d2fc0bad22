#include "host/kernel32/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "host/kernel32/paths.h"
#include "host/mod/guest_strings.h"
#include "sys/guest_memory.h"

namespace host {

namespace fs = std::filesystem;

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

constexpr u32 kFailure = 0xFFFFFFFFu;  // INVALID_HANDLE_VALUE, HFILE_ERROR, INVALID_FILE_SIZE...
constexpr u32 kErrorFileNotFound = 2;
constexpr u32 kErrorAccessDenied = 5;
constexpr u32 kErrorWriteFault = 29;
constexpr u32 kErrorNoAccess = 998;  // a buffer the call may not touch

constexpr u32 kGenericWrite = 0x40000000u;
constexpr u32 kOfExist = 0x4000;
constexpr u32 kAttributeDirectory = 16;
constexpr u32 kAttributeArchive = 32;

// Guest memory is moved through the host in pieces of this size: large
// requests commit and copy no more than they use.
constexpr u32 kChunk = 1u << 20;
constexpr u32 kPage = 4096;

// The failure code the game sees for a write or length change the host
// refused.
u32 write_error(const GuestFile& file) { return file.writable ? kErrorWriteFault : kErrorAccessDenied; }

// Touches every page of the range, so that guest memory is committed before
// the host writes into it directly (on Windows the kernel does not take the
// commit-on-touch fault for us).
void commit_guest_range(MachineState& m, GuestAddress address, u32 length) {
  if (length == 0) return;
  const std::uint64_t end = std::uint64_t{address} + length;
  for (std::uint64_t at = address; at < end; at = (at | (kPage - 1)) + 1) {
    volatile std::uint8_t* byte = m.ptr(static_cast<GuestAddress>(at));
    *byte = *byte;
  }
}

void store_count(MachineState& m, GuestAddress address, u32 count) {
  if (address != 0) m.set_u32(address, count);
}

u32 read_guest_file(MachineState& m, u32 handle, GuestAddress buffer, u32 count) {
  HostState& host = host_of(m);
  GuestFile* file = find_guest_file(host, handle);
  if (file == nullptr) return 0;
  // Never past the top of the guest space, whatever count the game gives.
  const u32 limit = static_cast<u32>(std::min<std::uint64_t>(count, sys::kGuestSpaceSize - buffer));
  u32 done = 0;
  while (done < limit) {
    const u32 piece = std::min(limit - done, kChunk);
    commit_guest_range(m, buffer + done, piece);
    const std::optional<std::size_t> got = sys::file_read(file->file, m.ptr(buffer + done), piece);
    if (!got) {
      log_line(host, "ReadFile: couldn't read " + utf8_of(file->host_path) + ": " + sys::last_error_text());
      break;
    }
    if (*got == 0) break;
    done += static_cast<u32>(*got);
  }
  return done;
}

// The new position, or kFailure with the position left where it was.
u32 move_file_pointer(MachineState& m, u32 handle, u32 distance, u32 method) {
  GuestFile* file = find_guest_file(host_of(m), handle);
  if (file == nullptr) return kFailure;
  std::int64_t base = 0;
  if (method == 1) {
    const std::optional<std::uint64_t> position = sys::file_position(file->file);
    if (!position) return kFailure;
    base = static_cast<std::int64_t>(*position);
  } else if (method != 0) {
    const std::optional<std::uint64_t> length = sys::file_length(file->file);
    if (!length) return kFailure;
    base = static_cast<std::int64_t>(*length);
  }
  const std::int64_t target = base + static_cast<std::int32_t>(distance);
  if (target < 0 || !sys::set_file_position(file->file, static_cast<std::uint64_t>(target))) return kFailure;
  return static_cast<u32>(target);
}

// --- the functions ------------------------------------------------------------

u32 CreateFileA(MachineState& m, GuestAddress name, u32 access, u32 /*share*/, GuestAddress /*security*/,
                u32 disposition, u32 /*flags*/, u32 /*template_file*/) {
  return open_guest_file(m, read_guest_cstr(m, name), access, disposition);
}

u32 CreateFileW(MachineState& m, GuestAddress name, u32 access, u32 /*share*/, GuestAddress /*security*/,
                u32 disposition, u32 /*flags*/, u32 /*template_file*/) {
  return open_guest_file(m, read_guest_wstr(m, name), access, disposition);
}

u32 OpenFile(MachineState& m, GuestAddress name, GuestAddress /*ofstruct*/, u32 style) {
  const u32 handle = open_guest_file(m, read_guest_cstr(m, name), 0, 3);
  if (handle == kFailure) return kFailure;
  if (style & kOfExist) {
    open_files_of(host_of(m)).files.erase(handle);
    return 1;
  }
  return handle;
}

u32 ReadFile(MachineState& m, u32 handle, GuestAddress buffer, u32 count, GuestAddress count_read,
             GuestAddress /*overlapped*/) {
  const u32 done = read_guest_file(m, handle, buffer, count);
  store_count(m, count_read, done);
  return 1;
}

u32 lread(MachineState& m, u32 handle, GuestAddress buffer, u32 count) {
  return read_guest_file(m, handle, buffer, count);
}

u32 WriteFile(MachineState& m, u32 handle, GuestAddress buffer, u32 count, GuestAddress count_written,
              GuestAddress /*overlapped*/) {
  HostState& host = host_of(m);
  if (!fits_guest_space(buffer, count)) {
    log_line(host, "WriteFile: refused " + std::to_string(count) + " bytes from a buffer reaching past the game's memory");
    store_count(m, count_written, 0);
    host.last_error = kErrorNoAccess;
    return 0;
  }
  GuestFile* file = find_guest_file(host, handle);
  if (file == nullptr) {
    // The standard handles and anything else that is no file: text for the console.
    const std::string_view bytes(reinterpret_cast<const char*>(m.ptr(buffer)), count);
    std::string text;
    for (char32_t c : decode_utf8(bytes)) append_utf8(text, c);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    store_count(m, count_written, count);
    return 1;
  }
  // Copied out first: guest memory the host reads directly must be committed.
  std::vector<std::uint8_t> piece(std::min(count, kChunk));
  u32 done = 0;
  while (done < count) {
    const u32 size = std::min(count - done, kChunk);
    std::memcpy(piece.data(), m.ptr(buffer + done), size);
    const std::size_t written = sys::file_write(file->file, piece.data(), size);
    done += static_cast<u32>(written);
    if (written < size) {
      log_line(host, "WriteFile: couldn't write " + std::to_string(count) + " bytes to " + utf8_of(file->host_path) +
                         " (" + std::to_string(done) + " written): " + sys::last_error_text());
      store_count(m, count_written, done);
      host.last_error = write_error(*file);
      return 0;
    }
  }
  store_count(m, count_written, count);
  return 1;
}

u32 SetFilePointer(MachineState& m, u32 handle, u32 distance, GuestAddress /*distance_high*/, u32 method) {
  return move_file_pointer(m, handle, distance, method);
}

u32 llseek(MachineState& m, u32 handle, u32 offset, u32 origin) { return move_file_pointer(m, handle, offset, origin); }

u32 SetEndOfFile(MachineState& m, u32 handle) {
  HostState& host = host_of(m);
  GuestFile* file = find_guest_file(host, handle);
  if (file == nullptr) return 1;
  const std::optional<std::uint64_t> position = sys::file_position(file->file);
  if (!position || !sys::set_file_length(file->file, *position)) {
    log_line(host, "SetEndOfFile: couldn't set the length of " + utf8_of(file->host_path) + ": " +
                       sys::last_error_text());
    host.last_error = write_error(*file);
    return 0;
  }
  return 1;
}

u32 GetFileSize(MachineState& m, u32 handle, GuestAddress size_high) {
  if (size_high != 0) m.set_u32(size_high, 0);
  GuestFile* file = find_guest_file(host_of(m), handle);
  if (file == nullptr) return kFailure;
  return static_cast<u32>(sys::file_length(file->file).value_or(0));
}

u32 GetFileType(MachineState& m, u32 handle) {
  return find_guest_file(host_of(m), handle) != nullptr ? 1 : 2;  // FILE_TYPE_DISK : FILE_TYPE_CHAR
}

u32 GetFileInformationByHandle(MachineState& m, u32 handle, GuestAddress record) {
  GuestFile* file = find_guest_file(host_of(m), handle);
  const std::uint64_t size = file != nullptr ? sys::file_length(file->file).value_or(0) : 0;
  for (u32 offset = 0; offset < 52; offset += 4) m.set_u32(record + offset, 0);
  m.set_u32(record, kAttributeArchive);
  m.set_u32(record + 32, static_cast<u32>(size >> 32));
  m.set_u32(record + 36, static_cast<u32>(size));
  return 1;
}

u32 CloseHandle(MachineState& m, u32 handle) {
  open_files_of(host_of(m)).files.erase(handle);
  return 1;
}

u32 lclose(MachineState& m, u32 handle) {
  open_files_of(host_of(m)).files.erase(handle);
  return 0;
}

u32 DeleteFileA(MachineState& m, GuestAddress name) {
  const GuestTarget target = map_guest_target(m, read_guest_cstr(m, name));
  if (refused_on_disc(host_of(m), target)) return 0;
  std::error_code error;
  // Folders are RemoveDirectoryA's.
  if (fs::is_directory(fs::symlink_status(target.path, error))) return 0;
  return fs::remove(target.path, error) && !error ? 1 : 0;
}

u32 MoveFileA(MachineState& m, GuestAddress existing, GuestAddress new_name) {
  const GuestTarget from = map_guest_target(m, read_guest_cstr(m, existing));
  const GuestTarget to = map_guest_target(m, read_guest_cstr(m, new_name));
  // Moving a file off the disc would delete it there.
  if (refused_on_disc(host_of(m), from) || refused_on_disc(host_of(m), to)) return 0;
  std::error_code error;
  fs::rename(from.path, to.path, error);
  return error ? 0 : 1;
}

// Copies the content of one file over another (made or emptied first).
// By hand: the standard library's copy refuses to replace a file on
// Windows, where it cannot tell two files apart.
bool copy_host_file(HostState& host, const fs::path& from, const fs::path& to) {
  std::error_code error;
  // The same file twice would be emptied before it is read.
  if (from.lexically_normal() == to.lexically_normal() || fs::equivalent(from, to, error)) return false;
  const std::optional<sys::FileHandle> source = sys::open_file(from, {});
  if (!source) return false;
  const GuestFile source_file(from, *source, false);  // closes it
  const std::optional<sys::FileHandle> target = sys::open_file(to, {.write = true, .create = true, .truncate = true});
  if (!target) return false;
  const GuestFile target_file(to, *target, true);
  std::vector<std::uint8_t> piece(kChunk);
  for (;;) {
    const std::optional<std::size_t> got = sys::file_read(*source, piece.data(), piece.size());
    if (got && *got == 0) return true;
    if (!got || sys::file_write(*target, piece.data(), *got) != *got) {
      log_line(host, "CopyFileA: couldn't copy " + utf8_of(from) + " to " + utf8_of(to) + ": " +
                         sys::last_error_text());
      return false;
    }
  }
}

u32 CopyFileA(MachineState& m, GuestAddress existing, GuestAddress new_name, u32 /*fail_if_exists*/) {
  const fs::path from = map_guest_path(m, read_guest_cstr(m, existing));
  const GuestTarget to = map_guest_target(m, read_guest_cstr(m, new_name));
  if (refused_on_disc(host_of(m), to)) return 0;
  return copy_host_file(host_of(m), from, to.path) ? 1 : 0;
}

// Attributes are not applied, but the disc refuses the change.
u32 SetFileAttributesA(MachineState& m, GuestAddress name, u32 /*attributes*/) {
  return refused_on_disc(host_of(m), map_guest_target(m, read_guest_cstr(m, name))) ? 0 : 1;
}

u32 GetFileAttributesA(MachineState& m, GuestAddress name) {
  const fs::path path = map_guest_path(m, read_guest_cstr(m, name));
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    host_of(m).last_error = kErrorFileNotFound;
    return kFailure;
  }
  return fs::is_directory(status) ? kAttributeDirectory : kAttributeArchive;
}

u32 GetDiskFreeSpaceA(MachineState& m, GuestAddress /*root*/, GuestAddress sectors_per_cluster,
                      GuestAddress bytes_per_sector, GuestAddress free_clusters, GuestAddress total_clusters) {
  store_count(m, sectors_per_cluster, 8);
  store_count(m, bytes_per_sector, 512);
  store_count(m, free_clusters, 0x40000);   // 1 GiB
  store_count(m, total_clusters, 0x80000);  // 2 GiB
  return 1;
}

constexpr ImportFunction kFiles[] = {
    {"CreateFileA", stdcall_import<CreateFileA>},
    {"CreateFileW", stdcall_import<CreateFileW>},
    {"OpenFile", stdcall_import<OpenFile>},
    {"ReadFile", stdcall_import<ReadFile>},
    {"_lread", stdcall_import<lread>},
    {"_hread", stdcall_import<lread>},
    {"WriteFile", stdcall_import<WriteFile>},
    {"SetFilePointer", stdcall_import<SetFilePointer>},
    {"_llseek", stdcall_import<llseek>},
    {"SetEndOfFile", stdcall_import<SetEndOfFile>},
    {"GetFileSize", stdcall_import<GetFileSize>},
    {"GetFileType", stdcall_import<GetFileType>},
    {"GetFileInformationByHandle", stdcall_import<GetFileInformationByHandle>},
    {"CloseHandle", stdcall_import<CloseHandle>},
    {"_lclose", stdcall_import<lclose>},
    {"DeleteFileA", stdcall_import<DeleteFileA>},
    {"MoveFileA", stdcall_import<MoveFileA>},
    {"CopyFileA", stdcall_import<CopyFileA>},
    {"GetFileAttributesA", stdcall_import<GetFileAttributesA>},
    {"SetFileAttributesA", stdcall_import<SetFileAttributesA>},
    {"GetDiskFreeSpaceA", stdcall_import<GetDiskFreeSpaceA>},
};

}  // namespace

OpenFileTable& open_files_of(::HostState& host) {
  return host.open_files.ensure();
}

GuestFile* find_guest_file(::HostState& host, std::uint32_t handle) {
  if (!host.open_files) return nullptr;
  const auto found = host.open_files->files.find(handle);
  return found == host.open_files->files.end() ? nullptr : &found->second;
}

std::uint32_t open_guest_file(cpu::MachineState& m, std::string_view guest_path, std::uint32_t desired_access,
                              std::uint32_t disposition) {
  HostState& host = host_of(m);
  GuestTarget target = map_guest_target(m, guest_path);
  fs::path& mapped = target.path;
  if (m.trace_imports) {
    std::error_code error;
    const std::string line = "  opening " + std::string(guest_path) + " as " + utf8_of(mapped) + " " +
                             (fs::exists(mapped, error) ? "true" : "false") + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

  sys::FileOpenMode mode;
  mode.write = (desired_access & kGenericWrite) != 0;
  switch (disposition) {
    case 1:  // CREATE_NEW: an existing file is opened as it is
    case 4:  // OPEN_ALWAYS
      mode.write = mode.create = true;
      break;
    case 2:  // CREATE_ALWAYS
      mode.write = mode.create = mode.truncate = true;
      break;
    case 5:  // TRUNCATE_EXISTING: fails without write access
      mode.truncate = true;
      break;
    default:  // OPEN_EXISTING and anything unknown
      break;
  }
  if ((mode.write || mode.create || mode.truncate) && refused_on_disc(host, target)) return kFailure;
  const std::optional<sys::FileHandle> file = sys::open_file(mapped, mode);
  if (!file) {
    host.last_error = kErrorFileNotFound;
    return kFailure;
  }
  const u32 handle = new_handle(host);
  open_files_of(host).files.emplace(handle, GuestFile(std::move(mapped), *file, mode.write));
  return handle;
}

std::span<const ImportFunction> kernel32_files_functions() { return kFiles; }

ImportLibrary kernel32_files_library() { return {"kernel32.dll", {kernel32_files_functions()}}; }

}  // namespace host
