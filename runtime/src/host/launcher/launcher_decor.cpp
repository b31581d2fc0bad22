#include "host/launcher/launcher_decor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace host {

namespace {

// The fixed random sequence of the grain and the streaks.
constexpr std::uint32_t step(std::uint32_t v) { return v * 1664525u + 1013904223u; }
constexpr std::uint32_t step_n(std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) v = step(v);
  return v;
}

void fill(const LauncherVideo& video, float x, float y, float w, float h, Rgb colour) {
  launcher_rect(video, {x, y, w, h}, colour, true);
}

void outline(const LauncherVideo& video, FRect rect, Rgb colour) { launcher_rect(video, rect, colour, false); }

Rgb shifted(Rgb c, int j) {
  auto channel = [j](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v + j, 0, 255)); };
  return {channel(c.r), channel(c.g), channel(c.b)};
}

void metal_background(const LauncherVideo& video, const LauncherStyle& style) {
  const Rgb dark = darken(style.background, 12), light = lighten(style.background, 14);
  for (float y : {0.0f, 80.0f, 160.0f}) {
    fill(video, 0, y, 321, 1, dark);
    fill(video, 0, y + 1, 321, 1, light);
  }
  for (float x : {0.0f, 80.0f, 160.0f, 240.0f}) {
    fill(video, x, 0, 1, 241, dark);
    fill(video, x + 1, 0, 1, 241, light);
  }
}

void leather_background(const LauncherVideo& video, const LauncherStyle& style) {
  const Rgb dark = darken(style.background, 14), light = lighten(style.background, 11);
  std::uint32_t g = 0x12345678u;
  for (int stroke = 0; stroke < 1500; ++stroke) {
    std::uint32_t h = step_n(g, 5);
    const std::uint32_t points = ((h >> 8) % 7) + 3;
    float x = static_cast<float>((step_n(g, 1) >> 8) % 320);
    float y = static_cast<float>((step_n(g, 2) >> 8) % 240);
    const float dx = (step_n(g, 3) & 0x100u) ? 1.0f : -1.0f;
    const float dy = static_cast<float>(static_cast<int>((step_n(g, 4) >> 8) % 3) - 1);
    for (std::uint32_t i = 0; i < points; ++i) {
      fill(video, x, y, 1, 1, dark);
      fill(video, x, y + 1, 1, 1, light);
      h = step(h);
      x += dx;
      if ((h >> 8) % 3 == 0) y += dy;
    }
    g = h;
  }
  const Rgb frame = darken(style.border, 75);
  fill(video, 0, 0, 320, 6, frame);
  fill(video, 0, 234, 320, 6, frame);
  fill(video, 0, 0, 6, 240, frame);
  fill(video, 314, 0, 6, 240, frame);
  fill(video, 0, 0, 320, 1, lighten(frame, 50));
  fill(video, 0, 0, 1, 240, lighten(frame, 35));
  fill(video, 6, 234, 309, 1, lighten(frame, 35));
  fill(video, 314, 6, 1, 229, lighten(frame, 35));
  fill(video, 0, 239, 320, 1, darken(frame, 40));
  fill(video, 319, 0, 1, 240, darken(frame, 40));
  fill(video, 5, 5, 310, 1, darken(frame, 45));
  fill(video, 5, 5, 1, 230, darken(frame, 45));
  constexpr float kStuds[][2] = {{3, 3}, {317, 3}, {3, 237}, {317, 237}, {160, 237}, {3, 121}, {317, 121}};
  for (const auto& stud : kStuds) {
    fill(video, stud[0], stud[1], 2, 2, darken(frame, 50));
    fill(video, stud[0] - 1, stud[1] - 1, 2, 2, lighten(frame, 70));
  }
}

void ferrane_background(const LauncherVideo& video, const LauncherStyle& style) {
  for (int y = 0; y < 240; ++y) fill(video, 0, static_cast<float>(y), 320, 1, ferrane_gradient(y / 239.0));
  std::uint32_t b = 0x0FA62C0Du;
  for (int streak = 0; streak < 220; ++streak) {
    const std::uint32_t x = (step_n(b, 1) >> 8) % 320;
    const std::uint32_t y = (step_n(b, 2) >> 8) % 240;
    const std::uint32_t o = step_n(b, 4);
    const int j = static_cast<int>((step_n(b, 3) >> 8) % 31) - 15;
    fill(video, static_cast<float>(x), static_cast<float>(y), static_cast<float>(((o >> 8) % 26) + 6), 1,
         shifted(ferrane_gradient(y / 240.0), j));
    b = o;
  }
  fill(video, 4, 27, 312, 213, style.background);
  const Rgb frame = darken(style.border, 70);
  fill(video, 4, 27, 312, 3, frame);
  fill(video, 4, 237, 312, 3, frame);
  fill(video, 4, 27, 3, 213, frame);
  fill(video, 313, 27, 3, 213, frame);
  fill(video, 4, 27, 312, 1, lighten(frame, 60));
  fill(video, 4, 27, 1, 213, lighten(frame, 45));
  fill(video, 4, 239, 312, 1, darken(frame, 45));
  fill(video, 315, 27, 1, 213, darken(frame, 45));
  const Rgb stud = lighten(style.border, 30);
  fill(video, 5, 28, 2, 2, stud);
  fill(video, 313, 28, 2, 2, stud);
  fill(video, 5, 237, 2, 2, stud);
  fill(video, 313, 237, 2, 2, stud);
}

}  // namespace

Rgb ferrane_gradient(double t) {
  struct Stop {
    double at;
    int r, g, b;
  };
  static constexpr Stop kStops[] = {{0.00, 176, 36, 16},   {0.22, 222, 86, 26},  {0.45, 238, 170, 52},
                                    {0.62, 244, 214, 140}, {0.76, 232, 228, 206}, {0.88, 96, 172, 176},
                                    {1.00, 24, 96, 118}};
  std::size_t i = 1;
  while (i + 1 < std::size(kStops) && kStops[i].at < t) ++i;
  const Stop& a = kStops[i - 1];
  const Stop& b = kStops[i];
  const double f = std::clamp((t - a.at) / std::max(b.at - a.at, 0.001), 0.0, 1.0);
  auto channel = [f](int from, int to) {
    return static_cast<std::uint8_t>(std::clamp(std::round(from + f * (to - from)), 0.0, 255.0));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

void launcher_background(const LauncherVideo& video) {
  const LauncherStyle style = current_launcher_style();
  fill(video, 0, 0, 320, 240, style.background);
  switch (style.kind) {
    case StyleKind::Plain: break;
    case StyleKind::Metal: metal_background(video, style); break;
    case StyleKind::Leather: leather_background(video, style); break;
    case StyleKind::Ferrane: ferrane_background(video, style); break;
  }
}

void launcher_title_bar(const LauncherVideo& video, std::string_view title, std::string_view version) {
  const LauncherStyle style = current_launcher_style();
  const std::string subtitle = " - " + upper_case(kPortName) + " - " + std::string(version);
  const float title_chars = static_cast<float>(character_count(title));
  const float width = 8.0f * (title_chars + static_cast<float>(character_count(subtitle)));
  const float k = width <= 312.0f ? 1.0f : 0.75f;
  const float left = (320.0f - width * k) / 2.0f;

  switch (style.kind) {
    case StyleKind::Plain:
    case StyleKind::Metal: {
      launcher_panel(video, {0, 4, 320, 22}, style.panel);
      fill(video, 0, 25, 321, 1, style.border);
      const float edge = std::min(std::max(left - 6.0f, 0.0f), 30.0f);
      auto strokes = [&](float from, float limit) {
        for (float g = from; g < limit; g += 8.0f)
          for (int i = 0; i < 18; ++i) {
            const float x = g + static_cast<float>(i / 2);
            if (x < limit) fill(video, x, static_cast<float>(23 - i), 3, 1, style.border);
          }
      };
      strokes(2.0f, edge + 2.0f);
      strokes(318.0f - edge, 318.0f);
      break;
    }
    case StyleKind::Leather: {
      const FRect plate{std::max(left - 10.0f, 8.0f), 8, std::min(width * k + 20.0f, 304.0f), 20};
      launcher_panel(video, plate, darken(style.panel, 6));
      outline(video, {plate.x - 1, 7, plate.w + 2, 22}, darken(style.border, 20));
      break;
    }
    case StyleKind::Ferrane: {
      const Rgb frame = darken(style.border, 70);
      for (int i = 0; i <= 24; ++i) {
        const float v = static_cast<float>(std::max(22 - i, 0));
        const float y = static_cast<float>(5 + i), l = v + 4, r = 316 - v;
        fill(video, l, y, r - l, 1, style.background);
        fill(video, l, y, 3, 1, frame);
        fill(video, r - 3, y, 3, 1, frame);
        fill(video, l, y, 1, 1, lighten(frame, 45));
        fill(video, r - 1, y, 1, 1, darken(frame, 45));
      }
      fill(video, 26, 5, 268, 3, frame);
      fill(video, 26, 5, 268, 1, lighten(frame, 60));
      fill(video, 27, 6, 2, 2, lighten(style.border, 30));
      fill(video, 291, 6, 2, 2, lighten(style.border, 30));
      break;
    }
  }

  if (k == 1.0f) {
    launcher_text(video, left, 12, title, style.value);
    launcher_text(video, left + 8.0f * title_chars, 12, subtitle, style.dim);
  } else {
    launcher_small_text(video, left, 13, title, style.value);
    launcher_small_text(video, left + 6.0f * title_chars, 13, subtitle, style.dim);
  }
}

void launcher_panel(const LauncherVideo& video, FRect rect, Rgb colour) {
  const LauncherStyle style = current_launcher_style();
  const auto [x, y, w, h] = rect;
  fill(video, x, y, w, h, colour);
  fill(video, x, y, w, 1, lighten(colour, 45));
  fill(video, x, y, 1, h, lighten(colour, 30));
  fill(video, x, y + h - 1, w, 1, darken(colour, 35));
  fill(video, x + w - 1, y, 1, h, darken(colour, 35));
  if (h < 20) return;
  const float rivets[][2] = {{x + 3, y + 3}, {x + w - 5, y + 3}, {x + 3, y + h - 5}, {x + w - 5, y + h - 5}};
  for (const auto& r : rivets) {
    fill(video, r[0] + 1, r[1] + 1, 2, 2, darken(style.panel, 40));
    fill(video, r[0], r[1], 2, 2, lighten(style.panel, 70));
  }
}

void launcher_row_frame(const LauncherVideo& video, FRect rect, bool focused) {
  const LauncherStyle style = current_launcher_style();
  const Rgb tone = focused ? style.selected : style.panel;
  const auto [x, y, w, h] = rect;
  switch (style.kind) {
    case StyleKind::Plain:
      fill(video, x, y, w, h, tone);
      if (focused) outline(video, rect, style.border);
      break;
    case StyleKind::Metal:
      launcher_panel(video, rect, tone);
      if (focused) outline(video, {x - 1, y - 1, w + 2, h + 2}, style.border);
      break;
    case StyleKind::Leather: {
      fill(video, x, y, w, h, tone);
      outline(video, rect, focused ? style.border : darken(style.border, 60));
      fill(video, x + 1, y + 1, w - 2, 1, lighten(tone, 22));
      fill(video, x + 1, y + h - 2, w - 2, 1, darken(tone, 14));
      fill(video, x, y, 1, 1, style.background);
      fill(video, x + w - 1, y, 1, 1, style.background);
      fill(video, x, y + h - 1, 1, 1, style.background);
      fill(video, x + w - 1, y + h - 1, 1, 1, style.background);
      const float mx = x - 7, my = y + (h - 4) / 2;
      fill(video, mx, my - 1, 4, 6, darken(style.border, 95));
      fill(video, mx - 1, my, 6, 4, darken(style.border, 95));
      const Rgb gem = focused ? style.good : darken(style.good, 130);
      fill(video, mx + 1, my, 2, 4, gem);
      fill(video, mx, my + 1, 4, 2, gem);
      if (focused) fill(video, mx + 1, my + 1, 1, 1, lighten(style.good, 90));
      break;
    }
    case StyleKind::Ferrane:
      fill(video, x, y, w, h, tone);
      fill(video, x + 1, y + 1, w - 2, 1, lighten(tone, 30));
      fill(video, x + 1, y + h - 2, w - 2, 1, darken(tone, 22));
      if (focused) {
        outline(video, rect, style.border);
        outline(video, {x - 1, y - 1, w + 2, h + 2}, darken(style.border, 50));
      } else {
        outline(video, rect, darken(style.border, 85));
      }
      break;
  }
}

}  // namespace host
