#include "host/launcher/launcher_style.h"

#include <atomic>
#include <optional>
#include <string>

namespace host {

namespace {

std::uint8_t lighten_channel(std::uint8_t c, int n) { return static_cast<std::uint8_t>(std::min<int>(c, 255 - n) + n); }
std::uint8_t darken_channel(std::uint8_t c, int n) { return static_cast<std::uint8_t>(c >= n ? c - n : 0); }

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Six characters that read as one hexadecimal number; a leading "+" is
// one of the six.
std::optional<Rgb> colour_of(std::string_view value) {
  while (!value.empty() && value.front() == '#') value.remove_prefix(1);
  if (value.size() != 6) return std::nullopt;
  std::string_view digits = value;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    number = number * 16 + static_cast<std::uint32_t>(d);
  }
  return Rgb{static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 8),
             static_cast<std::uint8_t>(number)};
}

std::atomic<const LauncherStyle*> process_style{nullptr};
thread_local const LauncherStyle* thread_style = nullptr;

}  // namespace

Rgb lighten(Rgb c, int n) { return {lighten_channel(c.r, n), lighten_channel(c.g, n), lighten_channel(c.b, n)}; }
Rgb darken(Rgb c, int n) { return {darken_channel(c.r, n), darken_channel(c.g, n), darken_channel(c.b, n)}; }

LauncherStyle parse_launcher_style(std::string_view text) {
  LauncherStyle style;
  Rgb LauncherStyle::*const kColours[] = {&LauncherStyle::background, &LauncherStyle::panel,
                                          &LauncherStyle::selected,   &LauncherStyle::border,
                                          &LauncherStyle::text,       &LauncherStyle::value,
                                          &LauncherStyle::good,       &LauncherStyle::bad,
                                          &LauncherStyle::dim,        &LauncherStyle::warning};
  constexpr std::string_view kNames[] = {"background", "panel", "selected", "border", "text",
                                         "value",      "good",  "bad",      "dim",    "warning"};
  while (true) {
    const std::size_t end = text.find(';');
    const std::string_view item = text.substr(0, end);
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = trimmed(item.substr(0, equals));
      const std::string_view value = trimmed(item.substr(equals + 1));
      if (key == "style") {
        style.kind = equal_ascii_nocase(value, "metal")     ? StyleKind::Metal
                     : equal_ascii_nocase(value, "leather") ? StyleKind::Leather
                     : equal_ascii_nocase(value, "ferrane") ? StyleKind::Ferrane
                                                            : StyleKind::Plain;
      } else {
        for (std::size_t i = 0; i < std::size(kNames); ++i)
          if (key == kNames[i])
            if (auto colour = colour_of(value)) style.*kColours[i] = *colour;
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return style;
}

LauncherStyle current_launcher_style() {
  if (thread_style) return *thread_style;
  const LauncherStyle* style = process_style.load(std::memory_order_acquire);
  return style ? *style : LauncherStyle{};
}

void set_launcher_style_once(std::string_view text) {
  if (process_style.load(std::memory_order_acquire)) return;
  auto* style = new LauncherStyle(parse_launcher_style(text));  // kept for the whole process
  const LauncherStyle* expected = nullptr;
  if (!process_style.compare_exchange_strong(expected, style, std::memory_order_acq_rel)) delete style;
}

ScopedLauncherStyle::ScopedLauncherStyle(const LauncherStyle& style) : style_(style), previous_(thread_style) {
  thread_style = &style_;
}

ScopedLauncherStyle::~ScopedLauncherStyle() { thread_style = previous_; }

}  // namespace host
