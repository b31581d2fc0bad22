// kernel32 time and clocks: the tick count every clock of the game reads
// (GetTickCount here, timeGetTime in winmm), Sleep, and calendar times,
// which are always UTC (local time is UTC for the game).
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

// Milliseconds since the host state's clock origin, modulo 2^32. A caller
// that keeps seeing the same value is throttled: from the 1000th repeat on,
// every further repeat sleeps the game thread 200 microseconds (counted in
// `time_asleep`), so a guest loop polling the clock does not burn a core.
std::uint32_t tick_count(::HostState& host);

inline constexpr std::uint32_t kTickRepeatsBeforeThrottle = 1000;
inline constexpr std::uint64_t kTickThrottleNs = 200'000;

// FILETIME of 1970-01-01 00:00 UTC.
inline constexpr std::uint64_t kUnixEpochFileTime = 0x019DB1DED53E8000ull;

struct SystemTime {
  std::uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};

// The calendar date and time of `units` 100-nanosecond intervals after
// 1970-01-01 00:00 UTC (proleptic Gregorian, 0 = Sunday).
SystemTime system_time_from_unix(std::uint64_t units);

// Writes the 16-byte SYSTEMTIME record.
void write_system_time(cpu::MachineState& m, cpu::GuestAddress record, const SystemTime& time);

ImportLibrary kernel32_time_library();

}  // namespace host
