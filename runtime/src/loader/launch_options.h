// The program's command line and RECOMP_ variables, read into the options
// a run starts with. The launcher and its settings file may change them
// afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/game_table.h"

namespace loader {

struct LaunchOptions {
  std::string folder;                        // may be empty: the launcher chooses
  std::vector<bool> guest_flags;             // one per GuestFlagEntry of the table
  std::vector<std::uint64_t> choice_indexes;  // one per PatchOption of the table
  std::string language_disc;
  std::string language_pack;
  std::string add_patch;  // patch archive for a CD that needs one
  std::uint64_t renderer = 0;
  std::uint64_t language = 0;
  std::uint32_t scale = 3;        // 1 to 6
  std::uint32_t anisotropy = 16;  // 1, 2, 4, 8 or 16
  bool fullscreen = false;
  bool drawing_on_processor = false;
  bool settings_override = false;
  bool skip_launcher = false;
};

// The program's own options, and the arguments meant for the game ("+set
// name value" and what follows the first "+" argument, except "--"
// options).
struct SplitArguments {
  std::vector<std::string> options;
  std::vector<std::string> game;
};
SplitArguments split_arguments(std::span<const std::string> arguments);

// ASCII letters folded, nothing else.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool has_word_option(std::span<const std::string> options, std::string_view word);  // any case

// Every argument that does not begin with "--" (an argument of fewer than 2
// characters counts), in order, up to the first that is not UTF-8 text.
std::vector<std::string> bare_arguments(std::span<const std::string> arguments);

// The first of the bare arguments, unchanged.
std::optional<std::string> folder_argument(std::span<const std::string> options);

// An unsigned 32-bit decimal number with an optional leading "+": digits
// only, at least one; overflow gives none.
std::optional<std::uint32_t> parse_option_number(std::string_view text);

// A choice text (any case, trimmed) or an index below the choice count.
std::optional<std::uint64_t> parse_mod_choice(const PatchOption& option, std::string_view text);

// What "--mod=key:choice", "--mod-off=key" and "--mod-on=key" choose for
// the option, in that order of precedence.
std::optional<std::uint64_t> mod_choice_from_command_line(const PatchOption& option,
                                                          std::span<const std::string> options);

// One choice per option, in the options' order: what the command line
// chooses, else the option's default.
std::vector<std::uint64_t> resolve_mod_choices(std::span<const PatchOption> patch_options,
                                               std::span<const std::string> options);

// The index of the first entry whose name or command word equals `text`
// (any case), trying each entry's name before its command word.
std::optional<std::uint64_t> named_choice_index(std::span<const NamedChoice> choices,
                                                std::string_view text);

// The value of the first argument that begins with "--install-dir=" and
// names something, among all arguments (game arguments too).
std::optional<std::string> install_dir_argument(std::span<const std::string> arguments);

// Builds the options from the option arguments and the value of
// RECOMP_SCALE. `discover_folder` is asked only when no folder argument
// is given.
LaunchOptions read_launch_options(const GameTable& game, std::span<const std::string> options,
                                  const std::optional<std::string>& scale_variable,
                                  const std::function<std::string()>& discover_folder);

// The variables start-up hands to the services that start later, in the
// order they are set: RECOMP_SCALE always, RECOMP_FULLSCREEN when full
// screen, RECOMP_ANISOTROPY and RECOMP_GLIDE only when not set already.
struct VariableSetting {
  const char* name;
  std::string value;
};
std::vector<VariableSetting> variables_to_set(const LaunchOptions& options,
                                              const std::function<bool(const char*)>& is_set);

}  // namespace loader
