#include "host/kernel32/directories.h"

#include <gtest/gtest.h>

#include "host/kernel32/paths.h"
#include "files_fixture.h"

namespace host {
namespace {

using testing::write_text;
namespace fs = std::filesystem;

struct Found {
  std::uint32_t attributes;
  std::uint32_t size;
  std::string name;
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{" << f.attributes << ", " << f.size << ", " << f.name << "}";
}

class Directories : public testing::Kernel32Fixture {
 protected:
  static constexpr std::uint32_t kRecord = 0x3C0000;

  void fill_record() {
    for (std::uint32_t i = 0; i < 340; ++i) m.set_u8(kRecord + i, 0xCC);
  }
  Found record() {
    // Everything but the three written fields is cleared, and nothing past 320 bytes is touched.
    for (std::uint32_t offset = 4; offset < 320; ++offset) {
      if (offset >= 32 && offset < 36) continue;
      if (offset >= 44 && offset < 44 + guest_string(kRecord + 44).size()) continue;
      EXPECT_EQ(m.u8(kRecord + offset), 0) << "byte " << offset;
    }
    EXPECT_EQ(m.u8(kRecord + 320), 0xCC) << "past the record";
    return {m.u32(kRecord), m.u32(kRecord + 32), guest_string(kRecord + 44)};
  }

  // Every entry of a search, first to last, and the search's handle.
  std::vector<Found> search(const std::string& pattern, std::uint32_t* handle_out = nullptr) {
    std::vector<Found> found;
    fill_record();
    const std::uint32_t handle = api("FindFirstFileA", {text(pattern), kRecord});
    if (handle_out) *handle_out = handle;
    if (handle == kFailure) return found;
    found.push_back(record());
    for (;;) {
      fill_record();
      if (api("FindNextFileA", {handle, kRecord}) != 1) break;
      found.push_back(record());
    }
    EXPECT_EQ(host_state->last_error, 18u);
    return found;
  }
  std::vector<std::string> names(const std::string& pattern) {
    std::vector<std::string> out;
    for (const Found& f : search(pattern)) out.push_back(f.name);
    return out;
  }
};

TEST_F(Directories, TheTableHoldsTheFolderFunctions) {
  const char* names[] = {"CreateDirectoryA",     "RemoveDirectoryA",    "FindFirstFileA",  "FindNextFileA",
                         "FindClose",            "GetCurrentDirectoryA", "GetSystemDirectoryA", "GetFullPathNameA"};
  for (const char* name : names) EXPECT_NE(resolver.resolve("kernel32.dll", name), nullptr) << name;
  EXPECT_EQ(kernel32_directories_functions().size(), std::size(names));
}

TEST(WildcardMatch, StarsQuestionMarksAndAsciiCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*a?c*", "abc", true},     {"*a?c*", "ABC", true},       {"*a?c*", "ac", false},
      {"*a?c*", "abbc", false},   {"*a?c*", "xxaxcxx", true},   {"*.cfg", "A.CFG", true},
      {"*.cfg", "b.cfg", true},   {"*.cfg", "cfg", false},      {"*.cfg", "a.cfg.bak", false},
      {"*.*", "readme", false},   {"*", "", true},              {"", "", true},
      {"", "a", false},           {"?", "", false},             {"??", "ab", true},
      {"a*", "a", true},          {"*b", "ab", true},           {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false}, {"\xc3\xa9*", "\xc3\x89t\xc3\xa9", false},  // only ASCII folds
      {"**x", "x", true},         {"*x*", "yyy", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  // Many stars against a long name that almost matches: answered at once.
  EXPECT_FALSE(wildcard_match("*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(4000, 'a')));
}

TEST_F(Directories, ASearchListsTheFolderFoundWithoutRegardToCaseInByteOrder) {
  write_text(game / "save" / "b.sav", "bb");
  write_text(game / "save" / "A.sav", "a");
  write_text(game / "save" / "a2.SAV", "a2a2");
  write_text(game / "save" / "notes.txt", "n");
  fs::create_directories(game / "save" / "dir.sav");
  write_text(game / "save" / path_from_utf8("caf\u00e9.sav"), "cafe");

  std::uint32_t handle = 0;
  const std::vector<Found> expected = {
      {32, 1, "A.sav"}, {32, 4, "a2.SAV"}, {32, 2, "b.sav"}, {32, 4, "caf\xe9.sav"}, {16, 0, "dir.sav"}};
  EXPECT_EQ(search("C:\\GAME\\SAVE\\*.sav", &handle), expected);
  EXPECT_EQ(handle, 0x104u);

  // Exhausted: keeps answering no more files.
  host_state->last_error = 0;
  EXPECT_EQ(api("FindNextFileA", {handle, kRecord}), 0u);
  EXPECT_EQ(host_state->last_error, 18u);
  EXPECT_EQ(api("FindClose", {handle}), 1u);
  EXPECT_EQ(api("FindClose", {handle}), 1u) << "unknown values are ignored";
  host_state->last_error = 0;
  EXPECT_EQ(api("FindNextFileA", {handle, kRecord}), 0u);
  EXPECT_EQ(host_state->last_error, 18u);

  EXPECT_EQ(names("c:/game/Save/?.SAV"), (std::vector<std::string>{"A.sav", "b.sav"}));
  EXPECT_EQ(names("save\\NOTES.TXT"), std::vector<std::string>{"notes.txt"});
}

TEST_F(Directories, StarDotStarIsEverythingAndAnExtensionIsAnEnding) {
  write_text(game / "A.CFG", "");
  write_text(game / "b.cfg", "");
  write_text(game / "README", "");
  write_text(game / "c.cfgx", "");
  fs::create_directories(game / "Maps");
  EXPECT_EQ(names("*.*"), (std::vector<std::string>{"A.CFG", "Maps", "README", "b.cfg", "c.cfgx"}));
  EXPECT_EQ(names("C:\\GAME\\*"), (std::vector<std::string>{"A.CFG", "Maps", "README", "b.cfg", "c.cfgx"}));
  EXPECT_EQ(names("*.cfg"), (std::vector<std::string>{"A.CFG", "b.cfg"}));
  EXPECT_EQ(names("..\\..\\*.*"), names("*.*")) << "no search above the game folder";
}

TEST_F(Directories, NothingFoundIsFileNotFoundAndTakesNoHandle) {
  fs::create_directories(game / "empty");
  write_text(game / "x.txt", "");
  for (const char* pattern : {"empty\\*.*", "*.sav", "missing\\*.*", "x.txt\\*"}) {
    host_state->last_error = 0;
    fill_record();
    EXPECT_EQ(api("FindFirstFileA", {text(pattern), kRecord}), kFailure) << pattern;
    EXPECT_EQ(host_state->last_error, 2u) << pattern;
    EXPECT_EQ(m.u32(kRecord), 0xCCCCCCCCu) << "the record is not written";
  }
  std::uint32_t first = 0, second = 0;
  search("*.txt", &first);
  search("*.txt", &second);
  EXPECT_EQ(first, 0x104u);
  EXPECT_EQ(second, 0x108u);
}

TEST_F(Directories, ASearchIsASnapshot) {
  write_text(game / "a.txt", "");
  write_text(game / "c.txt", "");
  const std::uint32_t handle = api("FindFirstFileA", {text("*.txt"), kRecord});
  write_text(game / "b.txt", "");
  fs::remove(game / "c.txt");
  EXPECT_EQ(api("FindNextFileA", {handle, kRecord}), 1u);
  EXPECT_EQ(guest_string(kRecord + 44), "c.txt");
  EXPECT_EQ(api("FindNextFileA", {handle, kRecord}), 0u);
}

TEST_F(Directories, CreatingAndRemovingFolders) {
  EXPECT_EQ(api("CreateDirectoryA", {text("C:\\GAME\\Save"), 0}), 1u);
  EXPECT_TRUE(fs::is_directory(game / "Save"));
  host_state->last_error = 5;
  EXPECT_EQ(api("CreateDirectoryA", {text("SAVE"), 0}), 0u) << "exists (found without regard to case)";
  EXPECT_EQ(api("CreateDirectoryA", {text("missing\\deeper"), 0}), 0u) << "no parent";
  EXPECT_EQ(api("CreateDirectoryA", {text("..\\..\\escape"), 0}), 1u);
  EXPECT_TRUE(fs::is_directory(game / "escape")) << "made in the game folder";
  EXPECT_FALSE(fs::exists(folder.path() / "escape"));

  write_text(game / "Save" / "slot.sav", "");
  EXPECT_EQ(api("RemoveDirectoryA", {text("save")}), 0u) << "not empty";
  EXPECT_EQ(api("RemoveDirectoryA", {text("save\\slot.sav")}), 0u) << "a file";
  EXPECT_EQ(api("RemoveDirectoryA", {text("nowhere")}), 0u);
  EXPECT_EQ(host_state->last_error, 5u) << "failures leave the last error alone";
  fs::remove(game / "Save" / "slot.sav");
  EXPECT_EQ(api("RemoveDirectoryA", {text("save")}), 1u);
  EXPECT_FALSE(fs::exists(game / "Save"));
  EXPECT_EQ(api("RemoveDirectoryA", {text("..")}), 0u) << "the game folder itself is not empty";
  EXPECT_TRUE(fs::exists(game));
}

TEST_F(Directories, WhereTheGameRuns) {
  struct Case {
    std::uint32_t length;
    bool written;
  };
  for (const Case c : {Case{260, true}, Case{8, true}, Case{7, false}, Case{4, false}, Case{0, false}}) {
    plant_text(kBuffer, "untouched");
    EXPECT_EQ(api("GetCurrentDirectoryA", {c.length, kBuffer}), 7u);
    EXPECT_EQ(guest_string(kBuffer), c.written ? "C:\\GAME" : "untouched") << c.length;
  }
  for (const Case c : {Case{18, true}, Case{17, false}, Case{0, false}}) {
    plant_text(kBuffer, "untouched");
    EXPECT_EQ(api("GetSystemDirectoryA", {kBuffer, c.length}), 17u);
    EXPECT_EQ(guest_string(kBuffer), c.written ? "C:\\WINDOWS\\SYSTEM" : "untouched") << c.length;
  }
  // The current folder stays where it is.
  EXPECT_EQ(api("GetCurrentDirectoryA", {260, kBuffer}), 7u);
}

TEST_F(Directories, FullPathNamesArePlainText) {
  struct Case {
    std::string name;
    std::uint32_t length;
    std::string full;
    bool written;
    std::uint32_t file_part;  // offset from the buffer
  };
  const Case cases[] = {
      {"save1.sav", 260, "C:\\GAME\\save1.sav", true, 8},
      {"save1.sav", 18, "C:\\GAME\\save1.sav", true, 8},
      {"save1.sav", 17, "C:\\GAME\\save1.sav", false, 8},  // no room for the NUL: nothing written
      {"D:\\X.DAT", 260, "D:\\X.DAT", true, 3},
      {"C:x.dat", 260, "C:x.dat", true, 0},
      {"..\\maps/./e1.bsp", 260, "C:\\GAME\\..\\maps/./e1.bsp", true, 11},
      {"caf\xe9", 260, "C:\\GAME\\caf\xe9", true, 8},  // one byte per character
  };
  for (const Case& c : cases) {
    plant_text(kBuffer, "untouched");
    m.set_u32(kOut, 0);
    plant_text(0x3B0000, c.name);
    EXPECT_EQ(api("GetFullPathNameA", {0x3B0000, c.length, kBuffer, kOut}), c.full.size()) << c.name;
    EXPECT_EQ(guest_string(kBuffer), c.written ? c.full : "untouched") << c.name;
    EXPECT_EQ(m.u32(kOut), kBuffer + c.file_part) << c.name;
  }
  EXPECT_EQ(api("GetFullPathNameA", {text("a"), 260, kBuffer, 0}), 9u) << "no file part asked";
  // A buffer at the top of the guest space gets nothing past it.
  EXPECT_EQ(api("GetFullPathNameA", {text("save1.sav"), 0xFFFFFFFFu, 0xFFFFFFF8u, 0}), 17u);
  EXPECT_EQ(m.u8(0xFFFFFFF8u), 0);
}

}  // namespace
}  // namespace host
