#include "host/mod/guest_strings.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"

namespace host {
namespace {

using testing::fatal_message;

class GuestStrings : public testing::HostFixture {};

TEST_F(GuestStrings, EightBitStringsReadAsLatin1) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{0x41, 0xE9, 0x00}, "A\u00e9"},
      {{0x00}, ""},
      {{0x80, 0xFF, 0x7F, 0x00, 0x41}, "\u0080\u00ff\x7f"},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.bytes.size(); ++i) m.set_u8(0x300000 + static_cast<std::uint32_t>(i), c.bytes[i]);
    EXPECT_EQ(read_guest_cstr(m, 0x300000), c.text);
  }
  m.set_u8(0, 'x');
  EXPECT_EQ(read_guest_cstr(m, 0), "") << "address 0 is an absent string";
  EXPECT_EQ(read_guest_bytes(m, 0), "");
  // Raw bytes stay bytes.
  EXPECT_EQ(read_guest_bytes(m, 0x300000), "\x80\xff\x7f");
}

TEST_F(GuestStrings, SixteenBitStringsReadLoneSurrogatesAsQuestionMarks) {
  for (auto [offset, unit] : {std::pair{0u, 0x0041}, {2u, 0xD83D}, {4u, 0xDE00}, {6u, 0x00E9}, {8u, 0x20AC}, {10u, 0}})
    m.set_u16(0x300000 + offset, static_cast<std::uint16_t>(unit));
  EXPECT_EQ(read_guest_wstr(m, 0x300000), "A??\u00e9\u20ac");
  EXPECT_EQ(read_guest_wstr(m, 0), "");
}

TEST_F(GuestStrings, WritingASixteenBitStringWritesItsUnitsAndOneTerminator) {
  for (std::uint32_t i = 0; i < 16; ++i) m.set_u8(0x300000 + i, 0xAA);
  write_guest_wstr(m, 0x300000, "ab");
  const std::uint8_t expected[] = {0x61, 0, 0x62, 0, 0, 0, 0xAA, 0xAA};
  for (std::uint32_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(m.u8(0x300000 + i), expected[i]) << i;

  // Characters past U+FFFF keep the low 16 bits of their code point.
  write_guest_wstr(m, 0x300000, "\u00e9\U0001F600");
  EXPECT_EQ(m.u16(0x300000), 0x00E9);
  EXPECT_EQ(m.u16(0x300002), 0xF600);
  EXPECT_EQ(m.u16(0x300004), 0);
  // Round trip through the guest.
  write_guest_wstr(m, 0x300000, "caf\u00e9 \u20ac");
  EXPECT_EQ(read_guest_wstr(m, 0x300000), "caf\u00e9 \u20ac");
}

TEST_F(GuestStrings, NothingIsReadOrWrittenPastTheTopOfTheGuestSpace) {
  // The guard above 4 GiB holds non-zero bytes a runaway read would take in.
  std::uint8_t* guard = m.mem_base + sys::kGuestSpaceSize;
  for (int i = 0; i < 64; ++i) guard[i] = 'g';
  for (std::uint32_t a = 0xFFFFFFF0u; a != 0; ++a) m.set_u8(a, 'x');

  EXPECT_EQ(read_guest_cstr(m, 0xFFFFFFF0u), std::string(16, 'x'));
  EXPECT_EQ(read_guest_cstr(m, 0xFFFFFFFFu), "x");
  // 16-bit units must lie wholly below 4 GiB: from an odd address near the
  // top, the unit at 0xFFFFFFFF is not read.
  EXPECT_EQ(read_guest_wstr(m, 0xFFFFFFFBu), "\u7878\u7878");

  write_guest_wstr(m, 0xFFFFFFFAu, "abcdef");
  EXPECT_EQ(m.u16(0xFFFFFFFAu), 'a');
  EXPECT_EQ(m.u16(0xFFFFFFFEu), 'c');

  // Raw bytes: up to a limit, and a write only when it fits whole with its NUL.
  for (std::uint32_t a = 0xFFFFFFF0u; a != 0; ++a) m.set_u8(a, 'x');
  EXPECT_EQ(read_guest_bytes(m, 0xFFFFFFF0u), std::string(16, 'x'));
  EXPECT_EQ(read_guest_bytes(m, 0xFFFFFFF0u, 5), "xxxxx");
  EXPECT_FALSE(write_guest_bytes(m, 0xFFFFFFFCu, "abcd"));
  EXPECT_EQ(m.u32(0xFFFFFFFCu), 0x78787878u) << "nothing written";
  EXPECT_TRUE(write_guest_bytes(m, 0xFFFFFFFBu, "abcd"));
  EXPECT_EQ(read_guest_bytes(m, 0xFFFFFFFBu), "abcd");
  for (int i = 0; i < 64; ++i) ASSERT_EQ(guard[i], 'g') << i;
  for (int i = 0; i < 64; ++i) guard[i] = 0;
}

TEST(AppendHex, TwoLowerCaseDigitsPerByte) {
  std::string text = "x=";
  const std::uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x9c};
  append_hex(bytes, text);
  EXPECT_EQ(text, "x=0aff009c");
  append_hex({}, text);
  EXPECT_EQ(text, "x=0aff009c");
}

void add_ref(cpu::MachineState& m) { fixed_stub<1, 1>(m); }
void release(cpu::MachineState& m) { fixed_stub<0, 1>(m); }
void connection_settings(cpu::MachineState& m) { fixed_stub<0x8877042E, 4>(m); }

TEST_F(GuestStrings, InterfaceTablesHoldOneThunkPerSlot) {
  const ComSlotEntry entries[] = {
      {4, 1, add_ref},
      {8, 1, release},
      {0x20, 4, connection_settings},
  };
  add_thunk(m, "kernel32.dll!GetTickCount", nullptr);  // the table keeps growing
  const cpu::GuestAddress table = build_guest_vtable(m, "IDirectPlayLobby", 16, entries);
  EXPECT_EQ(table % 16, 0u);
  EXPECT_EQ(m.u32(table - 16), 64u) << "16 slots of 4 bytes from the guest heap";
  ASSERT_EQ(m.imports.size(), 17u);

  int without = 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t thunk = m.u32(table + 4 * i);
    EXPECT_EQ(thunk, 0xF0000001u + i);
    const cpu::ImportEntry& entry = m.imports[1 + i];
    char name[64];
    std::snprintf(name, sizeof name, "IDirectPlayLobby method 0x%x", 4 * i);
    EXPECT_EQ(entry.name, name);
    if (!entry.implementation) ++without;
  }
  EXPECT_EQ(without, 13);
  EXPECT_EQ(m.imports[1 + 8].name, "IDirectPlayLobby method 0x20");

  const cpu::GuestAddress object = new_guest_com_object(m, table);
  EXPECT_EQ(m.u32(object), table);
  EXPECT_EQ(call(m.u32(table + 4), {object}), 1u);
  EXPECT_EQ(call(m.u32(table + 0x20), {object, 0, 0, 0}), 0x8877042Eu);
  EXPECT_EQ(fatal_message([&] { call(m.u32(table + 12), {object}); }),
            "the runtime doesn't have IDirectPlayLobby method 0xc yet");

  // Every build makes a new table with new entries.
  const cpu::GuestAddress again = build_guest_vtable(m, "IDirectPlayLobby", 16, entries);
  EXPECT_NE(again, table);
  EXPECT_EQ(m.imports.size(), 33u);
}

}  // namespace
}  // namespace host
