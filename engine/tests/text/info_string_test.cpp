#include <string>
#include <utility>
#include <vector>

#include "engine/text/info_string.h"
#include "engine/text/strings.h"
#include "shared/crt/strings.h"
#include "utility_fixture.h"

namespace engine::utility_testing {
namespace {

class InfoStrings : public UtilityFixture {
 protected:
  // An info string in a buffer of the full capacity and a guard after it.
  Ptr info(const std::string& s) {
    const Ptr at = scratch(kInfoStringLimit + 16);
    for (u32 i = 0; i < kInfoStringLimit + 16; ++i) m.set_u8(at + i, '#');
    crt::write_text(m, at, s, true);
    return at;
  }
  std::string get(Ptr s, const char* key) { return text_at(invoke(infostring_get, s, text(key))); }
  std::vector<std::pair<std::string, std::string>> walk(Ptr s) {
    const Ptr position = pointer_to(s);
    const Ptr key = scratch(1024), value = scratch(1024);
    std::vector<std::pair<std::string, std::string>> pairs;
    while (m.u8(m.u32(position)) != 0 && pairs.size() < 50) {
      invoke(infostring_next_pair, position, key, value);
      pairs.emplace_back(text_at(key), text_at(value));
    }
    return pairs;
  }
};

TEST_F(InfoStrings, GettingValuesByKey) {
  struct Case {
    const char* info;
    const char* key;
    const char* value;
  } cases[] = {
      {"\\name\\Player\\rate\\2500", "rate", "2500"},
      {"\\name\\Player\\rate\\2500", "name", "Player"},
      {"name\\Player\\rate\\2500", "name", "Player"},
      {"\\name\\Player\\rate\\2500", "Rate", ""},
      {"\\name\\Player\\rate\\2500", "nam", ""},
      {"\\a\\1\\b", "b", ""},          // a key without a value
      {"\\a\\1\\a\\2", "a", "1"},       // the first pair wins
      {"\\a\\\\b\\2", "a", ""},         // an empty value
      {"\\a\\\\b\\2", "b", "2"},
      {"", "a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(get(info(c.info), c.key), c.value) << c.info << " " << c.key;

  EXPECT_EQ(invoke(infostring_get, Ptr(0), text("a")), info_missing_value());
  EXPECT_EQ(invoke(infostring_get, info("\\a\\1"), Ptr(0)), info_missing_value());
}

TEST_F(InfoStrings, ValuesAlternateBetweenTwoBuffers) {
  const Ptr s = info("\\a\\1\\b\\2\\c\\3");
  const Ptr first = invoke(infostring_get, s, text("a"));
  const Ptr second = invoke(infostring_get, s, text("b"));
  EXPECT_NE(first, second);
  EXPECT_EQ(text_at(first), "1");
  EXPECT_EQ(text_at(second), "2");
  const Ptr third = invoke(infostring_get, s, text("c"));
  EXPECT_EQ(third, first);
  EXPECT_EQ(text_at(second), "2");
  for (Ptr p : {first, second}) EXPECT_TRUE(p == kInfoValueBuffers || p == kInfoValueBuffers + kInfoValueSize);
}

TEST_F(InfoStrings, OverLongPartsAreCutWithinTheValueBuffer) {
  const std::string long_value(700, 'v');
  const Ptr s = info("\\k\\" + long_value + "\\z\\1");
  const Ptr guard = kInfoValueBuffers + 2 * kInfoValueSize;
  m.set_u32(guard, 0x12345678u);
  EXPECT_EQ(get(s, "k"), std::string(kInfoValueSize - 1, 'v'));
  EXPECT_EQ(get(s, "k"), std::string(kInfoValueSize - 1, 'v'));
  EXPECT_EQ(get(s, "z"), "1");
  EXPECT_EQ(m.u32(guard), 0x12345678u);
}

TEST_F(InfoStrings, AnInfoStringOf1024CharactersEndsTheGame) {
  const std::string longest = "\\k\\" + std::string(1020, 'x');  // 1,023 characters
  EXPECT_EQ(get(info(longest), "k"), std::string(kInfoValueSize - 1, 'x'));
  const Ptr s = info(longest + "y");
  expect_error(1, info_too_long_message(), [&] { invoke(infostring_get, s, text("k")); });
  expect_error(1, info_too_long_message(), [&] { invoke(infostring_remove, s, text("k")); });
  expect_error(1, info_too_long_message(), [&] { invoke(infostring_set, s, text("k"), text("v")); });
}

TEST_F(InfoStrings, RemovingTakesOnlyTheFirstPairOfAKey) {
  struct Case {
    const char* info;
    const char* key;
    const char* after;
  } cases[] = {
      {"\\a\\1\\b\\2\\a\\3", "a", "\\b\\2\\a\\3"},
      {"\\a\\1\\b\\2", "b", "\\a\\1"},
      {"a\\1\\b\\2", "a", "\\b\\2"},
      {"\\a\\1\\b\\2", "c", "\\a\\1\\b\\2"},
      {"\\a\\1\\b", "b", "\\a\\1\\b"},  // a text ending inside a key ends the search
  };
  for (const Case& c : cases) {
    const Ptr s = info(c.info);
    invoke(infostring_remove, s, text(c.key));
    EXPECT_EQ(text_at(s), c.after) << c.info << " without " << c.key;
  }
  const Ptr s = info("\\a\\1");
  invoke(infostring_remove, s, text("a\\b"));
  EXPECT_EQ(text_at(s), "\\a\\1");
  EXPECT_EQ(prints_of(info_bad_key_message()).size(), 1u);
}

TEST_F(InfoStrings, SettingMovesThePairToTheEnd) {
  struct Case {
    const char* info;
    const char* key;
    const char* value;  // nullptr: a null value
    const char* after;
  } cases[] = {
      {"\\name\\Player\\rate\\2500", "name", "Alpha", "\\rate\\2500\\name\\Alpha"},
      {"", "a", "1", "\\a\\1"},
      {"\\a\\1\\b\\2", "a", "", "\\b\\2"},
      {"\\a\\1\\b\\2", "a", nullptr, "\\b\\2"},
      {"\\a\\1", "A", "2", "\\a\\1\\A\\2"},
  };
  for (const Case& c : cases) {
    const Ptr s = info(c.info);
    invoke(infostring_set, s, text(c.key), c.value ? text(c.value) : Ptr(0));
    EXPECT_EQ(text_at(s), c.after) << c.info << " " << c.key;
  }
  EXPECT_TRUE(core.prints.empty());
}

TEST_F(InfoStrings, RefusedCharactersLeaveTheStringAsItWas) {
  struct Case {
    const char* key;
    const char* value;
    Address message;
  } cases[] = {
      {"a\\", "1", info_backslash_message()},   {"a", "x\\y", info_backslash_message()},
      {"a;", "1", info_semicolon_message()},    {"a", "x;y", info_semicolon_message()},
      {"a\"", "1", info_quote_message()},       {"a", "x\"y", info_quote_message()},
      {"a;", "x\\y", info_backslash_message()},  // backslashes are checked first
      {"a\"", "x;y", info_semicolon_message()},  // then semicolons
  };
  for (const Case& c : cases) {
    core.prints.clear();
    const Ptr s = info("\\a\\old\\b\\2");
    invoke(infostring_set, s, text(c.key), text(c.value));
    EXPECT_EQ(text_at(s), "\\a\\old\\b\\2") << c.key << " = " << c.value;
    ASSERT_EQ(core.prints.size(), 1u);
    EXPECT_EQ(core.prints[0].format, c.message) << c.key << " = " << c.value;
  }
}

TEST_F(InfoStrings, APairThatNoLongerFitsRemovesTheOldOne) {
  const std::string filler = "\\f\\" + std::string(987, 'x');  // 990 characters
  const Ptr s = info("\\k\\old" + filler);
  ASSERT_EQ(crt::text_length(m, s), 996u);
  invoke(infostring_set, s, text("k"), text(std::string(21, 'n')));
  EXPECT_EQ(text_at(s), filler + "\\k\\" + std::string(21, 'n'));  // 1,014: fits

  const Ptr t = info("\\k\\old" + filler);
  invoke(infostring_set, t, text("k"), text(std::string(31, 'n')));  // 990 + 35 = 1,025
  EXPECT_EQ(text_at(t), filler);
  EXPECT_EQ(prints_of(info_exceeded_message()).size(), 1u);
  EXPECT_EQ(m.u8(t + kInfoStringLimit + 1), '#');

  // Exactly 1,023 characters is still accepted.
  const Ptr u = info(filler);
  invoke(infostring_set, u, text("k"), text(std::string(1023 - 990 - 3, 'n')));
  EXPECT_EQ(crt::text_length(m, u), 1023u);
  EXPECT_EQ(prints_of(info_exceeded_message()).size(), 1u);
}

TEST_F(InfoStrings, AnOverLongPairIsCutByTheBoundedFormatter) {
  // Cut to 1,023 characters, the pair still fits an empty string.
  const Ptr s = info("");
  invoke(infostring_set, s, text("k"), text(std::string(1100, 'v')));
  EXPECT_EQ(prints_of(bounded_format_cut_message()).size(), 1u);
  EXPECT_EQ(text_at(s), "\\k\\" + std::string(1020, 'v'));
  EXPECT_EQ(m.u8(s + kInfoStringLimit), '#');

  // Beside anything else it does not.
  const Ptr t = info("\\a\\1");
  invoke(infostring_set, t, text("k"), text(std::string(1100, 'v')));
  EXPECT_EQ(prints_of(info_exceeded_message()).size(), 1u);
  EXPECT_EQ(text_at(t), "\\a\\1");
}

TEST_F(InfoStrings, WalkingThePairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(walk(info("\\a\\1\\b")), (Pairs{{"a", "1"}, {"b", ""}}));
  EXPECT_EQ(walk(info("name\\x\\rate\\")), (Pairs{{"name", "x"}, {"rate", ""}}));
  EXPECT_EQ(walk(info("\\a\\\\b\\2")), (Pairs{{"a", ""}, {"b", "2"}}));
  EXPECT_EQ(walk(info("")), Pairs{});

  // The walk stops on the terminator.
  const Ptr s = info("\\a\\1");
  const Ptr position = pointer_to(s);
  const Ptr key = scratch(1024), value = scratch(1024);
  invoke(infostring_next_pair, position, key, value);
  EXPECT_EQ(m.u32(position), s + 4);
  invoke(infostring_next_pair, position, key, value);
  EXPECT_EQ(text_at(key), "");
  EXPECT_EQ(m.u32(position), s + 4);
}

}  // namespace
}  // namespace engine::utility_testing
