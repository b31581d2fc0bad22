#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "sys/guest_memory.h"
#include "sys/platform.h"

namespace {

std::uint32_t read32(const std::uint8_t* base, std::uint64_t address) {
  std::uint32_t v;
  std::memcpy(&v, base + address, sizeof v);
  return v;
}

void write32(std::uint8_t* base, std::uint64_t address, std::uint32_t v) {
  std::memcpy(base + address, &v, sizeof v);
}

std::uint64_t read64(const std::uint8_t* base, std::uint64_t address) {
  std::uint64_t v;
  std::memcpy(&v, base + address, sizeof v);
  return v;
}

}  // namespace

TEST(GuestMemory, FirstTouchReadsZeroAndKeepsWrites) {
  sys::GuestMemory memory;
  std::uint8_t* base = memory.base();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(sys::guest_memory_base(), base);

  // Just below the initial esp: the first touch is a write.
  write32(base, 0x6FFFFEFC, 0xDEADBEEF);
  EXPECT_EQ(read32(base, 0x6FFFFEFC), 0xDEADBEEFu);
  // The rest of that granule came into existence zeroed.
  EXPECT_EQ(read32(base, 0x6FFF0000), 0u);
  EXPECT_EQ(read32(base, 0x6FFFFEF8), 0u);
  EXPECT_EQ(read32(base, 0x6FFFFF00), 0u);
  EXPECT_EQ(read32(base, 0x6FFFFFFC), 0u);

  // First touches that are reads, the null address among them.
  EXPECT_EQ(read32(base, 0x12345), 0u);
  EXPECT_EQ(base[0], 0u);
  EXPECT_EQ(read32(base, 0x7FFD0000), 0u);
  EXPECT_EQ(read32(base, 0xFFFFFFFC), 0u);
  // A read in the guard above 4 GiB, and one that starts in the last bytes
  // of the guest space and reaches into it.
  EXPECT_EQ(read32(base, 0x100000000ull + 0x100), 0u);
  EXPECT_EQ(read64(base, 0xFFFFFFFE), 0u);
  // The guard's far end: a driver's image written through a pointer near
  // the top ends there.
  const std::uint64_t guard_end = sys::kGuestSpaceSize + sys::kGuestGuardSize;
  EXPECT_GE(sys::kGuestGuardSize, 16384ull * 16384 * 16);
  write32(base, guard_end - 4, 0x5A5A5A5A);
  EXPECT_EQ(read32(base, guard_end - 4), 0x5A5A5A5Au);

  // A read committed the granule: it takes writes too.
  write32(base, 0x12340, 0x01020304);
  EXPECT_EQ(read32(base, 0x12340), 0x01020304u);
  EXPECT_EQ(read32(base, 0x12345), 0u);
  write32(base, 0xFFFFFFFE, 0xA5A5A5A5);
  EXPECT_EQ(read32(base, 0xFFFFFFFE), 0xA5A5A5A5u);
}

TEST(GuestMemory, ReservationsComeAndGo) {
  // Two at once are served independently.
  {
    sys::GuestMemory first;
    sys::GuestMemory second;
    ASSERT_NE(first.base(), second.base());
    EXPECT_EQ(sys::guest_memory_base(), second.base());
    write32(first.base(), 0x400000, 1);
    write32(second.base(), 0x400000, 2);
    EXPECT_EQ(read32(first.base(), 0x400000), 1u);
    EXPECT_EQ(read32(second.base(), 0x400000), 2u);
    EXPECT_EQ(read32(second.base(), 0x20000000), 0u);
    EXPECT_EQ(read32(first.base(), 0x20000000), 0u);
  }
  EXPECT_EQ(sys::guest_memory_base(), nullptr);

  // Many more over the process's life than could be served at once.
  for (int round = 0; round < 200; ++round) {
    sys::GuestMemory memory;
    EXPECT_EQ(read32(memory.base(), 0x11000000), 0u) << "round " << round;
    write32(memory.base(), 0x60000000 + round * 4, static_cast<std::uint32_t>(round) + 1);
    EXPECT_EQ(read32(memory.base(), 0x60000000 + round * 4),
              static_cast<std::uint32_t>(round) + 1);
  }
}

TEST(GuestMemory, WorkerThreadsFaultInGranulesToo) {
  sys::GuestMemory memory;
  std::uint8_t* base = memory.base();
  std::vector<sys::ThreadHandle> threads;
  for (std::uint32_t t = 0; t < 4; ++t) {
    std::string error;
    auto handle = sys::start_thread(0, [base, t] {
      // All four race for the same granules.
      for (std::uint32_t g = 0; g < 64; ++g) {
        const std::uint64_t address = 0x20000000ull + g * 0x10000 + t * 4;
        write32(base, address, g ^ t);
      }
    }, &error);
    ASSERT_TRUE(handle) << error;
    threads.push_back(*handle);
  }
  for (auto handle : threads) sys::join_thread(handle);
  for (std::uint32_t t = 0; t < 4; ++t) {
    for (std::uint32_t g = 0; g < 64; ++g) {
      EXPECT_EQ(read32(base, 0x20000000ull + g * 0x10000 + t * 4), g ^ t);
    }
  }
}

TEST(GuestMemory, ThreadsFaultingOnTheSameGranuleAtOnceAllGoOn) {
  // Every thread touches each fresh granule at the same moment, so the
  // handler often finds the granule committed by another thread since its
  // own fault: that fault is mended, not passed on.
  sys::GuestMemory memory;
  std::uint8_t* base = memory.base();
  constexpr std::uint32_t kThreads = 8, kGranules = 256;
  std::atomic<std::uint32_t> arrived{0}, round{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t g = 0; g < kGranules; ++g) {
        if (arrived.fetch_add(1) + 1 == kThreads * (g + 1)) round.store(g + 1);
        while (round.load() <= g) std::this_thread::yield();
        write32(base, 0x30000000ull + g * 0x10000 + t * 4, g + t);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::uint32_t g = 0; g < kGranules; ++g)
    for (std::uint32_t t = 0; t < kThreads; ++t)
      ASSERT_EQ(read32(base, 0x30000000ull + g * 0x10000 + t * 4), g + t) << g << " " << t;
}

using GuestMemoryDeathTest = ::testing::Test;

TEST_F(GuestMemoryDeathTest, FaultsOutsideEveryReservationArePassedOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Once released, its addresses belong to no reservation: touching one is
  // the program's own fault, and it ends the process instead of being
  // quietly committed.
  std::uint8_t* stale = nullptr;
  {
    sys::GuestMemory memory;
    stale = memory.base();
  }
  volatile std::uint8_t* target = stale + 0x400000;
  EXPECT_DEATH({ (void)*target; }, "");
}
