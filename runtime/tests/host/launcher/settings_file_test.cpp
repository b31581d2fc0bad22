#include <gtest/gtest.h>

#include "host/hotkeys/hotkeys.h"
#include "host/launcher/settings_file.h"
#include "loader/path_text.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"
#include "sys/platform.h"

namespace fs = std::filesystem;
using loader::LaunchOptions;
using startup_test::TestGame;
using startup_test::write;
using test_support::TempFolder;

namespace {

constexpr std::string_view kHudSize[] = {"Original", "75%", "100%", "125%", "150%"};
constexpr std::string_view kResolution[] = {"Screen", "1280 x 720"};
constexpr loader::PatchOption kPatchOptions[] = {
    {"hud_size", "HUD size", kHudSize, 2, 0, 1},
    {"resolution", "Resolution", kResolution, 0, 0, 0},
};
constexpr loader::NamedChoice kRenderers[] = {{"gl", "Graphics card"}, {"soft", "Software"}};
constexpr loader::NamedChoice kLanguages[] = {{"en", "English"}, {"de", "Deutsch"}};

loader::GameTable table() {
  loader::GameTable game;
  game.title = "Zyrander";
  game.patch_options = kPatchOptions;
  game.renderers = kRenderers;
  game.languages = kLanguages;
  return game;
}

LaunchOptions defaults() {
  LaunchOptions o;
  o.folder = "from the command line";
  o.choice_indexes = {2, 0};
  return o;
}

LaunchOptions applied(const std::string& text, std::vector<std::string> args = {}, bool folder_given = false) {
  LaunchOptions o = defaults();
  host::apply_settings(table(), text, args, folder_given, o);
  return o;
}

const std::string kHeader = std::string(host::kSettingsHeader) + "\n";

}  // namespace

TEST(SettingsFile, LinesAreTrimmedKeyValuePairsInFileOrder) {
  const auto lines = host::settings_lines(kHeader + "  scale =  4 \r\nno equals here\nfolder=C:\\a=b\r\n=x\nscale=5");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"scale", "4"}, {"folder", "C:\\a=b"}, {"", "x"}, {"scale", "5"}};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(applied(kHeader + "scale=4\nscale=5\n").scale, 5u);
}

TEST(SettingsFile, ScaleIsClampedAndBadValuesKeepIt) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"9", 6}, {"0", 1}, {"+3", 3}, {"-2", 3}, {"3x", 3}, {"", 3}, {"+", 3}, {"-", 3}, {"99999999999", 3}, {"1", 1},
  };
  for (const auto& [value, scale] : cases) EXPECT_EQ(applied("scale=" + std::string(value)).scale, scale) << value;
}

TEST(SettingsFile, SwitchesAreOnOnlyForOne) {
  EXPECT_FALSE(applied("fullscreen=true").fullscreen);
  EXPECT_TRUE(applied("fullscreen=1").fullscreen);
  LaunchOptions on = defaults();
  on.fullscreen = true;
  host::apply_settings(table(), "fullscreen=0", {}, false, on);
  EXPECT_FALSE(on.fullscreen) << "the file's value replaces the command line's";
  EXPECT_TRUE(applied("skip_launcher = 1").skip_launcher);
  EXPECT_FALSE(applied("skip_launcher=yes").skip_launcher);
  EXPECT_TRUE(applied("drawing=processor").drawing_on_processor);
  EXPECT_FALSE(applied("drawing=card").drawing_on_processor);
}

TEST(SettingsFile, FolderIsUsedOnlyWithoutAFolderArgument) {
  TempFolder folder("settings-folder");
  write(folder.path() / "game" / "zyra2.exe", "x");
  write(folder.path() / "disc.iso", "x");
  const std::string exe = loader::path_text(folder.path() / "game" / "zyra2.exe");
  EXPECT_EQ(applied("folder=" + exe).folder, loader::path_text(folder.path() / "game"));
  EXPECT_EQ(applied("folder=" + loader::path_text(folder.path() / "disc.iso")).folder,
            loader::path_text(folder.path() / "disc.iso"));
  EXPECT_EQ(applied("folder=/no/such/place").folder, "/no/such/place");
  EXPECT_EQ(applied("folder=").folder, "from the command line");
  EXPECT_EQ(applied("folder=/elsewhere", {}, true).folder, "from the command line");
}

TEST(SettingsFile, CommandLineChoicesWinOverTheFile) {
  const std::string text = "language-pack=deu\nlanguage-disc=E:\\\nrenderer=SOFTWARE\nlanguage=de\ndrawing=processor\n";
  const LaunchOptions from_file = applied(text);
  EXPECT_EQ(from_file.language_pack, "DEU");
  EXPECT_EQ(from_file.language_disc, "E:\\");
  EXPECT_EQ(from_file.renderer, 1u);
  EXPECT_EQ(from_file.language, 1u);
  EXPECT_TRUE(from_file.drawing_on_processor);

  const LaunchOptions given = applied(text, {"--language-pack=", "--language-disc=x", "--renderer=bad",
                                             "--language=x", "--drawing=card"});
  EXPECT_EQ(given.language_pack, "");
  EXPECT_EQ(given.language_disc, "");
  EXPECT_EQ(given.renderer, 0u);
  EXPECT_EQ(given.language, 0u);
  EXPECT_FALSE(given.drawing_on_processor);
  // Prefixes are case-exact: "--Renderer=" is no renderer option.
  EXPECT_EQ(applied("renderer=soft", {"--Renderer=gl"}).renderer, 1u);
  EXPECT_EQ(applied("renderer=none of them").renderer, 0u);
}

TEST(SettingsFile, PatchChoicesFromTheFile) {
  EXPECT_EQ(applied("mod.hud_size=125%\nmod.resolution=1").choice_indexes, (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(applied("mod.hud_size= 1280 x 720 ").choice_indexes, (std::vector<std::uint64_t>{2, 0}))
      << "a rejected value gives the default";
  LaunchOptions chosen = defaults();
  chosen.choice_indexes = {0, 0};
  host::apply_settings(table(), "mod.hud_size=4\nmod.HUD_SIZE=1\nmod.resolution=1",
                       std::vector<std::string>{"--mod-off=hud_size"}, false,
                       chosen);
  EXPECT_EQ(chosen.choice_indexes, (std::vector<std::uint64_t>{0, 1})) << "keys compare exactly";
}

TEST(SettingsFile, TheFileBesideTheProgramNeedsItsHeader) {
  TempFolder folder("settings-place");
  int per_user_asked = 0;
  const fs::path per_user = folder.path() / "user" / "launcher.ini";
  host::SettingsPlace place{folder.path(), "zyrander", [&]() -> std::optional<fs::path> {
                              ++per_user_asked;
                              return per_user;
                            }};
  const fs::path beside = folder.path() / "zyrander.settings.ini";

  // No file yet: the place of the first save, and nothing to read.
  EXPECT_EQ(host::settings_path_beside_program(place), beside);
  EXPECT_EQ(host::read_settings_text(place), std::nullopt);
  write(per_user, "scale=2\n");
  EXPECT_EQ(host::read_settings_text(place), "scale=2\n");

  // "settings.ini" stands in when the file can't be read, if it has the header.
  write(folder.path() / "settings.ini", "scale=5\n");
  EXPECT_EQ(host::read_settings_text(place), "scale=2\n");
  write(folder.path() / "settings.ini", kHeader + "scale=5\n");
  EXPECT_EQ(host::read_settings_text(place), kHeader + "scale=5\n");

  write(beside, kHeader + "scale=4\n");
  per_user_asked = 0;
  EXPECT_EQ(host::read_settings_text(place), kHeader + "scale=4\n");
  EXPECT_EQ(per_user_asked, 0);

  // Someone else's file by that name is neither read nor used.
  for (const std::string& other : {std::string("scale=6\n"), std::string(host::kSettingsHeader) + "\r\nscale=6\n"}) {
    write(beside, other);
    EXPECT_EQ(host::settings_path_beside_program(place), std::nullopt);
    EXPECT_EQ(host::read_settings_text(place), "scale=2\n");
  }

  place.program_folder.reset();
  EXPECT_EQ(host::settings_path_beside_program(place), std::nullopt);
  EXPECT_EQ(host::read_settings_text(place), "scale=2\n");

  LaunchOptions o = defaults();
  host::load_settings(table(), place, {}, false, o);
  EXPECT_EQ(o.scale, 2u);
}

TEST(SettingsFile, HotkeyLinesBindTheHotkeys) {
  TempFolder folder("settings-hotkeys");
  const host::SettingsPlace place{folder.path(), "zyrander", [] { return std::optional<fs::path>(); }};
  const host::HotkeyValues before = host::current_hotkeys();
  write(folder.path() / "zyrander.settings.ini",
        kHeader + "scale=4\nhotkey.stats = F5\nhotkey.fullscreen=pad:Start\nhotkey.hud_size=nonsense\n");

  host::load_hotkey_settings(place);
  const host::HotkeyValues after = host::current_hotkeys();
  EXPECT_EQ(after[host::kHotkeyStats], host::kKeyF1 + 4);
  EXPECT_EQ(after[host::kHotkeyFullscreen], host::kPadBinding + 6);
  EXPECT_EQ(after[host::kHotkeyHudSize], before[host::kHotkeyHudSize]) << "a value not understood keeps the binding";
  host::set_hotkeys(before);
}

TEST(SettingsFile, SavedHotkeysLoadUnchanged) {
  TempFolder folder("settings-hotkeys-saved");
  const host::SettingsPlace place{folder.path(), "zyrander", [] { return std::optional<fs::path>(); }};
  const host::HotkeyValues before = host::current_hotkeys();
  const host::HotkeyValues saved[] = {
      {'A', 'z', 'Z'},                              // upper-case values are no letter keys
      {host::kKeyF1 + 11, host::kPadBinding + 20, '0'},
      {0, 0x4000004A, 0xFFFFFFFF},
  };
  for (const host::HotkeyValues& values : saved) {
    write(folder.path() / "zyrander.settings.ini", kHeader + "scale=2\n" + host::join_hotkey_texts(values));
    host::set_hotkeys(before);
    host::load_hotkey_settings(place);
    EXPECT_EQ(host::current_hotkeys(), values) << host::join_hotkey_texts(values);
  }
  host::set_hotkeys(before);
}

TEST(SettingsFile, SkippedLinesAreNamed) {
  LaunchOptions o = defaults();
  const std::vector<std::string> notes = host::apply_settings(
      table(),
      kHeader + "scale=9\r\nscale=3x\r\nfullscreen=true\ncolour=red\nmod.nothing=1\nmod.resolution=huge\n"
                "renderer=vulkan\ndrawing=cpu\nhotkey.stats=F5\n",
      {}, false, o);
  const std::vector<std::string> expected = {
      "scale 9 is outside 1 to 6; 6 used",
      "scale \"3x\" isn't a number; 6 kept",
      "fullscreen \"true\" read as off",
      "unknown setting \"colour\" skipped",
      "unknown setting \"mod.nothing\" skipped",
      "mod.resolution \"huge\" isn't one of its choices; the default used",
      "renderer \"vulkan\" isn't one of the game's; skipped",
      "drawing \"cpu\" read as card",
  };
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(o.scale, 6u) << "what reads is loaded all the same";
}

TEST(SettingsFile, OneChoiceIsStoredInPlace) {
  TempFolder folder("settings-set");
  const fs::path per_user = folder.path() / "user" / "launcher.ini";
  const host::SettingsPlace place{folder.path(), "zyrander", [&] { return std::optional<fs::path>(per_user); }};
  const fs::path beside = folder.path() / "zyrander.settings.ini";

  // No file beside the program yet: the per-user file, made with the header.
  host::settings_set(place, "hud_size", 3);
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_EQ(test_support::read_file(per_user), kHeader + "mod.hud_size=3\n");

  write(beside, kHeader + "scale=2\r\nmod.hud_size=1\n mod.hud_size = 4\nmod.hud_sizes=0\n");
  host::settings_set(place, "hud_size", 3);
  EXPECT_EQ(test_support::read_file(beside), kHeader + "scale=2\nmod.hud_size=3\nmod.hud_size=3\nmod.hud_sizes=0\n")
      << "every line of the key is rewritten";
  write(beside, kHeader + "scale=2");
  host::settings_set(place, "resolution", 1);
  EXPECT_EQ(test_support::read_file(beside), kHeader + "scale=2\nmod.resolution=1\n");
  EXPECT_FALSE(fs::exists(folder.path() / "zyrander.settings.ini.writing"));
}

TEST(SettingsFile, TheTextSavedAtStartReadsBackTheSame) {
  const loader::GameTable game = table();
  LaunchOptions o = defaults();
  o.folder = "/no/such/game";
  o.scale = 5;
  o.fullscreen = true;
  o.drawing_on_processor = true;
  o.renderer = 1;
  o.language = 1;
  o.language_disc = "/discs/de.iso";
  o.language_pack = "DEU";
  o.choice_indexes = {4, 1};
  o.skip_launcher = true;
  o.add_patch = "/never/saved.zip";
  const host::HotkeyValues before = host::current_hotkeys();
  host::set_hotkeys({host::kKeyF1, 0, host::kPadBinding + 6});
  const std::string text = host::settings_text_at_start(game, o);
  EXPECT_EQ(text, kHeader +
                      "folder=/no/such/game\nscale=5\nfullscreen=1\ndrawing=processor\nrenderer=soft\nlanguage=de\n"
                      "language-disc=/discs/de.iso\nlanguage-pack=DEU\nmod.hud_size=4\nmod.resolution=1\n"
                      "skip_launcher=1\nhotkey.stats=F1\nhotkey.fullscreen=none\nhotkey.hud_size=pad:Start\n");

  LaunchOptions back = defaults();
  EXPECT_EQ(host::apply_settings(game, text, {}, false, back), std::vector<std::string>{});
  EXPECT_EQ(back.folder, o.folder);
  EXPECT_EQ(back.scale, o.scale);
  EXPECT_EQ(back.renderer, o.renderer);
  EXPECT_EQ(back.language, o.language);
  EXPECT_EQ(back.choice_indexes, o.choice_indexes);
  EXPECT_EQ(back.add_patch, "");
  host::set_hotkeys(before);

  // Saved beside the program, else in the per-user file.
  TempFolder folder("settings-save");
  const fs::path per_user = folder.path() / "user" / "launcher.ini";
  host::SettingsPlace place{folder.path() / "prog", "zyrander", [&] { return std::optional<fs::path>(per_user); }};
  fs::create_directories(folder.path() / "prog");
  EXPECT_TRUE(host::save_settings_text(place, text));
  EXPECT_EQ(test_support::read_file(folder.path() / "prog" / "zyrander.settings.ini"), text);
  EXPECT_FALSE(fs::exists(per_user));
  write(folder.path() / "prog" / "zyrander.settings.ini", "someone else's file\n");
  EXPECT_TRUE(host::save_settings_text(place, text));
  EXPECT_EQ(test_support::read_file(folder.path() / "prog" / "zyrander.settings.ini"), "someone else's file\n");
  EXPECT_EQ(test_support::read_file(per_user), text);
}

#ifndef _WIN32
TEST(SettingsFile, WithoutSdlThePerUserFileIsInTheSystemsDataFolder) {
  const std::optional<std::string> old = sys::environment("XDG_DATA_HOME");
  sys::set_environment("XDG_DATA_HOME", "/data/player");
  EXPECT_EQ(host::settings_path_per_user("Zyrander"),
            fs::path("/data/player/Viruruvado Rarer/Zyrander/launcher.ini"));
  sys::set_environment("XDG_DATA_HOME", old.value_or(""));
}
#endif
