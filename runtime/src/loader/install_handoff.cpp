#include "loader/install_handoff.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "loader/game_folder.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "sys/sha256.h"

namespace loader {

namespace fs = std::filesystem;

namespace {

// Where the patch archive can be had; only its place in the message is fixed.
constexpr std::string_view kPatchDownloadAddress = "https://zyrander.example/patch-1.02";

class ImageReader final : public DiscReader {
 public:
  explicit ImageReader(disc::DiscImage image) : image_(std::move(image)) {}
  std::vector<disc::DiscEntry> list_files() override { return disc::disc_list_files(image_); }
  std::optional<std::vector<std::uint8_t>> read_file(const disc::DiscEntry& entry) override {
    auto bytes = disc::disc_read_file(image_, entry);
    if (auto* data = std::get_if<std::vector<std::uint8_t>>(&bytes)) return std::move(*data);
    return std::nullopt;
  }

 private:
  disc::DiscImage image_;
};

bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Disc names are Latin-1, so folding ASCII and the Latin-1 capitals (as
// UTF-8) is the whole of the lower-case mapping they need.
std::string lower_disc_text(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  return out;
}

std::string in_the_way(const std::string& target) {
  return target + " is in the way: it holds other files. Move or delete it.";
}

bool folder_checks_out(const GameTable& game, const std::string& folder) {
  return !check_game_folder(game, path_from_text(folder));
}

std::string without_trailing_slash(std::string text) {
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool InstallServices::is_image_path(const fs::path& path) const { return disc::disc_is_image_path(path); }

std::optional<std::string> InstallServices::drive_of_path(const fs::path& path) const {
  return disc::disc_drive_of_path(path);
}

std::optional<fs::path> InstallServices::find_images(const fs::path& folder) const {
  return disc::disc_find_images(folder);
}

bool InstallServices::probe_writable(const fs::path& folder) const { return disc::disc_probe_writable(folder); }

std::variant<std::unique_ptr<DiscReader>, std::string> InstallServices::open_disc(const fs::path& path) const {
  auto opened = disc::disc_open_image(path);
  if (auto* message = std::get_if<std::string>(&opened)) return std::move(*message);
  return std::make_unique<ImageReader>(std::move(std::get<disc::DiscImage>(opened)));
}

host::CdProbe InstallServices::open_game_cd(const GameTable& game, const fs::path& path) const {
  return host::open_game_cd(game, path);
}

std::variant<host::UkPatch, std::string> InstallServices::open_uk_patch(const GameTable& game,
                                                                        const fs::path& path) const {
  return host::open_uk_patch(game, path);
}

std::optional<std::string> InstallServices::install_game(const GameTable& game, const host::GameCd& cd,
                                                         const host::UkPatch* patch, std::string_view language_pack,
                                                         const fs::path& target,
                                                         const disc::Progress& progress) const {
  // Each file goes into the run log as it is written.
  return host::install_game(game, cd, patch, language_pack, target, progress,
                            [](std::string_view path, std::uint64_t size) {
                              write_log_line("installed " + std::string(path) + " (" + std::to_string(size) +
                                             " bytes)");
                            });
}

std::optional<std::string> InstallServices::install_disc_image(const fs::path& disc_path, const fs::path& target,
                                                               const disc::Progress& progress) const {
  return disc::disc_unpack(disc_path, target, progress);
}

std::optional<std::string> InstallServices::copy_game_folder(const fs::path& source, const fs::path& target,
                                                             const disc::Progress& progress) const {
  return disc::folder_copy(source, target, progress);
}

const InstallServices& default_install_services() {
  static const InstallServices services;
  return services;
}

bool silent_progress(std::uint64_t, std::uint64_t) { return true; }

disc::Progress console_progress(std::string what) {
  return [what = std::move(what), shown = std::uint64_t(0)](std::uint64_t done, std::uint64_t total) mutable {
    if (total == 0) return true;
    const std::uint64_t tenths =
        done >= total ? 10 : static_cast<std::uint64_t>(10.0 * static_cast<double>(done) / static_cast<double>(total));
    if (tenths > shown) {
      shown = tenths;
      const std::string line = what + ": " + std::to_string(tenths * 10) + "%";
      write_log_line(line);
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
    return true;
  };
}

std::string install_target_folder(std::span<const std::string> arguments,
                                  const std::optional<fs::path>& base_folder) {
  if (auto folder = install_dir_argument(arguments)) return *folder;
  if (base_folder) return path_text(*base_folder / "game");
  return "game";
}

bool stays_inside(std::string_view relative) {
  if (relative.empty()) return true;
  if (relative.back() == '/' || relative.back() == '\\') relative.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = relative.find_first_of("/\\", start);
    const std::string_view piece = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (piece.empty() || piece == "." || piece == ".." || piece.find(':') != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

fs::path resolve_patch_path(const fs::path& cd_folder, std::string_view patch) {
  const fs::path as_given = path_from_text(patch);
  if (exists_at(as_given)) return as_given;
  if (as_given.is_relative()) {
    fs::path folder = cd_folder;
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && exists_at(parent / as_given)) return parent / as_given;
  }
  return as_given;
}

FolderOrMessage check_disc_image(const GameTable& game, const fs::path& disc_path, const InstallServices& services) {
  auto opened = services.open_disc(disc_path);
  if (std::holds_alternative<std::string>(opened)) return FolderOrMessage::fail("Not a disc image this can read");
  DiscReader& reader = *std::get<std::unique_ptr<DiscReader>>(opened);
  const std::vector<disc::DiscEntry> files = reader.list_files();

  if (game.module_files.empty()) return FolderOrMessage::fail("Not this game's disc (" + std::to_string(files.size()) + " files)");
  const std::string main = lower_disc_text(game.module_files.front().path);
  const std::string ending = "/" + main;
  std::vector<std::string> candidates;
  for (const disc::DiscEntry& file : files) {
    const std::string lower = lower_disc_text(file.path);
    std::string root;
    if (lower == main) {
      root = "";
    } else if (lower.ends_with(ending)) {
      root = lower.substr(0, lower.size() - ending.size()) + "/";
    } else {
      continue;
    }
    // The root is joined to the install target: a disc that points outside
    // it is not the game's.
    if (stays_inside(root)) candidates.push_back(std::move(root));
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
  });
  if (candidates.empty())
    return FolderOrMessage::fail("Not this game's disc (" + std::to_string(files.size()) + " files)");

  std::string root;
  for (const disc::DiscEntry& file : files) {
    if (lower_disc_text(file.path).starts_with(candidates.front())) {
      root = file.path.substr(0, candidates.front().size());
      break;
    }
  }

  for (const ModuleFileEntry& module : game.module_files) {
    const std::string disc_name = root + std::string(module.path);
    const disc::DiscEntry* found = nullptr;
    for (const disc::DiscEntry& file : files) {
      if (equal_ignoring_ascii_case(file.path, disc_name)) {
        found = &file;
        break;
      }
    }
    if (!found) return FolderOrMessage::fail("Not on the disc: " + disc_name);
    const std::optional<std::vector<std::uint8_t>> bytes = reader.read_file(*found);
    if (!bytes) return FolderOrMessage::fail("The disc image is damaged");
    const std::string digest = sys::sha256_hex(*bytes);
    log_module_check(module, path_text(disc_path) + " : " + found->path, bytes->size(), digest);
    if (!digest_accepted(module, digest)) return FolderOrMessage::fail("This disc is a different version");
  }
  return FolderOrMessage::ok(root);
}

FolderOrMessage install_from_disc_image(const GameTable& game, const fs::path& disc_path,
                                        const HandOffSettings& settings, const InstallServices& services,
                                        const disc::Progress& progress) {
  const FolderOrMessage root = check_disc_image(game, disc_path, services);
  if (!root.folder) return root;
  const std::string relative = without_trailing_slash(*root.folder);
  if (!stays_inside(relative)) return FolderOrMessage::fail("Not this game's disc");
  const fs::path target = path_from_text(settings.install_target);
  const std::string game_folder = relative.empty() ? settings.install_target : path_text(target / path_from_text(relative));
  if (folder_checks_out(game, game_folder)) return FolderOrMessage::ok(game_folder);
  if (exists_at(target)) return FolderOrMessage::fail(in_the_way(settings.install_target));
  if (auto failure = services.install_disc_image(disc_path, target, progress)) return FolderOrMessage::fail(*failure);
  return FolderOrMessage::ok(game_folder);
}

CdInstallProbe probe_cd_install(const GameTable& game, const fs::path& folder, const HandOffSettings& settings,
                                const InstallServices& services) {
  using Code = CdInstallProbe::Code;
  host::CdProbe probe = services.open_game_cd(game, folder);
  if (std::holds_alternative<host::NotGameCd>(probe)) return {Code::NotGameCd, {}, false};
  if (auto* message = std::get_if<std::string>(&probe)) return {Code::Unusable, *message, false};
  const host::GameCd& cd = std::get<host::GameCd>(probe);

  if (folder_checks_out(game, settings.install_target)) return {Code::Installed, settings.install_target, false};
  if (exists_at(path_from_text(settings.install_target)))
    return {Code::Unusable, in_the_way(settings.install_target), false};
  if (!settings.add_patch.empty()) {
    auto patch = services.open_uk_patch(game, resolve_patch_path(folder, settings.add_patch));
    if (auto* message = std::get_if<std::string>(&patch)) return {Code::BadPatch, *message, false};
  }
  return {Code::Installable, {}, settings.add_patch.empty() && host::cd_needs_patch(cd)};
}

FolderOrMessage install_from_cd(const GameTable& game, const std::string& folder, const HandOffSettings& settings,
                                const InstallServices& services, const disc::Progress& progress) {
  host::CdProbe probe = services.open_game_cd(game, path_from_text(folder));
  if (std::holds_alternative<host::NotGameCd>(probe)) return FolderOrMessage::fail(folder + " isn't the game's CD");
  if (auto* message = std::get_if<std::string>(&probe)) return FolderOrMessage::fail(*message);
  const host::GameCd& cd = std::get<host::GameCd>(probe);

  const std::string& target = settings.install_target;
  if (folder_checks_out(game, target)) return FolderOrMessage::ok(target);
  if (exists_at(path_from_text(target))) return FolderOrMessage::fail(in_the_way(target));

  std::optional<host::UkPatch> patch;
  if (!settings.add_patch.empty()) {
    auto read = services.open_uk_patch(game, resolve_patch_path(path_from_text(folder), settings.add_patch));
    if (auto* message = std::get_if<std::string>(&read)) return FolderOrMessage::fail(*message);
    patch = std::move(std::get<host::UkPatch>(read));
  } else if (host::cd_needs_patch(cd)) {
    return FolderOrMessage::fail("This CD's programs aren't version 1.02. Download the patch 1.02 (zyr2uk102.zip) from " +
                                 std::string(kPatchDownloadAddress) +
                                 " and add it in the launcher, or start with --add-patch=FILE.");
  }
  if (auto failure = services.install_game(game, cd, patch ? &*patch : nullptr, settings.language_pack,
                                                   path_from_text(target), progress))
    return FolderOrMessage::fail(*failure);
  write_log_line("installed from the CD " + folder + " into " + target);
  if (auto report = check_game_folder(game, path_from_text(target))) return FolderOrMessage::fail(*report);
  return FolderOrMessage::ok(target);
}

FolderOrMessage copy_read_only_game(const GameTable& game, const std::string& folder, const HandOffSettings& settings,
                                    const InstallServices& services, const disc::Progress& progress) {
  const fs::path source = path_from_text(folder);
  if (!is_folder(source) || services.probe_writable(source)) return FolderOrMessage::ok(folder);
  const std::string& target = settings.install_target;
  if (folder_checks_out(game, target)) return FolderOrMessage::ok(target);
  if (exists_at(path_from_text(target)))
    return FolderOrMessage::fail(folder + " can't be written to, and " + target +
                                 " is in the way of a copy: it holds other files. Move or delete it.");
  if (auto failure = services.copy_game_folder(source, path_from_text(target), progress))
    return FolderOrMessage::fail(*failure);
  return FolderOrMessage::ok(target);
}

std::optional<std::string> run_game_checks(const GameTable& game, const LaunchOptions& options) {
  const std::string_view language =
      options.language < game.languages.size() ? game.languages[options.language].name : std::string_view();
  for (FolderCheck check : game.folder_checks)
    if (auto report = check(options.folder, language)) return report;
  return std::nullopt;
}

HandOffResult hand_off_game_folder(const GameTable& game, std::string folder, const HandOffSettings& settings,
                                   const InstallServices& services) {
  // The check of the current folder, made again only when the folder changes.
  std::optional<std::string> checked_folder;
  bool checked_good = false;
  auto has_problem = [&]() {
    if (checked_folder != folder) {
      checked_folder = folder;
      checked_good = folder_checks_out(game, folder);
    }
    return !checked_good;
  };
  const std::string title(game.title);

  // A CD drive given by its root is read as a disc.
  if (has_problem() && is_folder(path_from_text(folder)) && !services.probe_writable(path_from_text(folder))) {
    if (auto drive = services.drive_of_path(path_from_text(folder))) folder = *drive;
  }
  // A folder of disc images.
  if (is_folder(path_from_text(folder)) && has_problem()) {
    if (auto image = services.find_images(path_from_text(folder))) folder = path_text(*image);
  }
  // The game's CD.
  if (has_problem() &&
      probe_cd_install(game, path_from_text(folder), settings, services).code != CdInstallProbe::Code::NotGameCd) {
    FolderOrMessage installed =
        install_from_cd(game, folder, settings, services, console_progress("installing from the CD"));
    if (!installed.folder)
      return {folder, title + " can't install from this CD:\n" + folder + "\n\n" + installed.message,
              installed.message};
    folder = *installed.folder;
  }
  // A disc image or a drive read as one.
  if (services.is_image_path(path_from_text(folder))) {
    FolderOrMessage installed = install_from_disc_image(game, path_from_text(folder), settings, services,
                                                        console_progress("unpacking the disc image"));
    if (!installed.folder)
      return {folder,
              title + " can't use this disc image:\n" + folder + "\n\n" + installed.message + ".\n\n" + title +
                  " needs " + std::string(game.needs_text) + ".",
              std::nullopt};
    folder = *installed.folder;
  }
  // A good copy of the game that can't be written to.
  if (!has_problem()) {
    FolderOrMessage copied =
        copy_read_only_game(game, folder, settings, services, console_progress("copying the game"));
    if (!copied.folder) return {folder, copied.message, std::nullopt};
    folder = *copied.folder;
  }
  return {folder, std::nullopt, std::nullopt};
}

}  // namespace loader
