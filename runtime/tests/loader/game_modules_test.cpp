#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "loader/game_modules.h"
#include "loader/path_text.h"
#include "pe/pe_builder.h"
#include "support/child_process.h"
#include "sys/fatal.h"
#include "support/fatal_message.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using pe_test::PeBuilder;
using test_support::TempFolder;

namespace fs = std::filesystem;

using test_support::fatal_message;

namespace {

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// An image of 0x4000 bytes based at 0x10000000 with one HIGHLOW fix-up at
// RVA 0x1010, which holds 0x10001234.
std::vector<std::uint8_t> image() {
  PeBuilder b;
  b.directory(PeBuilder::kBaseReloc, 0x2000, 0x10);
  b.u32s(0x2000, {0x1000, 10}).u16(0x2008, 0x3010);
  b.u32(0x1010, 0x10001234);
  return b.bytes;
}

class GameModules : public ::testing::Test {
 protected:
  GameModules() : folder_("game-modules") {}
  const fs::path& folder() const { return folder_.path(); }
  std::vector<loader::ModuleFileEntry> modules{
      {"zyra2.exe", "", "", 0x400000},
      {"zyra/ziruz86.dll", "", "", 0x11000000},
  };

 private:
  TempFolder folder_;
};

}  // namespace

TEST_F(GameModules, LoadsInTableOrderAtTheTableBases) {
  write(folder() / "ZYRA2.EXE", image());
  write(folder() / "Zyra" / "ZiruZ86.DLL", image());
  const std::vector<pe::LoadedModule> loaded = loader::load_game_modules(modules, folder());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "zyra2.exe");
  EXPECT_EQ(loaded[1].name, "ziruz86.dll");
  EXPECT_EQ(loaded[0].image.base, 0x400000u);
  EXPECT_EQ(loaded[1].image.base, 0x11000000u);
  EXPECT_EQ(loaded[1].image.entry, 0x11001000u);
  std::uint32_t moved;
  std::memcpy(&moved, &loaded[1].image.bytes[0x1010], 4);
  EXPECT_EQ(moved, 0x11001234u);
}

TEST_F(GameModules, FailuresStopTheRunWithTheirMessages) {
  write(folder() / "zyra2.exe", image());
  EXPECT_EQ(fatal_message([&] { loader::load_game_modules(modules, folder()); }),
            "zyra/ziruz86.dll is missing from " + loader::path_text(folder()));

  fs::create_directories(folder() / "zyra" / "ziruz86.dll");
  EXPECT_EQ(fatal_message([&] { loader::load_game_modules(modules, folder()); }),
            "a game file can't be read: a folder, not a file");
#ifndef _WIN32
  // Refused, not waited on: nothing ever writes to the pipe.
  fs::remove(folder() / "zyra" / "ziruz86.dll");
  ASSERT_EQ(mkfifo((folder() / "zyra" / "ziruz86.dll").c_str(), 0600), 0);
  EXPECT_EQ(fatal_message([&] { loader::load_game_modules(modules, folder()); }),
            "a game file can't be read: a named pipe, not a file");
#endif

  fs::remove(folder() / "zyra" / "ziruz86.dll");
  write(folder() / "zyra" / "ziruz86.dll", std::vector<std::uint8_t>(0x400, 0x5A));
  EXPECT_EQ(fatal_message([&] { loader::load_game_modules(modules, folder()); }),
            "a game file isn't a 32-bit Windows program");
}

// The second image placed inside the first one's range would overwrite it
// when both are copied into guest memory.
TEST_F(GameModules, ImagesThatShareAddressesAreRefused) {
  write(folder() / "zyra2.exe", image());
  write(folder() / "zyra" / "ziruz86.dll", image());
  for (std::uint64_t base : {0x403FFFu, 0x3FD000u, 0x400000u}) {
    modules[1].base = base;
    EXPECT_EQ(fatal_message([&] { loader::load_game_modules(modules, folder()); }),
              "a game file isn't a 32-bit Windows program")
        << std::hex << base;
  }
  // Touching without sharing a byte is fine, on either side.
  for (std::uint64_t base : {0x404000u, 0x3FC000u}) {
    modules[1].base = base;
    EXPECT_EQ(loader::load_game_modules(modules, folder()).size(), 2u) << std::hex << base;
  }
}
