// MD4 digests and their checksum fold; the name hash, the array release and
// the empty routine.
#include <cstdio>

#include "../doubles/neighbours.h"
#include "engine/utilities/digest.h"

namespace engine::testing {
namespace {

class Md4 : public EngineNeighbours {
 protected:
  Md4() {
    m.set_u8(kMd4Padding, 0x80);
    for (u32 i = 1; i < 64; ++i) m.set_u8(kMd4Padding + i, 0);
  }
  std::string hex(Ptr at, u32 n) const {
    std::string out;
    char two[3];
    for (u32 i = 0; i < n; ++i) {
      std::snprintf(two, sizeof two, "%02x", m.u8(at + i));
      out += two;
    }
    return out;
  }
  // The digest of `data`, fed to the update in pieces of the given sizes
  // (the rest in one last piece).
  std::string digest(const std::string& data, std::initializer_list<u32> pieces = {}) {
    const Ptr context = scratch(Md4Context::size), out = scratch(16), input = bytes(data);
    invoke(md4_init, context);
    u32 at = 0;
    for (u32 piece : pieces) {
      invoke(md4_update, context, input + at, piece);
      at += piece;
    }
    invoke(md4_update, context, input + at, u32(data.size()) - at);
    invoke(md4_final, out, context);
    EXPECT_EQ(bytes_at(context, Md4Context::size), std::string(Md4Context::size, '\0')) << "the context is cleared";
    return hex(out, 16);
  }
};

TEST_F(Md4, TheTestVectors) {
  struct Case {
    const char* message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const Case& c : cases) EXPECT_EQ(digest(c.message), c.digest) << '"' << c.message << '"';
}

TEST_F(Md4, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(char(i * 7 + 3));
  const std::string whole = digest(data);
  for (auto pieces : {std::initializer_list<u32>{1, 63, 64}, {63, 2, 0, 128}, {55}, {56, 8}, {64, 64, 64, 64}, {200}})
    EXPECT_EQ(digest(data, pieces), whole);
}

TEST_F(Md4, TheBitCountCarriesIntoItsHighWord) {
  const Ptr context = scratch(Md4Context::size);
  invoke(md4_init, context);
  set(m, context, Md4Context::bit_count, 0xfffffff8u, 0);
  invoke(md4_update, context, bytes("x"), 1u);
  EXPECT_EQ(get(m, context, Md4Context::bit_count, 0), 0u);
  EXPECT_EQ(get(m, context, Md4Context::bit_count, 1), 1u);
}

TEST_F(Md4, EncodeAndDecodeAreLeastSignificantByteFirst) {
  const Ptr words = scratch(8), raw = scratch(8);
  m.set_u32(words, 0x04030201u);
  m.set_u32(words + 4, 0xddccbbaau);
  invoke(md4_encode, raw, words, 8u);
  EXPECT_EQ(hex(raw, 8), "01020304aabbccdd");
  const Ptr back = scratch(8);
  invoke(md4_decode, back, raw, 8u);
  EXPECT_EQ(bytes_at(back, 8), bytes_at(words, 8));
}

TEST_F(Md4, TheChecksumFoldsTheDigestWords) {
  // Empty message: 31d6cfe0 d16ae931 b73c59d7 e0c089c0, read little-endian.
  EXPECT_EQ(invoke(md4_fold_checksum, bytes(""), 0), 0xe0cfd631u ^ 0x31e96ad1u ^ 0xd7593cb7u ^ 0xc089c0e0u);
  // "abc": a448017a af21d852 5fc10ae8 7aa6729d.
  EXPECT_EQ(invoke(md4_fold_checksum, bytes("abc"), 3), 0x7a0148a4u ^ 0x52d821afu ^ 0xe80ac15fu ^ 0x9d72a67au);
}

using NameHash = EngineNeighbours;

TEST_F(NameHash, Buckets) {
  struct Case {
    const char* name;
    u32 bucket;
  };
  const Case cases[] = {
      {"", 0},
      {".pk3", 0},
      {"a", 279},                // 97 x 119 = 11,543
      {"\xe9", 335},             // -23 x 119 = -2,737
      {"ab", (97 * 119 + 98 * 120) & 0x3ff},
      {"a/b", (97 * 119 + 47 * 120 + 98 * 121) & 0x3ff},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(file_name_hash, text(c.name)), c.bucket) << c.name;
}

TEST_F(NameHash, CaseSeparatorsAndExtensionsDontCount) {
  const u32 bucket = invoke(file_name_hash, text("textures/Wall/brick.tga"));
  for (const char* same : {"TEXTURES/WALL/BRICK.TGA", "textures\\wall\\brick", "textures/wall/brick.jpg.old",
                           "Textures\\Wall/Brick."})
    EXPECT_EQ(invoke(file_name_hash, text(same)), bucket) << same;
  EXPECT_NE(invoke(file_name_hash, text("textures/wall/bricks")), bucket);
}

using SmallRoutines = EngineNeighbours;

TEST_F(SmallRoutines, ArrayFreeReleasesTheStorageAndEmptiesTheRecord) {
  const Ptr storage = invoke(crt_operator_new, 64u);
  ASSERT_NE(storage, 0u);
  const Ptr array = scratch(GrowableArray::size);
  m.set_u32(array, storage);
  m.set_i32(array + 4, 3);
  m.set_i32(array + 8, 16);
  invoke(array_free, array);
  EXPECT_EQ(services.live.count(storage), 0u) << "returned to the heap";
  EXPECT_EQ(bytes_at(array, 12), std::string(12, '\0'));

  const std::size_t releases = services.released.size();
  m.set_i32(array + 4, 5);
  m.set_i32(array + 8, 9);
  invoke(array_free, array);
  EXPECT_EQ(services.released.size(), releases) << "nothing to release";
  EXPECT_EQ(bytes_at(array, 12), std::string(12, '\0'));
}

TEST_F(SmallRoutines, TheEmptyRoutineReturnsAtOnce) {
  invoke(engine_empty_routine);
  EXPECT_EQ(m.eax, 0xCCCCCCCCu) << "no result";
}

}  // namespace
}  // namespace engine::testing
