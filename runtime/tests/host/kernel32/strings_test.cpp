// Conversions, 8-bit text functions, mapping, comparison and character
// classes, with the counts the guest may get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel32_fixture.h"

namespace host {
namespace {

using Strings = testing::Kernel32;
using Bytes = std::vector<std::uint8_t>;
using Units = std::vector<std::uint16_t>;

constexpr std::uint32_t kToEnd = 0xFFFFFFFFu;
constexpr std::uint32_t kLower = 0x100, kUpper = 0x200, kIgnoreCase = 1;
// Guest memory's last bytes: counts that overrun must stop here.
constexpr std::uint32_t kTop = 0xFFFFFF00u;

TEST(CharacterClasses, EveryByteHasItsClassWord) {
  struct Range {
    std::uint32_t first, last;
    std::uint16_t word;
  };
  const Range ranges[] = {
      {0x00, 0x08, 0x220}, {0x09, 0x0D, 0x228}, {0x0E, 0x1F, 0x220}, {0x20, 0x20, 0x248}, {0x21, 0x2F, 0x210},
      {0x30, 0x39, 0x284}, {0x3A, 0x40, 0x210}, {0x41, 0x46, 0x381}, {0x47, 0x5A, 0x301}, {0x5B, 0x60, 0x210},
      {0x61, 0x66, 0x382}, {0x67, 0x7A, 0x302}, {0x7B, 0x7E, 0x210}, {0x7F, 0x7F, 0x220}, {0x80, 0xFF, 0x200},
  };
  for (const Range& r : ranges)
    for (std::uint32_t c = r.first; c <= r.last; ++c)
      EXPECT_EQ(character_class(static_cast<std::uint8_t>(c)), r.word) << std::hex << c;
}

TEST_F(Strings, CodePagesAndLocales) {
  const std::uint32_t record = scratch(20);
  fill(record, 20, 0xCC);
  EXPECT_EQ(api("GetCPInfo", {65001, record}), 1u);
  EXPECT_EQ(bytes_at(record, 19), (Bytes{1, 0, 0, 0, '?', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCC}));
  EXPECT_EQ(api("IsValidLocale", {0x407, 2}), 1u);

  const std::uint32_t buffer = scratch(16);
  fill(buffer, 16, 0xCC);
  for (const char* function : {"GetLocaleInfoA", "GetLocaleInfoW"}) {
    api("SetLastError", {0});
    EXPECT_EQ(api(function, {1033, 0x1004, buffer, 16}), 0u) << function;
    EXPECT_EQ(api("GetLastError", {}), 1u) << function;
    EXPECT_EQ(bytes_at(buffer, 16), Bytes(16, 0xCC)) << function;
  }
}

// --- conversions -----------------------------------------------------------------------

TEST_F(Strings, MultiByteToWideCharWidensEachByte) {
  const std::uint32_t source = bytes({0x41, 0xE9, 0x80, 0x00});
  struct Case {
    std::uint32_t count, room, result;
    Units written;
  };
  const Case cases[] = {
      {kToEnd, 8, 4, {0x41, 0xE9, 0x80, 0}},
      {kToEnd, 0, 4, {}},
      {kToEnd, 2, 4, {0x41, 0xE9}},
      {2, 8, 2, {0x41, 0xE9}},
      {4, 8, 4, {0x41, 0xE9, 0x80, 0}},  // a count may take in the 0
      {0, 8, 0, {}},
  };
  for (const Case& c : cases) {
    const std::uint32_t destination = scratch(32);
    fill(destination, 32, 0xCC);
    EXPECT_EQ(api("MultiByteToWideChar", {1252, 0, source, c.count, destination, c.room}), c.result) << c.count;
    Units expected = c.written;
    expected.push_back(0xCCCC);
    EXPECT_EQ(units_at(destination, static_cast<std::uint32_t>(expected.size())), expected) << c.count << " " << c.room;
  }
}

TEST_F(Strings, WideCharToMultiByteKeepsTheLowByte) {
  const std::uint32_t source = units({0x0041, 0x0141, 0x0000});
  struct Case {
    std::uint32_t count, room, result;
    Bytes written;
  };
  const Case cases[] = {
      {kToEnd, 8, 3, {0x41, 0x41, 0x00}},
      {kToEnd, 0, 3, {}},
      {kToEnd, 1, 3, {0x41}},
      {2, 8, 2, {0x41, 0x41}},
      {0, 8, 0, {}},
  };
  const std::uint32_t used_default = scratch(4);
  m.set_u32(used_default, 0xCCCCCCCC);
  for (const Case& c : cases) {
    const std::uint32_t destination = scratch(16);
    fill(destination, 16, 0xCC);
    EXPECT_EQ(api("WideCharToMultiByte", {1252, 0, source, c.count, destination, c.room, text("?"), used_default}),
              c.result)
        << c.count;
    Bytes expected = c.written;
    expected.push_back(0xCC);
    EXPECT_EQ(bytes_at(destination, static_cast<std::uint32_t>(expected.size())), expected) << c.count << " " << c.room;
  }
  EXPECT_EQ(m.u32(used_default), 0xCCCCCCCCu) << "the used-default flag is never written";
}

TEST_F(Strings, ConversionsInPlaceReadTheSourceFirst) {
  const std::uint32_t at = bytes({'a', 'b', 'c', 0, 0, 0, 0, 0});
  EXPECT_EQ(api("MultiByteToWideChar", {0, 0, at, kToEnd, at, 4}), 4u);
  EXPECT_EQ(units_at(at, 4), (Units{'a', 'b', 'c', 0}));
  EXPECT_EQ(api("WideCharToMultiByte", {0, 0, at, kToEnd, at, 4, 0, 0}), 4u);
  EXPECT_EQ(bytes_at(at, 4), (Bytes{'a', 'b', 'c', 0}));
}

TEST_F(Strings, ConversionCountsNeverReachPastTheGuestSpace) {
  // Destinations at the top with counts far larger than what is left.
  const std::uint32_t source = scratch(0x200);
  fill(source, 0x200, 'x');
  EXPECT_EQ(api("MultiByteToWideChar", {0, 0, source, 0x7FFFFFFF, kTop, 0x7FFFFFFF}), 0x7FFFFFFFu);
  EXPECT_EQ(m.u16(0xFFFFFFFE), 'x');
  EXPECT_EQ(api("WideCharToMultiByte", {0, 0, source, 0x7FFFFFFF, kTop, 0x7FFFFFFF, 0, 0}), 0x7FFFFFFFu);
  EXPECT_EQ(m.u8(0xFFFFFFFF), 'x');
  // Negative counts other than -1 are counts too, and stop at the top alike.
  EXPECT_EQ(api("MultiByteToWideChar", {0, 0, kTop, 0xFFFFFFFE, source, 0x1000}), 0xFFFFFFFEu);

  // Sources at the top without a terminator: the text ends at 4 GiB.
  fill(kTop, 0x100, 'y');
  const std::uint32_t wide = scratch(0x400);
  EXPECT_EQ(api("MultiByteToWideChar", {0, 0, kTop, kToEnd, wide, 0x200}), 0x100u);
  EXPECT_EQ(m.u16(wide + 0x1FE), 'y');
  EXPECT_EQ(m.u16(wide + 0x200), 0u);
  EXPECT_EQ(api("WideCharToMultiByte", {0, 0, kTop, kToEnd, source, 0x100, 0, 0}), 0x80u);
}

// --- 8-bit text ---------------------------------------------------------------------------------

TEST_F(Strings, LstrFunctionsWorkOnBytes) {
  const std::uint32_t accented = bytes({0xE9, 0xE8, 0x00, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
  EXPECT_EQ(api("lstrlenA", {accented}), 2u);
  EXPECT_EQ(api("lstrlenA", {0}), 0u);
  EXPECT_EQ(api("lstrcatA", {accented, text("ab")}), accented);
  EXPECT_EQ(bytes_at(accented, 6), (Bytes{0xE9, 0xE8, 'a', 'b', 0, 0xCC}));
  const std::uint32_t copy = scratch(8);
  fill(copy, 8, 0xCC);
  EXPECT_EQ(api("lstrcpyA", {copy, accented}), copy);
  EXPECT_EQ(bytes_at(copy, 6), (Bytes{0xE9, 0xE8, 'a', 'b', 0, 0xCC}));
}

TEST_F(Strings, OverlappingCopiesActAsThroughABuffer) {
  const std::uint32_t p = text("abc");
  EXPECT_EQ(api("lstrcpyA", {p + 1, p}), p + 1);
  EXPECT_EQ(bytes_at(p, 5), (Bytes{'a', 'a', 'b', 'c', 0}));
  const std::uint32_t q = text("xabc");
  api("lstrcpyA", {q, q + 1});
  EXPECT_EQ(bytes_at(q, 4), (Bytes{'a', 'b', 'c', 0}));
  const std::uint32_t r = text("ab");
  api("lstrcatA", {r, r});
  EXPECT_EQ(bytes_at(r, 5), (Bytes{'a', 'b', 'a', 'b', 0}));
}

TEST_F(Strings, UnterminatedTextStopsAtTheTopOfTheGuestSpace) {
  fill(kTop, 0x100, 'z');
  EXPECT_EQ(api("lstrlenA", {kTop}), 0x100u);
  const std::uint32_t copy = scratch(0x110);
  api("lstrcpyA", {copy, kTop});
  EXPECT_EQ(api("lstrlenA", {copy}), 0x100u);
  // Copying onto the top: the bytes that fit, no terminator past 4 GiB.
  const std::uint32_t long_text = text(std::string(0x300, 'w'));
  api("lstrcpyA", {kTop, long_text});
  EXPECT_EQ(m.u8(0xFFFFFFFF), 'w');
  api("lstrcatA", {0xFFFFFFF0u, long_text});  // nothing to append to: no terminator below the top
  EXPECT_EQ(m.u8(0xFFFFFFFF), 'w');
}

// --- LCMapString ---------------------------------------------------------------------------------

TEST_F(Strings, LCMapStringAChangesOnlyAsciiLetters) {
  const std::uint32_t source = bytes({0x61, 0x62, 0x63, 0xE9, 0x41, 0x00});
  struct Case {
    std::uint32_t flags, count, room, result;
    Bytes written;
  };
  const Case cases[] = {
      {kUpper, 4, 2, 4, {0x41, 0x42}},
      {kUpper, 4, 4, 4, {0x41, 0x42, 0x43, 0xE9}},
      {kUpper | kLower, 4, 4, 4, {0x41, 0x42, 0x43, 0xE9}},
      {kLower, 5, 8, 5, {0x61, 0x62, 0x63, 0xE9, 0x61}},
      {0, kToEnd, 8, 6, {0x61, 0x62, 0x63, 0xE9, 0x41, 0x00}},
      {kUpper, kToEnd, 0, 6, {}},
      {kUpper, 0, 8, 0, {}},
      {0x400 /* sort key */, 2, 8, 2, {0x61, 0x62}},
  };
  for (const Case& c : cases) {
    const std::uint32_t destination = scratch(16);
    fill(destination, 16, 0xCC);
    EXPECT_EQ(api("LCMapStringA", {1033, c.flags, source, c.count, destination, c.room}), c.result) << c.flags;
    Bytes expected = c.written;
    expected.push_back(0xCC);
    EXPECT_EQ(bytes_at(destination, static_cast<std::uint32_t>(expected.size())), expected) << c.flags << " " << c.count;
  }
}

TEST_F(Strings, LCMapStringWKeepsTheLowByteWhenChangingCase) {
  const std::uint32_t source = units({0x0141, 0x0062, 0x20AC, 0x0000});
  struct Case {
    std::uint32_t flags, count;
    Units written;
  };
  const Case cases[] = {
      {kLower, 3, {0x0061, 0x0062, 0x00AC}},
      {kUpper, 3, {0x0041, 0x0042, 0x00AC}},
      {0, kToEnd, {0x0141, 0x0062, 0x20AC, 0x0000}},
  };
  for (const Case& c : cases) {
    const std::uint32_t destination = scratch(16);
    fill(destination, 16, 0xCC);
    const auto n = static_cast<std::uint32_t>(c.written.size());
    EXPECT_EQ(api("LCMapStringW", {1033, c.flags, source, c.count, destination, 8}), n) << c.flags;
    Units expected = c.written;
    expected.push_back(0xCCCC);
    EXPECT_EQ(units_at(destination, n + 1), expected) << c.flags;
  }
}

TEST_F(Strings, LCMapStringCountsNeverReachPastTheGuestSpace) {
  const std::uint32_t source = scratch(0x200);
  fill(source, 0x200, 'q');
  EXPECT_EQ(api("LCMapStringA", {0, kUpper, source, 0x7FFFFFFF, kTop, 0x7FFFFFFF}), 0x7FFFFFFFu);
  EXPECT_EQ(m.u8(0xFFFFFFFF), 'Q');
  EXPECT_EQ(api("LCMapStringW", {0, kUpper, source, 0x7FFFFFFF, kTop, 0x7FFFFFFF}), 0x7FFFFFFFu);
  EXPECT_EQ(m.u16(0xFFFFFFFE), 'Q');
  fill(kTop, 0x100, 'r');
  EXPECT_EQ(api("LCMapStringA", {0, 0, kTop, kToEnd, source, 0x1000}), 0x100u) << "no terminator below 4 GiB";
}

// --- comparison -----------------------------------------------------------------------------------

TEST_F(Strings, CompareStringAComparesBytesWithLatin1CaseFolding) {
  struct Case {
    Bytes a, b;
    std::uint32_t flags, result;
  };
  const Case cases[] = {
      {{0xC9}, {0xE9}, kIgnoreCase, 2},
      {{'A', 'B', 'C'}, {'a', 'b', 'c'}, kIgnoreCase, 2},
      {{'A', 'B', 'C'}, {'a', 'b', 'c'}, 0, 1},
      {{'a', 'b'}, {'a', 'b', 'c'}, 0, 1},
      {{'a', 'b', 'c'}, {'a', 'b'}, kIgnoreCase, 3},
      {{0xD7}, {0xF7}, kIgnoreCase, 1},  // the multiplication sign has no small letter
      {{0xDE}, {0xFE}, kIgnoreCase, 2},
      {{0xE9}, {'z'}, 0, 3},             // by byte value, not by any locale's order
      {{'a', 0, 'b'}, {'a', 0, 'c'}, 0, 1},  // counted texts run past 0 bytes
  };
  for (const Case& c : cases) {
    const auto na = static_cast<std::uint32_t>(c.a.size()), nb = static_cast<std::uint32_t>(c.b.size());
    const std::uint32_t a = scratch(na + 1), b = scratch(nb + 1);
    for (std::uint32_t i = 0; i < na; ++i) m.set_u8(a + i, c.a[i]);
    for (std::uint32_t i = 0; i < nb; ++i) m.set_u8(b + i, c.b[i]);
    m.set_u8(a + na, 0);
    m.set_u8(b + nb, 0);
    EXPECT_EQ(api("CompareStringA", {1033, c.flags, a, na, b, nb}), c.result);
    if (std::find(c.a.begin(), c.a.end(), 0) == c.a.end()) {
      EXPECT_EQ(api("CompareStringA", {1033, c.flags, a, kToEnd, b, kToEnd}), c.result) << "terminated";
    }
  }
}

TEST_F(Strings, CompareStringWComparesUnitsWithoutFlags) {
  const std::uint32_t upper = units({0x41, 0}), lower = units({0x61, 0});
  EXPECT_EQ(api("CompareStringW", {1033, kIgnoreCase, upper, kToEnd, lower, kToEnd}), 1u);
  // Read as text a lone surrogate is "?"; counted, it is itself.
  const std::uint32_t surrogate = units({0xD800, 0}), question = units({'?', 0});
  EXPECT_EQ(api("CompareStringW", {0, 0, surrogate, kToEnd, question, kToEnd}), 2u);
  EXPECT_EQ(api("CompareStringW", {0, 0, surrogate, 1, question, 1}), 3u);
  EXPECT_EQ(api("CompareStringW", {0, 0, upper, 1, upper, kToEnd}), 2u);
}

TEST_F(Strings, ComparisonCountsStopAtTheTopOfTheGuestSpace) {
  fill(kTop, 0x100, 'k');
  const std::uint32_t same = scratch(0x100);
  fill(same, 0x100, 'k');
  // The text at the top ends at 4 GiB, so it is the shorter one.
  EXPECT_EQ(api("CompareStringA", {0, 0, kTop, 0xFFFFFFF0, same, 0x101}), 1u);
  EXPECT_EQ(api("CompareStringA", {0, 0, kTop, kToEnd, same, 0x100}), 2u);
  EXPECT_EQ(api("CompareStringW", {0, 0, kTop, 0x7FFFFFFF, same, 0x80}), 2u);
}

// --- character classes -----------------------------------------------------------------------------

TEST_F(Strings, StringTypesAreWrittenPerElement) {
  const std::uint32_t source = bytes({'\t', 0xE9, 'A', 0});
  const std::uint32_t classes = scratch(16);
  fill(classes, 16, 0xCC);
  EXPECT_EQ(api("GetStringTypeA", {1033, 1, source, 3, classes}), 1u);
  EXPECT_EQ(units_at(classes, 4), (Units{0x228, 0x200, 0x381, 0xCCCC}));

  // A unit is classed by its low byte: 0x0141 as 'A', 0x0147 as 'G'.
  const std::uint32_t wide = units({0x0141, 0x0147, 0x0020, 0});
  fill(classes, 16, 0xCC);
  EXPECT_EQ(api("GetStringTypeW", {2 /* any type: CT_CTYPE1 all the same */, wide, 3, classes}), 1u);
  EXPECT_EQ(units_at(classes, 4), (Units{0x381, 0x301, 0x248, 0xCCCC}));
}

TEST_F(Strings, NegativeStringTypeCountsMeanATerminatedText) {
  // As Windows sizes the array: the text's classes and the terminator's.
  const std::uint32_t source = bytes({'a', '1', 0, 'b'});
  const std::uint32_t wide = units({'a', '1', 0, 'b'});
  for (std::uint32_t count : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u}) {
    const std::uint32_t classes = scratch(16);
    fill(classes, 16, 0xCC);
    api("GetStringTypeA", {1033, 1, source, count, classes});
    EXPECT_EQ(units_at(classes, 4), (Units{0x302 | 0x80, 0x284, 0x220, 0xCCCC})) << count;
    fill(classes, 16, 0xCC);
    api("GetStringTypeW", {1, wide, count, classes});
    EXPECT_EQ(units_at(classes, 4), (Units{0x382, 0x284, 0x220, 0xCCCC})) << count;
  }
}

TEST_F(Strings, StringTypeCountsNeverReachPastTheGuestSpace) {
  const std::uint32_t source = scratch(0x400);
  fill(source, 0x400, 'g');
  EXPECT_EQ(api("GetStringTypeA", {0, 1, source, 0x7FFFFFFF, kTop}), 1u);
  EXPECT_EQ(m.u16(0xFFFFFFFE), 0x302u);
  fill(kTop, 0x100, 'h');
  const std::uint32_t classes = scratch(0x400);
  EXPECT_EQ(api("GetStringTypeA", {0, 1, kTop, 0x7FFFFFFF, classes}), 1u);
  EXPECT_EQ(m.u16(classes + 0x1FE), 0x302u);
  EXPECT_EQ(m.u16(classes + 0x200), 0u) << "no element past the source's end at 4 GiB";
  EXPECT_EQ(api("GetStringTypeW", {1, kTop, kToEnd, classes}), 1u);
}

}  // namespace
}  // namespace host
