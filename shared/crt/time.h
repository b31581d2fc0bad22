// The runtime's clock and calendar: time, localtime and asctime. time_t is
// a signed 32-bit count of seconds since 1970-01-01 00:00 UTC.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

// struct tm
struct TimeRecord : Record<36> {
  static constexpr Field<i32, 0> second{};
  static constexpr Field<i32, 4> minute{};
  static constexpr Field<i32, 8> hour{};
  static constexpr Field<i32, 12> day{};      // 1..31
  static constexpr Field<i32, 16> month{};    // 0..11
  static constexpr Field<i32, 20> year{};     // since 1900
  static constexpr Field<i32, 24> weekday{};  // 0 Sunday
  static constexpr Field<i32, 28> year_day{}; // 0..365
  static constexpr Field<i32, 32> daylight{};
};

// The current time; stored at `out` too when it is not 0.
i32 time(Machine& m, Ptr out);
// The local time of the time_t at `time_address`, in the per-thread struct
// tm; 0 for a time before 1970.
Ptr localtime(Machine& m, const Profile& p, Ptr time_address);
// "Www Mmm dd hh:mm:ss yyyy\n" in the per-thread 26-byte buffer.
Ptr asctime(Machine& m, const Profile& p, Ptr tm);

// Calendar fields of a count of seconds since 1970 (UTC rules).
void break_down(Machine& m, Ptr tm, i64 seconds, bool daylight);

}  // namespace crt
