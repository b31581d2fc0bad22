// Whether start-up shows the launcher, and the launcher itself. The
// launcher's window is not built yet: it reads the settings and reports
// that it has no window, and start-up goes on with those settings.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/launcher/settings_file.h"
#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace host {

// False with "--play" (any case), a script that is not blank, or headless.
bool launcher_wanted(std::span<const std::string> option_arguments, const std::optional<std::string>& script,
                     const std::optional<std::string>& headless);
bool launcher_wanted(std::span<const std::string> option_arguments);  // from RECOMP_SCRIPT, RECOMP_HEADLESS

// The launcher's own settings store, when the player pointed it at another
// settings file: that file and the folder to treat as the program's.
struct SettingsOverride {
  std::filesystem::path settings_file;
  std::filesystem::path base_folder;
};
std::optional<SettingsOverride> settings_snapshot();

// What the launcher says about a game folder, and whether it may start.
struct GameStatus {
  std::string text;
  bool game_ok = false;
};
GameStatus game_status(const loader::GameTable& game, std::string_view folder);

// "game "<folder>", renderer ..., scale ..., fullscreen ..., 3D on the processor ...".
std::string settings_summary(const loader::GameTable& game, const loader::LaunchOptions& options);

// Applies the settings file to the options and answers whether the
// launcher is skipped: only when the settings ask for it, Shift is not
// held, and the folder holds a good, writable copy that is no disc image.
// "--launcher" answers no before anything is read.
bool skip_launcher_check(const loader::GameTable& game, std::span<const std::string> option_arguments,
                         loader::LaunchOptions& options, const SettingsPlace& place, bool shift_held);
bool skip_launcher_check(const loader::GameTable& game, std::span<const std::string> option_arguments,
                         loader::LaunchOptions& options);

enum class LauncherOutcome { Start, Quit, NoWindow };
struct LauncherResult {
  LauncherOutcome outcome = LauncherOutcome::NoWindow;
  loader::LaunchOptions options;
};

// Shows the launcher with the options (after the settings file) and gives
// the player's choice. Without a window it gives NoWindow and the options
// as the settings left them.
LauncherResult run_launcher(const loader::GameTable& game, loader::LaunchOptions options,
                            std::span<const std::string> option_arguments, const SettingsPlace& place);
LauncherResult run_launcher(const loader::GameTable& game, loader::LaunchOptions options,
                            std::span<const std::string> option_arguments);

}  // namespace host
