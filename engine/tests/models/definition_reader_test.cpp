// The definition text reader over texts and files of the test's making.
#include <cstring>

#include "engine/memory/tagged_memory.h"
#include "engine/models/definition_reader.h"
#include "model_fixture.h"

namespace engine::testing {
namespace {

using R = DefinitionReader;

constexpr Address kAtEnd = 0x4e0cdc;

class Reader : public ModelFixture {
 protected:
  Reader() {
    plant_text(kTextEmpty, "");
    plant_text(0x4ef804, "%c%s %s %s");
    plant_text(0x4ef7fc, "define");
    plant_text(0x4ef7f4, "include");
    const std::pair<Address, const char*> messages[] = {
        {kAtEnd, "end %s"},           {0x4e0d10, "break %d %s"},       {0x4e0d34, "long %d %s"},
        {0x4e0e10, "no quote %d %s"}, {0x4e0dd8, "quote break %d %s"}, {0x4e0d84, "quote end %d %s"},
        {0x4e0d5c, "long quote %d %s"}, {0x4ef7d4, "macros %d %s"},    {0x4ef810, "unreadable %s"},
    };
    for (const auto& [at, format] : messages) plant_message(at, format);
    // Escape switches: n, apostrophe, double quote and backslash select
    // their cases; every other letter is stored as it is.
    for (Address table : {0x453060u, 0x453294u}) {
      for (u32 c = 0x22; c <= 0x72; ++c) m.set_u8(table + c - 0x22, 4);
      m.set_u8(table + 'n' - 0x22, 0);
      m.set_u8(table + '\'' - 0x22, 1);
      m.set_u8(table + '"' - 0x22, 2);
      m.set_u8(table + '\\' - 0x22, 3);
    }
    reader = scratch(R::size);
    invoke(reader_construct, reader);
  }

  void load(const std::string& text, const std::string& name = "test.def") {
    const Ptr at = scratch(u32(text.size()) + 1);
    std::memcpy(m.ptr(at), text.data(), text.size());
    m.set_u8(at + u32(text.size()), 'Z');  // past the end: never read
    invoke(reader_load_text, reader, at, i32(text.size()), guest_text(name));
  }
  std::string token(i32 allow = 1) { return text_at(invoke(reader_get_token, reader, allow)); }
  std::string quoted(i32 allow = 1) { return text_at(invoke(reader_get_quoted_token, reader, allow)); }
  // Every token up to the end, line breaks allowed.
  std::vector<std::string> all_tokens() {
    std::vector<std::string> out;
    for (int i = 0; i < 100 && invoke(reader_token_available, reader, 1) != 0; ++i) out.push_back(token());
    return out;
  }
  i32 line() { return invoke(reader_line_number, reader); }
  Ptr position() const { return get(m, reader, R::position); }

  Ptr reader = 0;
};

using Tokens = std::vector<std::string>;

TEST_F(Reader, TokensCommentsAndQuotes) {
  const struct {
    const char* text;
    Tokens tokens;
  } cases[] = {
      {"abc;def", {"abc"}},
      {"one two\n  three", {"one", "two", "three"}},
      {"a # note\n; whole line\n// slashes\nb", {"a", "b"}},
      {"a/b c//d", {"a/b", "c"}},
      {"\"two words\" next", {"two words", "next"}},
      {"\"\" x", {"", "x"}},
      {"a\\nb a\\\"b \\$X$", {"a\nb", "a\"b", "$X$"}},
      {"\"q\\'t\\\\\"", {"q't\\"}},
      {"\xa0x\x80y", {"x", "y"}},
      {"a /* block */ b", {"a"}},
      {"a /* block *\\ rest\nb", {"a", "b"}},
  };
  for (const auto& c : cases) {
    load(c.text);
    EXPECT_EQ(all_tokens(), c.tokens) << c.text;
  }
}

TEST_F(Reader, ABlockCommentEndsOnlyAtAsteriskBackslash) {
  load("x /* a */ b\nc");
  EXPECT_EQ(token(), "x");
  EXPECT_EQ(invoke(reader_token_available, reader, 1), 0) << "asterisk-slash does not end it";
  load("/* a *\\b c");
  EXPECT_EQ(token(), "*b") << "nothing skipped after the comment: its end pair begins the token, an escape";
}

TEST_F(Reader, LineBreaks) {
  load("a\nb");
  EXPECT_EQ(token(0), "a");
  EXPECT_EQ(invoke(reader_token_available, reader, 0), 0);
  EXPECT_EQ(m.u8(position()), '\n');
  EXPECT_EQ(line(), 1);
  EXPECT_EQ(invoke(reader_token_available, reader, 1), 1);
  EXPECT_EQ(line(), 2);
  EXPECT_EQ(token(0), "b");

  load("a\n b");
  token(0);
  forget_texts();
  EXPECT_EQ(token(0), "") << "a line feed stops the blank skipping";
  EXPECT_EQ(fs.developer_texts, Tokens{"break 1 test.def"});
}

TEST_F(Reader, TheEndOfTheText) {
  load("only");
  EXPECT_EQ(token(), "only");
  forget_texts();
  EXPECT_EQ(invoke(reader_get_token, reader, 1), kTextEmpty);
  EXPECT_EQ(get(m, reader, R::end_reached), 1);
  EXPECT_EQ(fs.developer_texts, Tokens{"end test.def"});
  EXPECT_EQ(invoke(reader_at_end, reader), 1);
}

TEST_F(Reader, Macros) {
  load("$define X 12\n$define x 99\n$X$ a$X$b a$X a$$b $Y$ a$X$b$c");
  EXPECT_EQ(all_tokens(), (Tokens{"12", "a12b", "a12", "a$b", "$Y$", "a$X$b$c"}))
      << "a redefinition keeps the first value; the last dollar sign ends the name";
  EXPECT_EQ(get(m, reader, R::macro_count), 1);

  std::string many;
  for (int i = 0; i < 49; ++i) many += "$define m" + std::to_string(i) + " v\n";
  load(many + "$m48$ $m47$");
  EXPECT_EQ(all_tokens(), (Tokens{"$m48$", "v"}));
  EXPECT_EQ(texts_beginning("macros"), Tokens{"macros 36 test.def"});
}

TEST_F(Reader, AnEscapedNulByteEndsATokenBeforeItsMacroMarks) {
  load("$define X 12\n" + std::string("a$\\\0$X$ b\\\0$X$ c$X\\\0$", 21) + " $X$");
  EXPECT_EQ(all_tokens(), (Tokens{"a$", "b", "c12", "12"}));
}

TEST_F(Reader, AnExpansionIsCutToTheTokenBuffer) {
  const std::string value(200, 'v');
  load("$define L " + value + "\n" + std::string(100, 'p') + "$L$" + std::string(100, 'r'));
  const std::string t = token();
  EXPECT_EQ(t, (std::string(100, 'p') + value + std::string(100, 'r')).substr(0, 255));
}

TEST_F(Reader, QuotedTokenFaults) {
  load("\"cut\nrest");
  EXPECT_EQ(token(), "cut");
  EXPECT_EQ(texts_beginning("quote break"), Tokens{"quote break 1 test.def"});
  load("\"open to the end");
  EXPECT_EQ(token(), "open to the end");
  EXPECT_EQ(texts_beginning("quote end"), Tokens{"quote end 1 test.def"});
  load("plain");
  forget_texts();
  token();
  load("plain");
  EXPECT_EQ(quoted(), "");
  EXPECT_EQ(texts_beginning("no quote"), Tokens{"no quote 1 test.def"});
  load("\"" + std::string(300, 'q') + "\"");
  EXPECT_EQ(token(), std::string(255, 'q'));
  EXPECT_EQ(texts_beginning("long quote"), Tokens{"long quote 1 test.def"});
}

TEST_F(Reader, ALongTokenIsCutAndTheRestFollows) {
  load(std::string(255, 'a') + "bcd");
  EXPECT_EQ(token(), std::string(255, 'a'));
  EXPECT_EQ(texts_beginning("long"), Tokens{"long 1 test.def"});
  EXPECT_EQ(token(), "bcd");
}

TEST_F(Reader, UngetHandsBackTheSameToken) {
  load("first second");
  EXPECT_EQ(token(), "first");
  invoke(reader_unget_token, reader);
  EXPECT_EQ(invoke(reader_token_available, reader, 0), 1);
  EXPECT_EQ(token(), "first");
  EXPECT_EQ(token(), "second");
}

TEST_F(Reader, NumbersGoThroughTheRuntime) {
  load("42 -7x 2.5");
  EXPECT_EQ(invoke(reader_get_integer, reader, 1), 42);
  EXPECT_EQ(invoke(reader_get_integer, reader, 1), -7);
  EXPECT_EQ(invoke(reader_get_float, reader, 1), 2.5);
}

TEST_F(Reader, IncludedFilesAreReadFirstAndShareMacros) {
  fs.files["inner.def"] = "$define TOP top\n$include deepest.def\ni1 $OUT$\n$define IN inside\ni2 $TOP$";
  fs.files["deepest.def"] = "d1";
  load("$define OUT outside\n$include inner.def\nafter $IN$ $TOP$");
  EXPECT_EQ(all_tokens(), (Tokens{"d1", "i1", "outside", "i2", "top", "after", "inside", "$TOP$"}))
      << "directives at the top of an included file run before it knows its includer";
  EXPECT_EQ(get(m, reader, R::include_child), 0u) << "closed when it ran dry";
}

TEST_F(Reader, ClosingFreesEveryNestedReader) {
  fs.files["inner.def"] = "$include deepest.def\ni1";
  fs.files["deepest.def"] = "d1 d2";
  const u32 live_before = u32(services.live.size());
  load("$include inner.def\nafter");
  EXPECT_EQ(token(), "d1");
  const Ptr child = get(m, reader, R::include_child);
  ASSERT_NE(child, 0u);
  EXPECT_NE(get(m, child, R::include_child), 0u);
  EXPECT_EQ(get(m, child, R::parent), reader);
  invoke(reader_close, reader);
  EXPECT_EQ(get(m, reader, R::include_child), 0u);
  EXPECT_EQ(services.live.size(), live_before) << "both children and their texts released";
}

TEST_F(Reader, AFileThatIncludesItselfStopsNesting) {
  fs.files["self.def"] = "$include self.def\nx";
  EXPECT_EQ(invoke(reader_load_file, reader, guest_text("self.def"), 0), 1);
  const Tokens tokens = all_tokens();
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.back(), "x");
  EXPECT_EQ(texts_beginning("Included files nest too deeply").size(), 1u);
  invoke(reader_close, reader);
}

// An include after the first token of a file runs once the directive that
// opened the file has returned: the depth still counts every includer.
TEST_F(Reader, IncludesAfterAFilesFirstTokenStillStopNesting) {
  fs.files["self.def"] = "x\n$include self.def\ny";
  EXPECT_EQ(invoke(reader_load_file, reader, guest_text("self.def"), 0), 1);
  const Tokens tokens = all_tokens();
  EXPECT_EQ(tokens.size(), 2u * 17) << "the file and its 16 nested copies, two tokens each";
  EXPECT_EQ(texts_beginning("Included files nest too deeply").size(), 1u);
  invoke(reader_close, reader);
}

TEST_F(Reader, AnUnreadableIncludeYieldsAnEmptyTokenThenCloses) {
  load("$include gone.def\nnext");
  EXPECT_EQ(token(), "");
  EXPECT_EQ(texts_beginning("unreadable"), Tokens{"unreadable gone.def"});
  EXPECT_EQ(token(), "next");
}

TEST_F(Reader, LoadingFiles) {
  EXPECT_EQ(invoke(reader_load_file, reader, guest_text("missing"), 0), 0);
  EXPECT_EQ(invoke(reader_load_file, reader, guest_text("missing"), 1), 0);
  EXPECT_EQ(texts_beginning("unreadable"), Tokens{"unreadable missing"}) << "quiet loads say nothing";
  fs.files["empty"] = "";
  EXPECT_EQ(invoke(reader_load_file, reader, guest_text("empty"), 0), 1);
  EXPECT_EQ(invoke(reader_token_available, reader, 1), 0);
  EXPECT_EQ(invoke(reader_get_token, reader, 1), kTextEmpty);
  fs.files["one"] = "word";
  EXPECT_EQ(invoke(reader_load_file, reader, guest_text("one"), 0), 1);
  EXPECT_EQ(get(m, reader, R::owns_text), 1);
  EXPECT_EQ(token(), "word");
  invoke(reader_close, reader);
  EXPECT_EQ(get(m, reader, R::text), 0u);
  EXPECT_EQ(tagged_blocks(kTagGeneral), 0) << "the owned copy and the loaded file are released";
}

}  // namespace
}  // namespace engine::testing
