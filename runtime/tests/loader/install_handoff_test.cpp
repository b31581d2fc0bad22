#include <gtest/gtest.h>

#include <map>
#include <set>

#include "loader/game_folder.h"
#include "loader/install_handoff.h"
#include "loader/path_text.h"
#include "startup_fixtures.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using loader::FolderOrMessage;
using loader::HandOffSettings;
using startup_test::TestGame;
using startup_test::write;
using test_support::TempFolder;

namespace {

struct FakeFile {
  std::string path;
  std::string content;
  bool readable = true;
};

class FakeDisc final : public loader::DiscReader {
 public:
  explicit FakeDisc(std::vector<FakeFile> files) : files_(std::move(files)) {}
  std::vector<disc::DiscEntry> list_files() override {
    std::vector<disc::DiscEntry> entries;
    for (std::size_t i = 0; i < files_.size(); ++i) entries.push_back({files_[i].path, i, files_[i].content.size()});
    return entries;
  }
  std::optional<std::vector<std::uint8_t>> read_file(const disc::DiscEntry& entry) override {
    const FakeFile& file = files_.at(entry.extent);
    if (!file.readable) return std::nullopt;
    return std::vector<std::uint8_t>(file.content.begin(), file.content.end());
  }

 private:
  std::vector<FakeFile> files_;
};

// Discs, CDs and read-only folders where the tests want them; everything
// else as the real services do it.
class FakeServices : public loader::InstallServices {
 public:
  std::map<std::string, std::vector<FakeFile>> discs;  // by path text
  std::set<std::string> read_only;                      // folders that can't be written
  std::map<std::string, std::string> drives;            // folder -> raw drive path
  std::map<std::string, std::string> image_folders;     // folder -> image in it
  std::optional<host::CdProbe> cd;                      // what every folder probes as
  std::optional<std::string> patch_failure;
  std::function<std::optional<std::string>(const fs::path&)> cd_install;
  mutable int unpacks = 0, copies = 0, cd_installs = 0;
  mutable std::vector<std::string> patches_read;

  bool is_image_path(const fs::path& path) const override {
    return discs.contains(loader::path_text(path)) || loader::InstallServices::is_image_path(path);
  }
  std::optional<std::string> drive_of_path(const fs::path& path) const override {
    auto it = drives.find(loader::path_text(path));
    if (it == drives.end()) return std::nullopt;
    return it->second;
  }
  std::optional<fs::path> find_images(const fs::path& folder) const override {
    auto it = image_folders.find(loader::path_text(folder));
    if (it == image_folders.end()) return std::nullopt;
    return loader::path_from_text(it->second);
  }
  bool probe_writable(const fs::path& folder) const override {
    return !read_only.contains(loader::path_text(folder)) && loader::InstallServices::probe_writable(folder);
  }
  std::variant<std::unique_ptr<loader::DiscReader>, std::string> open_disc(const fs::path& path) const override {
    auto it = discs.find(loader::path_text(path));
    if (it == discs.end()) return loader::InstallServices::open_disc(path);
    return std::make_unique<FakeDisc>(it->second);
  }
  host::CdProbe open_game_cd(const loader::GameTable& game, const fs::path& folder) const override {
    if (cd) return *cd;
    return loader::InstallServices::open_game_cd(game, folder);
  }
  std::variant<host::UkPatch, std::string> open_uk_patch(const loader::GameTable&,
                                                         const fs::path& path) const override {
    patches_read.push_back(loader::path_text(path));
    if (patch_failure) return *patch_failure;
    return host::UkPatch{};
  }
  std::optional<std::string> install_game(const loader::GameTable&, const host::GameCd&, const host::UkPatch*,
                                          std::string_view, const fs::path& target,
                                          const disc::Progress&) const override {
    ++cd_installs;
    return cd_install(target);
  }
  // Unpacks a fake disc by writing its files under the target.
  std::optional<std::string> install_disc_image(const fs::path& disc_path, const fs::path& target,
                                                const disc::Progress&) const override {
    ++unpacks;
    for (const FakeFile& file : discs.at(loader::path_text(disc_path))) write(target / file.path, file.content);
    return std::nullopt;
  }
  std::optional<std::string> copy_game_folder(const fs::path& source, const fs::path& target,
                                              const disc::Progress& progress) const override {
    ++copies;
    return loader::InstallServices::copy_game_folder(source, target, progress);
  }
};

// The game's three modules under `root` on a disc, with other files around.
std::vector<FakeFile> game_disc(const std::string& root) {
  std::vector<FakeFile> files = {{"README.TXT", "hello"}};
  for (int i = 0; i < 3; ++i) {
    std::string name = TestGame::kPaths[i];
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    files.push_back({root + name, TestGame::content(i)});
  }
  return files;
}

HandOffSettings settings_for(const fs::path& target) { return {loader::path_text(target), "", ""}; }

// A CD whose modules are all of an accepted version, or not.
host::GameCd cd_at(const fs::path& path, std::initializer_list<bool> modules_at_patch_level) {
  host::GameCd cd;
  cd.path = path;
  for (bool good : modules_at_patch_level)
    cd.modules.push_back(good ? std::optional<host::Bytes>(host::Bytes{1}) : std::nullopt);
  return cd;
}

}  // namespace

TEST(InstallHandOff, RelativeDiscPathsMustStayInside) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"SETUP/GAME/", true}, {"setup/game", true},     {"a\\b\\", true},
      {"../", false},      {"../../x/", false},   {"a/../../b/", false},    {"a\\..\\b", false},
      {"/", false},        {"/etc/", false},      {"\\Windows\\", false},   {"C:/", false},
      {"c:", false},       {"a/C:b/", false},     {"a//b/", false},         {"./a/", false},
      {"a/./b", false},    {"...", true},         {"..a/", true},
  };
  for (const auto& [relative, inside] : cases) EXPECT_EQ(loader::stays_inside(relative), inside) << relative;
}

TEST(InstallHandOff, InstallTargetFolder) {
  const std::vector<std::string> none = {"game", "+set", "x"};
  EXPECT_EQ(loader::install_target_folder(none, std::nullopt), "game");
  EXPECT_EQ(loader::install_target_folder(none, fs::path("base")), loader::path_text(fs::path("base") / "game"));
  const std::vector<std::string> given = {"+set", "--install-dir=elsewhere", "--install-dir=later"};
  EXPECT_EQ(loader::install_target_folder(given, fs::path("base")), "elsewhere");
}

TEST(InstallHandOff, PatchArchiveIsLookedForBesideTheCdFolder) {
  TempFolder folder("handoff-patch");
  const fs::path cd = folder.path() / "cd";
  fs::create_directories(cd);
  const std::string unique = "zyr2uk102-" + folder.path().filename().string() + ".zip";
  // Not in the current directory, but beside the CD folder.
  write(folder.path() / unique, "zip");
  EXPECT_EQ(loader::resolve_patch_path(cd, unique), folder.path() / unique);
  EXPECT_EQ(loader::resolve_patch_path(loader::path_text(cd) + "/", unique), folder.path() / unique);
  // Given where it is, it is taken as given.
  EXPECT_EQ(loader::resolve_patch_path(cd, loader::path_text(folder.path() / unique)), folder.path() / unique);
  // Nowhere: the text as it is.
  EXPECT_EQ(loader::resolve_patch_path(cd, "missing-patch.zip"), fs::path("missing-patch.zip"));
}

TEST(InstallHandOff, DiscRootIsTheShallowestCandidateSpelledAsOnTheDisc) {
  TestGame game;
  FakeServices services;
  std::vector<FakeFile> files = game_disc("Setup/Game/");
  files.insert(files.begin(), {"BACKUP/OLD/GAME/ZYRA2.EXE", "old"});
  services.discs["disc.iso"] = files;
  const FolderOrMessage root = loader::check_disc_image(game.table, "disc.iso", services);
  EXPECT_EQ(root.folder, "Setup/Game/") << root.message;

  services.discs["top.iso"] = game_disc("");
  EXPECT_EQ(loader::check_disc_image(game.table, "top.iso", services).folder, "");
}

TEST(InstallHandOff, DiscImageFailures) {
  TestGame game;
  FakeServices services;
  services.discs["other.iso"] = {{"A", ""}, {"B/C", ""}, {"D", ""}, {"E", ""}, {"SETUP.EXE", ""}};
  auto missing = game_disc("GAME/");
  missing.pop_back();
  services.discs["missing.iso"] = missing;
  auto damaged = game_disc("GAME/");
  damaged[2].readable = false;
  services.discs["damaged.iso"] = damaged;
  auto different = game_disc("GAME/");
  different[3].content = "another build";
  services.discs["different.iso"] = different;
  // Discs whose game folder would lie outside the install target.
  services.discs["up.iso"] = game_disc("../../");
  services.discs["absolute.iso"] = game_disc("/");
  services.discs["drive.iso"] = game_disc("C:/");
  services.discs["inner.iso"] = game_disc("GAME/../../");

  const std::pair<const char*, const char*> cases[] = {
      {"other.iso", "Not this game's disc (5 files)"},
      {"missing.iso", "Not on the disc: GAME/zyra/cziruz86.dll"},
      {"damaged.iso", "The disc image is damaged"},
      {"different.iso", "This disc is a different version"},
      {"up.iso", "Not this game's disc (4 files)"},
      {"absolute.iso", "Not this game's disc (4 files)"},
      {"drive.iso", "Not this game's disc (4 files)"},
      {"inner.iso", "Not this game's disc (4 files)"},
      {"no-such-image.iso", "Not a disc image this can read"},
  };
  for (const auto& [disc_path, message] : cases) {
    const FolderOrMessage result = loader::check_disc_image(game.table, disc_path, services);
    EXPECT_FALSE(result.folder) << disc_path;
    EXPECT_EQ(result.message, message) << disc_path;
  }
}

TEST(InstallHandOff, DiscImageIsUnpackedOnceIntoTheTarget) {
  TempFolder folder("handoff-image");
  TestGame game;
  FakeServices services;
  const std::string image = loader::path_text(folder.path() / "game.iso");
  services.discs[image] = game_disc("SETUP/GAME/");
  const fs::path target = folder.path() / "installed";

  for (int start = 0; start < 2; ++start) {
    const loader::HandOffResult result = loader::hand_off_game_folder(game.table, image, settings_for(target), services);
    EXPECT_FALSE(result.error_box) << *result.error_box;
    EXPECT_EQ(result.folder, loader::path_text(target / "SETUP/GAME"));
    EXPECT_EQ(loader::check_game_folder(game.table, result.folder), std::nullopt);
  }
  EXPECT_EQ(services.unpacks, 1) << "the second start uses the unpacked game";

  // Anything else at the target is never written into.
  const fs::path busy = folder.path() / "busy";
  write(busy / "notes.txt", "mine");
  const loader::HandOffResult blocked = loader::hand_off_game_folder(game.table, image, settings_for(busy), services);
  EXPECT_EQ(blocked.error_box, "Zyrander can't use this disc image:\n" + image + "\n\n" + loader::path_text(busy) +
                                   " is in the way: it holds other files. Move or delete it..\n\nZyrander needs the "
                                   "whole game.");
  EXPECT_FALSE(blocked.log_line);
  EXPECT_EQ(services.unpacks, 1);
  EXPECT_EQ(test_support::read_file(busy / "notes.txt"), "mine");
}

TEST(InstallHandOff, ImageThatDoesNotOpenEndsTheStartWithTheImageBox) {
  TempFolder folder("handoff-bad-image");
  TestGame game;
  const fs::path image = folder.path() / "game.ISO";
  write(image, "not an image");
  const loader::HandOffResult result = loader::hand_off_game_folder(
      game.table, loader::path_text(image), settings_for(folder.path() / "target"), loader::default_install_services());
  EXPECT_EQ(result.error_box, "Zyrander can't use this disc image:\n" + loader::path_text(image) +
                                  "\n\nNot a disc image this can read.\n\nZyrander needs the whole game.");
  EXPECT_FALSE(fs::exists(folder.path() / "target"));
}

TEST(InstallHandOff, CdDriveAndImageFolderBecomeTheirImage) {
  TempFolder folder("handoff-drive");
  TestGame game;
  FakeServices services;
  const fs::path drive_root = folder.path() / "drive";
  const fs::path images = folder.path() / "images";
  fs::create_directories(drive_root);
  fs::create_directories(images);
  services.read_only.insert(loader::path_text(drive_root));
  services.drives[loader::path_text(drive_root)] = "\\\\.\\Q:";
  services.discs["\\\\.\\Q:"] = game_disc("");
  services.image_folders[loader::path_text(images)] = "in-folder.cue";
  services.discs["in-folder.cue"] = game_disc("GAME/");

  const loader::HandOffResult from_drive = loader::hand_off_game_folder(
      game.table, loader::path_text(drive_root), settings_for(folder.path() / "a"), services);
  EXPECT_EQ(from_drive.folder, loader::path_text(folder.path() / "a"));
  const loader::HandOffResult from_images = loader::hand_off_game_folder(
      game.table, loader::path_text(images), settings_for(folder.path() / "b"), services);
  EXPECT_EQ(from_images.folder, loader::path_text(folder.path() / "b" / "GAME"));
  EXPECT_EQ(services.unpacks, 2);

  // A writable folder is not taken for a drive.
  services.read_only.clear();
  const loader::HandOffResult writable = loader::hand_off_game_folder(
      game.table, loader::path_text(drive_root), settings_for(folder.path() / "c"), services);
  EXPECT_EQ(writable.folder, loader::path_text(drive_root));
  EXPECT_EQ(services.unpacks, 2);
}

TEST(InstallHandOff, ReadOnlyGameIsCopiedOnceAndUsedFromThere) {
  TempFolder folder("handoff-copy");
  TestGame game;
  FakeServices services;
  const fs::path source = folder.path() / "cdcopy";
  game.install(source);
  write(source / "zyra" / "pak0.pk3", "data");
  services.read_only.insert(loader::path_text(source));
  const fs::path target = folder.path() / "game";

  for (int start = 0; start < 2; ++start) {
    const loader::HandOffResult result =
        loader::hand_off_game_folder(game.table, loader::path_text(source), settings_for(target), services);
    EXPECT_FALSE(result.error_box);
    EXPECT_EQ(result.folder, loader::path_text(target));
  }
  EXPECT_EQ(services.copies, 1);
  EXPECT_EQ(test_support::read_file(target / "zyra" / "pak0.pk3"), "data");

  // Writable: used where it is.
  EXPECT_EQ(loader::hand_off_game_folder(game.table, loader::path_text(target), settings_for(folder.path() / "x"),
                                         services)
                .folder,
            loader::path_text(target));

  const fs::path busy = folder.path() / "busy";
  fs::create_directories(busy);
  const loader::HandOffResult blocked =
      loader::hand_off_game_folder(game.table, loader::path_text(source), settings_for(busy), services);
  EXPECT_EQ(blocked.error_box, loader::path_text(source) + " can't be written to, and " + loader::path_text(busy) +
                                   " is in the way of a copy: it holds other files. Move or delete it.");
  EXPECT_EQ(services.copies, 1);
}

TEST(InstallHandOff, GameCdIsInstalledOrExplainsWhatItNeeds) {
  TempFolder folder("handoff-cd");
  TestGame game;
  FakeServices services;
  const fs::path cd = folder.path() / "cd";
  fs::create_directories(cd);
  const std::string cd_text = loader::path_text(cd);
  services.cd = cd_at(cd, {false, true});
  services.cd_install = [&](const fs::path& target) -> std::optional<std::string> {
    game.install(target);
    return std::nullopt;
  };
  const fs::path target = folder.path() / "game";

  // A CD that needs the patch, and no patch given.
  const loader::HandOffResult unpatched =
      loader::hand_off_game_folder(game.table, cd_text, settings_for(target), services);
  ASSERT_TRUE(unpatched.error_box);
  EXPECT_EQ(unpatched.error_box->rfind("Zyrander can't install from this CD:\n" + cd_text +
                                           "\n\nThis CD's programs aren't version 1.02. Download the patch 1.02 "
                                           "(zyr2uk102.zip) from ",
                                       0),
            0u)
      << *unpatched.error_box;
  EXPECT_TRUE(unpatched.error_box->ends_with(" and add it in the launcher, or start with --add-patch=FILE."));
  EXPECT_EQ(unpatched.log_line, unpatched.error_box->substr(unpatched.error_box->find("\n\n") + 2));
  EXPECT_EQ(services.cd_installs, 0);

  // The patch beside the CD folder.
  write(folder.path() / "patch.zip", "zip");
  HandOffSettings with_patch = settings_for(target);
  with_patch.add_patch = "patch.zip";
  const loader::HandOffResult installed = loader::hand_off_game_folder(game.table, cd_text, with_patch, services);
  EXPECT_FALSE(installed.error_box);
  EXPECT_EQ(installed.folder, loader::path_text(target));
  EXPECT_EQ(services.cd_installs, 1);
  EXPECT_EQ(services.patches_read.back(), loader::path_text(folder.path() / "patch.zip"));

  // Installed already: used as it is.
  EXPECT_EQ(loader::hand_off_game_folder(game.table, cd_text, with_patch, services).folder, loader::path_text(target));
  EXPECT_EQ(services.cd_installs, 1);

  // A patch that can't be used, and a CD the probe can't read.
  services.patch_failure = "That's no patch";
  const loader::HandOffResult bad_patch =
      loader::hand_off_game_folder(game.table, cd_text, {loader::path_text(folder.path() / "new"), "patch.zip", ""},
                                   services);
  EXPECT_EQ(bad_patch.error_box, "Zyrander can't install from this CD:\n" + cd_text + "\n\nThat's no patch");
  services.cd = std::string("The CD's setup is damaged");
  const loader::HandOffResult unreadable =
      loader::hand_off_game_folder(game.table, cd_text, settings_for(folder.path() / "new"), services);
  EXPECT_EQ(unreadable.error_box, "Zyrander can't install from this CD:\n" + cd_text + "\n\nThe CD's setup is damaged");
  EXPECT_EQ(unreadable.log_line, "The CD's setup is damaged");
}

TEST(InstallHandOff, CdInstallProbeCodes) {
  TempFolder folder("handoff-probe");
  TestGame game;
  FakeServices services;
  using Code = loader::CdInstallProbe::Code;
  const fs::path target = folder.path() / "game";
  EXPECT_EQ(loader::probe_cd_install(game.table, folder.path(), settings_for(target), services).code, Code::NotGameCd);

  services.cd = cd_at(folder.path(), {false});
  auto probe = loader::probe_cd_install(game.table, folder.path(), settings_for(target), services);
  EXPECT_EQ(probe.code, Code::Installable);
  EXPECT_TRUE(probe.needs_patch);
  services.cd = cd_at(folder.path(), {true});
  EXPECT_FALSE(loader::probe_cd_install(game.table, folder.path(), settings_for(target), services).needs_patch);

  services.patch_failure = "bad patch";
  probe = loader::probe_cd_install(game.table, folder.path(), {loader::path_text(target), "p.zip", ""}, services);
  EXPECT_EQ(probe.code, Code::BadPatch);
  EXPECT_EQ(probe.text, "bad patch");

  fs::create_directories(target);
  probe = loader::probe_cd_install(game.table, folder.path(), settings_for(target), services);
  EXPECT_EQ(probe.code, Code::Unusable);
  EXPECT_EQ(probe.text, loader::path_text(target) + " is in the way: it holds other files. Move or delete it.");
  game.install(target);
  probe = loader::probe_cd_install(game.table, folder.path(), settings_for(target), services);
  EXPECT_EQ(probe.code, Code::Installed);
  EXPECT_EQ(probe.text, loader::path_text(target));
}

TEST(InstallHandOff, GoodWritableFolderAndMissingFolderPassUnchanged) {
  TempFolder folder("handoff-plain");
  TestGame game;
  game.install(folder.path() / "game");
  for (const fs::path& start : {folder.path() / "game", folder.path() / "nothing"}) {
    const loader::HandOffResult result = loader::hand_off_game_folder(
        game.table, loader::path_text(start), settings_for(folder.path() / "target"), loader::default_install_services());
    EXPECT_EQ(result.folder, loader::path_text(start));
    EXPECT_FALSE(result.error_box);
  }
  EXPECT_FALSE(fs::exists(folder.path() / "target"));
}

TEST(InstallHandOff, GameChecksOfTheTableGiveTheFirstReport) {
  static constexpr loader::NamedChoice kLanguages[] = {{"+lang en", "English"}, {"+lang de", "Deutsch"}};
  static constexpr loader::FolderCheck kChecks[] = {
      [](std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; },
      [](std::string_view folder, std::string_view language) -> std::optional<std::string> {
        return std::string(folder) + " in " + std::string(language);
      },
      [](std::string_view, std::string_view) -> std::optional<std::string> { return "never asked"; },
  };
  loader::GameTable table;
  loader::LaunchOptions options;
  options.folder = "game";
  EXPECT_EQ(loader::run_game_checks(table, options), std::nullopt);
  table.languages = kLanguages;
  table.folder_checks = kChecks;
  options.language = 1;
  EXPECT_EQ(loader::run_game_checks(table, options), "game in Deutsch");
  options.language = 5;
  EXPECT_EQ(loader::run_game_checks(table, options), "game in ");
}
