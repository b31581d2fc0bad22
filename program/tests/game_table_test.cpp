#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "cgamelib/dispatch_table.h"
#include "cpu/dispatch_map.h"
#include "engine/dispatch_table.h"
#include "gamelib/dispatch_table.h"
#include "patches/patch_table.h"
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

// The game run builds its dispatch map from the game table alone, so an
// indirect call into any module's translated code is found only if that
// module's entries are in it.
bool is_patched(std::uint64_t address) {
  const cpu::DispatchTable& patched = patches::dispatch_table();
  for (std::size_t e = 0; e < patched.count; ++e)
    if (patched.entries[e].guest_address == address) return true;
  return false;
}

TEST(GameTable, EveryModulesEntriesAreReachableThroughTheRunsDispatchMap) {
  const loader::GameTable& game = game::game_table();
  const cpu::DispatchTable modules[] = {engine::dispatch_table(), gamelib::dispatch_table(),
                                        cgamelib::dispatch_table()};
  ASSERT_EQ(game.module_files.size(), std::size(modules));
  const cpu::DispatchMap map = cpu::build_dispatch_map(game.dispatch_table);
  std::size_t total = 0;
  for (std::size_t i = 0; i < std::size(modules); ++i) {
    const loader::ModuleFileEntry& file = game.module_files[i];
    const std::uint64_t end = i + 1 < std::size(modules) ? game.module_files[i + 1].base : 0x100000000u;
    EXPECT_GT(modules[i].count, 0u) << file.path;
    for (std::size_t e = 0; e < modules[i].count; ++e) {
      const cpu::DispatchEntry& entry = modules[i].entries[e];
      EXPECT_GE(entry.guest_address, file.base) << file.path << std::hex << " " << entry.guest_address;
      EXPECT_LT(entry.guest_address, end) << file.path << std::hex << " " << entry.guest_address;
      if (is_patched(entry.guest_address)) continue;
      EXPECT_EQ(map.find(static_cast<std::uint32_t>(entry.guest_address)), entry.function)
          << file.path << std::hex << " " << entry.guest_address;
    }
    total += modules[i].count;
  }
  // The game patches replace the entries at their addresses.
  std::size_t replaced = 0;
  const cpu::DispatchTable& patched = patches::dispatch_table();
  for (std::size_t e = 0; e < patched.count; ++e) {
    const cpu::DispatchEntry& entry = patched.entries[e];
    EXPECT_EQ(map.find(static_cast<std::uint32_t>(entry.guest_address)), entry.function)
        << std::hex << entry.guest_address;
    replaced += patches::replaced_function(static_cast<std::uint32_t>(entry.guest_address)) != nullptr;
  }
  // Nothing else, and nothing twice.
  EXPECT_EQ(game.dispatch_table.count, total + patched.count);
  EXPECT_EQ(map.size(), total + patched.count - replaced);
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
