#include "host/launcher/launcher_start.h"

#include <system_error>

#include "disc/src/lib/disc.h"
#include "loader/game_folder.h"
#include "loader/install_handoff.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "sys/platform.h"
#include "sys/sdl_library.h"

namespace host {

namespace fs = std::filesystem;

namespace {

void log(std::string_view message) { loader::write_log_line("launcher: " + std::string(message)); }

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

// The status of a folder whose check gave a report: its first line of
// missing, unreadable or different files, or a summary of it when it names
// more than two files.
std::string status_of_report(std::string_view report) {
  struct Kind {
    std::string_view start, summary;
  };
  static constexpr Kind kKinds[] = {
      {"Missing: ", "Game files are missing"},
      {"Can't be read: ", "Game files can't be read"},
      {"From a different version: ", "Game files are from a different version"},
  };
  for (std::string_view line : split(report, "\n")) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (const Kind& kind : kKinds) {
      if (!line.starts_with(kind.start)) continue;
      if (split(line.substr(kind.start.size()), ", ").size() > 2) return std::string(kind.summary);
      return std::string(line);
    }
  }
  return "Game files not found";
}

}  // namespace

bool launcher_wanted(std::span<const std::string> option_arguments, const std::optional<std::string>& script,
                     const std::optional<std::string>& headless) {
  return !loader::has_word_option(option_arguments, "--play") && !loader::is_unattended_given(script, headless);
}

bool launcher_wanted(std::span<const std::string> option_arguments) {
  return launcher_wanted(option_arguments, sys::environment("RECOMP_SCRIPT"), sys::environment("RECOMP_HEADLESS"));
}

std::optional<SettingsOverride> settings_snapshot() {
  return std::nullopt;  // the launcher can't pick another settings file yet
}

GameStatus game_status(const loader::GameTable& game, std::string_view folder) {
  const std::string_view label = game.module_files.empty() ? std::string_view() : game.module_files[0].version_label;
  const fs::path path = loader::path_from_text(folder);
  if (disc::disc_is_image_path(path)) {
    const loader::FolderOrMessage root = loader::check_disc_image(game, path, loader::default_install_services());
    if (!root.folder) return {root.message, false};
    if (label.empty()) return {"Disc image found, unpacked at start", true};
    return {"Found: " + std::string(label) + ", disc image", true};
  }
  if (auto report = loader::check_game_folder(game, path)) return {status_of_report(*report), false};
  const bool writable = disc::disc_probe_writable(path);
  if (label.empty()) return {writable ? "Game files found" : "Game found on disc, copied at start", true};
  return {"Found: " + std::string(label) + (writable ? "" : ", on disc"), true};
}

std::string settings_summary(const loader::GameTable& game, const loader::LaunchOptions& options) {
  const std::string renderer = options.renderer < game.renderers.size()
                                   ? std::string(game.renderers[options.renderer].name)
                                   : std::string("the game's only one");
  return "game " + quoted_text(options.folder) + ", renderer " + renderer + ", scale " + std::to_string(options.scale) +
         ", fullscreen " + (options.fullscreen ? "true" : "false") + ", 3D on the processor " +
         (options.drawing_on_processor ? "true" : "false");
}

bool skip_launcher_check(const loader::GameTable& game, std::span<const std::string> option_arguments,
                         loader::LaunchOptions& options, const SettingsPlace& place, bool shift_held) {
  if (loader::has_word_option(option_arguments, "--launcher")) return false;
  load_settings(game, place, option_arguments, loader::folder_argument(option_arguments).has_value(), options);
  if (!options.skip_launcher) return false;
  if (shift_held) {
    log("Shift held: showing the launcher");
    return false;
  }
  const GameStatus status = game_status(game, options.folder);
  if (!status.game_ok) {
    log("launcher skipping is on, but the game folder no longer checks out (" + status.text + "): showing it");
    return false;
  }
  const fs::path folder = loader::path_from_text(options.folder);
  if (!disc::disc_is_image_path(folder) && disc::disc_probe_writable(folder) &&
      !loader::check_game_folder(game, folder)) {
    log("skipped, as chosen; --launcher or Shift at start brings it back");
    log(settings_summary(game, options));
    return true;
  }
  return false;
}

bool skip_launcher_check(const loader::GameTable& game, std::span<const std::string> option_arguments,
                         loader::LaunchOptions& options) {
  return skip_launcher_check(game, option_arguments, options, running_settings_place(game), sys::shift_key_held());
}

LauncherResult run_launcher(const loader::GameTable& game, loader::LaunchOptions options,
                            std::span<const std::string> option_arguments, const SettingsPlace& place) {
  load_settings(game, place, option_arguments, loader::folder_argument(option_arguments).has_value(), options);
  log(settings_summary(game, options));
  log("opening the window");
  const char* no_window = sys::sdl_library() ? "this build has no launcher window yet" : "SDL3 couldn't be loaded";
  log(std::string("no window: ") + no_window);
  return {LauncherOutcome::NoWindow, std::move(options)};
}

LauncherResult run_launcher(const loader::GameTable& game, loader::LaunchOptions options,
                            std::span<const std::string> option_arguments) {
  return run_launcher(game, std::move(options), option_arguments, running_settings_place(game));
}

}  // namespace host
