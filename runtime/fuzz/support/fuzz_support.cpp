#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "sys/guest_memory.h"
#include "sys/platform.h"

namespace fuzz {

std::uint8_t Input::byte() { return at_ < size_ ? data_[at_++] : 0; }

std::uint32_t Input::word() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(byte()) << (8 * i);
  return value;
}

std::string Input::text_until(char end) {
  std::string text;
  while (at_ < size_) {
    const char c = static_cast<char>(data_[at_++]);
    if (c == end) break;
    text.push_back(c);
  }
  return text;
}

std::string Input::bytes(std::size_t count) {
  const std::size_t n = count < left() ? count : left();
  std::string text(reinterpret_cast<const char*>(data_ + at_), n);
  at_ += n;
  return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  for (;;) {
    const std::size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

void fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

std::uint8_t* guest_memory() {
  static sys::GuestMemory memory;
  return memory.base();
}

namespace {

std::filesystem::path& folder_path() {
  static std::filesystem::path path;
  return path;
}

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_path(), ignored);
}

}  // namespace

const std::filesystem::path& temporary_folder() {
  std::filesystem::path& path = folder_path();
  if (path.empty()) {
    // Harnesses run in parallel: the name must not collide.
    path = std::filesystem::temp_directory_path() /
           ("recomp-fuzz-" + std::to_string(sys::monotonic_ns()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    std::atexit(remove_folder);
  }
  return path;
}

}  // namespace fuzz
