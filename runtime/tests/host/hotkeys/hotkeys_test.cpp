#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/hotkeys/hotkeys.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

namespace host {
namespace {

constexpr std::uint32_t kF8 = 0x40000041, kF10 = 0x40000043, kF11 = 0x40000044;
constexpr HotkeyValues kDefaults = {kF10, kF11, kF8};

class Hotkeys : public ::testing::Test {
 protected:
  void SetUp() override { set_hotkeys(kDefaults); }
};

TEST_F(Hotkeys, SettingsLinesBindTheirHotkey) {
  struct Case {
    const char* key;
    const char* value;
    HotkeyValues expected;
  };
  const Case cases[] = {
      {"hotkey.fullscreen", " f11 ", kDefaults},
      {"hotkey.stats", "pad:start", {0x80000006, kF11, kF8}},
      {"hotkey.stats", "pad:d-pad UP", {0x8000000B, kF11, kF8}},
      {"hotkey.hud_size", "F13", kDefaults},
      {"hotkey.hud_size", "F0", kDefaults},
      {"hotkey.hud_size", "F+5", {kF10, kF11, 0x4000003E}},
      {"hotkey.hud_size", "f1", {kF10, kF11, 0x4000003A}},
      {"hotkey.stats", "none", {0, kF11, kF8}},
      {"hotkey.stats", "NONE", {0, kF11, kF8}},
      {"hotkey.stats", "  ", {0, kF11, kF8}},
      {"hotkey.stats", "Q", {'q', kF11, kF8}},
      {"hotkey.stats", "7", {'7', kF11, kF8}},
      {"hotkey.stats", "F", {'f', kF11, kF8}},
      {"hotkey.stats", "!", kDefaults},
      {"hotkey.stats", "qq", kDefaults},
      {"hotkey.stats", "0x4000004a", {0x4000004A, kF11, kF8}},
      {"hotkey.stats", "0x+4A", {0x4A, kF11, kF8}},
      {"hotkey.stats", "0x0", kDefaults},
      {"hotkey.stats", "0xfg", kDefaults},
      {"hotkey.stats", "0x100000000", kDefaults},
      {"hotkey.stats", "0X41", kDefaults},
      {"hotkey.stats", "pad:Select", kDefaults},
  };
  for (const Case& c : cases) {
    set_hotkeys(kDefaults);
    EXPECT_TRUE(parse_hotkey_setting(c.key, c.value)) << c.key << "=" << c.value;
    EXPECT_EQ(current_hotkeys(), c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(Hotkeys, OnlyHotkeyKeysAreTaken) {
  EXPECT_FALSE(parse_hotkey_setting("scale", "2"));
  EXPECT_FALSE(parse_hotkey_setting("Hotkey.stats", "F1"));
  EXPECT_TRUE(parse_hotkey_setting("hotkey.screenshot", "F1"));
  EXPECT_EQ(current_hotkeys(), kDefaults);
}

TEST_F(Hotkeys, ATakenKeySwapsWithTheOldBinding) {
  set_hotkey(kHotkeyStats, kF11);
  EXPECT_EQ(current_hotkeys(), (HotkeyValues{kF11, kF10, kF8}));
  // No binding is never taken from another.
  set_hotkey(kHotkeyHudSize, 0);
  set_hotkey(kHotkeyStats, 0);
  EXPECT_EQ(current_hotkeys(), (HotkeyValues{0, kF10, 0}));
  set_hotkey(3, 'x');  // no such binding
  EXPECT_EQ(current_hotkeys(), (HotkeyValues{0, kF10, 0}));
}

TEST_F(Hotkeys, SettingsFileLines) {
  EXPECT_EQ(join_hotkey_texts(current_hotkeys()), "hotkey.stats=F10\nhotkey.fullscreen=F11\nhotkey.hud_size=F8\n");
  parse_hotkey_setting("hotkey.stats", "pad:Start");
  EXPECT_EQ(join_hotkey_texts(current_hotkeys()),
            "hotkey.stats=pad:Start\nhotkey.fullscreen=F11\nhotkey.hud_size=F8\n");
  EXPECT_EQ(join_hotkey_texts({}), "");
  const std::vector<std::uint32_t> four = {0, 'q', '5', kF8};
  EXPECT_EQ(join_hotkey_texts(four), "hotkey.stats=none\nhotkey.fullscreen=Q\nhotkey.hud_size=5\n");
  const std::vector<std::uint32_t> two = {kF8, 0};
  EXPECT_EQ(join_hotkey_texts(kHotkeyDefinitions, two), "hotkey.stats=F8\nhotkey.fullscreen=none\n")
      << "three definitions, two values";
  EXPECT_EQ(join_hotkey_texts(std::span<const HotkeyDefinition>(), four), "");
}

TEST_F(Hotkeys, BindingAndDisplayTexts) {
  fake_sdl3::Control::load(FAKE_SDL3);  // SDL3 names the keys without a text of ours
  struct Case {
    std::uint32_t value;
    const char* binding;
    const char* display;
  };
  const Case cases[] = {
      {0, "none", "None"},
      {0x4000003A, "F1", "F1"},
      {0x40000045, "F12", "F12"},
      {0x80000000, "pad:A", "Pad A"},
      {0x80000014, "pad:Touchpad", "Pad Touchpad"},
      {0x80000015, "0x80000015", "0x80000015"},
      {'q', "Q", "Q"},
      {'Q', "0x51", "0x51"},  // only 'q' is the letter Q
      {'0', "0", "0"},
      {0x4000004A, "0x4000004a", "Home"},
      {0x4000004B, "0x4000004b", "0x4000004b"},  // SDL3 gives no name
      {'-', "0x2d", "0x2d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hotkey_binding_text(c.value), c.binding) << std::hex << c.value;
    EXPECT_EQ(hotkey_display_text(c.value), c.display) << std::hex << c.value;
  }
  // What is written reads back the same.
  for (const Case& c : cases) {
    set_hotkeys({1, 1, 1});
    parse_hotkey_setting("hotkey.stats", c.binding);
    EXPECT_EQ(current_hotkeys()[0], c.value) << c.binding;
  }
}

// Writes the values as the settings file's hotkey lines and reads the lines
// back into the bindings, as a save and the next start do.
HotkeyValues saved_and_loaded(const HotkeyValues& values) {
  const std::string text = join_hotkey_texts(values);
  set_hotkeys(kDefaults);  // what a fresh process starts from
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    EXPECT_TRUE(parse_hotkey_setting(line.substr(0, equals), line.substr(equals + 1))) << line;
  }
  return current_hotkeys();
}

TEST_F(Hotkeys, EveryValueSurvivesASaveAndALoad) {
  // Every value of the ranges where keys and buttons live, and values spread
  // over the rest of the 32 bits; each in turn in each binding.
  struct Range {
    std::uint64_t first, last, step;
  };
  const Range ranges[] = {
      {0, 0x2FFFF, 1},                     // characters, upper-case letters included
      {0x40000000, 0x400003FF, 1},         // keys without a character
      {0x80000000, 0x800003FF, 1},         // pad buttons and past them
      {0xFFFFFC00, 0xFFFFFFFF, 1},
      {0, 0xFFFFFFFF, 0x10001},
  };
  std::size_t checked = 0, failed = 0;
  for (const Range& range : ranges) {
    for (std::uint64_t v = range.first; v <= range.last; v += range.step) {
      const auto value = static_cast<std::uint32_t>(v);
      HotkeyValues values = {0, 0, 0};
      values[value % 3] = value;
      ++checked;
      if (saved_and_loaded(values) == values) continue;
      if (++failed <= 10)
        ADD_FAILURE() << std::hex << "0x" << value << ", written as \"" << hotkey_binding_text(value) << "\", is lost";
    }
  }
  EXPECT_EQ(failed, 0u) << "of " << checked;

  // Three bindings at once, keys another binding had by default included.
  const HotkeyValues triples[] = {
      kDefaults,
      {kF11, kF10, kF8},
      {'A', 'a', 'Z'},
      {0x80000006, 'q', 0x4000004A},
      {0, 0, 0},
      {0x7F, ' ', 0xFFFFFFFF},
  };
  for (const HotkeyValues& values : triples)
    EXPECT_EQ(saved_and_loaded(values), values) << join_hotkey_texts(values);
}

}  // namespace
}  // namespace host
