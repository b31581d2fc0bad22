#include "platform_fixture.h"

#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace engine::platform;

u32 exchange_calls = 0;
Ptr exchange_argument = 0;
GUEST_CDECL(0x7a000000, test_game_exchange, Ptr, (Ptr imports)) {
  ++exchange_calls;
  exchange_argument = imports;
  return 0x7b000000;
}
GUEST_CDECL(0x7a000100, test_cgame_exchange, Ptr, ()) {
  ++exchange_calls;
  return 0x7c000000;
}

class LibraryTest : public PlatformTest {
 protected:
  LibraryTest() {
    exchange_calls = 0;
    m.dispatch_map.insert(0x7a000000, guest_0x7a000000);
    m.dispatch_map.insert(0x7a000100, guest_0x7a000100);
    plant_text(0x4f11f0, "g_lib");
    plant_text(0x4f1294, "cg_lib");
    plant_text(0x4f118c, "game.dll");
    plant_text(0x4f12a0, "cgame.dll");
    plant_text(0x4f1180, "dllEntry");
    plant_text(0x4f1274, "cgEntry");
    plant_text(0x4e51f4, "%s/%s");
    plant_text(0x4f11dc, "loading %s\n");
    plant_text(0x4f11c0, "can't load %s\n");
    plant_text(0x4f11ac, "%s\n");
    plant_text(0x4f1198, "game load failed");
    plant_text(0x4f1280, "cgame load failed");
    plant_text(0x4f11f8, "already loaded");
    plant_text(0x4f124c, "no cgame entry");
    plant_text(0x4f115c, "game free failed");
    plant_text(0x659708, "zyra");
    on("LoadLibraryA", [this](Machine& mm, const std::vector<u32>& a) {
      loaded.push_back(crt::read_text(mm, a[0]));
      return loadable ? 0x11000000u + u32(loaded.size()) : 0u;
    });
    on("GetProcAddress", [](Machine& mm, const std::vector<u32>& a) {
      const std::string name = crt::read_text(mm, a[1]);
      return name == "dllEntry" ? 0x7a000000u : name == "cgEntry" ? 0x7a000100u : 0u;
    });
    returns("FreeLibrary", 1);
  }
  std::vector<std::string> loaded;
  bool loadable = true;
};

TEST_F(LibraryTest, TheGameLibraryLoadsFromTheGameFolderAndExchangesTables) {
  const Ptr imports = scratch(64);
  EXPECT_EQ(invoke(sys_load_game_library, imports), 0x7b000000u);
  EXPECT_EQ(loaded, std::vector<std::string>{"zyra/game.dll"});
  EXPECT_EQ(exchange_argument, imports);
  EXPECT_EQ(m.u32(kGameLibrary), 0x11000001u);
  const EngineError e = [&] {
    try {
      invoke(sys_load_game_library, imports);
    } catch (const EngineError& error) {
      return error;
    }
    return EngineError{-1, 0, 0, {}};
  }();
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.text, "already loaded");
  m.esp = 0x6FFFFF00u;
  invoke(sys_unload_game_library);
  EXPECT_EQ(calls_of("FreeLibrary").at(0).arg(0), 0x11000001u);
  EXPECT_EQ(m.u32(kGameLibrary), 0u);
  invoke(sys_unload_game_library);
  EXPECT_EQ(calls_of("FreeLibrary").size(), 1u);
}

TEST_F(LibraryTest, APathVariableNamesTheLibraryFile) {
  variable("g_lib", "C:\\mods\\mygame.dll");
  invoke(sys_load_game_library, Ptr(0));
  EXPECT_EQ(loaded, std::vector<std::string>{"C:\\mods\\mygame.dll"});
}

TEST_F(LibraryTest, AGameLibraryWithoutItsEntryIsUnloadedAgain) {
  plant_text(0x4f1180, "missing");
  EXPECT_EQ(invoke(sys_load_game_library, Ptr(0)), 0u);
  EXPECT_EQ(calls_of("FreeLibrary").size(), 1u);
  EXPECT_EQ(m.u32(kGameLibrary), 0u);
  EXPECT_EQ(exchange_calls, 0u);
}

TEST_F(LibraryTest, AnUnloadableLibraryIsReportedAndFatal) {
  loadable = false;
  EXPECT_THROW(invoke(sys_load_cgame_library), EngineError);
  const auto texts = printed_texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "can't load cgame.dll\n");
}

TEST_F(LibraryTest, TheClientGameIsUnloadedBeforeEachLoad) {
  EXPECT_EQ(invoke(sys_load_cgame_library), 0x7c000000u);
  EXPECT_EQ(invoke(sys_load_cgame_library), 0x7c000000u);
  EXPECT_EQ(loaded, (std::vector<std::string>{"zyra/cgame.dll", "zyra/cgame.dll"}));
  ASSERT_EQ(calls_of("FreeLibrary").size(), 1u);
  EXPECT_EQ(calls_of("FreeLibrary")[0].arg(0), 0x11000001u);
  EXPECT_EQ(exchange_calls, 2u);
}

class ClipboardTest : public PlatformTest {
 protected:
  ClipboardTest() {
    returns("OpenClipboard", 1);
    on("GetClipboardData", [this](Machine&, const std::vector<u32>&) { return clip_handle; });
    on("GlobalLock", [](Machine&, const std::vector<u32>& a) { return a[0]; });
    on("GlobalAlloc", [this](Machine&, const std::vector<u32>& a) {
      allocated_size = a[1];
      return scratch(a[1] + 16);
    });
    on("SetClipboardData", [this](Machine& mm, const std::vector<u32>& a) {
      clip = crt::read_text(mm, a[1]);
      return a[1];
    });
  }
  void offer(const std::string& text) { clip_handle = this->text(text); }
  u32 clip_handle = 0;
  u32 allocated_size = 0;
  std::string clip = "<untouched>";
};

TEST_F(ClipboardTest, ReadingDropsCarriageReturnsAndRefusesLongTexts) {
  const struct {
    std::string clipboard, read;
  } cases[] = {{"a\r\nb\r\n", "a\nb\n"}, {"x\ry", "xy"}, {std::string(4095, 'z'), std::string(4095, 'z')},
               {std::string(4096, 'z'), ""}};
  for (const auto& c : cases) {
    offer(c.clipboard);
    EXPECT_EQ(crt::read_text(m, invoke(sys_clipboard_get_text)), c.read) << c.clipboard.size();
  }
  clip_handle = 0;
  EXPECT_EQ(crt::read_text(m, invoke(sys_clipboard_get_text)), "");
}

TEST_F(ClipboardTest, WritingConvertsLineEndsWithinTheLimit) {
  const struct {
    std::string text;
    std::string stored;
  } cases[] = {{std::string(2000, '\n'), [] {
                  std::string s;
                  for (int i = 0; i < 2000; ++i) s += "\r\n";
                  return s;
                }()},
               {std::string(4096, 'a'), "<untouched>"},
               {std::string(4095, 'a') + "\n", std::string(4095, 'a') + "\r\n"},
               {"", ""}};
  for (const auto& c : cases) {
    clip = "<untouched>";
    invoke(sys_clipboard_set_text, text(c.text));
    EXPECT_EQ(clip, c.stored) << c.text.size();
  }
  EXPECT_EQ(allocated_size, 1u);  // the empty text: its terminator only
}

TEST_F(ClipboardTest, AFailedStoreFreesTheBlock) {
  returns("SetClipboardData", 0);
  invoke(sys_clipboard_set_text, text("hi"));
  EXPECT_EQ(calls_of("GlobalFree").size(), 1u);
  EXPECT_EQ(calls_of("EmptyClipboard").size(), 1u);
}

class SystemServicesTest : public PlatformTest {
 protected:
  SystemServicesTest() {
    plant_text(0x4f111c, "Software\\Zyrander");
    plant_text(0x4f1da0, "player");
    plant_text(0x4f1134, "%s/*.%s");
  }
};

TEST_F(SystemServicesTest, UserNameFallsBackWhenEmptyOrRefused) {
  const struct {
    u32 result;
    std::string name, expected;
  } cases[] = {{1, "Bob", "Bob"}, {1, "", "player"}, {0, "junk", "player"}};
  for (const auto& c : cases) {
    on("GetUserNameA", [&](Machine& mm, const std::vector<u32>& a) {
      EXPECT_EQ(mm.u32(a[1]), 1024u);
      crt::write_text(mm, a[0], c.name, true);
      return c.result;
    });
    EXPECT_EQ(crt::read_text(m, invoke(sys_user_name)), c.expected);
  }
}

TEST_F(SystemServicesTest, RegistryValuesUnderTheEnginesKey) {
  returns("RegCreateKeyA", 0);
  on("RegCreateKeyA", [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[2], 0x99);
    return 0u;
  });
  EXPECT_EQ(invoke(sys_registry_write, 1, text("cdkey"), scratch(8), 8), 1);
  EXPECT_EQ(calls_of("RegCreateKeyA").at(0).arg(0), 0x80000001u);
  EXPECT_EQ(calls_of("RegSetValueExA").at(0).arg(0), 0x99u);
  EXPECT_EQ(calls_of("RegSetValueExA").at(0).arg(3), 3u);
  EXPECT_EQ(calls_of("RegCloseKey").at(0).arg(0), 0x99u);

  returns("RegOpenKeyA", 2);  // no key
  EXPECT_EQ(invoke(sys_registry_read, 0, text("cdkey"), scratch(8), Ptr(0)), 0);
  EXPECT_EQ(calls_of("RegOpenKeyA").at(0).arg(0), 0x80000002u);
  EXPECT_TRUE(calls_of("RegQueryValueExA").empty());
  returns("RegOpenKeyA", 0);
  on("RegQueryValueExA", [](Machine& mm, const std::vector<u32>& a) {
    EXPECT_EQ(mm.u32(a[5]), 16u);  // the selector stands in for the size
    return 0u;
  });
  EXPECT_EQ(invoke(sys_registry_read, 16, text("cdkey"), scratch(16), Ptr(0)), 1);
}

TEST_F(SystemServicesTest, CurrentDirectoryIsAlwaysTerminated) {
  on("GetCurrentDirectoryA", [](Machine& mm, const std::vector<u32>& a) {
    EXPECT_EQ(a[0], 127u);
    crt::write_text(mm, a[1], "C:\\GAME", true);
    mm.set_u8(a[1] + 127, 'x');
    return 7u;
  });
  EXPECT_EQ(crt::read_text(m, invoke(sys_current_directory)), "C:\\GAME");
  EXPECT_EQ(m.u8(kCurrentDirectory + 127), 0);
  EXPECT_EQ(invoke(sys_default_install_path), kCurrentDirectory);
}

TEST_F(SystemServicesTest, ScansListFilesOrFoldersAndReleaseTheirNames) {
  auto entry = [](const char* name, u32 attributes) {
    crt::FoundFile f;
    f.name = name;
    f.attributes = attributes;
    return f;
  };
  services.listing = {entry(".", 16), entry("..", 16), entry("a.pk3", 32), entry("maps", 16), entry("b.pk3", 0)};
  const Ptr count = scratch(4);
  const Ptr files = invoke(sys_scan_directory, text("base"), text("pk3"), count);
  EXPECT_EQ(services.last_pattern, "base/*.pk3");
  ASSERT_EQ(m.u32(count), 2u);
  EXPECT_EQ(crt::read_text(m, m.u32(files)), "a.pk3");
  EXPECT_EQ(crt::read_text(m, m.u32(files + 4)), "b.pk3");
  EXPECT_EQ(m.u32(files + 8), 0u);

  const Ptr folders = invoke(sys_scan_directory, text("base"), text("/"), count);
  EXPECT_EQ(services.last_pattern, "base/*.");
  ASSERT_EQ(m.u32(count), 3u);
  EXPECT_EQ(crt::read_text(m, m.u32(folders + 8)), "maps");

  invoke(sys_scan_directory, text("base/*.cfg"), Ptr(0), count);  // no extension: the folder text as given
  EXPECT_EQ(services.last_pattern, "base/*.cfg");

  invoke(sys_release_directory_scan, files);
  invoke(sys_release_directory_scan, folders);
  invoke(sys_release_directory_scan, Ptr(0));
  EXPECT_TRUE(bad_releases.empty());

  services.listing.clear();
  EXPECT_EQ(invoke(sys_scan_directory, text("nowhere"), text("pk3"), count), 0u);
  EXPECT_EQ(m.u32(count), 0u);
}

TEST_F(SystemServicesTest, AScanKeepsAtMost4095Names) {
  crt::FoundFile f;
  f.name = "x";
  services.listing.assign(5000, f);
  const Ptr count = scratch(4);
  const Ptr names = invoke(sys_scan_directory, text("base"), text("pk3"), count);
  EXPECT_EQ(m.u32(count), 4095u);
  EXPECT_EQ(m.u32(names + 4 * 4095), 0u);
}

}  // namespace
}  // namespace engine::testing
