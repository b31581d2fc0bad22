// The engine's zip reader over archives the tests make: the directory walk,
// stored and deflated members, positions, seeks, CRC verdicts, refused
// archives, and the memory each handle and member holds.
#include "../doubles/neighbours.h"
#include "engine/zip/zip_reader.h"
#include "shared/crt/stdio.h"
#include "zip_builder.h"

namespace engine::testing {
namespace {

class ZipReader : public EngineNeighbours {
 protected:
  Ptr open(const std::string& archive, const std::string& name = "game.pk3") {
    services.files[name] = archive;
    return invoke(zip_open_archive, text(name));
  }
  Ptr open(const ZipSpec& spec) { return open(build_zip(spec)); }

  // The current entry's name (through an 80-byte buffer, as the file system reads it).
  std::string entry_name(Ptr handle) {
    const Ptr name = scratch(80);
    EXPECT_EQ(invoke(zip_get_entry_info, handle, Ptr(0), name, 80u, Ptr(0), 0u, Ptr(0), 0u), 0);
    return text_at(name);
  }

  // Reads the open member in pieces of `chunk` bytes until a read gives 0.
  std::string read_rest(Ptr handle, u32 chunk = 4096) {
    std::string out;
    const Ptr buffer = scratch(chunk);
    for (;;) {
      const i32 got = invoke(zip_read_member, handle, buffer, chunk);
      EXPECT_GE(got, 0);
      if (got <= 0) return out;
      out += bytes_at(buffer, u32(got));
    }
  }

  // Opens the entry called `name` by walking the directory.
  void find(Ptr handle, const std::string& name) {
    ASSERT_EQ(invoke(zip_first_entry, handle), 0);
    while (entry_name(handle) != name) ASSERT_EQ(invoke(zip_next_entry, handle), 0) << name;
  }

  void expect_nothing_held() {
    EXPECT_TRUE(live_blocks.empty()) << live_blocks.size() << " tagged blocks still held";
    EXPECT_TRUE(bad_releases.empty());
    EXPECT_EQ(services.open_count(), 0u);
  }
};

ZipSpec three_members() {
  return {.members = {{.name = "maps/one.bsp", .data = pattern(5000), .method = 8},
                      {.name = "readme.txt", .data = "stored text", .method = 0},
                      {.name = "scripts/empty.cfg", .data = "", .method = 8}},
          .comment = "archive comment"};
}

TEST_F(ZipReader, EveryEntryIsInTheDispatchMap) {
  for (Address entry : {0x453440u, 0x453480u, 0x453610u, 0x453640u, 0x453670u, 0x4537a0u, 0x4537e0u, 0x453800u,
                        0x453840u, 0x453b90u, 0x453be0u, 0x453c30u, 0x453c46u, 0x453cb0u, 0x453df0u, 0x453ff0u,
                        0x454010u, 0x454210u, 0x454230u, 0x4542d0u, 0x456e30u, 0x456e50u, 0x4568f0u, 0x456a00u,
                        0x4568a0u, 0x454360u})
    EXPECT_NE(cpu::build_dispatch_map(engine::dispatch_table()).find(entry), nullptr) << std::hex << entry;
}

TEST_F(ZipReader, FieldsAreReadLittleEndianAndWhole) {
  services.files["fields"] = std::string("\x34\x12\x78\x56\x34\x12\xff", 7);
  const Ptr stream = invoke(crt_fopen, text("fields"), text("rb"));
  const Ptr word = scratch(4);
  EXPECT_EQ(invoke(zip_read_u16, stream, word), 0);
  EXPECT_EQ(m.u32(word), 0x1234u);
  EXPECT_EQ(invoke(zip_read_u32, stream, word), 0);
  EXPECT_EQ(m.u32(word), 0x12345678u);
  EXPECT_EQ(invoke(zip_read_u32, stream, word), kZipStreamError) << "one byte left";
  EXPECT_EQ(invoke(zip_read_u16, stream, word), kZipStreamError);
  invoke(crt_fclose, stream);
}

TEST_F(ZipReader, TheDecoderEntries) {
  const Ptr digits = bytes("123456789");
  EXPECT_EQ(invoke(zlib_crc32, 0u, digits, 9u), 0xcbf43926u);
  EXPECT_EQ(invoke(zlib_crc32, invoke(zlib_crc32, 0u, digits, 4u), digits + 4, 5u), 0xcbf43926u);
  EXPECT_EQ(invoke(zlib_crc32, 0x1234u, Ptr(0), 9u), 0u);

  const Ptr block = invoke(zlib_zcalloc, Ptr(0), 3u, 5u);
  EXPECT_EQ(live_blocks.at(block), 15u) << "tagged, tag 1";
  invoke(zlib_zcfree, Ptr(0), block);
  EXPECT_TRUE(live_blocks.empty());

  // What the decoder entries refuse.
  const Ptr stream = scratch(ZStream::size), version = text("1.1.3");
  std::memset(m.ptr(stream), 0, ZStream::size);
  EXPECT_EQ(invoke(zlib_inflate_init2, stream, -15, text("2.0"), 56), kZVersionError);
  EXPECT_EQ(invoke(zlib_inflate_init2, stream, -15, version, 60), kZVersionError);
  EXPECT_EQ(invoke(zlib_inflate_init2, stream, 99, version, 56), kZStreamError) << "no such window";
  EXPECT_TRUE(live_blocks.empty());
  EXPECT_EQ(invoke(zlib_inflate, stream, kZSyncFlush), kZStreamError) << "never started";
  EXPECT_EQ(invoke(zlib_inflate_end, stream), kZStreamError);

  // A stream started and ended with nothing decoded.
  ASSERT_EQ(invoke(zlib_inflate_init2, stream, -15, version, 56), kZOk);
  EXPECT_EQ(get(m, stream, ZStream::zalloc), 0x456e30u) << "the engine's hooks";
  EXPECT_EQ(get(m, stream, ZStream::zfree), 0x456e50u);
  EXPECT_FALSE(live_blocks.empty());
  m.set_u32(get(m, stream, ZStream::state), 0);  // a damaged state is refused
  EXPECT_EQ(invoke(zlib_inflate, stream, kZSyncFlush), kZStreamError);
  EXPECT_TRUE(bad_releases.empty());
}

TEST_F(ZipReader, ADecoderStreamAcrossTheTopOfTheSpace) {
  // Input and output blocks that run past 4 GiB go on at address 0.
  const std::string data = pattern(3000);
  const std::string packed = deflate_raw(data);
  const Ptr in = Ptr(0 - 100), out = Ptr(0 - 1000);
  for (u32 i = 0; i < packed.size(); ++i) m.set_u8(in + i, u8(packed[i]));
  const Ptr stream = scratch(ZStream::size);
  std::memset(m.ptr(stream), 0, ZStream::size);
  ASSERT_EQ(invoke(zlib_inflate_init2, stream, -15, text("1.1.3"), 56), kZOk);
  set(m, stream, ZStream::next_in, in);
  set(m, stream, ZStream::avail_in, u32(packed.size()));
  set(m, stream, ZStream::next_out, out);
  set(m, stream, ZStream::avail_out, 5000u);
  EXPECT_EQ(invoke(zlib_inflate, stream, kZSyncFlush), kZStreamEnd);
  EXPECT_EQ(get(m, stream, ZStream::total_out), 3000u);
  EXPECT_EQ(get(m, stream, ZStream::next_out), out + 3000);
  std::string got;
  for (u32 i = 0; i < 3000; ++i) got.push_back(char(m.u8(out + i)));
  EXPECT_EQ(got, data);
  EXPECT_EQ(invoke(zlib_crc32, 0u, out, 3000u), u32(crc32(0, reinterpret_cast<const Bytef*>(data.data()), 3000)));
  EXPECT_EQ(invoke(zlib_inflate_end, stream), kZOk);
  EXPECT_TRUE(live_blocks.empty());
}

TEST_F(ZipReader, ListsAndReadsEveryMember) {
  const ZipSpec spec = three_members();
  const Ptr handle = open(spec);
  ASSERT_NE(handle, 0u);
  const Ptr global = scratch(8);
  EXPECT_EQ(invoke(zip_get_global_info, handle, global), 0);
  EXPECT_EQ(m.u32(global), 3u);
  EXPECT_EQ(m.u32(global + 4), 15u);

  ASSERT_EQ(invoke(zip_first_entry, handle), 0);
  for (std::size_t i = 0; i < spec.members.size(); ++i) {
    const ZipMemberSpec& member = spec.members[i];
    EXPECT_EQ(entry_name(handle), member.name);
    const Ptr info = scratch(ZipEntryInfo::size);
    EXPECT_EQ(invoke(zip_get_entry_info, handle, info, Ptr(0), 0u, Ptr(0), 0u, Ptr(0), 0u), 0);
    EXPECT_EQ(get(m, info, ZipEntryInfo::method), member.method);
    EXPECT_EQ(get(m, info, ZipEntryInfo::uncompressed_size), member.data.size());
    EXPECT_EQ(get(m, info, ZipEntryInfo::name_length), member.name.size());
    EXPECT_EQ(invoke(zip_open_member, handle), 0);
    EXPECT_EQ(invoke(zip_member_is_open, handle), 1);
    EXPECT_EQ(read_rest(handle, 777), member.data) << member.name;
    EXPECT_EQ(invoke(zip_close_member, handle), 0);
    EXPECT_EQ(invoke(zip_member_is_open, handle), 0);
    const i32 next = invoke(zip_next_entry, handle);
    EXPECT_EQ(next, i + 1 < spec.members.size() ? 0 : kZipEndOfList);
  }
  EXPECT_EQ(entry_name(handle), "scripts/empty.cfg") << "the last entry stays current";
  EXPECT_EQ(invoke(zip_open_member, handle), 0);
  EXPECT_EQ(invoke(zip_close_archive, handle), 0);
  expect_nothing_held();
}

TEST_F(ZipReader, BytesInFrontShiftEverySeek) {
  for (std::size_t prefix : {1u, 4u, 1027u, 70000u}) {
    SCOPED_TRACE(prefix);
    ZipSpec spec = three_members();
    spec.prefix = pattern(u32(prefix));
    const Ptr handle = open(spec);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(get(m, handle, ZipArchiveRecord::bytes_before), prefix);
    find(handle, "maps/one.bsp");
    ASSERT_EQ(invoke(zip_open_member, handle), 0);
    EXPECT_EQ(read_rest(handle), spec.members[0].data);
    EXPECT_EQ(invoke(zip_close_archive, handle), 0);
  }
  expect_nothing_held();
}

TEST_F(ZipReader, RefusedArchivesLeaveNothingOpen) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  ZipSpec counts_differ = three_members();
  counts_differ.total_entries = 4;
  ZipSpec other_disk = three_members();
  other_disk.disk = 1;
  ZipSpec other_directory_disk = three_members();
  other_directory_disk.directory_disk = 2;
  std::string directory_past_end = build_zip(three_members());
  directory_past_end[directory_past_end.size() - 15 - 6] += 1;  // directory offset one further on
  const Case cases[] = {
      {"an empty archive with nothing in front", build_zip({})},
      {"no end record", pattern(3000)},
      {"entry counts differ", build_zip(counts_differ)},
      {"another disk", build_zip(other_disk)},
      {"the directory on another disk", build_zip(other_directory_disk)},
      {"the directory past the end record", directory_past_end},
      {"too short", "PK\x05\x06"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open(c.bytes), 0u) << c.what;
    expect_nothing_held();
  }
  EXPECT_EQ(invoke(zip_open_archive, text("missing.pk3")), 0u);
  EXPECT_NE(open(build_zip({.prefix = "x"})), 0u) << "an empty archive behind one byte opens";
}

TEST_F(ZipReader, TheEndRecordIsSoughtInTheLast65535Bytes) {
  for (u32 comment : {65513u, 65514u}) {
    ZipSpec spec = three_members();
    spec.comment = std::string(comment, 'c');
    const Ptr handle = open(spec);
    EXPECT_EQ(handle != 0, comment == 65513u) << comment;
    if (handle != 0) invoke(zip_close_archive, handle);
  }
}

TEST_F(ZipReader, TheSignatureNearestTheEndWins) {
  std::string file = pattern(3000);
  for (u32 at : {100u, 2500u, 2990u}) file.replace(at, 4, "PK\x05\x06");
  services.files["sig"] = file;
  const Ptr stream = invoke(crt_fopen, text("sig"), text("rb"));
  EXPECT_EQ(invoke(zip_find_end_record, stream), 2990u);
  file.replace(2990, 4, "....");
  file.replace(2500, 4, "....");
  services.files["sig2"] = file;
  const Ptr second = invoke(crt_fopen, text("sig2"), text("rb"));
  EXPECT_EQ(invoke(zip_find_end_record, second), 100u);
  invoke(crt_fclose, stream);
  invoke(crt_fclose, second);
  expect_nothing_held();
}

TEST_F(ZipReader, EntryCountsAreUnsigned) {
  const Ptr handle = open(build_zip({.prefix = "x", .entries_on_disk = 40000, .total_entries = 40000}));
  ASSERT_NE(handle, 0u);
  const Ptr global = scratch(8);
  invoke(zip_get_global_info, handle, global);
  EXPECT_EQ(m.u32(global), 40000u);
}

TEST_F(ZipReader, NamesExtrasAndCommentsIntoBuffersOfAnySize) {
  const Ptr handle = open({.members = {{.name = "abcdef", .data = "x", .extra = "EXTRA", .comment = "remark"}}});
  ASSERT_EQ(invoke(zip_first_entry, handle), 0);
  struct Case {
    u32 size;
    std::string name;  // the 8 bytes of the buffer after the call
  };
  const Case cases[] = {{6, "abcdef??"}, {7, std::string("abcdef\0?", 8)}, {4, "abcd????"}, {0, "????????"}};
  for (const Case& c : cases) {
    const Ptr name = bytes("????????");
    EXPECT_EQ(invoke(zip_get_entry_info, handle, Ptr(0), name, c.size, Ptr(0), 0u, Ptr(0), 0u), 0);
    EXPECT_EQ(bytes_at(name, 8), c.name) << c.size;
  }
  // Parts not wanted are skipped on the way to the ones that are.
  const Ptr extra = bytes("????????"), comment = bytes("????????");
  EXPECT_EQ(invoke(zip_get_entry_info, handle, Ptr(0), Ptr(0), 0u, extra, 3u, comment, 8u), 0);
  EXPECT_EQ(bytes_at(extra, 8), "EXT?????");
  EXPECT_EQ(bytes_at(comment, 8), std::string("remark\0?", 8));
  const Ptr comment_only = bytes("????????");
  EXPECT_EQ(invoke(zip_get_entry_info, handle, Ptr(0), Ptr(0), 0u, Ptr(0), 0u, comment_only, 6u), 0);
  EXPECT_EQ(bytes_at(comment_only, 8), "remark??");
}

TEST_F(ZipReader, DosDatesSplitIntoFields) {
  struct Case {
    u32 word;
    std::array<u32, 6> fields;  // seconds, minutes, hours, day, month from 0, year
  };
  const Case cases[] = {
      {0x00210000, {0, 0, 0, 1, 0, 1980}},
      {(u32(45) << 25 | 12u << 21 | 31u << 16) | (23u << 11 | 59u << 5 | 29u), {58, 59, 23, 31, 11, 2025}},
      {0xffffffff, {62, 63, 31, 31, 14, 2107}},
  };
  for (const Case& c : cases) {
    const Ptr fields = scratch(24);
    invoke(zip_dos_date_to_fields, c.word, fields);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(m.u32(fields + 4 * i), c.fields[i]) << std::hex << c.word << " field " << i;
  }
  const Ptr handle = open({.members = {{.name = "a", .data = "b", .dos_date = 0x00210000}}});
  invoke(zip_first_entry, handle);
  EXPECT_EQ(m.u32(handle + 40 + 76), 1980u);
  EXPECT_EQ(m.u32(handle + 40 + 68), 1u);
}

TEST_F(ZipReader, LocalHeadersMustAgreeWithTheDirectory) {
  struct Case {
    const char* what;
    ZipMemberSpec member;
    i32 open;
  };
  const Case cases[] = {
      {"sizes after the data, zeros in the local header",
       {.name = "a", .data = "payload", .flags = 8, .zero_local_sizes = true}, 0},
      {"zeros without the flag", {.name = "a", .data = "payload", .zero_local_sizes = true}, kZipBadArchive},
      {"another method in the local header", {.name = "a", .data = "payload", .method = 0, .local_method = 8},
       kZipBadArchive},
      {"a method the reader doesn't know", {.name = "a", .data = "payload", .method = 12}, kZipBadArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr handle = open({.members = {c.member}});
    ASSERT_EQ(invoke(zip_first_entry, handle), 0) << "listed";
    EXPECT_EQ(invoke(zip_open_member, handle), c.open);
    if (c.open == 0) EXPECT_EQ(read_rest(handle), "payload");
    invoke(zip_close_archive, handle);
    expect_nothing_held();
  }
}

TEST_F(ZipReader, StoredReadsStopAtTheMembersEnd) {
  const Ptr handle = open({.members = {{.name = "s", .data = "0123456789", .method = 0}}});
  invoke(zip_first_entry, handle);
  invoke(zip_open_member, handle);
  const Ptr buffer = bytes(std::string(32, '#'));
  EXPECT_EQ(invoke(zip_read_member, handle, buffer, 0u), 0);
  EXPECT_EQ(invoke(zip_member_position, handle), 0);
  EXPECT_EQ(invoke(zip_read_member, handle, buffer, 4u), 4);
  EXPECT_EQ(invoke(zip_read_member, handle, buffer + 4, 20u), 6);
  EXPECT_EQ(bytes_at(buffer, 12), "0123456789##");
  EXPECT_EQ(invoke(zip_read_member, handle, buffer, 20u), 0);
  EXPECT_EQ(invoke(zip_close_member, handle), 0);
  EXPECT_EQ(invoke(zip_read_member, handle, buffer, 20u), kZipBadHandle);
  EXPECT_EQ(invoke(zip_close_member, handle), kZipBadHandle);
}

TEST_F(ZipReader, SizesThatDisagreeWithTheData) {
  struct Case {
    const char* what;
    ZipMemberSpec member;
    std::vector<i32> reads;  // results of reads of 100 bytes
  };
  const Case cases[] = {
      {"deflated, no compressed bytes",
       {.name = "a", .data = "abc", .method = 8, .central_compressed_size = 0, .central_uncompressed_size = 3},
       {kZStreamError}},
      {"uncompressed size 0", {.name = "a", .data = "abc", .method = 8, .central_uncompressed_size = 0}, {0}},
      {"stored data shorter than its size",
       {.name = "a", .data = "abc", .method = 0, .central_compressed_size = 2, .central_uncompressed_size = 3},
       {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipMemberSpec member = c.member;
    member.flags = 8;
    member.zero_local_sizes = true;
    const Ptr handle = open({.members = {member}});
    ASSERT_EQ(invoke(zip_first_entry, handle), 0);
    ASSERT_EQ(invoke(zip_open_member, handle), 0);
    const Ptr buffer = scratch(100);
    for (i32 expected : c.reads) {
      const i32 got = invoke(zip_read_member, handle, buffer, 100u);
      if (expected < 0)
        EXPECT_LT(got, 0);
      else
        EXPECT_EQ(got, expected);
    }
    invoke(zip_close_archive, handle);
    expect_nothing_held();
  }
}

TEST_F(ZipReader, TheCrcIsJudgedOnlyAtTheEnd) {
  for (u16 method : {u16(0), u16(8)}) {
    SCOPED_TRACE(method);
    const std::string data = pattern(3000);
    const Ptr good = open(build_zip({.members = {{.name = "a", .data = data, .method = method}}}), "good.pk3");
    const Ptr bad = open(build_zip({.members = {{.name = "a", .data = data, .method = method, .central_crc = 0x12345678}}}),
                         "bad.pk3");
    for (Ptr handle : {good, bad}) {
      invoke(zip_first_entry, handle);
      invoke(zip_open_member, handle);
      EXPECT_EQ(read_rest(handle), data);
      EXPECT_EQ(invoke(zip_close_member, handle), handle == good ? 0 : kZipBadCrc);
      invoke(zip_open_member, handle);
      EXPECT_EQ(invoke(zip_read_member, handle, scratch(100), 100u), 100);
      EXPECT_EQ(invoke(zip_close_member, handle), 0) << "not read to its end";
      invoke(zip_close_archive, handle);
    }
  }
  expect_nothing_held();
}

TEST_F(ZipReader, ACorruptDeflateStreamFailsTheReadAndStillCloses) {
  ZipSpec spec{.members = {{.name = "a", .data = pattern(4000), .method = 8}}};
  std::string archive = build_zip(spec);
  archive[30 + 1] = char(0xff);  // first bytes of the deflate data: an invalid block type
  archive[30 + 2] = char(0xff);
  const Ptr handle = open(archive);
  invoke(zip_first_entry, handle);
  ASSERT_EQ(invoke(zip_open_member, handle), 0);
  EXPECT_LT(invoke(zip_read_member, handle, scratch(4000), 4000u), 0);
  EXPECT_EQ(invoke(zip_member_is_open, handle), 1);
  EXPECT_EQ(invoke(zip_close_member, handle), 0);
  invoke(zip_close_archive, handle);
  expect_nothing_held();
}

TEST_F(ZipReader, PositionsAndForwardSeeks) {
  const std::string data = pattern(100000);
  for (u16 method : {u16(0), u16(8)}) {
    SCOPED_TRACE(method);
    const Ptr handle = open({.members = {{.name = "a", .data = data, .method = method}}});
    invoke(zip_first_entry, handle);
    invoke(zip_open_member, handle);
    const Ptr buffer = scratch(64);
    EXPECT_EQ(invoke(zip_read_member, handle, buffer, 50u), 50);
    EXPECT_EQ(invoke(zip_member_position, handle), 50);
    EXPECT_EQ(invoke(zip_seek_member, handle, 50, 0), 0);
    EXPECT_EQ(invoke(zip_seek_member, handle, 49, 0), -1);
    EXPECT_EQ(invoke(zip_seek_member, handle, 0, 3), 0);
    EXPECT_EQ(invoke(zip_member_position, handle), 50);
    EXPECT_EQ(invoke(zip_seek_member, handle, 70000, 1), 0);
    EXPECT_EQ(invoke(zip_member_position, handle), 70050);
    EXPECT_EQ(invoke(zip_read_member, handle, buffer, 8u), 8);
    EXPECT_EQ(bytes_at(buffer, 8), data.substr(70050, 8));
    EXPECT_EQ(invoke(zip_seek_member, handle, 10, 2), 0);
    EXPECT_EQ(invoke(zip_member_position, handle), 99990);
    EXPECT_EQ(invoke(zip_read_member, handle, buffer, 64u), 10);
    EXPECT_EQ(bytes_at(buffer, 10), data.substr(99990));
    EXPECT_EQ(invoke(zip_seek_member, handle, 200000, 0), 0);
    EXPECT_EQ(invoke(zip_member_position, handle), 100000) << "stays at the size";
    EXPECT_EQ(invoke(zip_close_member, handle), 0);
    invoke(zip_close_archive, handle);
  }
  expect_nothing_held();
}

TEST_F(ZipReader, LargeMembersComeInSeveralBlocks) {
  std::string data = pattern(300000);  // incompressible: more than one input block
  data += std::string(200000, 'z');
  const Ptr handle = open({.members = {{.name = "big", .data = data, .method = 8}, {.name = "b2", .data = data, .method = 0}}});
  ASSERT_EQ(invoke(zip_first_entry, handle), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(invoke(zip_open_member, handle), 0);
    EXPECT_EQ(read_rest(handle, 65537), data);
    EXPECT_EQ(invoke(zip_close_member, handle), 0);
    invoke(zip_next_entry, handle);
  }
  invoke(zip_close_archive, handle);
  expect_nothing_held();
}

TEST_F(ZipReader, TheDecodersMemoryIsTaggedAndGoesWithTheMember) {
  const Ptr handle = open(three_members());
  const std::size_t handle_blocks = live_blocks.size();
  EXPECT_EQ(handle_blocks, 1u);
  find(handle, "readme.txt");
  invoke(zip_open_member, handle);
  EXPECT_EQ(live_blocks.size(), handle_blocks + 2) << "the reader and its input buffer";
  find(handle, "maps/one.bsp");
  invoke(zip_open_member, handle);
  invoke(zip_read_member, handle, scratch(10), 10u);
  EXPECT_GT(live_blocks.size(), handle_blocks + 2) << "the decoder's state and window";
  // Opening another member closes the one before, decoder and all.
  find(handle, "readme.txt");
  invoke(zip_open_member, handle);
  EXPECT_EQ(live_blocks.size(), handle_blocks + 2);
  find(handle, "maps/one.bsp");
  invoke(zip_open_member, handle);
  invoke(zip_read_member, handle, scratch(10), 10u);
  EXPECT_EQ(invoke(zip_close_archive, handle), 0);
  expect_nothing_held();
}

TEST_F(ZipReader, ReopenedHandlesReadOnTheirOwnStream) {
  const ZipSpec spec = three_members();
  const Ptr shared = open(spec);
  // The file system's way: a copy of the handle record for every entry.
  std::vector<std::string> records;
  ASSERT_EQ(invoke(zip_first_entry, shared), 0);
  do records.push_back(bytes_at(shared, ZipArchiveRecord::size));
  while (invoke(zip_next_entry, shared) == 0);
  ASSERT_EQ(records.size(), 3u);

  const Ptr shared_stream = get(m, shared, ZipArchiveRecord::stream);
  const i32 shared_position = crt::ftell(m, kCrt, shared_stream);
  const Ptr private_handle = invoke(zip_reopen_archive, text("game.pk3"), shared);
  ASSERT_NE(private_handle, 0u);
  const Ptr private_stream = get(m, private_handle, ZipArchiveRecord::stream);
  EXPECT_NE(private_stream, shared_stream);
  for (std::size_t i : {2u, 0u, 1u}) {
    std::memcpy(m.ptr(private_handle + 4), records[i].data() + 4, ZipArchiveRecord::size - 4);
    ASSERT_EQ(invoke(zip_open_member, private_handle), 0);
    EXPECT_EQ(read_rest(private_handle), spec.members[i].data);
    EXPECT_EQ(invoke(zip_close_member, private_handle), 0);
  }
  EXPECT_EQ(crt::ftell(m, kCrt, shared_stream), shared_position);
  EXPECT_EQ(get(m, private_handle, ZipArchiveRecord::stream), private_stream);
  EXPECT_EQ(invoke(zip_reopen_archive, text("missing.pk3"), shared), 0u);
  invoke(zip_close_archive, private_handle);
  invoke(zip_close_archive, shared);
  expect_nothing_held();
}

TEST_F(ZipReader, NullHandlesAndMissingEntries) {
  EXPECT_EQ(invoke(zip_close_archive, Ptr(0)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_get_global_info, Ptr(0), scratch(8)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_first_entry, Ptr(0)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_next_entry, Ptr(0)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_open_member, Ptr(0)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_member_is_open, Ptr(0)), 0);
  EXPECT_EQ(invoke(zip_read_member, Ptr(0), scratch(4), 4u), kZipBadHandle);
  EXPECT_EQ(invoke(zip_member_position, Ptr(0)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_close_member, Ptr(0)), kZipBadHandle);
  EXPECT_EQ(invoke(zip_next_entry_end_of_list), kZipEndOfList);

  const Ptr handle = open(three_members());
  EXPECT_EQ(invoke(zip_open_member, handle), kZipBadHandle) << "no entry is current after the open";
  EXPECT_EQ(invoke(zip_next_entry, handle), kZipEndOfList);
  invoke(zip_close_archive, handle);
}

TEST_F(ZipReader, ABrokenCentralHeaderEndsTheWalk) {
  std::string archive = build_zip(three_members());
  const std::size_t second_header = archive.find(std::string("PK\x01\x02", 4), archive.find(std::string("PK\x01\x02", 4)) + 4);
  archive[second_header + 1] = 'X';
  const Ptr handle = open(archive);
  ASSERT_EQ(invoke(zip_first_entry, handle), 0);
  EXPECT_EQ(invoke(zip_next_entry, handle), kZipBadArchive);
  EXPECT_EQ(invoke(zip_next_entry, handle), kZipEndOfList);
  EXPECT_EQ(invoke(zip_open_member, handle), kZipBadHandle);
  invoke(zip_close_archive, handle);
  expect_nothing_held();
}

}  // namespace
}  // namespace engine::testing
