// Texts, characters, numbers from texts and the formatted scan.
#include <bit>
#include <cmath>

#include "crt_fixture.h"

namespace engine {
namespace {

using Texts = EngineCrt;

TEST_F(Texts, SearchesFindTheFirstOrLastOccurrence) {
  const Ptr s = text("a/b/c");
  EXPECT_EQ(invoke(crt_strchr, s, i32('/')), s + 1);
  EXPECT_EQ(invoke(crt_strrchr, s, i32('/')), s + 3);
  EXPECT_EQ(invoke(crt_strchr, s, i32('x')), 0u);
  EXPECT_EQ(invoke(crt_strchr, s, 0), s + 5) << "the terminator is part of the text";
  EXPECT_EQ(invoke(crt_strchr, s, i32(0x100 + '/')), s + 1) << "the character is taken as a byte";
  const Ptr twice = text("xxabcabc");
  EXPECT_EQ(invoke(crt_strstr, twice, text("abc")), twice + 2);
  const Ptr hay = text("mission");
  EXPECT_EQ(invoke(crt_strstr, hay, text("ss")), hay + 2);
  EXPECT_EQ(invoke(crt_strstr, hay, text("")), hay) << "an empty part is found at the start";
  EXPECT_EQ(invoke(crt_strstr, hay, text("sion!")), 0u);
}

TEST_F(Texts, StrncpyPadsWithZerosAndLeavesLongSourcesUnterminated) {
  const Ptr d = scratch(16);
  std::memset(m.ptr(d), 0x77, 16);
  EXPECT_EQ(invoke(crt_strncpy, d, text("ab"), 5u), d);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(d)), 6), std::string("ab\0\0\0\x77", 6));
  invoke(crt_strncpy, d, text("abcdefgh"), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(d)), 5), std::string("abcd\0", 5));
}

TEST_F(Texts, ComparisonsStopAtTheCountAndFoldOnlyAToZ) {
  struct Case {
    const char *a, *b;
    u32 n;
    int strncmp_sign, stricmp;
  };
  for (Case c : {Case{"abcd", "abce", 3, 0, -1}, Case{"abcd", "abce", 4, -1, -1}, Case{"ABC", "abc", 9, -1, 0},
                 Case{"abc", "ab", 9, 1, 1}, Case{"", "", 0, 0, 0}, Case{"a\xe9", "A\xc9", 9, 1, 1},
                 Case{"[", "{", 9, -1, -1}, Case{"\xff", "a", 9, 1, 1}}) {
    const i32 r = invoke(crt_strncmp, text(c.a), text(c.b), c.n);
    EXPECT_EQ((r > 0) - (r < 0), c.strncmp_sign) << c.a << " " << c.b;
    EXPECT_EQ(invoke(crt_stricmp, text(c.a), text(c.b)), c.stricmp) << c.a << " " << c.b;
  }
  EXPECT_EQ(invoke(crt_tolower, i32('Q')), 'q');
  EXPECT_EQ(invoke(crt_tolower, i32('q')), 'q');
  EXPECT_EQ(invoke(crt_tolower, i32(0xc9)), 0xc9);
  EXPECT_EQ(invoke(crt_tolower, -1), -1);
}

TEST_F(Texts, MemmoveCopiesOverlappingBlocks) {
  const Ptr s = text("abcdefgh");
  EXPECT_EQ(invoke(crt_memmove, s + 2, s, 5u), s + 2);
  EXPECT_EQ(text_at(s), "ababcdeh");
  invoke(crt_memmove, s, s + 3, 5u);
  EXPECT_EQ(text_at(s), "bcdehdeh");
}

TEST_F(Texts, StrtokKeepsItsPlaceInTheThreadData) {
  const Ptr s = text(",,alpha, beta,,gamma");
  const Ptr delimiters = text(", ");
  EXPECT_EQ(text_at(invoke(crt_strtok, s, delimiters)), "alpha");
  EXPECT_EQ(text_at(invoke(crt_strtok, Ptr{0}, delimiters)), "beta");
  const Ptr thread = invoke(crt_getptd);
  EXPECT_EQ(m.u32(thread + 0x18), s + 14) << "the position after beta's delimiter";
  EXPECT_EQ(text_at(invoke(crt_strtok, Ptr{0}, delimiters)), "gamma");
  EXPECT_EQ(invoke(crt_strtok, Ptr{0}, delimiters), 0u);
  EXPECT_EQ(invoke(crt_strtok, Ptr{0}, delimiters), 0u);
  EXPECT_EQ(invoke(crt_strtok, text(", ,"), delimiters), 0u);
}

TEST_F(Texts, StrtokWithoutATextBeforeAnyOtherCallFindsNothing) {
  EXPECT_EQ(invoke(crt_strtok, Ptr{0}, text(",")), 0u);
}

TEST_F(Texts, IntegersFromTexts) {
  struct Case {
    const char* text;
    i32 value;
  };
  for (Case c : {Case{"42", 42}, Case{"  \t\n-17xyz", -17}, Case{"+8", 8}, Case{"2.9", 2}, Case{"1e3", 1},
                 Case{"abc", 0}, Case{"", 0}, Case{"- 5", 0}, Case{"4294967297", 1}, Case{"2147483648", INT32_MIN}}) {
    EXPECT_EQ(invoke(crt_atol, text(c.text)), c.value) << c.text;
    EXPECT_EQ(invoke(crt_atoi, text(c.text)), c.value) << c.text;
  }
}

TEST_F(Texts, DoublesFromTexts) {
  struct Case {
    const char* text;
    double value;
  };
  for (Case c : {Case{"2.9", 2.9}, Case{"  -1.5e2", -150.0}, Case{"1e3", 1000.0}, Case{".5", 0.5}, Case{"7.", 7.0},
                 Case{"3e", 3.0}, Case{"1e+x", 1.0}, Case{"abc", 0.0}, Case{"", 0.0}, Case{".", 0.0},
                 Case{"0x10", 0.0}, Case{"inf", 0.0}, Case{"nan", 0.0}, Case{"1E-2", 0.01},
                 Case{"1e400", HUGE_VAL}, Case{"-0.001e312", -HUGE_VAL}, Case{"-0.001e310", -1e307}, Case{"12e-400", 0.0},
                 Case{"4.9e-324", 4.9e-324}})
    EXPECT_EQ(invoke(crt_atof, text(c.text)), c.value) << c.text;
}

// Exponents far past any double's range: the value saturates to an infinity
// or to zero by the sign of the whole decimal exponent, digits included.
TEST_F(Texts, HugeExponentsSaturate) {
  struct Case {
    const char* text;
    double value;
  };
  const double inf = HUGE_VAL;
  const Ptr out = scratch(12);
  for (Case c : {Case{"11e9223372036854775807", inf}, Case{"-11e9223372036854775807", -inf},
                 Case{"1e9223372036854775808", inf}, Case{"1e99999999999999999999999999", inf},
                 Case{"0.00001e9223372036854775807", inf}, Case{"1e2147483648", inf}, Case{"11e2147483647", inf},
                 Case{"11e-9223372036854775807", 0.0}, Case{"100000e-9223372036854775808", 0.0},
                 Case{"0.001e-9223372036854775808", 0.0}, Case{"-1e-99999999999999999999999999", -0.0},
                 Case{"1e-2147483649", 0.0}}) {
    EXPECT_EQ(invoke(crt_atof, text(c.text)), c.value) << c.text;
    EXPECT_EQ(std::signbit(invoke(crt_atof, text(c.text))), std::signbit(c.value)) << c.text;
    EXPECT_EQ(invoke(crt_sscanf, text(c.text), text("%lf%f"), out, out + 8), 1) << c.text;
    EXPECT_EQ(m.f64(out), c.value) << c.text;
    EXPECT_EQ(invoke(crt_sscanf, text(c.text), text("%f"), out + 8), 1) << c.text;
    EXPECT_EQ(f32_at(out + 8, 0), float(c.value)) << c.text;
  }
}

// A width too large for any count means no limit, wherever the field starts.
TEST_F(Texts, HugeScanWidthsMeanNoLimit) {
  const Ptr n = scratch(4), word = scratch(16), set = scratch(16), chars = scratch(16);
  EXPECT_EQ(invoke(crt_sscanf, text("  5"), text("%18446744073709551614d"), n), 1);
  EXPECT_EQ(m.u32(n), 5u);
  EXPECT_EQ(invoke(crt_sscanf, text(" 12 ab cd"), text("%99999999999999999999999d %18446744073709551615s"
                                                        "%18446744073709551614[ a-z]"),
                   n, word, set),
            3);
  EXPECT_EQ(m.u32(n), 12u);
  EXPECT_EQ(text_at(word), "ab");
  EXPECT_EQ(text_at(set), " cd");
  EXPECT_EQ(invoke(crt_sscanf, text("x xyz"), text("x%18446744073709551614c"), chars), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(chars)), 4), " xyz");
}

TEST_F(Texts, ScanReadsFloatsWordsAndTexts) {
  const Ptr v = scratch(12);
  EXPECT_EQ(invoke(crt_sscanf, text(" 1.5 -2 3e1"), text("%f %f %f"), v, v + 4, v + 8), 3);
  EXPECT_EQ(f32_at(v, 0), 1.5f);
  EXPECT_EQ(f32_at(v, 1), -2.0f);
  EXPECT_EQ(f32_at(v, 2), 30.0f);
  // Fewer numbers leave the other targets as they were.
  m.set_f32(v + 8, 9.0f);
  EXPECT_EQ(invoke(crt_sscanf, text("4 5"), text("%f %f %f"), v, v + 4, v + 8), 2);
  EXPECT_EQ(f32_at(v, 2), 9.0f);
  // A float is rounded once from the text, a double is read whole.
  EXPECT_EQ(invoke(crt_sscanf, text("0.1 0.1"), text("%f%lf"), v, v + 4), 2);
  EXPECT_EQ(f32_at(v, 0), 0.1f);
  EXPECT_EQ(m.f64(v + 4), 0.1);

  const Ptr w = scratch(64);
  const Ptr name = scratch(64), value = scratch(64);
  EXPECT_EQ(invoke(crt_sscanf, text("set  volume 0.8\n"), text("%s %s %s"), w, name, value), 3);
  EXPECT_EQ(text_at(w) + "|" + text_at(name) + "|" + text_at(value), "set|volume|0.8");
  EXPECT_EQ(invoke(crt_sscanf, text("0x1F 017 -3 12345"), text("%x %i %u %3d"), w, w + 4, w + 8, w + 12), 4);
  EXPECT_EQ(m.u32(w), 0x1fu);
  EXPECT_EQ(m.u32(w + 4), 017u);
  EXPECT_EQ(m.u32(w + 8), 0xfffffffdu);
  EXPECT_EQ(m.u32(w + 12), 123u);
}

TEST_F(Texts, ScanSetsCharactersSkipsAndCounts) {
  const Ptr a = scratch(32), b = scratch(32), n = scratch(4), c = scratch(4);
  m.set_u32(c, 0x77777777);
  EXPECT_EQ(invoke(crt_sscanf, text("abc123-x"), text("%[a-z]%*d%n%c"), a, n, c), 2);
  EXPECT_EQ(text_at(a), "abc");
  EXPECT_EQ(m.u32(n), 6u);
  EXPECT_EQ(m.u32(c), 0x7777772du) << "%c stores one byte and no terminator";
  EXPECT_EQ(invoke(crt_sscanf, text("a-b]c"), text("%[^]]%s"), a, b), 2);
  EXPECT_EQ(text_at(a) + "|" + text_at(b), "a-b|]c");
  EXPECT_EQ(invoke(crt_sscanf, text("100%"), text("%d%%"), n), 1);
  EXPECT_EQ(invoke(crt_sscanf, text("key=5"), text("key=%d"), n), 1);
  EXPECT_EQ(m.u32(n), 5u);
  EXPECT_EQ(invoke(crt_sscanf, text("x:5"), text("key=%d"), n), 0);
  EXPECT_EQ(invoke(crt_sscanf, text("5 x"), text("%d %d"), n, c), 1);
  EXPECT_EQ(invoke(crt_sscanf, text("abc"), text("%d"), n), 0) << "no number: nothing stored";
  EXPECT_EQ(invoke(crt_sscanf, text(""), text("%d"), n), -1) << "the text ended before the first conversion";
  EXPECT_EQ(invoke(crt_sscanf, text("   "), text("%s"), a), -1);
  EXPECT_EQ(invoke(crt_sscanf, text("1"), text("%d %d"), n, c), 1);
}

}  // namespace
}  // namespace engine
