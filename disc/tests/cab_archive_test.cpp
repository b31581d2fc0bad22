#include <gtest/gtest.h>

#include "disc/src/lib/cab_archive.h"
#include "disc/tests/support/archive_builders.h"
#include "disc/tests/support/fixture_files.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using namespace archive_testing;

namespace {

// "name=bytes" per file, the message, or "not a cabinet".
std::vector<std::string> outcome(const Bytes& bytes) {
  const disc::CabResult result = disc::cab_read_files(bytes);
  if (std::holds_alternative<disc::NotCabinet>(result)) return {"not a cabinet"};
  if (auto* message = std::get_if<std::string>(&result)) return {"message: " + *message};
  std::vector<std::string> files;
  for (const auto& file : std::get<std::vector<disc::CabFile>>(result))
    files.push_back(file.name + "=" + std::string(file.data.begin(), file.data.end()));
  return files;
}

std::vector<std::string> message(const std::string& text) { return {"message: " + text}; }

// One folder holding the files one after the other.
CabSpec cabinet_of(const std::vector<std::pair<std::string, std::string>>& files, bool mszip) {
  CabSpec spec;
  std::string data;
  for (const auto& [name, contents] : files) {
    spec.files.push_back({name, static_cast<std::uint32_t>(contents.size()), static_cast<std::uint32_t>(data.size()), 0});
    data += contents;
  }
  spec.folders.push_back(cab_folder_of(bytes_of(data), mszip));
  return spec;
}

std::string repeated(std::string_view piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

}  // namespace

TEST(CabArchive, ReadsWhatGcabPacked) {
  ARCHIVE_FIXTURE_FOLDER(fixtures);
  const fs::path files = fixtures / "files";
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"text.txt", "text.txt"},   {"noise.bin", "noise.bin"},           {"mixed.bin", "mixed.bin"},
      {"empty.txt", "empty.txt"}, {"Nested.TXT", "maps/Deep/Nested.TXT"}, {"caf\xC3\xA9.txt", "latin1.txt"}};
  const struct {
    const char* cab;
    std::vector<std::pair<std::string, std::string>> members;
  } cases[] = {
      {"plain.cab", tree},
      {"mszip.cab", tree},
      {"nopath.cab", {{"Nested.TXT", "maps/Deep/Nested.TXT"}, {"text.txt", "text.txt"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& [name, source] : c.members) {
      const Bytes data = file_bytes(files / source);
      expected.push_back(name + "=" + std::string(data.begin(), data.end()));
    }
    const Bytes cabinet = file_bytes(fixtures / "cab" / c.cab);
    EXPECT_EQ(outcome(cabinet), expected) << c.cab;

    // Inside a program file: 1,000 bytes in front, more behind.
    Bytes carried(1000, 'M');
    append(carried, cabinet);
    append(carried, bytes_of("MSCF trailing bytes"));
    EXPECT_EQ(outcome(carried), expected) << c.cab << " inside other bytes";
  }
}

TEST(CabArchive, BytesWithoutAUsableHeaderAreNoCabinet) {
  const Bytes sound = build_cabinet(cabinet_of({{"a.txt", "alpha"}}, false));
  Bytes version_2 = sound;
  version_2[24] = 2;
  Bytes too_long = sound;
  put_u32(too_long, 8, static_cast<std::uint32_t>(sound.size() + 1));
  const Bytes header_cut(sound.begin(), sound.begin() + 25);
  for (const Bytes& bytes : {Bytes{}, bytes_of("MSC"), bytes_of("no signature anywhere here"), version_2, too_long,
                             header_cut})
    EXPECT_EQ(outcome(bytes), std::vector<std::string>{"not a cabinet"});
  EXPECT_EQ(outcome(sound), std::vector<std::string>{"a.txt=alpha"});
}

TEST(CabArchive, CabinetsOfEveryShape) {
  const std::string first = repeated("first block: 0123456789 ", 32768);
  const std::string second = repeated("second block. ", 20000);

  // An MSZIP folder whose second block copies 100 bytes from the end of the
  // first: one fixed-code back-reference of length 100 at distance 100.
  CabSpec reaching;
  {
    CabFolderSpec folder;
    folder.method = 1;
    BitWriter w1;
    stored_block(w1, true, bytes_of(first));
    folder.blocks.push_back({Bytes{'C', 'K'}, 32768});
    append(folder.blocks.back().stored, w1.finish());
    BitWriter w2;
    block_header(w2, true, 1);
    put(w2, fixed_literal(279));  // lengths 99-114
    w2.bits(1, 4);                // 100
    put(w2, fixed_distance(13));  // distances 97-128
    w2.bits(3, 5);                // 100
    put(w2, fixed_literal(256));
    folder.blocks.push_back({Bytes{'C', 'K'}, 100});
    append(folder.blocks.back().stored, w2.finish());
    reaching.folders.push_back(folder);
    reaching.files.push_back({"back.txt", 32868, 0, 0});
  }

  // 64 folders, each with a file of its own.
  CabSpec many_folders;
  for (int i = 0; i < 64; ++i) {
    const std::string data = "folder " + std::to_string(i);
    many_folders.folders.push_back(cab_folder_of(bytes_of(data), i % 2 == 1));
    many_folders.files.push_back({"f" + std::to_string(i), static_cast<std::uint32_t>(data.size()), 0,
                                  static_cast<std::uint16_t>(i)});
  }
  std::vector<std::string> many_expected;
  for (int i = 0; i < 64; ++i) many_expected.push_back("f" + std::to_string(i) + "=folder " + std::to_string(i));

  CabSpec reserved = cabinet_of({{"one", "first file"}, {"two", second}}, true);
  reserved.reserve = true;
  reserved.header_reserve = 20;
  reserved.folder_reserve = 3;
  reserved.data_reserve = 5;

  CabSpec lzx_empty;  // an LZX folder without blocks is never decoded
  lzx_empty.folders.push_back({3, {}});
  lzx_empty.files.push_back({"nothing", 0, 0, 0});

  CabSpec two_folders;  // files in both; a file listed before the folder's first
  two_folders.folders.push_back(cab_folder_of(bytes_of("0123456789"), false));
  two_folders.folders.push_back(cab_folder_of(bytes_of(second), true));
  two_folders.files = {{"b", 5, 100, 1}, {"a", 4, 3, 0}, {"whole", 10, 0, 0}};

  const struct {
    const char* what;
    CabSpec spec;
    std::vector<std::string> expected;
  } cases[] = {
      {"MSZIP blocks reaching back into the block before", reaching, {"back.txt=" + first + first.substr(first.size() - 100)}},
      {"64 folders", many_folders, many_expected},
      {"reserve fields", reserved, {"one=first file", "two=" + second}},
      {"a stored path", cabinet_of({{"DATA\\SOUND\\X.WAV", "wave"}, {"a/b/c.txt", "c"}}, false),
       {"X.WAV=wave", "c.txt=c"}},
      {"a name of 255 bytes", cabinet_of({{std::string(255, 'n'), "long"}}, false), {std::string(255, 'n') + "=long"}},
      {"no files", CabSpec{{cab_folder_of(bytes_of("unused"), true)}, {}}, {}},
      {"an LZX folder without blocks", lzx_empty, {"nothing="}},
      {"files spread over folders", two_folders, {"b=" + second.substr(100, 5), "a=3456", "whole=0123456789"}},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(build_cabinet(c.spec)), c.expected) << c.what;
}

// One fault at a time, each with its message.
TEST(CabArchive, FaultsGiveTheirMessages) {
  const std::string damaged = "the cabinet is cut short or damaged";
  const auto base = [] { return cabinet_of({{"a.txt", "alpha"}, {"b.txt", repeated("beta ", 40000)}}, true); };
  const auto with = [&](auto change) {
    CabSpec spec = base();
    change(spec);
    return build_cabinet(spec);
  };
  const auto patched = [&](auto change) {
    Bytes bytes = build_cabinet(base());
    change(bytes);
    return bytes;
  };
  // Where the first data block's header starts in `base()`.
  const Bytes plain = build_cabinet(base());
  const std::size_t first_block = plain[36] | plain[37] << 8 | plain[38] << 16;

  CabSpec many_folders;
  for (int i = 0; i < 65; ++i) many_folders.folders.push_back({0, {}});
  CabSpec many_files;
  many_files.folders.push_back(cab_folder_of(bytes_of("x"), false));
  for (int i = 0; i < 4097; ++i) many_files.files.push_back({"f", 1, 0, 0});
  CabSpec zeros;  // 2,049 MSZIP blocks of 32,768 zeros: 64 MiB and one block
  {
    const Bytes block_data(32768, 0);
    CabBlock block{Bytes{'C', 'K'}, 32768};
    append(block.stored, zlib_deflate(block_data, 9, Z_DEFAULT_STRATEGY));
    zeros.folders.push_back({1, std::vector<CabBlock>(2049, block)});
  }
  CabSpec zeros_fit = zeros;  // exactly 64 MiB over two folders
  zeros_fit.folders[0].blocks.resize(1024);
  zeros_fit.folders.push_back(zeros_fit.folders[0]);
  zeros_fit.files.push_back({"last", 1, 32768 * 1024 - 1, 1});

  const struct {
    const char* what;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"the next-cabinet flag", with([](CabSpec& s) { s.flags = 0x2; }), "the cabinet is one of a set"},
      {"the previous-cabinet flag", with([](CabSpec& s) { s.flags = 0x1; }), "the cabinet is one of a set"},
      {"65 folders", build_cabinet(many_folders), "the cabinet lists too much"},
      {"4,097 files", build_cabinet(many_files), "the cabinet lists too much"},
      {"a block of 32,769 bytes", with([](CabSpec& s) { s.folders[0].blocks[0].uncompressed = 32769; }),
       "the cabinet unpacks to too much"},
      {"more than 64 MiB in all", build_cabinet(zeros), "the cabinet unpacks to too much"},
      {"an MSZIP block beginning CJ", with([](CabSpec& s) { s.folders[0].blocks[1].stored[1] = 0x4A; }),
       "an MSZIP block has no CK"},
      {"an MSZIP block of one byte", with([](CabSpec& s) { s.folders[0].blocks[1].stored = {'C'}; }),
       "an MSZIP block has no CK"},
      {"an LZX folder with blocks", with([](CabSpec& s) { s.folders[0].method = 3; }),
       "the cabinet is packed in a way this can't read (only MSZIP)"},
      {"a Quantum folder", with([](CabSpec& s) { s.folders[0].method = 0x1202; }),
       "the cabinet is packed in a way this can't read (only MSZIP)"},
      {"a damaged MSZIP block", with([](CabSpec& s) { s.folders[0].blocks[0].stored[2] = 0x07; }),
       "the cabinet is damaged: bad deflate block"},
      {"an MSZIP block that unpacks short", with([](CabSpec& s) { s.folders[0].blocks[1].uncompressed += 1; }),
       damaged},
      {"an MSZIP block that unpacks long", with([](CabSpec& s) { s.folders[0].blocks[1].uncompressed -= 1; }),
       "the cabinet is damaged: deflate data is longer than it says"},
      {"a stored block whose sizes differ",
       build_cabinet([] {
         CabSpec s = cabinet_of({{"a", "abc"}}, false);
         s.folders[0].blocks[0].uncompressed = 2;
         return s;
       }()),
       damaged},
      {"cbCabinet below 32", patched([](Bytes& b) { put_u32(b, 8, 31); }), damaged},
      {"reserve fields with cbCabinet below 40",
       patched([](Bytes& b) {
         b[30] |= 0x4;
         put_u32(b, 8, 39);
       }),
       damaged},
      {"a folder entry past cbCabinet",
       [] {
         Bytes b = build_cabinet(CabSpec{{CabFolderSpec{}}, {}});
         put_u16(b, 26, 2);
         return b;
       }(),
       damaged},
      {"a data block past cbCabinet", patched([&](Bytes& b) { put_u32(b, 8, static_cast<std::uint32_t>(first_block + 7)); }),
       damaged},
      {"block data past cbCabinet", patched([&](Bytes& b) { put_u32(b, 8, static_cast<std::uint32_t>(first_block + 20)); }),
       damaged},
      {"the first block far away", patched([](Bytes& b) { put_u32(b, 36, 0xFFFFFFF0); }), damaged},
      {"a file in folder 0xFFFD", with([](CabSpec& s) { s.files[1].folder = 0xFFFD; }), damaged},
      {"a file past its folder's data", with([](CabSpec& s) { s.files[1].size += 1; }), damaged},
      {"a file offset near 4 GiB", with([](CabSpec& s) { s.files[0].offset = 0xFFFFFFFF; }), damaged},
      {"a name of 256 bytes", with([](CabSpec& s) { s.files[0].name = std::string(256, 'n'); }), damaged},
      {"file records past cbCabinet", patched([](Bytes& b) { put_u32(b, 16, static_cast<std::uint32_t>(b.size() - 10)); }),
       damaged},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes), message(c.expected)) << c.what;

  std::vector<std::string> fit = outcome(build_cabinet(zeros_fit));
  EXPECT_EQ(fit, std::vector<std::string>{std::string("last=") + '\0'}) << "exactly 64 MiB";
}

TEST(CabArchive, ALaterCleanCabinetWinsAndOtherwiseTheFirstFailureIsTold) {
  CabSpec set = cabinet_of({{"a", "in a set"}}, false);
  set.flags = 0x2;
  CabSpec lzx = cabinet_of({{"a", "lzx"}}, false);
  lzx.folders[0].method = 3;
  const Bytes good = build_cabinet(cabinet_of({{"good", "read"}}, true));

  Bytes failed_then_good = build_cabinet(set);
  append(failed_then_good, good);
  EXPECT_EQ(outcome(failed_then_good), std::vector<std::string>{"good=read"});

  Bytes two_failures = build_cabinet(set);
  append(two_failures, build_cabinet(lzx));
  EXPECT_EQ(outcome(two_failures), message("the cabinet is one of a set"));
}

#ifndef _WIN32
// The test-side builder's cabinets read the same through cabextract (a
// program of the build machine: the native suite runs this check).
TEST(CabArchive, BuilderCabinetsAreReadByCabextract) {
#if defined(CABEXTRACT_MISSING)
  FAIL() << CABEXTRACT_MISSING;
#else
  test_support::TempFolder folder("cab-builder");
  const std::string second = repeated("second folder text ", 70000);
  CabSpec spec;
  spec.folders.push_back(cab_folder_of(bytes_of("stored folder"), false));
  spec.folders.push_back(cab_folder_of(bytes_of(second), true));
  spec.files = {{"sub\\inner.txt", 6, 7, 0}, {"big.txt", static_cast<std::uint32_t>(second.size()), 0, 1}};
  spec.reserve = true;
  spec.header_reserve = 8;
  spec.folder_reserve = 2;
  spec.data_reserve = 4;
  write_bytes(folder.path() / "built.cab", build_cabinet(spec));
  const auto run = test_support::run_child(CABEXTRACT_PROGRAM, {"-q", "-d", "out", "built.cab"}, folder.path(), {});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test_support::read_file(folder.path() / "out/sub/inner.txt"), "folder");
  EXPECT_EQ(test_support::read_file(folder.path() / "out/big.txt"), second);
#endif
}
#endif
