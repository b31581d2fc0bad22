// The scripted launcher picture: when the automation script holds a token
// "launcher:NAME", start-up draws the launcher's main page once (focus on
// Start), prints its status lines and writes the picture as NAME.png into
// the script's output folder.
#pragma once

#include <optional>
#include <string>

#include "host/launcher/game_status.h"
#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace host {

// The NAME of the script's first "launcher:" token; none without one.
std::optional<std::string> launcher_picture_name(std::string_view script);

void launcher_picture(const loader::GameTable& game, const loader::LaunchOptions& settings,
                      const LauncherServices& services, const std::optional<std::string>& script,
                      const std::optional<std::string>& output_folder);
// With RECOMP_SCRIPT and RECOMP_OUT.
void launcher_picture(const loader::GameTable& game, const loader::LaunchOptions& settings,
                      const LauncherServices& services);

}  // namespace host
