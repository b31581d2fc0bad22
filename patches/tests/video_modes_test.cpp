#include "patches/video_modes.h"

#include "patch_fixture.h"

namespace patches_test {
namespace {

using patches::ModeSize;

std::string text_at(const Machine& m, Address at, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(m.ptr(at)), length);
}
std::string cstr_at(const Machine& m, Address at) { return reinterpret_cast<const char*>(m.ptr(at)); }

// Stand-ins for the engine's functions around the patches.
struct Engine {
  std::string file;               // what vfs_load_file loads
  u32 allocation = 0x31000000;    // what tagmem_alloc_file gives (0: none)
  std::vector<u32> allocated, freed;
  std::vector<std::string> stored;  // cvar_store_text: "name=value from caller"
};
Engine engine;

constexpr Address kLoadedBuffer = 0x30000000;

void load_file(Machine& m) {  // cdecl (name, buffer word, third)
  const u32 buffer_word = m.u32(m.esp + 8);
  if (buffer_word != 0) {
    std::copy(engine.file.begin(), engine.file.end(), m.ptr(kLoadedBuffer));
    m.set_u8(kLoadedBuffer + static_cast<u32>(engine.file.size()), 0);
    m.set_u32(buffer_word, kLoadedBuffer);
  }
  m.eax = static_cast<u32>(engine.file.size());
  m.esp += 4;
}
void alloc_file(Machine& m) {
  engine.allocated.push_back(m.u32(m.esp + 4));
  m.eax = engine.allocation;
  m.esp += 4;
}
void free_file(Machine& m) {
  engine.freed.push_back(m.u32(m.esp + 4));
  m.esp += 4;
}
void store_text(Machine& m) {
  char from[16];
  std::snprintf(from, sizeof from, "%x", m.u32(m.esp));
  engine.stored.push_back(cstr_at(m, m.u32(m.esp + 4)) + "=" + cstr_at(m, m.u32(m.esp + 8)) + " from " + from);
  m.esp += 4;
}
void mode_routine(Machine& m) { m.esp += 4; }

class VideoModes : public PatchFixture {
 protected:
  VideoModes()
      : PatchFixture({{patches::kTagmemAllocFile, alloc_file},
                      {patches::kTagmemFreeForCgame, free_file},
                      {patches::kCvarStoreText, store_text}}) {
    engine = Engine{};
    m.esp = 0x6FFF1002;  // not a multiple of 4: the scratch text is placed from it rounded down
  }

  // vfs_load_file(name, &buffer, 0) through the patch: the length, and the
  // buffer's text.
  std::pair<u32, std::string> load(const std::string& name) {
    constexpr Address kName = 0x32000000, kBufferWord = 0x32000100;
    std::copy(name.begin(), name.end(), m.ptr(kName));
    m.set_u8(kName + static_cast<u32>(name.size()), 0);
    m.set_u32(kBufferWord, 0);
    call_cdecl([](Machine& mm) { patches::options_menu(mm, load_file, desktop_); }, {kName, kBufferWord, 0});
    desktop_ = std::nullopt;
    return {m.eax, text_at(m, m.u32(kBufferWord), m.eax)};
  }
  void with_desktop(std::optional<std::pair<int, int>> size) { desktop_ = size; }

  static inline std::optional<std::pair<int, int>> desktop_;
};

const std::string kMenu =
    "{ // options\r\n"
    "linkstring 8 \"1280 x 1024\"\r\n"
    "linkstring 9 \"1600 x 1200\"\r\n"
    "text \"caf\xe9 \xff\"\r\n"
    "addpopup \"MENU\" \"1280 x 1024\" command \"set ui_newvidmode 8\"\r\n"
    "addpopup \"MENU\" \"1600 x 1200\" command \"set ui_newvidmode 9\"\r\n"
    "}\r\n";

TEST_F(VideoModes, TheOptionsMenuGainsTheWideModesAndTheDesktopSizeByteForByte) {
  engine.file = kMenu;
  with_desktop(std::pair{1366, 768});
  const auto [length, text] = load("ui/options.urc");
  const std::string expected =
      "{ // options\r\n"
      "linkstring 8 \"1280 x 1024\"\r\n"
      "linkstring 9 \"1600 x 1200\""
      "\r\nlinkstring 20 \"1280 x 720\""
      "\r\nlinkstring 21 \"1366 x 768\""
      "\r\nlinkstring 22 \"1600 x 900\""
      "\r\nlinkstring 23 \"1680 x 1050\""
      "\r\nlinkstring 24 \"1920 x 1080\""
      "\r\nlinkstring 25 \"1920 x 1200\""
      "\r\nlinkstring 26 \"2560 x 1080\""
      "\r\nlinkstring 27 \"2560 x 1440\""
      "\r\nlinkstring 28 \"3840 x 2160\""
      "\r\n"
      "text \"caf\xe9 \xff\"\r\n"
      "addpopup \"MENU\" \"1280 x 1024\" command \"set ui_newvidmode 8\"\r\n"
      "addpopup \"MENU\" \"1600 x 1200\" command \"set ui_newvidmode 9\""
      "\r\naddpopup \"MENU\" \"1280 x 720\" command \"set ui_newvidmode 20; set r_customwidth 1280; set r_customheight 720; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"1366 x 768\" command \"set ui_newvidmode 21; set r_customwidth 1366; set r_customheight 768; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"1600 x 900\" command \"set ui_newvidmode 22; set r_customwidth 1600; set r_customheight 900; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"1680 x 1050\" command \"set ui_newvidmode 23; set r_customwidth 1680; set r_customheight 1050; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"1920 x 1080\" command \"set ui_newvidmode 24; set r_customwidth 1920; set r_customheight 1080; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"1920 x 1200\" command \"set ui_newvidmode 25; set r_customwidth 1920; set r_customheight 1200; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"2560 x 1080\" command \"set ui_newvidmode 26; set r_customwidth 2560; set r_customheight 1080; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"2560 x 1440\" command \"set ui_newvidmode 27; set r_customwidth 2560; set r_customheight 1440; set r_mode -1; vid_restart\""
      "\r\naddpopup \"MENU\" \"3840 x 2160\" command \"set ui_newvidmode 28; set r_customwidth 3840; set r_customheight 2160; set r_mode -1; vid_restart\""
      "\r\n"
      "}\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(m.u8(0x31000000 + length), 0) << "terminated";
  EXPECT_EQ(engine.allocated, std::vector<u32>{static_cast<u32>(expected.size() + 1)});
  EXPECT_EQ(engine.freed, std::vector<u32>{kLoadedBuffer}) << "the loaded buffer is given back";
}

TEST_F(VideoModes, OnlyTheMenuFileByItsWholeNameInAnyCaseIsChanged) {
  engine.file = kMenu;
  const struct {
    const char* name;
    bool changed;
  } cases[] = {
      {"ui/options.urc", true},      {"UI\\Options.URC", true},  {"ui/options.urc.bak", false},
      {"./ui/options.urc", false},   {"ui/options.ur", false},   {"ui/other.urc", false},
  };
  for (const auto& c : cases) {
    const auto [length, text] = load(c.name);
    EXPECT_EQ(text != kMenu, c.changed) << c.name;
    EXPECT_EQ(length != kMenu.size(), c.changed) << c.name;
  }
}

TEST_F(VideoModes, AFailedAllocationKeepsTheLoadedFile) {
  engine.file = kMenu;
  engine.allocation = 0;
  const auto [length, text] = load("ui/options.urc");
  EXPECT_EQ(text, kMenu);
  EXPECT_EQ(length, kMenu.size());
  EXPECT_TRUE(engine.freed.empty());
}

TEST_F(VideoModes, ALengthQueryOrAnEmptyFileIsPassedThrough) {
  engine.file = kMenu;
  constexpr Address kName = 0x32000000;
  std::string name = "ui/options.urc";
  std::copy(name.begin(), name.end() + 1, m.ptr(kName));
  call_cdecl([](Machine& mm) { patches::options_menu(mm, load_file, std::nullopt); }, {kName, 0, 0});
  EXPECT_EQ(m.eax, kMenu.size());
  engine.file.clear();
  EXPECT_EQ(load("ui/options.urc").first, 0u);
  EXPECT_TRUE(engine.allocated.empty());
}

TEST(VideoModeList, TheDesktopSizeJoinsTheWideModesUnlessStandardSmallOrThereAlready) {
  const std::vector<ModeSize> built_in = {{1280, 720},  {1600, 900},  {1680, 1050}, {1920, 1080},
                                          {1920, 1200}, {2560, 1080}, {2560, 1440}, {3840, 2160}};
  const struct {
    std::optional<std::pair<int, int>> desktop;
    std::optional<ModeSize> added;  // and where it goes
    std::size_t at = 0;
  } cases[] = {
      {std::nullopt, std::nullopt},          {std::pair{1920, 1080}, std::nullopt},
      {std::pair{1600, 1200}, std::nullopt}, {std::pair{800, 400}, std::nullopt},
      {std::pair{639, 480}, std::nullopt},   {std::pair{1366, 768}, ModeSize{1366, 768}, 1},
      {std::pair{640, 480}, std::nullopt},   {std::pair{5120, 2880}, ModeSize{5120, 2880}, 8},
      {std::pair{1920, 1000}, ModeSize{1920, 1000}, 3},
  };
  for (const auto& c : cases) {
    std::vector<ModeSize> expected = built_in;
    if (c.added) expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.at), *c.added);
    EXPECT_EQ(patches::added_menu_modes(c.desktop), expected)
        << (c.desktop ? std::to_string(c.desktop->first) + " x " + std::to_string(c.desktop->second) : "none");
  }
}

TEST(VideoModeList, LineEndsStopBeforeTheLineBreak) {
  const struct {
    std::string_view text, needle;
    std::optional<std::size_t> end;
  } cases[] = {
      {"ab\r\ncd\r\n", "a", 2}, {"ab\ncd\n", "c", 5}, {"ab\ncd", "d", 5}, {"ab\ncd", "x", std::nullopt},
      {"x\r", "x", 1},          {"\r\n", "\r", 0},    {"", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(patches::find_line_end(c.text, c.needle), c.end) << c.text;
}

TEST(VideoModeList, MenusWithoutBothMarkersInOrderAreLeftAlone) {
  const ModeSize mode[] = {{1280, 720}};
  const std::string link = "linkstring 9 \"1600 x 1200\"", popup = "addpopup \"MENU\" \"1600 x 1200\"";
  EXPECT_EQ(patches::with_added_modes(link + "\n", mode), std::nullopt);
  EXPECT_EQ(patches::with_added_modes(popup + "\n", mode), std::nullopt);
  EXPECT_EQ(patches::with_added_modes(popup + "\n" + link + "\n", mode), std::nullopt);
  // Bare line feeds: the lines go before them; the last line has none.
  EXPECT_EQ(patches::with_added_modes(link + "\n" + popup, mode),
            link + "\r\nlinkstring 20 \"1280 x 720\"\n" + popup +
                "\r\naddpopup \"MENU\" \"1280 x 720\" command \"set ui_newvidmode 20; set r_customwidth 1280; "
                "set r_customheight 720; set r_mode -1; vid_restart\"");
}

TEST_F(VideoModes, ANonStandardSizeIsNamedInTheModeVariable) {
  const std::string name = "r_modename";  // the engine's text at 0x4df828
  std::copy(name.begin(), name.end() + 1, m.ptr(patches::kModeVariableName));
  const struct {
    std::int32_t width, height;
    std::vector<std::string> stored;
  } cases[] = {
      {1024, 768, {}},
      {1920, 1080, {"r_modename=1920 x 1080 from 40ab60"}},
      {-5, 2147483647, {"r_modename=-5 x 2147483647 from 40ab60"}},
  };
  for (const auto& c : cases) {
    engine.stored.clear();
    m.set_i32(patches::kVideoWidth, c.width);
    m.set_i32(patches::kVideoHeight, c.height);
    const u32 esp = m.esp;
    call_cdecl([](Machine& mm) { patches::mode_name(mm, mode_routine); }, {});
    EXPECT_EQ(engine.stored, c.stored) << c.width << " x " << c.height;
    EXPECT_EQ(m.esp, esp);
  }
  EXPECT_EQ(cstr_at(m, (0x6FFF1002u & ~3u) - 64), "-5 x 2147483647") << "the scratch below the stack";
}

}  // namespace
}  // namespace patches_test
