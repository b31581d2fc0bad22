#include "host/kernel32/directories.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "host/kernel32/paths.h"
#include "host/mod/guest_strings.h"

namespace host {

namespace fs = std::filesystem;

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

constexpr u32 kFailure = 0xFFFFFFFFu;
constexpr u32 kErrorFileNotFound = 2;
constexpr u32 kErrorNoMoreFiles = 18;
constexpr u32 kAttributeDirectory = 16;
constexpr u32 kAttributeArchive = 32;

constexpr u32 kFindDataSize = 320;
constexpr u32 kFindNameOffset = 44;
constexpr u32 kFindNameRoom = 260;  // 259 characters and the NUL

// A host file time as seconds since 1970 UTC.
std::int64_t unix_seconds(fs::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

void write_find_data(MachineState& m, GuestAddress record, const FindEntry& entry) {
  for (u32 offset = 4; offset < kFindDataSize; offset += 4) m.set_u32(record + offset, 0);
  m.set_u32(record, entry.is_folder ? kAttributeDirectory : kAttributeArchive);
  m.set_u32(record + 32, static_cast<u32>(entry.size));
  u32 at = 0;
  for (char32_t c : decode_utf8(entry.name)) {
    if (at + 1 == kFindNameRoom) break;  // a longer host name is cut, never written past the record
    m.set_u8(record + kFindNameOffset + at++, static_cast<std::uint8_t>(c));
  }
  m.set_u8(record + kFindNameOffset + at, 0);
}

// --- the functions ------------------------------------------------------------

u32 CreateDirectoryA(MachineState& m, GuestAddress path, GuestAddress /*security*/) {
  const GuestTarget target = map_guest_target(m, read_guest_cstr(m, path));
  if (refused_on_disc(host_of(m), target)) return 0;
  std::error_code error;
  const bool made = fs::create_directory(target.path, error);
  return made && !error ? 1 : 0;
}

u32 RemoveDirectoryA(MachineState& m, GuestAddress path) {
  const GuestTarget target = map_guest_target(m, read_guest_cstr(m, path));
  if (refused_on_disc(host_of(m), target)) return 0;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(target.path, error))) return 0;
  return fs::remove(target.path, error) && !error ? 1 : 0;
}

u32 FindFirstFileA(MachineState& m, GuestAddress path_address, GuestAddress record) {
  HostState& host = host_of(m);
  std::optional<std::vector<FindEntry>> entries = find_guest_entries(m, read_guest_cstr(m, path_address));
  if (!entries || entries->empty()) {
    host.last_error = kErrorFileNotFound;
    return kFailure;
  }
  write_find_data(m, record, entries->front());
  const u32 handle = new_handle(host);
  find_searches_of(host).searches[handle] = FindSearch{std::move(*entries), 1};
  return handle;
}

u32 FindNextFileA(MachineState& m, u32 handle, GuestAddress record) {
  HostState& host = host_of(m);
  if (host.find_searches) {
    const auto found = host.find_searches->searches.find(handle);
    if (found != host.find_searches->searches.end()) {
      FindSearch& search = found->second;
      const std::size_t index = search.next;
      if (index < search.entries.size()) {
        ++search.next;
        write_find_data(m, record, search.entries[index]);
        return 1;
      }
    }
  }
  host.last_error = kErrorNoMoreFiles;
  return 0;
}

u32 FindClose(MachineState& m, u32 handle) {
  HostState& host = host_of(m);
  if (host.find_searches) host.find_searches->searches.erase(handle);
  return 1;
}

u32 GetCurrentDirectoryA(MachineState& m, u32 length, GuestAddress buffer) {
  if (length >= kGuestGameFolder.size() + 1) write_guest_bytes(m, buffer, kGuestGameFolder);
  return static_cast<u32>(kGuestGameFolder.size());
}

u32 GetSystemDirectoryA(MachineState& m, GuestAddress buffer, u32 size) {
  if (size > kGuestSystemFolder.size()) write_guest_bytes(m, buffer, kGuestSystemFolder);
  return static_cast<u32>(kGuestSystemFolder.size());
}

u32 GetFullPathNameA(MachineState& m, GuestAddress name, u32 length, GuestAddress buffer, GuestAddress file_part) {
  const std::string file = read_guest_bytes(m, name);
  const std::string full =
      file.find(':') != std::string::npos ? file : std::string(kGuestGameFolder) + "\\" + file;
  if (full.size() < length) write_guest_bytes(m, buffer, full);
  if (file_part != 0) {
    const std::size_t backslash = full.rfind('\\');
    m.set_u32(file_part, buffer + static_cast<u32>(backslash == std::string::npos ? 0 : backslash + 1));
  }
  return static_cast<u32>(full.size());
}

constexpr ImportFunction kDirectories[] = {
    {"CreateDirectoryA", stdcall_import<CreateDirectoryA>},
    {"RemoveDirectoryA", stdcall_import<RemoveDirectoryA>},
    {"FindFirstFileA", stdcall_import<FindFirstFileA>},
    {"FindNextFileA", stdcall_import<FindNextFileA>},
    {"FindClose", stdcall_import<FindClose>},
    {"GetCurrentDirectoryA", stdcall_import<GetCurrentDirectoryA>},
    {"GetSystemDirectoryA", stdcall_import<GetSystemDirectoryA>},
    {"GetFullPathNameA", stdcall_import<GetFullPathNameA>},
};

}  // namespace

FindSearchTable& find_searches_of(::HostState& host) {
  return host.find_searches.ensure();
}

std::optional<std::vector<FindEntry>> find_guest_entries(cpu::MachineState& m, std::string_view guest_path) {
  std::string path(guest_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern == "*.*") pattern = "*";

  std::error_code error;
  fs::directory_iterator it(map_guest_path(m, folder), error);
  if (error) return std::nullopt;
  std::vector<FindEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    FindEntry entry;
    entry.name = utf8_of(it->path().filename());
    if (!wildcard_match(pattern, entry.name)) continue;
    std::error_code kind_error;
    const fs::file_status status = it->symlink_status(kind_error);
    entry.is_folder = !kind_error && fs::is_directory(status);
    if (!entry.is_folder) {
      const std::uintmax_t size = it->file_size(kind_error);
      entry.size = kind_error ? 0 : size;
    }
    const fs::file_time_type written = it->last_write_time(kind_error);
    if (!kind_error) entry.write_time = unix_seconds(written);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const FindEntry& a, const FindEntry& b) {
    return std::tie(a.name, a.is_folder, a.size) < std::tie(b.name, b.is_folder, b.size);
  });
  return entries;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Backtracking to the last '*' only: linear in practice, and no pattern
  // the game passes can make it explode.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::span<const ImportFunction> kernel32_directories_functions() { return kDirectories; }

ImportLibrary kernel32_directories_library() { return {"kernel32.dll", {kernel32_directories_functions()}}; }

}  // namespace host
