// The UK patch in each form it is handed out in, and the patches it refuses.
#include <gtest/gtest.h>

#include "host/cd_install/cd_install.h"
#include "loader/path_text.h"
#include "loader/startup_fixtures.h"
#include "support/child_process.h"
#include "support/synthetic_cd.h"

namespace fs = std::filesystem;
using startup_test::TestGame;
using synthetic_cd::Bytes;
using synthetic_cd::text_bytes;
using test_support::TempFolder;

namespace {

const std::string kNotThePatch = "This isn't the UK patch 1.02 (zyr2uk102.zip)";

Bytes patched(int i) { return text_bytes(std::string(TestGame::kPaths[i]) + " two"); }

std::string setup_name(int i) {
  const std::string path = TestGame::kPaths[i];
  return path.substr(path.rfind('/') + 1);
}

// The patch's setup: the modules in their second accepted version, the
// data archive in volume 2 and the configuration in volume 1.
std::vector<synthetic_cd::SetupFile> patch_files() {
  std::vector<synthetic_cd::SetupFile> files;
  for (int i = 0; i < 3; ++i) files.push_back({setup_name(i), patched(i), 1});
  files.push_back({"pak2.pk3", synthetic_cd::pattern(40000, 5), 2});
  files.push_back({"Autoexec.cfg", text_bytes("set patched 1\n"), 1});
  return files;
}

std::string outcome(const TestGame& game, const fs::path& path) {
  auto opened = host::open_uk_patch(game.table, path);
  if (auto* message = std::get_if<std::string>(&opened)) return *message;
  const host::UkPatch& patch = std::get<host::UkPatch>(opened);
  std::string text = "patch:";
  for (int i = 0; i < 3; ++i) text += patch.modules.at(i) == patched(i) ? " module" : " other module";
  for (const host::PatchFile& file : patch.files) text += " " + file.target;
  return text;
}

const std::string kWholePatch = "patch: module module module zyra/pak2.pk3 zyra/autoexec.cfg";

}  // namespace

TEST(UkPatch, OpensInEveryForm) {
  TestGame game;
  TempFolder folder("uk-patch-forms");
  const auto parts = synthetic_cd::setup_parts(synthetic_cd::build_setup(patch_files()));
  const Bytes cabinet = synthetic_cd::cabinet_of(parts);
  const Bytes program = synthetic_cd::program_holding(cabinet);
  auto upper = parts;
  upper["DATA1.HDR"] = upper.at("data1.hdr");
  upper.erase("data1.hdr");

  struct Form {
    const char* name;
    fs::path path;
  };
  const fs::path deep = folder.path() / "unpacked" / "a" / "b" / "c";
  for (const auto& [name, bytes] : parts) synthetic_cd::write_file(deep / name, bytes);
  const Form forms[] = {
      {"folder, three levels above the setup", folder.path() / "unpacked"},
      {"the header file", deep / "data1.hdr"},
      {"a cabinet", folder.path() / "setup.cab"},
      {"a program file holding a cabinet", folder.path() / "zyr2uk102.exe"},
      {"a zip of the setup", folder.path() / "direct.zip"},
      {"a zip holding the program", folder.path() / "zyr2uk102.zip"},
      {"a zip holding a zip", folder.path() / "outer.zip"},
  };
  synthetic_cd::write_file(folder.path() / "setup.cab", cabinet);
  synthetic_cd::write_file(folder.path() / "zyr2uk102.exe", program);
  synthetic_cd::write_file(folder.path() / "direct.zip", synthetic_cd::zip_of(upper));
  synthetic_cd::write_file(folder.path() / "zyr2uk102.zip",
                           synthetic_cd::zip_of({{"readme.txt", text_bytes("read me")}, {"ZYR2UK102.EXE", program}}));
  synthetic_cd::write_file(folder.path() / "outer.zip",
                           synthetic_cd::zip_of({{"inner.zip", synthetic_cd::zip_of(parts)}}));
  for (const Form& form : forms) EXPECT_EQ(outcome(game, form.path), kWholePatch) << form.name;
}

TEST(UkPatch, FormsThatHoldNoPatch) {
  TestGame game;
  TempFolder folder("uk-patch-none");
  const auto parts = synthetic_cd::setup_parts(synthetic_cd::build_setup(patch_files()));
  for (const auto& [name, bytes] : parts) synthetic_cd::write_file(folder.path() / "deep/a/b/c/d" / name, bytes);
  synthetic_cd::write_file(folder.path() / "text.zip",
                           synthetic_cd::zip_of({{"setup.exe", text_bytes("not a program")}, {"data1.cab", {}}}));
  // Two levels of nesting are one too many.
  synthetic_cd::write_file(
      folder.path() / "nested.zip",
      synthetic_cd::zip_of({{"a.zip", synthetic_cd::zip_of({{"b.zip", synthetic_cd::zip_of(parts)}})}}));
  synthetic_cd::write_file(folder.path() / "big.zip", {});
  fs::resize_file(folder.path() / "big.zip", host::kInstallReadLimit + 1);
  synthetic_cd::write_file(folder.path() / "plain.txt", text_bytes("hello"));

  const std::pair<const char*, std::string> cases[] = {
      {"deep", kNotThePatch},       // four levels down
      {"text.zip", kNotThePatch},   // its program is text
      {"nested.zip", kNotThePatch},
      {"big.zip", kNotThePatch},    // never read
      {"plain.txt", kNotThePatch},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(outcome(game, folder.path() / name), want) << name;
  EXPECT_EQ(outcome(game, folder.path() / "missing.zip").rfind(loader::path_text(folder.path() / "missing.zip") +
                                                                  " can't be read: ",
                                                              0),
            0u);
}

TEST(UkPatch, SetupsThatAreNotTheRightPatch) {
  TestGame game;
  TempFolder folder("uk-patch-wrong");
  using Files = std::vector<synthetic_cd::SetupFile>;
  using Parts = std::map<std::string, Bytes>;
  struct Case {
    const char* name;
    std::function<void(Files&)> change_setup;
    std::function<void(Parts&)> change_parts;
    std::string want;
  };
  const auto same_setup = [](Files&) {};
  const auto same_parts = [](Parts&) {};
  const std::string other_version =
      "The patch's zyra2.exe is a different version: the port needs the UK patch 1.02 (zyr2uk102.zip)";
  const Case cases[] = {
      {"no autoexec.cfg", [](Files& files) { files.pop_back(); }, same_parts,
       "patch: module module module zyra/pak2.pk3"},
      {"pak2.pk3's volume missing", same_setup, [](Parts& parts) { parts.erase("data2.cab"); },
       "The patch is missing the cabinet with pak2.pk3"},
      {"an older engine", [](Files& files) { files[0].bytes = text_bytes("zyra2.exe of 1.00"); }, same_parts,
       other_version},
      {"every module another version",
       [](Files& files) {
         for (int i = 0; i < 3; ++i) files[i].bytes = text_bytes("old");
       },
       same_parts, other_version},
      {"the engine only in a missing volume", [](Files& files) { files[0].volume = 3; },
       [](Parts& parts) { parts.erase("data3.cab"); }, other_version},
      {"no game library", [](Files& files) { files.erase(files.begin() + 1); }, same_parts,
       kNotThePatch + ": it has no ziruz86.dll"},
      {"a damaged header", same_setup, [](Parts& parts) { parts["data1.hdr"].resize(20); },
       "The patch's setup can't be read: "},
  };
  for (const Case& c : cases) {
    Files files = patch_files();
    c.change_setup(files);
    Parts parts = synthetic_cd::setup_parts(synthetic_cd::build_setup(files));
    c.change_parts(parts);
    const fs::path where = folder.path() / c.name;
    for (const auto& [name, bytes] : parts) synthetic_cd::write_file(where / name, bytes);
    const std::string got = outcome(game, where);
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.name << ": " << got;
  }
}
