#include "patches/view_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

#include "host/mod/host_state.h"
#include "patches/patch_table.h"
#include "patches/video_modes.h"
#include "sys/platform.h"

namespace patches {

namespace {

using guest::u32;

constexpr double kRadians = 0.017453292519943295;
constexpr double kDegrees = 57.29577951308232;
constexpr std::uint64_t kQuickClickNs = 400'000'000;
constexpr std::int64_t kQuickClickReach = 5;

struct Idle {};
struct FirstPress {
  std::int32_t x = 0, y = 0;
  std::uint64_t time_ns = 0;
};
struct Hold {
  bool pressed_again = false;
};
using ClickHold = std::variant<Idle, FirstPress, Hold>;

struct ViewInputState {
  bool view_computed = false;
  ClickHold click;
};

ViewInputState& state() {
  thread_local ViewInputState s;
  return s;
}

std::uint64_t now_ns(const Machine& m) {
  return m.host != nullptr ? m.host->clock->monotonic_ns() : sys::monotonic_ns();
}

bool cursor_on_picture_widget(const Machine& m) {
  const u32 widget = m.u32(kTrackedWidget);
  return widget != 0 && widget != kDesktop && m.u32(widget) == kPictureWidgetVtable;
}

double widened(double degrees, double factor) {
  return 2.0 * std::atan(std::tan(degrees * 0.5 * kRadians) * factor) * kDegrees;
}

}  // namespace

void fov(Machine& m, cpu::TranslatedFunction compute) {
  compute(m);
  const std::uint64_t choice =
      (m.host ? host::patch_choice(*m.host, "hor_plus") : std::nullopt).value_or(2);
  state().view_computed = true;
  const u32 w = m.u32(kVideoWidth), h = m.u32(kVideoHeight);
  double e = (w == 0 || h == 0) ? 1.0 : std::max((double(w) / double(h)) / 1.3333333333333333, 1.0);
  const double fov_x = m.f32(kFovX), fov_y = m.f32(kFovY);
  if (choice <= 3) {
    const double limit = 90.0 + 5.0 * static_cast<double>(choice);
    const double t = std::tan(fov_x * 0.5 * kRadians), g = std::tan(0.5 * limit * kRadians);
    if (t > 0) e = std::max(std::min(g / t, e), 1.0);
  }
  if (e > 1.0) {
    m.set_f32(kFovX, static_cast<float>(widened(fov_x, e)));
    m.set_f32(kFovY, static_cast<float>(widened(fov_y, e)));
  }
}

void fov_hook(Machine& m) { fov(m, &run_replaced<kComputeFov>); }

void double_click(Machine& m, cpu::TranslatedFunction update) {
  const u32 mask_at = m.esp + 4;
  const u32 mask = m.u32(mask_at), previous = m.u32(kLastButtonMask);
  const bool left = (mask & 1) != 0;
  const auto hold_left = [&] { m.set_u32(mask_at, mask | 1); };
  ClickHold& click = state().click;
  if (std::holds_alternative<Idle>(click)) {
    if (left && (previous & 1) == 0) click = FirstPress{m.i32(kCursorX), m.i32(kCursorY), now_ns(m)};
  } else if (const FirstPress* press = std::get_if<FirstPress>(&click)) {
    if (!left) {
      const bool quick = now_ns(m) - press->time_ns < kQuickClickNs &&
                         std::llabs(std::int64_t{m.i32(kCursorX)} - press->x) <= kQuickClickReach &&
                         std::llabs(std::int64_t{m.i32(kCursorY)} - press->y) <= kQuickClickReach &&
                         cursor_on_picture_widget(m);
      if (quick) {
        hold_left();
        click = Hold{false};
      } else {
        click = Idle{};
      }
    }
  } else {
    const bool pressed_again = std::get<Hold>(click).pressed_again;
    if (!cursor_on_picture_widget(m)) {
      click = Idle{};
    } else if (left) {
      click = Hold{true};
    } else if (!pressed_again) {
      hold_left();
    } else {
      click = Idle{};
    }
  }
  update(m);
}

void double_click_hook(Machine& m) { double_click(m, &run_replaced<kMouseButtons>); }

void cursor_clamp(Machine& m, cpu::TranslatedFunction motion) {
  motion(m);
  if (m.u32(kCursorMode) == 0) return;
  const std::int32_t w = m.i32(kVideoWidth), h = m.i32(kVideoHeight);
  const std::int32_t x_lo = std::max((w - 640) / 2, 0), x_hi = x_lo + std::min(w, 640);
  const std::int32_t y_lo = std::max((h - 480) / 2, 0), y_hi = y_lo + std::min(h, 480);
  const std::int32_t x = m.i32(kCursorX), y = m.i32(kCursorY);
  m.set_i32(kCursorX, x < x_lo ? x_lo : std::min(x, x_hi));
  m.set_i32(kCursorY, y < y_lo ? y_lo : std::min(y, y_hi));
}

void cursor_clamp_hook(Machine& m) { cursor_clamp(m, &run_replaced<kMouseMotion>); }

void zero_global_until_first_view(Machine& m, cpu::TranslatedFunction update) {
  const u32 client_state = m.u32(kClientState);
  if (client_state != 8) state().view_computed = false;
  const u32 word = m.u32(kFirstViewWord);
  if (word == 0 || client_state != 8 || state().view_computed) return update(m);
  m.set_u32(kFirstViewWord, 0);
  update(m);
  if (m.u32(kFirstViewWord) == 0) m.set_u32(kFirstViewWord, word);
}

void zero_global_until_first_view_hook(Machine& m) {
  zero_global_until_first_view(m, &run_replaced<kScreenUpdate>);
}

}  // namespace patches
