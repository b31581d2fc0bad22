// The program's command line and RECOMP_SCALE. Input: the value of
// RECOMP_SCALE up to a NUL byte (absent when the input starts with a NUL
// byte), then the arguments, one per NUL-separated part.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/launch_options.h"
#include "support/fuzz_game_table.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::optional<std::string> scale_variable = input.text_until('\0');
  if (scale_variable->empty()) scale_variable.reset();
  const std::vector<std::string> arguments = fuzz::split(input.rest(), '\0');

  const loader::SplitArguments split = loader::split_arguments(arguments);
  fuzz::check(split.options.size() + split.game.size() == arguments.size(), "arguments lost in the split");
  for (const std::string& argument : split.game)
    fuzz::check(!argument.starts_with("--"), "a \"--\" option went to the game");

  const loader::GameTable& game = fuzz::game_table();
  bool discovered = false;
  const loader::LaunchOptions options = loader::read_launch_options(game, split.options, scale_variable, [&] {
    discovered = true;
    return std::string("game");
  });
  const std::optional<std::string> folder = loader::folder_argument(split.options);
  fuzz::check(discovered != folder.has_value(), "the folder was discovered although one was given, or not asked");
  fuzz::check(options.folder == folder.value_or("game"), "the folder is not the one given");
  fuzz::check(options.scale >= 1 && options.scale <= 6, "a scale outside 1 to 6");
  const std::uint32_t a = options.anisotropy;
  fuzz::check(a == 1 || a == 2 || a == 4 || a == 8 || a == 16, "an anisotropy the renderer has no level for");
  fuzz::check(options.renderer < game.renderers.size(), "a renderer the game does not have");
  fuzz::check(options.language < game.languages.size(), "a language the game does not have");
  fuzz::check(options.guest_flags.size() == game.guest_flags.size(), "a flag count unlike the table's");
  fuzz::check(options.choice_indexes.size() == game.patch_options.size(), "a choice count unlike the options'");
  for (std::size_t i = 0; i < options.choice_indexes.size(); ++i)
    fuzz::check(options.choice_indexes[i] < game.patch_options[i].choices.size(), "a patch choice out of range");

  if (const std::optional<std::string> install = loader::install_dir_argument(arguments))
    fuzz::check(!install->empty(), "an empty install folder");

  const auto variables = loader::variables_to_set(options, [](const char*) { return false; });
  fuzz::check(!variables.empty() && std::string_view(variables[0].name) == "RECOMP_SCALE" &&
                  variables[0].value == std::to_string(options.scale),
              "RECOMP_SCALE is not the scale");
  return 0;
}
