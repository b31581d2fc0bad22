#include "host/launcher/launcher_pages.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "host/launcher/launcher_decor.h"
#include "loader/launch_options.h"
#include "loader/path_text.h"

namespace host {

namespace {

std::atomic<bool> capturing{false};

constexpr std::string_view kKindNames[] = {"Folder", "File",  "Patch",        "Scale",   "Drawing",  "Display",
                                           "Renderer", "Language", "LanguagePack", "Switch", "Mod",    "Files",
                                           "SkipLauncher", "Hotkeys", "Advanced", "Back",  "Start",  "Quit"};
constexpr std::string_view kLabels[] = {"Game files",
                                        "Choose a disc image or game file",
                                        "Add patch 1.02",
                                        "3D resolution",
                                        "3D drawn by",
                                        "Display",
                                        "Renderer",
                                        "Text language",
                                        "Language",
                                        "",
                                        "",
                                        "Files kept",
                                        "Skip launcher next time",
                                        "Hotkeys...",
                                        "Advanced settings...",
                                        "Back",
                                        "Start game",
                                        "Quit"};

bool named(const loader::NamedChoice& choice, std::string_view name) {
  return loader::equal_ignoring_ascii_case(choice.name, name) ||
         loader::equal_ignoring_ascii_case(choice.command_word, name);
}

bool has_glide(const loader::GameTable& game) {
  return std::any_of(game.renderers.begin(), game.renderers.end(),
                     [](const loader::NamedChoice& c) { return named(c, "glide"); });
}

std::vector<LauncherRow> advanced_rows_without_back(const loader::GameTable& game) {
  std::vector<LauncherRow> rows;
  if (!game.renderers.empty()) {
    if (has_glide(game)) rows.push_back({RowKind::Drawing});
    if (game.renderers.size() > 1) rows.push_back({RowKind::Renderer});
  }
  for (std::size_t i = 0; i < game.patch_options.size(); ++i)
    if (game.patch_options[i].page != 0 && game.patch_options[i].unlisted != 1) rows.push_back({RowKind::Mod, i});
  return rows;
}

float centred(std::string_view text) { return (320.0f - 8.0f * static_cast<float>(character_count(text))) / 2.0f; }
float right_aligned(std::string_view text) { return 304.0f - 8.0f * static_cast<float>(character_count(text)); }

std::string final_name(std::string_view path) {
  return loader::path_text(loader::path_from_text(path).filename());
}

}  // namespace

std::string row_debug_text(const LauncherRow& row) {
  std::string text(kKindNames[static_cast<std::size_t>(row.kind)]);
  if (row.kind == RowKind::Switch || row.kind == RowKind::Mod) text += "(" + std::to_string(row.index) + ")";
  return text;
}

std::string row_label(const loader::GameTable& game, const LauncherRow& row) {
  if (row.kind == RowKind::Switch)
    return row.index < game.guest_flags.size() ? std::string(game.guest_flags[row.index].option_text) : "";
  if (row.kind == RowKind::Mod)
    return row.index < game.patch_options.size() ? std::string(game.patch_options[row.index].label) : "";
  return std::string(kLabels[static_cast<std::size_t>(row.kind)]);
}

bool is_software_renderer(const loader::GameTable& game, std::uint64_t renderer) {
  return renderer < game.renderers.size() && named(game.renderers[renderer], "software");
}

std::vector<LauncherRow> page_rows(const LauncherServices& services, const loader::GameTable& game,
                                   const loader::LaunchOptions& settings, bool advanced) {
  std::vector<LauncherRow> advanced_rows = advanced_rows_without_back(game);
  if (advanced) {
    advanced_rows.push_back({RowKind::Back});
    return advanced_rows;
  }
  std::vector<LauncherRow> rows{{RowKind::Folder}, {RowKind::File}};
  if (const std::optional<GameStatus> cd = cd_status(services, game, settings.folder, settings.add_patch)) {
    const bool patch_matters = cd->text == "That file isn't the UK patch 1.02" ||
                               cd->text == "CD + patch: installed at start" || cd->text == kNeedsPatchStatus;
    if (patch_matters && services.verify_game_folder(loader::path_from_text(settings.folder)))
      rows.push_back({RowKind::Patch});
  }
  if (has_glide(game)) rows.push_back({RowKind::Scale});
  rows.push_back({RowKind::Display});
  if (game.languages.size() >= 2) rows.push_back({RowKind::Language});
  rows.push_back({RowKind::LanguagePack});
  for (std::size_t i = 0; i < game.guest_flags.size(); ++i) rows.push_back({RowKind::Switch, i});
  for (std::size_t i = 0; i < game.patch_options.size(); ++i)
    if (game.patch_options[i].page == 0 && game.patch_options[i].unlisted != 1) rows.push_back({RowKind::Mod, i});
  rows.push_back({RowKind::SkipLauncher});
  rows.push_back({RowKind::Hotkeys});
  if (!advanced_rows.empty()) rows.push_back({RowKind::Advanced});
  rows.push_back({RowKind::Start});
  rows.push_back({RowKind::Quit});
  return rows;
}

std::optional<std::string> row_value_text(const LauncherServices& services, const loader::GameTable& game,
                                          const LauncherRow& row, const loader::LaunchOptions& s) {
  std::optional<std::string> v;
  const bool software = is_software_renderer(game, s.renderer);
  switch (row.kind) {
    case RowKind::Scale:
      if (!software) v = std::to_string(640 * s.scale) + " x " + std::to_string(480 * s.scale);
      break;
    case RowKind::Drawing:
      if (!software) v = s.drawing_on_processor ? "CPU" : "GPU (OpenGL)";
      break;
    case RowKind::Display: v = s.fullscreen ? "Fullscreen" : "Window"; break;
    case RowKind::Renderer:
      if (s.renderer < game.renderers.size()) v = std::string(game.renderers[s.renderer].name);
      break;
    case RowKind::Language:
      if (s.language < game.languages.size()) v = std::string(game.languages[s.language].name);
      break;
    case RowKind::LanguagePack:
      if (s.language_pack.empty()) {
        v = "As installed";
      } else {
        const std::string name = services.language_name(s.language_pack);
        const std::string disc = final_name(s.language_disc);
        v = disc.empty() ? name : name + " (" + shorten_text(disc, 12) + ")";
      }
      break;
    case RowKind::Switch:
      if (row.index < s.guest_flags.size()) v = s.guest_flags[row.index] ? "On" : "Off";
      break;
    case RowKind::Mod:
      if (row.index < game.patch_options.size() && row.index < s.choice_indexes.size()) {
        const loader::PatchOption& option = game.patch_options[row.index];
        const std::uint64_t choice = s.choice_indexes[row.index];
        if (choice < option.choices.size()) v = std::string(option.choices[choice]);
      }
      break;
    case RowKind::SkipLauncher: v = s.skip_launcher ? "On" : "Off"; break;
    default: break;
  }
  if (!v) return std::nullopt;
  return "< " + *v + " >";
}

FRect row_rect(std::size_t i, std::size_t count, bool advanced) {
  const std::size_t header = advanced ? 0 : 1;
  if (i < header) return {12, 34, 296, 46};
  const float band = static_cast<float>(count > header ? count - header : 1);
  const float pitch = std::min(124.0f / band, 20.0f);
  const float y = 86.0f + static_cast<float>(i - header) * pitch;
  return {12, y, 296, pitch - std::max(pitch / 10.0f, 1.0f)};
}

std::pair<std::string, std::string> path_lines(std::string_view path) {
  std::string text(path);
  std::size_t count = character_count(text);
  if (count <= 48) return {text, {}};
  if (count > 96) {
    text = "..." + std::string(last_characters(text, 93));
    count = 96;
  }
  std::size_t split = 48;
  std::size_t at = 0;
  for (std::size_t position = 0; position <= 47 && at < text.size(); ++position) {
    const std::size_t next = first_characters(std::string_view(text).substr(at), 1).size() + at;
    if (position >= count - 49 && (text[at] == '\\' || text[at] == '/')) split = position + 1;
    at = next;
  }
  const std::string first(first_characters(text, split));
  return {first, text.substr(first.size())};
}

void draw_page(const LauncherVideo& video, const LauncherServices& services, const loader::GameTable& game,
               const loader::LaunchOptions& settings, const GameStatus& status, const std::optional<LauncherNote>& note,
               const std::vector<LauncherRow>& rows, std::size_t focus, bool advanced) {
  const LauncherStyle style = current_launcher_style();
  launcher_background(video);
  launcher_title_bar(video, upper_case(game.title), game.version);
  if (advanced) {
    launcher_text(video, 16, 38, "Advanced settings", style.text);
    launcher_text(video, 16, 51, "The defaults suit most machines.", style.dim);
    launcher_text(video, 16, 64, "Change them if the game runs badly.", style.dim);
  }
  const bool software = is_software_renderer(game, settings.renderer);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LauncherRow& row = rows[i];
    const FRect r = row_rect(i, rows.size(), advanced);
    launcher_row_frame(video, r, i == focus);
    const float ty = r.y + (r.h - 8.0f) / 2.0f;
    const std::string label = row_label(game, row);
    auto label_and_plain = [&](std::string_view plain) {
      launcher_text(video, 16, ty, label, style.dim);
      launcher_text(video, right_aligned(plain), ty, plain, style.dim);
    };
    switch (row.kind) {
      case RowKind::Folder: {
        launcher_text(video, 16, r.y + 4, label, style.text);
        launcher_text(video, 176, r.y + 4, "Choose folder...", style.dim);
        const auto [first, second] = path_lines(display_path(settings.folder));
        launcher_small_text(video, 16, r.y + 15, first, style.value);
        launcher_small_text(video, 16, r.y + 23, second, style.value);
        launcher_text(video, 16, r.y + 34, shorten_text(status.text, 36), status.game_ok ? style.good : style.bad);
        break;
      }
      case RowKind::File: launcher_text(video, 16, ty, label, style.text); break;
      case RowKind::Patch: {
        launcher_text(video, 16, ty, label, style.text);
        const std::string name = final_name(settings.add_patch);
        if (settings.add_patch.empty() || name.empty()) {
          launcher_text(video, right_aligned("Choose file..."), ty, "Choose file...", style.dim);
        } else {
          const std::string shown = shorten_text(name, 14);
          launcher_text(video, right_aligned(shown), ty, shown, style.value);
        }
        break;
      }
      case RowKind::Hotkeys:
      case RowKind::Advanced:
      case RowKind::Back:
      case RowKind::Quit: launcher_text(video, centred(label), ty, label, style.text); break;
      case RowKind::Start: launcher_text(video, centred(label), ty, label, status.game_ok ? style.good : style.dim); break;
      default:
        if ((row.kind == RowKind::Scale || row.kind == RowKind::Drawing) && software) {
          label_and_plain(row.kind == RowKind::Scale ? "640 x 480" : "CPU");
        } else if (row.kind == RowKind::SkipLauncher && !status.game_ok) {
          label_and_plain("Off");
        } else {
          launcher_text(video, 16, ty, label, style.text);
          if (auto value = row_value_text(services, game, row, settings))
            launcher_text(video, right_aligned(*value), ty, *value, style.value);
        }
        break;
    }
  }

  if (note) {
    launcher_text(video, centred(note->first), 214, note->first, style.warning);
    launcher_text(video, centred(note->second), 226, note->second, style.warning);
  } else {
    std::string first;
    if (software) {
      first = "Software draws 3D at 640 x 480";
    } else if (settings.drawing_on_processor && settings.scale > 3) {
      first = "Higher 3D resolutions need a fast CPU";
    } else if (!settings.language_disc.empty()) {
      first = "Drop a disc image or folder here";
    } else {
      first = status.game_ok ? "More languages: choose the CD above" : "Drop a disc image or folder here";
    }
    const std::string second =
        advanced ? "Arrows/d-pad, Enter/A, Esc to go back" : "Arrows/d-pad, Enter/A, Esc to quit";
    launcher_text(video, centred(first), 214, first, style.dim);
    launcher_text(video, centred(second), 226, second, style.dim);
  }
  if (!picture_capture()) video.SDL_RenderPresent(video.renderer);
}

void set_picture_capture(bool on) { capturing.store(on); }
bool picture_capture() { return capturing.load(); }

}  // namespace host
