// The launcher's settings file, applied over the command line's options.
// Input: the option arguments (one per line) up to a NUL byte, a byte
// saying whether a folder was given, then the settings text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/launcher/settings_file.h"
#include "loader/launch_options.h"
#include "support/fuzz_game_table.h"
#include "support/fuzz_support.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::vector<std::string> arguments = fuzz::split(input.text_until('\0'), '\n');
  const bool folder_given = input.flag();
  const std::string text = input.rest();

  for (const auto& [key, value] : host::settings_lines(text)) {
    for (const std::string* part : {&key, &value}) {
      fuzz::check(part->find('\n') == std::string::npos, "a setting holds a line feed");
      if (!part->empty()) fuzz::check(!blank(part->front()) && !blank(part->back()), "a setting not trimmed");
    }
    fuzz::check(key.find('=') == std::string::npos, "a key holds '='");
  }

  const loader::GameTable& game = fuzz::game_table();
  loader::LaunchOptions options = loader::read_launch_options(game, arguments, std::nullopt, [] { return "game"; });
  const std::string folder_before = options.folder;
  for (const std::string& note : host::apply_settings(game, text, arguments, folder_given, options))
    fuzz::check(note.find('\n') == std::string::npos, "a note on a skipped line spans lines");

  fuzz::check(options.scale >= 1 && options.scale <= 6, "a scale outside 1 to 6");
  fuzz::check(options.renderer < game.renderers.size(), "a renderer the game does not have");
  fuzz::check(options.language < game.languages.size(), "a language the game does not have");
  fuzz::check(options.choice_indexes.size() == game.patch_options.size(), "a choice count unlike the options'");
  for (std::size_t i = 0; i < options.choice_indexes.size(); ++i)
    fuzz::check(options.choice_indexes[i] < game.patch_options[i].choices.size(), "a patch choice out of range");
  if (folder_given) fuzz::check(options.folder == folder_before, "the settings replaced a given folder");
  // The settings file's pack name is read in capitals; the command line's stays as given.
  const bool pack_given = std::any_of(arguments.begin(), arguments.end(),
                                      [](const std::string& a) { return a.starts_with("--language-pack="); });
  if (!pack_given)
    for (char c : options.language_pack) fuzz::check(c < 'a' || c > 'z', "a language pack name not in capitals");
  return 0;
}
