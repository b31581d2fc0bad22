#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/dispatch_table.h"
#include "program/src/game_table.h"

namespace {

bool is_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

// Discovery, the disc check and the game run all take the first entry as
// the engine executable.
TEST(GameTable, TheExecutableComesFirstAndEveryModuleHasTwoDigests) {
  const loader::GameTable& game = game::game_table();
  ASSERT_EQ(game.module_files.size(), 3u);
  EXPECT_EQ(game.module_files[0].path, "zyra2.exe");
  EXPECT_EQ(game.module_files[0].base, 0x400000u);
  for (const loader::ModuleFileEntry& module : game.module_files) {
    const std::string_view digests = module.accepted_digests;
    ASSERT_EQ(digests.size(), 129u) << module.path;
    EXPECT_EQ(digests[64], ' ') << module.path;
    EXPECT_TRUE(is_digest(digests.substr(0, 64))) << module.path;
    EXPECT_TRUE(is_digest(digests.substr(65))) << module.path;
  }
}

TEST(GameTable, PatchOptionDefaultsInTableOrder) {
  const loader::GameTable& game = game::game_table();
  std::vector<std::uint64_t> defaults;
  for (const loader::PatchOption& option : game.patch_options) {
    EXPECT_LT(option.default_choice, option.choices.size()) << option.key;
    defaults.push_back(option.default_choice);
  }
  EXPECT_EQ(defaults, (std::vector<std::uint64_t>{2, 2, 0, 0}));
}

TEST(GameTable, DispatchTableHoldsEveryTranslatedEntryOnce) {
  const cpu::DispatchTable& engine = engine::dispatch_table();
  const cpu::DispatchTable table = game::game_table().dispatch_table;
  ASSERT_EQ(table.count, engine.count);
  std::set<std::uint64_t> addresses;
  for (std::size_t i = 0; i < table.count; ++i) {
    EXPECT_NE(table.entries[i].function, nullptr);
    EXPECT_TRUE(addresses.insert(table.entries[i].guest_address).second)
        << std::hex << table.entries[i].guest_address;
  }
  for (std::size_t i = 0; i < engine.count; ++i)
    EXPECT_EQ(addresses.count(engine.entries[i].guest_address), 1u);
}

TEST(GameTable, CombinedTableKeepsThePartsInOrder) {
  auto f = [](cpu::MachineState&) {};
  const cpu::DispatchEntry a[] = {{0x401000, f}, {0x401010, f}};
  const cpu::DispatchEntry b[] = {{0x11001000, f}};
  const loader::CombinedDispatchTable combined{{a, 2}, {nullptr, 0}, {b, 1}};
  const cpu::DispatchTable t = combined.table();
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.entries[0].guest_address, 0x401000u);
  EXPECT_EQ(t.entries[1].guest_address, 0x401010u);
  EXPECT_EQ(t.entries[2].guest_address, 0x11001000u);
}

TEST(GameTable, IconIsA64By64RgbaPicture) {
  const auto icon = game::game_table().window_icon;
  ASSERT_EQ(icon.size(), 64u * 64u * 4u);
  std::size_t opaque = 0;
  for (std::size_t i = 3; i < icon.size(); i += 4) opaque += icon[i] == 0xFF;
  EXPECT_GT(opaque, 64u * 64u / 2) << "the picture is mostly transparent";
  EXPECT_EQ(icon[3], 0) << "the corners lie outside the rounded tile";
}
