#include "host/crt/crt_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "host/kernel32/paths.h"
#include "host/kernel32/process.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"
#include "host/mod/host_state.h"
#include "shared/crt/stdio.h"
#include "sys/platform.h"

namespace host {

namespace {

using crt::i32;
using crt::i64;
using crt::u32;
using crt::u8;

constexpr i32 kStandardInput = 0;
constexpr i32 kFirstFile = 3;

constexpr u32 kAttributeFolder = 16;
constexpr u32 kAttributeArchive = 32;

// Files are moved in pieces of this size; one call moves at most kMostPerCall
// bytes, so that the count fits the result.
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
constexpr std::size_t kPage = 4096;

// Reads every page of the range once. The bytes may be guest memory, which
// on Windows is committed by a fault handler the kernel's own file reads and
// writes never trigger.
void touch_pages(const u8* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = reinterpret_cast<const volatile u8*>(data);
  for (std::size_t at = 0; at < size; at += kPage) (void)bytes[at];
  (void)bytes[size - 1];
}

crt::FoundFile found_file(const FindEntry& entry) {
  crt::FoundFile found;
  found.attributes = entry.is_folder ? kAttributeFolder : kAttributeArchive;
  found.size = static_cast<u32>(entry.size);
  found.write_time = static_cast<i32>(
      std::clamp<i64>(entry.write_time, 0, std::numeric_limits<i32>::max()));
  // One byte per character, as FindFirstFileA writes the name.
  for (char32_t c : decode_utf8(entry.name)) found.name.push_back(static_cast<char>(c & 0xFF));
  return found;
}

}  // namespace

CrtServices::~CrtServices() {
  if (consoles_[crt::kStdout].held_return) std::fputc('\r', stdout);
  if (consoles_[crt::kStderr].held_return) std::fputc('\r', stderr);
  std::fflush(stdout);
  std::fflush(stderr);
}

// --- heap ------------------------------------------------------------------------

crt::Ptr CrtServices::allocate(crt::Machine& m, u32 size) { return guest_heap_try_alloc(m, size); }

void CrtServices::release(crt::Machine& m, crt::Ptr block) { guest_heap_free(m, block); }

u32 CrtServices::block_size(const crt::Machine& m, crt::Ptr block) { return guest_heap_length(m, block); }

// --- files -----------------------------------------------------------------------

CrtServices::Descriptor* CrtServices::find_descriptor(i32 descriptor) {
  const auto it = files_.find(descriptor);
  return it == files_.end() ? nullptr : &it->second;
}

i32 CrtServices::open_file(const std::string& path, const crt::OpenFlags& flags) {
  GuestTarget target = map_guest_target(m_, latin1_to_utf8(path));
  // The disc is read-only.
  if (target.read_only && (flags.write || flags.create || flags.truncate || flags.append)) return -1;
  std::filesystem::path& host_path = target.path;
  sys::FileOpenMode mode;
  mode.write = flags.write;
  mode.create = flags.create;
  mode.truncate = flags.truncate;
  const std::optional<sys::FileHandle> file = sys::open_file(host_path, mode);
  if (!file) return -1;
  // The lowest free number, as the C runtime hands them out.
  i32 descriptor = kFirstFile;
  for (const auto& [used, open] : files_) {
    if (used != descriptor) break;
    ++descriptor;
  }
  files_.emplace(descriptor, Descriptor{GuestFile(std::move(host_path), *file, flags.write), flags.read, flags.append});
  return descriptor;
}

i32 CrtServices::read_file(i32 descriptor, std::span<u8> into) {
  if (descriptor == kStandardInput) return 0;  // the game has no console input
  Descriptor* d = find_descriptor(descriptor);
  if (d == nullptr || !d->read) return -1;
  const std::size_t wanted = std::min(into.size(), kMostPerCall);
  std::size_t done = 0;
  while (done < wanted) {
    const std::size_t piece = std::min(wanted - done, kChunk);
    touch_pages(into.data() + done, piece);
    const std::optional<std::size_t> got = sys::file_read(d->file.file, into.data() + done, piece);
    if (!got) return done == 0 ? -1 : static_cast<i32>(done);
    done += *got;
    if (*got < piece) break;
  }
  return static_cast<i32>(done);
}

i32 CrtServices::write_console(i32 descriptor, std::span<const u8> bytes) {
  // Text-mode streams end lines in CR LF; the host's console lines end in a
  // bare line feed, like every other line the runtime prints.
  Console& console = consoles_[descriptor];
  std::string text;
  text.reserve(bytes.size() + 1);
  for (u8 b : bytes) {
    if (console.held_return) {
      console.held_return = false;
      if (b != '\n') text.push_back('\r');
    }
    if (b == '\r') {
      console.held_return = true;
    } else {
      text.push_back(static_cast<char>(b));
    }
  }
  std::FILE* out = descriptor == crt::kStdout ? stdout : stderr;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return written == text.size() ? static_cast<i32>(bytes.size()) : -1;
}

i32 CrtServices::write_file(i32 descriptor, std::span<const u8> bytes) {
  bytes = bytes.first(std::min(bytes.size(), kMostPerCall));
  if (descriptor == crt::kStdout || descriptor == crt::kStderr) return write_console(descriptor, bytes);
  Descriptor* d = find_descriptor(descriptor);
  if (d == nullptr || !d->file.writable) return -1;
  if (d->append) {
    const std::optional<std::uint64_t> length = sys::file_length(d->file.file);
    if (!length || !sys::set_file_position(d->file.file, *length)) return -1;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t piece = std::min(bytes.size() - done, kChunk);
    touch_pages(bytes.data() + done, piece);
    const std::size_t written = sys::file_write(d->file.file, bytes.data() + done, piece);
    done += written;
    if (written < piece) {
      log_line(host_of(m_), "the C runtime couldn't write to " + utf8_of(d->file.host_path) + ": " +
                                sys::last_error_text());
      return done == 0 ? -1 : static_cast<i32>(done);
    }
  }
  return static_cast<i32>(done);
}

i64 CrtServices::seek_file(i32 descriptor, i64 offset, int origin) {
  Descriptor* d = find_descriptor(descriptor);
  if (d == nullptr) return -1;
  i64 base = 0;
  if (origin == 1) {
    const std::optional<std::uint64_t> position = sys::file_position(d->file.file);
    if (!position) return -1;
    base = static_cast<i64>(*position);
  } else if (origin == 2) {
    const std::optional<std::uint64_t> length = sys::file_length(d->file.file);
    if (!length) return -1;
    base = static_cast<i64>(*length);
  } else if (origin != 0) {
    return -1;
  }
  const i64 target = base + offset;
  if (target < 0 || !sys::set_file_position(d->file.file, static_cast<std::uint64_t>(target))) return -1;
  return target;
}

i32 CrtServices::close_file(i32 descriptor) {
  // The standard streams stay: the runtime prints on them after the guest
  // closed its own.
  if (descriptor >= 0 && descriptor < kFirstFile) return 0;
  return files_.erase(descriptor) != 0 ? 0 : -1;
}

// --- directory search ------------------------------------------------------------

i32 CrtServices::find_first(const std::string& pattern, crt::FoundFile& found) {
  std::optional<std::vector<FindEntry>> entries = find_guest_entries(m_, latin1_to_utf8(pattern));
  if (!entries || entries->empty()) return -1;
  found = found_file(entries->front());
  const i32 handle = next_search_++;
  searches_[handle] = FindSearch{std::move(*entries), 1};
  return handle;
}

i32 CrtServices::find_next(i32 handle, crt::FoundFile& found) {
  const auto it = searches_.find(handle);
  if (it == searches_.end() || it->second.next >= it->second.entries.size()) return -1;
  found = found_file(it->second.entries[it->second.next++]);
  return 0;
}

i32 CrtServices::find_close(i32 handle) { return searches_.erase(handle) != 0 ? 0 : -1; }

bool CrtServices::is_folder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(map_guest_path(m_, latin1_to_utf8(path)), error);
}

i32 CrtServices::remove_file(const std::string& path) {
  const GuestTarget target = map_guest_target(m_, latin1_to_utf8(path));
  if (target.read_only) return -1;  // the disc
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(target.path, error))) return -1;
  return std::filesystem::remove(target.path, error) && !error ? 0 : -1;
}

i32 CrtServices::rename_file(const std::string& from, const std::string& to) {
  const GuestTarget source = map_guest_target(m_, latin1_to_utf8(from));
  const GuestTarget target = map_guest_target(m_, latin1_to_utf8(to));
  if (source.read_only || target.read_only) return -1;  // the disc
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(source.path, error))) return -1;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target.path, error))) return -1;
  std::filesystem::rename(source.path, target.path, error);
  return error ? -1 : 0;
}

std::string CrtServices::working_folder() { return std::string(kGuestGameFolder); }

// --- clock and environment -------------------------------------------------------

i64 CrtServices::current_time() {
  return static_cast<i64>(host_of(m_).clock->utc_100ns() / 10'000'000);
}

// The guest's local time is UTC, as GetLocalTime tells it.
crt::LocalOffset CrtServices::local_offset(i64 /*utc*/) { return {}; }

std::vector<std::string> CrtServices::environment() {
  make_process_strings(m_);
  std::vector<std::string> entries;
  // "NAME=value" texts one after another, an empty one ending the block.
  for (crt::Ptr at = host_of(m_).environment_a; m_.u8(at) != 0;) {
    std::string entry;
    for (; m_.u8(at) != 0; ++at) entry.push_back(static_cast<char>(m_.u8(at)));
    ++at;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void flush_guest_streams(cpu::MachineState& m) {
  if (m.crt_runtime == nullptr) return;
  for (int id = 0; id < crt::kModuleCount; ++id) crt::fflush(m, crt::Profile{static_cast<crt::ModuleId>(id)}, 0);
}

}  // namespace host
