// A game table of three module files whose accepted contents are known
// texts, for the tests of start-up, the hand-off and the launcher choice.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "loader/game_table.h"
#include "sys/sha256.h"

namespace startup_test {

inline std::string digest_of(const std::string& content) {
  return sys::sha256_hex({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

inline void write(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Each module file is accepted as "<path> one" or "<path> two".
class TestGame {
 public:
  static constexpr const char* kPaths[3] = {"zyra2.exe", "zyra/ziruz86.dll", "zyra/cziruz86.dll"};

  explicit TestGame(std::string_view version_label = "patch 1.02") {
    for (int i = 0; i < 3; ++i) {
      digests_[i] = digest_of(content(i)) + " " + digest_of(std::string(kPaths[i]) + " two");
      modules_[i] = {kPaths[i], digests_[i], i == 0 ? version_label : "", 0x400000u + 0x1000000u * i};
    }
    table.title = "Zyrander";
    table.version = "test";
    table.needs_text = "the whole game";
    table.module_files = modules_;
  }
  TestGame(const TestGame&) = delete;

  static std::string content(int i) { return std::string(kPaths[i]) + " one"; }

  // Writes every module (or the first `count`) in its first version.
  void install(const std::filesystem::path& folder, int count = 3) const {
    for (int i = 0; i < count; ++i) write(folder / kPaths[i], content(i));
  }

  loader::GameTable table;

 private:
  std::string digests_[3];
  loader::ModuleFileEntry modules_[3];
};

// The summary line quotes the folder: backslashes and quotes escaped.
inline std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace startup_test
