// VirtualAlloc, the heap and global-memory functions over the guest heap,
// and the two system records.
#include <gtest/gtest.h>

#include <vector>

#include "host/mod/guest_heap.h"
#include "kernel32_fixture.h"

namespace host {
namespace {

using Memory = testing::Kernel32;

constexpr std::uint32_t kHeapZeroMemory = 0x8;

TEST_F(Memory, VirtualAllocHandsOutRangesIn64KiBSteps) {
  EXPECT_EQ(api("VirtualAlloc", {0, 0x1000, 0x3000, 4}), 0x60000000u);
  EXPECT_EQ(api("VirtualAlloc", {0, 0x30000, 0x1000, 4}), 0x60010000u);
  EXPECT_EQ(host_state->virtual_alloc_next, 0x60040000u);
  // Size 0 takes nothing.
  EXPECT_EQ(api("VirtualAlloc", {0, 0, 0x3000, 4}), 0x60040000u);
  EXPECT_EQ(api("VirtualAlloc", {0, 0, 0x3000, 4}), 0x60040000u);
  // A given address is already usable.
  EXPECT_EQ(api("VirtualAlloc", {0x60020000, 0x1000, 0x1000, 4}), 0x60020000u);
  EXPECT_EQ(host_state->virtual_alloc_next, 0x60040000u);
  EXPECT_EQ(api("VirtualFree", {0x60000000, 0, 0x8000}), 1u);
  EXPECT_EQ(api("VirtualAlloc", {0, 1, 0x3000, 4}), 0x60040000u) << "ranges are never given back";
  EXPECT_EQ(m.u32(0x60040000), 0u);
}

TEST_F(Memory, VirtualAllocNeverReachesTheStackOrWraps) {
  // The area ends at the stack's lowest page, 0x6FC00000.
  EXPECT_EQ(api("VirtualAlloc", {0, 0x0FB00000, 0x3000, 4}), 0x60000000u);
  EXPECT_EQ(api("VirtualAlloc", {0, 0x00100000, 0x3000, 4}), 0x6FB00000u) << "the last range fits exactly";
  EXPECT_EQ(host_state->virtual_alloc_next, 0x6FC00000u);
  for (std::uint32_t size : {1u, 0x10000u, 0x90400000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(api("VirtualAlloc", {0, size, 0x3000, 4}), 0u) << size;
    EXPECT_EQ(api("GetLastError", {}), 8u) << "ERROR_NOT_ENOUGH_MEMORY";
    EXPECT_EQ(host_state->virtual_alloc_next, 0x6FC00000u);
  }
  host_state->virtual_alloc_next = 0x60000000;
  EXPECT_EQ(api("VirtualAlloc", {0, 0xFFFFFFFF, 0x3000, 4}), 0u) << "a size that would wrap";
}

TEST_F(Memory, HeapBlocksKnowTheirRequestedLength) {
  EXPECT_EQ(api("HeapCreate", {0, 0x1000, 0}), 1u);
  const std::uint32_t empty = api("HeapAlloc", {1, 0, 0});
  EXPECT_NE(empty, 0u);
  EXPECT_EQ(api("HeapSize", {1, 0, empty}), 0u);
  const std::uint32_t block = api("HeapAlloc", {0x1234, 0, 100});  // any heap handle is the one heap
  EXPECT_EQ(api("HeapSize", {1, 0, block}), 100u);
  EXPECT_EQ(api("HeapFree", {1, 0, block}), 1u);
  EXPECT_EQ(api("HeapFree", {1, 0, 0}), 1u);
}

TEST_F(Memory, HeapZeroMemoryClearsReusedBlocks) {
  // A reused block keeps its old bytes unless the flag asks for zeros.
  const std::uint32_t first = api("HeapAlloc", {1, 0, 32});
  fill(first, 32, 0xAB);
  api("HeapFree", {1, 0, first});
  for (std::size_t i = 0; i < kHeapFreeDelay; ++i) api("HeapFree", {1, 0, api("HeapAlloc", {1, 0, 64})});
  ASSERT_EQ(api("HeapAlloc", {1, kHeapZeroMemory, 20}), first);
  EXPECT_EQ(bytes_at(first, 20), std::vector<std::uint8_t>(20, 0));
  EXPECT_EQ(m.u8(first + 20), 0xAB) << "only the asked-for bytes";
}

TEST_F(Memory, HeapReAllocCopiesTheSmallerLengthIntoANewBlock) {
  const std::uint32_t block = api("HeapAlloc", {1, 0, 100});
  for (std::uint32_t i = 0; i < 100; ++i) m.set_u8(block + i, static_cast<std::uint8_t>(i + 1));

  const std::uint32_t smaller = api("HeapReAlloc", {1, 0, block, 40});
  EXPECT_NE(smaller, block);
  EXPECT_EQ(api("HeapSize", {1, 0, smaller}), 40u);
  for (std::uint32_t i = 0; i < 40; ++i) ASSERT_EQ(m.u8(smaller + i), i + 1);

  const std::uint32_t source = api("HeapAlloc", {1, 0, 100});
  for (std::uint32_t i = 0; i < 100; ++i) m.set_u8(source + i, static_cast<std::uint8_t>(i + 1));
  // The fresh block is dirty memory here, so zeros prove the flag.
  host_state->heap_next += 0x1000;
  fill(host_state->heap_next, 0x400, 0xEE);
  const std::uint32_t larger = api("HeapReAlloc", {1, kHeapZeroMemory, source, 400});
  EXPECT_NE(larger, source);
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(m.u8(larger + i), i + 1);
  EXPECT_EQ(bytes_at(larger + 100, 300), std::vector<std::uint8_t>(300, 0));
  EXPECT_EQ(host_state->heap_free_queue.back(), source) << "the old block is freed";
}

TEST_F(Memory, ReAllocOfABlockTheHeapNeverGaveCopiesOnlyWhatTheGuestSpaceHolds) {
  // A stale pointer near the top of the guest space whose "header" claims
  // a huge length: the copy stops at 4 GiB (well short of the end of the
  // guard area) and the new block is whole.
  const std::uint32_t bogus = 0xFFFFFFF0u;
  m.set_u32(bogus - 12, 0xFFFFFFFFu);
  fill(bogus, 16, 0x5A);
  constexpr std::uint32_t kSize = 0x40000;
  const std::uint32_t fresh = api("HeapReAlloc", {1, 0, bogus, kSize});
  EXPECT_EQ(bytes_at(fresh, 16), std::vector<std::uint8_t>(16, 0x5A));
  const std::uint32_t global = api("GlobalReAlloc", {bogus, kSize, 0});
  EXPECT_EQ(bytes_at(global, 16), std::vector<std::uint8_t>(16, 0x5A));
  EXPECT_EQ(bytes_at(global + 16, kSize - 16), std::vector<std::uint8_t>(kSize - 16, 0));
}

TEST_F(Memory, GlobalMemoryIsAlwaysZeroFilledAndItsHandlesAreAddresses) {
  host_state->heap_next += 0x100;
  fill(host_state->heap_next, 0x100, 0xEE);
  const std::uint32_t block = api("GlobalAlloc", {0 /* no GMEM_ZEROINIT */, 48});
  EXPECT_EQ(bytes_at(block, 48), std::vector<std::uint8_t>(48, 0));
  EXPECT_EQ(api("GlobalLock", {block}), block);
  EXPECT_EQ(api("GlobalHandle", {block}), block);
  EXPECT_EQ(api("GlobalUnlock", {block}), 1u);

  fill(block, 48, 0x11);
  host_state->heap_next += 0x100;
  fill(host_state->heap_next, 0x100, 0xEE);
  const std::uint32_t grown = api("GlobalReAlloc", {block, 80, 2});
  EXPECT_EQ(bytes_at(grown, 48), std::vector<std::uint8_t>(48, 0x11));
  EXPECT_EQ(bytes_at(grown + 48, 32), std::vector<std::uint8_t>(32, 0));
  EXPECT_EQ(host_state->heap_free_queue.back(), block);

  fill(host_state->heap_next, 0x100, 0xEE);
  const std::uint32_t fresh = api("GlobalReAlloc", {0, 24, 0});
  EXPECT_EQ(api("HeapSize", {1, 0, fresh}), 24u);
  EXPECT_EQ(bytes_at(fresh, 24), std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(api("GlobalFree", {fresh}), 0u);
  EXPECT_EQ(host_state->heap_free_queue.back(), fresh);
}

TEST_F(Memory, TheSystemRecordsDescribeA64MiBOneProcessorMachine) {
  const std::uint32_t status = scratch(40);
  fill(status, 40, 0xCC);
  m.set_u32(status, 0);
  EXPECT_EQ(api("GlobalMemoryStatus", {status}), 0u);
  const std::vector<std::uint32_t> words = {32, 50, 0x04000000, 0x04000000, 0x04000000,
                                            0x04000000, 0x04000000, 0x04000000};
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.u32(status + 4 * i), words[i]) << i;
  EXPECT_EQ(m.u8(status + 32), 0xCC);

  const std::uint32_t info = scratch(40);
  fill(info, 40, 0xCC);
  EXPECT_EQ(api("GetSystemInfo", {info}), 0u);
  EXPECT_EQ(m.u16(info), 0u);
  EXPECT_EQ(m.u16(info + 2), 0u);
  const std::vector<std::uint32_t> fields = {4096, 0x00010000, 0x7FFF0000, 1, 1, 586, 0x00010000};
  for (std::uint32_t i = 0; i < fields.size(); ++i) EXPECT_EQ(m.u32(info + 4 + 4 * i), fields[i]) << i;
  EXPECT_EQ(m.u32(info + 32), 0u) << "processor level and revision";
  EXPECT_EQ(m.u8(info + 36), 0xCC);
}

TEST_F(Memory, HeapExhaustionStopsTheRun) {
  EXPECT_EQ(testing::fatal_message([&] { api("HeapAlloc", {1, kHeapZeroMemory, 0xFFFFFFF0u}); }),
            "the game's heap is full");
}

}  // namespace
}  // namespace host
