#include "host/winmm/small_libraries.h"

#include <gtest/gtest.h>

#include "host/mod/clocked_fixture.h"

namespace host {
namespace {

using u32 = std::uint32_t;

class SmallLibraries : public testing::ClockedHostFixture {
 protected:
  u32 api(std::string_view dll, std::string_view name, std::initializer_list<u32> args) {
    return ClockedHostFixture::api(resolver, dll, name, args);
  }
  static constexpr u32 kOut = 0x300000;
  ImportResolver resolver{comctl32_library(), msvfw32_library(), dplayx_library(),
                          audio_mci_library()};
};

TEST_F(SmallLibraries, EachLibraryAnswersExactlyItsNames) {
  const std::pair<const char*, std::vector<const char*>> libraries[] = {
      {"comctl32.dll", {"#17", "ImageList_Create", "ImageList_ReplaceIcon"}},
      {"msvfw32.dll", {"DrawDibOpen", "DrawDibBegin", "DrawDibDraw", "DrawDibClose"}},
      {"dplayx.dll", {"#1", "#2", "#4"}},
      {"audio.dll", {"mciGetErrorStringA"}},
  };
  for (const auto& [dll, names] : libraries)
    for (const char* name : names) EXPECT_NE(resolver.resolve(dll, name), nullptr) << dll << "!" << name;
  for (const auto& library : {comctl32_library(), msvfw32_library(), dplayx_library(),
                              audio_mci_library()}) {
    ASSERT_EQ(library.sources.size(), 1u);
    std::size_t listed = 0;
    for (const auto& [dll, names] : libraries)
      if (dll == library.dll) listed = names.size();
    EXPECT_EQ(library.sources[0].table.size(), listed) << library.dll;
  }
  EXPECT_EQ(resolver.resolve("dplayx.dll", "#3"), nullptr);
  EXPECT_EQ(resolver.resolve("comctl32.dll", "InitCommonControls"), nullptr);
}

TEST_F(SmallLibraries, FixedAnswersAndArgumentCounts) {
  struct Case {
    const char* dll;
    const char* name;
    std::vector<u32> args;
    u32 result;
  };
  const Case cases[] = {
      {"comctl32.dll", "#17", {}, 0},
      {"comctl32.dll", "ImageList_ReplaceIcon", {1, 2, 3}, 0},
      {"msvfw32.dll", "DrawDibBegin", {1, 2, 3, 4, 5, 6, 7, 8}, 1},
      {"msvfw32.dll", "DrawDibClose", {0x104}, 1},
      {"dplayx.dll", "#1", {1, 2, 3}, 0x80004005u},
      {"dplayx.dll", "#2", {1, 2}, 0x80004005u},
  };
  for (const Case& c : cases) {
    const u32 esp = m.esp;
    for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, add_thunk(m, std::string(c.dll) + "!" + c.name, resolver.resolve(c.dll, c.name)));
    EXPECT_EQ(m.eax, c.result) << c.name;
    EXPECT_EQ(m.esp, esp) << c.name;
    m.esp = esp;
  }
}

TEST_F(SmallLibraries, ImageListsAndDrawDibsGetHandlesOfTheSharedCounter) {
  EXPECT_EQ(api("comctl32.dll", "ImageList_Create", {32, 32, 0x21, 4, 4}), 0x104u);
  EXPECT_EQ(api("msvfw32.dll", "DrawDibOpen", {}), 0x108u);
  EXPECT_EQ(new_handle(*host_state), 0x10Cu);
}

u32 drawn_header = 0, drawn_bits = 0;
u32 draw(cpu::MachineState&, u32 header, u32 bits) {
  drawn_header = header;
  drawn_bits = bits;
  return 1;
}

TEST_F(SmallLibraries, DrawDibDrawHandsHeaderAndBitsToTheDirectDrawPath) {
  const std::initializer_list<u32> args = {0x104, 0x200, 0, 0, 640, 480, 0x310000, 0x320000, 0, 0, 640, 480, 0};
  EXPECT_EQ(api("msvfw32.dll", "DrawDibDraw", args), 0u) << "nothing draws yet";

  host_state->draw_dib_bits = draw;
  EXPECT_EQ(api("msvfw32.dll", "DrawDibDraw", args), 1u);
  EXPECT_EQ(drawn_header, 0x310000u);
  EXPECT_EQ(drawn_bits, 0x320000u);
}

TEST_F(SmallLibraries, TheMciErrorTextIsEmptyWhereThereIsRoom) {
  m.set_u8(kOut, 'x');
  EXPECT_EQ(api("audio.dll", "mciGetErrorStringA", {263, kOut, 128}), 1u);
  EXPECT_EQ(m.u8(kOut), 0);
  m.set_u8(kOut, 'x');
  EXPECT_EQ(api("audio.dll", "mciGetErrorStringA", {263, kOut, 0}), 1u);
  EXPECT_EQ(m.u8(kOut), 'x');
}

TEST_F(SmallLibraries, TheDirectPlayLobbyHasAddRefReleaseAndNoSettings) {
  const std::size_t entries_before = m.imports.size();
  EXPECT_EQ(api("dplayx.dll", "#4", {0, kOut, 0, 0, 0}), 0u);
  const u32 lobby = m.u32(kOut);
  const u32 vtable = m.u32(lobby);
  EXPECT_EQ(m.imports.size(), entries_before + 1 + kLobbySlots);  // the #4 thunk and the 16 slots
  EXPECT_EQ(m.imports[m.u32(vtable + 0x20) - cpu::kImportThunkBase].name, "IDirectPlayLobby method 0x20");

  EXPECT_EQ(call(m.u32(vtable + 4), {lobby}), 1u);                          // AddRef
  EXPECT_EQ(call(m.u32(vtable + 8), {lobby}), 0u);                          // Release
  EXPECT_EQ(call(m.u32(vtable + 0x20), {lobby, 0, kOut + 8, kOut + 12}), 0x8877042Eu);
  const std::string message = testing::fatal_message([&] { call(m.u32(vtable + 0xC), {lobby}); });
  EXPECT_EQ(message, "the runtime doesn't have IDirectPlayLobby method 0xc yet");

  // Every call makes a new object with a new table.
  EXPECT_EQ(api("dplayx.dll", "#4", {0, kOut + 4, 0, 0, 0}), 0u);
  EXPECT_NE(m.u32(kOut + 4), lobby);
  EXPECT_NE(m.u32(m.u32(kOut + 4)), vtable);
}

}  // namespace
}  // namespace host
