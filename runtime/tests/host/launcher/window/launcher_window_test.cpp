// The launcher's window, drawing primitives, decorations and pages as the
// SDL3 stand-in records them, and the scripted picture it paints.
#include "window_fixture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "host/launcher/launcher_decor.h"
#include "host/launcher/launcher_pages.h"
#include "host/launcher/launcher_picture.h"

using namespace launcher_test;

namespace {

std::size_t count_of(const std::vector<std::string>& lines, std::string_view start) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(LauncherWindow, TheWindowsScaleFollowsTheUsableArea) {
  struct Case {
    int w, h;
    std::string window;
  } cases[] = {
      {1920, 1040, "1280,960"}, {1366, 728, "640,480"}, {1024, 240, "320,240"}, {0, 900, "640,480"},
  };
  std::vector<std::uint8_t> icon(loader::kWindowIconBytes, 7);
  game_.table.window_icon = icon;
  for (const Case& c : cases) {
    sdl_.reset();
    sdl_.set_usable_bounds(c.w, c.h);
    const host::LauncherVideo video = open_window(game_.table);
    EXPECT_TRUE(sdl_.called("SDL_CreateWindow(Zyrander - Native - 0.1.0 - Launcher," + c.window + ",0x20)"))
        << sdl_.calls();
    EXPECT_TRUE(sdl_.called("SDL_SetWindowIcon(64x64)"));
    EXPECT_TRUE(sdl_.called("SDL_SetRenderLogicalPresentation(320,240,2)"));
    EXPECT_EQ(sdl_.live_surfaces(), 0) << "the icon's surface is given back";
    host::launcher_video_close(video);
  }
  sdl_.reset();
  sdl_.fail("SDL_GetDisplayUsableBounds");
  game_.table.window_icon = std::span<const std::uint8_t>(icon).first(100);
  host::launcher_video_close(open_window(game_.table));
  EXPECT_TRUE(sdl_.called("SDL_CreateWindow(Zyrander - Native - 0.1.0 - Launcher,640,480,0x20)"));
  EXPECT_FALSE(sdl_.called("SDL_SetWindowIcon(64x64)")) << "an icon of another size is left out";
}

TEST_F(LauncherWindow, NoRendererMeansNoWindowAndTheSettingsGoOn) {
  sdl_.fail("SDL_CreateRenderer");
  loader::LaunchOptions o = settings("/g");
  startup_test::write(settings_file(), std::string(host::kSettingsHeader) + "\nscale=2\n");
  const host::LauncherResult result = run(o);
  EXPECT_EQ(result.outcome, host::LauncherOutcome::NoWindow);
  EXPECT_EQ(result.options.scale, 2u);
  EXPECT_TRUE(logged("no window: the fake SDL3 says no"));
  EXPECT_TRUE(sdl_.called("SDL_DestroyWindow"));
}

TEST_F(LauncherWindow, TextIsPrintableAsciiWithTheFerraneShadow) {
  const host::LauncherVideo video = open_window(game_.table);
  sdl_.forget_draws();
  host::launcher_text(video, 10, 20, "Caf\xc3\xa9\t!", {1, 2, 3});
  {
    host::LauncherStyle ferrane;
    ferrane.kind = host::StyleKind::Ferrane;
    host::ScopedLauncherStyle style(ferrane);
    host::launcher_small_text(video, 30, 6, "ab", {4, 5, 6});
  }
  EXPECT_EQ(sdl_.draws(), (std::vector<std::string>{"text 10,20 1 1,2,3,255 Caf??!", "text 40.5,8.5 0.75 0,0,0,255 ab",
                                                    "text 40,8 0.75 4,5,6,255 ab"}));
  EXPECT_TRUE(sdl_.called("SDL_SetRenderScale(1,1)"));
}

TEST_F(LauncherWindow, DecorationsFollowTheirNumbers) {
  const host::LauncherVideo video = open_window(game_.table);
  host::LauncherStyle plain;
  host::ScopedLauncherStyle style(plain);
  const std::string border = "90,150,110,255";

  // A panel 19 high has no rivets; one 20 high has four, two squares each.
  sdl_.forget_draws();
  host::launcher_panel(video, {0, 0, 50, 19}, plain.panel);
  EXPECT_EQ(sdl_.draws().size(), 5u);
  sdl_.forget_draws();
  host::launcher_panel(video, {0, 0, 50, 20}, plain.panel);
  EXPECT_EQ(sdl_.draws().size(), 13u);
  EXPECT_EQ(sdl_.draws()[5], "fill 4,4,2,2 0,0,0,255") << "panel - 40, below the rivet";

  // The title bar: 39 characters stay at scale 1 from x 4, 40 go to 0.75 from x 40.
  struct Title {
    std::string title, version, text_line;
  } titles[] = {
      {std::string(22, 'T'), "0.1.0", "text 4,12 1 235,205,110,255 " + std::string(22, 'T')},
      {std::string(23, 'T'), "0.1.0", "text 53.3333,17.3333 0.75 235,205,110,255 " + std::string(23, 'T')},
  };
  for (const Title& t : titles) {
    sdl_.forget_draws();
    host::launcher_title_bar(video, t.title, t.version);
    EXPECT_TRUE(has(sdl_.draws(), t.text_line)) << t.title;
  }
  // With C = 4 no hatching; with C = 100 four strokes a side, cut at x 32 and 318.
  sdl_.forget_draws();
  host::launcher_title_bar(video, std::string(22, 'T'), "0.1.0");
  EXPECT_EQ(count_of(sdl_.draws(), "fill "), 13u + 1u) << "the panel with its rivets and the border line";
  sdl_.forget_draws();
  host::launcher_title_bar(video, "TT", "0.1.0");  // 2 + 17 characters: C = 84, E = 30
  const std::vector<std::string> draws = sdl_.draws();
  EXPECT_TRUE(has(draws, "fill 2,23,3,1 " + border));
  EXPECT_TRUE(has(draws, "fill 26,23,3,1 " + border));
  EXPECT_FALSE(has(draws, "fill 34,23,3,1 " + border));
  EXPECT_TRUE(has(draws, "fill 31,12,3,1 " + border)) << "the last rectangle left of 32";
  EXPECT_FALSE(has(draws, "fill 32,11,3,1 " + border));
  EXPECT_TRUE(has(draws, "fill 288,23,3,1 " + border));
  EXPECT_TRUE(has(draws, "fill 312,23,3,1 " + border));
  EXPECT_FALSE(has(draws, "fill 320,23,3,1 " + border));

  // Row frames: a focused plain row differs by its colour and one outline.
  sdl_.forget_draws();
  host::launcher_row_frame(video, {12, 86, 296, 18}, false);
  host::launcher_row_frame(video, {12, 86, 296, 18}, true);
  EXPECT_EQ(sdl_.draws(), (std::vector<std::string>{"fill 12,86,296,18 26,34,30,255", "fill 12,86,296,18 46,92,64,255",
                                                    "rect 12,86,296,18 " + border}));

  // Every kind's background is the same from picture to picture.
  for (host::StyleKind kind : {host::StyleKind::Plain, host::StyleKind::Metal, host::StyleKind::Leather,
                               host::StyleKind::Ferrane}) {
    host::LauncherStyle s;
    s.kind = kind;
    host::ScopedLauncherStyle scoped(s);
    sdl_.forget_draws();
    host::launcher_background(video);
    const std::vector<std::string> first = sdl_.draws();
    sdl_.forget_draws();
    host::launcher_background(video);
    EXPECT_EQ(sdl_.draws(), first);
    EXPECT_EQ(first.front(), "fill 0,0,320,240 14,18,16,255");
  }
  EXPECT_EQ(host::ferrane_gradient(0.0), (host::Rgb{176, 36, 16}));
  EXPECT_EQ(host::ferrane_gradient(0.22), (host::Rgb{222, 86, 26}));
  EXPECT_EQ(host::ferrane_gradient(0.2201), (host::Rgb{222, 86, 26}));
  EXPECT_EQ(host::ferrane_gradient(1.0), (host::Rgb{24, 96, 118}));
  EXPECT_EQ(host::ferrane_gradient(0.335), (host::Rgb{230, 128, 39}));
}

TEST_F(LauncherWindow, TheMainPageIsDrawnFromItsRows) {
  const host::LauncherVideo video = open_window(game_.table);
  host::LauncherStyle plain;
  host::ScopedLauncherStyle style(plain);
  loader::LaunchOptions o = settings(good_folder());
  const host::LauncherServices services = world_.services();
  const std::vector<host::LauncherRow> rows = host::page_rows(services, game_.table, o, false);
  const host::GameStatus status = host::game_status(services, game_.table, o.folder, "");
  sdl_.forget_draws();
  sdl_.forget_calls();
  host::draw_page(video, services, game_.table, o, status, std::nullopt, rows, 7, false);
  const std::vector<std::string> draws = sdl_.draws();
  const std::string text = "225,230,220,255", dim = "120,130,125,255", good = "110,225,120,255";
  const std::vector<std::string> expected = {
      "fill 12,34,296,46 26,34,30,255",
      "text 16,38 1 " + text + " Game files",
      "text 176,38 1 " + dim + " Choose folder...",
      "text 16,68 1 " + good + " Found: patch 1.02",
      "fill 12,86,296,13.95 26,34,30,255",
      "text 16,88.975 1 " + text + " Choose a disc image or game file",
      "text 224,104.475 1 235,205,110,255 < Window >",
      "text 256,135.475 1 235,205,110,255 < On >",
      "fill 12,179,296,13.95 46,92,64,255",
      "rect 12,179,296,13.95 90,150,110,255",
      "text 120,181.975 1 " + good + " Start game",
      "text 144,197.475 1 " + text + " Quit",
      "text 20,214 1 " + dim + " More languages: choose the CD above",
      "text 24,226 1 " + dim + " Arrows/d-pad, Enter/A, Esc to quit",
  };
  for (const std::string& line : expected) EXPECT_TRUE(has(draws, line)) << line;
  EXPECT_TRUE(sdl_.called("SDL_RenderPresent"));

  // A warning takes both footer lines; a missing game shows its status in bad.
  sdl_.forget_draws();
  host::draw_page(video, services, game_.table, o, {"Game files are missing", false},
                  host::LauncherNote{"Warning: 1 file is there twice", "Patch not copied over the old one?"}, rows, 99,
                  false);
  const std::vector<std::string> warned = sdl_.draws();
  EXPECT_TRUE(has(warned, "text 16,68 1 245,105,90,255 Game files are missing"));
  EXPECT_TRUE(has(warned, "text 40,214 1 240,200,70,255 Warning: 1 file is there twice"));
  EXPECT_TRUE(has(warned, "text 24,226 1 240,200,70,255 Patch not copied over the old one?"));
  EXPECT_TRUE(has(warned, "text 120,181.975 1 " + dim + " Start game"));
  EXPECT_EQ(count_of(warned, "rect "), 0u) << "no row is focused past the end";
}

TEST_F(LauncherWindow, PagesRowsAndValueTexts) {
  const host::LauncherServices services = world_.services();
  loader::LaunchOptions o = settings("/g");
  using host::RowKind;
  auto kinds = [&](bool advanced) {
    std::vector<RowKind> k;
    for (const host::LauncherRow& r : host::page_rows(services, game_.table, o, advanced)) k.push_back(r.kind);
    return k;
  };
  EXPECT_EQ(kinds(false), (std::vector<RowKind>{RowKind::Folder, RowKind::File, RowKind::Display, RowKind::LanguagePack,
                                               RowKind::Mod, RowKind::SkipLauncher, RowKind::Hotkeys, RowKind::Start,
                                               RowKind::Quit}));
  EXPECT_EQ(kinds(true), (std::vector<RowKind>{RowKind::Back}));

  const loader::NamedChoice renderers[] = {{"gl", "glide"}, {"soft", "software"}};
  const loader::PatchOption advanced_option[] = {kOptions[0], {"extra", "Extra", kFieldOfView, 0, 1, 0}};
  loader::GameTable table = game_.table;
  table.renderers = renderers;
  table.patch_options = advanced_option;
  o.choice_indexes = {1, 0};
  std::vector<RowKind> main_rows;
  for (const host::LauncherRow& r : host::page_rows(services, table, o, false)) main_rows.push_back(r.kind);
  EXPECT_EQ(main_rows, (std::vector<RowKind>{RowKind::Folder, RowKind::File, RowKind::Scale, RowKind::Display,
                                             RowKind::LanguagePack, RowKind::Mod, RowKind::SkipLauncher,
                                             RowKind::Hotkeys, RowKind::Advanced, RowKind::Start, RowKind::Quit}));
  EXPECT_EQ(host::page_rows(services, table, o, true),
            (std::vector<host::LauncherRow>{{RowKind::Drawing}, {RowKind::Renderer}, {RowKind::Mod, 1}, {RowKind::Back}}));

  struct Value {
    host::LauncherRow row;
    std::function<void(loader::LaunchOptions&)> set;
    std::optional<std::string> text;
  } values[] = {
      {{RowKind::Scale}, [](auto& s) { s.scale = 3; }, "< 1920 x 1440 >"},
      {{RowKind::Scale}, [](auto& s) { s.renderer = 1; }, std::nullopt},
      {{RowKind::Drawing}, [](auto& s) { s.drawing_on_processor = true; }, "< CPU >"},
      {{RowKind::Renderer}, [](auto& s) { s.renderer = 1; }, "< software >"},
      {{RowKind::Renderer}, [](auto& s) { s.renderer = 2; }, std::nullopt},
      {{RowKind::LanguagePack}, [](auto& s) { s.language_pack = "DEU", s.language_disc = "/discs/GermanLanguageDisc.iso"; },
       "< Deutsch (...eDisc.iso) >"},
      {{RowKind::LanguagePack}, [](auto& s) { s.language_pack = "XYZ"; }, "<  >"},
      {{RowKind::LanguagePack}, [](auto&) {}, "< As installed >"},
      {{RowKind::Mod, 0}, [](auto& s) { s.choice_indexes[0] = 2; }, "< Wide >"},
      {{RowKind::Mod, 0}, [](auto& s) { s.choice_indexes[0] = 3; }, std::nullopt},
      {{RowKind::SkipLauncher}, [](auto& s) { s.skip_launcher = true; }, "< On >"},
      {{RowKind::Start}, [](auto&) {}, std::nullopt},
  };
  for (const Value& v : values) {
    loader::LaunchOptions s = settings("/g");
    v.set(s);
    EXPECT_EQ(host::row_value_text(services, table, v.row, s), v.text) << host::row_debug_text(v.row);
  }

  // Row places and the Folder row's path lines.
  const host::FRect eleven = host::row_rect(1, 11, false);
  EXPECT_FLOAT_EQ(host::row_rect(2, 11, false).y - eleven.y, 12.4f);
  EXPECT_FLOAT_EQ(eleven.h, 11.16f);
  const host::FRect single = host::row_rect(0, 1, true);
  EXPECT_FLOAT_EQ(single.y + single.h, 104.0f);
  const std::string sixty = std::string(40, 'a') + "\\" + std::string(19, 'b');
  EXPECT_EQ(host::path_lines(sixty), (std::pair{sixty.substr(0, 41), sixty.substr(41)}));
  const std::string plain(60, 'c');
  EXPECT_EQ(host::path_lines(plain), (std::pair{plain.substr(0, 48), plain.substr(48)}));
  const std::string hundred = std::string(30, 'd') + "/" + std::string(69, 'e');
  const auto [first, second] = host::path_lines(hundred);
  EXPECT_EQ(first + second, "..." + hundred.substr(7));
  EXPECT_LE(first.size(), 48u);
  EXPECT_LE(second.size(), 48u);
}

TEST_F(LauncherWindow, ProgressIsDrawnWhenTheWholePercentageChanges) {
  const host::LauncherVideo video = open_window(game_.table);
  host::ProgressScreen screen{video, game_.table, "Unpacking the disc"};
  struct Step {
    std::uint64_t done, total;
    std::optional<std::string> line;
  } steps[] = {{0, 0, "Unpacking the disc: 0%"}, {1, 3, "Unpacking the disc: 33%"}, {1, 3, std::nullopt},
               {2, 6, std::nullopt}, {3, 3, "Unpacking the disc: 100%"}};
  for (const Step& s : steps) {
    sdl_.forget_draws();
    sdl_.forget_calls();
    host::launcher_progress(screen, s.done, s.total);
    const std::vector<std::string> draws = sdl_.draws();
    if (!s.line) {
      EXPECT_TRUE(draws.empty());
      continue;
    }
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(), [&](const std::string& l) { return l.ends_with(" " + *s.line); }));
    EXPECT_TRUE(sdl_.called("SDL_RenderPresent"));
  }
  EXPECT_TRUE(has(sdl_.draws(), "fill 12,124,296,10 90,150,110,255"));
}

TEST_F(LauncherWindow, TheScriptedPictureShowsTheMainPageWithStartFocused) {
  loader::LaunchOptions o = settings("/no/game");
  const fs::path out = folder_.path() / "shots";
  fs::create_directories(out);
  struct Case {
    std::string script;
    std::optional<std::string> file;
  } cases[] = {
      {"wait:60 launcher:start quit launcher:later", "start.png"},
      {"launcher", std::nullopt},
      {"Launcher:x", std::nullopt},
      {"launcher:", ".png"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    host::launcher_picture(game_.table, o, world_.services(), c.script, loader::path_text(out));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (!c.file) {
      EXPECT_EQ(printed, "") << c.script;
      continue;
    }
    EXPECT_EQ(printed, "launcher status: Game files are missing\nlauncher saved as " + *c.file + "\n");
    EXPECT_TRUE(fs::exists(out / *c.file));
  }
  EXPECT_FALSE(fs::exists(out / "later.png"));
  EXPECT_EQ(sdl_.live_surfaces(), 0);

  int w = 0, h = 0, channels = 0;
  const std::string png = loader::path_text(out / "start.png");
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  auto pixel = [&](float x, float y) {
    const unsigned char* p = pixels + (static_cast<std::size_t>(y * 4) * w + static_cast<std::size_t>(x * 4)) * 3;
    return host::Rgb{p[0], p[1], p[2]};
  };
  const host::LauncherStyle style = host::current_launcher_style();
  // Start is row 7 of 9: y = 86 + 6 x 15.5; Quit follows.
  EXPECT_EQ(pixel(14, 86 + 6 * 15.5f + 5), style.selected);
  EXPECT_EQ(pixel(14, 86 + 7 * 15.5f + 5), style.panel);
  EXPECT_EQ(pixel(1, 1), style.background);
  stbi_image_free(pixels);

  // A CD that needs the patch: the warning is printed and drawn at the foot.
  const std::string cd = cd_folder(true);
  testing::internal::CaptureStdout();
  host::launcher_picture(game_.table, settings(cd), world_.services(), "launcher:cd", loader::path_text(out));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "launcher status: CD found, needs patch 1.02\nlauncher warning: This CD needs the UK patch 1.02: / " +
                std::string(host::kUkPatchDownloadAddress) + "\nlauncher saved as cd.png\n");
  EXPECT_FALSE(sdl_.called("SDL_RenderPresent")) << "the picture is read back, not shown";

  sdl_.fail("SDL_CreateWindow");
  testing::internal::CaptureStdout();
  host::launcher_picture(game_.table, o, world_.services(), "launcher:none", loader::path_text(out));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "launcher status: Game files are missing\nno window for the launcher's picture\n");
  EXPECT_FALSE(fs::exists(out / "none.png"));
}
