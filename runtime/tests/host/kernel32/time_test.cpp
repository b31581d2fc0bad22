#include "host/kernel32/time.h"

#include <gtest/gtest.h>

#include "host/mod/clocked_fixture.h"

namespace host {
namespace {

class Kernel32Time : public testing::ClockedHostFixture {
 protected:
  std::uint32_t api(std::string_view name, std::initializer_list<std::uint32_t> args) {
    return ClockedHostFixture::api(resolver, "kernel32.dll", name, args);
  }

  std::vector<std::uint16_t> system_time_at(std::uint32_t record) {
    std::vector<std::uint16_t> fields;
    for (std::uint32_t i = 0; i < 8; ++i) fields.push_back(m.u16(record + 2 * i));
    return fields;
  }

  static constexpr std::uint32_t kRecord = 0x300000, kRecord2 = 0x300100, kFileTime = 0x300200;
  ImportResolver resolver{kernel32_time_library()};
};

TEST_F(Kernel32Time, TheTableHoldsTheSevenTimeFunctions) {
  const char* names[] = {"GetTickCount",         "Sleep",
                         "GetLocalTime",         "GetSystemTime",
                         "FileTimeToSystemTime", "FileTimeToLocalFileTime",
                         "GetTimeZoneInformation"};
  for (const char* name : names) EXPECT_NE(resolver.resolve("kernel32.dll", name), nullptr) << name;
  EXPECT_EQ(resolver.resolve("kernel32.dll", "gettickcount"), nullptr);
  EXPECT_EQ(resolver.resolve("kernel32.dll", "GetTickCount64"), nullptr);
  EXPECT_EQ(kernel32_time_library().dll, "kernel32.dll");
}

TEST_F(Kernel32Time, TheTickCountsMillisecondsFromTheOriginAndWraps) {
  clock->advance_us(3'900);
  EXPECT_EQ(api("GetTickCount", {}), 3u);
  clock->advance_ms(50);
  EXPECT_EQ(api("GetTickCount", {}), 53u);
  // 2^32 ms after the origin the count starts again.
  clock->advance_ms((1ull << 32) - 53 + 7);
  EXPECT_EQ(api("GetTickCount", {}), 7u);
}

TEST_F(Kernel32Time, AThousandRepeatsRunFreeThenEveryFurtherRepeatSleeps) {
  clock->advance_ms(5);
  // One new value, then 999 repeats of it: no sleep.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(api("GetTickCount", {}), 5u);
  EXPECT_EQ(clock->sleeps(), 0u);
  EXPECT_EQ(host_state->same_tick_calls, 999u);

  // The 1000th repeat sleeps 200 microseconds, and so does every further
  // one while the value stays: five of them carry the clock into the next
  // millisecond.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(api("GetTickCount", {}), 5u);
  EXPECT_EQ(clock->sleeps(), 5u);
  EXPECT_EQ(clock->slept_ns(), 5 * kTickThrottleNs);
  EXPECT_NEAR(host_state->time_asleep, 0.001, 1e-12);

  // A new value resets the count.
  EXPECT_EQ(api("GetTickCount", {}), 6u);
  EXPECT_EQ(host_state->same_tick_calls, 0u);
  EXPECT_EQ(api("GetTickCount", {}), 6u);
  EXPECT_EQ(clock->sleeps(), 5u);
}

TEST_F(Kernel32Time, SleepBlocksThroughTheClockAndCountsTheTimeAsleep) {
  host_state->time_asleep = 0.25;
  EXPECT_EQ(api("Sleep", {20}), 0u);
  EXPECT_EQ(clock->slept_ns(), 20'000'000u);
  EXPECT_DOUBLE_EQ(host_state->time_asleep, 0.27);

  // Sleep 0 gives up the time slice and measures nothing.
  EXPECT_EQ(api("Sleep", {0}), 0u);
  EXPECT_EQ(clock->yields(), 1u);
  EXPECT_DOUBLE_EQ(host_state->time_asleep, 0.27);

  EXPECT_EQ(api("Sleep", {1500}), 0u);
  EXPECT_EQ(clock->slept_ns(), 1'520'000'000u);
  EXPECT_DOUBLE_EQ(host_state->time_asleep, 1.77);
}

TEST_F(Kernel32Time, LocalAndSystemTimeAreBothTheWallClockInUtc) {
  // 2000-02-29 13:45:08.234 UTC, a Tuesday.
  clock->set_utc_100ns(0x01BF82BB31017EA0ull - kUnixEpochFileTime);
  EXPECT_EQ(api("GetLocalTime", {kRecord}), 0u);
  EXPECT_EQ(api("GetSystemTime", {kRecord2}), 0u);
  const std::vector<std::uint16_t> expected = {2000, 2, 2, 29, 13, 45, 8, 234};
  EXPECT_EQ(system_time_at(kRecord), expected);
  EXPECT_EQ(system_time_at(kRecord2), expected);
}

TEST_F(Kernel32Time, FileTimesConvertToCalendarTimesAndDatesBefore1970ClampToIt) {
  struct Case {
    std::uint64_t file_time;
    std::vector<std::uint16_t> fields;  // year, month, weekday, day, h, m, s, ms
  };
  const Case cases[] = {
      {0x01D9941C02234000ull, {2023, 6, 4, 1, 0, 0, 0, 0}},
      {0x01BF82BB31017EA0ull, {2000, 2, 2, 29, 13, 45, 8, 234}},
      {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {kUnixEpochFileTime - 1, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {kUnixEpochFileTime + 864'000'000'000ull, {1970, 1, 5, 2, 0, 0, 0, 0}},
      // The last moment of 1999 and the leap day of 2400 (a century leap year).
      {kUnixEpochFileTime + 946'684'799'999ull * 10'000ull, {1999, 12, 5, 31, 23, 59, 59, 999}},
      {kUnixEpochFileTime + 13'574'563'200ull * 10'000'000ull, {2400, 2, 2, 29, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    m.set_u64(kFileTime, c.file_time);
    EXPECT_EQ(api("FileTimeToSystemTime", {kFileTime, kRecord}), 1u);
    EXPECT_EQ(system_time_at(kRecord), c.fields) << std::hex << c.file_time;
  }
}

TEST_F(Kernel32Time, LocalFileTimesAreTheSameBytesAndTheTimeZoneIsUnknown) {
  m.set_u64(kFileTime, 0x0123456789ABCDEFull);
  EXPECT_EQ(api("FileTimeToLocalFileTime", {kFileTime, kFileTime + 8}), 1u);
  EXPECT_EQ(m.u64(kFileTime + 8), 0x0123456789ABCDEFull);

  for (std::uint32_t i = 0; i < 180; ++i) m.set_u8(kRecord + i, 0xCC);
  EXPECT_EQ(api("GetTimeZoneInformation", {kRecord}), 0u);
  for (std::uint32_t i = 0; i < 172; ++i) ASSERT_EQ(m.u8(kRecord + i), 0) << i;
  EXPECT_EQ(m.u8(kRecord + 172), 0xCC);
}

}  // namespace
}  // namespace host
