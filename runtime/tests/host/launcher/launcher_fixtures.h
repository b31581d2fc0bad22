// Launcher services whose answers the tests set: game folders that check
// out, CDs, disc images, language discs and installs, by path text.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/launcher/game_status.h"
#include "loader/path_text.h"

namespace host {
inline void PrintTo(const GameStatus& s, std::ostream* out) { *out << "{\"" << s.text << "\", " << s.game_ok << "}"; }
inline void PrintTo(const LauncherNote& n, std::ostream* out) { *out << "{\"" << n.first << "\", \"" << n.second << "\"}"; }
}  // namespace host

namespace launcher_test {

struct FakeWorld {
  std::set<std::string> good_folders;                    // verify_game_folder finds no problem
  std::map<std::string, std::string> folder_reports;     // the report of other folders
  std::set<std::string> read_only;                       // probe_writable says no
  std::map<std::string, host::CdState> cds;              // by folder; others are no CD
  std::map<std::string, std::string> bad_patches;        // patch path -> message
  std::map<std::string, std::vector<std::string>> languages;  // by disc path
  std::set<std::string> images;                          // disc images that open and hold the game
  std::optional<std::string> install_failure, unpack_failure, copy_failure;
  std::string installed_to = "/installed", unpacked_to = "/unpacked", copied_to = "/copied";
  std::vector<std::string> calls;

  host::LauncherServices services() {
    host::LauncherServices s;
    s.verify_game_folder = [this](const std::filesystem::path& p) -> std::optional<std::string> {
      const std::string text = loader::path_text(p);
      if (good_folders.count(text)) return std::nullopt;
      auto report = folder_reports.find(text);
      return report != folder_reports.end() ? report->second : "Missing: zyra2.exe, zyra/a.dll, zyra/b.dll";
    };
    s.verify_disc_image = [this](const std::filesystem::path& p) -> std::optional<std::string> {
      if (images.count(loader::path_text(p))) return std::nullopt;
      return "Not a disc image this can read";
    };
    s.cd_install_state = [this](const std::string& folder, const std::string& patch) {
      calls.push_back("cd_install_state " + folder + " " + patch);
      auto cd = cds.find(folder);
      if (cd == cds.end()) return host::CdState{};
      host::CdState state = cd->second;
      if (!patch.empty()) {
        auto bad = bad_patches.find(patch);
        if (bad != bad_patches.end()) return host::CdState{host::CdState::Kind::BadPatch, false, bad->second};
        state.needs_patch = false;
      }
      return state;
    };
    s.install_from_cd = [this](const std::string& folder, const std::string& patch, const std::string& pack,
                               const disc::Progress& progress) {
      calls.push_back("install " + folder + " " + patch + " " + pack);
      progress(0, 0);
      progress(1, 2);
      if (install_failure) return loader::FolderOrMessage::fail(*install_failure);
      return loader::FolderOrMessage::ok(installed_to);
    };
    s.unpack_disc_image = [this](const std::string& image, const disc::Progress& progress) {
      calls.push_back("unpack " + image);
      progress(2, 2);
      if (unpack_failure) return loader::FolderOrMessage::fail(*unpack_failure);
      return loader::FolderOrMessage::ok(unpacked_to);
    };
    s.copy_game_folder = [this](const std::string& folder, const disc::Progress& progress) {
      calls.push_back("copy " + folder);
      progress(1, 1);
      if (copy_failure) return loader::FolderOrMessage::fail(*copy_failure);
      return loader::FolderOrMessage::ok(copied_to);
    };
    s.probe_writable = [this](const std::filesystem::path& p) { return !read_only.count(loader::path_text(p)); };
    s.drive_of_path = [](const std::filesystem::path&) { return std::optional<std::string>(); };
    s.find_images = [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); };
    s.image_opens = [this](const std::filesystem::path& p) { return images.count(loader::path_text(p)) != 0; };
    s.languages_on_disc = [this](const std::filesystem::path& p) {
      auto found = languages.find(loader::path_text(p));
      return found == languages.end() ? std::vector<std::string>{} : found->second;
    };
    s.language_name = [](std::string_view code) {
      if (code == "DEU") return std::string("Deutsch");
      if (code == "FRA") return std::string("Francais");
      return std::string();
    };
    return s;
  }
};

}  // namespace launcher_test
