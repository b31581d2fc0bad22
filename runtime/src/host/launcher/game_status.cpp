#include "host/launcher/game_status.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "host/language_pack/language_pack.h"
#include "host/language_pack/language_table.h"
#include "loader/game_folder.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "sys/platform.h"

namespace host {

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

// The status of a folder whose check gave a report: its first line of
// missing, unreadable or different files, or a summary of it when it names
// more than two files.
std::string status_of_report(std::string_view report) {
  struct Kind {
    std::string_view start;
    std::size_t longer_than;
    std::string_view summary;
  };
  static constexpr Kind kKinds[] = {
      {"Missing", 6, "Game files are missing"},
      {"From a different", 15, "Game files are from a different version"},
      {"Can't be read", 13, "Game files can't be read"},
  };
  for (std::string_view line : split(report, "\n")) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (const Kind& kind : kKinds) {
      if (!line.starts_with(kind.start) || line.size() <= kind.longer_than) continue;
      const std::size_t colon = line.find(": ");
      if (colon != std::string_view::npos && split(line.substr(colon + 2), ", ").size() > 2)
        return std::string(kind.summary);
      return std::string(line);
    }
  }
  return "Game files not found";
}

struct CdStatusCache {
  std::mutex lock;
  std::optional<std::pair<std::string, std::string>> key;
  std::optional<GameStatus> result;
};
CdStatusCache& cd_cache() {
  static CdStatusCache cache;
  return cache;
}

struct LanguageCache {
  std::mutex lock;
  std::optional<std::string> path;
  std::vector<std::string> codes;
};
LanguageCache& language_cache() {
  static LanguageCache cache;
  return cache;
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string parent_or_self(std::string_view path) {
  const fs::path p = loader::path_from_text(path);
  if (p.has_parent_path() && !p.parent_path().empty() && p.parent_path() != p) return loader::path_text(p.parent_path());
  return std::string(path);
}

void put_first_path(PathSlot& slot, const char* const* paths) {
  if (!paths || !paths[0]) return;
  slot.put(valid_utf8(paths[0]));
}

}  // namespace

LauncherServices default_launcher_services(const loader::GameTable& game, std::string install_target) {
  const loader::GameTable* table = &game;
  const loader::InstallServices* installer = &loader::default_install_services();
  LauncherServices s;
  s.verify_game_folder = [table](const fs::path& folder) { return loader::check_game_folder(*table, folder); };
  s.verify_disc_image = [table, installer](const fs::path& image) -> std::optional<std::string> {
    loader::FolderOrMessage root = loader::check_disc_image(*table, image, *installer);
    if (root.folder) return std::nullopt;
    return root.message;
  };
  s.cd_install_state = [table, installer, install_target](const std::string& folder, const std::string& patch) {
    using Code = loader::CdInstallProbe::Code;
    const loader::CdInstallProbe probe = loader::probe_cd_install(
        *table, loader::path_from_text(folder), {install_target, patch, {}}, *installer);
    switch (probe.code) {
      case Code::NotGameCd: return CdState{CdState::Kind::NotGameCd, false, {}};
      case Code::Installed: return CdState{CdState::Kind::Installed, false, {}};
      case Code::Installable: return CdState{CdState::Kind::Installable, probe.needs_patch, {}};
      case Code::Unusable: return CdState{CdState::Kind::Unusable, false, probe.text};
      case Code::BadPatch: return CdState{CdState::Kind::BadPatch, false, probe.text};
    }
    return CdState{};
  };
  s.install_from_cd = [table, installer, install_target](const std::string& folder, const std::string& patch,
                                                         const std::string& pack, const disc::Progress& progress) {
    return loader::install_from_cd(*table, folder, {install_target, patch, pack}, *installer, progress);
  };
  s.unpack_disc_image = [table, installer, install_target](const std::string& image, const disc::Progress& progress) {
    return loader::install_from_disc_image(*table, loader::path_from_text(image), {install_target, {}, {}},
                                           *installer, progress);
  };
  s.copy_game_folder = [table, installer, install_target](const std::string& folder, const disc::Progress& progress) {
    return loader::copy_read_only_game(*table, folder, {install_target, {}, {}}, *installer, progress);
  };
  s.probe_writable = [](const fs::path& folder) { return disc::disc_probe_writable(folder); };
  s.drive_of_path = [](const fs::path& path) { return disc::disc_drive_of_path(path); };
  s.find_images = [](const fs::path& folder) { return disc::disc_find_images(folder); };
  s.image_opens = [](const fs::path& path) {
    return std::holds_alternative<disc::DiscImage>(disc::disc_open_image(path));
  };
  s.languages_on_disc = [](const fs::path& path) { return host::languages_on_disc(path); };
  s.language_name = [](std::string_view code) { return std::string(host::language_name(code)); };
  return s;
}

std::string_view version_label(const loader::GameTable& game) {
  return game.module_files.empty() ? std::string_view() : game.module_files[0].version_label;
}

std::optional<GameStatus> cd_status(const LauncherServices& services, const loader::GameTable& game,
                                    const std::string& folder, const std::string& patch) {
  CdStatusCache& cache = cd_cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.key && cache.key->first == folder && cache.key->second == patch) return cache.result;
  }
  const CdState state = services.cd_install_state(folder, patch);
  std::optional<GameStatus> result;
  const std::string_view label = version_label(game);
  switch (state.kind) {
    case CdState::Kind::NotGameCd: break;
    case CdState::Kind::Installed:
      result = GameStatus{"Found: " + std::string(label.empty() ? "CD" : label) + ", installed", true};
      break;
    case CdState::Kind::Installable:
      if (state.needs_patch) {
        result = GameStatus{std::string(kNeedsPatchStatus), false};
      } else if (!patch.empty()) {
        result = GameStatus{"CD + patch: installed at start", true};
      } else {
        result = GameStatus{"CD found: installed at start", true};
      }
      break;
    case CdState::Kind::Unusable:
      launcher_log("the CD can't be used: " + state.message);
      result = GameStatus{"CD can't be used: see recomp.log", false};
      break;
    case CdState::Kind::BadPatch:
      launcher_log("the patch can't be used: " + state.message);
      result = GameStatus{"That file isn't the UK patch 1.02", false};
      break;
  }
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.key.emplace(folder, patch);
  cache.result = result;
  return result;
}

GameStatus game_status(const LauncherServices& services, const loader::GameTable& game, const std::string& folder,
                       const std::string& patch) {
  const fs::path path = loader::path_from_text(folder);
  std::optional<std::string> report = services.verify_game_folder(path);
  if (report)
    if (auto status = cd_status(services, game, folder, patch)) return *status;
  const std::string_view label = version_label(game);
  if (disc::disc_is_image_path(path)) {
    if (auto message = services.verify_disc_image(path)) return {*message, false};
    if (label.empty()) return {"Disc image found, unpacked at start", true};
    return {"Found: " + std::string(label) + ", disc image", true};
  }
  report = services.verify_game_folder(path);
  if (report) return {status_of_report(*report), false};
  const bool writable = services.probe_writable(path);
  if (label.empty()) return {writable ? "Game files found" : "Game found on disc, copied at start", true};
  return {"Found: " + std::string(label) + (writable ? "" : ", on disc"), true};
}

void forget_launcher_caches() {
  {
    std::lock_guard<std::mutex> guard(cd_cache().lock);
    cd_cache().key.reset();
    cd_cache().result.reset();
  }
  std::lock_guard<std::mutex> guard(language_cache().lock);
  language_cache().path.reset();
  language_cache().codes.clear();
}

std::optional<LauncherNote> duplicate_files_warning(const std::string& folder) {
  struct Pending {
    fs::path path;
    int depth;
  };
  std::vector<Pending> stack{{loader::path_from_text(folder), 0}};
  std::size_t entries_seen = 0;
  std::uint64_t twice = 0;
  while (!stack.empty() && entries_seen < kDuplicateWalkEntries) {
    const Pending current = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current.path, ec);
    if (ec) continue;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : it) {
      if (++entries_seen > kDuplicateWalkEntries) break;
      names.push_back(lower_ascii(valid_utf8(loader::path_text(entry.path().filename()))));
      std::error_code kind_error;
      if (current.depth + 1 < kDuplicateWalkDepth && entry.is_directory(kind_error) && !kind_error &&
          !sys::is_link_or_junction(entry.path()))
        stack.push_back({entry.path(), current.depth + 1});
    }
    std::sort(names.begin(), names.end());
    std::uint64_t here = 0;
    for (std::size_t i = 1; i < names.size(); ++i)
      if (names[i] == names[i - 1]) ++here;
    if (here > 0) {
      const std::string line = "launcher: " + loader::path_text(current.path) + " has names that differ only in case\n";
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
    twice += here;
  }
  if (twice == 0) return std::nullopt;
  if (twice == 1) return LauncherNote{"Warning: 1 file is there twice", "Patch not copied over the old one?"};
  return LauncherNote{"Warning: " + std::to_string(twice) + " files are there twice",
                      "Patch not copied over the old ones?"};
}

std::string shorten_text(std::string_view text, std::size_t max) {
  std::size_t count = 0;
  std::size_t at = 0;
  // Characters, not bytes: a multi-byte character is one.
  for (; at < text.size(); ++count) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  }
  if (count <= max) return std::string(text);
  const std::size_t keep = max >= 3 ? max - 3 : 0;
  std::size_t skip = count - keep;
  at = 0;
  for (; skip > 0 && at < text.size(); --skip) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  }
  return "..." + std::string(text.substr(std::min(at, text.size())));
}

std::string display_path(std::string_view path) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(loader::path_from_text(path), ec);
  std::string text = ec ? std::string(path) : loader::path_text(resolved);
  if (text.size() > 3 && text.starts_with("\\\\?\\")) text.erase(0, 4);
  return text;
}

std::string folder_of_picked_path(std::string_view path) {
  const fs::path p = loader::path_from_text(path);
  if (is_folder(p) || disc::disc_is_image_path(p)) return std::string(path);
  return parent_or_self(path);
}

std::string resolve_picked_path(const LauncherServices& services, std::string_view path) {
  const fs::path p = loader::path_from_text(path);
  if (!is_folder(p)) {
    if (disc::disc_is_image_path(p) && services.image_opens(p)) return std::string(path);
    return parent_or_self(path);
  }
  if (!services.verify_game_folder(p)) return std::string(path);
  if (!services.probe_writable(p)) {
    if (auto drive = services.drive_of_path(p))
      if (!services.verify_disc_image(loader::path_from_text(*drive))) return *drive;
  }
  if (auto image = services.find_images(p))
    if (services.image_opens(*image)) return loader::path_text(*image);
  return std::string(path);
}

std::vector<std::string> cached_languages_on_disc(const LauncherServices& services, std::string_view path) {
  LanguageCache& cache = language_cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.path == path) return cache.codes;
  }
  std::vector<std::string> codes = services.languages_on_disc(loader::path_from_text(path));
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.path = std::string(path);
  cache.codes = codes;
  return codes;
}

std::string quoted_path(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escape[12];
      std::snprintf(escape, sizeof escape, "\\u{%x}", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string settings_summary(const loader::GameTable& game, const loader::LaunchOptions& settings) {
  const std::string renderer = settings.renderer < game.renderers.size()
                                   ? std::string(game.renderers[settings.renderer].name)
                                   : std::string("the game's only one");
  return "game " + quoted_path(settings.folder) + ", renderer " + renderer + ", scale " +
         std::to_string(settings.scale) + ", fullscreen " + (settings.fullscreen ? "true" : "false") +
         ", 3D on the processor " + (settings.drawing_on_processor ? "true" : "false");
}

void log_settings_summary(const loader::GameTable& game, const loader::LaunchOptions& settings) {
  launcher_log(settings_summary(game, settings));
}

void launcher_log(std::string_view message) { loader::write_log_line("launcher: " + std::string(message)); }

LauncherNote needs_patch_note() {
  return {"This CD needs the UK patch 1.02:", std::string(kUkPatchDownloadAddress)};
}

std::optional<LauncherNote> probe_note(const loader::GameTable& game, const loader::LaunchOptions& settings) {
  const std::string_view language =
      settings.language < game.languages.size() ? game.languages[settings.language].name : std::string_view();
  for (loader::FolderCheck check : game.folder_checks) {
    if (auto report = check(settings.folder, language)) {
      const std::size_t end = report->find('\n');
      if (end == std::string::npos) return LauncherNote{*report, {}};
      return LauncherNote{report->substr(0, end), report->substr(end + 1)};
    }
  }
  return std::nullopt;
}

void PathSlot::put(std::string path) {
  std::lock_guard<std::mutex> guard(lock_);
  path_ = std::move(path);
}

std::optional<std::string> PathSlot::take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::optional<std::string> path = std::move(path_);
  path_.reset();
  return path;
}

PathSlot& picked_path_slot() {
  static PathSlot slot;
  return slot;
}
PathSlot& patch_path_slot() {
  static PathSlot slot;
  return slot;
}
PathSlot& language_disc_slot() {
  static PathSlot slot;
  return slot;
}

void RECOMP_SDLCALL folder_dialog_done(void*, const char* const* paths, int) { put_first_path(picked_path_slot(), paths); }
void RECOMP_SDLCALL file_dialog_done(void*, const char* const* paths, int) { put_first_path(patch_path_slot(), paths); }

}  // namespace host
