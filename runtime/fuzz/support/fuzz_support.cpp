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

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 1;
    std::uint32_t code = lead, minimum = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
      } else {
        return false;
      }
      if (text.size() - i < length) return false;
      for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return false;
        code = (code << 6) | (at(i + k) & 0x3F);
      }
      if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    }
    i += length;
  }
  return true;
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
