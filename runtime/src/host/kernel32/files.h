// kernel32 files and file handles: opening guest paths as host files under
// guest handles, reading into and writing from guest memory, the file
// position, size and type queries, closing, and the whole-file operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "cpu/machine_state.h"
#include "host/mod/imports.h"
#include "sys/platform.h"

namespace host {

// One open guest file; closes its host file when dropped.
struct GuestFile {
  GuestFile(std::filesystem::path host_path, sys::FileHandle file, bool writable)
      : host_path(std::move(host_path)), file(file), writable(writable) {}
  GuestFile(GuestFile&& other) noexcept
      : host_path(std::move(other.host_path)), file(std::exchange(other.file, sys::FileHandle{})),
        writable(other.writable) {}
  GuestFile& operator=(GuestFile&&) = delete;
  GuestFile(const GuestFile&) = delete;
  ~GuestFile() {
    if (file.native != -1) sys::close_file(file);
  }

  std::filesystem::path host_path;
  sys::FileHandle file;
  bool writable;
};

struct OpenFileTable {
  std::unordered_map<std::uint32_t, GuestFile> files;
};

OpenFileTable& open_files_of(::HostState& host);
// The open file under `handle`, or nullptr.
GuestFile* find_guest_file(::HostState& host, std::uint32_t handle);

// Opens a guest path (UTF-8) under a new handle; 0xFFFFFFFF with last
// error 2 when the host refuses, or 5 when the open would change the disc.
std::uint32_t open_guest_file(cpu::MachineState& m, std::string_view guest_path, std::uint32_t desired_access,
                              std::uint32_t disposition);

std::span<const ImportFunction> kernel32_files_functions();
ImportLibrary kernel32_files_library();

}  // namespace host
