// A game table for the option harnesses, shaped like the game's own but
// with renderers, languages and guest flags too, so that every option has
// something to choose from.
#pragma once

#include <string_view>

#include "loader/game_table.h"

namespace fuzz {

inline const loader::GameTable& game_table() {
  static constexpr std::string_view kFieldOfView[] = {"90 degrees", "100 degrees", "Full height"};
  static constexpr std::string_view kResolution[] = {"Screen", "1280 x 720", "1920 x 1080"};
  static constexpr std::string_view kSwitch[] = {"Off", "On"};
  static constexpr loader::PatchOption kPatchOptions[] = {
      {"hor_plus", "Field of view", kFieldOfView, 1, 0, 0},
      {"resolution", "Resolution", kResolution, 0, 0, 0},
      {"left_stick", "Left stick", kSwitch, 1, 1, 1},
  };
  static constexpr loader::NamedChoice kRenderers[] = {{"+set r_glDriver opengl32", "OpenGL"},
                                                       {"+set r_glDriver 3dfxvgl", "Glide"}};
  static constexpr loader::NamedChoice kLanguages[] = {{"", "English"}, {"+set language de", "German"}};
  static constexpr loader::GuestFlagEntry kGuestFlags[] = {{"--no-intro", 0x500000}, {"--windowed-cursor", 0x500004}};
  static const loader::GameTable table{
      .title = "Zyrander",
      .version = "0.1.0",
      .command_line = "zyra2.exe +set r_mode -1",
      .guest_flags = kGuestFlags,
      .renderers = kRenderers,
      .languages = kLanguages,
      .patch_options = kPatchOptions,
      .short_name = "ZYRA2",
  };
  return table;
}

}  // namespace fuzz
