// The launcher's hotkeys page: the runtime's three hotkeys, each rebound
// to a key or pad button, turned off, or all put back to their defaults.
// A loop of its own inside the launcher's, left by Escape, B, Start, Back
// or a close request.
#pragma once

#include "host/launcher/launcher_video.h"
#include "loader/game_table.h"

namespace host {

void run_hotkeys_page(const LauncherVideo& video, const loader::GameTable& game);

}  // namespace host
