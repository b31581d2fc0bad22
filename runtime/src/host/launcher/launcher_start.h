// Whether start-up shows the launcher at all, and whether its settings ask
// to skip it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/launcher/game_status.h"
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

// Applies the settings file to the options and answers whether the
// launcher is skipped: only when the settings ask for it, Shift is not
// held, and the folder holds a good, writable copy that is no disc image.
// "--launcher" answers no before anything is read.
bool skip_launcher_check(const loader::GameTable& game, const LauncherServices& services,
                         std::span<const std::string> option_arguments, loader::LaunchOptions& options,
                         const SettingsPlace& place, bool shift_held);
bool skip_launcher_check(const loader::GameTable& game, const LauncherServices& services,
                         std::span<const std::string> option_arguments, loader::LaunchOptions& options);

}  // namespace host
