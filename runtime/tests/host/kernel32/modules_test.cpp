// LoadLibraryA and company over modules mapped at start, and the OpenGL
// and Miles pseudo modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel32_fixture.h"

namespace host {
namespace {

constexpr std::uint32_t kExeBase = 0x400000;
constexpr std::uint32_t kDllBase = 0x11000000, kDllEntry = 0x11001000, kDllGlobal = 0x11002000;
constexpr std::uint32_t kSecondBase = 0x12000000;
constexpr std::uint32_t kImageSize = 0x3000;
constexpr std::uint32_t kAttachCount = kDllGlobal + 4;  // the library's own count of attaches

struct EntryCall {
  std::uint32_t return_address, base, reason, reserved;
  bool operator==(const EntryCall&) const = default;
};
std::vector<EntryCall> entry_calls;

// A DllMain: counts attaches in its own data, removes its arguments.
void dll_main(cpu::MachineState& m) {
  const EntryCall call{m.u32(m.esp), m.u32(m.esp + 4), m.u32(m.esp + 8), m.u32(m.esp + 12)};
  entry_calls.push_back(call);
  if (call.reason == 1) m.set_u32(kAttachCount, m.u32(kAttachCount) + 1);
  m.eax = 1;
  m.esp += 16;
}

// One that forgets to remove its arguments.
void sloppy_dll_main(cpu::MachineState& m) {
  m.eax = 0;
  m.esp += 4;
}

ImportImplementation miles_matcher(std::string_view name) {
  return name == "_AIL_startup@0" ? fixed_stub<7, 0> : nullptr;
}
ImportImplementation opengl_matcher(std::string_view name) {
  return name == "glBegin" || name == "wglGetProcAddress" ? fixed_stub<9, 1> : nullptr;
}

class Modules : public testing::Kernel32 {
 protected:
  Modules() {
    entry_calls.clear();
    GuestModule exe;
    exe.name = "zyra2.exe";
    exe.base = kExeBase;
    exe.entry_point = 0x401000;
    exe.image_size = kImageSize;
    exe.attached = true;
    host_state->modules.push_back(exe);

    std::vector<std::uint8_t> image(kImageSize, 0);
    image[0] = 'M';
    image[kDllGlobal - kDllBase] = 0x34;  // initial value of the global: 0x1234
    image[kDllGlobal - kDllBase + 1] = 0x12;
    GuestModule dll;
    dll.name = "ziruz86.dll";
    dll.exports = {{"GetGameAPI", 0x11001100, 1}, {std::nullopt, 0x11001200, 2}, {"Second", 0x11001300, 5}};
    dll.pristine_image = image;
    dll.base = kDllBase;
    dll.entry_point = kDllEntry;
    dll.image_size = kImageSize;
    host_state->modules.push_back(dll);

    GuestModule second = dll;
    second.name = "cziruz86.dll";
    second.exports = {};
    second.base = kSecondBase;
    second.entry_point = 0;
    host_state->modules.push_back(second);

    // As the game run maps them.
    for (const GuestModule& module : host_state->modules)
      if (module.pristine_image)
        for (std::uint32_t i = 0; i < kImageSize; ++i) m.set_u8(module.base + i, (*module.pristine_image)[i]);
    m.dispatch_map.insert(kDllEntry, dll_main);
  }

  GuestModule& dll() { return host_state->modules[1]; }
  std::uint32_t load(const std::string& name) { return api("LoadLibraryA", {text(name)}); }

  std::string entry_name(std::uint32_t thunk) { return m.imports.at(thunk - cpu::kImportThunkBase).name; }
  ImportImplementation entry_implementation(std::uint32_t thunk) {
    return m.imports.at(thunk - cpu::kImportThunkBase).implementation;
  }
};

TEST(ModuleNames, FindTheModuleWhateverFolderCaseOrExtension) {
  HostState host;
  host.modules.resize(2);
  host.modules[0].name = "zyra2.exe";
  host.modules[1].name = "ziruz86.dll";
  for (const char* name : {"ZiruZ86", "ziruz86.dll", "C:\\GAME\\ziruz86.dll", ".\\ziruz86.DLL", "zyra/ziruz86",
                           "a\\b/ZIRUZ86"})
    EXPECT_EQ(find_module_by_name(host, name), 1u) << name;
  EXPECT_EQ(find_module_by_name(host, "zyra2"), std::nullopt) << "\".dll\" is added, so no executable";
  EXPECT_EQ(find_module_by_name(host, "ZYRA2.EXE"), 0u);
  for (const char* name : {"ziruz86.dll\\", "ziruz86.", "", "ziruz8"})
    EXPECT_EQ(find_module_by_name(host, name), std::nullopt) << name;

  for (const char* name : {"opengl32", "OPENGL32.DLL", "C:\\WINDOWS\\SYSTEM\\opengl32.dll", "x/OpenGL32"})
    EXPECT_TRUE(is_opengl32_name(name)) << name;
  for (const char* name : {"opengl32.dl", "opengl", "opengl32.dll.bak"}) EXPECT_FALSE(is_opengl32_name(name)) << name;
  for (const char* name : {"mss32", "MSS32.DLL", "D:\\mss32.dll"}) EXPECT_TRUE(is_mss32_name(name)) << name;
  EXPECT_FALSE(is_mss32_name("mss32.lib"));
}

TEST_F(Modules, LoadingAttachesOnceAndReturnsTheBase) {
  for (const char* name : {"ZiruZ86", "ziruz86.dll", "C:\\GAME\\ziruz86.dll", ".\\ziruz86.DLL", "ziruz86"})
    EXPECT_EQ(load(name), kDllBase) << name;
  ASSERT_EQ(entry_calls.size(), 1u) << "no reference count: attached once";
  EXPECT_EQ(entry_calls[0], (EntryCall{0, kDllBase, 1, 0}));
  EXPECT_TRUE(dll().attached);
  EXPECT_EQ(m.u32(kAttachCount), 1u);
  // A library without an entry point attaches without a call.
  EXPECT_EQ(load("cziruz86.dll"), kSecondBase);
  EXPECT_TRUE(host_state->modules[2].attached);
  EXPECT_EQ(entry_calls.size(), 1u);
}

TEST_F(Modules, FreeAndLoadAgainRestoresTheLibrarysData) {
  ASSERT_EQ(load("ziruz86.dll"), kDllBase);
  load("ziruz86.dll");
  m.set_u32(kDllGlobal, 0xBADF00D);  // the game changes a global of the library
  EXPECT_EQ(api("FreeLibrary", {kDllBase}), 1u) << "after two loads a free detaches at once";
  EXPECT_EQ(entry_calls.back(), (EntryCall{0, kDllBase, 0, 0}));
  EXPECT_FALSE(dll().attached);
  EXPECT_TRUE(dll().reload_pending);
  EXPECT_EQ(api("FreeLibrary", {kDllBase}), 0u) << "already unloaded";
  EXPECT_EQ(entry_calls.size(), 2u);

  EXPECT_EQ(m.u32(kDllGlobal), 0xBADF00Du) << "restored on the next load, not before";
  EXPECT_EQ(load("ziruz86.dll"), kDllBase);
  EXPECT_EQ(m.u32(kDllGlobal), 0x1234u);
  EXPECT_EQ(m.u32(kAttachCount), 1u) << "the attach count starts again from the image as it was";
  EXPECT_EQ(entry_calls.back(), (EntryCall{0, kDllBase, 1, 0}));
  EXPECT_EQ(entry_calls.size(), 3u);
  EXPECT_FALSE(dll().reload_pending);
  EXPECT_TRUE(dll().attached);
}

TEST_F(Modules, FreeingWhatCannotBeUnloadedChangesNothing) {
  for (std::uint32_t handle : {kExeBase, 0x7E000000u, 0x7E100000u, 0u, 0x11000001u})
    EXPECT_EQ(api("FreeLibrary", {handle}), 1u) << handle;
  EXPECT_TRUE(host_state->modules[0].attached);
  // A library never loaded is marked for a reload, with no detach call.
  EXPECT_EQ(api("FreeLibrary", {kDllBase}), 1u);
  EXPECT_TRUE(entry_calls.empty());
  EXPECT_TRUE(dll().reload_pending);
}

TEST_F(Modules, UnknownLibrariesAreReportedAndPseudoModulesAnswer) {
  api("SetLastError", {77});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(load("ddraw.dll"), 0u);
  EXPECT_EQ(load("OPENGL32.DLL"), 0x7E000000u);
  EXPECT_EQ(load("opengl32"), 0x7E000000u);
  EXPECT_EQ(load("Mss32.dll"), 0x7E100000u);
  EXPECT_EQ(load("C:\\Windows\\kernel32"), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "LoadLibrary: no ddraw.dll\nLoadLibrary: no C:\\Windows\\kernel32\n");
  EXPECT_TRUE(entry_calls.empty());
  EXPECT_EQ(api("GetLastError", {}), 77u) << "none of these changes the last error";
}

TEST_F(Modules, ModuleHandlesAreGuestModuleBasesOnly) {
  EXPECT_EQ(api("GetModuleHandleA", {0}), kExeBase);
  EXPECT_EQ(api("GetModuleHandleA", {text("ZIRUZ86")}), kDllBase) << "loaded or not";
  for (const char* name : {"OPENGL32.DLL", "kernel32.dll", "mss32", "user32"})
    EXPECT_EQ(api("GetModuleHandleA", {text(name)}), 0u) << name;
  api("FreeLibrary", {kDllBase});
  EXPECT_EQ(api("GetModuleHandleA", {text("ziruz86.dll")}), kDllBase) << "found while a reload is pending";
}

TEST_F(Modules, ModuleFileNamesLiveInTheGuestsGameFolder) {
  struct Case {
    std::uint32_t handle, size;
    std::string written;  // empty: nothing written
    std::uint32_t result;
  };
  const Case cases[] = {
      {0, 260, "C:\\GAME\\gorvenhale.exe", 22},
      {0x12345678, 260, "C:\\GAME\\gorvenhale.exe", 22},
      {kExeBase, 260, "C:\\GAME\\zyra2.exe", 17},
      {kDllBase, 260, "C:\\GAME\\ziruz86.dll", 19},
      {0, 5, "", 22},
      {kExeBase, 17, "", 17},  // no room for the 0
      {kExeBase, 18, "C:\\GAME\\zyra2.exe", 17},
  };
  for (const Case& c : cases) {
    const std::uint32_t buffer = scratch(300);
    fill(buffer, 300, 0xCC);
    EXPECT_EQ(api("GetModuleFileNameA", {c.handle, buffer, c.size}), c.result) << c.handle;
    if (c.written.empty()) {
      EXPECT_EQ(bytes_at(buffer, 24), std::vector<std::uint8_t>(24, 0xCC)) << c.handle << " " << c.size;
    } else {
      std::vector<std::uint8_t> expected(c.written.begin(), c.written.end());
      expected.push_back(0);
      expected.push_back(0xCC);
      EXPECT_EQ(bytes_at(buffer, static_cast<std::uint32_t>(expected.size())), expected) << c.handle;
    }
  }
}

TEST_F(Modules, ProcedureAddressesOfGuestModules) {
  struct Case {
    std::uint32_t handle;
    std::string name;  // empty: by ordinal
    std::uint32_t ordinal;
    std::uint32_t result;
  };
  const Case cases[] = {
      {kDllBase, "GetGameAPI", 0, 0x11001100},
      {kDllBase, "getgameapi", 0, 0},  // names compare with case
      {kDllBase, "", 1, 0x11001100},
      {kDllBase, "", 2, 0x11001200},  // exported by ordinal only
      {kDllBase, "", 5, 0x11001300},
      {kDllBase, "", 3, 0},
      {kDllBase, "", 0, 0},
      {kSecondBase, "GetGameAPI", 0, 0},
      {0x13000000, "GetGameAPI", 0, 0},
      {kExeBase, "GetTickCount", 0, 0},
  };
  for (const Case& c : cases) {
    const std::uint32_t procedure = c.name.empty() ? c.ordinal : text(c.name);
    EXPECT_EQ(api("GetProcAddress", {c.handle, procedure}), c.result) << c.name << " " << c.ordinal;
  }
}

TEST_F(Modules, MilesProceduresBecomeNewThunks) {
  ::testing::internal::CaptureStdout();
  const std::uint32_t unknown = api("GetProcAddress", {0x7E100000, text("_AIL_startup@0")});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "mss32: no _AIL_startup@0\n");
  EXPECT_EQ(unknown, cpu::kImportThunkBase + m.imports.size() - 1);
  EXPECT_EQ(entry_name(unknown), "mss32.dll!_AIL_startup@0");
  EXPECT_EQ(entry_implementation(unknown), nullptr);
  EXPECT_EQ(testing::fatal_message([&] { call(unknown, {}); }),
            "the runtime doesn't have mss32.dll!_AIL_startup@0 yet");

  host_state->miles_procedures = miles_matcher;
  ::testing::internal::CaptureStdout();
  const std::uint32_t known = api("GetProcAddress", {0x7E100000, text("_AIL_startup@0")});
  const std::uint32_t again = api("GetProcAddress", {0x7E100000, text("_AIL_startup@0")});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(known, again) << "each call appends an entry";
  EXPECT_EQ(entry_name(again), "mss32.dll!_AIL_startup@0");
  EXPECT_EQ(call(known, {}), 7u);
}

TEST_F(Modules, OpenGLProceduresBecomeNewThunksOrNothing) {
  struct Case {
    std::string name;
    bool known;  // with the layer's matcher
    bool thunk;
    std::string printed;
  };
  const Case cases[] = {
      {"glBegin", true, true, ""},
      {"wglGetProcAddress", true, true, ""},
      {"glVertex3f", false, true, ""},  // called only when the game uses it
      {"wglSwapIntervalEXT", false, false, "opengl32: no wglSwapIntervalEXT\n"},
      {"wglGetExtensionsString3DFX", false, false, ""},  // 3Dfx's own: quietly absent
      {"wgl", false, false, "opengl32: no wgl\n"},
      {"glMultiTexCoord2f3DFX", false, true, ""},  // not a wgl name: bound like any other
      {"gl", false, true, ""},
  };
  host_state->opengl_procedures = opengl_matcher;
  for (const Case& c : cases) {
    const std::size_t entries = m.imports.size();
    ::testing::internal::CaptureStdout();
    const std::uint32_t address = api("GetProcAddress", {0x7E000000, text(c.name)});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.name;
    if (!c.thunk) {
      EXPECT_EQ(address, 0u) << c.name;
      EXPECT_EQ(m.imports.size(), entries + 1) << c.name << ": only the call's own entry";
      continue;
    }
    EXPECT_EQ(entry_name(address), "opengl32.dll!" + c.name);
    EXPECT_EQ(entry_implementation(address) != nullptr, c.known) << c.name;
  }
  // Without the layer every name is unknown.
  host_state->opengl_procedures = nullptr;
  EXPECT_EQ(entry_implementation(api("GetProcAddress", {0x7E000000, text("glBegin")})), nullptr);
}

TEST_F(Modules, AnEntryPointThatLeavesItsArgumentsStillReturnsToTheGame) {
  m.dispatch_map.insert(kDllEntry, sloppy_dll_main);
  EXPECT_EQ(load("ziruz86.dll"), kDllBase);  // the fixture checks the stack
  EXPECT_EQ(api("FreeLibrary", {kDllBase}), 1u);
}

TEST_F(Modules, AnEntryPointMayLoadItsOwnLibrary) {
  m.dispatch_map.insert(kDllEntry, [](cpu::MachineState& m) {
    // LoadLibraryA("ziruz86") from inside DllMain: already attached, no second call.
    entry_calls.push_back({});
    const ImportResolver resolver{kernel32_modules_library()};
    const cpu::GuestAddress thunk = add_thunk(m, "inner", resolver.resolve("kernel32.dll", "LoadLibraryA"));
    m.set_u32(0x380000, 0x6E72697A);  // "ziru"
    m.set_u32(0x380004, 0x0036387A);  // "z86"
    m.push32(0x380000);
    m.push32(0x11001050);
    cpu::dispatch(m, thunk);
    m.eax = 1;
    m.esp += 16;
  });
  EXPECT_EQ(load("ziruz86.dll"), kDllBase);
  EXPECT_EQ(entry_calls.size(), 1u);
}

}  // namespace
}  // namespace host
