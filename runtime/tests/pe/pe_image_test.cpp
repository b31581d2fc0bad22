#include "pe/pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pe/allocation_ceiling.h"
#include "pe/pe_builder.h"

using pe::ImageExport;
using pe::ImageImport;
using pe::PeImage;
using pe_test::AllocationCeiling;
using pe_test::PeBuilder;

namespace {

constexpr std::uint32_t kBase = 0x10000000;

PeImage parse_ok(const PeBuilder& b) {
  std::optional<PeImage> image = pe::parse_pe_image(b.bytes);
  EXPECT_TRUE(image.has_value());
  return image.value_or(PeImage{});
}

std::uint32_t word_at(const PeImage& image, std::uint32_t offset) {
  const std::uint8_t* p = image.bytes.data() + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------- headers

TEST(ParsePeImage, ReadsHeaderFieldsAndLaysOutHeadersAndSection) {
  PeBuilder b;
  b.u32(0x1000, 0x11111111).u32(0x3FFC, 0x22222222);
  b.u32(0x800, 0xBADBAD);  // in the file between headers and section: not mapped
  PeImage image = parse_ok(b);

  EXPECT_EQ(image.base, kBase);
  EXPECT_EQ(image.entry, kBase + 0x1000);
  EXPECT_TRUE(image.is_dll);
  ASSERT_EQ(image.bytes.size(), 0x4000u);
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.begin() + PeBuilder::kHeadersSize,
                         b.bytes.begin()));
  EXPECT_EQ(word_at(image, 0x800), 0u);
  EXPECT_EQ(word_at(image, 0x1000), 0x11111111u);
  EXPECT_EQ(word_at(image, 0x3FFC), 0x22222222u);
  EXPECT_TRUE(image.exports.empty());
  EXPECT_TRUE(image.imports.empty());
  EXPECT_TRUE(image.relocations.empty());
}

TEST(ParsePeImage, ZeroEntryPointAndProgramFlag) {
  PeBuilder b;
  b.pe32(0x28, 0).pe16(0x16, 0x0102);
  PeImage image = parse_ok(b);
  EXPECT_EQ(image.entry, 0u);
  EXPECT_FALSE(image.is_dll);
}

TEST(ParsePeImage, DosSignatureIsNotExamined) {
  PeBuilder b;
  b.u8(0, 0).u8(1, 0);
  EXPECT_TRUE(pe::parse_pe_image(b.bytes).has_value());
}

// Nor are the optional-header magic and NumberOfRvaAndSizes.
TEST(ParsePeImage, OptionalHeaderMagicAndDirectoryCountAreNotExamined) {
  PeBuilder b;
  b.pe16(0x18, 0x020B).pe32(0x74, 0);
  EXPECT_TRUE(pe::parse_pe_image(b.bytes).has_value());
}

TEST(ParsePeImage, RefusesBrokenFiles) {
  struct Case {
    const char* what;
    std::function<void(PeBuilder&)> spoil;
  };
  const Case cases[] = {
      {"shorter than 64 bytes", [](PeBuilder& b) { b.resize(63); }},
      {"PE header offset past the file", [](PeBuilder& b) { b.u32(0x3C, 0x10000); }},
      {"PE header offset near 4 GiB", [](PeBuilder& b) { b.u32(0x3C, 0xFFFFFFFE); }},
      {"signature cut by the end of the file", [](PeBuilder& b) { b.resize(PeBuilder::kPe + 2); }},
      {"wrong signature", [](PeBuilder& b) { b.u32(PeBuilder::kPe, 0x01004550); }},
      {"x86-64 machine", [](PeBuilder& b) { b.pe16(0x04, 0x8664); }},
      {"file ends before SizeOfHeaders field", [](PeBuilder& b) { b.resize(PeBuilder::kPe + 0x57); }},
      {"headers larger than the file", [](PeBuilder& b) { b.pe32(0x54, 0x4001); }},
      {"headers larger than the image",
       [](PeBuilder& b) { b.pe32(0x50, 0x3FF); }},
      {"section headers past the end of the file", [](PeBuilder& b) { b.pe16(0x06, 1000); }},
      {"section table moved past the file by SizeOfOptionalHeader",
       [](PeBuilder& b) { b.pe16(0x14, 0xFFFF); }},
      {"raw-data pointer past the end of the file",
       [](PeBuilder& b) { b.section(0, 0x1000, 0x100, 0x4001); }},
      {"raw-data pointer near 4 GiB", [](PeBuilder& b) { b.section(0, 0x1000, 0x200, 0xFFFFFF00); }},
  };
  for (const Case& c : cases) {
    PeBuilder b;
    c.spoil(b);
    EXPECT_FALSE(pe::parse_pe_image(b.bytes).has_value()) << c.what;
  }
}

TEST(ParsePeImage, FileMustReachTheRelocationDirectoryEntry) {
  PeBuilder b(0x1000);
  b.pe16(0x06, 0).pe32(0x54, 0x100);  // no sections, small headers
  b.resize(PeBuilder::kPe + 0xA8);
  EXPECT_TRUE(pe::parse_pe_image(b.bytes).has_value());
  b.resize(PeBuilder::kPe + 0xA7);
  EXPECT_FALSE(pe::parse_pe_image(b.bytes).has_value());
}

// A 512-byte file whose header claims an image of `image_size` bytes.
std::vector<std::uint8_t> small_file_claiming(std::uint32_t image_size) {
  PeBuilder b(0x1000);
  b.pe16(0x06, 0).pe32(0x54, 0x100).pe32(0x50, image_size);
  b.resize(0x200);
  return b.bytes;
}

// The image buffer is made only for a size a module can have, so a small
// file can't make the parser ask for gigabytes.
TEST(ParsePeImage, RefusesImagesLargerThanAModuleBeforeMakingThem) {
  for (std::uint32_t image_size : {0xFFFFFFFFu, 0xFFFFF000u, 0x80001000u, 0x80000001u}) {
    const std::vector<std::uint8_t> file = small_file_claiming(image_size);
    AllocationCeiling ceiling(1 << 20);
    EXPECT_FALSE(pe::parse_pe_image(file).has_value()) << std::hex << image_size;
    EXPECT_FALSE(ceiling.refused()) << std::hex << image_size;
    EXPECT_LT(ceiling.peak(), 0x10000u) << std::hex << image_size;
  }
  // The same file with a modest size is a valid image.
  ASSERT_TRUE(pe::parse_pe_image(small_file_claiming(0x10000)).has_value());
  EXPECT_EQ(pe::parse_pe_image(small_file_claiming(0x10000))->bytes.size(), 0x10000u);
}

TEST(ParsePeImage, LargestImageIsTheCallersToLower) {
  const std::vector<std::uint8_t> file = small_file_claiming(0x3000);
  EXPECT_TRUE(pe::parse_pe_image(file, 0x3000).has_value());
  EXPECT_FALSE(pe::parse_pe_image(file, 0x2FFF).has_value());
  EXPECT_FALSE(pe::parse_pe_image(file, 0).has_value());
}

// ---------------------------------------------------------------- sections

TEST(ParsePeImage, SectionRawDataIsClippedToImageAndFile) {
  struct Case {
    const char* what;
    std::uint32_t va, raw_size, raw_pointer;
    std::uint32_t copied;  // bytes from raw_pointer that land at va
  };
  const Case cases[] = {
      {"inside image and file", 0x1000, 0x800, 0x1000, 0x800},
      {"raw size past the image end", 0x2000, 0x5000, 0x1000, 0x1000},
      {"raw size near 4 GiB", 0x2000, 0xFFFFFFFF, 0x1000, 0x1000},
      {"zero raw size", 0x1000, 0, 0x1000, 0},
      {"zero raw pointer", 0x1000, 0x800, 0, 0},
      {"virtual address at the image end", 0x3000, 0x800, 0x1000, 0},
      {"virtual address near 4 GiB", 0xFFFFF000, 0x2000, 0x1000, 0},
      {"raw data cut by the end of the file", 0x1000, 0x800, 0x3F00, 0x100},
      {"raw pointer at the end of the file", 0x1000, 0x800, 0x4000, 0},
  };
  for (const Case& c : cases) {
    PeBuilder b(0x3000);
    b.resize(0x4000);
    for (std::uint32_t i = PeBuilder::kHeadersSize; i < 0x4000; ++i) {
      b.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1) | 1;
    }
    b.section(0, c.va, c.raw_size, c.raw_pointer);
    std::optional<PeImage> image = pe::parse_pe_image(b.bytes);
    ASSERT_TRUE(image) << c.what;

    std::vector<std::uint8_t> expected(0x3000, 0);
    std::copy_n(b.bytes.begin(), PeBuilder::kHeadersSize, expected.begin());
    std::copy_n(b.bytes.begin() + c.raw_pointer, c.copied, expected.begin() + c.va);
    EXPECT_EQ(image->bytes, expected) << c.what;
  }
}

TEST(ParsePeImage, LaterSectionsOverwriteEarlierOnes) {
  PeBuilder b;
  b.u32(0x1000, 0xAAAAAAAA).u32(0x3000, 0xBBBBBBBB);
  b.section(1, 0x1000, 4, 0x3000);
  EXPECT_EQ(word_at(parse_ok(b), 0x1000), 0xBBBBBBBBu);
}

struct SectionSpec {
  std::uint32_t va, raw_size, raw_pointer;
};

// Headers, then each section's raw data in table order over what is there.
std::vector<std::uint8_t> laid_out_in_table_order(const std::vector<std::uint8_t>& file,
                                                  std::uint32_t image_size,
                                                  const std::vector<SectionSpec>& sections) {
  std::vector<std::uint8_t> image(image_size, 0);
  std::copy_n(file.begin(), PeBuilder::kHeadersSize, image.begin());
  for (const SectionSpec& s : sections) {
    const std::uint64_t n = std::min<std::uint64_t>({s.raw_size, image_size - s.va, file.size() - s.raw_pointer});
    std::copy_n(file.begin() + s.raw_pointer, n, image.begin() + s.va);
  }
  return image;
}

// Overlapping sections: every byte comes from the last section that copies
// to it, the headers from the file unless a section covers them.
TEST(ParsePeImage, OverlappingSectionsLayOutAsInTableOrder) {
  struct Case {
    const char* what;
    std::vector<SectionSpec> sections;
  };
  const Case cases[] = {
      {"later inside earlier", {{0x1000, 0x1800, 0x1000}, {0x1400, 0x200, 0x3000}}},
      {"earlier inside later", {{0x1400, 0x200, 0x3000}, {0x1000, 0x1800, 0x1000}}},
      {"a chain of partial overlaps",
       {{0x1000, 0x800, 0x1000}, {0x1600, 0x800, 0x2000}, {0x1C00, 0x800, 0x3000}, {0x1200, 0x1000, 0x1800}}},
      {"touching, then one across the seam",
       {{0x1000, 0x400, 0x1000}, {0x1400, 0x400, 0x2000}, {0x1300, 0x200, 0x3000}}},
      {"one range many times", {{0x1000, 0x800, 0x1000}, {0x1000, 0x800, 0x2000}, {0x1000, 0x800, 0x3000}}},
      {"over the headers", {{0, 0x200, 0x3000}, {0x100, 0x80, 0x2000}}},
      // The later section's data ends with the file; the rest of its range
      // keeps the earlier section's bytes.
      {"later one cut by the end of the file", {{0x1000, 0x1000, 0x1000}, {0x1000, 0x1000, 0x3C00}}},
      {"later one cut by the end of the image", {{0x2000, 0x800, 0x1000}, {0x2400, 0x1000, 0x2000}}},
      {"gaps between later ones filled by earlier",
       {{0x1000, 0x2000, 0x1000}, {0x1100, 0x100, 0x2000}, {0x1300, 0x100, 0x2100}, {0x1500, 0x100, 0x2200},
        {0x1200, 0x400, 0x3000}}},
  };
  for (const Case& c : cases) {
    PeBuilder b(0x3000);
    b.resize(0x4000);
    for (std::uint32_t i = 0; i < 0x4000; ++i) {
      if (i >= PeBuilder::kSectionTable + 40 * 8) b.bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251) | 1;
    }
    for (std::size_t i = 0; i < c.sections.size(); ++i) {
      const SectionSpec& s = c.sections[i];
      b.section(static_cast<std::uint16_t>(i), s.va, s.raw_size, s.raw_pointer);
    }
    std::optional<PeImage> image = pe::parse_pe_image(b.bytes);
    ASSERT_TRUE(image) << c.what;
    EXPECT_EQ(image->bytes, laid_out_in_table_order(b.bytes, 0x3000, c.sections)) << c.what;
  }
}

// A file of a few megabytes whose 65535 sections all map the same raw data
// over one range would make an in-order layout copy 256 GiB (a run of this
// test would take minutes); the result is the last section's data.
TEST(ParsePeImage, ManySectionsOverOneRangeLeaveTheLastSectionsData) {
  constexpr std::uint32_t kRaw = 4 << 20;
  constexpr std::uint32_t kFirstRaw = 0x290000, kLastRaw = kFirstRaw + kRaw;
  constexpr std::uint16_t kSections = 0xFFFF;
  PeBuilder b(0x1000);
  b.pe32(0x50, 0x1000 + kRaw);
  for (std::uint16_t i = 0; i < kSections; ++i) {
    b.section(i, 0x1000, kRaw, i + 1 == kSections ? kLastRaw : kFirstRaw);
  }
  ASSERT_LE(b.bytes.size(), kFirstRaw);
  b.resize(kLastRaw + kRaw);
  std::fill(b.bytes.begin() + kFirstRaw, b.bytes.begin() + kLastRaw, 0x11);
  std::fill(b.bytes.begin() + kLastRaw, b.bytes.end(), 0x22);

  std::optional<PeImage> image = pe::parse_pe_image(b.bytes);
  ASSERT_TRUE(image);
  EXPECT_TRUE(std::all_of(image->bytes.begin() + 0x1000, image->bytes.end(),
                          [](std::uint8_t v) { return v == 0x22; }));
}

// ---------------------------------------------------------------- exports

// Export directory at 0x2000 (0x100 bytes), ordinal base 10.
PeBuilder export_fixture(std::uint32_t function_count, std::uint32_t name_count) {
  PeBuilder b;
  b.directory(PeBuilder::kExport, 0x2000, 0x100);
  b.u32s(0x2010, {10, function_count, name_count, 0x2040, 0x2060, 0x2080});
  b.u32s(0x2040, {0x1100, 0, 0x20C0, 0x1200, 0x1300, 0x1400});  // j=2: forwarder
  b.u32s(0x2060, {0x2100, 0x2110, 0x2120, 0x2130});
  b.u16(0x2080, 0).u16(0x2082, 4).u16(0x2084, 4).u16(0x2086, 2);
  b.str(0x20C0, "KERNEL32.Sleep");
  b.str(0x2100, "Alpha").str(0x2110, "Beta").str(0x2120, "Gamma").str(0x2130, "Forwarded");
  return b;
}

TEST(ReadExportDirectory, NamedUnnamedForwardedAndUnused) {
  PeImage image = parse_ok(export_fixture(6, 4));
  const std::vector<ImageExport> expected = {
      {"Alpha", kBase + 0x1100, 10},
      {std::nullopt, kBase + 0x1200, 13},
      {"Beta", kBase + 0x1300, 14},  // first name that maps to it wins
      {std::nullopt, kBase + 0x1400, 15},
  };
  EXPECT_EQ(image.exports, expected);
}

TEST(ReadExportDirectory, NoNamesGivesOrdinalOnlyExports) {
  PeImage image = parse_ok(export_fixture(6, 0));
  const std::vector<ImageExport> expected = {
      {std::nullopt, kBase + 0x1100, 10},
      {std::nullopt, kBase + 0x1200, 13},
      {std::nullopt, kBase + 0x1300, 14},
      {std::nullopt, kBase + 0x1400, 15},
  };
  EXPECT_EQ(image.exports, expected);
}

TEST(ReadExportDirectory, DataOutsideTheImageGivesFewerEntries) {
  struct Case {
    const char* what;
    std::function<void(PeBuilder&)> change;
    std::vector<ImageExport> expected;
  };
  const Case cases[] = {
      {"directory size 0", [](PeBuilder& b) { b.directory(PeBuilder::kExport, 0x2000, 0); }, {}},
      {"directory past the image", [](PeBuilder& b) { b.directory(PeBuilder::kExport, 0x5000, 0x100); },
       {}},
      {"directory fields near 4 GiB",
       [](PeBuilder& b) { b.directory(PeBuilder::kExport, 0xFFFFFFF0, 0x100); }, {}},
      // A 32-bit sum would wrap the second entry to offset 0 (the "MZ" bytes).
      {"function table at the top of the address space",
       [](PeBuilder& b) { b.u32(0x2014, 2).u32(0x201C, 0xFFFFFFFC); }, {}},
      {"function table running off the image",
       [](PeBuilder& b) {
         b.u32(0x2014, 0xFFFFFFFF).u32(0x201C, 0x3FF8).u32s(0x3FF8, {0x1500, 0x1600});
         b.u32(0x2018, 0);
       },
       {{std::nullopt, kBase + 0x1500, 10}, {std::nullopt, kBase + 0x1600, 11}}},
      {"hostile name count",
       [](PeBuilder& b) { b.u32(0x2018, 0xFFFFFFFF).u32(0x2024, 0x3FFC).u32(0x3FFC, 0x00030000); },
       {{"Alpha", kBase + 0x1100, 10},
        {"Beta", kBase + 0x1200, 13},
        {std::nullopt, kBase + 0x1300, 14},
        {std::nullopt, kBase + 0x1400, 15}}},
      {"name pointer slot past the image",
       [](PeBuilder& b) { b.u32(0x2020, 0x3FFC).u32(0x3FFC, 0x2100); },
       {{"Alpha", kBase + 0x1100, 10},
        {std::nullopt, kBase + 0x1200, 13},
        {std::nullopt, kBase + 0x1300, 14},
        {std::nullopt, kBase + 0x1400, 15}}},
      {"name text past the image",
       [](PeBuilder& b) { b.u32(0x2060, 0x7FFFFFFF); },
       {{"", kBase + 0x1100, 10},
        {std::nullopt, kBase + 0x1200, 13},
        {"Beta", kBase + 0x1300, 14},
        {std::nullopt, kBase + 0x1400, 15}}},
      // Everything from the directory up to 4 GiB counts as the directory.
      {"directory size reaching past 4 GiB",
       [](PeBuilder& b) { b.directory(PeBuilder::kExport, 0x2000, 0xFFFFFFFF).u32s(0x204C, {0x3000, 0x3100, 0x3200});
       },
       {{"Alpha", kBase + 0x1100, 10}}},
  };
  for (const Case& c : cases) {
    PeBuilder b = export_fixture(6, 4);
    c.change(b);
    EXPECT_EQ(parse_ok(b).exports, c.expected) << c.what;
  }
}

// Export tables longer than 16-bit ordinals reach, or names without an
// end, would make the export list gigabytes long: such a file is refused
// after little work and memory. Tables as long as ordinals allow are fine.
TEST(ReadExportDirectory, RefusesDirectoriesHoldingMoreThanAnyModuleExports) {
  // Directory at 0x2000 with `functions` slots at 0x10000 all naming code,
  // an ordinal table at 0x50000 giving name k to function k and `names`
  // name slots at 0x80000 all pointing at 0x1800.
  auto tables = [](std::uint32_t functions, std::uint32_t names) {
    PeBuilder b(0x100000);
    b.directory(PeBuilder::kExport, 0x2000, 0x28);
    b.u32s(0x2010, {1, functions, names, 0x10000, 0x80000, 0x50000});
    b.u32s(0x10000, std::vector<std::uint32_t>(functions, 0x1100));
    for (std::uint32_t k = 0; k < names; ++k) b.u16(0x50000 + 2 * k, static_cast<std::uint16_t>(k));
    b.u32s(0x80000, std::vector<std::uint32_t>(names, 0x1800));
    return b.str(0x1800, "Name");
  };
  struct Case {
    const char* what;
    std::function<PeBuilder()> build;
  };
  const Case cases[] = {
      {"65537 functions", [&] { return tables(0x10001, 0); }},
      {"65537 names", [&] { return tables(0x100, 0x10001); }},
      {"names without an end",
       [&] {
         PeBuilder b = tables(0x100, 0x100);
         for (std::uint32_t at = 0xC0000; at < b.bytes.size(); ++at) b.u8(at, 'A');
         return b.u32s(0x80000, std::vector<std::uint32_t>(0x100, 0xC0000));
       }},
  };
  for (const Case& c : cases) {
    const PeBuilder b = c.build();
    AllocationCeiling ceiling(32 << 20);
    EXPECT_FALSE(pe::parse_pe_image(b.bytes).has_value()) << c.what;
    EXPECT_FALSE(ceiling.refused()) << c.what;
  }

  const PeImage most = parse_ok(tables(0x10000, 0x10000));
  ASSERT_EQ(most.exports.size(), 0x10000u);
  EXPECT_EQ(most.exports.back(), (ImageExport{"Name", kBase + 0x1100, 0x10000}));
}

// ---------------------------------------------------------------- imports

// Import directory at 0x2000: kernel32 with a lookup table, a library
// without one (names come from the address table), then the terminator.
PeBuilder import_fixture() {
  PeBuilder b;
  b.directory(PeBuilder::kImport, 0x2000, 0x3C);
  b.u32s(0x2000, {0x2100, 0, 0, 0x2200, 0x2300});
  b.u32s(0x2014, {0, 0, 0, 0x2210, 0x2320});
  // A descriptor after the terminator that must not be read.
  b.u32s(0x203C, {0, 0, 0, 0x2200, 0x2340});
  b.u32s(0x2340, {0x2400, 0});
  b.str(0x2200, "KERNEL32.dll").str(0x2210, "Fixture.DLL");
  b.u32s(0x2100, {0x2400, 0x80000010, 0x2410, 0});
  b.u32s(0x2300, {0x77001111, 0x77002222, 0x77003333, 0});  // bound addresses: not names
  b.u32s(0x2320, {0x2420, 0x80000002, 0});
  b.hint_name(0x2400, 0x4142, "Sleep").hint_name(0x2410, 0x0102, "ExitProcess");
  b.hint_name(0x2420, 7, "Gamma");
  return b;
}

TEST(ReadImportDirectory, NamesOrdinalsAndSlotsInDescriptorOrder) {
  const std::vector<ImageImport> expected = {
      {"kernel32.dll", "Sleep", kBase + 0x2300, 0},
      {"kernel32.dll", std::nullopt, kBase + 0x2304, 16},
      {"kernel32.dll", "ExitProcess", kBase + 0x2308, 0},
      {"fixture.dll", "Gamma", kBase + 0x2320, 0},
      {"fixture.dll", std::nullopt, kBase + 0x2324, 2},
  };
  EXPECT_EQ(parse_ok(import_fixture()).imports, expected);
}

TEST(ReadImportDirectory, DataOutsideTheImageGivesFewerEntries) {
  struct Case {
    const char* what;
    std::function<void(PeBuilder&)> change;
    std::vector<ImageImport> expected;
  };
  const Case cases[] = {
      {"directory size 0", [](PeBuilder& b) { b.directory(PeBuilder::kImport, 0x2000, 0); }, {}},
      {"descriptor cut by the image end",
       [](PeBuilder& b) { b.directory(PeBuilder::kImport, 0x3FF0, 0x14).u32(0x3FFC, 0x2300); }, {}},
      {"directory near 4 GiB", [](PeBuilder& b) { b.directory(PeBuilder::kImport, 0xFFFFFFF8, 0x14); },
       {}},
      {"lookup table running off the image",
       [](PeBuilder& b) {
         b.u32s(0x2000, {0x3FF8, 0, 0, 0x2200, 0x2300}).u32s(0x3FF8, {0x2400, 0x80000001});
         b.u32(0x2024, 0);
       },
       {{"kernel32.dll", "Sleep", kBase + 0x2300, 0},
        {"kernel32.dll", std::nullopt, kBase + 0x2304, 1}}},
      {"lookup table near 4 GiB",
       [](PeBuilder& b) { b.u32(0x2000, 0xFFFFFFFC).u32(0x2024, 0); }, {}},
      {"library and import names past the image",
       [](PeBuilder& b) {
         b.u32(0x200C, 0x9000).u32s(0x2100, {0x7FFFFFFF, 0}).u32(0x2024, 0);
       },
       {{"", "", kBase + 0x2300, 0}}},
  };
  for (const Case& c : cases) {
    PeBuilder b = import_fixture();
    c.change(b);
    EXPECT_EQ(parse_ok(b).imports, c.expected) << c.what;
  }
}

// Only descriptors wholly inside the directory are read: a size that ends
// before the terminator ends the list there, and a larger one still stops at
// the terminator (the fixture has a descriptor after it).
TEST(ReadImportDirectory, DirectorySizeEndsTheDescriptorList) {
  const std::vector<ImageImport> kernel32 = {
      {"kernel32.dll", "Sleep", kBase + 0x2300, 0},
      {"kernel32.dll", std::nullopt, kBase + 0x2304, 16},
      {"kernel32.dll", "ExitProcess", kBase + 0x2308, 0},
  };
  std::vector<ImageImport> both = kernel32;
  both.push_back({"fixture.dll", "Gamma", kBase + 0x2320, 0});
  both.push_back({"fixture.dll", std::nullopt, kBase + 0x2324, 2});
  struct Case {
    std::uint32_t size;
    const std::vector<ImageImport>& expected;
  };
  const std::vector<ImageImport> none;
  for (const Case& c : {Case{0x3C, both}, Case{0x28, both}, Case{0x27, kernel32}, Case{0x14, kernel32},
                        Case{0x13, none}, Case{0xFFFFFFFF, both}}) {
    PeBuilder b = import_fixture();
    b.directory(PeBuilder::kImport, 0x2000, c.size);
    EXPECT_EQ(parse_ok(b).imports, c.expected) << std::hex << c.size;
  }
}

// Descriptors that share one long lookup table, or names without an end,
// would make the import list gigabytes long: such a file is refused after
// little work and memory. A directory holding a few of them is fine.
TEST(ReadImportDirectory, RefusesDirectoriesHoldingMoreThanAnyModuleImports) {
  constexpr std::uint32_t kEntries = 20000;  // ordinal imports in one lookup table at 0x4000
  auto shared_table = [](std::uint32_t descriptors) {
    PeBuilder b(0x20000);
    b.str(0x1800, "K.dll");
    b.u32s(0x4000, std::vector<std::uint32_t>(kEntries, 0x80000001));
    for (std::uint32_t i = 0; i < descriptors; ++i) b.u32s(0x2000 + 20 * i, {0, 0, 0, 0x1800, 0x4000});
    b.directory(PeBuilder::kImport, 0x2000, 20 * descriptors);
    return b;
  };
  // Text with no zero byte from 0x8000 to the end of the image.
  auto endless_text = [](PeBuilder& b) {
    for (std::uint32_t at = 0x8000; at < b.bytes.size(); ++at) b.u8(at, 'A');
  };
  struct Case {
    const char* what;
    std::function<PeBuilder()> build;
  };
  const Case cases[] = {
      {"300 descriptors naming one table of 20000", [&] { return shared_table(300); }},
      {"one table of 100000",
       [] {
         PeBuilder b(0x80000);
         b.str(0x1800, "K.dll").u32s(0x2000, {0, 0, 0, 0x1800, 0x4000});
         b.u32s(0x4000, std::vector<std::uint32_t>(100000, 0x80000001));
         return b.directory(PeBuilder::kImport, 0x2000, 40);
       }},
      {"import names without an end",
       [&] {
         PeBuilder b(0x80000);
         endless_text(b);
         b.str(0x1800, "K.dll").u32s(0x2000, {0, 0, 0, 0x1800, 0x4000});
         b.u32s(0x4000, std::vector<std::uint32_t>(100, 0x8000));
         return b.directory(PeBuilder::kImport, 0x2000, 40);
       }},
      {"one long library name shared by many imports",
       [&] {
         PeBuilder b(0x80000);
         endless_text(b);
         b.u32s(0x2000, {0, 0, 0, 0x8000, 0x4000});
         b.u32s(0x4000, std::vector<std::uint32_t>(100, 0x80000001));
         return b.directory(PeBuilder::kImport, 0x2000, 40);
       }},
      {"library names without an end",
       [&] {
         PeBuilder b(0x80000);
         endless_text(b);
         b.u32s(0x4000, {0x80000001, 0});
         for (std::uint32_t i = 0; i < 100; ++i) b.u32s(0x2000 + 20 * i, {0, 0, 0, 0x8000, 0x4000});
         return b.directory(PeBuilder::kImport, 0x2000, 20 * 100);
       }},
  };
  for (const Case& c : cases) {
    const PeBuilder b = c.build();
    AllocationCeiling ceiling(32 << 20);
    EXPECT_FALSE(pe::parse_pe_image(b.bytes).has_value()) << c.what;
    EXPECT_FALSE(ceiling.refused()) << c.what;
  }

  const PeImage three = parse_ok(shared_table(3));
  ASSERT_EQ(three.imports.size(), 3 * kEntries);
  EXPECT_EQ(three.imports.back(), (ImageImport{"k.dll", std::nullopt, kBase + 0x4000 + 4 * (kEntries - 1), 1}));
}

// ---------------------------------------------------------------- relocations

// Base-relocation blocks at 0x2000: an ordinary block with padding, an empty
// block of size 8, a block with a type other than HIGHLOW, then a block of
// size 4 that ends the list before a block that must not be read.
PeBuilder reloc_fixture() {
  PeBuilder b;
  b.directory(PeBuilder::kBaseReloc, 0x2000, 0x100);
  b.u32s(0x2000, {0x1000, 12}).u16(0x2008, 0x3004).u16(0x200A, 0x0000);
  b.u32s(0x200C, {0x1000, 8});
  b.u32s(0x2014, {0x2000, 14}).u16(0x201C, 0x3010).u16(0x201E, 0xA020).u16(0x2020, 0x3FFC);
  b.u32s(0x2022, {0x3000, 4});
  b.u32s(0x202A, {0x3000, 10}).u16(0x2032, 0x3123);
  return b;
}

TEST(ReadRelocations, HighLowEntriesOfEachBlock) {
  struct Case {
    const char* what;
    std::function<void(PeBuilder&)> change;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<std::uint32_t> all = {kBase + 0x1004, kBase + 0x2010, kBase + 0x2FFC};
  const Case cases[] = {
      {"whole list", [](PeBuilder&) {}, all},
      {"directory size 0", [](PeBuilder& b) { b.directory(PeBuilder::kBaseReloc, 0x2000, 0); }, {}},
      {"directory size ends after the empty block",
       [](PeBuilder& b) { b.directory(PeBuilder::kBaseReloc, 0x2000, 0x14); }, {kBase + 0x1004}},
      {"directory size 7", [](PeBuilder& b) { b.directory(PeBuilder::kBaseReloc, 0x2000, 7); }, {}},
      {"directory size reaching past 4 GiB",
       [](PeBuilder& b) { b.directory(PeBuilder::kBaseReloc, 0x2000, 0xFFFFFFFF); }, all},
      {"directory past the image", [](PeBuilder& b) { b.directory(PeBuilder::kBaseReloc, 0x5000, 0x100); },
       {}},
      // The entry's high byte is also the first byte of the next block.
      {"odd block size rounds the entry count up",
       [](PeBuilder& b) {
         b.directory(PeBuilder::kBaseReloc, 0x2800, 0x100);
         b.u32s(0x2800, {0x1000, 9}).u16(0x2808, 0x3004).u32(0x280D, 8);
       },
       {kBase + 0x1004}},
      {"block entries running off the image",
       [](PeBuilder& b) {
         b.directory(PeBuilder::kBaseReloc, 0x3FF4, 0x100);
         b.u32s(0x3FF4, {0x1000, 0x1000}).u16(0x3FFC, 0x3008).u16(0x3FFE, 0x300C);
       },
       {kBase + 0x1008, kBase + 0x100C}},
      {"block header cut by the image end",
       [](PeBuilder& b) { b.directory(PeBuilder::kBaseReloc, 0x3FFC, 0x100); }, {}},
      {"block running past the directory end",
       [](PeBuilder& b) {
         b.directory(PeBuilder::kBaseReloc, 0x2800, 0x10);
         b.u32s(0x2800, {0x1000, 0x100}).u16(0x2808, 0x3004).u16(0x280A, 0x3008);
         b.u16(0x280C, 0x300C).u16(0x280E, 0x3010).u16(0x2810, 0x3014);
       },
       {kBase + 0x1004, kBase + 0x1008, kBase + 0x100C, kBase + 0x1010}},
      // As with an odd block size, an entry cut in half counts.
      {"odd directory size cutting a block",
       [](PeBuilder& b) {
         b.directory(PeBuilder::kBaseReloc, 0x2800, 0xB);
         b.u32s(0x2800, {0x1000, 0x100}).u16(0x2808, 0x3004).u16(0x280A, 0x3008).u16(0x280C, 0x300C);
       },
       {kBase + 0x1004, kBase + 0x1008}},
  };
  for (const Case& c : cases) {
    PeBuilder b = reloc_fixture();
    c.change(b);
    EXPECT_EQ(parse_ok(b).relocations, c.expected) << c.what;
  }
}

// A file of a few kilobytes whose sections repeat one run of HIGHLOW
// entries over a large image would make a relocation list far longer than
// any module's: it is refused without making the list. The same file with
// fewer repeats is a valid image.
TEST(ReadRelocations, RefusesMoreFixUpsThanAnyModuleHas) {
  constexpr std::uint32_t kRun = 0x10000;  // raw bytes of entries, repeated
  constexpr std::uint32_t kEntries = 0x2000;  // where the repeated entries start
  auto repeated_entries = [](std::uint32_t repeats) {
    const std::uint32_t image_size = kEntries + repeats * kRun;
    PeBuilder b(0x2000);
    b.pe32(0x50, image_size);
    // One block over all of it, its header in a section of its own; the
    // entries after the header up to the repeats are padding.
    b.section(0, 0x1000, 0x1000, 0x1000);
    b.u32s(0x1000, {0x1000, image_size - 0x1000});
    for (std::uint32_t i = 0; i < repeats; ++i) {
      b.section(static_cast<std::uint16_t>(i + 1), kEntries + i * kRun, kRun, 0x7000);
    }
    EXPECT_LE(b.bytes.size(), 0x7000u);
    for (std::uint32_t at = 0; at < kRun; at += 2) b.u16(0x7000 + at, 0x3000 | (at & 0xFFF));
    return b.directory(PeBuilder::kBaseReloc, 0x1000, image_size - 0x1000);
  };

  {
    const PeBuilder b = repeated_entries(0x220);  // 17.8 million entries
    AllocationCeiling ceiling(b.bytes.size() + kEntries + 0x220 * kRun + (8 << 20));
    EXPECT_FALSE(pe::parse_pe_image(b.bytes).has_value());
    EXPECT_FALSE(ceiling.refused());
  }

  const PeImage few = parse_ok(repeated_entries(2));
  ASSERT_EQ(few.relocations.size(), kRun);
  EXPECT_EQ(few.relocations[1], kBase + 0x1000 + 2);
  EXPECT_EQ(few.relocations.back(), kBase + 0x1000 + 0xFFE);
}

// ---------------------------------------------------------------- text

TEST(ReadImageCstr, StopsAtZeroOrBufferEndAndReplacesBadUtf8) {
  struct Case {
    std::string bytes;
    std::uint64_t offset;
    std::string expected;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {std::string("abc\0def", 7), 0, "abc"},
      {std::string("abc\0def", 7), 4, "def"},
      {"abc", 3, ""},
      {"abc", 0xFFFFFFFFFFFFFFFFull, ""},
      {"caf\xC3\xA9", 0, "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80!", 0, "\xF0\x9F\x98\x80!"},
      {"\xE9t\xE9", 0, r + "t" + r},               // Latin-1
      {"\xE2\x82", 0, r},                          // cut by the buffer end
      {"\xE2\x82" "A", 0, r + "A"},                // cut by another character
      {"\x80\xBF", 0, r + r},                      // lone continuations
      {"\xC0\xAF", 0, r + r},                      // overlong
      {"\xED\xA0\x80", 0, r + r + r},              // surrogate
      {"\xF4\x90\x80\x80", 0, r + r + r + r},      // above U+10FFFF
      {"\xF0\x9F\x98" "x", 0, r + "x"},
      {"\xFF\xFE", 0, r + r},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(pe::read_image_cstr(buffer, c.offset), c.expected) << c.bytes;
  }
}

// ---------------------------------------------------------------- rebase

// An image at 0x10000000 with two HIGHLOW words, one relocation whose word
// would run past the image end, one pointing far outside the image, an
// export and an import.
PeBuilder rebase_fixture() {
  PeBuilder b = import_fixture();
  b.directory(PeBuilder::kExport, 0x2800, 0x28);
  b.u32s(0x2810, {1, 1, 0, 0x2840});
  b.u32(0x2840, 0x1100);
  b.directory(PeBuilder::kBaseReloc, 0x2900, 0x100);
  b.u32s(0x2900, {0x1000, 12}).u16(0x2908, 0x3010).u16(0x290A, 0x3020);
  b.u32s(0x290C, {0x3000, 10}).u16(0x2914, 0x3FFD);
  b.u32s(0x2916, {0x7FFFF000, 10}).u16(0x291E, 0x3000);
  b.u32(0x1010, kBase + 0x1234).u32(0x1020, kBase + 0x3000);
  b.u16(0x3FFD, 0xABCD).u8(0x3FFF, 0xEF);
  return b;
}

TEST(Rebase, MovesWordsEntryAndEveryRecordedAddress) {
  const PeImage before = parse_ok(rebase_fixture());
  ASSERT_EQ(before.relocations.size(), 4u);
  ASSERT_EQ(before.exports.size(), 1u);
  ASSERT_EQ(before.imports.size(), 5u);

  // The game's move, and moves whose delta touches every byte of a word (so
  // a fix-up cut by the image end would show in the bytes it does cover).
  for (std::uint32_t new_base : {0x11000000u, 0x0FFF0000u, 0x12345678u}) {
    const std::uint32_t d = new_base - kBase;
    PeImage image = before;
    pe::rebase(image, new_base);

    PeBuilder expected;
    expected.bytes = before.bytes;
    expected.u32(0x1010, 0x10001234 + d).u32(0x1020, 0x10003000 + d);
    EXPECT_EQ(image.bytes, expected.bytes) << std::hex << new_base;

    EXPECT_EQ(image.base, new_base);
    EXPECT_EQ(image.entry, before.entry + d);
    EXPECT_EQ(image.is_dll, before.is_dll);
    for (std::size_t i = 0; i < before.relocations.size(); ++i) {
      EXPECT_EQ(image.relocations[i], before.relocations[i] + d);
    }
    for (std::size_t i = 0; i < before.imports.size(); ++i) {
      EXPECT_EQ(image.imports[i].slot, before.imports[i].slot + d);
      EXPECT_EQ(image.imports[i].name, before.imports[i].name);
    }
    EXPECT_EQ(image.exports[0].address, kBase + 0x1100 + d);
  }
}

TEST(Rebase, SameBaseChangesNothingAndRoundTripRestores) {
  const PeImage before = parse_ok(rebase_fixture());
  PeImage image = before;
  pe::rebase(image, kBase);
  EXPECT_EQ(image, before);

  // Downwards the delta wraps; going back restores every byte and address.
  pe::rebase(image, 0x400000);
  EXPECT_EQ(word_at(image, 0x1010), 0x401234u);
  EXPECT_EQ(image.entry, 0x401000u);
  pe::rebase(image, kBase);
  EXPECT_EQ(image, before);
}

TEST(Rebase, ZeroEntryStaysZero) {
  PeBuilder b = rebase_fixture();
  b.pe32(0x28, 0);
  PeImage image = parse_ok(b);
  pe::rebase(image, 0x12000000);
  EXPECT_EQ(image.entry, 0u);
}

// ---------------------------------------------------------------- overlap

TEST(ImagesOverlap, RangesSharingAByte) {
  struct Case {
    std::uint32_t a_base, a_size, b_base, b_size;
    bool overlap;
  };
  const Case cases[] = {
      {0x400000, 0x1000, 0x401000, 0x1000, false},
      {0x400000, 0x1001, 0x401000, 0x1000, true},
      {0x400000, 0x10000, 0x404000, 0x1000, true},  // inside
      {0x400000, 0x1000, 0x400000, 0x1000, true},
      {0x400000, 0, 0x400000, 0x1000, false},  // empty image
      {0xFFFFF000, 0x1000, 0x1000, 0x1000, false},  // ends at 4 GiB, no wrap
      {0xFFFFF000, 0x1000, 0xFFFFFFFF, 1, true},
  };
  for (const Case& c : cases) {
    PeImage a, b;
    a.base = c.a_base;
    a.bytes.resize(c.a_size);
    b.base = c.b_base;
    b.bytes.resize(c.b_size);
    EXPECT_EQ(pe::images_overlap(a, b), c.overlap) << std::hex << c.a_base << " " << c.b_base;
    EXPECT_EQ(pe::images_overlap(b, a), c.overlap) << std::hex << c.a_base << " " << c.b_base;
  }
}

}  // namespace
