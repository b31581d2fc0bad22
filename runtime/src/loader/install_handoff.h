// Settling the folder the game runs from, without a window: a CD drive, a
// folder of disc images, the game's CD, a disc image or a read-only game
// folder is installed, unpacked or copied into the install target folder
// first. Failures become the text of an error box that ends the start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disc/src/lib/disc.h"
#include "host/cd_install/cd_install.h"
#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace loader {

// An opened disc: its files in the disc's listing order, and their bytes.
class DiscReader {
 public:
  virtual ~DiscReader() = default;
  virtual std::vector<disc::DiscEntry> list_files() = 0;
  virtual std::optional<std::vector<std::uint8_t>> read_file(const disc::DiscEntry& entry) = 0;
};

// What the hand-off asks of the disc library and the CD installer. The
// defaults call them; tests put in their own.
class InstallServices {
 public:
  virtual ~InstallServices() = default;
  virtual bool is_image_path(const std::filesystem::path& path) const;
  virtual std::optional<std::string> drive_of_path(const std::filesystem::path& path) const;
  virtual std::optional<std::filesystem::path> find_images(const std::filesystem::path& folder) const;
  virtual bool probe_writable(const std::filesystem::path& folder) const;
  virtual std::variant<std::unique_ptr<DiscReader>, std::string> open_disc(const std::filesystem::path& path) const;
  virtual host::CdProbe open_game_cd(const GameTable& game, const std::filesystem::path& path) const;
  virtual std::variant<host::UkPatch, std::string> open_uk_patch(const GameTable& game,
                                                                 const std::filesystem::path& path) const;
  virtual std::optional<std::string> install_game(const GameTable& game, const host::GameCd& cd,
                                                  const host::UkPatch* patch, std::string_view language_pack,
                                                  const std::filesystem::path& target,
                                                  const disc::Progress& progress) const;
  virtual std::optional<std::string> install_disc_image(const std::filesystem::path& disc,
                                                        const std::filesystem::path& target,
                                                        const disc::Progress& progress) const;
  virtual std::optional<std::string> copy_game_folder(const std::filesystem::path& source,
                                                      const std::filesystem::path& target,
                                                      const disc::Progress& progress) const;
};

const InstallServices& default_install_services();

// A folder text on success, a message for the player on failure.
struct FolderOrMessage {
  std::optional<std::string> folder;
  std::string message;
  static FolderOrMessage ok(std::string folder) { return {std::move(folder), {}}; }
  static FolderOrMessage fail(std::string message) { return {std::nullopt, std::move(message)}; }
};

// Where installs and copies go: the "--install-dir=" folder among all
// arguments, else "game" in the base folder, else "game".
std::string install_target_folder(std::span<const std::string> arguments,
                                  const std::optional<std::filesystem::path>& base_folder);

// True when `relative` ("/" or "\" separated) stays inside any folder it is
// joined to: no "..", ".", empty (absolute or doubled) component, and no
// drive or stream colon. An empty text is the folder itself.
bool stays_inside(std::string_view relative);

// The patch text as a path when something is there; else, for a relative
// text, beside the CD folder when something is there; else the text.
std::filesystem::path resolve_patch_path(const std::filesystem::path& cd_folder, std::string_view patch);

// The folder on the disc that holds the game's executable ("" for the top,
// else ending in "/"), with every module file checked; or a message.
FolderOrMessage check_disc_image(const GameTable& game, const std::filesystem::path& disc_path,
                                 const InstallServices& services);

struct HandOffSettings {
  std::string install_target;  // install_target_folder
  std::string add_patch;
  std::string language_pack;
};

FolderOrMessage install_from_disc_image(const GameTable& game, const std::filesystem::path& disc_path,
                                        const HandOffSettings& settings, const InstallServices& services,
                                        const disc::Progress& progress);

struct CdInstallProbe {
  enum class Code { Installed = 0, Installable = 1, Unusable = 2, BadPatch = 3, NotGameCd = 4 };
  Code code = Code::NotGameCd;
  std::string text;          // the installed folder, or the message
  bool needs_patch = false;  // for Installable
};
CdInstallProbe probe_cd_install(const GameTable& game, const std::filesystem::path& folder,
                                const HandOffSettings& settings, const InstallServices& services);

FolderOrMessage install_from_cd(const GameTable& game, const std::string& folder, const HandOffSettings& settings,
                                const InstallServices& services, const disc::Progress& progress);

FolderOrMessage copy_read_only_game(const GameTable& game, const std::string& folder,
                                    const HandOffSettings& settings, const InstallServices& services,
                                    const disc::Progress& progress);

// The first report of the table's folder checks for the options' folder
// and language.
std::optional<std::string> run_game_checks(const GameTable& game, const LaunchOptions& options);

// The outcome of the hand-off: the folder to run, or the error box that
// ends the start with exit code 1 (logged first when `log_line` is set).
struct HandOffResult {
  std::string folder;
  std::optional<std::string> error_box;
  std::optional<std::string> log_line;
};
HandOffResult hand_off_game_folder(const GameTable& game, std::string folder, const HandOffSettings& settings,
                                   const InstallServices& services);

// Start-up's progress receiver: shows nothing and always goes on.
bool silent_progress(std::uint64_t done, std::uint64_t total);

// A progress receiver that prints "<what>: N%" on standard output and in
// the run log each time another tenth is done, and always goes on.
disc::Progress console_progress(std::string what);

}  // namespace loader
