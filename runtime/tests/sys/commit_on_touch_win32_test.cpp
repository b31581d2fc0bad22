// Windows only: faults inside a served range that committing can't mend.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include "sys/guest_memory.h"

using CommitOnTouchDeathTest = ::testing::Test;

TEST_F(CommitOnTouchDeathTest, FaultsInCommittedGranulesArePassedOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The granule is committed already, so the fault has another cause.
  // Committing it again would quietly undo the protection (or, for an
  // attempt to execute, fault again at once, for ever).
  EXPECT_DEATH(
      {
        sys::GuestMemory memory;
        volatile std::uint8_t* byte = memory.base() + 0x400000;
        (void)*byte;
        DWORD old = 0;
        VirtualProtect(memory.base() + 0x400000, 0x10000, PAGE_READONLY, &old);
        *byte = 1;
      },
      "");
}

#endif  // _WIN32
