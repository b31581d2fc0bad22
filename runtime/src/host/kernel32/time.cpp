#include "host/kernel32/time.h"

#include <cstring>

#include "host/mod/clock.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u32 kTimeZoneInformationSize = 172;
constexpr u32 kTimeZoneIdUnknown = 0;

u32 GetTickCount(MachineState& m) { return tick_count(host_of(m)); }

u32 Sleep(MachineState& m, u32 milliseconds) {
  // Sleep neither pumps messages nor runs timers: the message pump does.
  sleep_game_thread(host_of(m), u64{milliseconds} * 1'000'000);
  return 0;
}

u32 GetLocalTime(MachineState& m, GuestAddress record) {
  write_system_time(m, record, system_time_from_unix(host_of(m).clock->utc_100ns()));
  return 0;
}

u32 FileTimeToSystemTime(MachineState& m, GuestAddress file_time, GuestAddress record) {
  // Dates before 1970 all become its first moment.
  const u64 value = m.u64(file_time);
  write_system_time(m, record, system_time_from_unix(value >= kUnixEpochFileTime ? value - kUnixEpochFileTime : 0));
  return 1;
}

u32 FileTimeToLocalFileTime(MachineState& m, GuestAddress source, GuestAddress destination) {
  m.set_u64(destination, m.u64(source));  // local time is UTC
  return 1;
}

u32 GetTimeZoneInformation(MachineState& m, GuestAddress record) {
  std::memset(m.ptr(record), 0, kTimeZoneInformationSize);
  return kTimeZoneIdUnknown;
}

constexpr ImportFunction kKernel32Time[] = {
    {"GetTickCount", stdcall_import<GetTickCount>},
    {"Sleep", stdcall_import<Sleep>},
    {"GetLocalTime", stdcall_import<GetLocalTime>},
    {"GetSystemTime", stdcall_import<GetLocalTime>},
    {"FileTimeToSystemTime", stdcall_import<FileTimeToSystemTime>},
    {"FileTimeToLocalFileTime", stdcall_import<FileTimeToLocalFileTime>},
    {"GetTimeZoneInformation", stdcall_import<GetTimeZoneInformation>},
};

}  // namespace

std::uint32_t tick_count(::HostState& host) {
  // Whole milliseconds since the origin, modulo 2^32.
  const u32 tick = static_cast<u32>(run_time_ns(host) / 1'000'000);
  if (tick == host.last_tick_ms) {
    // Not reset by the sleep: every further repeat sleeps again.
    if (++host.same_tick_calls >= kTickRepeatsBeforeThrottle) sleep_game_thread(host, kTickThrottleNs);
  } else {
    host.last_tick_ms = tick;
    host.same_tick_calls = 0;
  }
  return tick;
}

SystemTime system_time_from_unix(std::uint64_t units) {
  const u64 days = units / 864'000'000'000ull;
  SystemTime time{};
  time.hour = static_cast<std::uint16_t>(units / 36'000'000'000ull % 24);
  time.minute = static_cast<std::uint16_t>(units / 600'000'000ull % 60);
  time.second = static_cast<std::uint16_t>(units / 10'000'000ull % 60);
  time.milliseconds = static_cast<std::uint16_t>(units / 10'000ull % 1000);
  time.day_of_week = static_cast<std::uint16_t>((days + 4) % 7);  // 1970-01-01 was a Thursday

  // Civil date from a day count (era method; days are never negative here).
  const u64 z = days + 719'468;
  const u64 era = z / 146'097;
  const u64 doe = z % 146'097;
  const u64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const u64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const u64 mp = (5 * doy + 2) / 153;
  const u64 month = mp < 10 ? mp + 3 : mp - 9;
  time.day = static_cast<std::uint16_t>(doy - (153 * mp + 2) / 5 + 1);
  time.month = static_cast<std::uint16_t>(month);
  time.year = static_cast<std::uint16_t>(yoe + 400 * era + (month <= 2 ? 1 : 0));
  return time;
}

void write_system_time(cpu::MachineState& m, cpu::GuestAddress record, const SystemTime& time) {
  const std::uint16_t fields[8] = {time.year, time.month, time.day_of_week, time.day,
                                   time.hour, time.minute, time.second, time.milliseconds};
  for (u32 i = 0; i < 8; ++i) m.set_u16(record + 2 * i, fields[i]);
}

ImportLibrary kernel32_time_library() { return {"kernel32.dll", {kKernel32Time}}; }

}  // namespace host
