#include <string>
#include <vector>

#include "engine/text/tokenizer.h"
#include "utility_fixture.h"

namespace engine::utility_testing {
namespace {

enum class Reader { ext, counted };

class Tokenizer : public UtilityFixture {
 protected:
  // A text position over a fresh copy of `s`.
  Ptr position_over(const std::string& s) {
    start_ = text(s);
    return pointer_to(start_);
  }
  // Where the position stands, as an offset into the text (-1 for null).
  i64 offset(Ptr position) const {
    const Ptr p = m.u32(position);
    return p == 0 ? -1 : i64(p) - i64(start_);
  }
  std::string read(Reader reader, Ptr position, i32 line_breaks) {
    const Ptr token = reader == Reader::ext ? invoke(text_read_token_ext, position, line_breaks)
                                            : invoke(text_read_token_counted, position, line_breaks);
    return text_at(token);
  }
  // Every token until the position becomes null.
  std::vector<std::string> all_tokens(Reader reader, const std::string& s) {
    const Ptr position = position_over(s);
    std::vector<std::string> tokens;
    while (m.u32(position) != 0 && tokens.size() < 100) {
      std::string token = read(reader, position, 1);
      if (m.u32(position) != 0 || !token.empty()) tokens.push_back(token);
    }
    return tokens;
  }

 private:
  Ptr start_ = 0;
};

using Tokens = std::vector<std::string>;

TEST_F(Tokenizer, BothTokenizersCutWordsQuotesAndComments) {
  struct Case {
    const char* text;
    Tokens ext;
    Tokens counted;
  } cases[] = {
      {"  one two\r\nthree  ", {"one", "two", "three"}, {"one", "two", "three"}},
      {"/* a */ b\nc", {"c"}, {"b", "c"}},
      {"/*/ x\ny", {"y"}, {"x", "y"}},
      {"a // note\nb", {"a", "b"}, {"a", "b"}},
      {"a /* never closed", {"a"}, {"a"}},
      {"\"q\\\"x\\ny\\z\" w", {"q\"x\ny\\z", "w"}, {"q\\", "x\ny\\z\"", "w"}},
      {"ab\\ncd", {"ab\\ncd"}, {"ab\ncd"}},
      {"abc{def", {"abc{def"}, {"abc", "{", "def"}},
      {"{}a}b", {"{}a}b"}, {"{", "}", "a", "}", "b"}},
      {"foo\xa0" "bar \"x\xa0y\"", {"foo", "bar", "x\xa0y"}, {"foo", "bar", "x\xa0y"}},
      {"\"\" x", {"", "x"}, {"", "x"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_tokens(Reader::ext, c.text), c.ext) << "ext: " << c.text;
    EXPECT_EQ(all_tokens(Reader::counted, c.text), c.counted) << "counted: " << c.text;
  }
}

TEST_F(Tokenizer, WithoutLineBreaksTheExtendedReaderStaysOnTheLineFeed) {
  const Ptr position = position_over("  \n foo");
  EXPECT_EQ(invoke(text_read_token_ext, position, 0), empty_token());
  EXPECT_EQ(offset(position), 2);
  EXPECT_EQ(read(Reader::ext, position, 0), "");
  EXPECT_EQ(offset(position), 2);
  EXPECT_EQ(read(Reader::ext, position, 1), "foo");
}

TEST_F(Tokenizer, WithoutLineBreaksTheCountedReaderPassesTheLineFeed) {
  const Ptr position = position_over("  \n foo");
  EXPECT_EQ(invoke(text_read_token_counted, position, 0), kTokenBuffer);
  EXPECT_EQ(text_at(kTokenBuffer), "");
  EXPECT_EQ(offset(position), 4);
  EXPECT_EQ(read(Reader::counted, position, 0), "foo");
}

TEST_F(Tokenizer, ALineBreakAfterACommentEndsTheLine) {
  struct Case {
    Reader reader;
    const char* text;
    const char* token;
    i64 offset;
  } cases[] = {
      {Reader::ext, "// note\nx", "", 7},
      {Reader::counted, "// note\nx", "", 8},
      {Reader::counted, "/* c */\nx", "", 8},
      // A line passed inside a block comment is not seen by the counted reader.
      {Reader::counted, "/* a\nb */ x", "x", 11},
  };
  for (const Case& c : cases) {
    const Ptr position = position_over(c.text);
    EXPECT_EQ(read(c.reader, position, 0), c.token) << c.text;
    EXPECT_EQ(offset(position), c.offset) << c.text;
  }
}

TEST_F(Tokenizer, LongWordsAndQuotes) {
  for (Reader reader : {Reader::ext, Reader::counted}) {
    const std::string longest(1023, 'w');
    EXPECT_EQ(all_tokens(reader, longest + " next"), (Tokens{longest, "next"}));

    // A word that fills the buffer comes back empty, and all of it is read.
    const Ptr position = position_over(std::string(1024, 'w') + " next");
    EXPECT_EQ(read(reader, position, 1), "");
    EXPECT_EQ(offset(position), 1024);
    EXPECT_EQ(read(reader, position, 1), "next");
    const Ptr longer = position_over(std::string(3000, 'w') + " next");
    EXPECT_EQ(read(reader, longer, 1), "");
    EXPECT_EQ(offset(longer), 3000);

    // A quoted string keeps its first 1,023 characters.
    const Ptr quoted = position_over("\"" + std::string(1500, 'q') + "\" after");
    EXPECT_EQ(read(reader, quoted, 1), std::string(1023, 'q'));
    EXPECT_EQ(offset(quoted), 1502);
    EXPECT_EQ(m.u8(kTokenBuffer + 1023), 0);
  }
}

TEST_F(Tokenizer, AnUnterminatedQuoteStopsAtTheEndOfTheText) {
  for (Reader reader : {Reader::ext, Reader::counted}) {
    const Ptr position = position_over("\"abc");
    EXPECT_EQ(read(reader, position, 1), "abc");
    EXPECT_EQ(offset(position), 4) << "the position went past the terminator";
    EXPECT_EQ(read(reader, position, 1), "");
    EXPECT_EQ(offset(position), -1);
  }
  // An escaped quote at the very end.
  const Ptr position = position_over("\"ab\\");
  EXPECT_EQ(read(Reader::ext, position, 1), "ab\\");
  EXPECT_EQ(offset(position), 4);
}

TEST_F(Tokenizer, ANullPositionStaysNull) {
  const Ptr position = pointer_to(0);
  EXPECT_EQ(invoke(text_read_token_ext, position, 1), empty_token());
  EXPECT_EQ(invoke(text_read_token_counted, position, 1), kTokenBuffer);
  invoke(text_skip_rest_of_line, position);
  EXPECT_EQ(m.u32(position), 0u);
}

TEST_F(Tokenizer, ReadTokenAllowsLineBreaks) {
  const Ptr position = position_over("\n\n  word");
  EXPECT_EQ(text_at(invoke(text_read_token, position)), "word");
}

TEST_F(Tokenizer, SkippingBlanksOnlyEverSetsTheFlag) {
  const Ptr flag = scratch(4);
  m.set_i32(flag, 0);
  const Ptr s = text(" \t\x80x");
  EXPECT_EQ(invoke(text_skip_blanks, s, flag), s + 3);
  EXPECT_EQ(m.i32(flag), 0);
  const Ptr t = text(" \n y");
  EXPECT_EQ(invoke(text_skip_blanks, t, flag), t + 3);
  EXPECT_EQ(m.i32(flag), 1);
  EXPECT_EQ(invoke(text_skip_blanks, text(" \t "), flag), 0u);
  EXPECT_EQ(m.i32(flag), 1);
}

TEST_F(Tokenizer, SkippingTheRestOfALine) {
  struct Case {
    const char* text;
    i64 offset;
  } cases[] = {{"abc\ndef", 4}, {"abc", 3}, {"\n", 1}, {"", 0}};
  for (const Case& c : cases) {
    const Ptr position = position_over(c.text);
    invoke(text_skip_rest_of_line, position);
    EXPECT_EQ(offset(position), c.offset) << c.text;
  }
}

TEST_F(Tokenizer, SkippingABracedSection) {
  struct Case {
    const char* text;
    i64 offset;  // -1: the text ran out
    const char* next;
  } cases[] = {
      {"{ a { b } c } d", 13, "d"},
      {"{a{b}c}d", 7, "d"},
      {"word rest", 4, "rest"},     // no brace: one token is skipped
      {"} a { b", 5, "b"},          // back at zero
      {"} a b", -1, ""},            // below zero until the end
      {"{ never closed", -1, ""},
  };
  for (const Case& c : cases) {
    const Ptr position = position_over(c.text);
    invoke(text_skip_braced_section, position);
    EXPECT_EQ(offset(position), c.offset) << c.text;
    if (c.offset >= 0) EXPECT_EQ(read(Reader::ext, position, 1), c.next) << c.text;
  }
}

}  // namespace
}  // namespace engine::utility_testing
