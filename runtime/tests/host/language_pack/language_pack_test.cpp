// Language packs from folders and disc images, the languages a disc holds,
// and pack codes that can't become paths.
#include <gtest/gtest.h>

#include "host/kernel32/paths.h"
#include "host/language_pack/language_pack.h"
#include "loader/path_text.h"
#include "support/child_process.h"
#include "support/synthetic_cd.h"

namespace fs = std::filesystem;
using synthetic_cd::Bytes;
using synthetic_cd::text_bytes;
using test_support::TempFolder;

namespace {

struct Outcome {
  std::optional<std::string> failure;
  std::string out;
};

Outcome install(const fs::path& source, std::string_view code, const fs::path& data) {
  testing::internal::CaptureStdout();
  Outcome outcome{host::language_pack_install(source, code, data), {}};
  outcome.out = testing::internal::GetCapturedStdout();
  return outcome;
}

std::string file_text(const fs::path& path) { return test_support::read_file(path); }

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A disc image holding these files.
fs::path image_of(const std::map<std::string, Bytes>& files, const fs::path& folder) {
  return synthetic_cd::make_cd(files, synthetic_cd::CdForm::Iso, folder);
}

}  // namespace

TEST(LanguagePack, NamesOfTheTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"ENU", "English"}, {"deu", "Deutsch"}, {"Fra", "Francais"}, {"ESP", "Espanol"}, {"ita", "Italiano"},
      {"XYZ", ""},        {"EN", ""},         {"ENUS", ""},        {"", ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(host::language_name(code), name) << code;
}

TEST(LanguagePack, FromAFolderThePackIsUsedInPlace) {
  TempFolder folder("language-folder");
  const fs::path pack = folder.path() / "cd" / "install" / "zyra" / "deu" / "pak1.pk3";
  synthetic_cd::write_file(pack, text_bytes("deutsch"));
  const bool slot_was_empty = !host::language_pack_archive_path();
  const Outcome outcome = install(folder.path() / "cd", "DEU", folder.path() / "data");
  ASSERT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.out, "language: Deutsch from " + loader::path_text(pack) + "\n");
  EXPECT_FALSE(fs::exists(folder.path() / "data")) << "nothing is copied";
  // The first pack of the run is the one the game reads.
  if (slot_was_empty) EXPECT_EQ(host::language_pack_archive_path(), pack);
  EXPECT_TRUE(host::language_pack_archive_path().has_value());

  EXPECT_EQ(install(folder.path() / "cd", "FRA", folder.path() / "data").failure,
            loader::path_text(folder.path() / "cd") + " has no INSTALL/ZYRA/FRA/PAK1.PK3");
}

TEST(LanguagePack, FromAnImageThePackIsCopiedOutOnce) {
  TempFolder folder("language-image");
  const Bytes pack = synthetic_cd::language_pack_bytes("DEU");
  const fs::path image = image_of({{"INSTALL/ZYRA/DEU/PAK1.PK3", pack}, {"README.TXT", text_bytes("hi")}},
                                  folder.path() / "disc");
  const fs::path data = folder.path() / "data";
  const fs::path target = data / "language-packs" / "DEU" / "pak1.pk3";

  // A lower-case code is stored under the upper-case folder.
  Outcome outcome = install(image, "deu", data);
  ASSERT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.out, "language: Deutsch from " + loader::path_text(target) + "\n");
  EXPECT_EQ(file_text(target), text_of(pack));

  // A file of the same size is taken as the pack without reading the disc.
  std::string same_size(pack.size(), 'x');
  std::ofstream(target, std::ios::binary) << same_size;
  ASSERT_EQ(install(image, "DEU", data).failure, std::nullopt);
  EXPECT_EQ(file_text(target), same_size);
  // One of another size is replaced.
  std::ofstream(target, std::ios::binary) << "short";
  ASSERT_EQ(install(image, "DEU", data).failure, std::nullopt);
  EXPECT_EQ(file_text(target), text_of(pack));

  EXPECT_EQ(install(image, "ITA", data).failure, loader::path_text(image) + " has no INSTALL/ZYRA/ITA/PAK1.PK3");
}

TEST(LanguagePack, SourcesOfEveryKind) {
  TempFolder folder("language-sources");
  // A code outside the table works; its name is empty.
  const fs::path images = folder.path() / "images";
  const fs::path image = image_of({{"INSTALL/ZYRA/XYZ/PAK1.PK3", text_bytes("xyz")}}, images);
  const fs::path data = folder.path() / "data";
  // The folder holding the image is read through it.
  Outcome outcome = install(image.parent_path(), "XYZ", data);
  ASSERT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.out, "language:  from " + loader::path_text(data / "language-packs" / "XYZ" / "pak1.pk3") + "\n");

  EXPECT_EQ(install(folder.path() / "nowhere", "DEU", data).failure,
            "no language disc at " + loader::path_text(folder.path() / "nowhere"));
  EXPECT_EQ(install("", "DEU", data).failure, "no language disc was given");
  synthetic_cd::write_file(folder.path() / "bad.iso", text_bytes("not a disc"));
  EXPECT_TRUE(install(folder.path() / "bad.iso", "DEU", data).failure.has_value());
  // No code: nothing asked for, nothing done.
  EXPECT_EQ(install(folder.path() / "nowhere", "", data).failure, std::nullopt);
}

TEST(LanguagePack, CodesThatCantBecomePathsAreRefused) {
  TempFolder folder("language-codes");
  synthetic_cd::write_file(folder.path() / "cd" / "INSTALL" / "ZYRA" / "DEU" / "PAK1.PK3", text_bytes("d"));
  const char* refused[] = {"../DEU", "DEU/..", "..", "ABCDEFGHI", "DE U", "D\xC3\x84U", "C:", "DEU\\x"};
  for (const char* code : refused) {
    const Outcome outcome = install(folder.path() / "cd", code, folder.path() / "data");
    ASSERT_TRUE(outcome.failure) << code;
    EXPECT_NE(outcome.failure->find("can't be used: a code is 1 to 8 letters or digits"), std::string::npos)
        << *outcome.failure;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(fs::exists(folder.path() / "data"));
  for (const char* accepted : {"D", "DEU", "abcd1234"}) EXPECT_TRUE(host::is_usable_language_code(accepted)) << accepted;
}

TEST(LanguagePack, LanguagesOnADisc) {
  TempFolder folder("language-listing");
  const fs::path image = image_of({{"install/zyra/deu/pak1.pk3", text_bytes("d")},
                                   {"INSTALL/ZYRA/ENU/PAK1.PK3", text_bytes("e")},
                                   {"INSTALL/ZYRA/XYZ/PAK1.PK3", text_bytes("x")}},
                                  folder.path() / "disc");
  EXPECT_EQ(host::languages_on_disc(image), (std::vector<std::string>{"ENU", "DEU"}));

  const fs::path copy = folder.path() / "copy";
  synthetic_cd::write_file(copy / "Install" / "Zyra" / "fra" / "Pak1.pk3", text_bytes("f"));
  fs::create_directories(copy / "INSTALL" / "ZYRA" / "ITA" / "PAK1.PK3");  // a folder, not a pack
  EXPECT_EQ(host::languages_on_disc(copy), (std::vector<std::string>{"FRA"}));
  EXPECT_EQ(host::find_file_ignoring_case(copy, "install/ZYRA/FRA/pak1.PK3"),
            copy / "Install" / "Zyra" / "fra" / "Pak1.pk3");
  EXPECT_EQ(host::find_file_ignoring_case(copy, "install/zyra/ita/pak1.pk3"), std::nullopt);
  EXPECT_EQ(host::find_file_ignoring_case(copy, "install//zyra"), std::nullopt);

  EXPECT_TRUE(host::languages_on_disc(folder.path() / "nothing").empty());
  synthetic_cd::write_file(folder.path() / "plain.txt", text_bytes("x"));
  EXPECT_TRUE(host::languages_on_disc(folder.path() / "plain.txt").empty());
}
