#include "host/kernel32/paths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/kernel32/pad_bind_file.h"
#include "host/launcher/program_paths.h"
#include "files_fixture.h"

namespace host {
namespace {

using testing::file_text;
using testing::TempFolder;
using testing::write_text;
namespace fs = std::filesystem;

// Redirect targets the tests choose; counted, so a test can see which
// redirect was asked.
std::optional<fs::path> pack_target;
std::optional<fs::path> pad_target;
int pack_asked = 0, pad_asked = 0;
std::optional<fs::path> pack_redirect() {
  ++pack_asked;
  return pack_target;
}
std::optional<fs::path> pad_redirect() {
  ++pad_asked;
  return pad_target;
}

// Whether `path` lies lexically in `base` or is `base`.
bool inside(const fs::path& path, const fs::path& base) {
  const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

class GuestPaths : public ::testing::Test {
 protected:
  GuestPaths() : game(folder.path() / "game") {
    fs::create_directories(game);
    host = new_host_state(game);
    pack_target.reset();
    pad_target.reset();
    pack_asked = pad_asked = 0;
  }

  fs::path map(const std::string& guest) { return map_guest_path(*host, guest, redirects); }

  TempFolder folder;
  fs::path game;
  std::unique_ptr<HostState> host;
  GuestPathRedirects redirects{pack_redirect, pad_redirect};
};

TEST_F(GuestPaths, GuestNamesLandInTheGameFolderWithTheCaseOnDisk) {
  write_text(game / "maps" / "e1.BSP", "map");
  write_text(game / "foo.cfg", "cfg");
  fs::create_directories(game / "Save");
  struct Case {
    std::string guest;
    std::string expected;  // below the game folder
  };
  const Case cases[] = {
      {"C:\\GAME\\Maps\\E1.bsp", "maps/e1.BSP"},
      {"c:/game", ""},
      {"C:\\GAME\\", ""},
      {"C:\\GAMEX\\a.txt", "X/a.txt"},  // the 7-character prefix rule
      {"foo.cfg", "foo.cfg"},
      {"./foo.cfg", "foo.cfg"},
      {"\\foo.cfg", "foo.cfg"},
      {"//foo.cfg", "foo.cfg"},
      {"C:\\GAME\\.\\foo.cfg", "foo.cfg"},
      {".\\.\\FOO.CFG", "foo.cfg"},
      {"a//b", "a/b"},
      {"save\\slot1.sav", "Save/slot1.sav"},
      {"D:\\SETUP.EXE", "SETUP.EXE"},          // no disc fallback in this run
      {"C:\\WINDOWS\\X", "WINDOWS/X"},         // another drive's path lands here too
      {"E:\\X", "X"},
      {"Missing\\Deeper\\File.TXT", "Missing/Deeper/File.TXT"},  // as spelled below the last folder found
      {"maps/MISSING/e1.bsp", "maps/MISSING/e1.bsp"},
      {"caf\u00e9.cfg", "caf\u00e9.cfg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map(c.guest), c.expected.empty() ? game : game / path_from_utf8(c.expected)) << c.guest;
  }
}

TEST_F(GuestPaths, TwoDotsGoBackByNameAndNeverLeaveTheGameFolder) {
  write_text(game / "maps" / "e1.bsp", "map");
  write_text(folder.path() / "secret.txt", "outside");
  struct Case {
    std::string guest;
    fs::path expected;  // below the game folder
  };
  const Case cases[] = {
      {"a/../b", "b"},
      {"MAPS\\..\\maps\\E1.BSP", "maps/e1.bsp"},
      {"..\\secret.txt", "secret.txt"},
      {"..\\..\\..\\..\\etc\\passwd", "etc/passwd"},
      {"C:\\GAME\\..\\secret.txt", "secret.txt"},
      {"maps/../../secret.txt", "secret.txt"},
      {"/../secret.txt", "secret.txt"},
      {"..", ""},
      {"maps/x/../../..", ""},
      {"...\\secret.txt", "secret.txt"},  // dots and spaces only: Windows would read these as ".."
      {".. \\secret.txt", "secret.txt"},
      {"maps\\. \\e1.bsp", "maps/e1.bsp"},
      {"zyra\\..\\..\\zyra\\pak1.pk3", "zyra/pak1.pk3"},
  };
  for (const Case& c : cases) {
    const fs::path mapped = map(c.guest);
    EXPECT_EQ(mapped, c.expected.empty() ? game : game / c.expected) << c.guest;
  }
  // Names that hold a drive colon stay names: nothing starts over at a drive root.
  for (const char* guest : {"a:b\\secret.txt", "x:\\..\\y:z\\..\\..\\f", "C:/game/q:/../../../f", "\\\\server\\share\\f",
                            "\\\\?\\C:\\f", "\\\\.\\PhysicalDrive0"}) {
    // By text: path parsers disagree about colons inside a path.
    const std::string mapped = utf8_of(map(guest));
    const std::string start = utf8_of(game) + static_cast<char>(fs::path::preferred_separator);
    EXPECT_TRUE(mapped.starts_with(start)) << guest << " -> " << mapped;
    std::string rest = mapped.substr(std::min(start.size(), mapped.size()));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    EXPECT_FALSE(("/" + rest + "/").find("/../") != std::string::npos || rest.find("//") != std::string::npos)
        << guest << " -> " << mapped;
  }
}

TEST_F(GuestPaths, DriveDFallsBackToTheFolderAboveOnlyWhenTheGameLacksTheFile) {
  write_text(folder.path() / "setup.exe", "disc");
  write_text(folder.path() / "Data" / "Intro.avi", "disc");
  EXPECT_EQ(map("D:\\SETUP.EXE"), game / "SETUP.EXE") << "no fallback without the short name";

  host->disc_fallback = "zyra2";
  EXPECT_EQ(map("D:\\SETUP.EXE"), folder.path() / "setup.exe");
  EXPECT_TRUE(map_guest_target(*host, "D:\\SETUP.EXE", redirects).read_only) << "the disc is read-only";
  EXPECT_FALSE(map_guest_target(*host, "D:\\MISSING.TXT", redirects).read_only);
  EXPECT_FALSE(map_guest_target(*host, "C:\\GAME\\SETUP.EXE", redirects).read_only);
  EXPECT_EQ(map("d:/data/intro.AVI"), folder.path() / "Data" / "Intro.avi");
  EXPECT_EQ(map("C:\\SETUP.EXE"), game / "SETUP.EXE") << "only drive D: falls back";
  EXPECT_EQ(map("D:\\MISSING.TXT"), game / "MISSING.TXT") << "missing in both: the game folder's";
  // Two dots stop at the disc's folder as well.
  EXPECT_EQ(map("D:\\..\\..\\..\\setup.exe"), folder.path() / "setup.exe");
  EXPECT_TRUE(inside(map("D:\\..\\..\\outside.txt"), folder.path()));

  write_text(game / "setup.exe", "game");
  EXPECT_EQ(map("D:\\SETUP.EXE"), game / "setup.exe") << "the game folder's own file comes first";
  EXPECT_FALSE(map_guest_target(*host, "D:\\SETUP.EXE", redirects).read_only);
}

TEST_F(GuestPaths, TheRedirectsCatchTheirNamesInAnyCase) {
  pack_target = folder.path() / "language-packs" / "de" / "pak1.pk3";
  pad_target = folder.path() / "zyra2-native-pad.cfg";
  for (const char* guest : {"zyra\\PAK1.PK3", "./ZYRA/pak1.pk3", "C:\\GAME\\zyra\\pak1.pk3", "c:/game/./zyra/pak1.pk3",
                            ".\\.\\zyra\\pak1.pk3", "\\zyra/Pak1.pk3"})
    EXPECT_EQ(map(guest), *pack_target) << guest;
  EXPECT_EQ(pad_asked, 0) << "the pad file is made only when the game names it";
  EXPECT_EQ(map("zyra\\ZYRA2-native-pad.CFG"), *pad_target);
  EXPECT_EQ(pad_asked, 1);

  // Near misses go to the game folder.
  for (const char* guest : {"zyra/pak1.pk3x", "zyra//pak1.pk3", "base/zyra/pak1.pk3", "zyra/pak10.pk3"})
    EXPECT_TRUE(inside(map(guest), game) && map(guest) != *pack_target) << guest;

  // Without a pack in use the game's own archive is found.
  write_text(game / "Zyra" / "pak1.pk3", "base");
  pack_target.reset();
  EXPECT_EQ(map("zyra\\pak1.pk3"), game / "Zyra" / "pak1.pk3");
  pad_target.reset();
  EXPECT_EQ(map("zyra/zyra2-native-pad.cfg"), game / "Zyra" / "zyra2-native-pad.cfg");
}

TEST_F(GuestPaths, NamesDifferingOnlyInCaseWarnOncePerFolderAndName) {
  if (!testing::host_keeps_case_apart(folder.path())) GTEST_SKIP() << "the host file system ignores case";
  write_text(game / "Config.cfg", "1");
  write_text(game / "config.cfg", "2");
  write_text(game / "Sub" / "ABC", "1");
  write_text(game / "Sub" / "abc", "2");
  write_text(game / "Sub" / "Abc", "3");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(map("CONFIG.CFG"), game / "Config.cfg") << "first in byte order";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: " + utf8_of(game) + " has files that differ only in case: Config.cfg, config.cfg; keep one of them\n");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(map("config.cfg"), game / "config.cfg") << "the exact name wins";
  EXPECT_EQ(map("Config.CFG"), game / "Config.cfg");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "one warning per folder and name";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(map("sub\\Abc"), game / "Sub" / "Abc");
  EXPECT_EQ(map("SUB\\aBC"), game / "Sub" / "ABC");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: " + utf8_of(game / "Sub") +
                " has files that differ only in case: ABC, Abc, abc; keep one of them\n");
}

TEST_F(GuestPaths, OnlyAsciiLettersIgnoreCase) {
  write_text(game / path_from_utf8("\u00c9t\u00e9.txt"), "x");
  EXPECT_EQ(map("\u00c9T\u00c9.TXT"), game / path_from_utf8("\u00c9T\u00c9.TXT")) << "\u00c9 and \u00e9 are different letters";
  EXPECT_EQ(map("\u00c9T\u00e9.TXT"), game / path_from_utf8("\u00c9t\u00e9.txt"));
}

TEST(LanguagePackArchive, IsSetOnceForTheProcess) {
  const std::optional<fs::path> before = language_pack_archive_path();
  set_language_pack_archive_path("first/pak1.pk3");
  set_language_pack_archive_path("second/pak1.pk3");
  const std::optional<fs::path> after = language_pack_archive_path();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, before.value_or("first/pak1.pk3")) << "later settings change nothing";

  // The mapping reads it when no redirect is chosen.
  auto host = new_host_state("game");
  EXPECT_EQ(map_guest_path(*host, "zyra\\pak1.pk3", GuestPathRedirects{language_pack_archive_path, nullptr}), *after);
}

// ---------------------------------------------------------------------------
// The pad bind file

TEST(PadBindFile, HoldsTheBindsLineByLine) {
  const std::string_view text = pad_bind_file_text();
  EXPECT_EQ(text.size(), 465u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
  EXPECT_TRUE(text.starts_with(
      "// Written by the port for the controller. Changed binds are kept in the game's own settings.\n"
      "bind JOY1 \"+moveup\"\n"));
  EXPECT_TRUE(text.ends_with("bind JOY26 \"warpinv guns\"\nbind JOY27 \"warpinv defense\"\n"));
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
}

TEST(PadBindFile, IsWrittenWithItsFoldersAndReplacesAnEditedOne) {
  TempFolder folder;
  const fs::path target = folder.path() / "a" / "b";
  const std::optional<fs::path> written = write_pad_bind_file_in(target);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, target / "zyra2-native-pad.cfg");
  EXPECT_EQ(file_text(*written), pad_bind_file_text());

  write_text(*written, "bind JOY1 \"quit\"\n");
  EXPECT_EQ(write_pad_bind_file_in(target), written);
  EXPECT_EQ(file_text(*written), pad_bind_file_text());

  // A file where the folder should be: no pad file, and the run goes on.
  write_text(folder.path() / "blocked", "");
  EXPECT_EQ(write_pad_bind_file_in(folder.path() / "blocked"), std::nullopt);
  EXPECT_EQ(write_pad_bind_file_in(folder.path() / "blocked" / "deeper"), std::nullopt);
}

TEST(PadBindFile, TheProgramFolderGetsItOncePerProcess) {
  const std::optional<fs::path> first = write_pad_bind_file();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->parent_path(), program_folder().value_or("."));
  EXPECT_EQ(file_text(*first), pad_bind_file_text());
  write_text(*first, "edited during the run\n");
  EXPECT_EQ(write_pad_bind_file(), first) << "the same answer";
  EXPECT_EQ(file_text(*first), "edited during the run\n") << "and no second write";
  std::error_code ignored;
  fs::remove(*first, ignored);
}

}  // namespace
}  // namespace host
