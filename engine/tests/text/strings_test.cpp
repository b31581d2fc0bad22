#include <string>

#include "engine/text/strings.h"
#include "shared/crt/strings.h"
#include "utility_fixture.h"

namespace engine::utility_testing {
namespace {

class Strings : public UtilityFixture {
 protected:
  // A destination of `bytes` bytes filled with '#', and a guard byte after it.
  Ptr filled(u32 bytes) {
    const Ptr at = scratch(bytes + 1);
    for (u32 i = 0; i <= bytes; ++i) m.set_u8(at + i, '#');
    return at;
  }
  std::string bytes_at(Ptr at, u32 n) const { return std::string(reinterpret_cast<const char*>(m.ptr(at)), n); }
};

TEST_F(Strings, BoundedCopyWritesEveryByteOfTheSizeAndNoMore) {
  struct Case {
    const char* source;
    i32 size;
    std::string expected;  // all `size` bytes
  } cases[] = {
      {"abc", 1, std::string(1, '\0')},
      {"abc", 3, std::string("ab\0", 3)},
      {"abc", 4, std::string("abc\0", 4)},
      {"ab", 6, std::string("ab\0\0\0\0", 6)},
      {"", 2, std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    const Ptr destination = filled(u32(c.size));
    invoke(string_copy_bounded, destination, text(c.source), c.size);
    EXPECT_EQ(bytes_at(destination, u32(c.size)), c.expected) << c.source << " into " << c.size;
    EXPECT_EQ(m.u8(destination + u32(c.size)), '#') << "wrote past the size";
  }
}

TEST_F(Strings, BoundedCopyRefusesANullSourceBeforeABadSize) {
  const Ptr destination = filled(4);
  expect_error(0, bounded_copy_null_source_message(), [&] { invoke(string_copy_bounded, destination, Ptr(0), 0); });
  for (i32 size : {0, -1, INT32_MIN})
    expect_error(0, bounded_copy_bad_size_message(), [&] { invoke(string_copy_bounded, destination, text("a"), size); });
  EXPECT_EQ(bytes_at(destination, 5), "#####");
}

TEST_F(Strings, BoundedAppendKeepsTheLastByteForTheTerminator) {
  struct Case {
    const char* start;
    const char* source;
    i32 size;
    std::string expected;
  } cases[] = {
      {"ab", "cd", 8, std::string("abcd\0\0\0\0", 8)},
      {"ab", "cdefgh", 5, std::string("abcd\0", 5)},
      {"abcd", "xy", 5, std::string("abcd\0", 5)},  // already size - 1 long: unchanged
      {"", "xyz", 3, std::string("xy\0", 3)},
  };
  for (const Case& c : cases) {
    const Ptr destination = filled(u32(c.size));
    crt::write_text(m, destination, c.start, true);
    invoke(string_append_bounded, destination, c.size, text(c.source));
    EXPECT_EQ(bytes_at(destination, u32(c.size)), c.expected) << c.start << " + " << c.source;
    EXPECT_EQ(m.u8(destination + u32(c.size)), '#');
  }
}

TEST_F(Strings, BoundedAppendToAnOverflowedDestinationIsFatal) {
  const Ptr destination = text("abcde");
  for (i32 size : {5, 3, 0, -4})
    expect_error(0, bounded_append_overflow_message(), [&] { invoke(string_append_bounded, destination, size, text("x")); });
  EXPECT_EQ(text_at(destination), "abcde");
}

TEST_F(Strings, CaseInsensitiveComparisonFoldsToUpperCaseOverSignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    i32 count;
    i32 expected;
  } cases[] = {
      {"abc", "ABC", 99999, 0},
      {"a_", "ab", 99999, 1},       // '_' orders after the upper-case letters
      {"a[", "aZ", 99999, 1},
      {"abcX", "ABCy", 3, 0},
      {"abcX", "ABCy", 4, -1},
      {"abc", "xyz", 0, 0},
      {"\xe9", "a", 99999, -1},     // 0xE9 is negative
      {"a", "\xe9", 99999, 1},
      {"ab", "abc", 99999, -1},
      {"abc", "abd", -1, -1},       // a negative count sets no limit
      {"same", "SAME", -5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(invoke(string_icompare_n, text(c.a), text(c.b), c.count), c.expected)
        << c.a << " vs " << c.b << " over " << c.count;
  EXPECT_EQ(invoke(string_icompare, text("Models/A"), text("models/a")), 0);
  EXPECT_EQ(invoke(string_icompare, text("a_"), text("ab")), 1);
}

TEST_F(Strings, ComparisonStopsAfter99999Characters) {
  const std::string long_a = std::string(99999, 'x') + "a";
  const std::string long_b = std::string(99999, 'x') + "b";
  EXPECT_EQ(invoke(string_icompare, text(long_a), text(long_b)), 0);
  EXPECT_EQ(invoke(string_icompare_n, text(long_a), text(long_b), 100000), -1);
}

TEST_F(Strings, LowerCasingChangesOnlyAsciiLetters) {
  const Ptr s = text("AbZ[\xc9@9");
  EXPECT_EQ(invoke(string_to_lower, s), s);
  EXPECT_EQ(text_at(s), "abz[\xc9@9");
}

TEST_F(Strings, BoundedFormattingWarnsWithTheLengthAndTheSize) {
  const Ptr destination = filled(8);
  invoke(string_format_bounded, destination, 8, text("%s%d"), text("abcdefgh"), 12);
  EXPECT_EQ(bytes_at(destination, 9), std::string("abcdefg\0#", 9));
  ASSERT_EQ(prints_of(bounded_format_cut_message()).size(), 1u);
  EXPECT_EQ(prints_of(bounded_format_cut_message())[0].words[0], 10u);
  EXPECT_EQ(prints_of(bounded_format_cut_message())[0].words[1], 8u);

  core.prints.clear();
  invoke(string_format_bounded, destination, 8, text("%c%s"), u32('x'), text("abcdef"));
  EXPECT_EQ(text_at(destination), "xabcdef");
  EXPECT_TRUE(core.prints.empty());
}

TEST_F(Strings, BoundedFormattingCutsTextLongerThanItsTemporary) {
  // 70,000 characters: the temporary keeps 65,535 of them; nothing is
  // written past it.
  const std::string huge(70000, 'q');
  const u32 size = 80000;
  const Ptr destination = filled(size);
  const Ptr above_stack = m.esp + 64;
  m.set_u32(above_stack, 0x5a5a5a5au);
  invoke(string_format_bounded, destination, i32(size), text("%s"), text(huge));
  EXPECT_EQ(text_at(destination), std::string(65535, 'q'));
  EXPECT_EQ(m.u8(destination + size - 1), 0);
  EXPECT_EQ(m.u8(destination + size), '#');
  EXPECT_EQ(m.u32(above_stack), 0x5a5a5a5au) << "the temporary spilled into the caller's stack";
  EXPECT_TRUE(core.prints.empty());
}

TEST_F(Strings, RotatingFormattingAlternatesBetweenTwoBuffers) {
  const i32 counter = m.i32(kRotatingFormatCounter);
  const Ptr first = invoke(string_format_rotating, text("one %d"), 1);
  const Ptr second = invoke(string_format_rotating, text("two %s"), text("2"));
  EXPECT_NE(first, second);
  EXPECT_EQ(text_at(first), "one 1");
  EXPECT_EQ(text_at(second), "two 2");
  const Ptr third = invoke(string_format_rotating, text("three"));
  EXPECT_EQ(third, first);
  EXPECT_EQ(text_at(second), "two 2");
  EXPECT_EQ(m.i32(kRotatingFormatCounter), counter + 3);
  for (Ptr p : {first, second}) {
    EXPECT_TRUE(p == kRotatingFormatBuffers || p == kRotatingFormatBuffers + kRotatingFormatSize);
  }

  // Text past the buffer is cut, and the other buffer keeps its text.
  const Ptr cut = invoke(string_format_rotating, text("%s"), text(std::string(20000, 'z')));
  EXPECT_EQ(cut, second);
  EXPECT_EQ(text_at(cut), std::string(kRotatingFormatSize - 1, 'z'));
  EXPECT_EQ(text_at(first), "three");
}

TEST_F(Strings, ColourCodesAndUnprintableBytesAreRemoved) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"^1Red^^x", "Red^"},
      {"end^", "end^"},
      {"^^", "^^"},
      {"a\tb\x7f" "c\xa0" "d~", "abcd~"},
      {"^7^3x", "x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const Ptr s = text(c.in);
    EXPECT_EQ(invoke(string_strip_color_codes, s), s);
    EXPECT_EQ(text_at(s), c.out) << c.in;
  }
}

TEST_F(Strings, PathParts) {
  struct Case {
    const char* path;
    const char* file_part;
    const char* without_extension;
    const char* extension;
  } cases[] = {
      {"models/players/a.skl", "a.skl", "models/players/a", "skl"},
      {"dir\\file.txt", "dir\\file.txt", "dir\\file", "txt"},
      {"maps.dir/x.bsp", "x.bsp", "maps", "dir/x.b"},
      {"archive.tar.gz", "archive.tar.gz", "archive", "tar.gz"},
      {"a.abcdefghij", "a.abcdefghij", "a", "abcdefg"},
      {"noext", "noext", "noext", ""},
      {"dir/", "", "dir/", ""},
  };
  for (const Case& c : cases) {
    const Ptr path = text(c.path);
    EXPECT_EQ(text_at(invoke(path_file_part, path)), c.file_part) << c.path;
    const Ptr destination = scratch(64);
    invoke(path_remove_extension, path, destination);
    EXPECT_EQ(text_at(destination), c.without_extension) << c.path;
    EXPECT_EQ(text_at(invoke(path_extension, path)), c.extension) << c.path;
  }
  // Without a dot the extension is a constant text, not the buffer.
  EXPECT_NE(invoke(path_extension, text("plain")), kExtensionBuffer);
  EXPECT_EQ(invoke(path_extension, text("a.b")), kExtensionBuffer);
}

TEST_F(Strings, MissingExtensionIsAddedWithinTheSize) {
  struct Case {
    const char* path;
    i32 size;
    const char* expected;
  } cases[] = {
      {"dir/file.cfg", 64, "dir/file.cfg"},
      {"file.", 64, "file."},
      {"dir.d/file", 64, "dir.d/file.cfg"},
      {".rc", 64, ".rc.cfg"},
      {"", 64, ".cfg"},
      {"config", 9, "config.c"},
  };
  for (const Case& c : cases) {
    const Ptr path = scratch(128);
    crt::write_text(m, path, c.path, true);
    invoke(path_add_missing_extension, path, c.size, text(".cfg"));
    EXPECT_EQ(text_at(path), c.expected) << c.path;
  }
  EXPECT_EQ(printed_texts(bounded_format_cut_message()).size(), 1u);

  // Only the first 63 characters of a long path survive.
  const Ptr path = scratch(128);
  crt::write_text(m, path, std::string(70, 'p'), true);
  invoke(path_add_missing_extension, path, 128, text(".cfg"));
  EXPECT_EQ(text_at(path), std::string(63, 'p') + ".cfg");
}

TEST_F(Strings, BackslashesTurnIntoSlashes) {
  const Ptr path = text("a\\b\\\\c/d");
  invoke(path_to_forward_slashes, path);
  EXPECT_EQ(text_at(path), "a/b//c/d");
  invoke(path_to_forward_slashes, Ptr(0));
}

}  // namespace
}  // namespace engine::utility_testing
