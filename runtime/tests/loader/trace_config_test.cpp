#include <gtest/gtest.h>

#include "loader/trace_config.h"

namespace {

using Steps = std::deque<std::string>;
using Names = std::unordered_map<cpu::GuestAddress, std::string>;

std::vector<pe::LoadedModule> modules() {
  std::vector<pe::LoadedModule> list(2);
  list[0].name = "zyra2.exe";
  list[0].image.exports = {{"main_export", 0x401000, 1}};
  list[1].name = "ziruz86.dll";
  list[1].image.exports = {
      {"GetGameAPI", 0x11001000, 1},
      {std::nullopt, 0x11001010, 2},
      {"first_name", 0x11001020, 3},
      {"second_name", 0x11001020, 4},  // same address: the later name stays
  };
  return list;
}

}  // namespace

TEST(TraceSettings, FromRecompTrace) {
  struct Case {
    std::optional<std::string> value;
    bool on;
    std::optional<std::string> filter;
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {"1", true, std::nullopt},
      {"Reg", true, "Reg"},
      {"", true, ""},                     // an empty filter lets everything through
      {"Get\xff", true, std::nullopt},    // not UTF-8: no filter
      {"\xed\xa0\x80", true, std::nullopt},  // an encoded surrogate is no text either
      {"Zyr\xc3\xa9", true, "Zyr\xc3\xa9"},
  };
  for (const Case& c : cases) {
    const loader::TraceSettings s = loader::trace_settings(c.value);
    EXPECT_EQ(s.trace_imports, c.on) << c.value.value_or("(unset)");
    EXPECT_EQ(s.import_filter, c.filter) << c.value.value_or("(unset)");
  }
}

TEST(TraceSettings, WatchAddressText) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"4C1B70", 0x4C1B70},
      {"+4c1b70", 0x4C1B70},
      {"00000000004c1b70", 0x4C1B70},  // leading zeros are not significant
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"100000000", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"0x4c1b70", std::nullopt},
      {"++1", std::nullopt},
      {"4c1b70 ", std::nullopt},
      {"4g", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(loader::parse_watch_address(c.text), c.address) << c.text;
}

TEST(ScriptHead, ErrorsThenWatchAreTakenOff) {
  cpu::MachineState m;
  Steps steps{"errors:4C1B70", "watch:ZiruZ86.DLL", "shot:title"};
  loader::consume_script_head(m, steps, modules());
  EXPECT_EQ(steps, Steps{"shot:title"});
  EXPECT_TRUE(m.trace_functions);
  EXPECT_EQ(m.watch_mode, 1u);
  EXPECT_EQ(m.watch_address, 0x4C1B70u);
  EXPECT_EQ(m.watch_names, (Names{{0x11001000, "GetGameAPI"}, {0x11001010, ""}, {0x11001020, "second_name"}}));
}

TEST(ScriptHead, MalformedAddressStillSwitchesTheTraceOn) {
  cpu::MachineState m;
  Steps steps{"errors:xyz", "errors:401000"};
  loader::consume_script_head(m, steps, modules());
  EXPECT_EQ(steps, Steps{"errors:401000"});
  EXPECT_TRUE(m.trace_functions);
  EXPECT_EQ(m.watch_mode, 0u);
  EXPECT_TRUE(m.watch_names.empty());
}

TEST(ScriptHead, OnlyAtTheHeadAndInThatOrder) {
  struct Case {
    Steps steps;
    Steps left;
    bool trace;
    std::size_t watched;
  } cases[] = {
      {{"watch:zyra2.exe", "errors:401000"}, {"errors:401000"}, false, 1},
      {{"shot:a", "errors:401000", "watch:zyra2.exe"}, {"shot:a", "errors:401000", "watch:zyra2.exe"}, false, 0},
      {{"watch:nothing.dll"}, {}, false, 0},
      {{"errors:", "watch:"}, {}, true, 0},
      {{}, {}, false, 0},
  };
  for (Case& c : cases) {
    cpu::MachineState m;
    loader::consume_script_head(m, c.steps, modules());
    EXPECT_EQ(c.steps, c.left);
    EXPECT_EQ(m.trace_functions, c.trace);
    EXPECT_EQ(m.watch_mode, 0u);
    EXPECT_EQ(m.watch_names.size(), c.watched);
  }
}
