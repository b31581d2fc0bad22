#include "host/script/script_numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ScriptNumbers, WholeNumbersReadAsZeroWhenInvalid) {
  const struct {
    std::string_view text;
    std::uint32_t decimal, hex;
    std::uint8_t button;
  } cases[] = {
      {"0", 0, 0, 0},
      {"17", 17, 0x17, 17},
      {"+17", 17, 0x17, 17},
      {"", 0, 0, 0},
      {"+", 0, 0, 0},
      {"-1", 0, 0, 0},
      {"++1", 0, 0, 0},
      {" 1", 0, 0, 0},
      {"1 ", 0, 0, 0},
      {"255", 255, 0x255, 255},
      {"256", 256, 0x256, 0},
      {"4294967295", 4294967295u, 0, 0},
      {"4294967296", 0, 0, 0},
      {"00000000000000000000042", 42, 0x42, 42},
      {"ffffffff", 0, 0xFFFFFFFFu, 0},
      {"FfFf", 0, 0xFFFF, 0},
      {"100000000", 100000000, 0, 0},
      {"0x10", 0, 0, 0},
      {"1e3", 0, 0x1E3, 0},
      {"g", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::decimal_number(c.text), c.decimal) << c.text;
    EXPECT_EQ(host::hex_number(c.text), c.hex) << c.text;
    EXPECT_EQ(host::button_number(c.text), c.button) << c.text;
  }
}

TEST(ScriptNumbers, RealsTakeDecimalNotationInfinityAndNan) {
  const struct {
    std::string_view text;
    std::optional<double> value;
  } cases[] = {
      {"1", 1.0},          {"-2.5", -2.5},       {"+.5", 0.5},       {"5.", 5.0},        {"1e3", 1000.0},
      {"1E-2", 0.01},      {"2e+1", 20.0},       {"inf", INFINITY},  {"-Infinity", -INFINITY},
      {"1e400", INFINITY}, {"1e-400", 0.0},      {"0.0000000000000000000000000000001e-400", 0.0},
      {"", std::nullopt},  {".", std::nullopt},  {"e5", std::nullopt}, {"1e", std::nullopt},
      {"0x10", std::nullopt}, {"1.2.3", std::nullopt}, {"--1", std::nullopt}, {"+-1", std::nullopt},
      {" 1", std::nullopt}, {"infinit", std::nullopt}, {"nan(1)", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::real_number(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(*host::real_number("NaN")));
  EXPECT_TRUE(std::isnan(*host::real_number("-nan")));
  EXPECT_EQ(host::real_number32("0.1"), 0.1f) << "rounded once, to a float";
  EXPECT_EQ(host::real_number32("1e39"), INFINITY);
}

TEST(ScriptNumbers, PairsSplitAtTheFirstComma) {
  using Pair = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(host::split_pair("1,2"), (Pair{"1", "2"}));
  EXPECT_EQ(host::split_pair("1,2,3"), (Pair{"1", "2,3"}));
  EXPECT_EQ(host::split_pair("1"), (Pair{"1", "0"}));
  EXPECT_EQ(host::split_pair(",x"), (Pair{"", "x"}));
}

TEST(ScriptNumbers, ThresholdsPrintShortest) {
  EXPECT_EQ(host::shortest_decimal(20.0), "20");
  EXPECT_EQ(host::shortest_decimal(12.5), "12.5");
  EXPECT_EQ(host::shortest_decimal(0.1), "0.1");
  EXPECT_EQ(host::shortest_decimal(-0.0), "-0");
}

}  // namespace
