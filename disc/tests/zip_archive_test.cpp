#include <gtest/gtest.h>

#include "disc/src/lib/zip_archive.h"
#include "disc/tests/support/archive_builders.h"
#include "disc/tests/support/fixture_files.h"

namespace fs = std::filesystem;
using namespace archive_testing;

namespace {

const std::string kCafe = "caf\xC3\xA9.txt";  // stored as the Latin-1 byte 0xE9

// The member names and their source files, in the order zip stored them.
const std::vector<std::pair<std::string, std::string>> kTreeMembers = {
    {"text.txt", "text.txt"},     {"noise.bin", "noise.bin"}, {"mixed.bin", "mixed.bin"},
    {"empty.txt", "empty.txt"},   {"Nested.TXT", "maps/Deep/Nested.TXT"},
    {"x.bin", "a/x.bin"},         {"x.bin", "b/x.bin"},       {kCafe, "latin1.txt"},
};

std::vector<std::string> names_in(const Bytes& archive) {
  auto listed = disc::zip_list_names(archive);
  if (auto* message = std::get_if<std::string>(&listed)) return {"message: " + *message};
  return std::get<std::vector<std::string>>(listed);
}

// The member's bytes, or "missing", or the message, as text for comparing.
std::string read_text(const Bytes& archive, std::string_view name, std::uint64_t max_size = 67108864) {
  const disc::ZipMember member = disc::zip_read_entry(archive, name, max_size);
  if (auto* bytes = std::get_if<Bytes>(&member)) return std::string(bytes->begin(), bytes->end());
  if (std::holds_alternative<disc::ZipMemberMissing>(member)) return "missing";
  return "message: " + std::get<std::string>(member);
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Where the central directory entry of the member stored as `name` starts.
std::size_t directory_entry(const Bytes& archive, std::string_view name) {
  for (std::size_t at = 0; at + 46 <= archive.size(); ++at)
    if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 1 && archive[at + 3] == 2) {
      const std::size_t length = archive[at + 28] | archive[at + 29] << 8;
      if (std::string_view(reinterpret_cast<const char*>(&archive[at + 46]), length) == name) return at;
    }
  throw std::runtime_error("no directory entry for " + std::string(name));
}

std::uint32_t get_u32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(ZipArchive, ListsAndReadsWhatZipPacked) {
  ARCHIVE_FIXTURE_FOLDER(fixtures);
  const fs::path files = fixtures / "files";
  for (const char* zip : {"stored.zip", "deflated.zip"}) {
    SCOPED_TRACE(zip);
    const Bytes archive = file_bytes(fixtures / "zip" / zip);
    std::vector<std::string> expected;
    for (const auto& [name, source] : kTreeMembers) expected.push_back(name);
    EXPECT_EQ(names_in(archive), expected);  // folder entries left out, 0xE9 as é
    for (const auto& [name, source] : kTreeMembers) {
      if (name == "x.bin") continue;
      EXPECT_EQ(read_text(archive, name), text_of(file_bytes(files / source))) << name;
    }
    // Base names, A-Z folded; the first of two equal base names wins.
    EXPECT_EQ(read_text(archive, "nested.txt"), text_of(file_bytes(files / "maps/Deep/Nested.TXT")));
    EXPECT_EQ(read_text(archive, "X.BIN"), "first x\n");
    EXPECT_EQ(read_text(archive, "maps"), "missing");
    EXPECT_EQ(read_text(archive, "Deep/Nested.TXT"), "missing");
    EXPECT_EQ(read_text(archive, "CAF\xC3\x89.txt"), "missing");  // only A-Z fold
  }

  const struct {
    const char* zip;
    std::vector<std::pair<std::string, std::string>> members;
  } others[] = {
      {"fast.zip", {{"text.txt", "text.txt"}, {"mixed.bin", "mixed.bin"}}},
      {"descriptor.zip", {{"text.txt", "text.txt"}, {"mixed.bin", "mixed.bin"}}},  // sizes after the data
      {"stdin.zip", {{"-", "text.txt"}}},                                            // streamed from a pipe
      {"comment.zip", {{"text.txt", "text.txt"}}},                                   // a 65,535-byte comment
  };
  for (const auto& [zip, members] : others) {
    SCOPED_TRACE(zip);
    const Bytes archive = file_bytes(fixtures / "zip" / zip);
    std::vector<std::string> expected;
    for (const auto& [name, source] : members) {
      expected.push_back(name);
      EXPECT_EQ(read_text(archive, name), text_of(file_bytes(files / source))) << name;
    }
    EXPECT_EQ(names_in(archive), expected);
  }
}

TEST(ZipArchive, MembersItCannotReadHaveMessages) {
  ARCHIVE_FIXTURE_FOLDER(fixtures);
  const std::uint64_t text_size = fs::file_size(fixtures / "files/text.txt");
  const struct {
    const char* zip;
    const char* asked;
    std::uint64_t max_size;
    std::string expected;
  } cases[] = {
      {"encrypted.zip", "TEXT.txt", text_size, "message: TEXT.txt in the zip is encrypted"},
      {"bzip2.zip", "Text.Txt", text_size, "message: Text.Txt in the zip is packed in a way this can't read"},
      {"deflated.zip", "text.txt", text_size - 1, "message: text.txt in the zip is too big"},
      {"stored.zip", "TEXT.TXT", text_size - 1, "message: TEXT.TXT in the zip is too big"},
      {"deflated.zip", "text.txt", text_size, text_of(file_bytes(fixtures / "files/text.txt"))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_text(file_bytes(fixtures / "zip" / c.zip), c.asked, c.max_size), c.expected) << c.zip;
}

TEST(ZipArchive, EndRecordIsFoundBehindCommentsAndAfterBytesInFront) {
  ARCHIVE_FIXTURE_FOLDER(fixtures);
  const Bytes commented = file_bytes(fixtures / "zip/comment.zip");
  const std::string text = text_of(file_bytes(fixtures / "files/text.txt"));
  ASSERT_EQ(disc::zip_find_end_record(commented), commented.size() - 22 - 65535);
  EXPECT_EQ(read_text(commented, "text.txt"), text);

  Bytes one_more = commented;  // the end record now 65,558 bytes from the end
  one_more.push_back(0);
  EXPECT_FALSE(disc::zip_find_end_record(one_more).has_value());
  EXPECT_EQ(names_in(one_more), std::vector<std::string>{"message: the zip is cut short or damaged"});
  EXPECT_EQ(read_text(one_more, "text.txt"), "message: the zip is cut short or damaged");

  // A self-extracting program in front, the directory's offsets unchanged.
  const Bytes deflated = file_bytes(fixtures / "zip/deflated.zip");
  Bytes prefixed(1000, 0x90);
  prefixed.insert(prefixed.end(), deflated.begin(), deflated.end());
  EXPECT_EQ(names_in(prefixed), names_in(deflated));
  for (const char* name : {"text.txt", "mixed.bin", "Nested.TXT", "x.bin"})
    EXPECT_EQ(read_text(prefixed, name), read_text(deflated, name)) << name;

  EXPECT_FALSE(disc::zip_find_end_record(Bytes(21, 0)).has_value());
  Bytes empty_zip(22, 0);  // an end record alone: no members
  empty_zip[0] = 'P', empty_zip[1] = 'K', empty_zip[2] = 5, empty_zip[3] = 6;
  EXPECT_EQ(disc::zip_find_end_record(empty_zip), 0u);
  EXPECT_EQ(names_in(empty_zip), std::vector<std::string>{});
  EXPECT_EQ(read_text(empty_zip, "text.txt"), "missing");
}

// One field of the directory or of a local header changed at a time.
TEST(ZipArchive, DamagedArchivesGiveTheirMessages) {
  ARCHIVE_FIXTURE_FOLDER(fixtures);
  const Bytes deflated = file_bytes(fixtures / "zip/deflated.zip");
  const Bytes stored = file_bytes(fixtures / "zip/stored.zip");
  const std::size_t end = *disc::zip_find_end_record(deflated);
  const std::size_t text_entry = directory_entry(deflated, "text.txt");
  const std::uint32_t text_size = get_u32(deflated, text_entry + 24);
  const std::size_t text_local = get_u32(deflated, text_entry + 42);
  const std::string damaged = "message: the zip is cut short or damaged";

  const struct {
    const char* what;
    const Bytes& archive;
    std::function<void(Bytes&)> change;
    const char* asked;
    std::string expected;
  } cases[] = {
      {"uncompressed size one more than the stream gives", deflated,
       [&](Bytes& b) { put_u32(b, text_entry + 24, text_size + 1); }, "text.txt", damaged},
      {"uncompressed size one less than the stream gives", deflated,
       [&](Bytes& b) { put_u32(b, text_entry + 24, text_size - 1); }, "text.txt",
       "message: deflate data is longer than it says"},
      {"stored sizes 10 and 12", stored,
       [&](Bytes& b) {
         const std::size_t entry = directory_entry(b, "empty.txt");
         put_u32(b, entry + 20, 10);
         put_u32(b, entry + 24, 12);
       },
       "EMPTY.TXT", "message: EMPTY.TXT in the zip is packed in a way this can't read"},
      {"method 12 (bzip2)", deflated, [&](Bytes& b) { put_u16(b, text_entry + 10, 12); }, "text.txt",
       "message: text.txt in the zip is packed in a way this can't read"},
      {"deflate data damaged", deflated, [&](Bytes& b) { b[text_local + 30 + 8] = 0xFF; }, "text.txt",
       "message: bad deflate block"},
      {"directory bigger than the space before the end record", deflated,
       [&](Bytes& b) { put_u32(b, end + 12, static_cast<std::uint32_t>(end + 1)); }, "text.txt", damaged},
      {"directory offset past the end record", deflated,
       [&](Bytes& b) { put_u32(b, end + 16, static_cast<std::uint32_t>(end)); }, "text.txt", damaged},
      {"more entries than the directory holds", deflated, [&](Bytes& b) { put_u16(b, end + 10, 12); }, "text.txt",
       damaged},
      {"a directory entry without its signature", deflated, [&](Bytes& b) { b[text_entry] = 'Q'; }, "text.txt",
       damaged},
      {"a local header without its signature", deflated, [&](Bytes& b) { b[text_local + 2] = 9; }, "text.txt",
       damaged},
      {"a local header offset past the end", deflated,
       [&](Bytes& b) { put_u32(b, text_entry + 42, static_cast<std::uint32_t>(b.size() - 10)); }, "text.txt",
       damaged},
      {"a local header offset near 4 GiB", deflated, [&](Bytes& b) { put_u32(b, text_entry + 42, 0xFFFFFFF0); },
       "text.txt", damaged},
      {"member data past the end", deflated, [&](Bytes& b) { put_u32(b, text_entry + 20, 0xFFFFFFFF); }, "text.txt",
       damaged},
      {"local name and extra lengths past the end", deflated,
       [&](Bytes& b) {
         put_u16(b, text_local + 26, 0xFFFF);
         put_u16(b, text_local + 28, 0xFFFF);
       },
       "text.txt", damaged},
      {"the last entry's name past the end", deflated,
       [&](Bytes& b) { put_u16(b, directory_entry(b, "caf\xE9.txt") + 28, 0xFFFF); }, "x.bin", damaged},
  };
  for (const auto& c : cases) {
    Bytes archive = c.archive;
    c.change(archive);
    EXPECT_EQ(read_text(archive, c.asked), c.expected) << c.what;
  }

  // Cut anywhere, the archive gives a message or a member, never a fault.
  for (std::size_t length = 0; length < deflated.size(); length += 97) {
    const Bytes cut(deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = read_text(cut, "mixed.bin");
    EXPECT_TRUE(text.rfind("message: ", 0) == 0 || text == "missing") << length;
  }
}
