#include "program/src/game_table.h"

#include <array>
#include <cstdint>

#include "cgamelib/dispatch_table.h"
#include "engine/dispatch_table.h"
#include "gamelib/dispatch_table.h"
#include "patches/patch_table.h"

namespace game {

namespace {

using loader::ModuleFileEntry;
using loader::PatchOption;
using loader::RegistrySeed;

// Each module file is accepted in either of two versions of patch 1.02.
// These digests are placeholders until the real files' digests are filled
// in: no real file matches them, so every check reports a different version.
constexpr ModuleFileEntry kModuleFiles[] = {
    {"zyra2.exe",
     "0000000000000000000000000000000000000000000000000000000000000001 "
     "0000000000000000000000000000000000000000000000000000000000000002",
     "patch 1.02", 0x400000},
    {"zyra/ziruz86.dll",
     "0000000000000000000000000000000000000000000000000000000000000003 "
     "0000000000000000000000000000000000000000000000000000000000000004",
     "", 0x11000000},
    {"zyra/cziruz86.dll",
     "0000000000000000000000000000000000000000000000000000000000000005 "
     "0000000000000000000000000000000000000000000000000000000000000006",
     "", 0x12000000},
};

constexpr std::string_view kFieldOfView[] = {"90 degrees", "95 degrees", "100 degrees",
                                             "105 degrees", "Full height"};
constexpr std::string_view kHudSize[] = {"Original", "75%", "100%", "125%", "150%"};
constexpr std::string_view kLeftStick[] = {"Light push walks", "Original"};
constexpr std::string_view kResolution[] = {"Screen",      "1280 x 720",  "1600 x 900",
                                            "1920 x 1080", "2560 x 1440", "3840 x 2160",
                                            "1024 x 768",  "1280 x 960",  "1600 x 1200"};

constexpr PatchOption kPatchOptions[] = {
    {"hor_plus", "Field of view", kFieldOfView, 2, 0, 0},
    {"hud_size", "HUD size", kHudSize, 2, 0, 1},
    {"left_stick", "Left stick", kLeftStick, 0, 0, 0},
    {"resolution", "Resolution", kResolution, 0, 0, 0},
};

constexpr RegistrySeed kRegistrySeeds[] = {
    {"SOFTWARE\\Talmora\\ZYRA2\\PATH", "D:\\"},
};

// The window icon: an amber "Z" on a rounded copper tile, in the launcher's colours.
constexpr std::array<std::uint8_t, loader::kWindowIconBytes> make_icon() {
  std::array<std::uint8_t, loader::kWindowIconBytes> icon{};
  constexpr int side = static_cast<int>(loader::kWindowIconSide);
  auto inside_tile = [](int x, int y, int inset) {
    // A square with corners rounded off by a radius of 10.
    const int lo = 2 + inset, hi = side - 3 - inset, r = 10 - inset;
    if (x < lo || x > hi || y < lo || y > hi) return false;
    const int cx = x < lo + r ? lo + r : (x > hi - r ? hi - r : x);
    const int cy = y < lo + r ? lo + r : (y > hi - r ? hi - r : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  auto in_letter = [](int x, int y) {
    if (x < 15 || x > 48 || y < 14 || y > 49) return false;
    if (y <= 21 || y >= 42) return true;  // the two bars
    const int diagonal = 48 - (y - 22) * 33 / 19;
    return x - diagonal <= 4 && diagonal - x <= 4;
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t r = 0, g = 0, b = 0, a = 0;
      if (in_letter(x, y)) {
        r = 0xFF, g = 0xD8, b = 0x70, a = 0xFF;
      } else if (inside_tile(x, y, 2)) {
        r = 0x5C, g = 0x3A, b = 0x26, a = 0xFF;
      } else if (inside_tile(x, y, 0)) {
        r = 0xC8, g = 0x88, b = 0x5A, a = 0xFF;
      }
      const std::size_t at = (static_cast<std::size_t>(y) * side + x) * 4;
      icon[at] = r, icon[at + 1] = g, icon[at + 2] = b, icon[at + 3] = a;
    }
  }
  return icon;
}

constexpr auto kWindowIcon = make_icon();

}  // namespace

const loader::GameTable& game_table() {
  // Every translated module's entries, in the order of the module files:
  // the game run resolves indirect calls into any of them through this one
  // table. The game patches come last, so each replaces the entry at its address.
  static const loader::CombinedDispatchTable dispatch{engine::dispatch_table(), gamelib::dispatch_table(),
                                                      cgamelib::dispatch_table(), patches::dispatch_table()};
  static const loader::GameTable table{
      .title = "Zyrander",
      .version = "0.1.0",
      .needs_text = "Zyrander with the official patch 1.02 (any language), or its CD (with the UK "
                    "patch 1.02 file for a CD that needs it)",
      .command_line = "zyra2.exe +set r_mode -1 +set r_customwidth {desktop-width} +set "
                      "r_customheight {desktop-height} +set com_maxfps 0 +set in_mouse -1 +set "
                      "in_joystick 1 +exec zyra2-native-pad.cfg",
      .guest_flags = {},
      .renderers = {},
      .languages = {},
      .patch_options = kPatchOptions,
      .folder_checks = {},
      .module_files = kModuleFiles,
      .dispatch_table = dispatch.table(),
      .window_icon = kWindowIcon,
      .cd_audio_table = {},
      .registry_seeds = kRegistrySeeds,
      .short_name = "ZYRA2",
      .launcher_style = "style=ferrane;background=241c18;panel=342a24;selected=5c3a26;"
                        "border=c8885a;text=ffffff;value=ffffff;good=a8d4ff;bad=ffb050;"
                        "dim=d0c4b8;warning=ffd870",
  };
  return table;
}

}  // namespace game
