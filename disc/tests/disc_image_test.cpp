#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "disc/src/lib/disc.h"
#include "disc/src/lib/iso_listing.h"
#include "disc/tests/support/disc_image_builders.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using disc_test::Bytes;
using disc_test::ImageForm;
using disc_test::IsoRecord;
using disc_test::IsoWriter;
using disc_test::read_bytes;
using disc_test::write_bytes;
using disc_test::write_text;
using test_support::TempFolder;

namespace {

std::string text_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The folder of the mastered images, or a failure saying why there is none.
#ifdef DISC_FIXTURES_MISSING
#define REQUIRE_DISC_FIXTURES() GTEST_FAIL() << DISC_FIXTURES_MISSING
const fs::path kFixtures;
#else
#define REQUIRE_DISC_FIXTURES() (void)0
const fs::path kFixtures = DISC_FIXTURE_DIR;
#endif

struct MasteredIso {
  const char* file;
  bool upper_case;  // the tool made every name upper case
};
constexpr MasteredIso kMasteredIsos[] = {{"versions.iso", true}, {"no-versions.iso", true}, {"lower.iso", false}};

constexpr ImageForm kForms[] = {ImageForm::Iso,          ImageForm::CueMode1, ImageForm::CueMode2,
                                ImageForm::CueMode2Bare, ImageForm::CcdImg,   ImageForm::Mdf};

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// What a disc made from the fixture tree holds: path -> bytes, for files at
// most 17 names deep (the walk goes 16 folders below the root).
std::map<std::string, Bytes> expected_files(bool upper_case) {
  std::map<std::string, Bytes> files;
  const fs::path tree = kFixtures / "tree";
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(tree);
    if (std::distance(relative.begin(), relative.end()) > 17) continue;
    const std::string path = relative.generic_string();
    files[upper_case ? upper(path) : path] = read_bytes(entry.path());
  }
  return files;
}

std::map<std::string, Bytes> files_on(disc::DiscImage& image) {
  std::map<std::string, Bytes> files;
  for (const disc::DiscEntry& entry : disc::disc_list_files(image)) {
    auto bytes = disc::disc_read_file(image, entry);
    if (auto* error = std::get_if<std::string>(&bytes)) {
      ADD_FAILURE() << entry.path << ": " << *error;
      continue;
    }
    EXPECT_TRUE(files.emplace(entry.path, std::get<Bytes>(bytes)).second) << "listed twice: " << entry.path;
  }
  return files;
}

std::map<std::string, Bytes> files_under(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = read_bytes(entry.path());
  return files;
}

std::vector<std::string> names_of(const std::map<std::string, Bytes>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

disc::DiscImage open_or_fail(const fs::path& path) {
  auto opened = disc::disc_open_image(path);
  if (auto* message = std::get_if<std::string>(&opened)) {
    ADD_FAILURE() << *message;
    return disc::DiscImage(disc::image_bytes_in_memory({}), 2048, 0);
  }
  return std::move(std::get<disc::DiscImage>(opened));
}

disc::DiscImage open_in_memory(const Bytes& bytes) {
  auto opened = disc::disc_open_bytes(disc::image_bytes_in_memory(bytes), "memory");
  if (auto* message = std::get_if<std::string>(&opened)) {
    ADD_FAILURE() << *message;
    return disc::DiscImage(disc::image_bytes_in_memory({}), 2048, 0);
  }
  return std::move(std::get<disc::DiscImage>(opened));
}

std::vector<std::string> listed_paths(const Bytes& iso) {
  disc::DiscImage image = open_in_memory(iso);
  std::vector<std::string> paths;
  for (const disc::DiscEntry& entry : disc::disc_list_files(image)) paths.push_back(entry.path);
  return paths;
}

Bytes pattern(std::size_t size, int seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 11));
  return bytes;
}

// A small disc: FILE.TXT (5,000 bytes at sector 30) and SUB/INNER.DAT.
Bytes small_iso() {
  IsoWriter iso(40);
  iso.set_root(20, iso.put_directory(20, 20,
                                     {{"FILE.TXT;1", 30, 5000, false},
                                      {"SUB", 22, 2048, true}}));
  iso.put_directory(22, 20, {{"INNER.DAT;1", 34, 100, false}});
  iso.put_bytes(30, pattern(5000, 1));
  iso.put_bytes(34, pattern(100, 2));
  return iso.image();
}

std::string left_out_text(const Bytes& iso) {
  disc::DiscImage image = open_in_memory(iso);
  const disc::IsoListing listing = disc::list_iso_files(image);
  return listing.left_out ? listing.left_out->first + ": " + listing.left_out->second : "";
}

}  // namespace

TEST(DiscImage, EveryFormOfEveryMasteredImageListsAndReadsTheFilesPutOnIt) {
  REQUIRE_DISC_FIXTURES();
  TempFolder folder("disc-forms");
  for (const MasteredIso& mastered : kMasteredIsos) {
    const Bytes iso = read_bytes(kFixtures / mastered.file);
    const std::map<std::string, Bytes> expected = expected_files(mastered.upper_case);
    for (const ImageForm form : kForms) {
      SCOPED_TRACE(std::string(mastered.file) + " as " + disc_test::form_name(form));
      const fs::path place = folder.path() / (std::string(mastered.file) + "-" + std::to_string(int(form)));
      const disc_test::MadeImage made = disc_test::make_image(iso, form, place);
      EXPECT_TRUE(disc::disc_is_image_path(made.open_path));
      EXPECT_EQ(disc::disc_find_images(place), made.open_path);
      EXPECT_EQ(disc::disc_data_file(made.open_path), made.data_path);

      disc::DiscImage image = open_or_fail(made.open_path);
      EXPECT_EQ(image.sector_size(), made.sector_size);
      EXPECT_EQ(image.data_offset(), made.data_offset);
      const std::map<std::string, Bytes> files = files_on(image);
      EXPECT_EQ(names_of(files), names_of(expected));
      EXPECT_TRUE(files == expected) << "a file's bytes differ";
    }
  }
}

TEST(DiscImage, TheWalkGoesSixteenFoldersBelowTheRoot) {
  REQUIRE_DISC_FIXTURES();
  disc::DiscImage image = open_or_fail(kFixtures / "lower.iso");
  std::vector<std::string> paths;
  for (const disc::DiscEntry& entry : disc::disc_list_files(image)) paths.push_back(entry.path);
  std::string deepest = "";
  for (int level = 1; level <= 17; ++level) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d/", level);
    char leaf[16];
    std::snprintf(leaf, sizeof leaf, "L%02d.txt", level);
    const bool listed = std::find(paths.begin(), paths.end(), deepest + name + leaf) != paths.end();
    EXPECT_EQ(listed, level <= 16) << deepest + name + leaf;
    deepest += name;
  }
}

TEST(DiscImage, UnpackingWritesEveryFormByteForByteThroughAStagingFolder) {
  REQUIRE_DISC_FIXTURES();
  TempFolder folder("disc-unpack");
  const Bytes iso = read_bytes(kFixtures / "versions.iso");
  const std::map<std::string, Bytes> expected = expected_files(true);
  std::uint64_t total = 0;
  for (const auto& [name, bytes] : expected) total += bytes.size();
  for (const ImageForm form : kForms) {
    SCOPED_TRACE(disc_test::form_name(form));
    const fs::path place = folder.path() / std::to_string(int(form));
    const disc_test::MadeImage made = disc_test::make_image(iso, form, place / "image");
    const fs::path destination = place / "Games" / "ZYRA2";
    write_text(place / "Games" / "ZYRA2.unpacking" / "stale.txt", "from a failed attempt");

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    const auto failure = disc::disc_unpack(made.open_path, destination, [&](std::uint64_t done, std::uint64_t all) {
      reports.emplace_back(done, all);
      return true;
    });
    ASSERT_EQ(failure, std::nullopt);
    EXPECT_TRUE(files_under(destination) == expected);
    EXPECT_EQ(names_of(files_under(destination)), names_of(expected));
    EXPECT_FALSE(fs::exists(place / "Games" / "ZYRA2.unpacking"));
    ASSERT_EQ(reports.size(), expected.size());
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  }
}

TEST(DiscImage, CueSheetsNameTheirDataFile) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"FILE \"Game Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n", "Game Disc.bin"},
      {"REM x\r\n   FILE \"a.bin\" BINARY   \r\n", "a.bin"},
      {"file \"lower.bin\" BINARY\n", std::nullopt},
      {"FILE plain.bin BINARY\nFILE \"second.bin\" BINARY\n", "second.bin"},
      {"FILE \"one.bin\" BINARY\nFILE \"two.bin\" BINARY\n", "one.bin"},
      {"FILE \"no closing quote.bin", "no closing quote.bin"},
      {"FILE \"\xE9t\xE9.bin\" BINARY", "\xEF\xBF\xBDt\xEF\xBF\xBD.bin"},
      {"TRACK 01\rFILE \"bare cr.bin\"", std::nullopt},
      {"FILE \"\" BINARY", ""},
      {"", std::nullopt},
  };
  for (const auto& [sheet, name] : cases) EXPECT_EQ(disc::cue_sheet_data_file(sheet), name) << sheet;
}

TEST(DiscImage, TheDataFileFollowsTheExtension) {
  TempFolder folder("disc-data-file");
  const fs::path f = folder.path();
  write_text(f / "named.cue", "FILE \"Game Disc.bin\" BINARY\n");
  write_text(f / "plain.CUE", "TRACK 01 MODE1/2352\n");
  const std::pair<fs::path, fs::path> cases[] = {
      {f / "named.cue", f / "Game Disc.bin"}, {f / "plain.CUE", f / "plain.bin"},
      {f / "missing.cue", f / "missing.bin"}, {f / "disc.CcD", f / "disc.img"},
      {f / "disc.mdf", f / "disc.mdf"},       {f / "disc", f / "disc"},
      {"\\\\.\\E:", "\\\\.\\E:"},
  };
  for (const auto& [path, data] : cases) EXPECT_EQ(disc::disc_data_file(path), data) << path;
}

TEST(DiscImage, OpeningFailuresNameTheDataFile) {
  TempFolder folder("disc-open-failures");
  const fs::path f = folder.path();
  write_bytes(f / "zeros.iso", Bytes(40 * 2352, 0));
  Bytes cd001_elsewhere(40 * 2048, 0);
  std::memcpy(cd001_elsewhere.data() + 15 * 2048 + 1, "CD001", 5);  // sector 15, not 16
  write_bytes(f / "early.iso", cd001_elsewhere);
  write_bytes(f / "short.iso", Bytes(100, 0));
  write_text(f / "lost.cue", "FILE \"gone.bin\" BINARY\n");
  fs::create_directories(f / "folder.iso");

  const std::pair<fs::path, std::string> cases[] = {
      {f / "zeros.iso", text_of(f / "zeros.iso") + " isn't a CD image this can read"},
      {f / "early.iso", text_of(f / "early.iso") + " isn't a CD image this can read"},
      {f / "short.iso", text_of(f / "short.iso") + " isn't a CD image this can read"},
      {f / "lost.cue", text_of(f / "gone.bin") + " can't be opened: "},
      {f / "nothing.ccd", text_of(f / "nothing.img") + " can't be opened: "},
      {f / "folder.iso", text_of(f / "folder.iso") + " can't be opened: "},
  };
  for (const auto& [path, message] : cases) {
    auto opened = disc::disc_open_image(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << path;
    const std::string& text = std::get<std::string>(opened);
    if (message.ends_with(": ")) {
      EXPECT_EQ(text.substr(0, message.size()), message);
      EXPECT_GT(text.size(), message.size()) << "no reason given";
    } else {
      EXPECT_EQ(text, message);
    }
  }
}

TEST(DiscImage, TheImageToUseInAFolder) {
  const Bytes iso = small_iso();
  struct Case {
    std::vector<std::pair<std::string, ImageForm>> images;  // name stem -> form
    std::vector<std::string> others;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {{{"game", ImageForm::CueMode1}, {"other", ImageForm::Iso}}, {}, "game.cue"},
      {{{"a", ImageForm::Iso}, {"b", ImageForm::Iso}}, {}, std::nullopt},
      {{{"b", ImageForm::Iso}}, {"notes.txt", "broken.iso"}, "b.iso"},
      {{{"x", ImageForm::CcdImg}, {"y", ImageForm::Iso}}, {}, "x.ccd"},
      {{{"y", ImageForm::Mdf}, {"x", ImageForm::CcdImg}, {"z", ImageForm::CueMode2}}, {}, "z.cue"},
      // Names compare byte by byte: capitals first.
      {{{"a", ImageForm::CueMode1}, {"B", ImageForm::CueMode2Bare}}, {}, "B.cue"},
      {{}, {"readme.txt"}, std::nullopt},
  };
  TempFolder folder("disc-find");
  int n = 0;
  for (const Case& c : cases) {
    const fs::path place = folder.path() / std::to_string(n++);
    fs::create_directories(place);
    for (const auto& [stem, form] : c.images) {
      const disc_test::MadeImage made = disc_test::make_image(iso, form, place / "made");
      fs::rename(made.open_path, place / (stem + made.open_path.extension().string()));
      if (made.data_path != made.open_path)
        fs::rename(made.data_path, place / (stem + made.data_path.extension().string()));
      if (made.open_path.extension() == ".cue") write_text(place / (stem + ".cue"), "FILE \"" + stem + ".bin\" BINARY\n");
      fs::remove_all(place / "made");
    }
    for (const std::string& other : c.others) write_text(place / other, "not an image");
    const auto chosen = disc::disc_find_images(place);
    EXPECT_EQ(chosen, c.chosen ? std::optional<fs::path>(place / *c.chosen) : std::nullopt) << place;
  }
  EXPECT_EQ(disc::disc_find_images(folder.path() / "missing"), std::nullopt);
}

TEST(DiscImage, OnlyRootsOfCdDrivesAreDrives) {
  for (const char* path : {"", "E", "E:\\GAME", "1:", "\\\\?\\E:\\x", "C:\\", "C:", "\\\\?\\C:\\", "//./C:"})
    EXPECT_EQ(disc::disc_drive_of_path(path), std::nullopt) << path;
}

// Layouts are tried in a fixed order and the first showing "CD001" wins,
// even when the bytes were meant for another one.
TEST(DiscImage, TheFirstLayoutShowingAVolumeDescriptorIsTaken) {
  struct Layout {
    std::uint32_t sector_size, data_offset;
  };
  constexpr Layout kPlain{2048, 0}, kMode1{2352, 16}, kMode2{2352, 24}, kBare{2336, 8};
  struct Case {
    std::vector<Layout> showing;  // layouts whose sector 16 shows "CD001"
    Layout opened;
  };
  const Case cases[] = {
      {{kPlain, kBare}, kPlain},
      {{kMode1, kMode2, kBare}, kMode1},
      {{kMode2, kBare}, kMode2},
      {{kBare}, kBare},  // a 2,048-byte image whose own sector 16 is no descriptor
  };
  for (const Case& c : cases) {
    Bytes bytes(40 * 2352, 0);
    std::memcpy(bytes.data() + 16 * 2048 + 1, "CD000", 5);
    for (const Layout& layout : c.showing)
      std::memcpy(bytes.data() + 16 * layout.sector_size + layout.data_offset + 1, "CD001", 5);
    SCOPED_TRACE(c.showing.size());
    disc::DiscImage image = open_in_memory(bytes);
    EXPECT_EQ(image.sector_size(), c.opened.sector_size);
    EXPECT_EQ(image.data_offset(), c.opened.data_offset);
  }
}

TEST(DiscImage, SectorsAreTakenFromTheirPlaceInEveryLayout) {
  const Bytes iso = small_iso();
  const std::pair<Bytes, std::uint32_t> layouts[] = {
      {iso, 2048},
      {disc_test::wrap_sectors(iso, disc_test::SectorForm::Mode1), 2352},
      {disc_test::wrap_sectors(iso, disc_test::SectorForm::Mode2Form1), 2352},
      {disc_test::wrap_sectors(iso, disc_test::SectorForm::Mode2Bare), 2336},
  };
  for (const auto& [bytes, sector_size] : layouts) {
    SCOPED_TRACE(sector_size);
    disc::DiscImage image = open_in_memory(bytes);
    EXPECT_EQ(image.sector_size(), sector_size);
    const std::pair<std::uint64_t, std::uint64_t> reads[] = {{30, 0}, {30, 1}, {30, 3000}, {0, 40 * 2048},
                                                             {31, 2048}, {39, 2048}};
    for (const auto& [first, count] : reads) {
      auto got = disc::disc_read_sectors(image, first, count);
      ASSERT_TRUE(std::holds_alternative<Bytes>(got)) << first << " " << count;
      EXPECT_TRUE(std::get<Bytes>(got) == Bytes(iso.begin() + first * 2048, iso.begin() + first * 2048 + count))
          << first << " " << count;
    }
    for (const auto& [first, count] : {std::pair<std::uint64_t, std::uint64_t>{39, 2049}, {40, 1}, {0, ~std::uint64_t{0}},
                                       {~std::uint64_t{0} / 2048, 10}, {~std::uint64_t{0}, 1}}) {
      auto got = disc::disc_read_sectors(image, first, count);
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << first << " " << count;
      EXPECT_NE(std::get<std::string>(got).find("beyond the end of the image"), std::string::npos);
    }
  }
}

TEST(DiscImage, AFileReadStopsAtTheEndOfASector) {
  const Bytes iso = small_iso();
  const Bytes content = pattern(5000, 1);
  for (const Bytes& bytes : {iso, disc_test::wrap_sectors(iso, disc_test::SectorForm::Mode2Bare)}) {
    disc::DiscImage image = open_in_memory(bytes);
    const auto listed = disc::disc_list_files(image);
    ASSERT_EQ(listed.size(), 2u);
    disc::DiscFile file = disc::disc_open_file(std::move(image), listed[0]);
    EXPECT_EQ(file.path(), "FILE.TXT");
    Bytes buffer(10000);
    const std::pair<std::size_t, std::size_t> reads[] = {// asked, given
                                                         {2000, 2000}, {10000, 48}, {10000, 2048},
                                                         {1, 1},       {10000, 903}, {10000, 0}};
    std::size_t position = 0;
    for (const auto& [asked, given] : reads) {
      auto got = file.read(std::span(buffer.data(), asked));
      ASSERT_TRUE(std::holds_alternative<std::size_t>(got));
      ASSERT_EQ(std::get<std::size_t>(got), given) << "at " << position;
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + given, content.begin() + position));
      position += given;
      EXPECT_EQ(file.position(), position);
    }
  }
}

TEST(DiscImage, AFileRunningOffTheImageIsAnError) {
  IsoWriter iso(40);
  iso.set_root(20, iso.put_directory(20, 20, {{"HUGE.DAT;1", 38, 0xFFFFFFFFu, false}}));
  iso.put_bytes(38, pattern(4096, 3));
  disc::DiscImage image = open_in_memory(iso.image());
  const auto listed = disc::disc_list_files(image);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].size, 0xFFFFFFFFu);
  auto whole = disc::disc_read_file(image, listed[0]);
  ASSERT_TRUE(std::holds_alternative<std::string>(whole));
  EXPECT_EQ(std::get<std::string>(whole), "sector 40 lies beyond the end of the image");

  disc::DiscFile file = disc::disc_open_file(std::move(image), listed[0]);
  Bytes buffer(4096);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(std::get<std::size_t>(file.read(buffer)), 2048u);
  auto past = file.read(buffer);
  ASSERT_TRUE(std::holds_alternative<std::string>(past));
  EXPECT_EQ(std::get<std::string>(past), "sector 40 lies beyond the end of the image");
}

TEST(DiscImage, IdentifiersBecomeNamesOrAreLeftOut) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"FILE.TXT;1", "FILE.TXT"},
      {"README.;1", "README"},
      {"NOVERSION.DAT", "NOVERSION.DAT"},
      {"lower.txt;1", "lower.txt"},
      {"DOTS...;1", "DOTS"},
      {std::string("\xC9T\xC9.TXT;1"), "\xC3\x89T\xC3\x89.TXT"},  // Latin-1
      {"..\\EVIL;1", std::nullopt},
      {"C:X;1", std::nullopt},
      {"A/B;1", std::nullopt},
      {"..;1", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {";1", std::nullopt},
      {std::string("NUL\0BYTE", 8), std::nullopt},
      {"TAB\tNAME", std::nullopt},
      {"\x7F", std::nullopt},
      {"C1\x85", std::nullopt},
      {"CON", std::nullopt},
      {"nul.txt;1", std::nullopt},
      {"Com1.log", std::nullopt},
      {"LPT9", std::nullopt},
      {"CONSOLE.TXT", "CONSOLE.TXT"},
      {"COM10", "COM10"},
  };
  std::vector<IsoRecord> records;
  std::vector<std::string> expected;
  std::uint32_t extent = 30;
  for (const auto& [identifier, name] : cases) {
    EXPECT_EQ(disc::disc_name_of_identifier(identifier), name) << identifier;
    records.push_back({identifier, extent++, 10, false});
    if (name) expected.push_back(*name);
  }
  IsoWriter iso(60);
  iso.set_root(20, iso.put_directory(20, 20, records));
  EXPECT_EQ(listed_paths(iso.image()), expected);

  // Every name listed is unpacked under it, and nothing beside it.
  for (const std::string& name : expected) EXPECT_TRUE(disc::is_clean_disc_name(name)) << name;
  TempFolder folder("disc-names");
  write_bytes(folder.path() / "names.iso", iso.image());
  ASSERT_EQ(disc::disc_unpack(folder.path() / "names.iso", folder.path() / "out", {}), std::nullopt);
  std::vector<std::string> unpacked = names_of(files_under(folder.path() / "out"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(unpacked, expected);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(folder.path())) beside.push_back(text_of(entry.path().filename()));
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"names.iso", "out"}));
}

TEST(DiscImage, RecordsCutByTheDirectoryEndAreLeftOut) {
  // ".", ".." (34 bytes each), A.TXT;1 and B.TXT;1 (40 bytes each).
  const std::pair<std::uint32_t, std::vector<std::string>> cases[] = {
      {148, {"A.TXT", "B.TXT"}}, {147, {"A.TXT"}}, {142, {"A.TXT"}}, {141, {"A.TXT"}}, {108, {"A.TXT"}},
      {107, {}},                 {33, {}},         {0, {}},
  };
  for (const auto& [size, expected] : cases) {
    IsoWriter iso(40);
    iso.put_directory(20, 20, {{"A.TXT;1", 30, 1, false}, {"B.TXT;1", 31, 1, false}});
    iso.set_root(20, size);
    EXPECT_EQ(listed_paths(iso.image()), expected) << size;
  }
}

TEST(DiscImage, RecordsAfterSectorPaddingAndExtendedAttributesAreFound) {
  IsoWriter iso(80);
  std::vector<IsoRecord> records;
  std::vector<std::string> expected;
  for (int i = 0; i < 90; ++i) {  // 90 records of 64 bytes: three sectors with padding
    char name[40];
    std::snprintf(name, sizeof name, "A_RATHER_LONG_FILE_NAME_%03d.TXT;1", i);
    records.push_back({name, static_cast<std::uint32_t>(60), 5, false, 0});
    expected.push_back(std::string(name, std::strlen(name) - 2));
  }
  records.push_back({"SHIFTED.DAT;1", 60, 5, false, 2});  // data two sectors on
  expected.push_back("SHIFTED.DAT");
  const std::uint32_t size = iso.put_directory(21, 21, records);
  ASSERT_EQ(size, 3u * 2048);
  iso.set_root(20, size, 1);  // the root's data lies one sector past its extent
  iso.put_bytes(60, Bytes{'a', 'b', 'c', 'd', 'e'});
  iso.put_bytes(62, Bytes{'v', 'w', 'x', 'y', 'z'});
  disc::DiscImage image = open_in_memory(iso.image());
  const auto listed = disc::disc_list_files(image);
  std::vector<std::string> paths;
  for (const auto& entry : listed) paths.push_back(entry.path);
  EXPECT_EQ(paths, expected);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(std::get<Bytes>(disc::disc_read_file(image, listed.back())), (Bytes{'v', 'w', 'x', 'y', 'z'}));
}

TEST(DiscImage, AZeroLengthByteEndsTheSectorWhateverFollowsIt) {
  IsoWriter iso(40);
  const std::uint32_t size = iso.put_directory(20, 20, {{"A.TXT;1", 30, 1, false}});
  // Past A.TXT: a zero byte, then what looks like a record before the
  // sector's end, then B.TXT at the start of the next sector.
  const Bytes hidden = disc_test::directory_record({"HIDDEN.TXT;1", 31, 1, false});
  std::memcpy(iso.sector(20) + 109, hidden.data(), hidden.size());
  const Bytes next = disc_test::directory_record({"B.TXT;1", 32, 1, false});
  std::memcpy(iso.sector(21), next.data(), next.size());
  iso.set_root(20, size + 2048);
  EXPECT_EQ(listed_paths(iso.image()), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST(DiscImage, FolderLoopsAreWalkedOnce) {
  IsoWriter iso(60);
  iso.set_root(20, iso.put_directory(20, 20,
                                     {{"BACK", 20, 2048, true},  // the root again
                                      {"SUB", 22, 2048, true},
                                      {"TOP.TXT;1", 40, 1, false}}));
  iso.put_directory(22, 20,
                    {{"SELF", 22, 2048, true},   // itself
                     {"ROOT", 20, 2048, true},   // two up
                     {"NEXT", 24, 2048, true},
                     {"IN.TXT;1", 41, 1, false}});
  iso.put_directory(24, 22, {{"AGAIN", 22, 2048, true}, {"DEEP.TXT;1", 42, 1, false}});
  EXPECT_EQ(listed_paths(iso.image()), (std::vector<std::string>{"SUB/NEXT/DEEP.TXT", "SUB/IN.TXT", "TOP.TXT"}));
  EXPECT_EQ(left_out_text(iso.image()), "");
}

TEST(DiscImage, HostileTreesMeetTheWalksBounds) {
  {  // a folder claiming 4 GiB
    IsoWriter iso(40);
    iso.set_root(20, iso.put_directory(20, 20, {{"BIG", 22, 0xFFFFFFF0u, true}, {"A.TXT;1", 30, 1, false}}));
    EXPECT_EQ(listed_paths(iso.image()), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(left_out_text(iso.image()), "BIG: the folder claims 4294967280 bytes, more than a disc folder holds");
  }
  {  // folders of 300 records leading to the next, 16 deep: 300^16 paths
    IsoWriter iso(40);
    for (std::uint32_t level = 0; level < 17; ++level) {
      std::vector<IsoRecord> records;
      for (int i = 0; i < 300; ++i)
        records.push_back({"D" + std::to_string(i), 100 + (level + 1) * 8, 8 * 2048, true});
      records.push_back({"F.TXT;1", 30, 1, false});
      iso.put_directory(100 + level * 8, 100 + level * 8, records);
    }
    iso.set_root(100, 8 * 2048);
    disc::DiscImage image = open_in_memory(iso.image());
    const disc::IsoListing listing = disc::list_iso_files(image);
    ASSERT_TRUE(listing.left_out);
    EXPECT_LE(listing.files.size(), disc::kMostRecords);
  }
  {  // more records than the walk takes
    std::vector<IsoRecord> records;
    for (std::uint64_t i = 0; i <= disc::kMostRecords; ++i) records.push_back({"F" + std::to_string(i), 30, 1, false});
    IsoWriter iso(40);
    iso.set_root(100, iso.put_directory(100, 100, records));
    disc::DiscImage image = open_in_memory(iso.image());
    const disc::IsoListing listing = disc::list_iso_files(image);
    EXPECT_EQ(listing.files.size(), disc::kMostRecords);
    ASSERT_TRUE(listing.left_out);
    EXPECT_EQ(listing.left_out->second, "the disc holds more than 100000 files and folders");
  }
}

TEST(DiscImage, AnUnreadableVolumeDescriptorOrFolderListsWithoutIt) {
  IsoWriter iso(40);
  iso.set_root(20, iso.put_directory(20, 20, {{"GONE", 500, 2048, true}, {"A.TXT;1", 30, 1, false}}));
  EXPECT_EQ(listed_paths(iso.image()), (std::vector<std::string>{"A.TXT"}));
  EXPECT_EQ(left_out_text(iso.image()), "GONE: sector 500 lies beyond the end of the image");

  // An image cut off inside its volume descriptor lists nothing.
  disc::DiscImage image(disc::image_bytes_in_memory(Bytes(iso.image().begin(), iso.image().begin() + 16 * 2048 + 100)),
                        2048, 0);
  EXPECT_TRUE(disc::disc_list_files(image).empty());
}

TEST(DiscImage, UnpackingStopsAtAnUnreadableFileAndKeepsTheStagingFolder) {
  IsoWriter iso(40);
  std::vector<IsoRecord> records;
  for (int i = 0; i < 6; ++i)  // the fifth file lies past the end of the image
    records.push_back({std::string(1, char('A' + i)) + ".DAT;1", i == 4 ? 90u : std::uint32_t(30 + i), 1000, false});
  iso.set_root(20, iso.put_directory(20, 20, records));
  TempFolder folder("disc-unpack-fails");
  write_bytes(folder.path() / "game.iso", iso.image());
  const fs::path destination = folder.path() / "ZYRA2";
  const auto failure = disc::disc_unpack(folder.path() / "game.iso", destination, {});
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "The image ends early or can't be read at E.DAT: sector 90 lies beyond the end of the image");
  EXPECT_FALSE(fs::exists(destination));
  const auto staged = files_under(folder.path() / "ZYRA2.unpacking");
  EXPECT_EQ(names_of(staged), (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT", "D.DAT"}));

  // The next attempt, with the image whole, starts over.
  iso.put_bytes(90, Bytes(1000, 7));
  write_bytes(folder.path() / "game.iso", iso.image());
  ASSERT_EQ(disc::disc_unpack(folder.path() / "game.iso", destination, {}), std::nullopt);
  EXPECT_EQ(names_of(files_under(destination)),
            (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT", "F.DAT"}));
  EXPECT_EQ(read_bytes(destination / "E.DAT"), Bytes(1000, 7));
  EXPECT_FALSE(fs::exists(folder.path() / "ZYRA2.unpacking"));
}

TEST(DiscImage, UnpackingFailuresSaySo) {
  TempFolder folder("disc-unpack-messages");
  const fs::path f = folder.path();
  write_bytes(f / "small.iso", small_iso());
  IsoWriter lost_folder(40);
  lost_folder.set_root(20, lost_folder.put_directory(20, 20, {{"GONE", 500, 2048, true}, {"A.TXT;1", 30, 1, false}}));
  write_bytes(f / "lost-folder.iso", lost_folder.image());
  write_text(f / "blocker", "a file where a folder should be");
  write_bytes(f / "zeros.iso", Bytes(40 * 2048, 0));

  const std::tuple<fs::path, fs::path, std::string> cases[] = {
      {f / "small.iso", f / "blocker" / "ZYRA2", "The disc couldn't be unpacked into " + text_of(f / "blocker" / "ZYRA2") + ": "},
      {f / "lost-folder.iso", f / "out", "The image ends early or can't be read at GONE: sector 500 lies beyond the end of the image"},
      {f / "zeros.iso", f / "out", text_of(f / "zeros.iso") + " isn't a CD image this can read"},
      {f / "missing.iso", f / "out", text_of(f / "missing.iso") + " can't be opened: "},
  };
  for (const auto& [image, destination, message] : cases) {
    const auto failure = disc::disc_unpack(image, destination, {});
    ASSERT_TRUE(failure) << image;
    EXPECT_EQ(failure->substr(0, message.size()), message);
    EXPECT_FALSE(fs::exists(destination)) << destination;
  }
}

TEST(DiscImage, TruncatedImagesNeverUnpackAsWhole) {
  REQUIRE_DISC_FIXTURES();
  const Bytes iso = read_bytes(kFixtures / "versions.iso");
  TempFolder folder("disc-truncated");
  // Where the last file's data ends: the tool pads the image beyond it.
  std::uint64_t data_end = 0;
  {
    disc::DiscImage image = open_or_fail(kFixtures / "versions.iso");
    for (const auto& entry : disc::disc_list_files(image))
      data_end = std::max(data_end, entry.extent + (entry.size + 2047) / 2048);
  }
  for (const std::size_t sectors : {std::size_t{17}, std::size_t{24}, iso.size() / 2048 / 2, std::size_t(data_end - 1)}) {
    for (const ImageForm form : {ImageForm::Iso, ImageForm::CueMode2}) {
      const Bytes cut(iso.begin(), iso.begin() + static_cast<std::ptrdiff_t>(sectors * 2048));
      const fs::path place = folder.path() / (std::to_string(sectors) + "-" + std::to_string(int(form)));
      disc_test::MadeImage made = disc_test::make_image(cut, form, place);
      const auto failure = disc::disc_unpack(made.open_path, place / "out", {});
      ASSERT_TRUE(failure) << sectors;
      EXPECT_EQ(failure->rfind("The image ends early or can't be read at ", 0), 0u) << *failure;
      EXPECT_FALSE(fs::exists(place / "out"));
    }
  }
}

#ifndef _WIN32
namespace {

// Whether the build machine has a tool; the cross-checks fail without it.
bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

test_support::ChildResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                                   const fs::path& folder) {
  return test_support::run_child(tool, args, folder, {});
}

}  // namespace

// The tools read our test-side sector wrapper's images back to the ISO they
// were made from, so the wrapper makes what real images hold.
TEST(DiscImageWrapper, CdToolsReadTheWrappedImagesBackToTheIso) {
  REQUIRE_DISC_FIXTURES();
  for (const char* tool : {"bchunk", "ccd2iso", "mdf2iso"}) ASSERT_TRUE(have_tool(tool)) << tool << " is missing (scripts/setup installs it)";
  const Bytes iso = read_bytes(kFixtures / "versions.iso");
  TempFolder folder("disc-wrapper");
  const fs::path f = folder.path();

  for (const ImageForm form : {ImageForm::CueMode1, ImageForm::CueMode2}) {
    SCOPED_TRACE(disc_test::form_name(form));
    const fs::path place = f / std::to_string(int(form));
    const disc_test::MadeImage made = disc_test::make_image(iso, form, place);
    const auto result = run_tool("bchunk", {made.data_path.string(), made.open_path.string(), "track"}, place);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_TRUE(read_bytes(place / "track01.iso") == iso);
  }
  // bchunk takes MODE2/2336 tracks to lie in 2,352-byte sectors too, so no
  // tool reads the bare form; it must be the checked Mode 2 form without
  // each sector's sync and header.
  {
    const Bytes mode2 = disc_test::wrap_sectors(iso, disc_test::SectorForm::Mode2Form1);
    Bytes stripped;
    for (std::size_t at = 0; at < mode2.size(); at += 2352)
      stripped.insert(stripped.end(), mode2.begin() + static_cast<std::ptrdiff_t>(at + 16),
                      mode2.begin() + static_cast<std::ptrdiff_t>(at + 2352));
    EXPECT_TRUE(disc_test::wrap_sectors(iso, disc_test::SectorForm::Mode2Bare) == stripped);
  }
  {
    const disc_test::MadeImage made = disc_test::make_image(iso, ImageForm::CcdImg, f / "ccd");
    const auto result = run_tool("ccd2iso", {made.data_path.string(), (f / "ccd" / "out.iso").string()}, f / "ccd");
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_TRUE(read_bytes(f / "ccd" / "out.iso") == iso);
  }
  {
    const disc_test::MadeImage made = disc_test::make_image(iso, ImageForm::Mdf, f / "mdf");
    const auto result = run_tool("mdf2iso", {made.data_path.string(), (f / "mdf" / "out.iso").string()}, f / "mdf");
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_TRUE(read_bytes(f / "mdf" / "out.iso") == iso);
  }
}

// isoinfo, reading the same images on its own, lists the same files.
TEST(DiscImageWrapper, IsoinfoListsTheSameFiles) {
  REQUIRE_DISC_FIXTURES();
  ASSERT_TRUE(have_tool("isoinfo")) << "isoinfo is missing (scripts/setup installs genisoimage)";
  TempFolder folder("disc-isoinfo");
  const auto result = run_tool("isoinfo", {"-f", "-i", (kFixtures / "versions.iso").string()}, folder.path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> theirs;
  std::size_t start = 0;
  while (start < result.out.size()) {
    const std::size_t end = result.out.find('\n', start);
    std::string line = result.out.substr(start, end - start);
    start = end == std::string::npos ? result.out.size() : end + 1;
    if (!line.ends_with(";1")) continue;  // a folder
    line = line.substr(1, line.size() - 3);
    while (line.ends_with(".")) line.pop_back();
    if (std::count(line.begin(), line.end(), '/') < 17) theirs.push_back(line);
  }
  disc::DiscImage image = open_or_fail(kFixtures / "versions.iso");
  std::vector<std::string> ours;
  for (const auto& entry : disc::disc_list_files(image)) ours.push_back(entry.path);
  std::sort(theirs.begin(), theirs.end());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, theirs);
  EXPECT_GT(ours.size(), 150u);
}
#endif
