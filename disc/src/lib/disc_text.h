// Paths as UTF-8 text and the small text helpers of the disc library.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace disc {

// The path as UTF-8; a path that has none (unpaired UTF-16 on Windows) gives
// U+FFFD.
inline std::string text_of(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return "\xEF\xBF\xBD";
  }
}

inline std::filesystem::path path_of(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The extension without its dot, lower-cased; empty when there is none.
inline std::string extension_of(const std::filesystem::path& path) {
  const std::string extension = text_of(path.extension());
  return extension.empty() ? std::string() : lower_ascii(extension.substr(1));
}

}  // namespace disc
