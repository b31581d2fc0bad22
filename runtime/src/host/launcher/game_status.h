// What the launcher says about the chosen game folder (a folder, a CD, a
// disc image), the warning about files that are there twice, and the
// small path and text rules start-up and the launcher share. Also the
// slots through which dialogs and drops hand paths to the launcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "disc/src/lib/disc.h"
#include "loader/game_table.h"
#include "loader/install_handoff.h"
#include "loader/launch_options.h"
#include "sys/sdl3_api.h"
#include "sys/utf8.h"

namespace host {

// The status line of the game folder; `game_ok` allows Start.
struct GameStatus {
  std::string text;
  bool game_ok = false;
  bool operator==(const GameStatus&) const = default;
};

// A two-line note shown at the foot of the launcher.
struct LauncherNote {
  std::string first, second;
  bool operator==(const LauncherNote&) const = default;
};

// What the installer says about a source.
struct CdState {
  enum class Kind { NotGameCd, Installed, Installable, Unusable, BadPatch };
  Kind kind = Kind::NotGameCd;
  bool needs_patch = false;  // Installable without a patch file, and one is needed
  std::string message;       // Unusable and BadPatch
};

// Everything the launcher asks of the game checks, the disc library and the
// installer. The defaults call them; tests put in their own.
struct LauncherServices {
  std::function<std::optional<std::string>(const std::filesystem::path&)> verify_game_folder;
  // None when the image (or drive) holds the game, else a message.
  std::function<std::optional<std::string>(const std::filesystem::path&)> verify_disc_image;
  std::function<CdState(const std::string& folder, const std::string& patch)> cd_install_state;
  std::function<loader::FolderOrMessage(const std::string& folder, const std::string& patch,
                                        const std::string& language_pack, const disc::Progress&)>
      install_from_cd;
  std::function<loader::FolderOrMessage(const std::string& image, const disc::Progress&)> unpack_disc_image;
  std::function<loader::FolderOrMessage(const std::string& folder, const disc::Progress&)> copy_game_folder;
  std::function<bool(const std::filesystem::path&)> probe_writable;
  std::function<std::optional<std::string>(const std::filesystem::path&)> drive_of_path;
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> find_images;
  std::function<bool(const std::filesystem::path&)> image_opens;
  // The language codes whose packs a disc or folder holds, and a code's name.
  std::function<std::vector<std::string>(const std::filesystem::path&)> languages_on_disc;
  std::function<std::string(std::string_view code)> language_name;
};

// The real ones; installs and copies go to `install_target`.
LauncherServices default_launcher_services(const loader::GameTable& game, std::string install_target);

// The version label of the table's first module ("patch 1.02"); may be empty.
std::string_view version_label(const loader::GameTable& game);

// The status of a CD source; none when it is not the game's CD. Kept for
// the last folder and patch asked about.
std::optional<GameStatus> cd_status(const LauncherServices& services, const loader::GameTable& game,
                                    const std::string& folder, const std::string& patch);
GameStatus game_status(const LauncherServices& services, const loader::GameTable& game, const std::string& folder,
                       const std::string& patch);

// Forgets the kept CD status and language list (tests change the world
// between calls).
void forget_launcher_caches();

// Names in one folder that differ only in letter case, over the whole
// tree; the walk goes at most `kDuplicateWalkDepth` folders deep and looks
// at most at `kDuplicateWalkEntries` entries.
inline constexpr int kDuplicateWalkDepth = 16;
inline constexpr std::size_t kDuplicateWalkEntries = 200000;
std::optional<LauncherNote> duplicate_files_warning(const std::string& folder);

// "..." and the last max - 3 characters when the text is longer than max.
std::string shorten_text(std::string_view text, std::size_t max);
// The full path when it can be resolved, without a leading "\\?\".
std::string display_path(std::string_view path);
// The path itself for a folder or a disc image, else its parent folder.
std::string folder_of_picked_path(std::string_view path);
// The game folder, image or drive a picked path stands for.
std::string resolve_picked_path(const LauncherServices& services, std::string_view path);
// The languages on a disc, kept for the last path asked about.
std::vector<std::string> cached_languages_on_disc(const LauncherServices& services, std::string_view path);

// The path in double quotes, backslashes and double quotes escaped, and
// control characters written as escapes.
std::string quoted_path(std::string_view path);
// "game "<folder>", renderer ..., scale ..., fullscreen ..., 3D on the processor ...".
std::string settings_summary(const loader::GameTable& game, const loader::LaunchOptions& settings);
void log_settings_summary(const loader::GameTable& game, const loader::LaunchOptions& settings);

// Writes "launcher: <message>" to the run log.
void launcher_log(std::string_view message);

// The two-line note for a CD that needs the UK patch.
inline constexpr std::string_view kNeedsPatchStatus = "CD found, needs patch 1.02";
inline constexpr std::string_view kUkPatchDownloadAddress = "https://zyrander.example/patch-1.02";
LauncherNote needs_patch_note();
// The first note the table's folder checks give for the folder and language.
std::optional<LauncherNote> probe_note(const loader::GameTable& game, const loader::LaunchOptions& settings);

// One path, handed from a dialog or a drop to the launcher's frame loop.
// A new path replaces one not taken yet.
class PathSlot {
 public:
  void put(std::string path);
  std::optional<std::string> take();

 private:
  std::mutex lock_;
  std::optional<std::string> path_;
};
PathSlot& picked_path_slot();
PathSlot& patch_path_slot();
PathSlot& language_disc_slot();

// SDL's dialog completions: the first chosen path goes to the picked-path
// slot (folder and file dialogs) or the patch slot (patch dialog).
void RECOMP_SDLCALL folder_dialog_done(void* userdata, const char* const* paths, int filter);
void RECOMP_SDLCALL file_dialog_done(void* userdata, const char* const* paths, int filter);

using sys::valid_utf8;

}  // namespace host
