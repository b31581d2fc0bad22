// The pad bind file: a small configuration script of binds for the game's
// joystick buttons, written beside the program the first time the game
// asks for it, so a modern controller works without editing the game's
// own scripts. The game runs it through "+exec zyra2-native-pad.cfg".
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

inline constexpr std::string_view kPadBindFileName = "zyra2-native-pad.cfg";

// The 465 bytes of the file.
std::string_view pad_bind_file_text();

// Writes the file into `folder` (made with its parents when missing),
// replacing any earlier one; the file's path, or none when that fails.
std::optional<std::filesystem::path> write_pad_bind_file_in(const std::filesystem::path& folder);

// The file in the program folder ("." when that is unknown), written on
// the first call of the process; every call gives the first call's result.
std::optional<std::filesystem::path> write_pad_bind_file();

}  // namespace host
