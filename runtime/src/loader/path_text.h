// Host paths as UTF-8 text and back, the same on every platform (a plain
// std::string conversion would use the ANSI code page on Windows).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace loader {

inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace loader
