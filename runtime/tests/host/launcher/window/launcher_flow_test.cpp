// The launcher's frame loop driven by fake events: navigation, presses,
// the hotkeys page, paths from drops and dialogs, and Start's preparation.
#include "window_fixture.h"

using namespace launcher_test;
using host::FrameOutcome;
using host::LauncherOutcome;
using host::RowKind;

namespace {

// Main page of the test game: Folder, File, Display, LanguagePack,
// Mod(0), SkipLauncher, Hotkeys, Start, Quit; the band rows are 15.5 apart.
constexpr std::size_t kDisplay = 2, kFovRow = 4, kSkip = 5, kHotkeys = 6, kStart = 7, kQuit = 8;
sdl3::SDL_Event over_row(std::size_t i, float x = 20) {
  return mouse(sdl3::SDL_EVENT_MOUSE_MOTION, x, 86.0f + 15.5f * static_cast<float>(i - 1) + 2.0f);
}

}  // namespace

TEST_F(LauncherWindow, AGoodFolderFocusesStartAndEnterStartsAndSaves) {
  loader::LaunchOptions o = settings(good_folder());
  o.fullscreen = true;
  push({key(kReturn)});
  const host::LauncherResult result = run(o);
  EXPECT_EQ(result.outcome, LauncherOutcome::Start);
  const std::string saved = test_support::read_file(settings_file());
  EXPECT_EQ(saved, host::settings_text_at_start(game_.table, result.options));
  EXPECT_NE(saved.find("\nfullscreen=1\n"), std::string::npos) << saved;
  EXPECT_TRUE(saved.ends_with("skip_launcher=0\nhotkey.stats=F10\nhotkey.fullscreen=F11\nhotkey.hud_size=F8\n"))
      << saved;
  const std::vector<std::string> lines = log_lines();
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail[0], "pressed Start, step 0");
  EXPECT_EQ(tail[1], "closing to start the game");
  EXPECT_TRUE(tail[2].starts_with("game \"")) << tail[2];
  EXPECT_TRUE(sdl_.called("SDL_DestroyRenderer") && sdl_.called("SDL_DestroyWindow"));
}

TEST_F(LauncherWindow, EscapeBAndClosingQuitWithoutSaving) {
  for (const sdl3::SDL_Event& event : {key(kEscape), pad(1), quit_request()}) {
    push({event, key(kReturn)});
    EXPECT_EQ(run(settings(good_folder())).outcome, LauncherOutcome::Quit);
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_EQ(log_lines()[log_lines().size() - 2], "closing, the player quit");
    EXPECT_EQ(sdl_.pending_events(), 1) << "the events after the decision stay queued";
    sdl_.reset();
  }
}

TEST_F(LauncherWindow, FocusWrapsAtBothEnds) {
  const host::LauncherVideo video = open_window(game_.table);
  loader::LaunchOptions o = settings(good_folder());
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  ASSERT_EQ(loop.rows().size(), 9u);
  EXPECT_EQ(loop.focus(), kStart);
  const std::pair<sdl3::SDL_Event, std::size_t> steps[] = {
      {key(kDown), kQuit}, {key(kDown), 0}, {key(kUp), kQuit}, {pad(12), 0}, {pad(11), kQuit}};
  for (const auto& [event, focus] : steps) {
    push({event});
    EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Stay);
    EXPECT_EQ(loop.focus(), focus);
  }
}

TEST_F(LauncherWindow, PressesChangeTheirRowsSettings) {
  const host::LauncherVideo video = open_window(game_.table);
  loader::LaunchOptions o = settings(good_folder());
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  struct Case {
    sdl3::SDL_Event focus, press;
    bool fullscreen, skip;
    std::uint64_t field_of_view;
  } cases[] = {
      {over_row(kDisplay), key(kRight), true, false, 1},     // Right on Display toggles as Enter does
      {over_row(kDisplay), key(kReturn), false, false, 1},
      {over_row(kStart), key(kRight), false, false, 1},      // Right on Start does nothing
      {over_row(kQuit), key(kLeft), false, false, 1},
      {over_row(kFovRow), key(kRight), false, false, 2},
      {over_row(kFovRow), pad(14), false, false, 0},    // wraps in the choice count
      {over_row(kFovRow), key(kLeft), false, false, 2},
      {over_row(kSkip), key(kReturn), false, true, 2},
  };
  for (const Case& c : cases) {
    push({c.focus, c.press});
    EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Stay);
    EXPECT_EQ(o.fullscreen, c.fullscreen);
    EXPECT_EQ(o.skip_launcher, c.skip);
    EXPECT_EQ(o.choice_indexes[0], c.field_of_view);
  }
  EXPECT_TRUE(logged("pressed Mod(0), step 1"));
  EXPECT_TRUE(logged("pressed Display, step 0"));

  // Without the game, SkipLauncher and Start change nothing.
  loader::LaunchOptions missing = settings("/no/game");
  host::LauncherLoop lost(video, game_.table, world_.services(), missing);
  EXPECT_EQ(lost.focus(), 0u);
  push({over_row(kSkip), key(kReturn), over_row(kStart), key(kReturn)});
  EXPECT_EQ(lost.take_events_and_paths(), FrameOutcome::Stay);
  EXPECT_FALSE(missing.skip_launcher);
}

TEST_F(LauncherWindow, ClicksOnTheArrowsStepBackAndForth) {
  const host::LauncherVideo video = open_window(game_.table);
  loader::LaunchOptions o = settings(good_folder());
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  const float y = 86.0f + 15.5f * (kFovRow - 1) + 5.0f;
  // A value ends at 304: its "<" zone starts 8 before it, the ">" zone at 292.
  const std::pair<float, std::uint64_t> clicks[] = {{250, 0}, {300, 1}, {100, 2}, {245, 1}, {305, 2}, {309, 2}};
  for (const auto& [x, choice] : clicks) {  // 309 lies outside every row
    push({click(x, y)});
    loop.take_events_and_paths();
    EXPECT_EQ(o.choice_indexes[0], choice) << x;
    EXPECT_EQ(loop.focus(), kFovRow);
  }
  push({click(20, 50)});  // the tall Folder row opens the folder dialog
  loop.take_events_and_paths();
  EXPECT_EQ(loop.focus(), 0u);
  EXPECT_TRUE(sdl_.call_lines().back().starts_with("SDL_ShowOpenFolderDialog(")) << sdl_.call_lines().back();
  push({click(5, 50), click(20, 82)});  // outside every row
  loop.take_events_and_paths();
  EXPECT_EQ(loop.focus(), 0u);
}

TEST_F(LauncherWindow, HotkeysPageExchangesTurnsOffAndResets) {
  push({over_row(kHotkeys), key(kReturn),       // into the page
        key(kDown), key(kReturn), key(kF10),    // fullscreen takes stats' F10: stats gets F11
        key(kDown), key(kBackspace),            // hud_size off
        key(kUp), key(kUp), key(kReturn), key(kBackspace),  // in capture Backspace is the key
        key(kEscape), key(kEscape)});           // out of the page, then out of the launcher
  EXPECT_EQ(run(settings(good_folder())).outcome, LauncherOutcome::Quit);
  EXPECT_EQ(host::current_hotkeys(), (host::HotkeyValues{kBackspace, kF10, 0}));
  EXPECT_TRUE(logged("hotkey fullscreen set to F10"));
  EXPECT_TRUE(logged("hotkey hud_size turned off"));
  EXPECT_FALSE(fs::exists(settings_file())) << "hotkey changes are saved only with Start";

  // Binding F8 while hud_size is off leaves it off: a slot holding none is never exchanged.
  host::set_hotkeys({kF10, kF11, 0});
  push({over_row(kHotkeys), key(kReturn), key(kReturn), key(kF8), pad(6), key(kEscape)});
  EXPECT_EQ(run(settings(good_folder())).outcome, LauncherOutcome::Quit);
  EXPECT_EQ(host::current_hotkeys(), (host::HotkeyValues{kF8, kF11, 0}));
  EXPECT_TRUE(logged("hotkey stats set to F8"));

  // A click on "Reset to defaults"; the pad's X there does nothing.
  push({over_row(kHotkeys), key(kReturn), click(100, 86 + 20 * 3 + 5), pad(2), pad(6), key(kEscape)});
  EXPECT_EQ(run(settings(good_folder())).outcome, LauncherOutcome::Quit);
  EXPECT_EQ(host::current_hotkeys(), (host::HotkeyValues{kF10, kF11, kF8}));
  EXPECT_TRUE(logged("hotkeys reset"));
}

TEST_F(LauncherWindow, ADropOfTwoPathsKeepsTheLast) {
  const host::LauncherVideo video = open_window(game_.table);
  loader::LaunchOptions o = settings("/no/game");
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  const std::string first = "/elsewhere", second = good_folder();
  push({drop(first), drop(second)});
  EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Stay);
  EXPECT_EQ(o.folder, second);
  EXPECT_TRUE(loop.status().game_ok);
  EXPECT_EQ(loop.rows()[loop.focus()].kind, RowKind::Start);
  EXPECT_TRUE(logged("picked " + host::quoted_path(second)));
  EXPECT_FALSE(logged("picked " + host::quoted_path(first)));
}

TEST_F(LauncherWindow, APickThatOnlyHoldsLanguagesBecomesTheLanguageDisc) {
  const host::LauncherVideo video = open_window(game_.table);
  const std::string languages = loader::path_text(folder_.path() / "languages");
  fs::create_directories(languages);
  world_.languages[languages] = {"DEU"};
  loader::LaunchOptions o = settings("/no/game");
  o.language_pack = "FRA";
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  sdl_.answer_dialog(languages.c_str());
  push({click(20, 50)});  // the folder dialog answers at once
  loop.take_events_and_paths();
  EXPECT_EQ(o.folder, "/no/game");
  EXPECT_EQ(o.language_disc, languages);
  EXPECT_EQ(o.language_pack, "") << "a pack the new disc doesn't hold is dropped";
  EXPECT_TRUE(logged(host::quoted_path(languages) + " isn't the game but has its languages: taken as the language disc"));
  EXPECT_TRUE(logged("language disc " + host::quoted_path(languages)));
  EXPECT_EQ(loop.note(), (host::LauncherNote{"Not the game: used for languages", "Game files: choose the game or CD"}));

  // The LanguagePack row now offers the disc's pack after "As installed".
  push({over_row(3), key(kReturn)});
  loop.take_events_and_paths();
  EXPECT_EQ(o.language_pack, "DEU");
  push({key(kReturn)});
  loop.take_events_and_paths();
  EXPECT_EQ(o.language_pack, "");
}

TEST_F(LauncherWindow, TheGamesCdPickedNeedsThePatchAndStartInstalls) {
  const host::LauncherVideo video = open_window(game_.table);
  const std::string cd = cd_folder(true);
  loader::LaunchOptions o = settings("/no/game");
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  push({drop(cd)});
  loop.take_events_and_paths();
  EXPECT_EQ(o.folder, cd);
  EXPECT_EQ(o.language_disc, cd) << "the game's CD also serves the languages";
  EXPECT_EQ(loop.status().text, "CD found, needs patch 1.02");
  ASSERT_EQ(loop.rows()[2].kind, RowKind::Patch);
  EXPECT_EQ(loop.focus(), 2u) << "the Patch row when the game can't start yet";
  EXPECT_EQ(loop.note(), host::needs_patch_note());

  sdl_.answer_dialog("/downloads/zyr2uk102.zip");
  push({key(kReturn)});
  loop.take_events_and_paths();
  const char separator = static_cast<char>(fs::path::preferred_separator);
  EXPECT_TRUE(sdl_.called("SDL_ShowOpenFileDialog(null,0," + host::display_path(cd) + separator + ",0)")) << sdl_.calls();
  EXPECT_EQ(o.add_patch, "/downloads/zyr2uk102.zip");
  EXPECT_EQ(loop.status().text, "CD + patch: installed at start");
  EXPECT_EQ(loop.rows()[loop.focus()].kind, RowKind::Start);

  world_.installed_to = good_folder();
  push({key(kReturn)});
  EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Start);
  EXPECT_EQ(o.folder, world_.installed_to);
  EXPECT_EQ(o.add_patch, "");
  EXPECT_EQ(world_.calls.back(), "install " + cd + " /downloads/zyr2uk102.zip ");
  EXPECT_TRUE(logged("installing from the CD"));
  EXPECT_TRUE(sdl_.draws().size() > 0);
}

TEST_F(LauncherWindow, AFailedInstallKeepsTheLauncherOpenWithTheStatusShortened) {
  const host::LauncherVideo video = open_window(game_.table);
  const std::string cd = cd_folder(false);
  const std::string failure = "Writing zyra/pak0.pk3 failed: no space left on the device";
  world_.install_failure = failure;
  loader::LaunchOptions o = settings(cd);
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  EXPECT_EQ(loop.status(), (host::GameStatus{"CD found: installed at start", true}));
  push({key(kReturn)});
  EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Stay);
  EXPECT_EQ(loop.status(), (host::GameStatus{"..." + failure.substr(failure.size() - 33), false}));
  EXPECT_EQ(loop.focus(), 0u);
  EXPECT_EQ(o.folder, cd);
  EXPECT_TRUE(logged(failure));
  // The progress picture was drawn: the label and its percentages.
  bool drew_progress = false;
  for (const std::string& line : sdl_.draws()) drew_progress |= line.ends_with(" Installing from the CD: 50%");
  EXPECT_TRUE(drew_progress);

  push({over_row(kStart), key(kReturn)});
  EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Stay) << "Start does nothing until the game checks out";
}

TEST_F(LauncherWindow, AnImageThatFailsToUnpackShowsTheMessageWhole) {
  const host::LauncherVideo video = open_window(game_.table);
  const std::string image = loader::path_text(folder_.path() / "game.iso");
  startup_test::write(image, "image");
  world_.images = {image};
  world_.unpack_failure = "The disc image is damaged at sector 1234 of 300000";
  loader::LaunchOptions o = settings(image);
  host::LauncherLoop loop(video, game_.table, world_.services(), o);
  EXPECT_TRUE(loop.status().game_ok);
  push({key(kReturn)});
  EXPECT_EQ(loop.take_events_and_paths(), FrameOutcome::Stay);
  EXPECT_EQ(loop.status(), (host::GameStatus{*world_.unpack_failure, false}));

  // A read-only copy that checks out is copied, and the game starts from the copy.
  const std::string read_only = good_folder();
  world_.read_only.insert(read_only);
  world_.copied_to = "/copied/game";
  loader::LaunchOptions c = settings(read_only);
  host::LauncherLoop copy(video, game_.table, world_.services(), c);
  push({key(kReturn)});
  EXPECT_EQ(copy.take_events_and_paths(), FrameOutcome::Start);
  EXPECT_EQ(c.folder, "/copied/game");
  EXPECT_TRUE(logged("copying the read-only game folder"));
}
