// Whole files: loading into tagged memory, measuring, saving, and the
// journal of configuration files; and the text-definition cache over them.
#include "engine/common/core.h"
#include "engine/memory/tagged_memory.h"
#include "files_fixture.h"

namespace engine::testing {
namespace {

class WholeFiles : public FileSystemFixture {
 protected:
  void SetUp() override {
    start();
    printed.clear();
  }

  // A journal variable with `mode`, and its data file open on a handle.
  i32 journal(i32 mode, const std::string& recorded = "") {
    const Ptr record = scratch(40);
    m.set_i32(record + 32, mode);
    m.set_u32(kCvarJournal, record);
    if (mode == 2) write_file("zyra/journal.dat", recorded);
    const i32 handle = mode == 1 ? invoke(vfs_create_file, text("journal.dat")) : open("journal.dat").first;
    m.set_i32(kEngineJournalDataFile, handle);
    return handle;
  }

  static std::string with_length(const std::string& text) {
    const u32 n = u32(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
  }
};

TEST_F(WholeFiles, LoadsMeasuresAndReleases) {
  write_file("zyra/scripts/a.cfg", "bind x jump\n");
  write_file("zyra/empty.txt", "");
  write_pack("zyra/pak0.pk3", {{"packed.txt", "from the pack"}});
  m.set_u32(kSearchListHead, 0);
  variables.clear();
  start();
  const int file_blocks = tagged_blocks(kTagFile);

  EXPECT_EQ(load("scripts/a.cfg"), (std::pair<i32, std::string>{12, "bind x jump\n"}));
  EXPECT_EQ(load("packed.txt"), (std::pair<i32, std::string>{13, "from the pack"}));
  EXPECT_EQ(load("empty.txt"), (std::pair<i32, std::string>{0, ""}));
  EXPECT_EQ(tagged_blocks(kTagFile), file_blocks) << "every block released";

  EXPECT_EQ(invoke(vfs_load_file, text("scripts/a.cfg"), Ptr{0}, 0), 12) << "measuring";
  EXPECT_EQ(tagged_blocks(kTagFile), file_blocks);
  EXPECT_EQ(invoke(vfs_load_file_default, text("packed.txt"), Ptr{0}), 13);
  for (i32 h = 1; h < 8; ++h) EXPECT_EQ(m.u32(handle_record(h)), 0u) << "no handle stays open";

  printed.clear();
  EXPECT_EQ(load("missing.txt", 1).first, -1);
  EXPECT_TRUE(printed.empty()) << "quiet";
  EXPECT_EQ(invoke(vfs_load_file_default, text("missing.txt"), scratch(4)), -1);
  EXPECT_EQ(count_format(0x4e4ff8), 1) << "the default load is never quiet";

  expect_error(0, 0x4e51c0, [&] { invoke(vfs_load_file, text(""), scratch(4), 0); });
  expect_error(0, 0x4e51c0, [&] { invoke(vfs_load_file, Ptr{0}, scratch(4), 0); });
  expect_error(0, 0x4e51e0, [&] { invoke(vfs_release_loaded_file, Ptr{0}); });
}

TEST_F(WholeFiles, TheDefaultLoadGoesThroughTheLoadersEntry) {
  // A wrapper planted at the entry (as the game patches plant one) sees the call.
  static int wrapped = 0;
  wrapped = 0;
  m.dispatch_map.insert(vfs_load_file().address, [](Machine& mm) {
    ++wrapped;
    vfs_load_file().entry(mm);
  });
  write_file("zyra/ui/options.urc", "menu");
  const Ptr block = scratch(4);
  EXPECT_EQ(invoke(vfs_load_file_default, text("ui/options.urc"), block), 4);
  EXPECT_EQ(wrapped, 1);
  invoke(vfs_release_loaded_file, m.u32(block));
}

TEST_F(WholeFiles, SavingWritesTheBlockToANewFile) {
  const std::string data = "line one\nline two\n";
  invoke(vfs_save_file, text("saves/s1.txt"), text(data), i32(data.size()));
  EXPECT_EQ(read_file("zyra/saves/s1.txt"), data);
  invoke(vfs_save_file_alt, text("saves/s2.txt"), text("alt"), 3);
  EXPECT_EQ(read_file("zyra/saves/s2.txt"), "alt");
  for (i32 h = 1; h < 8; ++h) EXPECT_EQ(m.u32(handle_record(h)), 0u);

  invoke(vfs_save_file, text("../outside.txt"), text("x"), 1);
  EXPECT_EQ(printed_texts().back(), "[cannot save ../outside.txt]");
  EXPECT_FALSE(std::filesystem::exists(root / "outside.txt"));
  expect_error(0, 0x4e5210, [&] { invoke(vfs_save_file, Ptr{0}, text("x"), 1); });
  expect_error(0, 0x4e5210, [&] { invoke(vfs_save_file, text("x.txt"), Ptr{0}, 1); });
  EXPECT_EQ(text_at(invoke(vfs_game_dir_name)), "zyra");
}

TEST_F(WholeFiles, RecordingCopiesLoadedConfigurationFilesIntoTheJournal) {
  write_file("zyra/autoexec.cfg", "set a 1\n");
  write_file("zyra/notes.txt", "not a configuration");
  const i32 handle = journal(1);
  load("autoexec.cfg");
  load("notes.txt");
  invoke(vfs_load_file, text("autoexec.cfg"), Ptr{0}, 0);  // measuring: nothing recorded
  load("missing.cfg", 1);
  EXPECT_EQ(read_file("zyra/journal.dat"), with_length("set a 1\n")) << "flushed at once";
  EXPECT_EQ(printed_texts(true), std::vector<std::string>{"[recording autoexec.cfg]"});
  invoke(vfs_close_handle, handle);
}

TEST_F(WholeFiles, PlaybackTakesConfigurationFilesFromTheJournal) {
  write_file("zyra/autoexec.cfg", "what the disk holds");
  journal(2, with_length("recorded text") + with_length("second") + std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(load("autoexec.cfg"), (std::pair<i32, std::string>{13, "recorded text"}));
  EXPECT_EQ(invoke(vfs_load_file, text("autoexec.cfg"), Ptr{0}, 0), 19) << "measuring reads the disk, as recording did";
  EXPECT_EQ(load("never-on-disk.cfg"), (std::pair<i32, std::string>{6, "second"}));
  EXPECT_EQ(load("autoexec.cfg").first, -1) << "a negative length is no recording";
  EXPECT_EQ(load("autoexec.cfg").first, -1) << "exhausted";
  EXPECT_EQ(printed_texts(true).front(), "[playing back autoexec.cfg]");
}

TEST_F(WholeFiles, AShortJournalIsAFatalError) {
  write_file("zyra/autoexec.cfg", "x");
  journal(2, with_length("twenty bytes of text").substr(0, 10));
  expect_error(0, 0x4e515c, [&] { invoke(vfs_load_file, text("autoexec.cfg"), scratch(4), 0); });
}

class TextDefinitionCache : public WholeFiles {};

TEST_F(TextDefinitionCache, DefinitionsAreLoadedCachedAndAnswered) {
  write_file("zyra/sound/door.dfn", "0.75 4\n1 2 300 -1\n");
  const Ptr count = scratch(4);
  m.x87_top = 0;
  EXPECT_FLOAT_EQ(float(invoke(textdef_find, text("sound/door.wav"))), 0.75f);
  const Ptr values = invoke(textdef_find_field, text("SOUND/DOOR.WAV"), count);
  ASSERT_NE(values, 0u);
  EXPECT_EQ(m.i32(count), 4);
  EXPECT_EQ(bytes_at(values, 4), std::string("\x01\x02\x2c\xff", 4)) << "each value's low byte";
  EXPECT_EQ(m.i32(kTextDefsInUse), 1) << "the second request was answered from the cache";

  EXPECT_FLOAT_EQ(float(invoke(textdef_find, text("sound/none.wav"))), -1.0f) << "the image's value for none";
  EXPECT_EQ(invoke(textdef_find_field, text("sound/none.wav"), count), 0u);
  EXPECT_EQ(m.i32(count), 0);
  EXPECT_TRUE(printed.empty()) << "a missing definition is no message";
  EXPECT_EQ(tagged_blocks(kTagFile), 0) << "loaded texts are released";
}

TEST_F(TextDefinitionCache, CountsAreBoundedAndMissingValuesReadAsZero) {
  std::string exact = "1 512";
  for (int i = 0; i < 512; ++i) exact += " 7";
  write_file("zyra/exact.dfn", exact);
  write_file("zyra/over.dfn", "1 513 1 2 3");
  write_file("zyra/short.dfn", "2.5 3 9");
  write_file("zyra/negative.dfn", "3 -2 4 5");
  const Ptr count = scratch(4);
  EXPECT_EQ(invoke(textdef_load, text("exact.wav")), 0);
  EXPECT_EQ(m.i32(kTextDefs + 68), 512);
  EXPECT_EQ(invoke(textdef_load, text("over.wav")), -1);
  EXPECT_EQ(printed_texts(true), std::vector<std::string>{"[too many values over.wav]"});
  EXPECT_EQ(text_at(kTextDefs + 584), "") << "the record is emptied";
  EXPECT_EQ(m.i32(kTextDefNextSlot), 1);
  const Ptr values = invoke(textdef_find_field, text("short.wav"), count);
  EXPECT_EQ(m.i32(count), 3);
  EXPECT_EQ(bytes_at(values, 3), std::string("\x09\x00\x00", 3));
  EXPECT_EQ(invoke(textdef_load, text("negative.wav")), 2);
  EXPECT_EQ(m.i32(kTextDefs + 2 * 584 + 68), -2);
  EXPECT_EQ(m.u8(kTextDefs + 2 * 584 + 72), 0) << "no values read";
  // Names with no room for the extension, or no room in the record, are not loaded.
  EXPECT_EQ(invoke(textdef_load, text("ab")), -1);
  EXPECT_EQ(invoke(textdef_load, text(std::string(64, 'x') + ".wav")), -1);
  EXPECT_EQ(tagged_blocks(kTagFile), 0);
}

TEST_F(TextDefinitionCache, TheCacheIsARingOf64) {
  for (int i = 0; i <= 64; ++i) write_file("zyra/d" + std::to_string(i) + ".dfn", std::to_string(i) + " 0");
  for (int i = 0; i <= 64; ++i) EXPECT_EQ(invoke(textdef_load, text("d" + std::to_string(i) + ".wav")), i % 64);
  EXPECT_EQ(m.i32(kTextDefsInUse), 64);
  EXPECT_EQ(text_at(kTextDefs), "d64.wav") << "the 65th went into slot 0";
  EXPECT_FLOAT_EQ(float(invoke(textdef_find, text("d0.wav"))), 0.0f);
  EXPECT_EQ(text_at(kTextDefs + 584), "d0.wav") << "loaded again, into slot 1";
}

}  // namespace
}  // namespace engine::testing
