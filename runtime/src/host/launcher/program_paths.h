// Where the running program lives, as the launcher and the run log see it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The folder of the file named by APPIMAGE when that is set (an AppImage
// runs from a temporary mount, so its own folder is the one the player
// knows), else the folder of the running program; none when neither has a
// parent folder.
std::optional<std::filesystem::path> program_folder();

// The running program's file name without its extension; "recomp" when it
// cannot be found or is empty.
std::string program_stem();

}  // namespace host
