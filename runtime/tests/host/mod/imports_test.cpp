#include "host/mod/imports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host/mod/host_fixture.h"
#include "sys/platform.h"

namespace host {
namespace {

using testing::fatal_message;

void tick_count(cpu::MachineState& m) { fixed_stub<1234, 0>(m); }
void comctl_17(cpu::MachineState& m) { fixed_stub<0, 0>(m); }
void text_out(cpu::MachineState& m) { fixed_stub<1, 5>(m); }
void second_text_out(cpu::MachineState& m) { fixed_stub<2, 5>(m); }
void mci_error(cpu::MachineState& m) { fixed_stub<0, 3>(m); }
void miles_startup(cpu::MachineState& m) { fixed_stub<0, 0>(m); }

constexpr ImportFunction kKernel32[] = {
    {"GetTickCount", tick_count},
};
constexpr ImportFunction kComctl32[] = {
    {"#17", comctl_17},
};
constexpr ImportFunction kGdi32First[] = {
    {"TextOutA", text_out},
};
constexpr ImportFunction kGdi32Second[] = {
    {"TextOutA", second_text_out},
    {"wglCreateContext", second_text_out},
};
constexpr ImportFunction kAudioExtras[] = {
    {"mciGetErrorStringA", mci_error},
};

ImportImplementation match_miles(std::string_view name) {
  return name.starts_with("AIL_") ? miles_startup : nullptr;
}

ImportResolver test_resolver() {
  return ImportResolver{
      {"kernel32.dll", {kKernel32}},
      {"comctl32.dll", {kComctl32}},
      {"gdi32.dll", {kGdi32First}},
      {"gdi32.dll", {kGdi32Second}},
      {"audio.dll", {match_miles, kAudioExtras}},
  };
}

TEST(ImportResolver, LooksNamesUpPerLibraryExactlyAndInSourceOrder) {
  const ImportResolver resolver = test_resolver();
  struct Case {
    std::string_view dll, function;
    ImportImplementation expected;
  };
  const Case cases[] = {
      {"kernel32.dll", "GetTickCount", tick_count},
      {"kernel32.dll", "gettickcount", nullptr},      // case counts
      {"kernel32.dll", "GetTickCountX", nullptr},     // whole names only
      {"kernel32.dll", "_GetTickCount@0", nullptr},   // no decoration matching
      {"KERNEL32.DLL", "GetTickCount", nullptr},      // DLL names are lower case
      {"kernel32", "GetTickCount", nullptr},
      {"user32.dll", "GetTickCount", nullptr},        // a library nobody described
      {"comctl32.dll", "#17", comctl_17},
      {"comctl32.dll", "#18", nullptr},
      {"gdi32.dll", "TextOutA", text_out},            // the first matcher answers first
      {"gdi32.dll", "wglCreateContext", second_text_out},
      {"audio.dll", "AIL_startup", miles_startup},
      {"audio.dll", "mciGetErrorStringA", mci_error},  // after the Miles matcher says none
      {"audio.dll", "waveOutOpen", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolver.resolve(c.dll, c.function), c.expected) << c.dll << "!" << c.function;
}

class Binding : public testing::HostFixture {
 protected:
  // game.exe imports from lib.dll (a guest module) and from host libraries;
  // lib.dll imports from the host too.
  std::vector<BindModule> modules() {
    BindModule exe;
    exe.name = "game.exe";
    exe.imports = {
        {"lib.dll", "GetGameAPI", 0x401000, 0},
        {"lib.dll", std::nullopt, 0x401004, 2},
        {"kernel32.dll", "GetTickCount", 0x401008, 0},
        {"comctl32.dll", std::nullopt, 0x40100C, 17},
        {"lib.dll", "NotExported", 0x401010, 0},
        {"kernel32.dll", "NoSuchFunction", 0x401014, 0},
        {"nowhere.dll", std::nullopt, 0x401018, 3},
        {"lib.dll", "getgameapi", 0x40101C, 0},
    };
    BindModule lib;
    lib.name = "lib.dll";
    lib.imports = {
        {"kernel32.dll", "GetTickCount", 0x11001000, 0},
        {"kernel32.dll", "NoSuchFunction", 0x11001004, 0},
        {"game.exe", "Nothing", 0x11001008, 0},  // game.exe exports nothing
    };
    lib.exports = {
        {std::nullopt, 0x11000100, 1},
        {"GetGameAPI", 0x11000200, 2},
        {"Other", 0x11000300, 3},
    };
    return {exe, lib};
  }
};

TEST_F(Binding, FillsEverySlotFromGuestExportsOrOneThunkPerName) {
  const auto mods = modules();
  bind_imports(m, mods, test_resolver());

  // Guest exports first: by name, and by ordinal (the export with ordinal 2
  // is the named one; ordinals match whatever the name).
  EXPECT_EQ(m.u32(0x401000), 0x11000200u);
  EXPECT_EQ(m.u32(0x401004), 0x11000200u);

  const std::vector<std::pair<std::string, ImportImplementation>> expected = {
      {"kernel32.dll!GetTickCount", tick_count},
      {"comctl32.dll!#17", comctl_17},
      {"lib.dll!NotExported", nullptr},
      {"kernel32.dll!NoSuchFunction", nullptr},
      {"nowhere.dll!#3", nullptr},
      {"lib.dll!getgameapi", nullptr},  // export names compare with case
      {"game.exe!Nothing", nullptr},
  };
  ASSERT_EQ(m.imports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(m.imports[i].name, expected[i].first);
    EXPECT_EQ(m.imports[i].implementation, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(m.u32(0x401008), 0xF0000000u);
  EXPECT_EQ(m.u32(0x40100C), 0xF0000001u);
  EXPECT_EQ(m.u32(0x401010), 0xF0000002u);
  EXPECT_EQ(m.u32(0x401014), 0xF0000003u);
  EXPECT_EQ(m.u32(0x401018), 0xF0000004u);
  EXPECT_EQ(m.u32(0x40101C), 0xF0000005u);
  // The same name imported by a second module shares the first one's thunk.
  EXPECT_EQ(m.u32(0x11001000), 0xF0000000u);
  EXPECT_EQ(m.u32(0x11001004), 0xF0000003u);
  EXPECT_EQ(m.u32(0x11001008), 0xF0000006u);
}

TEST_F(Binding, AGameImportingAMissingFunctionStopsOnlyWhenItCallsIt) {
  const auto mods = modules();
  bind_imports(m, mods, test_resolver());
  EXPECT_EQ(call(m.u32(0x401008), {}), 1234u);
  EXPECT_EQ(fatal_message([&] { call(m.u32(0x401014), {}); }),
            "the runtime doesn't have kernel32.dll!NoSuchFunction yet");
}

TEST_F(Binding, TheUnboundNamesFileListsEntriesWithoutImplementation) {
  const auto mods = modules();
  bind_imports(m, mods, test_resolver());
  EXPECT_EQ(unbound_import_names(m),
            "lib.dll!NotExported\nkernel32.dll!NoSuchFunction\nnowhere.dll!#3\nlib.dll!getgameapi\n"
            "game.exe!Nothing");

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("recomp-imports-" + std::to_string(sys::monotonic_ns()) + "-" +
                                                  std::to_string(std::random_device{}()) + ".txt");
  {
    std::ofstream old(file);
    old << "an older, longer list that must not survive\n";
  }
  sys::set_environment("RECOMP_IMPORTS", file.string());
  ::testing::internal::CaptureStdout();
  report_binding(m, 3, 20319);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "3 modules loaded, 20319 functions, 7 imports for the runtime\n");

  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), unbound_import_names(m));
  in.close();

  // Every import implemented: the file is written empty.
  m.imports.clear();
  add_thunk(m, "kernel32.dll!GetTickCount", tick_count);
  ::testing::internal::CaptureStdout();
  report_binding(m, 1, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 modules loaded, 0 functions, 1 imports for the runtime\n");
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // An unwritable path is ignored.
  sys::set_environment("RECOMP_IMPORTS", (file / "not-a-folder" / "x.txt").string());
  ::testing::internal::CaptureStdout();
  report_binding(m, 1, 0);
  ::testing::internal::GetCapturedStdout();
  std::filesystem::remove(file);
}

TEST_F(Binding, ThunksNameTheirEntryByIndex) {
  EXPECT_EQ(add_thunk(m, "a.dll!A", nullptr), 0xF0000000u);
  EXPECT_EQ(add_thunk(m, "a.dll!A", nullptr), 0xF0000001u) << "add_thunk always appends";
  EXPECT_EQ(m.imports.size(), 2u);
}

std::uint32_t seen_a = 0, seen_b = 0, seen_c = 0;
std::uint32_t three_args(cpu::MachineState& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  seen_a = a;
  seen_b = b;
  seen_c = c;
  return a - b;
}
void no_result(cpu::MachineState& m, std::uint32_t) { m.eax = 77; }
std::int32_t negative(cpu::MachineState&) { return -2; }

TEST_F(Binding, ImplementationHelpersReadArgumentsInOrderAndPopThem) {
  const auto typed = add_thunk(m, "t!three", stdcall_import<three_args>);
  EXPECT_EQ(call(typed, {10, 3, 99}), 7u);
  EXPECT_EQ(seen_a, 10u);
  EXPECT_EQ(seen_b, 3u);
  EXPECT_EQ(seen_c, 99u);

  EXPECT_EQ(call(add_thunk(m, "t!void", stdcall_import<no_result>), {5}), 77u);
  EXPECT_EQ(call(add_thunk(m, "t!neg", stdcall_import<negative>), {}), 0xFFFFFFFEu);

  const auto stub = add_thunk(m, "t!stub", fixed_stub<0xC0000A04u, 7>);
  EXPECT_EQ(call(stub, {1, 2, 3, 4, 5, 6, 7}), 0xC0000A04u);
}

}  // namespace
}  // namespace host
