#include <gtest/gtest.h>

#include <random>

#include "disc/src/lib/archive_text.h"
#include "disc/src/lib/installshield.h"
#include "disc/tests/support/archive_builders.h"

using namespace archive_testing;

namespace {

std::string header_message(const Bytes& header) {
  auto read = disc::setup_read_header(header);
  if (auto* message = std::get_if<std::string>(&read)) return *message;
  return "read " + std::to_string(std::get<std::vector<disc::SetupFileEntry>>(read).size()) + " entries";
}

std::vector<disc::SetupFileEntry> entries_of(const Bytes& header) {
  auto read = disc::setup_read_header(header);
  if (auto* message = std::get_if<std::string>(&read)) {
    ADD_FAILURE() << *message;
    return {};
  }
  return std::get<std::vector<disc::SetupFileEntry>>(read);
}

// The extracted bytes as text, or the message.
std::string extracted(const disc::SetupFileEntry& entry, const Bytes& volume) {
  auto out = disc::setup_extract_file(entry, volume);
  if (auto* message = std::get_if<std::string>(&out)) return "message: " + *message;
  const Bytes& bytes = std::get<Bytes>(out);
  return std::string(bytes.begin(), bytes.end());
}

Bytes noise(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);
  return data;
}

SetupSpec one_record(SetupRecordSpec record) {
  SetupSpec spec;
  spec.records.push_back(std::move(record));
  return spec;
}

}  // namespace

// A setup of several files over two volumes, stored and in deflate chunks,
// with records the table skips: the list and every file come back whole.
TEST(InstallShield, ReadsTheTableAndExtractsEveryFile) {
  const Bytes game = noise(300000, 1);
  const Bytes sound = noise(5000, 2);
  const Bytes readme = bytes_of("Read me first.\r\n");
  SetupVolume one, two;
  SetupSpec spec;
  spec.directory_count = 3;
  SetupRecordSpec game_record{.name = "Zyra2.exe", .directory = 0, .volume = 1};
  one.add_compressed(game_record, game, 16384);  // many chunks
  SetupRecordSpec sound_record{.name = "mss32.dll", .directory = 2, .volume = 2};
  two.add_compressed(sound_record, sound);
  SetupRecordSpec readme_record{.name = "r\xE9" "adme.txt", .directory = 1, .volume = 1};
  one.add_stored(readme_record, readme);
  SetupRecordSpec empty_record{.name = "empty.cfg", .volume = 2};
  two.add_compressed(empty_record, {});
  SetupRecordSpec invalid{.name = "..", .flags = disc::SETUP_FILE_INVALID, .directory = 999};
  SetupRecordSpec nameless{.name = "", .no_name = true, .directory = 999};
  spec.records = {game_record, invalid, sound_record, nameless, readme_record, empty_record};

  const auto entries = entries_of(build_setup_header(spec));
  ASSERT_EQ(entries.size(), 4u);
  const struct {
    std::string name;
    const SetupRecordSpec& record;
    const Bytes& volume;
    const Bytes& data;
  } expected[] = {
      {"Zyra2.exe", game_record, one.bytes(), game},
      {"mss32.dll", sound_record, two.bytes(), sound},
      {"r\xC3\xA9" "adme.txt", readme_record, one.bytes(), readme},
      {"empty.cfg", empty_record, two.bytes(), {}},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const auto& x = expected[i];
    EXPECT_EQ(e.name, x.name);
    EXPECT_EQ(e.expanded_size, x.record.expanded_size) << x.name;
    EXPECT_EQ(e.compressed_size, x.record.compressed_size) << x.name;
    EXPECT_EQ(e.data_offset, x.record.data_offset) << x.name;
    EXPECT_EQ(e.volume, x.record.volume) << x.name;
    EXPECT_EQ(e.flags, x.record.flags) << x.name;
    EXPECT_EQ(extracted(e, x.volume), std::string(x.data.begin(), x.data.end())) << x.name;
  }
  EXPECT_TRUE(disc::names_equal_ignoring_ascii_case(entries[0].name, "ZYRA2.EXE"));
}

TEST(InstallShield, HeaderFaultsGiveTheirMessages) {
  const auto patched = [](SetupSpec spec, auto change) {
    Bytes b = build_setup_header(spec);
    change(b);
    return b;
  };
  const auto named = [](std::string name) { return build_setup_header(one_record({.name = std::move(name)})); };
  const SetupSpec sound = one_record({.name = "file.bin"});
  SetupSpec no_files;
  const auto with_version = [&](std::uint32_t word) {
    SetupSpec s = sound;
    s.version = word;
    return build_setup_header(s);
  };
  const std::size_t record = 0x200 + 0x50 + 0x30;

  const struct {
    const char* what;
    Bytes header;
    std::string expected;
  } cases[] = {
      {"3 bytes", bytes_of("ISc"), "the setup's tables are cut short"},
      {"4 bytes of something else", bytes_of("MZ\x90\x01"), "not an InstallShield setup"},
      {"the signature alone", bytes_of("ISc("), "the setup's tables are cut short"},
      {"7 bytes", bytes_of(std::string_view("ISc(\x00\x60\x00", 7)), "the setup's tables are cut short"},
      {"version 5", with_version(0x05000100), "InstallShield version 0x5000100 isn't known"},
      {"version bits 0x7000", with_version(0x7000), "InstallShield version 0x7000 isn't known"},
      {"version 0", with_version(0), "InstallShield version 0x0 isn't known"},
      {"any version whose bits 12 to 15 hold 6", with_version(0xFFFF6FFF), "read 1 entries"},
      {"15 bytes", patched(sound, [](Bytes& b) { b.resize(15); }), "the setup's tables are cut short"},
      {"the descriptor's last word past the end",
       patched(no_files, [](Bytes& b) { b.resize(0x200 + 47); }), "the setup's tables are cut short"},
      {"a descriptor near 4 GiB", patched(sound, [](Bytes& b) { put_u32(b, 12, 0xFFFFFFF0); }),
       "the setup's tables are cut short"},
      {"no files", build_setup_header(no_files), "read 0 entries"},
      {"65,537 folders", patched(sound, [](Bytes& b) { put_u32(b, 0x200 + 28, 65537); }),
       "the setup's tables are too big"},
      {"65,537 files", patched(sound, [](Bytes& b) { put_u32(b, 0x200 + 40, 65537); }),
       "the setup's tables are too big"},
      {"65,536 files, most past the end", patched(sound, [](Bytes& b) { put_u32(b, 0x200 + 40, 65536); }),
       "a file entry is outside the setup's tables"},
      {"a record cut short", patched(no_files, [](Bytes& b) {
         put_u32(b, 0x200 + 40, 1);
         b.resize(record + 86);
       }),
       "a file entry is outside the setup's tables"},
      {"a record table near 4 GiB", patched(sound, [](Bytes& b) { put_u32(b, 0x200 + 44, 0xFFFFFFF0); }),
       "a file entry is outside the setup's tables"},
      {"a folder index equal to the count", build_setup_header(one_record({.name = "f", .directory = 1})),
       "a file entry's folder isn't there"},
      {"a name offset past the end", patched(sound, [&](Bytes& b) { put_u32(b, record + 58, 0x10000); }),
       "a name is outside the setup's tables"},
      {"a name running to the end", patched(sound, [](Bytes& b) { b.pop_back(); }), "a name in the setup has no end"},
      {"a name of 260 bytes without NUL", named(std::string(260, 'n')), "a name in the setup has no end"},
      {"a name of 259 bytes", named(std::string(259, 'n')), "read 1 entries"},
      {"the name ..", named(".."), "the setup has a name that isn't safe: .."},
      {"a slash", named("data/x.bin"), "the setup has a name that isn't safe: data/x.bin"},
      {"a backslash", named("x\\"), "the setup has a name that isn't safe: x\\"},
      {"a colon", named("C:x"), "the setup has a name that isn't safe: C:x"},
      {"the empty name", named(""), "the setup has a name that isn't safe: "},
      {"the name .", named("."), "read 1 entries"},
      {"a skipped record's damage is not looked at",
       build_setup_header(one_record({.name = "a/..", .flags = disc::SETUP_FILE_INVALID, .directory = 70})),
       "read 0 entries"},
      {"a nameless record's damage is not looked at",
       build_setup_header(one_record({.name = "", .no_name = true, .directory = 70})), "read 0 entries"},
  };
  for (const auto& c : cases) EXPECT_EQ(header_message(c.header), c.expected) << c.what;
}

TEST(InstallShield, ExtractionFaultsGiveTheirMessages) {
  SetupVolume volume;
  SetupRecordSpec packed{.name = "pak.bin"};
  const Bytes data = noise(3000, 3);
  volume.add_compressed(packed, data, 1000);  // three chunks
  SetupRecordSpec plain{.name = "plain.txt"};
  volume.add_stored(plain, bytes_of("plain text"));
  const Bytes& bytes = volume.bytes();
  const auto entry = [](const SetupRecordSpec& r) {
    return disc::SetupFileEntry{r.name, r.expanded_size, r.compressed_size, r.data_offset, r.volume, r.flags};
  };
  const auto changed = [&](const SetupRecordSpec& r, auto change) {
    disc::SetupFileEntry e = entry(r);
    change(e);
    return e;
  };

  // The second chunk again, but made to copy from the first chunk's output.
  Bytes reaching = bytes;
  SetupRecordSpec reaching_record = packed;
  {
    BitWriter w;
    block_header(w, true, 1);
    put(w, fixed_literal(257));
    put(w, fixed_distance(0));
    put(w, fixed_literal(256));
    const Bytes chunk = w.finish();
    reaching_record.data_offset = reaching.size();
    const Bytes first = zlib_deflate(bytes_of("abc"), 6, Z_DEFAULT_STRATEGY);
    for (const Bytes* c : std::initializer_list<const Bytes*>{&first, &chunk}) {
      Bytes length(2);
      put_u16(length, 0, static_cast<std::uint16_t>(c->size()));
      append(reaching, length);
      append(reaching, *c);
    }
    reaching_record.compressed_size = reaching.size() - reaching_record.data_offset;
    reaching_record.expanded_size = 6;
  }
  // 64 MiB of zeros in chunks, and one byte more.
  SetupVolume big_volume;
  SetupRecordSpec big{.name = "big.bin"};
  big_volume.add_compressed(big, Bytes(67108864, 0), 1 << 20);
  ASSERT_EQ(extracted(entry(big), big_volume.bytes()).size(), 67108864u);

  const struct {
    const char* what;
    disc::SetupFileEntry entry;
    const Bytes& volume;
    std::string expected;
  } cases[] = {
      {"split", changed(packed, [](auto& e) { e.flags |= disc::SETUP_FILE_SPLIT; }), bytes,
       "pak.bin in the setup is split or obfuscated"},
      {"obfuscated", changed(plain, [](auto& e) { e.flags |= disc::SETUP_FILE_OBFUSCATED; }), bytes,
       "plain.txt in the setup is split or obfuscated"},
      {"64 MiB and a byte", changed(big, [](auto& e) { e.expanded_size += 1; }), big_volume.bytes(),
       "big.bin in the setup is too big"},
      {"in no volume", changed(plain, [](auto& e) { e.data_offset = 0; }), bytes,
       "plain.txt in the setup isn't inside a cabinet"},
      {"a missing volume", entry(plain), Bytes{}, "plain.txt in the setup is outside its cabinet: it's cut short or damaged"},
      {"stored data one byte past the volume", changed(plain, [](auto& e) { e.expanded_size += 1; }), bytes,
       "plain.txt in the setup is outside its cabinet: it's cut short or damaged"},
      {"an offset that overflows", changed(plain, [](auto& e) { e.data_offset = ~std::uint64_t(0) - 3; }), bytes,
       "plain.txt in the setup is outside its cabinet: it's cut short or damaged"},
      {"a compressed size that overflows",
       changed(packed, [](auto& e) { e.compressed_size = ~std::uint64_t(0); }), bytes,
       "pak.bin in the setup is outside its cabinet: it's cut short or damaged"},
      {"nothing stored, five bytes expected",
       changed(packed, [](auto& e) {
         e.compressed_size = 0;
         e.expanded_size = 5;
       }),
       bytes, "pak.bin in the setup has the wrong size"},
      {"one byte short of the chunks", changed(packed, [](auto& e) { e.expanded_size += 1; }), bytes,
       "pak.bin in the setup has the wrong size"},
      {"one byte of a chunk header left", changed(packed, [](auto& e) { e.compressed_size += 1; }), bytes,
       "pak.bin in the setup has half a chunk"},
      {"a chunk one byte past the stored size", changed(packed, [](auto& e) { e.compressed_size -= 1; }), bytes,
       "pak.bin in the setup has a chunk past its end"},
      {"chunks decoding to more than expected", changed(packed, [](auto& e) { e.expanded_size -= 1; }), bytes,
       "pak.bin in the setup is damaged: deflate data is longer than it says"},
      {"a chunk reaching into the chunk before", entry(reaching_record), reaching,
       "pak.bin in the setup is damaged: deflate distance too far"},
  };
  for (const auto& c : cases) EXPECT_EQ(extracted(c.entry, c.volume), "message: " + c.expected) << c.what;

  // Sizes that fit.
  EXPECT_EQ(extracted(changed(packed, [](auto& e) { e.compressed_size = e.expanded_size = 0; }), bytes), "");
  EXPECT_EQ(extracted(entry(plain), bytes), "plain text");
  EXPECT_EQ(extracted(entry(packed), bytes), std::string(data.begin(), data.end()));
}

TEST(InstallShield, NamesCompareIgnoringAsciiCaseOnly) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"DATA1.HDR", "data1.hdr", true}, {"Mss32.DLL", "mSS32.dll", true}, {"a", "ab", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: no folding past ASCII
      {"[", "{", false},                // 0x5B and 0x7B differ by 0x20 but are not letters
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(disc::names_equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " " << c.b;
  EXPECT_EQ(disc::latin1_to_string("caf\xE9 \xFF"), "caf\xC3\xA9 \xC3\xBF");
}
