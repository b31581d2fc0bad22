#include "loader/start/program_start.h"

#include <cstdio>
#include <limits>

#include "host/language_pack/language_pack.h"
#include "host/launcher/launcher_loop.h"
#include "host/launcher/launcher_picture.h"
#include "host/launcher/launcher_start.h"
#include "host/launcher/program_paths.h"
#include "host/launcher/settings_file.h"
#include "loader/crash_report.h"
#include "loader/game_folder.h"
#include "loader/game_thread.h"
#include "loader/install_handoff.h"
#include "loader/path_text.h"
#include "loader/run/game_run.h"
#include "loader/run_log.h"
#include "sys/fatal.h"
#include "sys/platform.h"

namespace loader {

namespace fs = std::filesystem;

namespace {

constexpr host::DesktopSize kUnknownDesktop = {1920, 1080};

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  std::size_t at = text.find_first_not_of(kBlank);
  while (at != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kBlank, at);
    words.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = end == std::string_view::npos ? end : text.find_first_not_of(kBlank, end);
  }
  return words;
}

bool is_command_word(const GameTable& game, std::string_view word) {
  for (const auto* list : {&game.renderers, &game.languages})
    for (const NamedChoice& choice : *list)
      if (equal_ignoring_ascii_case(word, choice.command_word)) return true;
  return false;
}

// A game argument as a word of the game's command text. The game splits
// its command text at blanks except inside double quotes, so an argument
// with blanks (or none at all) keeps its own quotes. One that already
// holds a double quote was quoted for the game by the player; it can't be
// quoted again, so it goes as it is.
std::string command_word_of(const std::string& argument) {
  const bool blank = argument.find_first_of(" \t\n\r\f\v") != std::string::npos;
  if ((argument.empty() || blank) && argument.find('"') == std::string::npos) return '"' + argument + '"';
  return argument;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Every option argument is a "--" option: no folder was named.
bool no_folder_argument(std::span<const std::string> options) { return !folder_argument(options); }

bool has_exact(std::span<const std::string> options, std::string_view word) {
  for (const std::string& argument : options)
    if (argument == word) return true;
  return false;
}

void end_with_box(const GameTable& game, const std::string& text) {
  show_error_box(game.title, text);
  sys::exit_process(1);
}

}  // namespace

std::optional<host::DesktopSize> custom_resolution(const GameTable& game,
                                                   std::span<const std::uint64_t> choice_indexes) {
  for (std::size_t i = 0; i < game.patch_options.size(); ++i) {
    const PatchOption& option = game.patch_options[i];
    if (option.key != "resolution") continue;
    if (i >= choice_indexes.size() || choice_indexes[i] >= option.choices.size()) return std::nullopt;
    const std::string_view choice = option.choices[choice_indexes[i]];
    const std::size_t x = choice.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_i32(trimmed(choice.substr(0, x)));
    const auto height = parse_i32(trimmed(choice.substr(x + 1)));
    // A size the game can't open a window of is no size.
    if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
    return host::DesktopSize{*width, *height};
  }
  return std::nullopt;
}

std::string guest_command_text(const GameTable& game, const LaunchOptions& options,
                               std::span<const std::string> game_arguments,
                               const std::function<std::optional<host::DesktopSize>()>& desktop_size) {
  std::vector<std::string> words;
  for (std::string& word : words_of(game.command_line))
    if (!is_command_word(game, word)) words.push_back(std::move(word));
  if (options.renderer < game.renderers.size()) words.emplace_back(game.renderers[options.renderer].command_word);
  if (options.language < game.languages.size()) words.emplace_back(game.languages[options.language].command_word);

  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  if (text.find("{desktop-") != std::string::npos) {
    std::optional<host::DesktopSize> size = custom_resolution(game, options.choice_indexes);
    if (!size && desktop_size) size = desktop_size();
    const host::DesktopSize use = size.value_or(kUnknownDesktop);
    replace_all(text, "{desktop-width}", std::to_string(use.width));
    replace_all(text, "{desktop-height}", std::to_string(use.height));
  }
  for (const std::string& argument : game_arguments) text += " " + command_word_of(argument);
  return text;
}

void program_start(const GameTable& game, std::vector<std::string> arguments) {
  sys::use_binary_standard_streams();
  const SplitArguments split = split_arguments(arguments);

  open_run_log(game.title, game.version);
  install_crash_report(std::string(game.title));

  const std::optional<host::SettingsOverride> override_record = host::settings_snapshot();
  const std::optional<fs::path> base_folder =
      override_record ? std::optional<fs::path>(override_record->base_folder) : host::program_folder();
  auto discover = [&game, &base_folder] { return discover_game_folder(game, base_folder); };
  LaunchOptions options = read_launch_options(game, split.options, sys::environment("RECOMP_SCALE"), discover);
  options.settings_override = override_record.has_value();
  const host::LauncherServices launcher_services =
      host::default_launcher_services(game, install_target_folder(arguments, base_folder));
  host::launcher_picture(game, options, launcher_services);
  host::load_hotkey_settings(game);

  if (host::launcher_wanted(split.options)) {
    if (no_folder_argument(split.options)) options.folder.clear();  // the settings or the player choose
    options.fullscreen = !has_exact(split.options, "--window");
    if (!host::skip_launcher_check(game, launcher_services, split.options, options)) {
      const host::LauncherContext context{split.options, host::running_settings_place(game), launcher_services};
      host::LauncherResult chosen = host::run_launcher(game, options, context);
      if (chosen.outcome == host::LauncherOutcome::Quit) sys::exit_process(0);
      options = std::move(chosen.options);
    }
  }
  // Nothing chose a folder (no launcher window, no settings, an empty
  // argument): look for the game as without a folder argument.
  if (options.folder.empty()) options.folder = discover();

  for (const VariableSetting& setting :
       variables_to_set(options, [](const char* name) { return sys::environment(name).has_value(); })) {
    if (!sys::set_environment(setting.name, setting.value))
      sys::fatal_error(std::string("couldn't set the environment variable ") + setting.name);
  }

  if (auto reason = host::prepare_language_pack(options.language_disc, options.language_pack,
                                                base_folder.value_or(fs::path(".")))) {
    const std::string line = "language pack not used: " + *reason;
    write_log_line(line);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  std::string command = guest_command_text(game, options, split.game, host::query_desktop_size);

  const HandOffSettings hand_off{install_target_folder(arguments, base_folder), options.add_patch,
                                 options.language_pack};
  const HandOffResult settled = hand_off_game_folder(game, options.folder, hand_off, default_install_services());
  if (settled.error_box) {
    if (settled.log_line) write_log_line(*settled.log_line);
    end_with_box(game, *settled.error_box);
  }
  const std::string folder = settled.folder;

  write_log_line("game folder: " + folder + "\ncommand: " + command);

  if (auto report = check_game_folder(game, path_from_text(folder))) {
    write_log_line(*report);
    end_with_box(game, *report);
  }

  GameThread thread = spawn_game_thread([&game, folder = path_from_text(folder),
                                         flags = std::move(options.guest_flags),
                                         choices = std::move(options.choice_indexes),
                                         command = std::move(command)]() mutable {
    run_game(game, std::move(folder), std::move(flags), std::move(choices), std::move(command));
  });
  if (thread.wait() == GameThreadEnd::Fatal) sys::exit_process(1);
}

}  // namespace loader
