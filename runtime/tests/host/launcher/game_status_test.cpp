#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/launcher/game_status.h"
#include "launcher_fixtures.h"
#include "loader/path_text.h"
#include "loader/run_log.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using host::CdState;
using host::GameStatus;
using launcher_test::FakeWorld;
using startup_test::TestGame;
using startup_test::write;
using test_support::TempFolder;

namespace {

class RunLogLines {
 public:
  explicit RunLogLines(const TempFolder& folder) : path_(folder.path() / "status.log") {
    loader::open_run_log_in(loader::run_log(), "Zyrander", "test", {folder.path()}, "status");
  }
  std::vector<std::string> launcher_lines() const {
    std::vector<std::string> out;
    std::istringstream in(test_support::read_file(path_));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("launcher: ")) out.push_back(line.substr(10));
    return out;
  }

 private:
  fs::path path_;
};

}  // namespace

TEST(GameStatus, CdStatesGiveTheirStatusTextsAndLogTheReason) {
  TempFolder folder("status-cd");
  RunLogLines log(folder);
  TestGame game;
  TestGame unlabelled("");
  FakeWorld world;
  world.cds["/cd/installed"] = {CdState::Kind::Installed};
  world.cds["/cd/needs"] = {CdState::Kind::Installable, true};
  world.cds["/cd/plain"] = {CdState::Kind::Installable, false};
  world.cds["/cd/broken"] = {CdState::Kind::Unusable, false, "sector 16 can't be read"};
  world.bad_patches["/p/wrong.zip"] = "no setup inside";
  const host::LauncherServices services = world.services();
  struct Case {
    const TestGame* game;
    std::string folder, patch;
    GameStatus status;
    std::vector<std::string> logged;
  } cases[] = {
      {&game, "/cd/installed", "", {"Found: patch 1.02, installed", true}, {}},
      {&unlabelled, "/cd/installed", "", {"Found: CD, installed", true}, {}},
      {&game, "/cd/needs", "", {"CD found, needs patch 1.02", false}, {}},
      {&game, "/cd/needs", "/p/uk.zip", {"CD + patch: installed at start", true}, {}},
      {&game, "/cd/plain", "", {"CD found: installed at start", true}, {}},
      {&game, "/cd/broken", "", {"CD can't be used: see recomp.log", false}, {"the CD can't be used: sector 16 can't be read"}},
      {&game, "/cd/needs", "/p/wrong.zip", {"That file isn't the UK patch 1.02", false},
       {"the patch can't be used: no setup inside"}},
  };
  for (const Case& c : cases) {
    host::forget_launcher_caches();
    const std::size_t before = log.launcher_lines().size();
    EXPECT_EQ(host::game_status(services, c.game->table, c.folder, c.patch), c.status) << c.folder << " " << c.patch;
    const std::vector<std::string> lines = log.launcher_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()), c.logged);
  }

  // The same folder and patch again: the kept answer, nothing asked or logged.
  const std::size_t asked = world.calls.size(), logged = log.launcher_lines().size();
  EXPECT_EQ(host::cd_status(services, game.table, "/cd/needs", "/p/wrong.zip")->text, "That file isn't the UK patch 1.02");
  EXPECT_EQ(world.calls.size(), asked);
  EXPECT_EQ(log.launcher_lines().size(), logged);
  EXPECT_EQ(host::cd_status(services, game.table, "/elsewhere", ""), std::nullopt);
}

TEST(GameStatus, FolderReportsAndDiscImages) {
  host::forget_launcher_caches();
  TempFolder folder("status-images");
  write(folder.path() / "z.iso", "an image");
  write(folder.path() / "bad.iso", "no image");
  const std::string image = loader::path_text(folder.path() / "z.iso");
  const std::string bad_image = loader::path_text(folder.path() / "bad.iso");
  TestGame game;
  TestGame unlabelled("");
  FakeWorld world;
  world.good_folders = {"/good", "/disc"};
  world.read_only = {"/disc"};
  world.images = {image};
  world.folder_reports["/three"] = "Zyrander can't start\nMissing: a, b, c\nFrom a different version: d";
  world.folder_reports["/two"] = "Missing: a, b\r\nFrom a different version: d, e, f";
  world.folder_reports["/other"] = "From a different version: d, e, f";
  world.folder_reports["/bare"] = "Missing\nheader only";
  world.folder_reports["/nothing"] = "Zyrander can't start\nno file line";
  const host::LauncherServices services = world.services();
  struct Case {
    const TestGame* game;
    std::string folder;
    GameStatus status;
  } cases[] = {
      {&game, "/good", {"Found: patch 1.02", true}},
      {&game, "/disc", {"Found: patch 1.02, on disc", true}},
      {&unlabelled, "/good", {"Game files found", true}},
      {&unlabelled, "/disc", {"Game found on disc, copied at start", true}},
      {&game, "/three", {"Game files are missing", false}},
      {&game, "/two", {"Missing: a, b", false}},
      {&game, "/other", {"Game files are from a different version", false}},
      {&game, "/bare", {"Missing", false}},
      {&game, "/nothing", {"Game files not found", false}},
      {&game, image, {"Found: patch 1.02, disc image", true}},
      {&unlabelled, image, {"Disc image found, unpacked at start", true}},
      {&game, bad_image, {"Not a disc image this can read", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::game_status(services, c.game->table, c.folder, ""), c.status) << c.folder;
}

TEST(GameStatus, NamesThatDifferOnlyInCaseAreCountedOverTheTree) {
  TempFolder folder("status-duplicates");
  EXPECT_EQ(host::duplicate_files_warning(loader::path_text(folder.path())), std::nullopt);
#ifndef _WIN32  // names that differ only in case are one name there
  write(folder.path() / "PAK0.PK3", "a");
  write(folder.path() / "pak0.pk3", "b");
  EXPECT_EQ(host::duplicate_files_warning(loader::path_text(folder.path())),
            (host::LauncherNote{"Warning: 1 file is there twice", "Patch not copied over the old one?"}));
  write(folder.path() / "zyra" / "A.txt", "a");
  write(folder.path() / "zyra" / "a.TXT", "b");
  write(folder.path() / "zyra" / "a.txt", "c");
  EXPECT_EQ(host::duplicate_files_warning(loader::path_text(folder.path())),
            (host::LauncherNote{"Warning: 3 files are there twice", "Patch not copied over the old ones?"}));
  // A link back up the tree is not followed.
  fs::create_directory_symlink(folder.path(), folder.path() / "zyra" / "loop");
  EXPECT_EQ(host::duplicate_files_warning(loader::path_text(folder.path()))->first, "Warning: 3 files are there twice");
#endif
  // A deep tree is walked only so far.
  fs::path deep = folder.path() / "deep";
  for (int i = 0; i < host::kDuplicateWalkDepth + 4; ++i) deep /= "d";
  fs::create_directories(deep);
  write(deep / "X", "x");
  write(deep / "y", "y");
  EXPECT_NO_THROW(host::duplicate_files_warning(loader::path_text(folder.path())));
  EXPECT_EQ(host::duplicate_files_warning(loader::path_text(folder.path() / "nowhere")), std::nullopt);
}

TEST(GameStatus, TextAndPathRules) {
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  EXPECT_EQ(host::shorten_text(forty, 36), "..." + forty.substr(7));
  EXPECT_EQ(host::shorten_text(forty.substr(0, 36), 36), forty.substr(0, 36));
  EXPECT_EQ(host::shorten_text("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4), "...\xc3\xa9") << "by characters";
  EXPECT_EQ(host::quoted_path("C:\\a \"b\"\n\x01"), "\"C:\\\\a \\\"b\\\"\\n\\u{1}\"");
  EXPECT_EQ(host::valid_utf8("ok \xc3\xa9 \xff\xc3"), "ok \xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(host::display_path("/no/such/file"), "/no/such/file");

  TempFolder folder("status-paths");
  write(folder.path() / "game" / "zyra2.exe", "x");
  write(folder.path() / "disc.iso", "x");
  const std::string game = loader::path_text(folder.path() / "game");
  const std::string exe = loader::path_text(folder.path() / "game" / "zyra2.exe");
  const std::string iso = loader::path_text(folder.path() / "disc.iso");
  EXPECT_EQ(host::folder_of_picked_path(exe), game);
  EXPECT_EQ(host::folder_of_picked_path(game), game);
  EXPECT_EQ(host::folder_of_picked_path(iso), iso);
  EXPECT_EQ(host::folder_of_picked_path("alone"), "alone");
  EXPECT_EQ(host::display_path(loader::path_text(folder.path() / "game" / ".." / "game")), host::display_path(game));

  FakeWorld world;
  world.images = {iso};
  host::LauncherServices services = world.services();
  EXPECT_EQ(host::resolve_picked_path(services, exe), game) << "a game file stands for its folder";
  EXPECT_EQ(host::resolve_picked_path(services, iso), iso);
  world.images.clear();
  EXPECT_EQ(host::resolve_picked_path(services, iso), loader::path_text(folder.path())) << "an image that won't open";
  // A folder that doesn't check out but holds an image that opens.
  const std::string found = loader::path_text(folder.path() / "found.cue");
  services.find_images = [&](const fs::path&) { return std::optional<fs::path>(loader::path_from_text(found)); };
  world.images = {found};
  EXPECT_EQ(host::resolve_picked_path(services, game), found);
  world.good_folders = {game};
  EXPECT_EQ(host::resolve_picked_path(services, game), game);
}

TEST(GameStatus, DialogsHandTheirFirstPathToTheSlots) {
  const char* two[] = {"/first", "/second", nullptr};
  const char* none[] = {nullptr};
  host::folder_dialog_done(nullptr, two, 0);
  host::folder_dialog_done(nullptr, none, 0);     // cancelled
  host::folder_dialog_done(nullptr, nullptr, 0);  // failed
  EXPECT_EQ(host::picked_path_slot().take(), "/first");
  EXPECT_EQ(host::picked_path_slot().take(), std::nullopt) << "a take empties the slot";
  const char* bad[] = {"/p\xff", nullptr};
  host::file_dialog_done(nullptr, bad, 0);
  host::file_dialog_done(nullptr, two, 0);
  EXPECT_EQ(host::patch_path_slot().take(), "/first") << "the newest path wins";
  host::file_dialog_done(nullptr, bad, 0);
  EXPECT_EQ(host::patch_path_slot().take(), "/p\xef\xbf\xbd");
}

TEST(GameStatus, TheDefaultServicesReadLanguageDiscs) {
  TestGame game;
  const host::LauncherServices services = host::default_launcher_services(game.table, "unused");
  EXPECT_EQ(services.language_name("DEU"), "Deutsch");
  EXPECT_EQ(services.language_name("XYZ"), "");

  // A folder copy of a language disc with the German pack.
  TempFolder disc("language-disc");
  std::filesystem::create_directories(disc.path() / "INSTALL" / "ZYRA" / "DEU");
  std::ofstream(disc.path() / "INSTALL" / "ZYRA" / "DEU" / "PAK1.PK3") << "pack";
  EXPECT_EQ(services.languages_on_disc(disc.path()), (std::vector<std::string>{"DEU"}));
}
