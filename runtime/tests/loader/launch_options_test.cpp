#include <gtest/gtest.h>

#include <map>

#include "loader/launch_options.h"

using loader::LaunchOptions;

namespace {

constexpr std::string_view kFieldOfView[] = {"90 degrees", "95 degrees", "100 degrees", "105 degrees",
                                             "Full height"};
constexpr std::string_view kHudSize[] = {"Original", "75%", "100%", "125%", "150%"};
constexpr std::string_view kLeftStick[] = {"Light push walks", "Original"};
constexpr std::string_view kResolution[] = {"Screen", "1280 x 720", "1600 x 900", "1920 x 1080"};

constexpr loader::PatchOption kPatchOptions[] = {
    {"hor_plus", "Field of view", kFieldOfView, 2, 0, 0},
    {"hud_size", "HUD size", kHudSize, 2, 0, 1},
    {"left_stick", "Left stick", kLeftStick, 0, 0, 0},
    {"resolution", "Resolution", kResolution, 0, 0, 0},
};
const loader::PatchOption& kHud = kPatchOptions[1];

constexpr loader::NamedChoice kRenderers[] = {{"+set r_gl default", "Graphics card"},
                                              {"+set r_gl soft", "Software"}};
constexpr loader::NamedChoice kLanguages[] = {{"+lang en", "English"}, {"+lang de", "Deutsch"}};
constexpr loader::GuestFlagEntry kFlags[] = {{"--nocd", 0x500000}, {"--developer", 0x500004}};

loader::GameTable table_with_lists() {
  loader::GameTable game;
  game.patch_options = kPatchOptions;
  game.renderers = kRenderers;
  game.languages = kLanguages;
  game.guest_flags = kFlags;
  return game;
}

LaunchOptions read(std::vector<std::string> args, std::optional<std::string> scale_variable = std::nullopt) {
  const loader::GameTable game = table_with_lists();
  const auto split = loader::split_arguments(args);
  return loader::read_launch_options(game, split.options, scale_variable, [] { return "discovered"; });
}

}  // namespace

TEST(LaunchOptions, SplitsOptionsFromTheGamesArgumentsAtTheFirstPlus) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> options, game;
  } cases[] = {
      {{}, {}, {}},
      {{"game", "+set", "r_mode", "5", "--fullscreen"}, {"game", "--fullscreen"}, {"+set", "r_mode", "5"}},
      {{"+set", "--scale=2", "x"}, {"--scale=2"}, {"+set", "x"}},
      // Before the first "+" everything is an option argument, bare or not.
      {{"-x", "folder", "", "+"}, {"-x", "folder", ""}, {"+"}},
      // After it, "-" and one-character arguments go to the game.
      {{"+exec", "a.cfg", "-", "--", "--window"}, {"--", "--window"}, {"+exec", "a.cfg", "-"}},
  };
  for (const Case& c : cases) {
    const auto split = loader::split_arguments(c.args);
    EXPECT_EQ(split.options, c.options);
    EXPECT_EQ(split.game, c.game);
  }
}

TEST(LaunchOptions, FolderArgumentOrDiscovery) {
  EXPECT_EQ(read({"game", "+set", "r_mode", "5", "--fullscreen"}).folder, "game");
  EXPECT_TRUE(read({"game", "--fullscreen"}).fullscreen);
  EXPECT_EQ(read({"--Scale=2", "--window"}).folder, "discovered") << "\"--\" arguments are never folders";
  EXPECT_EQ(read({"--play", "-"}).folder, "-") << "a short argument is a folder";
  EXPECT_EQ(read({"first", "second"}).folder, "first");
  EXPECT_EQ(read({"--play", "/games/Zyrander two"}).folder, "/games/Zyrander two");
}

TEST(LaunchOptions, ScaleIsTheFirstValidNumberThenTheVariableThenThree) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> variable;
    std::uint32_t scale;
  } cases[] = {
      {{"--scale=abc", "--scale=4"}, std::nullopt, 4},
      {{"--scale=0"}, std::nullopt, 1},
      {{"--scale=+9"}, std::nullopt, 6},
      {{"--scale=4294967295"}, std::nullopt, 6},
      {{"--scale=4294967296"}, "2", 2},  // overflow is no number
      {{"--scale=-1"}, std::nullopt, 3},
      {{"--scale= 4"}, std::nullopt, 3},
      {{"--scale=+"}, std::nullopt, 3},
      {{"--scale="}, std::nullopt, 3},
      {{"--Scale=2"}, std::nullopt, 3},  // prefix options are case-exact
      {{}, "2", 2},
      {{}, "x", 3},
      {{}, "", 3},
      {{"--scale=5"}, "2", 5},
      {{"--scale=zz"}, "+7", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.args, c.variable).scale, c.scale)
        << (c.args.empty() ? "" : c.args[0]) << " with " << c.variable.value_or("(unset)");
  }
}

TEST(LaunchOptions, AnisotropyFallsToTheLevelBelow) {
  const std::map<std::string, std::uint32_t> cases = {
      {"--anisotropy=0", 1},  {"--anisotropy=1", 1},    {"--anisotropy=3", 2},
      {"--anisotropy=4", 4},  {"--anisotropy=7", 4},    {"--anisotropy=8", 8},
      {"--anisotropy=15", 8}, {"--anisotropy=16", 16},  {"--anisotropy=1000", 16},
      {"--anisotropy=-1", 16}, {"--anisotropy=x", 16},  {"--Anisotropy=2", 16},
  };
  for (const auto& [arg, level] : cases) EXPECT_EQ(read({arg}).anisotropy, level) << arg;
  EXPECT_EQ(read({"--anisotropy=no", "--anisotropy=4", "--anisotropy=2"}).anisotropy, 4u);
  EXPECT_EQ(read({}).anisotropy, 16u);
}

TEST(LaunchOptions, WordOptionsMatchInAnyCaseAndOnlyWhole) {
  EXPECT_TRUE(read({"--FULLSCREEN"}).fullscreen);
  EXPECT_FALSE(read({"--fullscreen=1"}).fullscreen);
  EXPECT_FALSE(read({}).fullscreen);
  EXPECT_TRUE(read({"--Drawing=PROCESSOR"}).drawing_on_processor);
  EXPECT_FALSE(read({"--drawing=card"}).drawing_on_processor);
  EXPECT_EQ(read({"--NOCD"}).guest_flags, (std::vector<bool>{true, false}));
  EXPECT_EQ(read({"--developer", "--nocd"}).guest_flags, (std::vector<bool>{true, true}));
  EXPECT_EQ(read({"--nocd2"}).guest_flags, (std::vector<bool>{false, false}));
}

TEST(LaunchOptions, RendererAndLanguageByNameOrCommandWord) {
  EXPECT_EQ(read({"--renderer=software"}).renderer, 1u);
  EXPECT_EQ(read({"--renderer=+SET R_GL SOFT"}).renderer, 1u);
  EXPECT_EQ(read({"--renderer=unknown", "--renderer=Software", "--renderer=graphics card"}).renderer, 1u);
  EXPECT_EQ(read({"--renderer=unknown"}).renderer, 0u);
  EXPECT_EQ(read({"--language=deutsch"}).language, 1u);
  EXPECT_EQ(read({"--language=+lang de"}).language, 1u);
  EXPECT_EQ(read({"--language-disc=D:\\"}).language, 0u);

  // The empty lists of this game: always the first index.
  loader::GameTable game;
  const std::vector<std::string> args = {"--renderer=software", "--language=deutsch"};
  const LaunchOptions o = loader::read_launch_options(game, args, std::nullopt, [] { return ""; });
  EXPECT_EQ(o.renderer, 0u);
  EXPECT_EQ(o.language, 0u);
  EXPECT_TRUE(o.guest_flags.empty());
  EXPECT_TRUE(o.choice_indexes.empty());
}

TEST(LaunchOptions, TextOptionsTakeTheFirstArgument) {
  const LaunchOptions o = read({"--language-disc=", "--language-disc=E:\\", "--language-pack=deu",
                                "--language-pack=fra", "--add-patch=zyr2uk102.zip"});
  EXPECT_EQ(o.language_disc, "");
  EXPECT_EQ(o.language_pack, "deu");
  EXPECT_EQ(o.add_patch, "zyr2uk102.zip");
  const LaunchOptions none = read({});
  EXPECT_EQ(none.language_disc, "");
  EXPECT_EQ(none.language_pack, "");
  EXPECT_EQ(none.add_patch, "");
  EXPECT_FALSE(none.skip_launcher);
  EXPECT_FALSE(none.settings_override);
}

TEST(LaunchOptions, BareArguments) {
  const std::vector<std::string> given = {"--window", "D:\\Games\\demo", "-x", "--scale=2", "-", "--"};
  EXPECT_EQ(loader::bare_arguments(given), (std::vector<std::string>{"D:\\Games\\demo", "-x", "-"}));
  // A word that isn't text ends the list; the folder is then the first before it.
  const std::vector<std::string> broken = {"first", "bad\xFF", "after"};
  EXPECT_EQ(loader::bare_arguments(broken), (std::vector<std::string>{"first"}));
  const std::vector<std::string> broken_first = {"--play", "\xC3(", "later"};
  EXPECT_EQ(loader::folder_argument(broken_first), std::nullopt);
}

TEST(LaunchOptions, PatchChoicesDefaultInTableOrder) {
  EXPECT_EQ(read({}).choice_indexes, (std::vector<std::uint64_t>{2, 2, 0, 0}));
  EXPECT_EQ(read({"--mod=resolution:1280 x 720"}).choice_indexes, (std::vector<std::uint64_t>{2, 2, 0, 1}));
}

TEST(LaunchOptions, ResolveModChoicesGivesOnePerOptionInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::uint64_t> choices;
  } cases[] = {
      {{}, {2, 2, 0, 0}},
      {{"--renderer=soft", "--mod=unknown:1", "--mod-off=nothing"}, {2, 2, 0, 0}},
      {{"--mod-off=hud_size"}, {2, 0, 0, 0}},
      {{"--mod-on=left_stick", "--mod=hor_plus:Full height"}, {4, 2, 1, 0}},
      {{"--mod=resolution:9", "--mod-off=hor_plus"}, {0, 2, 0, 0}},  // out of range: default
  };
  for (const Case& c : cases)
    EXPECT_EQ(loader::resolve_mod_choices(kPatchOptions, c.args), c.choices) << (c.args.empty() ? "" : c.args[0]);
  EXPECT_TRUE(loader::resolve_mod_choices({}, std::vector<std::string>{"--mod-off=hud_size"}).empty());
}

TEST(LaunchOptions, ModChoiceFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::uint64_t> choice;
  } cases[] = {
      {{"--mod=HUD_SIZE: 125% "}, 3},
      {{"--mod=hud_size:4"}, 4},
      {{"--mod=hud_size:+1"}, 1},
      {{"--mod=hud_size:7"}, std::nullopt},
      {{"--mod=hud_size:7", "--mod-off=hud_size"}, 0},
      {{"--mod=hud_size:7", "--mod-on=hud_size"}, 1},
      {{"--mod-on=hud_size", "--mod-off=HUD_SIZE"}, 0},
      {{"--mod=hud_size:bad", "--mod=hud_size:75%"}, 1},
      {{"--mod=hud_size:75%", "--mod=hud_size:150%"}, 1},
      {{"--mod=hud_size"}, std::nullopt},  // no ":"
      {{"--mod=hud:1"}, std::nullopt},
      {{"--mod-off=hud_size2"}, std::nullopt},
      {{"--mod-off=hud_size "}, std::nullopt},
      {{"--MOD=hud_size:1"}, std::nullopt},  // the prefix is case-exact
      {{"--mod=hud_size:1:2"}, std::nullopt},
      {{"--mod=:1"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loader::mod_choice_from_command_line(kHud, c.args), c.choice)
        << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(LaunchOptions, ParseModChoiceAcceptsChoiceTextsAndIndexesInRange) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> choice;
  } cases[] = {
      {"original", 0}, {"  150% ", 4}, {"2", 2},  {"+2", 2}, {"5", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"-1", std::nullopt},
      {"0x1", std::nullopt}, {"1 2", std::nullopt}, {"18446744073709551615", std::nullopt},
      {"18446744073709551616", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(loader::parse_mod_choice(kHud, c.text), c.choice) << c.text;
}

TEST(LaunchOptions, InstallDirIsLookedForAmongAllArguments) {
  EXPECT_EQ(loader::install_dir_argument(std::vector<std::string>{"+set", "--install-dir=/a", "--install-dir=/b"}),
            "/a");
  EXPECT_EQ(loader::install_dir_argument(std::vector<std::string>{"+set", "x", "--install-dir=C:\\Games"}),
            "C:\\Games");
  // An empty value names nothing; the next one counts.
  EXPECT_EQ(loader::install_dir_argument(std::vector<std::string>{"--install-dir=", "--install-dir=/c"}), "/c");
  EXPECT_EQ(loader::install_dir_argument(std::vector<std::string>{"--install-dir="}), std::nullopt);
  EXPECT_EQ(loader::install_dir_argument(std::vector<std::string>{"--Install-dir=/a"}), std::nullopt);
}

TEST(LaunchOptions, VariablesHandedOnAfterTheLauncher) {
  LaunchOptions o;
  o.scale = 4;
  o.anisotropy = 8;
  auto names = [](const std::vector<loader::VariableSetting>& settings) {
    std::vector<std::string> out;
    for (const auto& s : settings) out.push_back(std::string(s.name) + "=" + s.value);
    return out;
  };
  auto nothing_set = [](const char*) { return false; };
  auto all_set = [](const char*) { return true; };
  EXPECT_EQ(names(loader::variables_to_set(o, nothing_set)),
            (std::vector<std::string>{"RECOMP_SCALE=4", "RECOMP_ANISOTROPY=8"}));
  o.fullscreen = true;
  o.drawing_on_processor = true;
  EXPECT_EQ(names(loader::variables_to_set(o, nothing_set)),
            (std::vector<std::string>{"RECOMP_SCALE=4", "RECOMP_FULLSCREEN=1", "RECOMP_ANISOTROPY=8",
                                      "RECOMP_GLIDE=cpu"}));
  // The scale always wins over an earlier value; the others are left alone.
  EXPECT_EQ(names(loader::variables_to_set(o, all_set)),
            (std::vector<std::string>{"RECOMP_SCALE=4", "RECOMP_FULLSCREEN=1"}));
}
