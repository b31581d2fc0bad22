// The handle table and file access: system paths, folder creation, the
// opens for writing, reads, writes, seeks, lengths and copies.
#include "engine/zip/zip_reader.h"
#include "files_fixture.h"

namespace engine::testing {
namespace {

class FileHandles : public FileSystemFixture {
 protected:
  void SetUp() override {
    start();
    printed.clear();
  }

  i32 create(const std::string& name) { return invoke(vfs_create_file, text(name)); }
  void write(i32 handle, const std::string& bytes) {
    const Ptr at = scratch(u32(bytes.size()) + 1);
    plant_text(at, bytes);
    EXPECT_EQ(invoke(vfs_write_bytes, at, i32(bytes.size()), handle), i32(bytes.size()));
  }
};

TEST_F(FileHandles, EveryRoutineNeedsAStartedFileSystem) {
  m.set_u32(kSearchListHead, 0);
  EXPECT_EQ(invoke(vfs_initialized), 0);
  expect_error(0, texts::kNotStarted, [&] { create("x.txt"); });
  expect_error(0, texts::kNotStarted, [&] { invoke(vfs_open_file_second_mode, text("x.txt")); });
  expect_error(0, texts::kNotStarted, [&] { invoke(vfs_close_handle, 1); });
  expect_error(0, texts::kNotStarted, [&] { invoke(vfs_read_bytes, scratch(4), 4, 1); });
  expect_error(0, texts::kNotStarted, [&] { invoke(vfs_write_bytes, scratch(4), 4, 1); });
  expect_error(0, texts::kNotStarted, [&] { invoke(vfs_set_position, 1, 0, 2); });
  expect_error(0, texts::kNotStarted, [&] { open("x.txt"); });
  expect_error(0, texts::kNotStarted, [&] { invoke(vfs_delete_file, text("x.txt")); });
  // The log file opens without it.
  EXPECT_NE(invoke(vfs_create_file_alt, text("early.log")), 0);
}

TEST_F(FileHandles, SystemPathsAlternateBetweenTwoBuffers) {
  const Ptr first = invoke(vfs_build_system_path, text("C:/GAME"), text("zyra/sub"), text("maps/a.bsp"));
  EXPECT_EQ(text_at(first), "C:/GAME\\zyra\\sub\\maps\\a.bsp") << "the base keeps its separators";
  const Ptr second = invoke(vfs_build_system_path, text("b"), text("f"), text("n"));
  const Ptr third = invoke(vfs_build_system_path, text("c"), text("f"), text("n"));
  EXPECT_NE(first, second);
  EXPECT_EQ(first, third);
  EXPECT_EQ(text_at(second), "b\\f\\n");
  EXPECT_EQ(text_at(invoke(vfs_writable_path, text("maps/out.txt"))), "zyra\\maps\\out.txt");
}

TEST_F(FileHandles, CreatingAFileMakesItsFoldersAndRefusesPathsThatLeave) {
  const i32 handle = create("save/slot1/game.sav");
  ASSERT_NE(handle, 0);
  write(handle, "saved");
  invoke(vfs_close_handle, handle);
  EXPECT_EQ(read_file("zyra/save/slot1/game.sav"), "saved");
  EXPECT_EQ(made_folders, (std::vector<std::string>{"C:", "C:\\GAME", "C:\\GAME\\zyra", "C:\\GAME\\zyra\\save",
                                                     "C:\\GAME\\zyra\\save\\slot1"}));

  for (const char* name : {"../escaped.txt", "save/../../escaped.txt", "x::y.txt"}) {
    made_folders.clear();
    printed.clear();
    EXPECT_EQ(create(name), 0) << name;
    EXPECT_TRUE(made_folders.empty()) << name;
    EXPECT_EQ(count_format(0x4e4e64), 1) << name;
    EXPECT_EQ(m.u32(handle_record(1)), 0u) << "the record stays free";
  }
  EXPECT_FALSE(exists("escaped.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "escaped.txt"));

  // Only folders within the first 127 characters are made.
  made_folders.clear();
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/f.txt";
  EXPECT_EQ(invoke(vfs_create_path, invoke(vfs_build_system_path, text("C:\\GAME"), text("zyra"), text(deep))), 0);
  for (const std::string& folder : made_folders) EXPECT_LE(folder.size(), 127u);
  EXPECT_EQ(made_folders.back(), "C:\\GAME\\zyra\\" + std::string(60, 'd'));
}

TEST_F(FileHandles, TheSevenHandlesRunOutAndAreHandedOutLowestFirst) {
  std::vector<i32> handles;
  for (int i = 0; i < 7; ++i) handles.push_back(create("f" + std::to_string(i) + ".txt"));
  EXPECT_EQ(handles, (std::vector<i32>{1, 2, 3, 4, 5, 6, 7}));
  expect_error(1, 0x4e4f38, [&] { create("more.txt"); });
  invoke(vfs_close_handle, 3);
  for (u32 i = 0; i < 104; i += 4) EXPECT_EQ(m.u32(handle_record(3) + i), 0u) << "closing clears the record";
  EXPECT_EQ(create("again.txt"), 3);
  for (i32 h : {1, 2, 3, 4, 5, 6, 7}) invoke(vfs_close_handle, h);
}

TEST_F(FileHandles, StreamsOfHandlesAreCheckedForRangeKindAndUse) {
  write_pack("zyra/pak1.pk3", {{"packed.txt", "p"}});
  m.set_u32(kSearchListHead, 0);
  variables.clear();
  start();
  expect_error(1, 0x4e4e34, [&] { invoke(vfs_stream_of_handle, 8); });
  expect_error(1, 0x4e4e34, [&] { invoke(vfs_stream_of_handle, -1); });
  expect_error(1, 0x4e4dec, [&] { invoke(vfs_stream_of_handle, 2); });
  const auto [member, length] = open("packed.txt");
  expect_error(1, 0x4e4e04, [&] { invoke(vfs_stream_of_handle, member); });
  expect_error(1, 0x4e4e04, [&] { invoke(vfs_write_bytes, scratch(4), 1, member); });
  invoke(vfs_close_handle, member);
  EXPECT_EQ(invoke(vfs_write_bytes, scratch(4), 4, 0), 0) << "handle 0 writes nothing";
  EXPECT_EQ(invoke(vfs_read_bytes, scratch(4), 4, 0), 0);
}

TEST_F(FileHandles, ReadsSeeksAndLengthsOnDiskAndInPacks) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data.push_back(char('a' + i % 26));
  write_file("zyra/disk.txt", data);
  write_pack("zyra/pak1.pk3", {{"packed.txt", data}});
  m.set_u32(kSearchListHead, 0);
  variables.clear();
  start();
  for (const char* name : {"disk.txt", "packed.txt"}) {
    const auto [handle, length] = open(name);
    ASSERT_NE(handle, 0) << name;
    EXPECT_EQ(length, 5000) << name;
    const Ptr buffer = scratch(5100);
    EXPECT_EQ(invoke(vfs_read_bytes, buffer, 10, handle), 10);
    EXPECT_EQ(invoke(vfs_get_position, handle), 10) << name;
    EXPECT_EQ(invoke(vfs_set_position, handle, 100, 0), 0) << name << ": forward from here";
    EXPECT_EQ(invoke(vfs_get_position, handle), 110) << name;
    EXPECT_EQ(invoke(vfs_read_bytes, buffer, 3, handle), 3);
    EXPECT_EQ(bytes_at(buffer, 3), data.substr(110, 3)) << name;
    EXPECT_EQ(invoke(vfs_set_position, handle, 4000, 2), 0) << name << ": from the start";
    EXPECT_EQ(invoke(vfs_read_bytes, buffer, 5100, handle), 1000) << name << ": the rest, then the end";
    EXPECT_EQ(bytes_at(buffer, 1000), data.substr(4000)) << name;
    expect_error(0, 0x4e5124, [&] { invoke(vfs_set_position, handle, 0, 3); });
    invoke(vfs_close_handle, handle);
  }
  // A file on disk rewinds; a member only moves forward.
  const auto [disk, disk_length] = open("disk.txt");
  read_all(disk);
  EXPECT_EQ(invoke(vfs_set_position, disk, -10, 1), 0) << "from the end";
  EXPECT_EQ(read_all(disk), data.substr(4990));
  EXPECT_EQ(invoke(vfs_set_position, disk, 0, 2), 0);
  EXPECT_EQ(invoke(vfs_file_length, disk), 5000);
  EXPECT_EQ(invoke(vfs_get_position, disk), 0) << "measuring keeps the position";
  invoke(vfs_close_handle, disk);
  const auto [member, member_length] = open("packed.txt");
  read_all(member);
  EXPECT_EQ(invoke(vfs_set_position, member, 0, 2), -1);
  invoke(vfs_close_handle, member);
}

TEST_F(FileHandles, AClosedMembersReaderIsAFatalErrorToReadOrSeek) {
  write_pack("zyra/pak1.pk3", {{"packed.txt", "abc"}});
  m.set_u32(kSearchListHead, 0);
  variables.clear();
  start();
  const auto [handle, length] = open("packed.txt");
  const Ptr stream = m.u32(handle_record(handle));
  invoke(zip_close_member, stream);
  EXPECT_EQ(expect_error(0, texts::kMemberNotOpen, [&] { invoke(vfs_read_bytes, scratch(4), 3, handle); }).text,
            "[member packed.txt not open]");
  expect_error(0, texts::kMemberNotOpen, [&] { invoke(vfs_set_position, handle, 1, 0); });
  expect_error(0, texts::kMemberNotOpen, [&] { invoke(vfs_get_position, handle); });
}

TEST_F(FileHandles, TheThreeOpensForWritingUseTheirOwnModesAndTexts) {
  write_file("zyra/log.txt", "old ");
  set_variable("fs_debug", "1");
  const i32 appended = invoke(vfs_open_file_second_mode, text("log.txt"));
  write(appended, "more");
  invoke(vfs_close_handle, appended);
  EXPECT_EQ(read_file("zyra/log.txt"), "old more") << "the second mode's text is \"ab\" here";
  const i32 replaced = invoke(vfs_create_file_alt, text("log.txt"));
  write(replaced, "new");
  invoke(vfs_close_handle, replaced);
  EXPECT_EQ(read_file("zyra/log.txt"), "new");
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"[opening second C:\\GAME\\zyra\\log.txt]",
                                                      "[creating alt C:\\GAME\\zyra\\log.txt]"}));
}

TEST_F(FileHandles, FormattedWritesAreCutAt4095Characters) {
  const i32 handle = create("formatted.txt");
  invoke(vfs_write_formatted, handle, text("%s=%i\n"), text("lives"), 3);
  const std::string exact(4095, 'x'), longer(5000, 'y');
  invoke(vfs_write_formatted, handle, text("%s"), text(exact));
  invoke(vfs_write_formatted, handle, text("%s"), text(longer));
  invoke(vfs_close_handle, handle);
  EXPECT_EQ(read_file("zyra/formatted.txt"), "lives=3\n" + exact + std::string(4095, 'y'));
}

TEST_F(FileHandles, FlushingMakesTheStreamUnbufferedAndWritesTheBufferOut) {
  const i32 handle = create("flushed.txt");
  write(handle, "buffered");
  EXPECT_EQ(read_file("zyra/flushed.txt"), "");
  EXPECT_EQ(invoke(vfs_flush_stream, handle), 0);
  EXPECT_EQ(read_file("zyra/flushed.txt"), "buffered");
  write(handle, "+direct");
  EXPECT_EQ(read_file("zyra/flushed.txt"), "buffered+direct");
  invoke(vfs_close_handle, handle);

  const i32 flagged = create("flagged.txt");
  m.set_u32(handle_record(flagged) + 8, 1);  // flush after every write
  write(flagged, "at once");
  EXPECT_EQ(read_file("zyra/flagged.txt"), "at once");
  const i32 plain = create("plain.txt");
  write(plain, "later");
  EXPECT_EQ(invoke(vfs_flush_handle, plain), 0);
  EXPECT_EQ(read_file("zyra/plain.txt"), "later");
  invoke(vfs_close_handle, flagged);
  invoke(vfs_close_handle, plain);
}

TEST_F(FileHandles, GameFilesAreCopiedWhole) {
  const std::string data(70000, 'c');
  write_file("zyra/from.dat", data);
  const std::size_t held = services->live.size();
  invoke(vfs_copy_game_file, text("from.dat"), text("copies/to.dat"));
  EXPECT_EQ(read_file("zyra/copies/to.dat"), data);
  EXPECT_EQ(printed_texts().back(), "[copy C:\\GAME\\zyra\\from.dat to C:\\GAME\\zyra\\copies\\to.dat]");
  invoke(vfs_copy_game_file, text("missing.dat"), text("nothing.dat"));
  EXPECT_FALSE(exists("zyra/nothing.dat"));
  invoke(vfs_copy_game_file, text("from.dat"), text("../outside.dat"));
  EXPECT_FALSE(exists("outside.dat"));
  EXPECT_EQ(services->live.size(), held) << "the copies' blocks and streams were released";
}

TEST_F(FileHandles, AFinishedFileReplacesTheOldOneInOneStep) {
  write_file("zyra/settings.cfg", "old");
  write_file("zyra/settings.cfg.tmp", "new");
  EXPECT_EQ(vfs_replace_file(m, 0, text("settings.cfg.tmp"), text("settings.cfg")), 0);
  EXPECT_EQ(read_file("zyra/settings.cfg"), "new");
  EXPECT_FALSE(exists("zyra/settings.cfg.tmp"));

  EXPECT_EQ(vfs_replace_file(m, 0, text("missing.tmp"), text("settings.cfg")), -1);
  EXPECT_EQ(read_file("zyra/settings.cfg"), "new") << "a failed rename leaves the old file";

  write_file("zyra/inside.tmp", "x");
  EXPECT_EQ(vfs_replace_file(m, 0, text("inside.tmp"), text("../outside.cfg")), -1);
  EXPECT_FALSE(exists("outside.cfg"));
  EXPECT_TRUE(exists("zyra/inside.tmp"));
}

// The epilogue entry restores the two registers the routine saved and returns.
TEST_F(FileHandles, TheCloseRoutinesEpilogueEntryReturnsWithTheSavedRegisters) {
  const u32 esp = m.esp;
  m.push32(0x12345678);  // return address
  m.push32(0x5E5E5E5E);  // saved esi
  m.push32(0xD1D1D1D1);  // saved edi
  cpu::dispatch(m, 0x430001);
  EXPECT_EQ(m.esp, esp);
  EXPECT_EQ(m.edi, 0xD1D1D1D1u);
  EXPECT_EQ(m.esi, 0x5E5E5E5Eu);
}

}  // namespace
}  // namespace engine::testing
