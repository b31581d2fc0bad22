// Directory listings across the search list, the file system's console
// commands, and the file details of the writable game folder.
#include <chrono>

#include "engine/crt/crt.h"
#include "engine/memory/tagged_memory.h"
#include "files_fixture.h"
#include "shared/crt/folders.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;

class DirectoryListings : public FileSystemFixture {
 protected:
  std::vector<std::string> list(const char* path, const char* extension) {
    const Ptr count = scratch(4);
    m.set_i32(count, -7);
    const Ptr listing =
        invoke(vfs_list_directory, path == nullptr ? Ptr{0} : text(path), extension == nullptr ? Ptr{0} : text(extension), count);
    std::vector<std::string> names;
    if (listing != 0)
      for (Ptr at = listing; m.u32(at) != 0; at += 4) names.push_back(text_at(m.u32(at)));
    EXPECT_EQ(m.i32(count), i32(names.size()));
    if (names.empty()) {
      EXPECT_EQ(listing, 0u) << "nothing found gives no listing";
    }
    invoke(vfs_release_listing, listing);
    return names;
  }
};

TEST_F(DirectoryListings, NamesComeFromPacksAndFoldersOnceEachInSearchOrder) {
  write_pack("zyra/pak0.pk3", {{"F/a.X", ""}, {"F/x/b.X", ""}, {"F/x/y/c.X", ""}, {"F/d.Y", ""}, {"Fe/e.X", ""},
                               {"f/shared.x", ""}, {"G/a.X", ""}});
  write_pack("zyra/pak1.pk3", {{"f/shared.x", ""}, {"f/one.x", ""}});
  write_file("zyra/F/shared.x", "");
  write_file("zyra/F/Disk.x", "");
  write_file("zyra/F/sub/not-a-file.x/inner", "");
  start();
  const int general_blocks = tagged_blocks(kTagGeneral);

  EXPECT_EQ(list("F", ".x"), (std::vector<std::string>{"shared.x", "one.x", "a.x", "x/b.x", "Disk.x"}))
      << "pak1 first; the folder's own shared.x is a duplicate; no deeper than one subfolder; "
         "Fe/ is another folder; a folder named like a file is no file";
  EXPECT_EQ(list("F", ".X"), (std::vector<std::string>{"Disk.x", "shared.x"}))
      << "pack names are lower case; the folder's search ignores case";
  EXPECT_EQ(list("F/", ".x"), (std::vector<std::string>{"shared.x", "one.x", "a.x", "x/b.x", "Disk.x"}))
      << "a trailing separator names the same folder";
  EXPECT_EQ(list(nullptr, ".x"), (std::vector<std::string>{}));
  EXPECT_EQ(list("none", ".x"), (std::vector<std::string>{}));
  EXPECT_EQ(list("../..", ""), (std::vector<std::string>{})) << "a listing stays in the game folders";
  EXPECT_EQ(list(std::string(130, 'p').c_str(), ".x"), (std::vector<std::string>{})) << "too long a folder";
  EXPECT_EQ(tagged_blocks(kTagGeneral), general_blocks) << "listings and their names were released";
}

TEST_F(DirectoryListings, PathsSplitAtTheirLastSeparator) {
  const struct {
    const char* path;
    i32 result, depth;
    const char* folder;
  } cases[] = {
      {"a/b\\c.x", 3, 2, "a/b"}, {"name.x", 0, 0, ""}, {"/lead", 0, 1, ""}, {"", 0, 0, ""}, {"a/b/", 3, 2, "a/b"},
  };
  for (const auto& c : cases) {
    const Ptr buffer = scratch(128), depth = scratch(4);
    EXPECT_EQ(invoke(vfs_path_split, text(c.path), buffer, depth), c.result) << c.path;
    EXPECT_EQ(m.i32(depth), c.depth) << c.path;
    EXPECT_EQ(text_at(buffer), c.folder) << c.path;
  }
}

TEST_F(DirectoryListings, AListingHoldsAtMost4095Names) {
  start();
  const Ptr names = scratch(4 * 4096);
  i32 count = 0;
  for (int i = 0; i < 4100; ++i) count = invoke(vfs_listing_add, text("n" + std::to_string(i)), names, count);
  EXPECT_EQ(count, 4095);
  EXPECT_EQ(invoke(vfs_listing_add, text("n0"), names, 3), 3) << "a duplicate is not added";
  EXPECT_EQ(invoke(vfs_listing_add, text("N0"), names, 3), 4) << "the comparison minds case";
}

class FileSystemCommands : public FileSystemFixture {
 protected:
  void SetUp() override {
    write_pack("zyra/pak0.pk3", {{"a.txt", "a"}});
    write_file("zyra/maps/one.txt", "1");
    start();
    printed.clear();
  }
  void run(std::vector<std::string> words, void (*command)(Machine&)) {
    arguments = std::move(words);
    printed.clear();
    command(m);  // a console command: no arguments, no result
  }
  void command(Address entry) {
    const u32 esp = m.esp;
    m.push32(kReturnSentinel);
    cpu::dispatch(m, entry);
    EXPECT_EQ(m.esp, esp);
  }
  void run(std::vector<std::string> words, Address entry) {
    arguments = std::move(words);
    printed.clear();
    command(entry);
  }
};

TEST_F(FileSystemCommands, PathListsTheSearchListAndTheOpenHandles) {
  const auto [handle, length] = open("maps/one.txt");
  run({"path"}, vfs_path_command().address);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"[search path]", "[pack C:\\GAME\\zyra\\pak0.pk3 1]",
                                                      "[C:\\GAME|zyra]", "\n", "[handle 1 maps/one.txt]"}));
  invoke(vfs_set_allowed_archive_checksums, text("5"));
  run({"path"}, vfs_path_command().address);
  EXPECT_EQ(printed_texts()[2], "[not allowed]");
  invoke(vfs_close_handle, handle);
}

TEST_F(FileSystemCommands, TouchOpensAndClosesAlongTheSearchPath) {
  run({"touch"}, vfs_touch_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[touch usage]"});
  set_variable("fs_debug", "1");
  run({"touch", "a.txt"}, vfs_touch_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[member a.txt in C:\\GAME\\zyra\\pak0.pk3]"});
  for (i32 h = 1; h < 8; ++h) EXPECT_EQ(m.u32(handle_record(h)), 0u);
  run({"touch", "missing.txt"}, vfs_touch_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{}) << "only the open's own developer message";
}

TEST_F(FileSystemCommands, ChangeFolderMovesTheShellFolderOnly) {
  std::error_code error;
  const std::string process_folder = [&] {
    const Ptr at = scratch(260);
    crt::getcwd(m, kCrt, at, 260);
    return text_at(at);
  }();

  run({"cd"}, vfs_cd_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[C:\\GAME\\zyra\\]"});
  run({"cd", "maps"}, vfs_cd_command().address);
  EXPECT_EQ(variable_text("fs_cwd"), "C:\\GAME\\zyra\\maps");
  EXPECT_EQ(variable_text("fs_rcwd"), "maps");
  run({"cd", ".."}, vfs_cd_command().address);
  EXPECT_EQ(variable_text("fs_cwd"), "C:\\GAME\\zyra");
  EXPECT_EQ(variable_text("fs_rcwd"), "") << "the root itself";
  run({"cd", "C:\\"}, vfs_cd_command().address);
  EXPECT_EQ(variable_text("fs_cwd"), "C:\\") << "outside the root: only the absolute folder follows";
  EXPECT_EQ(variable_text("fs_rcwd"), "");

  const int stores = stored_texts;
  run({"cd", "nowhere"}, vfs_cd_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[cd nowhere: No such file or directory]"});
  run({"cd", "a", "b"}, vfs_cd_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[cd usage]"});
  run({"cd", std::string(300, 'x')}, vfs_cd_command().address);
  EXPECT_EQ(printed_texts().size(), 1u);
  EXPECT_EQ(stored_texts, stores) << "failures change nothing";

  const Ptr now = scratch(260);
  crt::getcwd(m, kCrt, now, 260);
  EXPECT_EQ(text_at(now), process_folder) << "the process's folder is back";
}

TEST_F(FileSystemCommands, FolderListingFiltersSortsAndRestoresTheFolder) {
  write_file("zyra/maps/big.bsp", std::string(3 * 1024 * 1024 / 2, 'b'));
  write_file("zyra/maps/small.txt", "12345");
  fs::create_directories(game / "zyra" / "maps" / "sub");
  // Fixed write times, so the date column and the date order are known.
  const auto at = [](int seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{seconds}});
  };
  fs::last_write_time(game / "zyra" / "maps" / "one.txt", at(946728300));    // 2000-01-01 12:05 UTC
  fs::last_write_time(game / "zyra" / "maps" / "small.txt", at(946685100));  // 2000-01-01 00:05 UTC
  fs::last_write_time(game / "zyra" / "maps" / "big.bsp", at(946771200));    // 2000-01-02 00:00 UTC

  run({"dir", "maps", "/o-s", "/a-d"}, vfs_dir_command().address);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].text, "[listing C:\\GAME\\zyra\\maps]");
  EXPECT_EQ(printed[1].text,
            "01/02/2000 00:00a      1.5M big.bsp\n"
            "01/01/2000 00:05a      0.0K small.txt\n"
            "01/01/2000 00:05p      0.0K one.txt\n"
            "3 files, 1572870 bytes\n")
      << "largest first, folders left out";

  run({"dir", "maps"}, vfs_dir_command().address);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_NE(printed[1].text.find("DIR       sub\n"), std::string::npos) << "folders are listed by default";
  EXPECT_NE(printed[1].text.find("4 files, 1572870 bytes"), std::string::npos);

  run({"dir", "maps/sub"}, vfs_dir_command().address);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"[listing C:\\GAME\\zyra\\maps\\sub]", "[nothing found]"}))
      << "a folder named without wildcards lists its content";
  run({"dir", "/x"}, vfs_dir_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[dir usage]"});
  run({"dir", "nowhere/*.txt"}, vfs_dir_command().address);
  EXPECT_EQ(printed_texts(), std::vector<std::string>{"[No such file or directory]"});

  const Ptr now = scratch(260);
  crt::getcwd(m, kCrt, now, 260);
  EXPECT_EQ(text_at(now), "C:\\GAME") << "the process's folder is back";
}

TEST_F(FileSystemCommands, SortKeysAddUpAndAKeyNamedTwiceEndsItsOption) {
  run({"dir", "/o-s-nd", "/on", "/oe"}, vfs_dir_command().address);
  EXPECT_EQ(m.i32(0x6594a0), 4);
  EXPECT_EQ(m.u32(0x659bb8), vfs_dir_compare_size().address);
  EXPECT_EQ(m.i32(0x659ba4), 1);
  EXPECT_EQ(m.u32(0x659bbc), vfs_dir_compare_name().address);
  EXPECT_EQ(m.i32(0x659ba8), 1) << "the key keeps its first reverse flag";
  EXPECT_EQ(m.u32(0x659bc0), vfs_dir_compare_date().address);
  EXPECT_EQ(m.u32(0x659bc4), vfs_dir_compare_extension().address);

  invoke(vfs_dir_parse_attributes, text("/a"));
  EXPECT_EQ(m.u32(0x6595a8), 32u) << "the option letter itself selects the archive bit here";
  invoke(vfs_dir_parse_attributes, text("/x"));
  EXPECT_EQ(m.u32(0x6595a8), 0u);
  EXPECT_EQ(m.u32(0x659700), 0u) << "hidden and system entries are then listed too";
  invoke(vfs_dir_parse_attributes, text("/a-hd"));
  EXPECT_EQ(m.u32(0x6595a8), 32u | 16u);
  EXPECT_EQ(m.u32(0x659700), 2u);
}

TEST_F(FileSystemCommands, FolderEntriesCompareByEachKey) {
  const auto record = [&](const char* name, u32 size, i32 time, u32 attributes) {
    const Ptr r = scratch(280);
    m.set_u32(r, attributes);
    m.set_i32(r + 12, time);
    m.set_u32(r + 16, size);
    plant_text(r + 20, name);
    return r;
  };
  const Ptr file = record("b.TXT", 10, 100, 32), folder = record("A.dat", 0, 200, 16);
  EXPECT_GT(invoke(vfs_dir_compare_name, file, folder), 0);
  EXPECT_EQ(invoke(vfs_dir_compare_size, file, folder), 10);
  EXPECT_GT(invoke(vfs_dir_compare_extension, file, folder), 0);
  EXPECT_EQ(invoke(vfs_dir_compare_date, file, folder), -100);
  EXPECT_EQ(invoke(vfs_dir_compare_folders, file, folder), -1);
  EXPECT_EQ(invoke(vfs_dir_compare_folders, folder, file), 1);
  EXPECT_EQ(invoke(vfs_dir_compare_folders, file, file), 0);
}

class FileDetails : public FileSystemFixture {
 protected:
  void SetUp() override {
    start();
    printed.clear();
  }
};

TEST_F(FileDetails, DescribeCompareAndDelete) {
  const auto at = [](int seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{seconds}});
  };
  write_file("zyra/old.txt", "12345");
  write_file("zyra/new.txt", "1");
  fs::last_write_time(game / "zyra" / "old.txt", at(946728300));  // 12:05
  fs::last_write_time(game / "zyra" / "new.txt", at(946728310));

  const Ptr date = scratch(64), size = scratch(64);
  invoke(vfs_describe_file, text("old.txt"), date, size);
  EXPECT_EQ(text_at(date), "1/1/2000 0:05p");
  EXPECT_EQ(text_at(size), "5");
  plant_text(date, "stale");
  invoke(vfs_describe_file, text("missing.txt"), date, size);
  EXPECT_EQ(text_at(date), "");
  EXPECT_EQ(text_at(size), "");

  EXPECT_EQ(invoke(vfs_compare_file_times, text("new.txt"), text("old.txt")), 10);
  EXPECT_EQ(invoke(vfs_compare_file_times, text("old.txt"), text("new.txt")), -10);
  EXPECT_EQ(invoke(vfs_compare_file_times, text("old.txt"), text("old.txt")), 0);
  EXPECT_EQ(invoke(vfs_compare_file_times, text("missing.txt"), text("old.txt")), 0);
  EXPECT_EQ(invoke(vfs_compare_file_times, text("old.txt"), text("missing.txt")), 1);

  set_variable("fs_debug", "1");
  EXPECT_EQ(invoke(vfs_delete_file, text("old.txt")), 0);
  EXPECT_FALSE(exists("zyra/old.txt"));
  EXPECT_EQ(invoke(vfs_delete_file, text("old.txt")), -1);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"[deleting C:\\GAME\\zyra\\old.txt]",
                                                      "[deleting C:\\GAME\\zyra\\old.txt]"}));
  // Names that would leave the game folder reach nothing outside it.
  write_file("outside.txt", "keep");
  EXPECT_EQ(invoke(vfs_delete_file, text("../outside.txt")), -1);
  EXPECT_EQ(read_file("outside.txt"), "keep");
  invoke(vfs_describe_file, text("../outside.txt"), date, size);
  EXPECT_EQ(text_at(size), "");
  EXPECT_EQ(invoke(vfs_compare_file_times, text("../outside.txt"), text("new.txt")), 0);
  EXPECT_EQ(invoke(vfs_compare_file_times, text("new.txt"), text("../outside.txt")), 1);
  fs::create_directories(game / "zyra" / "folder");
  EXPECT_EQ(invoke(vfs_delete_file, text("folder")), -1) << "folders are not deleted";
  EXPECT_TRUE(exists("zyra/folder"));
}

}  // namespace
}  // namespace engine::testing
