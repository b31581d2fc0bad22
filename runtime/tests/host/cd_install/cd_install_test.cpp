// Installing from a synthetic game CD: recognising it in every form,
// building the game folder, and what a damaged or incomplete CD gives.
#include <gtest/gtest.h>

#include "host/cd_install/cd_install.h"
#include "loader/path_text.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"
#include "support/synthetic_cd.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using startup_test::TestGame;
using synthetic_cd::Bytes;
using synthetic_cd::CdForm;
using synthetic_cd::text_bytes;
using test_support::TempFolder;

namespace {

std::vector<synthetic_cd::Module> good_modules() {
  std::vector<synthetic_cd::Module> modules;
  for (int i = 0; i < 3; ++i) {
    const std::string path = TestGame::kPaths[i];
    modules.push_back({path.substr(path.rfind('/') + 1), text_bytes(TestGame::content(i)), 1});
  }
  return modules;
}

synthetic_cd::GameCdSpec good_cd() { return {good_modules()}; }

host::GameCd opened(const TestGame& game, const fs::path& path) {
  host::CdProbe probe = host::open_game_cd(game.table, path);
  if (auto* message = std::get_if<std::string>(&probe)) ADD_FAILURE() << *message;
  if (std::holds_alternative<host::NotGameCd>(probe)) ADD_FAILURE() << "not taken for the game's CD";
  if (auto* cd = std::get_if<host::GameCd>(&probe)) return std::move(*cd);
  return {};
}

std::string probe_message(const TestGame& game, const fs::path& path) {
  host::CdProbe probe = host::open_game_cd(game.table, path);
  if (auto* message = std::get_if<std::string>(&probe)) return *message;
  return std::holds_alternative<host::NotGameCd>(probe) ? "not the game's CD" : "opened";
}

// Every file below the folder by its "/"-separated relative path.
std::map<std::string, Bytes> tree_of(const fs::path& root) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string content = test_support::read_file(entry.path());
    files[loader::path_text(entry.path().lexically_relative(root).generic_u8string())] = Bytes(content.begin(), content.end());
  }
  return files;
}

std::map<std::string, Bytes> installed_tree(const std::string& language) {
  std::map<std::string, Bytes> tree;
  for (int i = 0; i < 3; ++i) tree[TestGame::kPaths[i]] = text_bytes(TestGame::content(i));
  for (const synthetic_cd::SetupFile& sound : synthetic_cd::sound_files()) {
    // Installed under the name the installer knows them by.
    const std::string name = sound.name == "mp3dec.asi" ? "Mp3dec.asi" : sound.name;
    tree["snddrivers/" + name] = sound.bytes;
  }
  const auto cd = synthetic_cd::game_cd_files(good_cd());
  tree["zyra/pak0.pk3"] = cd.at("INSTALL/ZYRA/PAK0.PK3");
  tree["zyra/autoexec.cfg"] = cd.at("INSTALL/ZYRA/AUTOEXEC.CFG");
  tree["zyra/default.cfg"] = cd.at("INSTALL/ZYRA/DEFAULT.CFG");
  tree["zyra/pak1.pk3"] = synthetic_cd::language_pack_bytes(language);
  return tree;
}

struct Installed {
  std::optional<std::string> failure;
  std::string out;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

Installed install(const TestGame& game, const host::GameCd& cd, const host::UkPatch* patch, std::string_view language,
                  const fs::path& destination, std::function<bool(std::uint64_t, std::uint64_t)> answer = {}) {
  Installed result;
  testing::internal::CaptureStdout();
  result.failure = host::install_game(game.table, cd, patch, language, destination,
                                      [&](std::uint64_t done, std::uint64_t total) {
                                        result.progress.emplace_back(done, total);
                                        return answer ? answer(done, total) : true;
                                      });
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

void expect_same_tree(const std::map<std::string, Bytes>& got, const std::map<std::string, Bytes>& want) {
  std::vector<std::string> got_names, want_names;
  for (const auto& [name, bytes] : got) got_names.push_back(name);
  for (const auto& [name, bytes] : want) want_names.push_back(name);
  ASSERT_EQ(got_names, want_names);
  for (const auto& [name, bytes] : want) EXPECT_TRUE(got.at(name) == bytes) << name;
}

}  // namespace

TEST(CdInstall, TheSyntheticCdInstallsInEveryForm) {
  TestGame game;
  for (CdForm form : {CdForm::Folder, CdForm::Iso, CdForm::BinCue}) {
    SCOPED_TRACE(synthetic_cd::form_name(form));
    TempFolder folder("cd-install-forms");
    const fs::path source = synthetic_cd::make_cd(synthetic_cd::game_cd_files(good_cd()), form, folder.path());
    const host::GameCd cd = opened(game, source);
    EXPECT_FALSE(host::cd_needs_patch(cd));
    EXPECT_EQ(host::cd_languages(cd), (std::vector<std::string>{"ENU", "DEU"}));

    const fs::path destination = folder.path() / "Games";
    const Installed result = install(game, cd, nullptr, "deu", destination);
    ASSERT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.out, "installed from " + loader::path_text(source) + " (DEU) into " +
                              loader::path_text(destination) + "\n");
    expect_same_tree(tree_of(destination), installed_tree("DEU"));
    EXPECT_FALSE(fs::exists(folder.path() / "Games.installing"));
    // Progress only grows and ends at the whole.
    ASSERT_FALSE(result.progress.empty());
    for (std::size_t i = 1; i < result.progress.size(); ++i)
      EXPECT_GE(result.progress[i].first, result.progress[i - 1].first);
    EXPECT_EQ(result.progress.back().first, result.progress.back().second);
  }
}

TEST(CdInstall, WhatIsTakenForTheGameCd) {
  TestGame game;
  TempFolder folder("cd-install-recognise");
  auto files = synthetic_cd::game_cd_files(good_cd());

  // Names listed in lower case.
  synthetic_cd::GameCdSpec lower = good_cd();
  lower.lower_case = true;
  EXPECT_EQ(probe_message(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(lower), CdForm::Folder,
                                                      folder.path() / "lower")),
            "opened");

  // The setup's header not at the root.
  auto moved = files;
  moved["SETUP/INSTALL/DATA1.HDR"] = moved.at("INSTALL/DATA1.HDR");
  moved.erase("INSTALL/DATA1.HDR");
  EXPECT_EQ(probe_message(game, synthetic_cd::make_cd(moved, CdForm::Folder, folder.path() / "moved")),
            "not the game's CD");
  EXPECT_EQ(probe_message(game, folder.path() / "nothing-here"), "not the game's CD");
  synthetic_cd::write_file(folder.path() / "junk.iso", text_bytes("no image"));
  EXPECT_EQ(probe_message(game, folder.path() / "junk.iso"), "not the game's CD");

  auto damaged = files;
  damaged["INSTALL/DATA1.HDR"] = text_bytes("ISc(");
  EXPECT_EQ(probe_message(game, synthetic_cd::make_cd(damaged, CdForm::Folder, folder.path() / "damaged"))
                .rfind("The CD's setup can't be read: ", 0),
            0u);

  synthetic_cd::GameCdSpec other = good_cd();
  other.modules.erase(other.modules.begin());
  EXPECT_EQ(probe_message(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(other), CdForm::Folder,
                                                      folder.path() / "other")),
            "The CD's setup has no zyra2.exe: it isn't this game's");
}

TEST(CdInstall, CabinetVolumesAndModules) {
  TestGame game;
  TempFolder folder("cd-install-volumes");

  // Volume 12 named by a record: only eight volumes are read; the engine in
  // volume 12 is out of reach.
  synthetic_cd::GameCdSpec distant = good_cd();
  distant.modules[0].volume = 12;
  host::GameCd cd = opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(distant), CdForm::Folder,
                                                       folder.path() / "distant"));
  EXPECT_EQ(cd.cabinets.size(), 8u);
  EXPECT_FALSE(cd.modules[0]);
  EXPECT_TRUE(cd.modules[1] && cd.modules[2]);

  // Volume 2 missing: the library kept there is none, and the sound file
  // there fails the install.
  synthetic_cd::GameCdSpec second = good_cd();
  second.modules[1].volume = 2;
  auto files = synthetic_cd::game_cd_files(second);
  files.erase("INSTALL/DATA2.CAB");
  cd = opened(game, synthetic_cd::make_cd(files, CdForm::Folder, folder.path() / "no-volume-2"));
  ASSERT_EQ(cd.cabinets.size(), 2u);
  EXPECT_TRUE(cd.cabinets[1].empty());
  EXPECT_FALSE(cd.modules[1]);
  EXPECT_TRUE(host::cd_needs_patch(cd));
  cd.modules[1] = text_bytes(TestGame::content(1));  // as if patched
  const Installed result = install(game, cd, nullptr, "ENU", folder.path() / "game");
  ASSERT_TRUE(result.failure);
  EXPECT_NE(result.failure->find("mp3dec.asi"), std::string::npos) << *result.failure;
  EXPECT_FALSE(fs::exists(folder.path() / "game"));

  // An engine of another version opens, and can't be installed unpatched.
  synthetic_cd::GameCdSpec old = good_cd();
  old.modules[0].bytes = text_bytes("zyra2.exe of 1.00");
  cd = opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(old), CdForm::Folder, folder.path() / "old"));
  EXPECT_FALSE(cd.modules[0]);
  EXPECT_EQ(install(game, cd, nullptr, "", folder.path() / "game").failure,
            "The CD's zyra2.exe isn't 1.02: add the patch 1.02 (zyr2uk102.zip)");
}

TEST(CdInstall, LanguageChoice) {
  struct Case {
    std::vector<std::string> on_cd;
    const char* requested;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {{"ENU", "DEU"}, "deu", "DEU"}, {{"ENU", "DEU"}, "FRA", "ENU"}, {{"ENU", "DEU"}, "", "ENU"},
      {{"ITA", "DEU"}, "FRA", "DEU"},  // table order, not the CD's
      {{"ITA"}, "ita", "ITA"},         {{}, "ENU", std::nullopt},
  };
  for (const Case& c : cases) {
    host::GameCd cd;
    for (const std::string& code : c.on_cd) cd.files.push_back({"install/zyra/" + code + "/pak1.pk3", {}, 1});
    EXPECT_EQ(host::choose_install_language(cd, c.requested), c.chosen) << c.requested;
  }
  TestGame game;
  TempFolder folder("cd-install-language");
  synthetic_cd::GameCdSpec none = good_cd();
  none.languages.clear();
  const host::GameCd cd =
      opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(none), CdForm::Folder, folder.path()));
  EXPECT_EQ(install(game, cd, nullptr, "ENU", folder.path() / "game").failure,
            "The CD has no language pack (INSTALL/ZYRA/<language>/PAK1.PK3)");
}

TEST(CdInstall, OptionalAndRequiredCopies) {
  TestGame game;
  TempFolder folder("cd-install-copies");
  synthetic_cd::GameCdSpec bare = good_cd();
  bare.configs = false;
  host::GameCd cd =
      opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(bare), CdForm::Iso, folder.path() / "bare"));
  ASSERT_EQ(install(game, cd, nullptr, "ENU", folder.path() / "game").failure, std::nullopt);
  auto want = installed_tree("ENU");
  want.erase("zyra/autoexec.cfg");
  want.erase("zyra/default.cfg");
  expect_same_tree(tree_of(folder.path() / "game"), want);

  synthetic_cd::GameCdSpec no_pak0 = good_cd();
  no_pak0.pak0 = false;
  cd = opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(no_pak0), CdForm::Folder, folder.path() / "np"));
  EXPECT_EQ(install(game, cd, nullptr, "ENU", folder.path() / "game2").failure,
            "The CD has no INSTALL/ZYRA/PAK0.PK3");
}

TEST(CdInstall, ThePatchReplacesModulesAndFiles) {
  TestGame game;
  TempFolder folder("cd-install-patch");
  synthetic_cd::GameCdSpec old = good_cd();
  old.modules[0].bytes = text_bytes("zyra2.exe of 1.00");
  const host::GameCd cd =
      opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(old), CdForm::Folder, folder.path()));
  host::UkPatch patch;
  for (int i = 0; i < 3; ++i) patch.modules.push_back(text_bytes(std::string(TestGame::kPaths[i]) + " two"));
  patch.files = {{"zyra/pak2.pk3", text_bytes("pak2")}, {"zyra/autoexec.cfg", text_bytes("patched autoexec")}};
  const fs::path destination = folder.path() / "game";
  const Installed result = install(game, cd, &patch, "", destination);
  ASSERT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(result.out, "installed from " + loader::path_text(folder.path() / "cd") + " (ENU, with the patch) into " +
                            loader::path_text(destination) + "\n");
  auto want = installed_tree("ENU");
  for (int i = 0; i < 3; ++i) want[TestGame::kPaths[i]] = patch.modules[i];
  want["zyra/pak2.pk3"] = text_bytes("pak2");
  want["zyra/autoexec.cfg"] = text_bytes("patched autoexec");
  expect_same_tree(tree_of(destination), want);
}

TEST(CdInstall, StoppedShortAndBrokenCopies) {
  TestGame game;
  TempFolder folder("cd-install-stop");
  const host::GameCd cd =
      opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(good_cd()), CdForm::Iso, folder.path()));

  // Stopped after the first copy chunk: nothing is left behind.
  const fs::path destination = folder.path() / "game";
  std::uint64_t chunk_calls = 0, written_before = 0;
  bool staged_beside = false;
  const Installed stopped = install(game, cd, nullptr, "ENU", destination, [&](std::uint64_t done, std::uint64_t) {
    staged_beside = staged_beside || fs::exists(folder.path() / "game.installing");
    if (fs::exists(folder.path() / "game.installing/zyra/pak0.pk3")) return ++chunk_calls < 1;
    written_before = done;
    return true;
  });
  EXPECT_EQ(stopped.failure, "The install was stopped");
  EXPECT_TRUE(staged_beside);
  EXPECT_EQ(stopped.progress.back().first, written_before + (1u << 20));
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(folder.path() / "game.installing"));
  EXPECT_EQ(stopped.out, "");

  // A destination with an extension stages under the extension "installing".
  bool staged_old = false;
  const Installed old = install(game, cd, nullptr, "ENU", folder.path() / "Games.old", [&](std::uint64_t, std::uint64_t) {
    staged_old = staged_old || fs::exists(folder.path() / "Games.installing");
    return true;
  });
  EXPECT_EQ(old.failure, std::nullopt);
  EXPECT_TRUE(staged_old);

  // A copy source shorter than listed: the staging folder stays for a look.
  host::GameCd short_cd = cd;
  for (host::CdFile& file : short_cd.files)
    if (file.name == "INSTALL/ZYRA/DEFAULT.CFG") file.size += 10;
  EXPECT_EQ(install(game, short_cd, nullptr, "ENU", folder.path() / "short").failure,
            "INSTALL/ZYRA/DEFAULT.CFG on the CD ends early");
  EXPECT_TRUE(fs::exists(folder.path() / "short.installing"));
  // The next install clears it first.
  EXPECT_EQ(install(game, cd, nullptr, "ENU", folder.path() / "short").failure, std::nullopt);
  EXPECT_FALSE(fs::exists(folder.path() / "short.installing"));
}

TEST(CdInstall, DestinationsThatCantBeUsedAreToldBeforeCopying) {
  TestGame game;
  TempFolder folder("cd-install-destination");
  const fs::path source =
      synthetic_cd::make_cd(synthetic_cd::game_cd_files(good_cd()), CdForm::Folder, folder.path());
  const host::GameCd cd = opened(game, source);

  fs::create_directories(folder.path() / "taken");
  EXPECT_EQ(install(game, cd, nullptr, "ENU", folder.path() / "taken").failure,
            "The game can't be installed into " + loader::path_text(folder.path() / "taken") +
                ": something is there already");
  const Installed inside = install(game, cd, nullptr, "ENU", source / "INSTALL" / "game");
  EXPECT_EQ(inside.failure, "The game can't be installed into " + loader::path_text(source / "INSTALL" / "game") +
                                ": it lies inside the CD");
  EXPECT_TRUE(inside.progress.empty()) << "nothing is copied";
  EXPECT_FALSE(fs::exists(source / "INSTALL" / "game.installing"));
#ifndef _WIN32
  if (geteuid() != 0) {  // the superuser writes anywhere
    const fs::path locked = folder.path() / "locked";
    fs::create_directories(locked);
    chmod(locked.c_str(), 0555);
    const Installed refused = install(game, cd, nullptr, "ENU", locked / "game");
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(refused.failure, "The game can't be installed into " + loader::path_text(locked / "game") + ": " +
                                   loader::path_text(locked) + " can't be written to");
    EXPECT_TRUE(refused.progress.empty());
  }
#endif
}

TEST(CdInstall, CdFilesAreReadWithinTheLimit) {
  TestGame game;
  TempFolder folder("cd-install-read");
  const host::GameCd cd =
      opened(game, synthetic_cd::make_cd(synthetic_cd::game_cd_files(good_cd()), CdForm::Folder, folder.path()));
  EXPECT_EQ(std::get<std::string>(host::cd_read_file(cd, "INSTALL/NOTHING.TXT")), "The CD has no INSTALL/NOTHING.TXT");
  host::GameCd big = cd;
  for (host::CdFile& file : big.files) file.size = host::kInstallReadLimit + 1;
  EXPECT_EQ(std::get<std::string>(host::cd_read_file(big, "autorun.inf")), "AUTORUN.INF on the CD is too big");
  // A file that grew past the limit since it was listed is refused too.
  const fs::path grown = folder.path() / "cd" / "AUTORUN.INF";
  fs::resize_file(grown, host::kInstallReadLimit + 5);
  EXPECT_EQ(std::get<std::string>(host::cd_read_file(cd, "autorun.inf")), "AUTORUN.INF on the CD is too big");
  fs::remove(grown);
  EXPECT_EQ(std::get<std::string>(host::cd_read_file(cd, "AUTORUN.INF")).rfind("AUTORUN.INF on the CD can't be read: ", 0),
            0u);
}

TEST(CdInstall, HostFilesAreReadOnlyWhenRegularAndWithinTheLimit) {
  TempFolder folder("cd-install-host-files");
  const fs::path exact = folder.path() / "exact";
  synthetic_cd::write_file(exact, {});
  fs::resize_file(exact, host::kInstallReadLimit);
  auto read = host::read_host_file_limited(exact);
  ASSERT_TRUE(std::holds_alternative<Bytes>(read));
  EXPECT_EQ(std::get<Bytes>(read).size(), host::kInstallReadLimit);
  fs::resize_file(exact, host::kInstallReadLimit + 1);
  EXPECT_TRUE(std::holds_alternative<host::TooBig>(host::read_host_file_limited(exact)));

  read = host::read_host_file_limited(folder.path());
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read).rfind(loader::path_text(folder.path()) + " can't be read: ", 0), 0u);
#ifndef _WIN32
  const fs::path pipe = folder.path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  read = host::read_host_file_limited(pipe);  // never waits for a writer
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
#endif
}
