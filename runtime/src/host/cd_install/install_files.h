// Small file and text helpers of the installer.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/platform.h"
#include "sys/utf8.h"

namespace loader {
struct ModuleFileEntry;
}

namespace host {

// Paths as UTF-8 text and back, the same on every platform.
std::string path_text_of(const std::filesystem::path& path);
std::filesystem::path path_of_text(std::string_view text);

using sys::valid_utf8;

// The module's file name: its path after the last "/".
std::string_view module_file_name(const loader::ModuleFileEntry& module);
// Whether the bytes' SHA-256 is one of the module's accepted digests.
bool digest_is_accepted(const loader::ModuleFileEntry& module, std::span<const std::uint8_t> bytes);

// Creates the file's folders and the file (replacing one), and writes the
// bytes. None, or the system's error text.
std::optional<std::string> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Closes a host file when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(sys::FileHandle file) : file_(file) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }
  void close() {
    if (open_) sys::close_file(file_);
    open_ = false;
  }

 private:
  sys::FileHandle file_;
  bool open_ = true;
};

}  // namespace host
