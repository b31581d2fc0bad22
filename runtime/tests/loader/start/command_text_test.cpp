#include <gtest/gtest.h>

#include "loader/start/program_start.h"

using loader::LaunchOptions;

namespace {

constexpr std::string_view kCommandLine =
    "zyra2.exe +set r_mode -1 +set r_customwidth {desktop-width} +set r_customheight {desktop-height} "
    "+set com_maxfps 0 +set in_mouse -1 +set in_joystick 1 +exec zyra2-native-pad.cfg";
constexpr std::string_view kResolution[] = {"Screen",      "1280 x 720",  "1600 x 900",  "1920 x 1080",
                                            "2560 x 1440", "3840 x 2160", "1024 x 768",  "1280 x 960",
                                            "1600 x 1200", "-640 x 480",  "wide x tall", "800x600",
                                            " +800 x 600 ", "3000000000 x 5", "1280 x"};
constexpr std::string_view kHud[] = {"Original", "75%"};
constexpr loader::PatchOption kPatchOptions[] = {
    {"hud_size", "HUD size", kHud, 0, 0, 1},
    {"resolution", "Resolution", kResolution, 0, 0, 0},
};

loader::GameTable zyrander() {
  loader::GameTable game;
  game.command_line = kCommandLine;
  game.patch_options = kPatchOptions;
  return game;
}

LaunchOptions with_resolution(std::uint64_t choice) {
  LaunchOptions o;
  o.choice_indexes = {0, choice};
  return o;
}

std::string expected(int width, int height) {
  return "zyra2.exe +set r_mode -1 +set r_customwidth " + std::to_string(width) + " +set r_customheight " +
         std::to_string(height) + " +set com_maxfps 0 +set in_mouse -1 +set in_joystick 1 +exec zyra2-native-pad.cfg";
}

}  // namespace

TEST(CommandText, DesktopSizeResolutionOrTheDefault) {
  const loader::GameTable game = zyrander();
  int asked = 0;
  auto desktop = [&]() -> std::optional<host::DesktopSize> {
    ++asked;
    return host::DesktopSize{2560, 1440};
  };
  auto unknown = []() -> std::optional<host::DesktopSize> { return std::nullopt; };
  const std::vector<std::string> none;

  EXPECT_EQ(loader::guest_command_text(game, with_resolution(0), none, desktop), expected(2560, 1440));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(loader::guest_command_text(game, with_resolution(1), none, desktop), expected(1280, 720));
  EXPECT_EQ(asked, 1) << "a chosen resolution needs no desktop";
  EXPECT_EQ(loader::guest_command_text(game, with_resolution(0), none, unknown), expected(1920, 1080));
  EXPECT_EQ(loader::guest_command_text(game, with_resolution(8), none, unknown), expected(1600, 1200));
}

TEST(CommandText, GameArgumentsComeLastAndUnreplaced) {
  const loader::GameTable game = zyrander();
  const std::vector<std::string> args = {"+set", "sv_cheats", "1", "{desktop-width}"};
  EXPECT_EQ(loader::guest_command_text(game, with_resolution(1), args, {}),
            expected(1280, 720) + " +set sv_cheats 1 {desktop-width}");
}

TEST(CommandText, GameArgumentsWithBlanksStayOneWordForTheGame) {
  const loader::GameTable game = zyrander();
  const std::pair<std::string, std::string> cases[] = {
      {"Big Bob", "\"Big Bob\""},
      {"tab\there", "\"tab\there\""},
      {"", "\"\""},                                       // an empty value is still a word
      {"plain", "plain"},
      {"C:\\Games\\", "C:\\Games\\"},                 // backslashes mean nothing to the game
      {"say \"hi there\"", "say \"hi there\""},           // quoted by the player already
      {"\"Big Bob\"", "\"Big Bob\""},
  };
  for (const auto& [argument, word] : cases) {
    const std::vector<std::string> args = {"+set", "name", argument};
    EXPECT_EQ(loader::guest_command_text(game, with_resolution(1), args, {}),
              expected(1280, 720) + " +set name " + word)
        << argument;
  }
}

TEST(CommandText, ResolutionChoicesThatGiveNoSize) {
  const loader::GameTable game = zyrander();
  const std::pair<std::uint64_t, std::optional<std::pair<int, int>>> cases[] = {
      {0, std::nullopt},          {3, std::pair{1920, 1080}}, {9, std::nullopt},  // no negative sizes
      {10, std::nullopt},         {11, std::pair{800, 600}},  {12, std::pair{800, 600}},
      {13, std::nullopt},         {14, std::nullopt},         {15, std::nullopt},  // past the choices
  };
  for (const auto& [choice, size] : cases) {
    const auto found = loader::custom_resolution(game, std::vector<std::uint64_t>{0, choice});
    ASSERT_EQ(found.has_value(), size.has_value()) << choice;
    if (found) {
      EXPECT_EQ((std::pair{found->width, found->height}), *size) << choice;
    }
  }
  // Fewer indexes than options, and a table without the option.
  EXPECT_EQ(loader::custom_resolution(game, std::vector<std::uint64_t>{0}), std::nullopt);
  EXPECT_EQ(loader::custom_resolution(loader::GameTable{}, std::vector<std::uint64_t>{1, 1}), std::nullopt);
}

TEST(CommandText, RendererAndLanguageWordsAreReplacedByTheChosenOnes) {
  static constexpr loader::NamedChoice kRenderers[] = {{"+gl", "Graphics card"}, {"+soft", "Software"}};
  static constexpr loader::NamedChoice kLanguages[] = {{"+en", "English"}, {"+de", "Deutsch"}};
  loader::GameTable game;
  game.command_line = "  game.exe\t+GL +x  +en +SOFT ";
  game.renderers = kRenderers;
  game.languages = kLanguages;
  LaunchOptions o;
  o.renderer = 1;
  o.language = 1;
  EXPECT_EQ(loader::guest_command_text(game, o, {}, {}), "game.exe +x +soft +de");
  o.renderer = 7;  // names no entry: no word
  EXPECT_EQ(loader::guest_command_text(game, o, {}, {}), "game.exe +x +de");
}
