// The game run's store of patch choices the game changes while it runs
// (the HUD size hotkey): each goes to the settings file, so the next start
// keeps it. Nothing is stored while an automation script runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/mod/host_state.h"

namespace host {

void save_patch_choice(const ::HostState& host, std::string_view key, std::uint64_t choice);

}  // namespace host
