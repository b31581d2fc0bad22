// Tagged memory over the engine's C runtime heap (stand-in host services),
// with the common core's error and print routines as recording stand-ins.
#include <vector>

#include "../common/core_fixture.h"
#include "engine/memory/tagged_memory.h"

namespace engine {
namespace {

constexpr Address kTextSizeNotPositive = 0x4e5fbc;
constexpr Address kTextBadTag = 0x4e5f98;
constexpr Address kTextOutOfMemory = 0x4e5f68;
constexpr Address kTextFreeNull = 0x4e5f50;
constexpr Address kTextHeaderGuard = 0x4e5f28;
constexpr Address kTextTrailerGuard = 0x4e5f04;
constexpr Address kTextCheckTrailer = 0x4e5fec;

class TaggedMemory : public testing::CoreFixture {
 protected:
  TaggedMemory() { invoke(tagmem_init); }

  static Ptr header(Ptr p) { return p - 16; }
  u32 block_size(Ptr p) const { return m.u32(header(p)); }

  // The headers of a tag's list, walked forward; the backward walk must
  // give the same blocks in reverse.
  std::vector<Ptr> list(u32 tag) {
    const Address head = tag_head(tag);
    std::vector<Ptr> forward, backward;
    for (Ptr b = m.u32(head + 8); b != head && forward.size() < 100; b = m.u32(b + 8)) forward.push_back(b);
    for (Ptr b = m.u32(head + 4); b != head && backward.size() < 100; b = m.u32(b + 4)) backward.push_back(b);
    EXPECT_EQ(std::vector<Ptr>(backward.rbegin(), backward.rend()), forward) << "tag " << tag;
    return forward;
  }
};

TEST_F(TaggedMemory, InitLinksEveryHeadToItselfAndRegistersTheCommand) {
  for (u32 tag = 0; tag < 13; ++tag) {
    EXPECT_EQ(m.u32(tag_head(tag)), 0u);
    EXPECT_EQ(m.u32(tag_head(tag) + 4), tag_head(tag));
    EXPECT_EQ(m.u32(tag_head(tag) + 8), tag_head(tag));
    EXPECT_EQ(m.u32(tag_head(tag) + 12), 0u);
  }
  ASSERT_EQ(core.registered.size(), 1u);
  EXPECT_EQ(core.registered[0], (std::pair<Address, Address>{0x4e6214, 0x439020}));
}

TEST_F(TaggedMemory, BlockSizesRoundTheRequestAndTheOverheadUpToWords) {
  const struct {
    i32 request;
    u32 block;
  } cases[] = {{1, 24}, {2, 24}, {3, 24}, {4, 24}, {5, 28}, {8, 28}, {9, 32}, {100, 120}, {1023, 1044}};
  for (const auto& c : cases) {
    const Ptr p = invoke(tagmem_alloc, c.request, 3);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(block_size(p), c.block) << c.request << " bytes";
    EXPECT_EQ(services.live.at(header(p)), c.block) << "the heap gives exactly the block";
    EXPECT_EQ(m.u32(header(p) + 12), kTagGuard);
    EXPECT_EQ(m.u32(header(p) + c.block - 4), kTagGuard) << "trailer at the end of the rounded block";
  }
}

TEST_F(TaggedMemory, BlocksAreLinkedAtTheTailOfTheirTag) {
  const Ptr a = invoke(tagmem_alloc, 10, 4);
  const Ptr b = invoke(tagmem_alloc, 10, 5);
  const Ptr c = invoke(tagmem_alloc, 10, 4);
  EXPECT_EQ(list(4), (std::vector<Ptr>{header(a), header(c)}));
  EXPECT_EQ(list(5), (std::vector<Ptr>{header(b)}));
  EXPECT_EQ(m.u32(header(a) + 4), tag_head(4));
  EXPECT_EQ(m.u32(header(c) + 8), tag_head(4));
}

TEST_F(TaggedMemory, ReleasingInAnyOrderKeepsTheListConsistent) {
  const int orders[][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
  for (const auto& order : orders) {
    Ptr p[3];
    for (Ptr& q : p) q = invoke(tagmem_alloc, 7, 8);
    std::vector<Ptr> left{header(p[0]), header(p[1]), header(p[2])};
    for (int i : order) {
      invoke(tagmem_free, p[i]);
      std::erase(left, header(p[i]));
      EXPECT_EQ(list(8), left);
      EXPECT_EQ(m.u32(header(p[i]) + 4), header(p[i])) << "a released block points at itself";
      EXPECT_EQ(m.u32(header(p[i]) + 8), header(p[i]));
      EXPECT_EQ(services.released.back(), header(p[i]));
    }
    EXPECT_EQ(m.u32(tag_head(8) + 4), tag_head(8));
    EXPECT_EQ(m.u32(tag_head(8) + 8), tag_head(8));
  }
}

TEST_F(TaggedMemory, SizesOfZeroOrLessArePrintedAndGiveNothing) {
  for (const i32 size : {0, -1, INT32_MIN}) {
    EXPECT_EQ(invoke(tagmem_alloc, size, 6), 0u);
    ASSERT_FALSE(core.developer_prints.empty());
    const testing::Printed& p = core.developer_prints.back();
    EXPECT_EQ(p.format, kTextSizeNotPositive);
    EXPECT_EQ(p.value(0), size);
    EXPECT_EQ(p.value(1), 6);
  }
  EXPECT_EQ(invoke(tagmem_alloc_zeroed, 0), 0u);
  EXPECT_EQ(invoke(tagmem_alloc_map, -4), 0u);
  EXPECT_TRUE(services.live.empty());
  EXPECT_EQ(core.errors, 0);
}

TEST_F(TaggedMemory, TagsOutsideTheTableAreFatal) {
  for (const i32 tag : {0, 13, 1000, -1}) {
    expect_error(kErrorFatal, kTextBadTag, [&] { invoke(tagmem_alloc, 8, tag); });
    expect_error(kErrorFatal, kTextBadTag, [&] { invoke(tagmem_free_tag, tag == 0 ? 13 : tag); });
  }
  EXPECT_TRUE(services.live.empty());
  // The table's first and last tags.
  EXPECT_NE(invoke(tagmem_alloc, 8, 12), 0u);
  invoke(tagmem_free_tag, 0);
}

TEST_F(TaggedMemory, AnExhaustedHeapIsFatalWithTheRoundedTotal) {
  services.refuse_allocations = true;
  const testing::RaisedError e = expect_error(kErrorFatal, kTextOutOfMemory, [&] { invoke(tagmem_alloc, 5, 3); });
  EXPECT_EQ(e.first_value, 28u);
}

TEST_F(TaggedMemory, ReleaseChecksTheGuardsAndLeavesDamagedBlocksLinked) {
  expect_error(kErrorDrop, kTextFreeNull, [&] { invoke(tagmem_free, Ptr{0}); });

  const Ptr a = invoke(tagmem_alloc, 5, 4);
  const Ptr b = invoke(tagmem_alloc, 5, 4);
  m.set_u32(header(a) + 12, 0);
  expect_error(kErrorFatal, kTextHeaderGuard, [&] { invoke(tagmem_free, a); });
  m.set_u32(header(a) + 12, kTagGuard);

  // 5 bytes leave 3 of padding: only a write that reaches the trailer is caught.
  const struct {
    u32 offset;
    bool caught;
  } writes[] = {{5, false}, {7, false}, {8, true}, {11, true}};
  for (const auto& w : writes) {
    const Ptr p = invoke(tagmem_alloc, 5, 4);
    m.set_u8(p + w.offset, 0x55);
    if (w.caught) {
      expect_error(kErrorFatal, kTextTrailerGuard, [&] { invoke(tagmem_free, p); });
      EXPECT_EQ(list(4).back(), header(p)) << "still linked";
      m.set_u32(p + 8, kTagGuard);
    }
    invoke(tagmem_free, p);
  }
  EXPECT_EQ(list(4), (std::vector<Ptr>{header(a), header(b)}));
}

TEST_F(TaggedMemory, FreeTagStopsAtADamagedBlockAfterReleasingThoseBefore) {
  const Ptr a = invoke(tagmem_alloc, 4, 7);
  const Ptr b = invoke(tagmem_alloc, 4, 7);
  const Ptr c = invoke(tagmem_alloc, 4, 7);
  m.set_u32(header(b) + 20, 0);  // trailer of a 24-byte block
  expect_error(kErrorFatal, kTextTrailerGuard, [&] { invoke(tagmem_free_tag, 7); });
  EXPECT_EQ(services.released, (std::vector<Ptr>{header(a)}));
  EXPECT_EQ(list(7), (std::vector<Ptr>{header(b), header(c)}));
}

TEST_F(TaggedMemory, CheckAllTestsOnlyTrailers) {
  const Ptr a = invoke(tagmem_alloc, 4, 1);
  const Ptr b = invoke(tagmem_alloc, 4, 12);
  invoke(tagmem_check_all);
  m.set_u32(header(a) + 12, 0x12345678);  // header guards are not looked at here
  invoke(tagmem_check_all);
  m.set_u8(header(b) + 20, 0);
  expect_error(kErrorFatal, kTextCheckTrailer, [&] { invoke(tagmem_check_all); });
}

TEST_F(TaggedMemory, ShutdownEmptiesEveryTag) {
  for (i32 tag = 1; tag < 13; ++tag) invoke(tagmem_alloc, tag * 3, tag);
  EXPECT_EQ(services.live.size(), 12u);
  invoke(tagmem_shutdown);
  EXPECT_TRUE(services.live.empty());
  for (u32 tag = 0; tag < 13; ++tag) EXPECT_TRUE(list(tag).empty());
}

TEST_F(TaggedMemory, WrappersUseTheirTagsAndClearWhatTheySay) {
  // The heap hands out memory that still holds an earlier owner's bytes.
  for (u32 i = 0; i < 0x1000; ++i) m.set_u8(crt::testing::FakeServices::kHeapBase + i, 0xa5);
  const Ptr zeroed = invoke(tagmem_alloc_zeroed, 7);
  const Ptr map = invoke(tagmem_alloc_map, 9);
  const Ptr file = invoke(tagmem_alloc_file, 6);
  EXPECT_EQ(list(1), (std::vector<Ptr>{header(zeroed)}));
  EXPECT_EQ(list(10), (std::vector<Ptr>{header(map)}));
  EXPECT_EQ(list(12), (std::vector<Ptr>{header(file)}));
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(m.u8(zeroed + i), 0) << i;
  EXPECT_EQ(m.u8(zeroed + 7), 0xa5) << "padding is not cleared";
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(m.u8(map + i), 0) << i;
  EXPECT_EQ(m.u8(file), 0xa5) << "file blocks are not cleared";

  invoke(tagmem_free_map);
  EXPECT_TRUE(list(10).empty());
  EXPECT_EQ(list(1).size(), 1u);
  invoke(tagmem_free_for_cgame, file);
  EXPECT_TRUE(list(12).empty());
}

class TagStatistics : public TaggedMemory {
 protected:
  static constexpr Address kNames[12] = {0x4e619c, 0x4e6184, 0x4e616c, 0x4e6158, 0x4e6144, 0x4e612c,
                                         0x4e6118, 0x4e60f4, 0x4e60e0, 0x4e60c8, 0x4e60a8, 0x4e6090};
  TagStatistics() {
    plant_f64(0x4d5750, 1.0 / 1048576.0);
    // The name switch's branches, in code order, one per tag.
    for (u32 i = 0; i < 12; ++i) plant_u32(0x4391c8 + 4 * i, 0x439100 + 8 * i);
  }

  std::vector<Address> formats() const {
    std::vector<Address> out;
    for (const testing::Printed& p : core.prints) out.push_back(p.format);
    return out;
  }
};

TEST_F(TagStatistics, WithoutArgumentsPrintsTagLinesAndTotals) {
  invoke(tagmem_alloc, 2000, 3);
  invoke(tagmem_alloc, 100, 3);
  invoke(tagmem_alloc, 1, 9);
  invoke(tagmem_alloc, 5, 12);
  invoke(tagmem_print_statistics);

  std::vector<Address> expected{0x4e61e4};
  for (u32 i = 0; i < 12; ++i) {
    expected.push_back(0x4e61b4);
    expected.push_back(kNames[i]);
  }
  expected.push_back(0x4e603c);
  EXPECT_EQ(formats(), expected);

  const auto tag_lines = prints_of(0x4e61b4);
  EXPECT_EQ(tag_lines[2].value(0), (2020 + 120) / 1024);
  EXPECT_EQ(tag_lines[2].value(1), 2);
  EXPECT_EQ(tag_lines[8].value(0), 0);
  EXPECT_EQ(tag_lines[8].value(1), 1);
  EXPECT_EQ(tag_lines[0].value(1), 0);

  const testing::Printed total = prints_of(0x4e603c).at(0);
  EXPECT_EQ(total.f64(0), (2020.0 + 120 + 24 + 28) / 1048576.0);
  EXPECT_EQ(total.value(2), 4);
}

TEST_F(TagStatistics, WithAnArgumentListsEveryBlock) {
  core.argument_count = 2;
  const Ptr a = invoke(tagmem_alloc, 5, 6);
  const Ptr b = invoke(tagmem_alloc, 9, 6);
  invoke(tagmem_print_statistics);
  const auto blocks = prints_of(0x4e61d0);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].word(0), header(a));
  EXPECT_EQ(blocks[0].word(1), 28u);
  EXPECT_EQ(blocks[1].word(0), header(b));
  EXPECT_EQ(blocks[1].word(1), 32u);
  EXPECT_EQ(formats().size(), 1u + 2 + 24 + 1);
}

TEST_F(TagStatistics, TagNamesFollowTheSwitchTable) {
  // A table that sends tag 1 to the last branch and tag 12 to the first.
  for (u32 i = 0; i < 12; ++i) plant_u32(0x4391c8 + 4 * i, 0x439100 + 8 * (11 - i));
  invoke(tagmem_print_statistics);
  const std::vector<Address> f = formats();
  EXPECT_EQ(f[2], kNames[11]);
  EXPECT_EQ(f[24], kNames[0]);
}

TEST_F(TaggedMemory, EveryEntryIsRegisteredAtItsAddress) {
  for (const Address a : {0x439200u, 0x438eb0u, 0x438de0u, 0x438e60u, 0x438f50u, 0x439020u, 0x439240u, 0x4392e0u,
                          0x439260u, 0x439290u, 0x4392a0u, 0x4392b0u})
    EXPECT_NE(m.dispatch_map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine
