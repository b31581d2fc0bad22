#include "host/mod/guest_heap.h"

#include <gtest/gtest.h>

#include "host/mod/host_fixture.h"

namespace host {
namespace {

using testing::fatal_message;

class GuestHeap : public testing::HostFixture {
 protected:
  std::uint32_t alloc(std::uint32_t length) { return guest_heap_alloc(m, length); }
  void free(std::uint32_t address) { guest_heap_free(m, address); }
  std::uint32_t size_class_of(std::uint32_t block) { return m.u32(block - 16); }
  std::uint32_t length_of(std::uint32_t block) { return m.u32(block - 12); }

  // Frees `count` blocks nobody asks for again, moving older frees out of
  // the queue into the free lists.
  void churn(std::size_t count, std::uint32_t length = 100) {
    std::vector<std::uint32_t> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(alloc(length));
    for (std::uint32_t b : blocks) free(b);
  }
};

TEST_F(GuestHeap, FirstBlockOfTheRunAndItsHeader) {
  const std::uint32_t block = alloc(5);
  EXPECT_EQ(block, 0x20000010u);
  EXPECT_EQ(m.u32(0x20000000), 16u);
  EXPECT_EQ(m.u32(0x20000004), 5u);
  EXPECT_EQ(host_state->heap_next, 0x20000020u);
}

TEST_F(GuestHeap, LengthsRoundUpToSixteenByteClasses) {
  struct Case {
    std::uint32_t length, size_class;
  };
  const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {1000, 1008}};
  for (const Case& c : cases) {
    const std::uint32_t before = host_state->heap_next;
    const std::uint32_t block = alloc(c.length);
    EXPECT_EQ(block, before + 16) << c.length;
    EXPECT_EQ(size_class_of(block), c.size_class) << c.length;
    EXPECT_EQ(length_of(block), c.length) << c.length;
    // Header plus class: 17 bytes take 48 of the range.
    EXPECT_EQ(host_state->heap_next - before, 16 + c.size_class) << c.length;
    EXPECT_EQ(block % 16, 0u);
  }
}

TEST_F(GuestHeap, AFreedBlockIsHeldBackForFourThousandAndNinetySixFrees) {
  const std::uint32_t first = alloc(40);
  free(first);
  // Freed just now: a fresh block, so the game can still read the old one.
  const std::uint32_t fresh = alloc(40);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(host_state->heap_free_queue.size(), 1u);

  churn(kHeapFreeDelay - 1);
  EXPECT_NE(alloc(40), first) << "still queued after 4095 further frees";
  churn(1);
  const std::uint32_t reused = alloc(33);
  EXPECT_EQ(reused, first) << "released after the 4096th further free";
  EXPECT_EQ(length_of(reused), 33u);
  EXPECT_EQ(size_class_of(reused), 48u);
  EXPECT_EQ(host_state->heap_free_queue.size(), kHeapFreeDelay);
}

TEST_F(GuestHeap, ReleasedBlocksOfAClassComeBackLastInFirstOut) {
  const std::uint32_t a = alloc(32);
  const std::uint32_t b = alloc(32);
  free(a);
  free(b);
  churn(kHeapFreeDelay, 200);  // releases a, then b
  EXPECT_EQ(alloc(20), b);
  EXPECT_EQ(alloc(30), a);
  EXPECT_NE(alloc(32), a);
}

TEST_F(GuestHeap, ReusedMemoryKeepsItsContents) {
  const std::uint32_t block = alloc(16);
  m.set_u32(block, 0xDEADBEEF);
  free(block);
  churn(kHeapFreeDelay);
  ASSERT_EQ(alloc(16), block);
  EXPECT_EQ(m.u32(block), 0xDEADBEEFu);
}

TEST_F(GuestHeap, BlocksNeverOverlapAModuleImageInTheRange) {
  GuestModule module;
  module.name = "inside.dll";
  module.base = 0x20000030;
  module.image_size = 0x105;  // ends at 0x20000135, rounded up to 0x20000140
  host_state->modules.push_back(module);

  EXPECT_EQ(alloc(16), 0x20000010u);  // ends at 0x20000020: below the image
  EXPECT_EQ(alloc(16), 0x20000150u) << "would have overlapped the image";
  EXPECT_EQ(m.u32(0x20000140), 16u);
}

TEST_F(GuestHeap, ARequestThatDoesNotFitBelowTheLimitStopsTheRun) {
  EXPECT_EQ(alloc(0x3FFFFFD0), 0x20000010u);
  EXPECT_EQ(host_state->heap_next, 0x5FFFFFE0u);
  // 32 more bytes would end exactly at the limit, which is already too far.
  EXPECT_EQ(fatal_message([&] { alloc(0); }), "the game's heap is full");
  EXPECT_EQ(host_state->heap_next, 0x5FFFFFE0u);
}

TEST_F(GuestHeap, HugeRequestsStopTheRunInsteadOfWrappingToATinyBlock) {
  // Their size class overflows 32 bits or reaches past the limit.
  for (std::uint32_t length : {0xFFFFFFFFu, 0xFFFFFFF1u, 0xFFFFFFF0u, 0x80000000u, 0x40000000u})
    EXPECT_EQ(fatal_message([&] { alloc(length); }), "the game's heap is full") << std::hex << length;
  EXPECT_EQ(host_state->heap_next, 0x20000000u);
}

// For allocators whose callers are told of a refusal: 0, the heap unchanged.
TEST_F(GuestHeap, ATryThatDoesNotFitIsRefusedAndTheHeapGoesOn) {
  for (std::uint32_t length : {0xFFFFFFFFu, 0x80000000u, 0x40000000u})
    EXPECT_EQ(guest_heap_try_alloc(m, length), 0u) << std::hex << length;
  EXPECT_EQ(host_state->heap_next, 0x20000000u);
  const std::uint32_t block = guest_heap_try_alloc(m, 40);
  EXPECT_EQ(block, 0x20000010u);
  EXPECT_EQ(guest_heap_length(m, block), 40u);
}

TEST_F(GuestHeap, TheLengthOfAnAddressTheHeapNeverHandedOutIsZero) {
  const std::uint32_t block = alloc(24);
  EXPECT_EQ(guest_heap_length(m, block), 24u);
  for (std::uint32_t address : {0u, 0x00400000u, 0x20000000u, block + 8, host_state->heap_next, 0x6FFFFF00u})
    EXPECT_EQ(guest_heap_length(m, address), 0u) << std::hex << address;
}

TEST_F(GuestHeap, FreesOfAddressesTheHeapNeverHandedOutAreIgnored) {
  const std::uint32_t block = alloc(16);
  for (std::uint32_t address : {0u, 0x00400000u, 0x20000000u, block + 8, host_state->heap_next, 0x6FFFFF00u})
    free(address);
  EXPECT_TRUE(host_state->heap_free_queue.empty());
}

TEST_F(GuestHeap, ABlockWhoseHeaderWasOverwrittenIsNotHandedOutAgain) {
  const std::uint32_t smashed = alloc(16);
  const std::uint32_t kept = alloc(16);
  free(smashed);
  free(kept);
  m.set_u32(smashed - 16, 0x7FFFFFF0);  // a class reaching past the heap's end
  churn(kHeapFreeDelay);
  EXPECT_EQ(alloc(16), kept);
  EXPECT_NE(alloc(16), smashed);
}

}  // namespace
}  // namespace host
