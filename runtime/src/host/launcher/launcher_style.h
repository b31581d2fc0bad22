// The launcher's colour style: a kind of decoration and ten colours, read
// from the game table's style text. One style per process, set by the first
// window that draws and never changed afterwards.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Per channel, saturating at 255 and at 0.
Rgb lighten(Rgb colour, int amount);
Rgb darken(Rgb colour, int amount);

enum class StyleKind : std::uint8_t { Plain = 0, Metal = 1, Leather = 2, Ferrane = 3 };

struct LauncherStyle {
  StyleKind kind = StyleKind::Plain;
  Rgb background{14, 18, 16};
  Rgb panel{26, 34, 30};
  Rgb selected{46, 92, 64};
  Rgb border{90, 150, 110};
  Rgb text{225, 230, 220};
  Rgb value{235, 205, 110};
  Rgb good{110, 225, 120};
  Rgb bad{245, 105, 90};
  Rgb dim{120, 130, 125};
  Rgb warning{240, 200, 70};
  bool operator==(const LauncherStyle&) const = default;
};

// "key=value" items separated by ";"; what doesn't read keeps its default.
LauncherStyle parse_launcher_style(std::string_view text);

// The process's style; the defaults until one is set.
LauncherStyle current_launcher_style();
// Sets the process's style from the text unless one is set already.
void set_launcher_style_once(std::string_view text);

// While alive, the calling thread draws in `style` instead of the
// process's (the tests draw every kind in one process).
class ScopedLauncherStyle {
 public:
  explicit ScopedLauncherStyle(const LauncherStyle& style);
  ~ScopedLauncherStyle();
  ScopedLauncherStyle(const ScopedLauncherStyle&) = delete;
  ScopedLauncherStyle& operator=(const ScopedLauncherStyle&) = delete;

 private:
  LauncherStyle style_;
  const LauncherStyle* previous_;
};

}  // namespace host
