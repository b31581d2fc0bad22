#include "host/launcher/launcher_start.h"

#include "disc/src/lib/disc.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "sys/platform.h"

namespace host {

namespace fs = std::filesystem;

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

bool skip_launcher_check(const loader::GameTable& game, const LauncherServices& services,
                         std::span<const std::string> option_arguments, loader::LaunchOptions& options,
                         const SettingsPlace& place, bool shift_held) {
  if (loader::has_word_option(option_arguments, "--launcher")) return false;
  load_settings(game, place, option_arguments, loader::folder_argument(option_arguments).has_value(), options);
  if (!options.skip_launcher) return false;
  if (shift_held) {
    launcher_log("Shift held: showing the launcher");
    return false;
  }
  const GameStatus status = game_status(services, game, options.folder, options.add_patch);
  if (!status.game_ok) {
    launcher_log("launcher skipping is on, but the game folder no longer checks out (" + status.text +
                 "): showing it");
    return false;
  }
  const fs::path folder = loader::path_from_text(options.folder);
  if (!disc::disc_is_image_path(folder) && services.probe_writable(folder) && !services.verify_game_folder(folder)) {
    launcher_log("skipped, as chosen; --launcher or Shift at start brings it back");
    log_settings_summary(game, options);
    return true;
  }
  return false;
}

bool skip_launcher_check(const loader::GameTable& game, const LauncherServices& services,
                         std::span<const std::string> option_arguments, loader::LaunchOptions& options) {
  return skip_launcher_check(game, services, option_arguments, options, running_settings_place(game),
                             sys::shift_key_held());
}

}  // namespace host
