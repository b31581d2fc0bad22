#include "host/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host/mod/host_fixture.h"
#include "host/mod/guest_strings.h"
#include "host/mod/imports.h"
#include "host/registry/advapi32.h"
#include "sys/platform.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;

std::vector<std::string> logged;
void remember_line(std::string_view line) { logged.emplace_back(line); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class TempFolder {
 public:
  // Test cases run as parallel processes: the name must not collide.
  TempFolder()
      : path_(fs::temp_directory_path() /
              ("recomp-registry-test-" + std::to_string(sys::monotonic_ns()) + "-" +
               std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---------------------------------------------------------------------------
// The file format

TEST(RegistryFile, EachLineLoadsOrIsSkippedAlone) {
  struct Case {
    std::string line;
    std::optional<std::pair<std::string, RegistryValue>> loaded;  // none: skipped
  };
  const Case cases[] = {
      {"a\\b=3:", {{"a\\b", {3, {}}}}},
      {"a\\b=1:414", {{"a\\b", {1, {0x41}}}}},  // the odd last digit is ignored
      {"a\\b=1:4A4b", {{"a\\b", {1, {0x4A, 0x4B}}}}},
      {"a\\b=+1:41", {{"a\\b", {1, {0x41}}}}},
      {"a\\b=007:", {{"a\\b", {7, {}}}}},
      {"a\\b=4294967295:00", {{"a\\b", {4294967295u, {0}}}}},
      {"A\\B\u00c9=1:41", {{"a\\b\u00e9", {1, {0x41}}}}},  // stored lower case
      {"a=b=1:41", {{"a=b", {1, {0x41}}}}},                // a name may hold "="
      {"=1:41", {{"", {1, {0x41}}}}},
      {"a\\b=1:4g", std::nullopt},
      {"a\\b= 1:41", std::nullopt},
      {"a\\b=1 :41", std::nullopt},
      {"a\\b=-1:41", std::nullopt},
      {"a\\b=+:41", std::nullopt},
      {"a\\b=:41", std::nullopt},
      {"a\\b=4294967296:41", std::nullopt},
      {"a\\b=1", std::nullopt},
      {"a\\b", std::nullopt},
      {"a\\b=1:\u00e941", std::nullopt},
      {"caf\xe9=1:41", std::nullopt},  // not UTF-8
  };
  for (const Case& c : cases) {
    Registry registry;
    read_registry_text(c.line, registry);
    if (!c.loaded) {
      EXPECT_TRUE(registry.values.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(registry.values.size(), 1u) << c.line;
    EXPECT_EQ(registry.values.begin()->first, c.loaded->first) << c.line;
    EXPECT_EQ(registry.values.begin()->second, c.loaded->second) << c.line;
  }
}

TEST(RegistryFile, LinesEndInLineFeedsWithOrWithoutCarriageReturns) {
  Registry registry;
  read_registry_text("a=1:41\r\nbad line\nb=2:42\n\xff\xfe=1:00\nc=3:43\r\nb=4:44\nd=5:45", registry);
  ASSERT_EQ(registry.values.size(), 4u);
  EXPECT_EQ(registry.values["a"], (RegistryValue{1, {0x41}}));
  EXPECT_EQ(registry.values["b"], (RegistryValue{4, {0x44}})) << "the later line wins";
  EXPECT_EQ(registry.values["c"], (RegistryValue{3, {0x43}}));
  EXPECT_EQ(registry.values["d"], (RegistryValue{5, {0x45}})) << "a last line without a line feed counts";
}

TEST(RegistryFile, DecodesHexPairs) {
  EXPECT_EQ(decode_hex_pairs(""), std::vector<std::uint8_t>{});
  EXPECT_EQ(decode_hex_pairs("0"), std::vector<std::uint8_t>{});
  EXPECT_EQ(decode_hex_pairs("00ffA0"), (std::vector<std::uint8_t>{0x00, 0xFF, 0xA0}));
  EXPECT_EQ(decode_hex_pairs("0x"), std::nullopt);
  EXPECT_EQ(decode_hex_pairs(" 1"), std::nullopt);
}

TEST(RegistryFile, SavedLinesFollowTheByteOrderOfTheNames) {
  Registry registry;
  registry.values["a\\x"] = {1, {0x41, 0x00}};
  registry.values["a0\\x"] = {4, {0x01, 0x00, 0x00, 0x00}};
  registry.values["\\x"] = {3, {}};
  registry.values["b\u00e9"] = {1, {}};
  registry.values["b~"] = {1, {}};
  EXPECT_EQ(registry_file_text(registry), "\\x=3:\na0\\x=4:01000000\na\\x=1:4100\nb~=1:\nb\u00e9=1:\n");
}

// ---------------------------------------------------------------------------
// Loading and saving through the file

TEST(RegistryLoad, SeedsFirstThenTheFile) {
  TempFolder folder;
  const RegistrySeed seeds[] = {{"SOFTWARE\\Talmora\\ZYRA2\\PATH", "D:\\"}};

  Registry seeded = load_registry(folder.path(), seeds);
  EXPECT_EQ(seeded.file_path, folder.path() / "recomp-registry.txt");
  ASSERT_EQ(seeded.values.size(), 1u);
  EXPECT_EQ(seeded.values["software\\talmora\\zyra2\\path"], (RegistryValue{1, {0x44, 0x3A, 0x5C, 0x00}}));
  EXPECT_EQ(registry_file_text(seeded), "software\\talmora\\zyra2\\path=1:443a5c00\n");
  EXPECT_FALSE(fs::exists(seeded.file_path)) << "nothing is written at start";

  write_file(folder.path() / "recomp-registry.txt", "SOFTWARE\\Talmora\\ZYRA2\\PATH=1:453a5c00\nx=1:\n");
  Registry loaded = load_registry(folder.path(), seeds);
  EXPECT_EQ(loaded.values["software\\talmora\\zyra2\\path"], (RegistryValue{1, bytes(std::string("E:\\") + '\0')}));
  EXPECT_EQ(loaded.values.size(), 2u);
  EXPECT_EQ(read_file(loaded.file_path), "SOFTWARE\\Talmora\\ZYRA2\\PATH=1:453a5c00\nx=1:\n")
      << "the file keeps its form until a value is set";
}

TEST(RegistryLoad, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  write_file(folder.path() / "recomp-registry.txt", "z=1:00\nold=1:00\n");
  Registry registry = load_registry(folder.path(), {});
  registry.values.erase("old");
  registry.values["a"] = {2, {0x01}};
  EXPECT_EQ(save_registry(registry), std::nullopt);
  EXPECT_EQ(read_file(registry.file_path), "a=2:01\nz=1:00\n");
  EXPECT_FALSE(fs::exists(folder.path() / "recomp-registry.txt.tmp"));
  EXPECT_EQ(load_registry(folder.path(), {}).values, registry.values);
}

TEST(RegistryLoad, AFailedSaveKeepsTheOldFileAndSaysSo) {
  TempFolder folder;
  write_file(folder.path() / "recomp-registry.txt", "kept=1:00\n");
  Registry registry = load_registry(folder.path(), {});
  registry.values["new"] = {1, {}};
  // Something in the way of the temporary file.
  fs::create_directory(folder.path() / "recomp-registry.txt.tmp");
  EXPECT_NE(save_registry(registry), std::nullopt);
  EXPECT_EQ(read_file(registry.file_path), "kept=1:00\n");

  // A folder that is gone.
  registry.file_path = folder.path() / "gone" / "recomp-registry.txt";
  EXPECT_NE(save_registry(registry), std::nullopt);
}

TEST(RegistryLoad, ANameWithALineBreakIsNeverWrittenAsALine) {
  TempFolder folder;
  Registry registry = load_registry(folder.path(), {});
  registry.values["a"] = {1, {0x41}};
  registry.values["b\nc=1:41"] = {1, {0x42}};
  std::vector<std::string> left_out;
  EXPECT_EQ(registry_file_text(registry, &left_out), "a=1:41\n");
  EXPECT_EQ(left_out, std::vector<std::string>{"b\nc=1:41"});
  EXPECT_NE(save_registry(registry), std::nullopt) << "a value left out is not a success";
  EXPECT_EQ(read_file(registry.file_path), "a=1:41\n");
}

TEST(RegistryLoad, AFileThatIsMissingOrAFolderLoadsAsEmpty) {
  TempFolder folder;
  EXPECT_TRUE(load_registry(folder.path() / "nowhere", {}).values.empty());
  fs::create_directory(folder.path() / "recomp-registry.txt");
  EXPECT_TRUE(load_registry(folder.path(), {}).values.empty());
}

// ---------------------------------------------------------------------------
// The advapi32 functions, called as the guest calls them

class Advapi32 : public testing::HostFixture {
 protected:
  Advapi32() {
    host_state->game_folder = folder.path();
    host_state->log_line = remember_line;
    logged.clear();
    const RegistrySeed seeds[] = {{"SOFTWARE\\Talmora\\ZYRA2\\PATH", "D:\\"}};
    host_state->registry.emplace(load_registry(folder.path(), seeds));
  }

  std::uint32_t api(const char* name, std::initializer_list<std::uint32_t> args) {
    const ImportImplementation implementation = resolver.resolve("advapi32.dll", name);
    EXPECT_NE(implementation, nullptr) << name;
    return call(add_thunk(m, std::string("advapi32.dll!") + name, implementation), args);
  }

  // Guest text at a fresh scratch address.
  std::uint32_t text(const std::string& value) {
    const std::uint32_t at = next_text;
    plant_text(at, value);
    next_text += static_cast<std::uint32_t>(value.size() + 16) & ~15u;
    return at;
  }

  std::uint32_t open(std::uint32_t key, const std::string& subkey, std::uint32_t* handle) {
    m.set_u32(kHandleOut, 0xCCCCCCCC);
    const std::uint32_t result = api("RegOpenKeyA", {key, text(subkey), kHandleOut});
    *handle = m.u32(kHandleOut);
    return result;
  }

  std::uint32_t set_text(std::uint32_t key, const std::string& name, const std::string& value) {
    return api("RegSetValueExA",
               {key, text(name), 0, 1, text(value), static_cast<std::uint32_t>(value.size() + 1)});
  }

  Registry& registry() { return *host_state->registry; }
  std::string file_text() { return read_file(folder.path() / "recomp-registry.txt"); }

  static constexpr std::uint32_t kHandleOut = 0x380000, kTypeOut = 0x380010, kSizeOut = 0x380020,
                                 kDisposition = 0x380030, kData = 0x381000;
  TempFolder folder;
  ImportResolver resolver{advapi32_library()};
  std::uint32_t next_text = 0x390000;
};

TEST_F(Advapi32, TheTableHoldsTheEightFunctions) {
  for (const char* name : {"RegCreateKeyA", "RegCreateKeyExA", "RegOpenKeyA", "RegOpenKeyExA", "RegCloseKey",
                           "RegQueryValueExA", "RegSetValueExA", "GetUserNameA"})
    EXPECT_NE(resolver.resolve("advapi32.dll", name), nullptr) << name;
  EXPECT_EQ(advapi32_functions().size(), 8u);
  EXPECT_EQ(resolver.resolve("advapi32.dll", "RegOpenKeyW"), nullptr);
  EXPECT_EQ(resolver.resolve("advapi32.dll", "regopenkeya"), nullptr);
}

TEST_F(Advapi32, AValueSetThroughOneRootIsFoundThroughAnother) {
  EXPECT_EQ(set_text(kHkeyLocalMachine, "X", "v"), 0u);
  EXPECT_TRUE(registry().values.contains("\\x"));

  m.set_u32(kSizeOut, 16);
  EXPECT_EQ(api("RegQueryValueExA", {kHkeyCurrentUser, text("x"), 0, kTypeOut, kData, kSizeOut}), 0u);
  EXPECT_EQ(m.u32(kTypeOut), 1u);
  EXPECT_EQ(m.u32(kSizeOut), 2u);
  EXPECT_EQ(read_guest_cstr(m, kData), "v");
  EXPECT_EQ(file_text(), "\\x=1:7600\nsoftware\\talmora\\zyra2\\path=1:443a5c00\n");
}

TEST_F(Advapi32, KeysExistWhenCreatedOrWhenAValueLiesBelowThem) {
  std::uint32_t handle = 0;
  // Backslashes at both ends are dropped; the path is lower case.
  EXPECT_EQ(open(kHkeyCurrentUser, "\\Software\\Talmora\\", &handle), 0u);
  EXPECT_EQ(handle, 0x104u) << "handles come from the shared counter";
  EXPECT_EQ(registry().open_handles[handle], "software\\talmora");
  EXPECT_EQ(open(kHkeyCurrentUser, "Software\\Other", &handle), 2u);
  EXPECT_EQ(handle, 0xCCCCCCCCu) << "left alone on failure";
  EXPECT_EQ(open(kHkeyCurrentUser, "software\\talmora\\zyra2\\path", &handle), 2u) << "a value is no key";

  // Created keys exist for this run, but not the keys above them.
  m.set_u32(kDisposition, 0);
  EXPECT_EQ(api("RegCreateKeyExA",
                {kHkeyLocalMachine, text("A\\B\\C"), 0, 0, 0, 0xF003F, 0, kHandleOut, kDisposition}),
            0u);
  EXPECT_EQ(m.u32(kDisposition), 1u);
  EXPECT_EQ(api("RegCreateKeyExA", {kHkeyCurrentUser, text("a\\b\\c"), 0, 0, 0, 0, 0, kHandleOut, kDisposition}),
            0u);
  EXPECT_EQ(m.u32(kDisposition), 2u);
  EXPECT_EQ(registry().created_keys, std::vector<std::string>{"a\\b\\c"});
  EXPECT_EQ(open(kHkeyCurrentUser, "a\\b\\c", &handle), 0u);
  EXPECT_EQ(open(kHkeyCurrentUser, "a\\b", &handle), 2u);

  // Created keys are never saved: after a restart they are gone.
  EXPECT_EQ(set_text(kHkeyCurrentUser, "y", "1"), 0u);
  EXPECT_EQ(load_registry(folder.path(), {}).created_keys, std::vector<std::string>{});
}

TEST_F(Advapi32, SubkeysAndValuesBelowAnOpenHandle) {
  std::uint32_t root = 0, game = 0;
  ASSERT_EQ(api("RegCreateKeyA", {kHkeyCurrentUser, 0, kHandleOut}), 0u);
  root = m.u32(kHandleOut);
  EXPECT_EQ(registry().open_handles[root], "");
  // Below a handle on the empty path, names begin with a backslash.
  EXPECT_EQ(registry_key_path(m, registry(), root, text("Sub")), "\\sub");
  EXPECT_EQ(open(kHkeyCurrentUser, "Software\\Talmora\\ZYRA2", &game), 0u);
  EXPECT_EQ(registry_key_path(m, registry(), game, 0), "software\\talmora\\zyra2");
  EXPECT_EQ(registry_key_path(m, registry(), game, text("\\\\Deeper\\\\Still\\")), "software\\talmora\\zyra2\\deeper\\\\still");
  // The default value, and value names that are not trimmed.
  EXPECT_EQ(registry_value_name(m, registry(), game, 0), "software\\talmora\\zyra2\\");
  EXPECT_EQ(registry_value_name(m, registry(), game, text(" Path\\")), "software\\talmora\\zyra2\\ path\\");

  m.set_u32(kSizeOut, 64);
  EXPECT_EQ(api("RegQueryValueExA", {game, text("PATH"), 0, kTypeOut, kData, kSizeOut}), 0u);
  EXPECT_EQ(read_guest_cstr(m, kData), "D:\\");
  EXPECT_EQ(api("RegQueryValueExA", {game, text("Missing"), 0, kTypeOut, kData, kSizeOut}), 2u);
}

TEST_F(Advapi32, OneKeyOpenedTwiceGivesTwoHandles) {
  std::uint32_t first = 0, second = 0;
  ASSERT_EQ(open(kHkeyCurrentUser, "software\\talmora\\zyra2", &first), 0u);
  ASSERT_EQ(open(kHkeyCurrentUser, "software\\talmora\\zyra2", &second), 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(api("RegCloseKey", {first}), 0u);
  EXPECT_EQ(api("RegCloseKey", {first}), 0u) << "closing a closed handle is no error";
  m.set_u32(kSizeOut, 64);
  EXPECT_EQ(api("RegQueryValueExA", {second, text("path"), 0, 0, kData, kSizeOut}), 0u);
  // The closed handle now stands for the common root.
  EXPECT_EQ(api("RegQueryValueExA", {first, text("path"), 0, 0, kData, kSizeOut}), 2u);
}

TEST_F(Advapi32, QueriesCopyOnlyIntoARoomyEnoughBuffer) {
  ASSERT_EQ(set_text(kHkeyCurrentUser, "v", "abc"), 0u);  // 4 bytes with the zero
  struct Case {
    bool type, data, size;
    std::uint32_t room;
    std::uint32_t result;
    bool copied;
    bool size_written;
  };
  const Case cases[] = {
      {true, true, true, 4, 0, true, true},      // exactly the length
      {true, true, true, 3, 234, false, true},   // one less: needed length written, nothing copied
      {true, true, false, 0, 234, false, false}, // no size: any value with data is too large
      {true, false, false, 0, 0, false, false},  // type only
      {false, false, true, 0, 0, false, true},   // length only
  };
  for (const Case& c : cases) {
    m.set_u32(kTypeOut, 0xEEEEEEEE);
    m.set_u32(kSizeOut, c.room);
    m.set_u32(kData, 0xEEEEEEEE);
    const std::uint32_t result = api("RegQueryValueExA", {kHkeyCurrentUser, text("V"), 0, c.type ? kTypeOut : 0,
                                                          c.data ? kData : 0, c.size ? kSizeOut : 0});
    EXPECT_EQ(result, c.result) << c.room;
    EXPECT_EQ(m.u32(kTypeOut), c.type ? 1u : 0xEEEEEEEEu);
    EXPECT_EQ(m.u32(kSizeOut), c.size_written ? 4u : c.room);
    EXPECT_EQ(m.u32(kData), c.copied ? 0x00636261u : 0xEEEEEEEEu);
  }

  // An empty value fits a missing size.
  ASSERT_EQ(api("RegSetValueExA", {kHkeyCurrentUser, text("empty"), 0, 3, 0, 0}), 0u);
  EXPECT_EQ(api("RegQueryValueExA", {kHkeyCurrentUser, text("empty"), 0, kTypeOut, kData, 0}), 0u);
  EXPECT_EQ(m.u32(kTypeOut), 3u);
}

TEST_F(Advapi32, EverySetRewritesTheFileAndTheNextRunFindsIt) {
  ASSERT_EQ(set_text(kHkeyCurrentUser, "a\\x", "1"), 0u);
  ASSERT_EQ(set_text(kHkeyCurrentUser, "a0\\x", "2"), 0u);
  ASSERT_EQ(set_text(kHkeyCurrentUser, "Volume=Max", "3"), 0u);
  const std::uint8_t dword[] = {0x10, 0x00, 0x00, 0x80};
  for (std::uint32_t i = 0; i < 4; ++i) m.set_u8(kData + i, dword[i]);
  ASSERT_EQ(api("RegSetValueExA", {kHkeyCurrentUser, text("Dword"), 0, 4, kData, 4}), 0u);

  EXPECT_EQ(file_text(),
            "\\a0\\x=1:3200\n"
            "\\a\\x=1:3100\n"
            "\\dword=4:10000080\n"
            "\\volume=max=1:3300\n"
            "software\\talmora\\zyra2\\path=1:443a5c00\n");
  // A name holding "=" survives the next load.
  EXPECT_EQ(load_registry(folder.path(), {}).values, registry().values);
  EXPECT_TRUE(logged.empty());
}

TEST_F(Advapi32, AFailedSaveIsLoggedAndTheValueHoldsForTheRun) {
  fs::create_directory(folder.path() / "recomp-registry.txt.tmp");
  EXPECT_EQ(set_text(kHkeyCurrentUser, "kept", "1"), 0u);
  EXPECT_TRUE(registry().values.contains("\\kept"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("registry: couldn't save the registry file")) << logged[0];
  EXPECT_FALSE(fs::exists(folder.path() / "recomp-registry.txt"));
}

TEST_F(Advapi32, ANameWithALineBreakIsRefused) {
  ASSERT_EQ(set_text(kHkeyCurrentUser, "fine", "1"), 0u);
  const std::string before = file_text();
  EXPECT_EQ(set_text(kHkeyCurrentUser, "evil\nsoftware\\talmora\\zyra2\\path", "C:\\"), 87u);
  EXPECT_EQ(registry().values.size(), 2u);
  EXPECT_EQ(file_text(), before);
  EXPECT_EQ(logged.size(), 1u);

  // Also through a key created with a line break in its name.
  ASSERT_EQ(api("RegCreateKeyA", {kHkeyCurrentUser, text("bad\nkey"), kHandleOut}), 0u);
  EXPECT_EQ(set_text(m.u32(kHandleOut), "v", "1"), 87u);
  EXPECT_EQ(file_text(), before);
}

TEST_F(Advapi32, DataRangesPastTheTopOfTheGuestSpaceAreRefused) {
  EXPECT_EQ(api("RegSetValueExA", {kHkeyCurrentUser, text("huge"), 0, 3, 0xFFFFFF00u, 0x200}), 998u);
  EXPECT_FALSE(registry().values.contains("\\huge"));

  ASSERT_EQ(set_text(kHkeyCurrentUser, "v", std::string(40, 'x')), 0u);
  m.set_u32(kSizeOut, 0xFFFFFFFF);
  EXPECT_EQ(api("RegQueryValueExA", {kHkeyCurrentUser, text("v"), 0, 0, 0xFFFFFFF0u, kSizeOut}), 998u);
  EXPECT_EQ(m.u8(0xFFFFFFF0u), 0u);
  // Right up to the top is fine.
  m.set_u32(kSizeOut, 41);
  EXPECT_EQ(api("RegQueryValueExA", {kHkeyCurrentUser, text("v"), 0, 0, 0xFFFFFFFFu - 40, kSizeOut}), 0u);
  EXPECT_EQ(m.u8(0xFFFFFFFFu), 0u);
  EXPECT_EQ(m.u8(0xFFFFFFFEu), 'x');
  for (std::uint32_t a = 0xFFFFFFFFu - 40; a != 0; ++a) m.set_u8(a, 0);
}

TEST_F(Advapi32, NullResultHandlesAreRefused) {
  const std::uint32_t before = host_state->next_handle;
  EXPECT_EQ(api("RegCreateKeyA", {kHkeyCurrentUser, text("k"), 0}), 87u);
  EXPECT_EQ(api("RegOpenKeyExA", {kHkeyCurrentUser, text("software"), 0, 0, 0}), 87u);
  EXPECT_EQ(host_state->next_handle, before);
  EXPECT_TRUE(registry().created_keys.empty());
}

TEST_F(Advapi32, UserNameIsPlayer) {
  m.set_u32(kSizeOut, 256);
  EXPECT_EQ(api("GetUserNameA", {kData, kSizeOut}), 1u);
  EXPECT_EQ(read_guest_cstr(m, kData), "Player");
  EXPECT_EQ(m.u32(kSizeOut), 7u);

  // A buffer said to be too small is left alone.
  m.set_u32(kData + 0x100, 0xEEEEEEEE);
  m.set_u32(kSizeOut, 6);
  EXPECT_EQ(api("GetUserNameA", {kData + 0x100, kSizeOut}), 0u);
  EXPECT_EQ(m.u32(kData + 0x100), 0xEEEEEEEEu);
  EXPECT_EQ(m.u32(kSizeOut), 7u);
  EXPECT_EQ(host_state->last_error, 122u);
}

TEST_F(Advapi32, ARegistryNeverInstalledIsLoadedBeforeItIsWritten) {
  write_file(folder.path() / "recomp-registry.txt", "older\\value=1:00\n");
  host_state->registry.reset();
  ASSERT_EQ(set_text(kHkeyCurrentUser, "new", "1"), 0u);
  EXPECT_EQ(file_text(), "\\new=1:3100\nolder\\value=1:00\n");
}

}  // namespace
}  // namespace host
