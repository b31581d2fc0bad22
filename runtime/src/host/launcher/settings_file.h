// The launcher's settings file: "<program>.settings.ini" beside the
// program, else "launcher.ini" in the per-user folder. A header line, then
// one "key=value" line per setting.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace host {

inline constexpr std::string_view kSettingsHeader = "; Launcher settings for this recompiled game";

// Where the settings of one program live. The per-user file is asked for
// only when the files beside the program give nothing.
struct SettingsPlace {
  std::optional<std::filesystem::path> program_folder;
  std::string stem;
  std::function<std::optional<std::filesystem::path>()> per_user_file;
};

// The running program's place: its folder and stem, and SDL3's per-user
// folder for the game.
SettingsPlace running_settings_place(const loader::GameTable& game);
SettingsPlace running_settings_place(std::string_view app_name);

// "<stem>.settings.ini" in the program's folder, when it starts with the
// header line or does not exist; none when it exists without the header,
// or there is no program folder.
std::optional<std::filesystem::path> settings_path_beside_program(const SettingsPlace& place);

// "launcher.ini" in the folder SDL3 gives for the game's title; without
// SDL3, in the system's per-user data folder for the same names. None when
// neither names a folder.
std::optional<std::filesystem::path> settings_path_per_user(std::string_view app_name);

// The text of the file beside the program; when that can't be read,
// "settings.ini" in the same folder when it starts with the header line.
std::optional<std::string> settings_text_beside_program(const SettingsPlace& place);

// The settings text: beside the program, else the per-user file.
std::optional<std::string> read_settings_text(const SettingsPlace& place);

// The "key=value" lines in file order, keys and values trimmed; lines
// without "=" are left out.
std::vector<std::pair<std::string, std::string>> settings_lines(std::string_view text);

// Applies the settings text to the options: scale and fullscreen replace
// the command line's; the folder only when none was given; the renderer,
// language, drawing, language disc and pack and the patch choices only
// where the command line gave none. Returns a few words on each line that
// was skipped or read otherwise than written.
std::vector<std::string> apply_settings(const loader::GameTable& game, std::string_view text,
                    std::span<const std::string> option_arguments, bool folder_given,
                    loader::LaunchOptions& options);

// Reads the settings text of `place` and applies it; without one the
// options stay as they are. What was skipped goes to the run log.
void load_settings(const loader::GameTable& game, const SettingsPlace& place,
                   std::span<const std::string> option_arguments, bool folder_given,
                   loader::LaunchOptions& options);

// Binds the hotkeys that the settings text's "hotkey." lines name; the
// other lines are left to load_settings.
void load_hotkey_settings(const SettingsPlace& place);
void load_hotkey_settings(const loader::GameTable& game);  // the running program's place

// The whole settings file as the launcher writes it when the game is
// started from it, hotkey lines last.
std::string settings_text_at_start(const loader::GameTable& game, const loader::LaunchOptions& settings);

// Replaces the file with `text` through a temporary file beside it that is
// renamed over it. False when anything failed (the old file then stays).
bool replace_file_text(const std::filesystem::path& path, std::string_view text);

// Writes the settings text beside the program, else to the per-user file.
// False when neither could be written.
bool save_settings_text(const SettingsPlace& place, std::string_view text);

// Stores one patch choice as its "mod.<key>=<index>" line, replacing every
// such line or appending one. Beside the program when that file exists,
// else in the per-user file; a failure is ignored.
void settings_set(const SettingsPlace& place, std::string_view key, std::uint64_t index);
void settings_set(std::string_view app_name, std::string_view key, std::uint64_t index);

}  // namespace host
