#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "disc/src/lib/disc.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;

namespace {

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).generic_string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Disc, RawDrivePaths) {
  const std::pair<const char*, bool> cases[] = {
      {"\\\\.\\E:", true}, {"//./e:", true},   {"\\\\.\\E:\\", false}, {"\\\\.\\1:", false},
      {"\\\\?\\E:", false}, {"E:", false}, {"//./EE", false}, {"", false},
  };
  for (const auto& [path, raw] : cases) EXPECT_EQ(disc::is_raw_drive_path(path), raw) << path;
  EXPECT_TRUE(disc::disc_is_image_path("//./e:"));
}

TEST(Disc, ImagePathsAreExistingFilesWithAnImageExtension) {
  TempFolder folder("disc-image-paths");
  for (const char* name : {"a.iso", "b.BIN", "c.Img", "d.mdf", "e.cue", "f.CCD", "g.zip", "iso", "h.iso.txt"})
    write(folder.path() / name, "x");
  fs::create_directories(folder.path() / "folder.iso");
  for (const char* name : {"a.iso", "b.BIN", "c.Img", "d.mdf", "e.cue", "f.CCD"})
    EXPECT_TRUE(disc::disc_is_image_path(folder.path() / name)) << name;
  for (const char* name : {"g.zip", "iso", "h.iso.txt", "folder.iso", "missing.iso"})
    EXPECT_FALSE(disc::disc_is_image_path(folder.path() / name)) << name;
}

TEST(Disc, WritableProbeLeavesNothingBehind) {
  TempFolder folder("disc-writable");
  EXPECT_TRUE(disc::disc_probe_writable(folder.path()));
  EXPECT_TRUE(fs::is_empty(folder.path()));
  EXPECT_FALSE(disc::disc_probe_writable(folder.path() / "missing"));
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

TEST(Disc, StagingFolderReplacesTheLastExtension) {
  const std::pair<fs::path, fs::path> cases[] = {
      {"C:/Games/Games.old", "C:/Games/Games.copying"},
      {"/opt/game", "/opt/game.copying"},
      {"game/", "game.copying"},
      {"a.b/zyra", "a.b/zyra.copying"},
  };
  for (const auto& [destination, staging] : cases)
    EXPECT_EQ(disc::staging_folder(destination, "copying"), staging) << destination;
}

TEST(Disc, FolderCopyCopiesTheWholeTreeThroughAStagingFolder) {
  TempFolder folder("disc-copy");
  const fs::path source = folder.path() / "cd";
  write(source / "ZYRA2.EXE", "engine");
  write(source / "zyra" / "pak0.pk3", "archive!");
  write(source / "zyra" / "deep" / "er" / "file.txt", "");
  fs::create_directories(source / "empty");
  fs::permissions(source / "ZYRA2.EXE", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Left over from an attempt that failed.
  write(folder.path() / "game.copying" / "stale.txt", "old");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const fs::path destination = folder.path() / "game";
  const auto failure = disc::folder_copy(source, destination, [&](std::uint64_t done, std::uint64_t total) {
    reports.emplace_back(done, total);
    return true;
  });
  ASSERT_EQ(failure, std::nullopt);
  EXPECT_EQ(tree_of(destination), (std::vector<std::string>{"ZYRA2.EXE", "zyra/", "zyra/deep/", "zyra/deep/er/",
                                                           "zyra/deep/er/file.txt", "zyra/pak0.pk3"}));
  EXPECT_EQ(read_file(destination / "zyra" / "pak0.pk3"), "archive!");
  EXPECT_FALSE(fs::exists(folder.path() / "game.copying"));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{14, 14}));
  EXPECT_NE(fs::status(destination / "ZYRA2.EXE").permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(source / "ZYRA2.EXE", fs::perms::owner_write, fs::perm_options::add);  // so it can be removed
}

TEST(Disc, FolderCopyOfAnUnreadableSourceSaysSoAndWritesNothing) {
  TempFolder folder("disc-copy-missing");
  const auto failure = disc::folder_copy(folder.path() / "nothing", folder.path() / "game", {});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->rfind((folder.path() / "nothing").string() + " can't be read: ", 0), 0u) << *failure;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(Disc, FolderCopyIntoAPlaceThatCantHoldFoldersSaysSo) {
  TempFolder folder("disc-copy-blocked");
  write(folder.path() / "cd" / "GAME.EXE", "engine");
  write(folder.path() / "blocker", "a file where a folder should be");
  const fs::path destination = folder.path() / "blocker" / "game";
  const auto failure = disc::folder_copy(folder.path() / "cd", destination, {});
  ASSERT_TRUE(failure);
  const std::string message = "The game couldn't be copied into " + destination.string() + ": ";
  EXPECT_EQ(failure->substr(0, message.size()), message);
  EXPECT_GT(failure->size(), message.size());
}

#ifndef _WIN32
TEST(Disc, FolderCopyTakesOnlyRegularFilesAndFollowsNoLink) {
  TempFolder folder("disc-copy-links");
  const fs::path source = folder.path() / "cd";
  write(source / "GAME.EXE", "engine");
  write(folder.path() / "secret" / "key.txt", "private");
  fs::create_symlink(folder.path() / "secret" / "key.txt", source / "key-link.txt");
  fs::create_directory_symlink(folder.path() / "secret", source / "secret-folder");
  ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0600), 0);  // a copy would wait on it forever

  const fs::path destination = folder.path() / "game";
  ASSERT_EQ(disc::folder_copy(source, destination, {}), std::nullopt);
  EXPECT_EQ(tree_of(destination), (std::vector<std::string>{"GAME.EXE"}));
}

TEST(Disc, LeftOverStagingFoldersAreClearedWithoutFollowingLinks) {
  TempFolder folder("disc-copy-stale-links");
  write(folder.path() / "cd" / "GAME.EXE", "engine");
  write(folder.path() / "keep" / "precious.txt", "mine");
  // A left-over staging folder that is itself a link, and one holding a link.
  fs::create_directory_symlink(folder.path() / "keep", folder.path() / "one.copying");
  write(folder.path() / "two.copying" / "stale.txt", "old");
  fs::create_directory_symlink(folder.path() / "keep", folder.path() / "two.copying" / "inner");

  for (const char* name : {"one", "two"}) {
    ASSERT_EQ(disc::folder_copy(folder.path() / "cd", folder.path() / name, {}), std::nullopt) << name;
    EXPECT_EQ(tree_of(folder.path() / name), (std::vector<std::string>{"GAME.EXE"})) << name;
  }
  EXPECT_EQ(read_file(folder.path() / "keep" / "precious.txt"), "mine");
}
#endif
