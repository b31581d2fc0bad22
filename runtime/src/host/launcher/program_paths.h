// Where the running program lives, as the launcher and the run log see it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The folder of the file named by APPIMAGE when that is set (an AppImage
// runs from a temporary mount, so its own folder is the one the player
// knows), else the folder of the running program; none when neither has a
// parent folder.
std::optional<std::filesystem::path> program_folder();

// The running program's file name without its extension; "recomp" when it
// cannot be found or is empty.
std::string program_stem();

// The organisation under whose name the per-user files of this program are
// kept, as SDL3's per-user folder is asked for.
inline constexpr const char* kPerUserOrganisation = "Viruruvado Rarer";

// The folder SDL3 gives for this program's per-user files, found without
// SDL3: the system's per-user data folder, then the organisation, then the
// game's title. None when the system names no per-user data folder. Not
// made here.
std::optional<std::filesystem::path> per_user_data_folder(std::string_view app_name);

}  // namespace host
