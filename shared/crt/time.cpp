#include "shared/crt/time.h"

#include "shared/crt/heap.h"
#include "shared/crt/thread_data.h"
#include "sys/fatal.h"

namespace crt {

namespace {

template <class F>
Ptr per_thread_buffer(Machine& m, const Profile& p, F field, u32 bytes) {
  const Ptr block = thread_data(m, p);
  Ptr buffer = get(m, block, field);
  if (buffer == 0) {
    buffer = heap_allocate_zeroed(m, 1, bytes);
    if (buffer == 0) sys::fatal_error("the guest C runtime has no memory for its time buffers");
    set(m, block, field, buffer);
  }
  return buffer;
}

bool leap(i64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

i32 time(Machine& m, Ptr out) {
  const i32 now = static_cast<i32>(services(m).current_time());
  if (out != 0) m.set_i32(out, now);
  return now;
}

void break_down(Machine& m, Ptr tm, i64 seconds, bool daylight) {
  i64 days = seconds / 86400;
  i64 rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  set(m, tm, TimeRecord::second, i32(rest % 60));
  set(m, tm, TimeRecord::minute, i32(rest / 60 % 60));
  set(m, tm, TimeRecord::hour, i32(rest / 3600));
  set(m, tm, TimeRecord::weekday, i32(((days % 7) + 11) % 7));  // 1970-01-01 was a Thursday
  i64 year = 1970;
  for (;;) {
    const i64 length = leap(year) ? 366 : 365;
    if (days < 0) {
      --year;
      days += leap(year) ? 366 : 365;
    } else if (days >= length) {
      days -= length;
      ++year;
    } else {
      break;
    }
  }
  set(m, tm, TimeRecord::year, i32(year - 1900));
  set(m, tm, TimeRecord::year_day, i32(days));
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  for (; month < 11; ++month) {
    const int length = kMonthDays[month] + (month == 1 && leap(year) ? 1 : 0);
    if (days < length) break;
    days -= length;
  }
  set(m, tm, TimeRecord::month, month);
  set(m, tm, TimeRecord::day, i32(days + 1));
  set(m, tm, TimeRecord::daylight, daylight ? 1 : 0);
}

Ptr localtime(Machine& m, const Profile& p, Ptr time_address) {
  const i32 t = m.i32(time_address);
  if (t < 0) return 0;
  const LocalOffset offset = services(m).local_offset(t);
  const i64 local = i64(t) + offset.seconds_east;
  if (local < 0) return 0;
  const Ptr tm = per_thread_buffer(m, p, ThreadData::time_buffer, TimeRecord::size);
  break_down(m, tm, local, offset.daylight);
  return tm;
}

Ptr asctime(Machine& m, const Profile& p, Ptr tm) {
  static constexpr char kDays[] = "SunMonTueWedThuFriSat";
  static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const Ptr out = per_thread_buffer(m, p, ThreadData::asctime_buffer, 26);
  std::string text;
  auto name = [&](const char* table, i32 index, i32 count) {
    // Out of range the name is "???" rather than bytes beyond the table.
    text.append(index >= 0 && index < count ? std::string(table + 3 * index, 3) : "???");
  };
  // Two characters per number, written as the runtime does: tens then units.
  auto two = [&](i32 v) {
    text.push_back(char('0' + v / 10));
    text.push_back(char('0' + v % 10));
  };
  name(kDays, get(m, tm, TimeRecord::weekday), 7);
  text.push_back(' ');
  name(kMonths, get(m, tm, TimeRecord::month), 12);
  text.push_back(' ');
  two(get(m, tm, TimeRecord::day));
  text.push_back(' ');
  two(get(m, tm, TimeRecord::hour));
  text.push_back(':');
  two(get(m, tm, TimeRecord::minute));
  text.push_back(':');
  two(get(m, tm, TimeRecord::second));
  text.push_back(' ');
  const i32 year = get(m, tm, TimeRecord::year);
  two(19 + year / 100);
  two(year % 100);
  text.push_back('\n');
  for (std::size_t i = 0; i < text.size(); ++i) m.set_u8(out + u32(i), u8(text[i]));
  m.set_u8(out + 25, 0);
  return out;
}

}  // namespace crt
