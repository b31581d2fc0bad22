// The DirectDraw objects: the exports and interface tables, QueryInterface,
// the display modes offered to a translated callback, capabilities, the
// display mode and palettes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/guest.h"
#include "directdraw_fixture.h"
#include "host/mod/guest_heap.h"

namespace host::testing {
namespace {

// --- a translated EnumDisplayModes callback ----------------------------------------------

struct SeenMode {
  std::uint32_t size, flags, height, width;
  std::int32_t pitch;
  std::uint32_t surface, format_size, format_flags, four_cc, bit_count, red, green, blue, alpha, caps;
  bool rest_zero;  // every byte the Part doesn't name
  std::uint32_t context;
  bool operator==(const SeenMode&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenMode& s) {
  return out << s.width << " x " << s.height << " pitch " << s.pitch << " bits " << s.bit_count << " flags 0x"
             << std::hex << s.format_flags << std::dec;
}

struct EnumRecord {
  std::vector<SeenMode> modes;
  std::vector<std::uint32_t> blocks;
  std::vector<std::uint32_t> answers;  // in turn; 1 once they run out
};
EnumRecord& enum_record() {
  static EnumRecord record;
  return record;
}

constexpr std::uint32_t kEnumCallback = 0x00402000;

GUEST_STDCALL(0x00402000, record_display_mode, guest::u32, (guest::Ptr desc, guest::u32 context)) {
  EnumRecord& record = enum_record();
  bool rest_zero = true;
  for (std::uint32_t offset = 0; offset < 108; ++offset) {
    const bool named = offset < 20 || (offset >= 72 && offset < 104);
    if (!named && m.u8(desc + offset) != 0) rest_zero = false;
  }
  record.modes.push_back(SeenMode{m.u32(desc), m.u32(desc + 4), m.u32(desc + 8), m.u32(desc + 12), m.i32(desc + 16),
                                  m.u32(desc + 36), m.u32(desc + 72), m.u32(desc + 76), m.u32(desc + 80),
                                  m.u32(desc + 84), m.u32(desc + 88), m.u32(desc + 92), m.u32(desc + 96),
                                  m.u32(desc + 100), m.u32(desc + 104), rest_zero, context});
  record.blocks.push_back(desc);
  // Guest code may use every register a callee must keep.
  m.ebx = m.esi = m.edi = m.ebp = 0x5A5A5A5A;
  const std::size_t turn = record.modes.size() - 1;
  return turn < record.answers.size() ? record.answers[turn] : 1;
}

constexpr SeenMode kEightBitMode{108, 0x100F, 480, 640, 640, 0, 32, 0x60, 0, 8, 0, 0, 0, 0, 0, true, 0xC0DE};
constexpr SeenMode kSixteenBitMode{108, 0x100F, 480,    640,    1280, 0, 32,   0x40,  0,
                                   16,  0xF800, 0x07E0, 0x001F, 0,    0, true, 0xC0DE};

TEST_F(DirectDrawTest, EnumDisplayModesCallsTheTranslatedCallbackWithTheTwoModesUntilItCancels) {
  m.dispatch_map.insert(kEnumCallback, &guest_0x00402000);
  const std::uint32_t dd = directdraw();
  struct Case {
    const char* name;
    std::vector<std::uint32_t> answers;
    std::vector<SeenMode> seen;
  };
  const Case cases[] = {
      {"a callback that always goes on sees both", {1, 1}, {kEightBitMode, kSixteenBitMode}},
      {"one that cancels at once sees the 8-bit mode only", {0}, {kEightBitMode}},
      {"any answer but 0 goes on", {7, 0}, {kEightBitMode, kSixteenBitMode}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enum_record() = EnumRecord{};
    enum_record().answers = c.answers;
    m.ebx = 1;
    m.esi = 2;
    m.edi = 3;
    m.ebp = 4;
    // The filter description is ignored.
    EXPECT_EQ(method(dd, slot::kEnumDisplayModes, {0x2, kDesc, 0xC0DE, kEnumCallback}), 0u);
    EXPECT_EQ(enum_record().modes, c.seen);
    EXPECT_EQ(m.ebx, 1u);
    EXPECT_EQ(m.esi, 2u);
    EXPECT_EQ(m.edi, 3u);
    EXPECT_EQ(m.ebp, 4u);
    ASSERT_FALSE(enum_record().blocks.empty());
    EXPECT_EQ(host_state->heap_free_queue.back(), enum_record().blocks.front()) << "the block goes back to the heap";
  }
}

// --- tables and IUnknown -------------------------------------------------------------------

std::string import_name(const cpu::MachineState& m, std::uint32_t thunk) {
  return m.imports.at(thunk - cpu::kImportThunkBase).name;
}

TEST_F(DirectDrawTest, TheFiveTablesAreBuiltOnceWithEveryUnlistedSlotNamed) {
  EXPECT_EQ(ddraw("DirectDrawCreateClipper", {0, kOut, 0}), 0u);
  const std::uint32_t clipper = m.u32(kOut);
  const DirectDrawState tables = state();
  ASSERT_NE(tables.directdraw_table, 0u) << "the clipper export builds the tables too";
  EXPECT_EQ(m.u32(clipper), tables.clipper_table);
  const std::uint32_t dd = directdraw();
  EXPECT_EQ(m.u32(dd), tables.directdraw_table) << "the first tables stay";
  const std::size_t imports = m.imports.size();
  EXPECT_NE(directdraw(), dd) << "a new object each time";
  EXPECT_EQ(ddraw("DirectDrawCreateClipper", {0, kOut, 0}), 0u);
  EXPECT_EQ(m.imports.size(), imports) << "no second set of tables";
  EXPECT_EQ(guest_heap_length(m, dd), 8u);

  struct Case {
    std::uint32_t table;
    std::uint32_t slots;
    const char* last;
  };
  const Case cases[] = {
      {tables.directdraw_table, 23, "IDirectDraw method 0x58"},
      {tables.directdraw2_table, 24, "IDirectDraw2 method 0x5c"},
      {tables.surface_table, 36, "IDirectDrawSurface method 0x8c"},
      {tables.clipper_table, 9, "IDirectDrawClipper method 0x20"},
      {tables.palette_table, 7, "IDirectDrawPalette method 0x18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    EXPECT_EQ(guest_heap_length(m, c.table), c.slots * 4);
    EXPECT_EQ(import_name(m, m.u32(c.table + 4 * (c.slots - 1))), c.last);
  }
  // IDirectDraw2's extra slot, GetAvailableVidMem, has no implementation.
  EXPECT_EQ(m.imports.at(m.u32(tables.directdraw2_table + 0x5C) - cpu::kImportThunkBase).implementation, nullptr);

  const std::uint32_t compact = m.u32(tables.directdraw_table + 0x1C);
  EXPECT_EQ(import_name(m, compact), "IDirectDraw method 0x1c");
  EXPECT_EQ(fatal_message([&] { method(dd, 0x1C, {}); }), "the runtime doesn't have IDirectDraw method 0x1c yet");
}

TEST_F(DirectDrawTest, QueryInterfaceAnswersTheSameObjectAndNothingIsCounted) {
  const std::uint32_t dd = directdraw();
  m.set_u32(kOut, 0);
  EXPECT_EQ(method(dd, slot::kQueryInterface, {0x00501000, kOut}), 0u);
  EXPECT_EQ(m.u32(kOut), dd);
  EXPECT_EQ(m.u32(dd), state().directdraw_table) << "still the IDirectDraw table";

  // SetDisplayMode through the answer takes six words, the IDirectDraw2 form.
  set_display_mode(m.u32(kOut), 512, 384, 16);
  EXPECT_EQ(host_state->display_mode.width, 512u);

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(method(dd, slot::kAddRef, {}), 1u);
    EXPECT_EQ(method(dd, slot::kRelease, {}), 0u);
  }
  m.set_u32(kOut, 0);
  EXPECT_EQ(method(dd, slot::kCreateClipper, {0, kOut, 0}), 0u);
  const std::uint32_t clipper = m.u32(kOut);
  EXPECT_EQ(m.u32(clipper), state().clipper_table);
  EXPECT_EQ(method(clipper, 0x20, {0, 0x104}), 0u) << "SetHWnd";
}

// --- capabilities and display mode ---------------------------------------------------------

TEST_F(DirectDrawTest, GetCapsClearsEachRecordAfterItsSizeAndReportsBlits) {
  const std::uint32_t dd = directdraw();
  constexpr std::uint32_t kDriver = 0x00510000, kEmulation = 0x00511000;
  struct Case {
    const char* name;
    std::uint32_t size;
    bool driver, emulation;
  };
  const Case cases[] = {
      {"a full record", 380, true, true},
      {"a size of 2 still gets the caps", 2, true, true},
      {"a size of 12 clears eight bytes", 12, true, false},
      {"only the emulation caps", 64, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::uint32_t at : {kDriver, kEmulation}) {
      std::memset(m.ptr(at), 0xAB, 512);
      m.set_u32(at, c.size);
    }
    EXPECT_EQ(method(dd, slot::kGetCaps, {c.driver ? kDriver : 0, c.emulation ? kEmulation : 0}), 0u);
    for (const auto& [at, given] : {std::pair{kDriver, c.driver}, std::pair{kEmulation, c.emulation}}) {
      EXPECT_EQ(m.u32(at), c.size) << "dwSize stays";
      if (!given) {
        EXPECT_EQ(m.u32(at + 4), 0xABABABABu) << "not given, not touched";
        continue;
      }
      EXPECT_EQ(m.u32(at + 4), 0x4000040u);
      const std::uint32_t cleared_end = std::max(c.size, 8u);
      for (std::uint32_t offset = 8; offset < cleared_end; ++offset) ASSERT_EQ(m.u8(at + offset), 0) << offset;
      EXPECT_EQ(m.u8(at + cleared_end), 0xAB) << "nothing after the record";
    }
  }
}

TEST_F(DirectDrawTest, GetCapsNeverClearsPastTheTopOfTheGuestSpace) {
  const std::uint32_t dd = directdraw();
  constexpr std::uint32_t kNearTop = 0xFFFFFF00u;
  m.set_u32(kNearTop, 0xFFFFFFFFu);
  EXPECT_EQ(method(dd, slot::kGetCaps, {kNearTop, 0}), 0u);
  EXPECT_EQ(m.u32(kNearTop + 4), 0x4000040u);
  EXPECT_EQ(m.u8(0xFFFFFFFFu), 0);
  EXPECT_EQ(m.u8(0x0), 0) << "no wrap round to the bottom";
}

TEST_F(DirectDrawTest, SetDisplayModeSetsTheSizeOfLaterPrimariesAndTheDepthOfLaterSurfaces) {
  const std::uint32_t dd = directdraw();
  const std::uint32_t before = offscreen(dd, 32, 16);
  struct Case {
    std::uint32_t width, height, depth, bytes_per_pixel;
  };
  const Case cases[] = {{800, 600, 24, 2}, {640, 480, 8, 1}, {320, 200, 16, 2}, {1024, 768, 32, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    set_display_mode(dd, c.width, c.height, c.depth);
    const SurfaceRecord& shown = surface(primary(dd, false));
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_EQ(shown.bytes_per_pixel, c.bytes_per_pixel);
    EXPECT_EQ(surface(offscreen(dd, 8, 8)).bytes_per_pixel, c.bytes_per_pixel);
  }
  EXPECT_EQ(surface(before).bytes_per_pixel, 2u) << "surfaces made before keep their depth";
  EXPECT_EQ(surface(before).width, 32u);
}

// --- palettes -------------------------------------------------------------------------------

TEST_F(DirectDrawTest, CreatePaletteStartsBlackOrFromTheColourTable) {
  const std::uint32_t dd = directdraw();
  const std::uint32_t black = create_palette(dd, 0);
  EXPECT_EQ(m.u32(black), state().palette_table);
  EXPECT_EQ(state().palettes.at(black).colours, (std::array<std::uint8_t, 768>{}));

  std::vector<std::array<std::uint8_t, 3>> colours;
  for (int i = 0; i < 256; ++i)
    colours.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
  plant_entries(kEntries, colours);
  const std::uint32_t filled = create_palette(dd, kEntries);
  const auto& record = state().palettes.at(filled).colours;
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(record[i * 3], colours[i][0]) << i;
    ASSERT_EQ(record[i * 3 + 1], colours[i][1]) << i;
    ASSERT_EQ(record[i * 3 + 2], colours[i][2]) << i;
  }
}

TEST_F(DirectDrawTest, PaletteEntriesAreReadAndWrittenOnlyWithinTheTwoHundredFiftySixEntries) {
  const std::uint32_t dd = directdraw();
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (int i = 0; i < 256; ++i) colours.push_back({static_cast<std::uint8_t>(i), 1, 2});
  plant_entries(kEntries, colours);
  const std::uint32_t palette = create_palette(dd, kEntries);
  constexpr std::uint32_t kRead = 0x00520000;

  struct GetCase {
    const char* name;
    std::uint32_t base, count, written;
  };
  const GetCase gets[] = {
      {"20 from 250: the last 6", 250, 20, 6},
      {"from 256: none", 256, 4, 0},
      {"a count of 0: none", 10, 0, 0},
      {"a base far beyond: none", 0xFFFFFFF0u, 0x20, 0},
      {"all", 0, 256, 256},
  };
  for (const GetCase& c : gets) {
    SCOPED_TRACE(c.name);
    std::memset(m.ptr(kRead), 0xCD, 1200);
    EXPECT_EQ(method(palette, slot::kGetEntries, {0, c.base, c.count, kRead}), 0u);
    for (std::uint32_t i = 0; i < c.written; ++i) {
      ASSERT_EQ(m.u8(kRead + 4 * i), static_cast<std::uint8_t>(c.base + i));
      ASSERT_EQ(m.u8(kRead + 4 * i + 1), 1);
      ASSERT_EQ(m.u8(kRead + 4 * i + 2), 2);
      ASSERT_EQ(m.u8(kRead + 4 * i + 3), 0) << "flags 0";
    }
    EXPECT_EQ(m.u8(kRead + 4 * c.written), 0xCD) << "nothing after the last entry";
  }

  plant_entries(kEntries, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}, {5, 5, 5}});
  const auto before = state().palettes.at(palette).colours;
  EXPECT_EQ(method(palette, slot::kSetEntries, {0, 300, 5, kEntries}), 0u);
  EXPECT_EQ(method(palette, slot::kSetEntries, {0, 256, 5, kEntries}), 0u);
  EXPECT_EQ(state().palettes.at(palette).colours, before) << "from 256 on, nothing changes";

  EXPECT_EQ(method(palette, slot::kSetEntries, {0, 254, 5, kEntries}), 0u);
  const auto& after = state().palettes.at(palette).colours;
  EXPECT_EQ((std::array<std::uint8_t, 6>{after[254 * 3], after[254 * 3 + 1], after[254 * 3 + 2], after[255 * 3],
                                         after[255 * 3 + 1], after[255 * 3 + 2]}),
            (std::array<std::uint8_t, 6>{9, 9, 9, 8, 8, 8}))
      << "two entries fit";
  EXPECT_EQ(after[253 * 3], 253);
}

}  // namespace
}  // namespace host::testing
