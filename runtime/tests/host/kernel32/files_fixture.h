// A host state whose game folder is a fresh temporary folder, with helpers
// to lay out files and to call the kernel32 file functions as the guest does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/kernel32/directories.h"
#include "host/kernel32/files.h"
#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"
#include "sys/platform.h"

namespace host::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  // Test cases run as parallel processes: the name must not collide.
  TempFolder()
      : path_(fs::temp_directory_path() / ("recomp-kernel32-test-" + std::to_string(sys::monotonic_ns()) + "-" +
                                           std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The names in a folder, sorted.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Whether the host keeps "Aa" and "aA" apart in one folder (not on
// Windows, nor under wine).
inline bool host_keeps_case_apart(const fs::path& scratch) {
  const fs::path probe = scratch / "case-probe";
  fs::create_directories(probe);
  write_text(probe / "Aa", "1");
  write_text(probe / "aA", "2");
  const bool apart = names_in(probe).size() == 2;
  fs::remove_all(probe);
  return apart;
}

class Kernel32Fixture : public HostFixture {
 protected:
  Kernel32Fixture() : game(folder.path() / "game") {
    fs::create_directories(game);
    host_state->game_folder = game;
    host_state->log_line = remember_line;
    logged().clear();
  }
  // Files the test left open are closed before their folder goes: Windows
  // keeps a deleted file that is still open, and its folder with it.
  ~Kernel32Fixture() override { host_state->open_files.reset(); }

  static std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void remember_line(std::string_view line) { logged().emplace_back(line); }

  std::uint32_t api(const char* name, std::initializer_list<std::uint32_t> args) {
    const ImportImplementation implementation = resolver.resolve("kernel32.dll", name);
    EXPECT_NE(implementation, nullptr) << name;
    return call(add_thunk(m, std::string("kernel32.dll!") + name, implementation), args);
  }

  // Guest text at a fresh scratch address.
  std::uint32_t text(const std::string& value) {
    const std::uint32_t at = next_text;
    plant_text(at, value);
    next_text += (static_cast<std::uint32_t>(value.size()) + 16) & ~15u;
    return at;
  }

  std::string guest_string(std::uint32_t at) {
    std::string out;
    while (const std::uint8_t b = m.u8(at++)) out += static_cast<char>(b);
    return out;
  }

  std::uint32_t create(const std::string& name, std::uint32_t access, std::uint32_t disposition) {
    return api("CreateFileA", {text(name), access, 0, 0, disposition, 0x80, 0});
  }

  static constexpr std::uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
  static constexpr std::uint32_t kFailure = 0xFFFFFFFFu;
  static constexpr std::uint32_t kOut = 0x380000, kBuffer = 0x400000;

  TempFolder folder;
  fs::path game;
  ImportResolver resolver{kernel32_files_library(), kernel32_directories_library()};
  std::uint32_t next_text = 0x390000;
};

}  // namespace host::testing
