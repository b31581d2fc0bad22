// The launcher's two pages, the main page and the advanced page: which
// rows each lists, the value text of a row, and the drawing of a page
// with its title bar, rows, status and footer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/launcher/game_status.h"
#include "host/launcher/launcher_video.h"
#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace host {

enum class RowKind {
  Folder,
  File,
  Patch,
  Scale,
  Drawing,
  Display,
  Renderer,
  Language,
  LanguagePack,
  Switch,
  Mod,
  Files,
  SkipLauncher,
  Hotkeys,
  Advanced,
  Back,
  Start,
  Quit,
};

struct LauncherRow {
  RowKind kind = RowKind::Folder;
  std::uint64_t index = 0;  // the switch or patch option of Switch and Mod rows
  bool operator==(const LauncherRow&) const = default;
};

// The row's name for the log: "Start", "Mod(2)".
std::string row_debug_text(const LauncherRow& row);
std::string row_label(const loader::GameTable& game, const LauncherRow& row);

std::vector<LauncherRow> page_rows(const LauncherServices& services, const loader::GameTable& game,
                                   const loader::LaunchOptions& settings, bool advanced);

// "< value >", or none for a row without a value.
std::optional<std::string> row_value_text(const LauncherServices& services, const loader::GameTable& game,
                                          const LauncherRow& row, const loader::LaunchOptions& settings);

// Whether the chosen renderer draws on the processor ("software").
bool is_software_renderer(const loader::GameTable& game, std::uint64_t renderer);

// Where row `i` of `count` rows lies: the main page's first row is tall,
// the others share the band from y = 86.
FRect row_rect(std::size_t i, std::size_t count, bool advanced);

// A folder path as the Folder row's two lines of at most 48 characters.
std::pair<std::string, std::string> path_lines(std::string_view path);

// Draws the page (and presents it unless a picture is being taken).
void draw_page(const LauncherVideo& video, const LauncherServices& services, const loader::GameTable& game,
               const loader::LaunchOptions& settings, const GameStatus& status, const std::optional<LauncherNote>& note,
               const std::vector<LauncherRow>& rows, std::size_t focus, bool advanced);

// Set while the scripted picture draws: pages are not presented then.
void set_picture_capture(bool on);
bool picture_capture();

}  // namespace host
