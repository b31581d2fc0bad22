// The search list over a game folder with packs: its order, the packs'
// member tables and checksums, and opening files along it.
#include <zlib.h>

#include "engine/dispatch_table.h"
#include "engine/utilities/digest.h"
#include "../zip/zip_builder.h"
#include "engine/memory/tagged_memory.h"
#include "files_fixture.h"
#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

class FileSearchPath : public FileSystemFixture {};

TEST_F(FileSearchPath, EveryEntryIsInTheDispatchMap) {
  const Address entries[] = {
      0x42fc00, 0x42fc10, 0x42fc30, 0x42fc90, 0x42fcd0, 0x42fd50, 0x42fd80, 0x42fe20, 0x42fed0, 0x42ffa0, 0x430001,
      0x430020, 0x4300d0, 0x430100, 0x4301a0, 0x430a00, 0x430b00, 0x430bc0, 0x430c20, 0x430260, 0x4302c0, 0x430cf0,
      0x430df0, 0x431060, 0x431080, 0x431090, 0x431100, 0x431140, 0x4311c0, 0x431210, 0x4314a0, 0x431500, 0x431580,
      0x4315d0, 0x4316c0, 0x431b50, 0x431710, 0x431730, 0x431750, 0x4317d0, 0x4317f0, 0x431820, 0x431870, 0x431880,
      0x4319b0, 0x431ac0, 0x431cd0, 0x4324b0, 0x432500, 0x432550, 0x4325c0, 0x432790, 0x4328f0, 0x432af0, 0x432b30,
      0x432b40, 0x432ba0, 0x432bc0, 0x432c90, 0x432d10, 0x432d70, 0x432f90, 0x433000};
  const cpu::DispatchMap map = cpu::build_dispatch_map(engine::dispatch_table());
  for (Address entry : entries) EXPECT_NE(map.find(entry), nullptr) << std::hex << entry;
}

TEST_F(FileSearchPath, LaterPacksAndFoldersComeFirstAndHideEarlierNames) {
  second_root = "C:\\GAME\\cd";
  startup_sets["fs_game"] = "mymod";
  // Names differing in their first byte open in byte order: C, a, b.
  write_pack("zyra/bpack.pk3", {{"shared.txt", "from b"}});
  write_pack("zyra/apack.pk3", {{"shared.txt", "from a"}, {"only-a.txt", "a alone"}});
  write_pack("zyra/Cpack.pk3", {{"shared.txt", "from C"}, {"only-c.txt", "C alone"}});
  write_file("zyra/shared.txt", "from the folder");
  write_file("zyra/loose.txt", "loose");
  write_file("cd/zyra/cd-only.txt", "from the second root");
  write_file("cd/zyra/loose.txt", "hidden loose");
  write_file("mymod/loose.txt", "mod loose");
  start();

  EXPECT_EQ(search_list(), (std::vector<std::string>{
                               "folder:C:\\GAME|mymod",
                               "folder:C:\\GAME\\cd|mymod",
                               "pack:C:\\GAME\\zyra\\bpack.pk3",
                               "pack:C:\\GAME\\zyra\\apack.pk3",
                               "pack:C:\\GAME\\zyra\\Cpack.pk3",
                               "folder:C:\\GAME|zyra",
                               "folder:C:\\GAME\\cd|zyra",
                           }));
  EXPECT_EQ(text_at(kGameFolderName), "mymod") << "the folder added last";

  const struct {
    const char* name;
    const char* content;
  } cases[] = {
      {"shared.txt", "from b"},     {"only-a.txt", "a alone"},   {"ONLY-C.TXT", "C alone"},
      {"loose.txt", "mod loose"},   {"cd-only.txt", "from the second root"}, {"/only-a.txt", "a alone"},
      {"\\loose.txt", "mod loose"},
  };
  for (const auto& c : cases) {
    const auto [handle, length] = open(c.name);
    ASSERT_NE(handle, 0) << c.name;
    EXPECT_EQ(length, i32(std::string(c.content).size())) << c.name;
    EXPECT_EQ(read_all(handle), c.content) << c.name;
    invoke(vfs_close_handle, handle);
  }
}

TEST_F(FileSearchPath, TheOverrideAndTheSecondRootAreUsedOnlyWhenTheyAddSomething) {
  const struct {
    const char* override_folder;
    const char* second;
    std::vector<std::string> list;
  } cases[] = {
      {"", "", {"folder:C:\\GAME|zyra"}},
      {"ZYRA", "", {"folder:C:\\GAME|zyra"}},
      {"", "C:\\GAME\\cd", {"folder:C:\\GAME|zyra", "folder:C:\\GAME\\cd|zyra"}},
      {"mod", "", {"folder:C:\\GAME|mod", "folder:C:\\GAME|zyra"}},
  };
  for (const auto& c : cases) {
    variables.clear();
    m.set_u32(kSearchListHead, 0);
    startup_sets["fs_game"] = c.override_folder;
    second_root = c.second;
    start();
    EXPECT_EQ(search_list(), c.list) << c.override_folder << " / " << c.second;
  }
}

TEST_F(FileSearchPath, StartUpDeclaresRegistersAndChecksTheRequiredFile) {
  start();
  EXPECT_EQ(applied_startup_sets,
            (std::vector<std::string>{"fs_cdpath", "fs_basepath", "fs_game", "fs_copyfiles", "fs_restrict"}));
  const std::pair<const char*, u32> declared[] = {{"fs_debug", 0},    {"fs_copyfiles", 0x10}, {"fs_cdpath", 0x10},
                                                  {"fs_basepath", 0x10}, {"fs_game", 0x14},  {"fs_restrict", 0x10},
                                                  {"fs_rcwd", 0}, {"fs_cwd", 0}};
  ASSERT_EQ(variables.size(), std::size(declared));
  for (std::size_t i = 0; i < std::size(declared); ++i) {
    EXPECT_EQ(variables[i].name, declared[i].first);
    EXPECT_EQ(variables[i].flags, declared[i].second) << declared[i].first;
  }
  EXPECT_EQ(variable_text("fs_basepath"), "C:\\GAME") << "the current folder";
  EXPECT_EQ(variable_text("fs_cwd"), "C:\\GAME\\zyra\\") << "the shell's root";
  EXPECT_EQ(m.u32(kCvarBasePath), variable("fs_basepath")->record);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], (std::pair<std::string, Address>{"path", vfs_path_command().address}));
  EXPECT_EQ(commands[1], (std::pair<std::string, Address>{"dir", vfs_dir_command().address}));
  EXPECT_EQ(commands[2], (std::pair<std::string, Address>{"cd", vfs_cd_command().address}));
  EXPECT_EQ(commands[3], (std::pair<std::string, Address>{"touch", vfs_touch_command().address}));
  EXPECT_TRUE(printed_format(0x4e528c)) << "the search list was printed";
  EXPECT_EQ(invoke(vfs_initialized), 1);

  // Without the required file the start-up ends the program.
  m.set_u32(kSearchListHead, 0);
  variables.clear();
  std::filesystem::remove(game / "zyra" / "default.cfg");
  expect_error(0, 0x4e5710, [&] { invoke(vfs_init); });
}

TEST_F(FileSearchPath, PackMembersAreHashedLowerCasedAndChecksummed) {
  const std::string long_name(90, 'n');
  write_pack("zyra/pak0.pk3", {{"Maps/One.BSP", "one"}, {"empty.txt", ""}, {long_name, "long"}, {"dup.txt", "first"},
                               {"DUP.txt", "second"}});
  start();
  const Ptr pack = m.u32(m.u32(kSearchListHead) + 4);
  ASSERT_NE(pack, 0u);
  EXPECT_EQ(m.i32(pack + 136), 5);
  const Ptr members = m.u32(pack + 4236);
  EXPECT_EQ(text_at(members), "maps/one.bsp");
  EXPECT_EQ(text_at(members + 2 * 216), std::string(79, 'n'));
  EXPECT_EQ(m.u32(members + 80), 3u);

  // The later of two equal lower-cased names heads their bucket's chain.
  const u32 bucket = invoke(file_name_hash, text("dup.txt"));
  EXPECT_EQ(m.u32(pack + 140 + 4 * bucket), members + 4 * 216);
  EXPECT_EQ(m.u32(members + 4 * 216 + 212), members + 3 * 216);
  const auto [handle, length] = open("dup.txt");
  EXPECT_EQ(read_all(handle), "second");
  invoke(vfs_close_handle, handle);

  // The checksum covers the CRCs of the members with bytes, in order.
  const Ptr crcs = scratch(16);
  const std::string sized[] = {"one", "long", "first", "second"};
  for (u32 i = 0; i < 4; ++i) m.set_u32(crcs + 4 * i, u32(crc32(0, (const Bytef*)sized[i].data(), uInt(sized[i].size()))));
  EXPECT_EQ(m.u32(pack + 132), invoke(md4_fold_checksum, crcs, 16));
  EXPECT_EQ(text_at(invoke(vfs_loaded_archive_checksums)), std::to_string(i32(m.u32(pack + 132))) + " ");
}

TEST_F(FileSearchPath, APackOfEmptyMembersLoadsAndABrokenOneIsLeftOut) {
  write_pack("zyra/empty.pk3", {{"a.txt", ""}, {"b.txt", ""}});
  write_file("zyra/broken.pk3", "this is no zip archive");
  start();
  EXPECT_EQ(search_list(), (std::vector<std::string>{"pack:C:\\GAME\\zyra\\empty.pk3", "folder:C:\\GAME|zyra"}));
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"[starting]", "[search path]", "[pack C:\\GAME\\zyra\\empty.pk3 2]",
                                                      "[C:\\GAME|zyra]", "\n", "[started]"}))
      << "no message for the broken archive";
  const Ptr empty = m.u32(m.u32(kSearchListHead) + 4);
  // The checksum of no CRCs at all.
  EXPECT_EQ(m.u32(empty + 132), invoke(md4_fold_checksum, scratch(4), 0));
  const auto [handle, length] = open("a.txt");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(read_all(handle), "");
  invoke(vfs_close_handle, handle);
}

TEST_F(FileSearchPath, AMemberTooLargeForALengthIsNotFound) {
  ZipSpec spec;
  spec.members.resize(2);
  spec.members[0].name = "huge.txt";
  spec.members[0].data = "small";
  spec.members[0].central_uncompressed_size = 0x80000000u;
  spec.members[1].name = "fine.txt";
  spec.members[1].data = "fine";
  write_file("zyra/pak0.pk3", build_zip(spec));
  write_file("zyra/huge.txt", "from the folder");
  start();
  const int file_blocks = tagged_blocks(kTagFile);
  EXPECT_EQ(load("huge.txt"), (std::pair<i32, std::string>{15, "from the folder"}));
  EXPECT_EQ(invoke(vfs_file_in_archive, text("huge.txt")), -1);
  EXPECT_EQ(load("fine.txt"), (std::pair<i32, std::string>{4, "fine"}));
  EXPECT_EQ(tagged_blocks(kTagFile), file_blocks);
  for (i32 h = 1; h < 8; ++h) EXPECT_EQ(m.u32(handle_record(h)), 0u);
}

TEST_F(FileSearchPath, NamesAreComparedWithoutCaseAndWithEitherSeparator) {
  const struct {
    const char *a, *b;
    i32 result;
  } cases[] = {
      {"maps/one.bsp", "MAPS\\ONE.BSP", 0}, {"c:x", "C/X", 0}, {"a", "ab", -1}, {"ab", "a", -1},
      {"", "", 0},                          {"a/b", "a.b", -1}, {"\xe4", "\xc4", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invoke(vfs_filename_compare, text(c.a), text(c.b)), c.result) << c.a << " / " << c.b;
}

TEST_F(FileSearchPath, AllowedChecksumsHidePacksAndRestrictFolderLookups) {
  write_pack("zyra/pak0.pk3", {{"packed.txt", "packed"}});
  write_file("zyra/loose.txt", "loose");
  write_file("zyra/loose.bin", "binary");
  start();
  const Ptr pack = m.u32(m.u32(kSearchListHead) + 4);
  const u32 checksum = m.u32(pack + 132);

  invoke(vfs_set_allowed_archive_checksums, text("12 34"));
  EXPECT_EQ(m.i32(kAllowedChecksumCount), 2);
  EXPECT_EQ(open("packed.txt").first, 0) << "the pack is not on the list";
  EXPECT_EQ(invoke(vfs_file_in_archive, text("packed.txt")), -1);
  EXPECT_NE(open("loose.txt").first, 0) << "an allowed ending";
  EXPECT_EQ(open("loose.bin").first, 0) << "the list alone restricts folder lookups";

  invoke(vfs_set_allowed_archive_checksums, text(std::to_string(i32(checksum)).c_str()));
  EXPECT_EQ(invoke(vfs_file_in_archive, text("/PACKED.TXT")), 1);
  EXPECT_EQ(invoke(vfs_file_in_archive, text("loose.txt")), -1) << "folders are not looked at";

  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += std::to_string(i) + " ";
  invoke(vfs_set_allowed_archive_checksums, text(seventy));
  EXPECT_EQ(m.i32(kAllowedChecksumCount), 64);
  EXPECT_EQ(m.i32(kAllowedChecksums + 4 * 63), 63);
  invoke(vfs_set_allowed_archive_checksums, text(""));
  EXPECT_EQ(m.i32(kAllowedChecksumCount), 0);
  EXPECT_NE(open("loose.bin").first, 0);
}

TEST_F(FileSearchPath, RefusedNamesAndMissingFilesGiveNoHandle) {
  write_file("secret.txt", "outside the game folder");
  start();
  for (const char* name : {"../secret.txt", "..\\secret.txt", "maps/../../secret.txt", "a::b.txt"}) {
    const auto [handle, length] = open(name);
    EXPECT_EQ(handle, 0) << name;
    EXPECT_EQ(length, -1) << name;
  }
  EXPECT_FALSE(printed_format(0x4e4ff8)) << "a refused name is not looked for";

  printed.clear();
  EXPECT_EQ(open("missing.txt", 0, 1), (std::pair<i32, i32>{0, -1}));
  EXPECT_EQ(printed_texts(true), std::vector<std::string>{}) << "quiet";
  EXPECT_EQ(open("missing.txt", 0, 0), (std::pair<i32, i32>{0, -1}));
  EXPECT_EQ(printed_texts(true), std::vector<std::string>{"[not found missing.txt]"});
  EXPECT_EQ(m.u32(handle_record(1)), 0u) << "the handle taken stays free";
}

TEST_F(FileSearchPath, DriveLetterNamesOpenDirectlyUnlessRestricted) {
  write_file("elsewhere/notes.txt", "direct");
  write_file("elsewhere/data.bin", "direct binary");
  start();
  const auto [handle, length] = open("C:/GAME/elsewhere/notes.txt");
  ASSERT_NE(handle, 0);
  EXPECT_EQ(read_all(handle), "direct");
  invoke(vfs_close_handle, handle);

  set_variable("fs_restrict", "1");
  EXPECT_NE(open("C:\\GAME\\elsewhere\\notes.txt").first, 0) << "an ending allowed for drive-letter names";
  EXPECT_EQ(open("C:\\GAME\\elsewhere\\data.bin").first, 0) << "looked up along the search list instead";
}

TEST_F(FileSearchPath, MembersOnThePacksReaderShareItUnlessOpenedWithTheirOwn) {
  write_pack("zyra/pak0.pk3", {{"first.txt", std::string(3000, 'f')}, {"second.txt", std::string(3000, 's')}});
  start();
  const Ptr pack = m.u32(m.u32(kSearchListHead) + 4);
  const Ptr buffer = scratch(16);

  const auto [first, first_length] = open("first.txt");
  EXPECT_EQ(first_length, 3000);
  EXPECT_EQ(invoke(vfs_read_bytes, buffer, 4, first), 4);
  EXPECT_EQ(bytes_at(buffer, 4), "ffff");
  const auto [second, second_length] = open("second.txt");
  EXPECT_EQ(m.u32(handle_record(second)), m.u32(pack + 128)) << "the pack's own reader";
  EXPECT_EQ(invoke(vfs_read_bytes, buffer, 4, first), 4);
  EXPECT_EQ(bytes_at(buffer, 4), "ssss") << "the first handle reads on in the second member";
  invoke(vfs_close_handle, second);
  invoke(vfs_close_handle, first);

  const auto [own, own_length] = open("first.txt", 1);
  const auto [shared, shared_length] = open("second.txt");
  EXPECT_NE(m.u32(handle_record(own)), m.u32(pack + 128));
  EXPECT_EQ(invoke(vfs_read_bytes, buffer, 4, own), 4);
  EXPECT_EQ(bytes_at(buffer, 4), "ffff");
  invoke(vfs_close_handle, own);
  EXPECT_EQ(read_all(shared).size(), 3000u) << "closing the own reader left the pack's open";
  invoke(vfs_close_handle, shared);

  // Nothing of the members' readers is left behind: only the pack's state.
  const u32 held = u32(services->live.size());
  for (int i = 0; i < 5; ++i) {
    const auto a = open("first.txt");
    const auto b = open("second.txt");
    invoke(vfs_close_handle, b.first);
    invoke(vfs_close_handle, a.first);
  }
  EXPECT_EQ(services->live.size(), held);
}

TEST_F(FileSearchPath, FilesUnderTheSecondRootAreCopiedToTheBasePathWhenAsked) {
  second_root = "C:\\GAME\\cd";
  startup_sets["fs_copyfiles"] = "1";
  write_file("cd/zyra/maps/big.txt", "copied over");
  start();
  const auto [handle, length] = open("maps/big.txt");
  ASSERT_NE(handle, 0);
  invoke(vfs_close_handle, handle);
  EXPECT_EQ(read_file("zyra/maps/big.txt"), "copied over");
  EXPECT_TRUE(printed_format(0x4e4ee0));
}

}  // namespace
}  // namespace engine::testing
