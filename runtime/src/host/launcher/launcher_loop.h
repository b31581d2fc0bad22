// The launcher: a small window before the game in which the player picks
// the game (a folder, CD or disc image, and the patch file), the display
// options, the language pack, the patch choices and the hotkeys, and then
// starts the game or quits. Every frame handles all pending input, takes
// in the paths dialogs and drops delivered, and draws the page again.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/launcher/game_status.h"
#include "host/launcher/launcher_pages.h"
#include "host/launcher/launcher_video.h"
#include "host/launcher/settings_file.h"
#include "loader/game_table.h"
#include "loader/launch_options.h"

namespace host {

enum class LauncherOutcome { Start, Quit, NoWindow };
struct LauncherResult {
  LauncherOutcome outcome = LauncherOutcome::NoWindow;
  loader::LaunchOptions options;
};

// What the launcher works with besides the game table and the settings.
struct LauncherContext {
  std::vector<std::string> option_arguments;
  SettingsPlace place;
  LauncherServices services;
};

// Shows the launcher with the settings (after the settings file) and gives
// the player's choice; Start saves the settings file first. Without a
// window it gives NoWindow and the settings as the file left them.
LauncherResult run_launcher(const loader::GameTable& game, loader::LaunchOptions settings,
                            const LauncherContext& context);

// The frame loop's state, for the tests of its parts.
enum class LauncherPage { Main, Advanced };
enum class FrameOutcome { Stay, Start, Quit };

class LauncherLoop {
 public:
  LauncherLoop(const LauncherVideo& video, const loader::GameTable& game, const LauncherServices& services,
               loader::LaunchOptions& settings);

  // Runs frames until the player starts the game or quits.
  FrameOutcome run();
  // One pass over the pending events, then the path intake and, for Start,
  // the game's preparation.
  FrameOutcome take_events_and_paths();
  void draw() const;

  // The note the footer shows now.
  std::optional<LauncherNote> note() const;

  LauncherPage page() const { return page_; }
  const std::vector<LauncherRow>& rows() const { return rows_; }
  std::size_t focus() const { return focus_; }
  const GameStatus& status() const { return status_; }

 private:
  struct Intent;
  void handle(sdl3::SDL_Event& event);
  void resolve(const Intent& intent);
  void press(const LauncherRow& row, int step);
  void show_page(LauncherPage page);
  std::optional<std::size_t> row_index(RowKind kind) const;
  std::optional<std::size_t> row_at(float x, float y) const;
  int mouse_step(const LauncherRow& row, float x) const;
  void path_intake();
  void prepare_game();
  void open_dialog(RowKind kind);

  const LauncherVideo& video_;
  const loader::GameTable& game_;
  const LauncherServices& services_;
  loader::LaunchOptions& settings_;
  LauncherPage page_ = LauncherPage::Main;
  std::vector<LauncherRow> rows_;
  std::size_t focus_ = 0;
  GameStatus status_;
  std::optional<LauncherNote> warning_, probe_note_, slot_note_;
  FrameOutcome outcome_ = FrameOutcome::Stay;
  std::string dialog_folder_;  // outlives a dialog that reads it late
};

}  // namespace host
