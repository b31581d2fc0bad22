// The program itself, started without a game: the folder report, exit
// code 1 and its run log.
#include <gtest/gtest.h>

#include "support/child_process.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;

namespace {

std::string unix_lines(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

}  // namespace

TEST(Program, WithoutTheGameItReportsTheMissingFilesAndEndsWithOne) {
  TempFolder folder("program-no-game");
  fs::create_directories(folder.path() / "prog");
  const std::map<std::string, std::optional<std::string>> env = {
      {"APPIMAGE", (folder.path() / "prog" / "Zyrander.AppImage").string()},
      {"RECOMP_HEADLESS", std::nullopt},
      {"RECOMP_SCRIPT", std::nullopt},
  };
  const std::string report =
      "Zyrander can't start, because of the files in this folder:\ngame\n\nMissing: zyra2.exe, zyra/ziruz86.dll, "
      "zyra/cziruz86.dll\n\nZyrander needs Zyrander with the official patch 1.02 (any language), or its CD (with "
      "the UK patch 1.02 file for a CD that needs it).\n\nPut this program in the game's folder, or put the game's "
      "files in a folder named game beside it, or start it with the folder as its argument.";
  for (int start = 1; start <= 2; ++start) {
    const test_support::ChildResult r = test_support::run_child(ZYRANDER, {}, folder.path(), env);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(unix_lines(r.err), report + "\n");
  }
  const std::string log = unix_lines(read_file(folder.path() / "prog" / "zyrander.log"));
  EXPECT_NE(log.find("\ngame folder: game\ncommand: zyra2.exe +set r_mode -1 +set r_customwidth 1920 "
                     "+set r_customheight 1080 +set com_maxfps 0 +set in_mouse -1 +set in_joystick 1 "
                     "+exec zyra2-native-pad.cfg\n" + report + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(unix_lines(read_file(folder.path() / "prog" / "zyrander-previous.log")), log);
}
