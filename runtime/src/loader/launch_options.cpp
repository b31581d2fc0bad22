#include "loader/launch_options.h"

#include <limits>

#include "sys/utf8.h"

namespace loader {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_long_option(std::string_view argument) {
  return argument.size() >= 2 && argument.substr(0, 2) == "--";
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// The text after `prefix` of the first argument that has it, or none.
std::optional<std::string> first_prefixed(std::span<const std::string> options, std::string_view prefix) {
  for (const std::string& argument : options)
    if (starts_with(argument, prefix)) return argument.substr(prefix.size());
  return std::nullopt;
}

std::optional<std::uint32_t> first_number(std::span<const std::string> options, std::string_view prefix) {
  for (const std::string& argument : options) {
    if (!starts_with(argument, prefix)) continue;
    if (auto n = parse_option_number(std::string_view(argument).substr(prefix.size()))) return n;
  }
  return std::nullopt;
}

std::uint64_t choice_from_arguments(std::span<const NamedChoice> choices,
                                    std::span<const std::string> options, std::string_view prefix) {
  for (const std::string& argument : options) {
    if (!starts_with(argument, prefix)) continue;
    if (auto index = named_choice_index(choices, std::string_view(argument).substr(prefix.size())))
      return *index;
  }
  return 0;
}

std::uint32_t anisotropy_level(std::uint32_t n) {
  if (n >= 16) return 16;
  if (n >= 8) return 8;
  if (n >= 4) return 4;
  if (n >= 2) return 2;
  return 1;
}

// "--mod-off=" or "--mod-on=" followed by exactly the key, any case.
bool has_key_option(std::span<const std::string> options, std::string_view prefix, std::string_view key) {
  for (const std::string& argument : options)
    if (starts_with(argument, prefix) &&
        equal_ignoring_ascii_case(std::string_view(argument).substr(prefix.size()), key))
      return true;
  return false;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool has_word_option(std::span<const std::string> options, std::string_view word) {
  for (const std::string& argument : options)
    if (equal_ignoring_ascii_case(argument, word)) return true;
  return false;
}

SplitArguments split_arguments(std::span<const std::string> arguments) {
  SplitArguments split;
  bool in_game = false;
  for (const std::string& argument : arguments) {
    if (!in_game && !argument.empty() && argument[0] == '+') in_game = true;
    if (!in_game || is_long_option(argument)) {
      split.options.push_back(argument);
    } else {
      split.game.push_back(argument);
    }
  }
  return split;
}

std::vector<std::string> bare_arguments(std::span<const std::string> arguments) {
  std::vector<std::string> bare;
  for (const std::string& argument : arguments) {
    if (is_long_option(argument)) continue;
    if (!sys::is_valid_utf8(argument)) break;
    bare.push_back(argument);
  }
  return bare;
}

std::optional<std::string> folder_argument(std::span<const std::string> options) {
  std::vector<std::string> bare = bare_arguments(options);
  if (bare.empty()) return std::nullopt;
  return std::move(bare.front());
}

std::optional<std::uint32_t> parse_option_number(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint64_t> parse_mod_choice(const PatchOption& option, std::string_view text) {
  text = trimmed(text);
  for (std::size_t i = 0; i < option.choices.size(); ++i)
    if (equal_ignoring_ascii_case(text, option.choices[i])) return i;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;  // also "+" alone
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value >= option.choices.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> mod_choice_from_command_line(const PatchOption& option,
                                                          std::span<const std::string> options) {
  constexpr std::string_view kMod = "--mod=";
  for (const std::string& argument : options) {
    if (!starts_with(argument, kMod)) continue;
    const std::string_view rest = std::string_view(argument).substr(kMod.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equal_ignoring_ascii_case(rest.substr(0, colon), option.key)) continue;
    if (auto choice = parse_mod_choice(option, rest.substr(colon + 1))) return choice;
  }
  if (has_key_option(options, "--mod-off=", option.key)) return 0;
  if (has_key_option(options, "--mod-on=", option.key)) return 1;
  return std::nullopt;
}

std::vector<std::uint64_t> resolve_mod_choices(std::span<const PatchOption> patch_options,
                                               std::span<const std::string> options) {
  std::vector<std::uint64_t> choices;
  choices.reserve(patch_options.size());
  for (const PatchOption& option : patch_options)
    choices.push_back(mod_choice_from_command_line(option, options).value_or(option.default_choice));
  return choices;
}

std::optional<std::uint64_t> named_choice_index(std::span<const NamedChoice> choices,
                                                std::string_view text) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (equal_ignoring_ascii_case(text, choices[i].name) ||
        equal_ignoring_ascii_case(text, choices[i].command_word))
      return i;
  return std::nullopt;
}

std::optional<std::string> install_dir_argument(std::span<const std::string> arguments) {
  constexpr std::string_view kInstallDir = "--install-dir=";
  // An empty value names no folder; taking it would put the install's
  // staging folder in the current directory.
  for (const std::string& argument : arguments)
    if (starts_with(argument, kInstallDir) && argument.size() > kInstallDir.size())
      return argument.substr(kInstallDir.size());
  return std::nullopt;
}

LaunchOptions read_launch_options(const GameTable& game, std::span<const std::string> options,
                                  const std::optional<std::string>& scale_variable,
                                  const std::function<std::string()>& discover_folder) {
  LaunchOptions o;
  if (auto folder = folder_argument(options)) {
    o.folder = *folder;
  } else {
    o.folder = discover_folder();
  }

  std::optional<std::uint32_t> scale = first_number(options, "--scale=");
  if (!scale && scale_variable) scale = parse_option_number(*scale_variable);
  o.scale = scale.value_or(3);
  if (o.scale == 0) o.scale = 1;
  if (o.scale > 6) o.scale = 6;

  o.anisotropy = anisotropy_level(first_number(options, "--anisotropy=").value_or(16));
  o.fullscreen = has_word_option(options, "--fullscreen");
  o.drawing_on_processor = has_word_option(options, "--drawing=processor");
  o.renderer = choice_from_arguments(game.renderers, options, "--renderer=");
  o.language = choice_from_arguments(game.languages, options, "--language=");
  o.language_disc = first_prefixed(options, "--language-disc=").value_or("");
  o.language_pack = first_prefixed(options, "--language-pack=").value_or("");
  o.add_patch = first_prefixed(options, "--add-patch=").value_or("");

  for (const GuestFlagEntry& flag : game.guest_flags)
    o.guest_flags.push_back(has_word_option(options, flag.option_text));
  o.choice_indexes = resolve_mod_choices(game.patch_options, options);
  return o;
}

std::vector<VariableSetting> variables_to_set(const LaunchOptions& options,
                                              const std::function<bool(const char*)>& is_set) {
  std::vector<VariableSetting> settings;
  settings.push_back({"RECOMP_SCALE", std::to_string(options.scale)});
  if (options.fullscreen) settings.push_back({"RECOMP_FULLSCREEN", "1"});
  if (!is_set("RECOMP_ANISOTROPY"))
    settings.push_back({"RECOMP_ANISOTROPY", std::to_string(options.anisotropy)});
  if (options.drawing_on_processor && !is_set("RECOMP_GLIDE")) settings.push_back({"RECOMP_GLIDE", "cpu"});
  return settings;
}

}  // namespace loader
