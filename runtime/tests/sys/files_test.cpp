#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "sys/platform.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using test_support::TempFolder;

namespace {

void write(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_all(sys::FileHandle file) {
  std::string text;
  char buffer[4];
  while (auto got = sys::file_read(file, buffer, sizeof buffer)) {
    if (*got == 0) break;
    text.append(buffer, *got);
  }
  return text;
}

// Sets a variable for one test and puts the old value back after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name), old_(sys::environment(name)) {
    sys::set_environment(name, value);
  }
  ~ScopedVariable() { sys::set_environment(name_, old_.value_or("")); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformFiles, KindsOfWhatAPathNames) {
  TempFolder folder("sys-file-kind");
  write(folder.path() / "file", "data");
  fs::create_directories(folder.path() / "folder");
  struct Case {
    fs::path path;
    sys::FileKind kind;
  };
  std::vector<Case> cases = {
      {folder.path() / "file", sys::FileKind::Regular},
      {folder.path() / "folder", sys::FileKind::Folder},
      {folder.path() / "absent", sys::FileKind::Missing},
      {folder.path() / "file" / "inner", sys::FileKind::Missing},
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  cases.push_back({folder.path() / "pipe", sys::FileKind::Pipe});
  cases.push_back({"/dev/null", sys::FileKind::Device});
  fs::create_symlink(folder.path() / "file", folder.path() / "link");
  cases.push_back({folder.path() / "link", sys::FileKind::Regular});  // links are followed
  // A socket bound at a short path (socket paths are limited in length).
  const fs::path socket_path = folder.path() / "s";
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_text = socket_path.string();
  if (s >= 0 && socket_text.size() < sizeof address.sun_path) {
    socket_text.copy(address.sun_path, socket_text.size());
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      cases.push_back({socket_path, sys::FileKind::Socket});
  }
#endif
  for (const Case& c : cases) EXPECT_EQ(sys::file_kind(c.path), c.kind) << c.path;
#ifndef _WIN32
  if (s >= 0) close(s);
#endif
}

TEST(PlatformFiles, OnlyRegularFilesOpenForReading) {
  TempFolder folder("sys-open-regular");
  write(folder.path() / "file", "some data");
  fs::create_directories(folder.path() / "folder");

  std::string why = "untouched";
  const std::optional<sys::FileHandle> file = sys::open_regular_file(folder.path() / "file", &why);
  ASSERT_TRUE(file.has_value()) << why;
  EXPECT_EQ(read_all(*file), "some data");
  sys::close_file(*file);
  EXPECT_EQ(why, "untouched");

  struct Case {
    fs::path path;
    std::optional<std::string> why;  // none: the system's own words
  };
  std::vector<Case> cases = {
      {folder.path() / "folder", "a folder, not a file"},
      {folder.path() / "absent", std::nullopt},
  };
#ifndef _WIN32
  // Nothing ever writes to the pipe: opening it for reading in the usual
  // way would wait for ever.
  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  cases.push_back({folder.path() / "pipe", "a named pipe, not a file"});
  cases.push_back({"/dev/zero", "a device, not a file"});  // would never end
#endif
  for (const Case& c : cases) {
    why.clear();
    const std::optional<sys::FileHandle> refused = sys::open_regular_file(c.path, &why);
    EXPECT_FALSE(refused.has_value()) << c.path;
    if (refused) sys::close_file(*refused);
    if (c.why) {
      EXPECT_EQ(why, *c.why) << c.path;
    } else {
      EXPECT_FALSE(why.empty()) << c.path;
      EXPECT_NE(why.back(), '.') << "the reason sits inside a sentence: " << why;
    }
  }
  EXPECT_FALSE(sys::open_regular_file(folder.path() / "absent", nullptr).has_value());
}

#ifndef _WIN32
TEST(PlatformFiles, AFileWithoutReadPermissionSaysSo) {
  TempFolder folder("sys-open-denied");
  const fs::path locked = folder.path() / "locked";
  write(locked, "secret");
  fs::permissions(locked, fs::perms::none);
  if (access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without permission";
  std::string why;
  EXPECT_FALSE(sys::open_regular_file(locked, &why).has_value());
  EXPECT_EQ(why, "Permission denied");
}
#endif

TEST(PlatformPaths, PlatformNameNamesTheSystemAndProcessor) {
#if defined(_WIN32)
  EXPECT_EQ(sys::platform_name(), "windows x86_64");
#elif defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(sys::platform_name(), "linux x86_64");
#else
  EXPECT_FALSE(sys::platform_name().empty());
#endif
}

#ifndef _WIN32
TEST(PlatformPaths, UserDataHomeFollowsXdgThenHome) {
  ScopedVariable home("HOME", "/home/player");
  {
    ScopedVariable data("XDG_DATA_HOME", "/data/of/player");
    EXPECT_EQ(sys::user_data_home(), fs::path("/data/of/player"));
  }
  // Unset, empty and relative values are passed over.
  for (const char* ignored : {"", "relative/data"}) {
    ScopedVariable data("XDG_DATA_HOME", ignored);
    EXPECT_EQ(sys::user_data_home(), fs::path("/home/player/.local/share")) << ignored;
  }
}
#else
TEST(PlatformPaths, UserDataHomeIsTheRoamingApplicationDataFolder) {
  const std::optional<fs::path> home = sys::user_data_home();
  ASSERT_TRUE(home.has_value());
  EXPECT_TRUE(home->is_absolute()) << home->string();
  EXPECT_TRUE(fs::is_directory(*home)) << home->string();
}
#endif
