#include <gtest/gtest.h>

#include "host/script/script_state.h"

using Tokens = std::deque<std::string>;

// Steps are separated by any run of Unicode white space, line breaks included.
TEST(ParseScript, SplitsAtRunsOfWhiteSpace) {
  struct Case {
    std::optional<std::string> script;
    Tokens tokens;
  } cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {" \t\r\n ", {}},
      {"errors:4C1B70\nwatch:ziruz86.dll  key:a", {"errors:4C1B70", "watch:ziruz86.dll", "key:a"}},
      {"\n  wait:1\t\tshot:title\r\n", {"wait:1", "shot:title"}},
      {"a\xc2\xa0" "b\xe2\x80\x83" "c\xe3\x80\x80" "d\xc2\x85" "e", {"a", "b", "c", "d", "e"}},
      {"caf\xc3\xa9 \xe2\x80\x8b", {"caf\xc3\xa9", "\xe2\x80\x8b"}},  // a zero-width space is no white space
      {"key:a \xff key:b", {}},  // not UTF-8: an empty script
  };
  for (const Case& c : cases) {
    const host::ScriptState s = host::parse_script_text(c.script, std::nullopt);
    EXPECT_EQ(s.tokens, c.tokens) << c.script.value_or("(unset)");
    EXPECT_EQ(s.active, !c.tokens.empty()) << c.script.value_or("(unset)");
  }
}

TEST(ParseScript, OutputFolderDefaultsToTheCurrentOne) {
  EXPECT_EQ(host::parse_script_text(std::nullopt, std::nullopt).output_folder, ".");
  EXPECT_EQ(host::parse_script_text(std::nullopt, "shots").output_folder, "shots");
  EXPECT_EQ(host::parse_script_text(std::nullopt, "bad\xff").output_folder, ".");
}
