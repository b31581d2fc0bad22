#include "host/kernel32/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/kernel32/paths.h"
#include "host/mod/guest_strings.h"
#include "files_fixture.h"
#include "sys/guest_memory.h"

namespace host {
namespace {

using testing::file_text;
using testing::write_text;
namespace fs = std::filesystem;

class Files : public testing::Kernel32Fixture {
 protected:
  std::uint32_t open_existing(const std::string& name, std::uint32_t access = kGenericRead | kGenericWrite) {
    return create(name, access, 3);
  }

  // ReadFile into kBuffer; returns the count stored.
  std::uint32_t read(std::uint32_t handle, std::uint32_t count, std::uint32_t at = kBuffer) {
    m.set_u32(kOut, 0xCCCCCCCC);
    EXPECT_EQ(api("ReadFile", {handle, at, count, kOut, 0}), 1u);
    return m.u32(kOut);
  }
  std::string guest_bytes(std::uint32_t at, std::uint32_t count) {
    return std::string(reinterpret_cast<const char*>(m.ptr(at)), count);
  }
  // WriteFile of `bytes` placed at kBuffer; returns eax and the stored count.
  std::pair<std::uint32_t, std::uint32_t> write(std::uint32_t handle, std::string_view bytes) {
    std::memcpy(m.ptr(kBuffer), bytes.data(), bytes.size());
    m.set_u32(kOut, 0xCCCCCCCC);
    const std::uint32_t result = api("WriteFile", {handle, kBuffer, static_cast<std::uint32_t>(bytes.size()), kOut, 0});
    return {result, m.u32(kOut)};
  }
  std::uint32_t seek(std::uint32_t handle, std::int32_t distance, std::uint32_t method) {
    return api("SetFilePointer", {handle, static_cast<std::uint32_t>(distance), 0, method});
  }
  std::uint32_t size_of(std::uint32_t handle) { return api("GetFileSize", {handle, 0}); }
};

TEST_F(Files, TheTableHoldsTheFileFunctions) {
  const char* names[] = {"CreateFileA", "CreateFileW", "OpenFile", "ReadFile", "_lread", "_hread", "WriteFile",
                         "SetFilePointer", "_llseek", "SetEndOfFile", "GetFileSize", "GetFileType",
                         "GetFileInformationByHandle", "CloseHandle", "_lclose", "DeleteFileA", "MoveFileA",
                         "CopyFileA", "GetFileAttributesA", "SetFileAttributesA", "GetDiskFreeSpaceA"};
  for (const char* name : names) EXPECT_NE(resolver.resolve("kernel32.dll", name), nullptr) << name;
  EXPECT_EQ(kernel32_files_functions().size(), std::size(names));
  EXPECT_EQ(resolver.resolve("kernel32.dll", "_lread"), resolver.resolve("kernel32.dll", "_hread"));
  EXPECT_NE(resolver.resolve("kernel32.dll", "CloseHandle"), resolver.resolve("kernel32.dll", "_lclose"));
  EXPECT_EQ(resolver.resolve("kernel32.dll", "createfilea"), nullptr);
}

TEST_F(Files, HandlesComeFromTheSharedCounterAndAreNeverReused) {
  write_text(game / "a.txt", "a");
  const std::uint32_t first = open_existing("a.txt");
  const std::uint32_t second = open_existing("A.TXT");
  EXPECT_EQ(first, 0x104u);
  EXPECT_EQ(second, 0x108u);
  EXPECT_EQ(api("CloseHandle", {first}), 1u);
  EXPECT_EQ(open_existing("a.txt"), 0x10Cu);
  EXPECT_EQ(open_existing("missing.txt"), kFailure);
  EXPECT_EQ(host_state->last_error, 2u);
  EXPECT_EQ(new_handle(*host_state), 0x110u) << "a failed open takes no handle";
}

TEST_F(Files, EachDispositionOpensCreatesOrCutsAsWindowsDoes) {
  struct Case {
    std::uint32_t disposition, access;
    bool exists;
    bool opens;
    const char* content_after;  // nullptr: no file
    bool writable;
  };
  const Case cases[] = {
      {1, kGenericRead, true, true, "old", true},     // CREATE_NEW keeps an existing file
      {1, kGenericRead, false, true, "", true},
      {2, kGenericRead, true, true, "", true},        // CREATE_ALWAYS cuts it, write access forced on
      {2, kGenericRead, false, true, "", true},
      {3, kGenericRead, true, true, "old", false},
      {3, kGenericRead | kGenericWrite, true, true, "old", true},
      {3, kGenericRead, false, false, nullptr, false},
      {4, kGenericRead, true, true, "old", true},
      {4, 0, false, true, "", true},
      {5, kGenericRead, true, false, "old", false},   // TRUNCATE_EXISTING needs write access
      {5, kGenericWrite, true, true, "", true},
      {5, kGenericWrite, false, false, nullptr, false},
      {0, kGenericRead, true, true, "old", false},    // unknown values open existing files
      {9, kGenericWrite, false, false, nullptr, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "file" + std::to_string(n++) + ".txt";
    if (c.exists) write_text(game / name, "old");
    host_state->last_error = 0;
    const std::uint32_t handle = create(name, c.access, c.disposition);
    SCOPED_TRACE(name + " disposition " + std::to_string(c.disposition));
    EXPECT_EQ(handle != kFailure, c.opens);
    EXPECT_EQ(host_state->last_error, c.opens ? 0u : 2u);
    if (c.content_after) {
      EXPECT_EQ(file_text(game / name), c.content_after);
    } else {
      EXPECT_FALSE(fs::exists(game / name));
    }
    if (!c.opens) continue;
    EXPECT_EQ(write(handle, "").first, 1u) << "an empty write succeeds on any handle";
    EXPECT_EQ(write(handle, "new").first, c.writable ? 1u : 0u);
    EXPECT_EQ(api("CloseHandle", {handle}), 1u);
  }
}

TEST_F(Files, TextAndBinaryBytesGoThroughUnchanged) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const std::string text = "line one\r\nline two\nno end";

  const std::uint32_t handle = create("Data.bin", kGenericWrite, 2);
  EXPECT_EQ(write(handle, binary), (std::pair<std::uint32_t, std::uint32_t>{1, 256}));
  EXPECT_EQ(write(handle, text), (std::pair<std::uint32_t, std::uint32_t>{1, static_cast<std::uint32_t>(text.size())}));
  EXPECT_EQ(file_text(game / "Data.bin"), binary + text);

  EXPECT_EQ(seek(handle, 0, 0), 0u);
  EXPECT_EQ(read(handle, 256), 256u);
  EXPECT_EQ(guest_bytes(kBuffer, 256), binary);
  EXPECT_EQ(api("_lread", {handle, kBuffer, 1000}), text.size()) << "a short read returns what there was";
  EXPECT_EQ(guest_bytes(kBuffer, static_cast<std::uint32_t>(text.size())), text);
  EXPECT_EQ(read(handle, 10), 0u) << "at the end: success with nothing read";
  EXPECT_EQ(api("_hread", {handle, kBuffer, 10}), 0u);

  EXPECT_EQ(read(0x999, 10), 0u) << "an unknown handle reads nothing";
  EXPECT_EQ(api("_lread", {0x999, kBuffer, 10}), 0u);

  // A name in UTF-16.
  const std::uint32_t wide = 0x3A0000;
  write_guest_wstr(m, wide, "data.BIN");
  const std::uint32_t again = api("CreateFileW", {wide, kGenericRead, 0, 0, 3, 0, 0});
  ASSERT_NE(again, kFailure);
  EXPECT_EQ(read(again, 4), 4u);
  EXPECT_EQ(guest_bytes(kBuffer, 4), binary.substr(0, 4));
}

TEST_F(Files, PositionSizeAndEndOfFile) {
  write_text(game / "sixty.dat", std::string(60, 'x'));
  const std::uint32_t handle = open_existing("SIXTY.DAT");
  EXPECT_EQ(api("_lread", {handle, kBuffer, 100}), 60u);

  EXPECT_EQ(seek(handle, 10, 0), 10u);
  EXPECT_EQ(seek(handle, -1, 0), kFailure) << "before the start";
  EXPECT_EQ(seek(handle, 0, 1), 10u) << "the position stayed";
  EXPECT_EQ(seek(handle, -11, 1), kFailure);
  EXPECT_EQ(seek(handle, 5, 1), 15u);
  EXPECT_EQ(seek(handle, 0, 2), 60u) << "the end";
  EXPECT_EQ(seek(handle, -20, 7), 40u) << "other methods count from the end";
  EXPECT_EQ(api("_llseek", {handle, 5, 0}), 5u);
  EXPECT_EQ(api("_llseek", {handle, static_cast<std::uint32_t>(-6), 1}), kFailure);
  EXPECT_EQ(seek(0x999, 0, 0), kFailure);

  m.set_u32(kOut, 0xCCCCCCCC);
  EXPECT_EQ(api("GetFileSize", {handle, kOut}), 60u);
  EXPECT_EQ(m.u32(kOut), 0u);
  m.set_u32(kOut, 0xCCCCCCCC);
  EXPECT_EQ(api("GetFileSize", {0x999, kOut}), kFailure);
  EXPECT_EQ(m.u32(kOut), 0u);

  // Cut at the position, then grow with zeros past the end.
  EXPECT_EQ(seek(handle, 25, 0), 25u);
  EXPECT_EQ(api("SetEndOfFile", {handle}), 1u);
  EXPECT_EQ(size_of(handle), 25u);
  EXPECT_EQ(seek(handle, 30, 0), 30u) << "a position past the end is allowed";
  EXPECT_EQ(api("SetEndOfFile", {handle}), 1u);
  EXPECT_EQ(seek(handle, 0, 1), 30u) << "the position stays";
  EXPECT_EQ(file_text(game / "sixty.dat"), std::string(25, 'x') + std::string(5, '\0'));
  EXPECT_EQ(api("SetEndOfFile", {0x999}), 1u);

  EXPECT_EQ(api("GetFileType", {handle}), 1u);
  EXPECT_EQ(api("GetFileType", {0xFFFFFFF5u}), 2u);

  for (std::uint32_t i = 0; i < 13; ++i) m.set_u32(kBuffer + 4 * i, 0xCCCCCCCC);
  EXPECT_EQ(api("GetFileInformationByHandle", {handle, kBuffer}), 1u);
  for (std::uint32_t i = 0; i < 13; ++i)
    EXPECT_EQ(m.u32(kBuffer + 4 * i), i == 0 ? 32u : i == 9 ? 30u : 0u) << "word " << i;
  EXPECT_EQ(api("GetFileInformationByHandle", {0x999, kBuffer}), 1u);
  EXPECT_EQ(m.u32(kBuffer + 36), 0u);
}

TEST_F(Files, AFailedWriteOrLengthChangeIsReportedAndLogged) {
  write_text(game / "readonly.txt", "kept");
  const std::uint32_t handle = open_existing("readonly.txt", kGenericRead);
  EXPECT_EQ(write(handle, "lost"), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
  EXPECT_EQ(host_state->last_error, 5u) << "ERROR_ACCESS_DENIED";
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_TRUE(logged()[0].starts_with("WriteFile: couldn't write 4 bytes to ")) << logged()[0];

  host_state->last_error = 0;
  EXPECT_EQ(api("SetEndOfFile", {handle}), 0u);
  EXPECT_EQ(host_state->last_error, 5u);
  ASSERT_EQ(logged().size(), 2u);
  EXPECT_TRUE(logged()[1].starts_with("SetEndOfFile: couldn't set the length of ")) << logged()[1];
  EXPECT_EQ(file_text(game / "readonly.txt"), "kept");
}

TEST_F(Files, AFullDeviceFailsTheWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  fs::create_symlink("/dev/full", game / "full");
  const std::uint32_t handle = open_existing("FULL", kGenericWrite);
  ASSERT_NE(handle, kFailure);
  EXPECT_EQ(write(handle, "data").first, 0u);
  EXPECT_EQ(host_state->last_error, 29u) << "ERROR_WRITE_FAULT";
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_NE(logged()[0].find("(0 written)"), std::string::npos) << logged()[0];
#endif
}

TEST_F(Files, FoldersAndPipesAreNoFiles) {
  fs::create_directories(game / "Maps");
  for (std::uint32_t disposition : {1u, 3u, 4u})
    EXPECT_EQ(create("maps", kGenericRead, disposition), kFailure) << disposition;
  EXPECT_EQ(create("C:\\GAME", kGenericRead, 3), kFailure);
#ifndef _WIN32
  // Opening a FIFO would wait for a writer; it fails at once instead.
  ASSERT_EQ(mkfifo((game / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(create("PIPE", kGenericRead, 3), kFailure);
  EXPECT_EQ(create("pipe", kGenericRead | kGenericWrite, 4), kFailure);
#endif
  EXPECT_EQ(host_state->last_error, 2u);
  EXPECT_EQ(new_handle(*host_state), 0x104u);
}

TEST_F(Files, GuestLengthsStayInsideTheGuestSpace) {
  std::string content(8192, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(1 + i % 250);
  write_text(game / "big.dat", content);
  const std::uint32_t handle = open_existing("big.dat");
  const std::uint8_t* top = m.ptr(0) + sys::kGuestSpaceSize;

  // A read ending past 4 GiB stops at the top.
  EXPECT_EQ(read(handle, 0x1000, 0xFFFFFF00u), 0x100u);
  EXPECT_EQ(guest_bytes(0xFFFFFF00u, 0x100), content.substr(0, 0x100));
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(top[i], 0) << "guard byte " << i;

  // The largest count reads what the file has.
  EXPECT_EQ(seek(handle, 0, 0), 0u);
  EXPECT_EQ(read(handle, 0xFFFFFFFFu), 8192u);
  EXPECT_EQ(guest_bytes(kBuffer, 8192), content);

  // A write from a range past 4 GiB is refused whole.
  const std::uint32_t out = create("out.dat", kGenericWrite, 2);
  m.set_u32(kOut, 0xCCCCCCCC);
  EXPECT_EQ(api("WriteFile", {out, 0xFFFFFF00u, 0x200, kOut, 0}), 0u);
  EXPECT_EQ(m.u32(kOut), 0u);
  EXPECT_EQ(host_state->last_error, 998u) << "ERROR_NOACCESS";
  EXPECT_EQ(api("WriteFile", {out, 2, 0xFFFFFFFFu, 0, 0}), 0u);
  EXPECT_EQ(api("WriteFile", {0xFFFFFFF5u, 0xFFFFFFF0u, 0x20, kOut, 0}), 0u) << "the console too";
  EXPECT_EQ(size_of(out), 0u);
  EXPECT_EQ(logged().size(), 3u);
  // Up to the very top is fine.
  EXPECT_EQ(api("WriteFile", {out, 0xFFFFFF00u, 0x100, kOut, 0}), 1u);
  EXPECT_EQ(file_text(game / "out.dat"), content.substr(0, 0x100));
}

TEST_F(Files, WritesToOtherHandlesGoToStandardOutput) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(write(0xFFFFFFF5u, "console \xff\xfe text\n"),
            (std::pair<std::uint32_t, std::uint32_t>{1, 16}));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "console \ufffd\ufffd text\n");
}

TEST_F(Files, TheImportTraceNamesEachOpen) {
  write_text(game / "Config.cfg", "x");
  m.trace_imports = true;
  ::testing::internal::CaptureStdout();
  open_existing("CONFIG.CFG");
  open_existing("none.cfg");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("\n  opening CONFIG.CFG as " + utf8_of(game / "Config.cfg") + " true\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\n  opening none.cfg as " + utf8_of(game / "none.cfg") + " false\n"), std::string::npos)
      << printed;
}

TEST_F(Files, OpenFileOnlyOpensAndCanJustCheck) {
  write_text(game / "here.txt", "here");
  EXPECT_EQ(api("OpenFile", {text("HERE.TXT"), kOut, 0x4000}), 1u) << "OF_EXIST";
  EXPECT_FALSE(host_state->open_files->files.contains(0x104)) << "checked and closed again";
  EXPECT_EQ(api("OpenFile", {text("missing.txt"), kOut, 0x4000}), kFailure);
  EXPECT_EQ(host_state->last_error, 2u);
  const std::uint32_t handle = api("OpenFile", {text("here.txt"), kOut, 0x1000});
  EXPECT_EQ(handle, 0x108u) << "the check took a handle too";
  EXPECT_EQ(api("_lread", {handle, kBuffer, 4}), 4u);
  EXPECT_EQ(api("_lclose", {handle}), 0u);
  EXPECT_EQ(api("_lread", {handle, kBuffer, 4}), 0u) << "closed";
  EXPECT_EQ(api("CloseHandle", {handle}), 1u);
  EXPECT_EQ(api("CloseHandle", {0}), 1u);
}

TEST_F(Files, WholeFileOperations) {
  write_text(game / "Save" / "Game1.sav", "one");
  write_text(game / "Save" / "Game2.sav", "two");
  fs::create_directories(game / "Folder");

  // Attributes, found without regard to case.
  EXPECT_EQ(api("GetFileAttributesA", {text("save\\GAME1.SAV")}), 32u);
  EXPECT_EQ(api("GetFileAttributesA", {text("C:\\GAME\\FOLDER")}), 16u);
  host_state->last_error = 0;
  EXPECT_EQ(api("GetFileAttributesA", {text("save\\none.sav")}), kFailure);
  EXPECT_EQ(host_state->last_error, 2u);

  // Copy and move replace their target; failures leave the last error alone.
  host_state->last_error = 7;
  EXPECT_EQ(api("CopyFileA", {text("SAVE\\game1.sav"), text("save\\GAME2.SAV"), 1}), 1u);
  EXPECT_EQ(file_text(game / "Save" / "Game2.sav"), "one");
  EXPECT_EQ(api("CopyFileA", {text("save\\none.sav"), text("save\\x.sav"), 0}), 0u);
  EXPECT_FALSE(fs::exists(game / "Save" / "x.sav"));
  EXPECT_EQ(api("CopyFileA", {text("save\\game2.sav"), text("SAVE\\GAME2.SAV"), 0}), 0u) << "onto itself";
  EXPECT_EQ(file_text(game / "Save" / "Game2.sav"), "one") << "and the content is still there";
  EXPECT_EQ(api("CopyFileA", {text("save"), text("copy"), 0}), 0u) << "folders are no files";
  write_text(game / "Save" / "Game1.sav", "newer");
  EXPECT_EQ(api("MoveFileA", {text("save\\game1.sav"), text("save\\game2.sav")}), 1u);
  EXPECT_EQ(file_text(game / "Save" / "Game2.sav"), "newer");
  EXPECT_FALSE(fs::exists(game / "Save" / "Game1.sav"));
  EXPECT_EQ(api("MoveFileA", {text("save\\game1.sav"), text("save\\game3.sav")}), 0u);

  // Delete: files only, also while the game holds one open.
  const std::uint32_t handle = open_existing("save\\game2.sav");
  EXPECT_EQ(api("DeleteFileA", {text("Save\\Game2.SAV")}), 1u);
  EXPECT_EQ(api("CloseHandle", {handle}), 1u);
  EXPECT_FALSE(fs::exists(game / "Save" / "Game2.sav")) << "gone, on Windows once closed";
  EXPECT_EQ(api("DeleteFileA", {text("Save\\Game2.SAV")}), 0u);
  EXPECT_EQ(api("DeleteFileA", {text("folder")}), 0u);
  EXPECT_TRUE(fs::is_directory(game / "Folder"));
  EXPECT_EQ(host_state->last_error, 7u);

  // Whole-file operations don't reach outside the game folder either.
  write_text(folder.path() / "outside.txt", "outside");
  EXPECT_EQ(api("DeleteFileA", {text("..\\outside.txt")}), 0u);
  EXPECT_EQ(api("CopyFileA", {text("..\\outside.txt"), text("in.txt"), 0}), 0u);
  EXPECT_EQ(api("MoveFileA", {text("folder\\..\\..\\outside.txt"), text("in.txt")}), 0u);
  EXPECT_EQ(file_text(folder.path() / "outside.txt"), "outside");
}

// Drive D: paths that fall back to the folder above the game folder stand
// for the CD: every change through them fails with access denied, and the
// files there stay as they were.
TEST_F(Files, TheDiscFallbackIsReadOnly) {
  const fs::path disc = folder.path();
  write_text(disc / "SETUP.EXE", "disc");
  write_text(disc / "Data" / "Intro.avi", "movie");
  fs::create_directories(disc / "Empty");
  write_text(game / "Save" / "game1.sav", "save");
  host_state->disc_fallback = "zyra2";
  const std::uint32_t wide_setup = 0x3A0000;
  write_guest_wstr(m, wide_setup, "d:\\setup.exe");

  struct Case {
    const char* name;
    std::function<std::uint32_t()> call;
    std::uint32_t failure;
  };
  const Case cases[] = {
      {"open for writing", [&] { return create("D:\\SETUP.EXE", kGenericWrite, 3); }, kFailure},
      {"create new", [&] { return create("D:\\setup.exe", kGenericRead, 1); }, kFailure},
      {"create always", [&] { return create("D:\\setup.exe", kGenericRead, 2); }, kFailure},
      {"open always", [&] { return create("D:\\setup.exe", kGenericRead, 4); }, kFailure},
      {"truncate", [&] { return create("D:\\DATA\\INTRO.AVI", kGenericRead | kGenericWrite, 5); }, kFailure},
      {"wide name", [&] { return api("CreateFileW", {wide_setup, kGenericWrite, 0, 0, 2, 0, 0}); }, kFailure},
      {"delete", [&] { return api("DeleteFileA", {text("D:\\SETUP.EXE")}); }, 0},
      {"move off the disc", [&] { return api("MoveFileA", {text("D:\\SETUP.EXE"), text("save\\setup.exe")}); }, 0},
      {"move onto the disc",
       [&] { return api("MoveFileA", {text("save\\game1.sav"), text("D:\\data\\intro.avi")}); }, 0},
      {"copy onto the disc",
       [&] { return api("CopyFileA", {text("save\\game1.sav"), text("D:\\SETUP.EXE"), 0}); }, 0},
      {"attributes", [&] { return api("SetFileAttributesA", {text("D:\\SETUP.EXE"), 1}); }, 0},
      {"make a folder", [&] { return api("CreateDirectoryA", {text("D:\\Data"), 0}); }, 0},
      {"remove a folder", [&] { return api("RemoveDirectoryA", {text("D:\\EMPTY")}); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_state->last_error = 0;
    EXPECT_EQ(c.call(), c.failure);
    EXPECT_EQ(host_state->last_error, 5u) << "access denied";
    EXPECT_EQ(file_text(disc / "SETUP.EXE"), "disc");
    EXPECT_EQ(file_text(disc / "Data" / "Intro.avi"), "movie");
    EXPECT_TRUE(fs::is_directory(disc / "Empty"));
    EXPECT_EQ(file_text(game / "Save" / "game1.sav"), "save");
    EXPECT_EQ(testing::names_in(game), (std::set<std::string>{"Save"}));
  }
  EXPECT_EQ(host_state->open_files ? host_state->open_files->files.size() : 0u, 0u);

  // Reading still works, and so does copying from the disc.
  const std::uint32_t handle = create("D:\\SETUP.EXE", kGenericRead, 3);
  ASSERT_NE(handle, kFailure);
  EXPECT_EQ(read(handle, 16), 4u);
  EXPECT_EQ(guest_bytes(kBuffer, 4), "disc");
  EXPECT_EQ(api("OpenFile", {text("D:\\DATA\\intro.avi"), kOut, 0x4000}), 1u);
  EXPECT_EQ(api("GetFileAttributesA", {text("D:\\Data")}), 16u);
  EXPECT_EQ(api("CopyFileA", {text("D:\\SETUP.EXE"), text("save\\setup.exe"), 0}), 1u);
  EXPECT_EQ(file_text(game / "Save" / "setup.exe"), "disc");

  // A drive D: name that does not fall back is the game folder's, and stays writable.
  EXPECT_NE(create("D:\\NEW.TXT", kGenericWrite, 2), kFailure);
  EXPECT_TRUE(fs::exists(game / "NEW.TXT"));
  EXPECT_EQ(api("SetFileAttributesA", {text("D:\\NEW.TXT"), 1}), 1u);
  EXPECT_EQ(api("DeleteFileA", {text("D:\\SAVE\\GAME1.SAV")}), 1u);
  EXPECT_FALSE(fs::exists(game / "Save" / "game1.sav"));
}

TEST_F(Files, DiskFreeSpaceIsFixed) {
  for (std::uint32_t i = 0; i < 4; ++i) m.set_u32(kOut + 4 * i, 0);
  EXPECT_EQ(api("GetDiskFreeSpaceA", {text("C:\\"), kOut, kOut + 4, kOut + 8, kOut + 12}), 1u);
  EXPECT_EQ(m.u32(kOut), 8u);
  EXPECT_EQ(m.u32(kOut + 4), 512u);
  EXPECT_EQ(m.u32(kOut + 8), 0x40000u);
  EXPECT_EQ(m.u32(kOut + 12), 0x80000u);
}

}  // namespace
}  // namespace host
