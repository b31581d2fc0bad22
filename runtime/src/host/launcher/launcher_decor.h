// The launcher's decorations in the manner of the current style's kind:
// the background of the whole canvas, the title bar, a bevelled panel and
// the frame of one page row. None presents the picture.
#pragma once

#include <string_view>

#include "host/launcher/launcher_video.h"

namespace host {

void launcher_background(const LauncherVideo& video);
// `title` comes in capitals; `version` is the port's version text.
void launcher_title_bar(const LauncherVideo& video, std::string_view title, std::string_view version);
void launcher_panel(const LauncherVideo& video, FRect rect, Rgb colour);
void launcher_row_frame(const LauncherVideo& video, FRect rect, bool focused);

// The ferrane background's colour at t (0 top, 1 bottom).
Rgb ferrane_gradient(double t);

}  // namespace host
