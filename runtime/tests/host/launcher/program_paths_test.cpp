#include <gtest/gtest.h>

#include "host/launcher/program_paths.h"
#include "sys/platform.h"

TEST(ProgramPaths, AppImageFolderWinsOverTheProgramsOwn) {
  const auto own = std::filesystem::path(*sys::running_program_path()).parent_path();
  EXPECT_EQ(host::program_stem(), "test_host_launcher");

  sys::set_environment("APPIMAGE", "/opt/games/Zyrander.AppImage");
  EXPECT_EQ(host::program_folder(), std::filesystem::path("/opt/games"));
  // A name without a folder says nothing about where the program is.
  sys::set_environment("APPIMAGE", "Zyrander.AppImage");
  EXPECT_EQ(host::program_folder(), own);
  sys::set_environment("APPIMAGE", "");
  EXPECT_EQ(host::program_folder(), own);
}

#ifndef _WIN32
// Where SDL3 would put the launcher's settings file, so that the log beside
// it is found in the same folder.
TEST(ProgramPaths, PerUserFolderIsWhereSdlPutsTheSettings) {
  const std::optional<std::string> old = sys::environment("XDG_DATA_HOME");
  sys::set_environment("XDG_DATA_HOME", "/data/player");
  EXPECT_EQ(host::per_user_data_folder("Zyrander"), std::filesystem::path("/data/player/Viruruvado Rarer/Zyrander"));
  sys::set_environment("XDG_DATA_HOME", old.value_or(""));
}
#endif
