#include "host/launcher/launcher_loop.h"

#include <algorithm>

#include "host/launcher/hotkeys_page.h"
#include "loader/path_text.h"

namespace host {

namespace {

constexpr std::uint32_t kKeyReturn = 13, kKeySpace = 32, kKeyEscape = 27;
constexpr std::uint32_t kKeyRight = 0x4000004F, kKeyLeft = 0x40000050, kKeyDown = 0x40000051, kKeyUp = 0x40000052;
constexpr std::uint8_t kPadSouth = 0, kPadEast = 1, kPadStart = 6, kPadUp = 11, kPadDown = 12, kPadLeft = 13,
                       kPadRight = 14;

bool bare_argument_given(std::span<const std::string> arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return a.size() < 2 || !a.starts_with("--"); });
}

// `value` advanced by `step` (0 counts as +1) within 0 to count - 1.
std::uint64_t cycled(std::uint64_t value, int step, std::uint64_t count) {
  if (count == 0) return value;
  const std::int64_t by = step == 0 ? 1 : step;
  const std::int64_t n = static_cast<std::int64_t>(count);
  const std::int64_t v = static_cast<std::int64_t>(value % count) + by;
  return static_cast<std::uint64_t>(((v % n) + n) % n);
}

}  // namespace

struct LauncherLoop::Intent {
  enum class Kind { None, Move, Press, Back } kind = Kind::None;
  int value = 0;       // the move's delta or the press's step
  bool close = false;  // a back that asks to close the window
};

LauncherLoop::LauncherLoop(const LauncherVideo& video, const loader::GameTable& game,
                           const LauncherServices& services, loader::LaunchOptions& settings)
    : video_(video), game_(game), services_(services), settings_(settings) {
  rows_ = page_rows(services_, game_, settings_, false);
  status_ = game_status(services_, game_, settings_.folder, settings_.add_patch);
  launcher_log(status_.text);
  warning_ = duplicate_files_warning(settings_.folder);
  probe_note_ = probe_note(game_, settings_);
  focus_ = status_.game_ok ? row_index(RowKind::Start).value_or(0) : 0;
}

std::optional<std::size_t> LauncherLoop::row_index(RowKind kind) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == kind) return i;
  return std::nullopt;
}

void LauncherLoop::show_page(LauncherPage page) {
  page_ = page;
  rows_ = page_rows(services_, game_, settings_, page == LauncherPage::Advanced);
}

std::optional<std::size_t> LauncherLoop::row_at(float x, float y) const {
  if (x < 12.0f || x >= 308.0f) return std::nullopt;
  const std::size_t header = page_ == LauncherPage::Main ? 1 : 0;
  const std::size_t n = rows_.size();
  const float band = static_cast<float>(n > header ? n - header : 1);
  const float pitch = std::min(124.0f / std::max(band, 1.0f), 20.0f);
  const float gap = std::max(2.0f * pitch / 20.0f, 1.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < header) {
      if (y >= 34.0f && y < 80.0f) return i;
      continue;
    }
    const float top = 86.0f + static_cast<float>(i - header) * pitch;
    if (y >= top && y < top + pitch - gap) return i;
  }
  return std::nullopt;
}

int LauncherLoop::mouse_step(const LauncherRow& row, float x) const {
  const std::optional<std::string> value = row_value_text(services_, game_, row, settings_);
  if (!value) return 0;
  const float start = 304.0f - 8.0f * static_cast<float>(character_count(*value));
  if (x >= start - 8.0f && x < start + 12.0f) return -1;
  if (x >= 292.0f && x < 312.0f) return 1;
  return 0;
}

void LauncherLoop::handle(sdl3::SDL_Event& e) {
  using Kind = Intent::Kind;
  Intent intent;
  switch (e.type) {
    case sdl3::SDL_EVENT_QUIT: intent = {Kind::Back, 0, true}; break;
    case sdl3::SDL_EVENT_KEY_DOWN:
      switch (e.key.key) {
        case kKeyReturn:
        case kKeySpace: intent = {Kind::Press, 0}; break;
        case kKeyEscape: intent = {Kind::Back}; break;
        case kKeyRight: intent = {Kind::Press, 1}; break;
        case kKeyLeft: intent = {Kind::Press, -1}; break;
        case kKeyDown: intent = {Kind::Move, 1}; break;
        case kKeyUp: intent = {Kind::Move, -1}; break;
        default: break;
      }
      break;
    case sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      switch (e.gbutton.button) {
        case kPadSouth: intent = {Kind::Press, 0}; break;
        case kPadEast: intent = {Kind::Back}; break;
        case kPadStart:
          show_page(LauncherPage::Main);
          if (auto start = row_index(RowKind::Start)) focus_ = *start;
          intent = {Kind::Press, 0};
          break;
        case kPadUp: intent = {Kind::Move, -1}; break;
        case kPadDown: intent = {Kind::Move, 1}; break;
        case kPadLeft: intent = {Kind::Press, -1}; break;
        case kPadRight: intent = {Kind::Press, 1}; break;
        default: break;
      }
      break;
    case sdl3::SDL_EVENT_GAMEPAD_ADDED: video_.SDL_OpenGamepad(e.gdevice.which); break;
    case sdl3::SDL_EVENT_DROP_FILE:
      if (e.drop.data) picked_path_slot().put(valid_utf8(e.drop.data));
      break;
    case sdl3::SDL_EVENT_MOUSE_MOTION:
      if (auto row = row_at(e.motion.x, e.motion.y)) focus_ = *row;
      break;
    case sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN:
      if (auto row = row_at(e.button.x, e.button.y)) {
        focus_ = *row;
        intent = {Kind::Press, mouse_step(rows_[*row], e.button.x)};
      }
      break;
    default: break;
  }
  if (intent.kind != Kind::None) resolve(intent);
}

void LauncherLoop::resolve(const Intent& intent) {
  using Kind = Intent::Kind;
  const bool has_focus = focus_ < rows_.size();
  const RowKind focused = has_focus ? rows_[focus_].kind : RowKind::Files;
  if (page_ == LauncherPage::Advanced &&
      ((intent.kind == Kind::Back && (!intent.close || focused == RowKind::Back)) ||
       (intent.kind == Kind::Press && intent.value == 0 && focused == RowKind::Back))) {
    show_page(LauncherPage::Main);
    focus_ = row_index(RowKind::Advanced).value_or(0);
    return;
  }
  if (page_ == LauncherPage::Main && intent.kind == Kind::Press && intent.value == 0 && focused == RowKind::Advanced) {
    show_page(LauncherPage::Advanced);
    focus_ = 0;
    return;
  }
  if (intent.kind == Kind::Back) {
    outcome_ = FrameOutcome::Quit;
    return;
  }
  if (rows_.empty()) return;
  if (intent.kind == Kind::Move) {
    const std::size_t n = rows_.size();
    focus_ = intent.value > 0 ? (focus_ + 1) % n : (focus_ % n + n - 1) % n;
    return;
  }
  if (intent.kind == Kind::Press && has_focus) {
    const LauncherRow row = rows_[focus_];
    launcher_log("pressed " + row_debug_text(row) + ", step " + std::to_string(intent.value));
    press(row, intent.value);
    probe_note_ = probe_note(game_, settings_);
  }
}

void LauncherLoop::open_dialog(RowKind kind) {
  if (kind == RowKind::Folder) {
    dialog_folder_ = dialog_start_folder(settings_.folder);
    video_.SDL_ShowOpenFolderDialog(folder_dialog_done, nullptr, video_.window, dialog_folder_.c_str(), false);
  } else if (kind == RowKind::File) {
    dialog_folder_ = dialog_start_folder(settings_.folder);
    video_.SDL_ShowOpenFileDialog(folder_dialog_done, nullptr, video_.window, nullptr, 0, dialog_folder_.c_str(),
                                  false);
  } else {
    dialog_folder_ = dialog_start_folder(settings_.add_patch.empty() ? settings_.folder : settings_.add_patch);
    video_.SDL_ShowOpenFileDialog(file_dialog_done, nullptr, video_.window, nullptr, 0, dialog_folder_.c_str(), false);
  }
}

void LauncherLoop::press(const LauncherRow& row, int step) {
  loader::LaunchOptions& s = settings_;
  const bool software = is_software_renderer(game_, s.renderer);
  switch (row.kind) {
    case RowKind::Folder:
    case RowKind::File:
    case RowKind::Patch: open_dialog(row.kind); break;
    case RowKind::Scale: {
      if (software) break;
      std::int64_t scale = static_cast<std::int64_t>(s.scale) + (step == 0 ? 1 : step);
      if (scale <= 0) scale = 6;
      if (scale >= 7) scale = 1;
      s.scale = static_cast<std::uint32_t>(scale);
      break;
    }
    case RowKind::Drawing:
      if (!software) s.drawing_on_processor = !s.drawing_on_processor;
      break;
    case RowKind::Display: s.fullscreen = !s.fullscreen; break;
    case RowKind::Renderer: s.renderer = cycled(s.renderer, step, game_.renderers.size()); break;
    case RowKind::Language: s.language = cycled(s.language, step, game_.languages.size()); break;
    case RowKind::LanguagePack: {
      std::vector<std::string> packs{""};
      for (std::string& code : cached_languages_on_disc(services_, s.language_disc)) packs.push_back(std::move(code));
      std::uint64_t at = 0;
      for (std::size_t i = 0; i < packs.size(); ++i)
        if (loader::equal_ignoring_ascii_case(packs[i], s.language_pack)) {
          at = i;
          break;
        }
      s.language_pack = packs[cycled(at, step, packs.size())];
      break;
    }
    case RowKind::Switch:
      if (row.index < s.guest_flags.size()) s.guest_flags[row.index] = !s.guest_flags[row.index];
      break;
    case RowKind::Mod:
      if (row.index < s.choice_indexes.size() && row.index < game_.patch_options.size())
        s.choice_indexes[row.index] =
            cycled(s.choice_indexes[row.index], step, game_.patch_options[row.index].choices.size());
      break;
    case RowKind::SkipLauncher:
      if (status_.game_ok) s.skip_launcher = !s.skip_launcher;
      break;
    case RowKind::Hotkeys:
      if (step == 0) run_hotkeys_page(video_, game_);
      break;
    case RowKind::Start:
      if (step == 0 && status_.game_ok) outcome_ = FrameOutcome::Start;
      break;
    case RowKind::Quit:
      if (step == 0) outcome_ = FrameOutcome::Quit;
      break;
    case RowKind::Files:
    case RowKind::Advanced:
    case RowKind::Back: break;
  }
}

void LauncherLoop::path_intake() {
  loader::LaunchOptions& s = settings_;
  std::optional<std::string> picked = picked_path_slot().take();
  if (picked) {
    const std::string folder = folder_of_picked_path(*picked);
    const std::string resolved = resolve_picked_path(services_, *picked);
    if (services_.cd_install_state(resolved, "").kind == CdState::Kind::NotGameCd &&
        !game_status(services_, game_, resolved, "").game_ok &&
        !services_.languages_on_disc(loader::path_from_text(folder)).empty()) {
      launcher_log(quoted_path(*picked) + " isn't the game but has its languages: taken as the language disc");
      language_disc_slot().put(folder);
      slot_note_ = LauncherNote{"Not the game: used for languages", "Game files: choose the game or CD"};
      picked.reset();
    }
  }
  if (std::optional<std::string> disc = language_disc_slot().take()) {
    launcher_log("language disc " + quoted_path(*disc));
    s.language_disc = folder_of_picked_path(*disc);
    if (!s.language_pack.empty()) {
      const std::vector<std::string> packs = cached_languages_on_disc(services_, s.language_disc);
      if (std::none_of(packs.begin(), packs.end(),
                       [&](const std::string& code) { return loader::equal_ignoring_ascii_case(code, s.language_pack); }))
        s.language_pack.clear();
    }
  }
  if (picked) {
    launcher_log("picked " + quoted_path(*picked));
    slot_note_.reset();
    s.folder = resolve_picked_path(services_, *picked);
    if (services_.verify_game_folder(loader::path_from_text(s.folder)) &&
        services_.cd_install_state(s.folder, s.add_patch).kind != CdState::Kind::NotGameCd)
      s.language_disc = s.folder;
    status_ = game_status(services_, game_, s.folder, s.add_patch);
    launcher_log(status_.text);
    warning_ = duplicate_files_warning(s.folder);
    probe_note_ = probe_note(game_, s);
    show_page(LauncherPage::Main);
    focus_ = status_.game_ok ? row_index(RowKind::Start).value_or(0) : row_index(RowKind::Patch).value_or(0);
  }
  if (std::optional<std::string> patch = patch_path_slot().take()) {
    launcher_log("patch " + quoted_path(*patch));
    s.add_patch = *patch;
    status_ = game_status(services_, game_, s.folder, s.add_patch);
    launcher_log(status_.text);
    show_page(page_);
    if (status_.game_ok) {
      focus_ = row_index(RowKind::Start).value_or(0);
    } else if (!rows_.empty()) {
      focus_ = std::min(focus_, rows_.size() - 1);
    }
  }
}

void LauncherLoop::prepare_game() {
  loader::LaunchOptions& s = settings_;
  auto fail = [&](const std::string& message, bool shorten) {
    launcher_log(message);
    status_ = {shorten ? shorten_text(message, 36) : message, false};
    outcome_ = FrameOutcome::Stay;
    focus_ = 0;
  };
  auto run_task = [&](std::string_view log, std::string label, auto&& task) {
    launcher_log(log);
    ProgressScreen screen{video_, game_, std::move(label)};
    const disc::Progress progress = [&screen](std::uint64_t done, std::uint64_t total) {
      launcher_progress(screen, done, total);
      return true;
    };
    return task(progress);
  };
  if (services_.verify_game_folder(loader::path_from_text(s.folder)) &&
      services_.cd_install_state(s.folder, s.add_patch).kind != CdState::Kind::NotGameCd) {
    const loader::FolderOrMessage installed =
        run_task("installing from the CD", "Installing from the CD", [&](const disc::Progress& progress) {
          return services_.install_from_cd(s.folder, s.add_patch, s.language_pack, progress);
        });
    if (!installed.folder) return fail(installed.message, true);
    s.folder = *installed.folder;
    s.add_patch.clear();
  }
  if (disc::disc_is_image_path(loader::path_from_text(s.folder))) {
    const loader::FolderOrMessage unpacked =
        run_task("unpacking the disc image", "Unpacking the disc",
                 [&](const disc::Progress& progress) { return services_.unpack_disc_image(s.folder, progress); });
    if (!unpacked.folder) return fail(unpacked.message, false);
    s.folder = *unpacked.folder;
  }
  if (!services_.probe_writable(loader::path_from_text(s.folder))) {
    const loader::FolderOrMessage copied =
        run_task("copying the read-only game folder", "Copying the game from the disc",
                 [&](const disc::Progress& progress) { return services_.copy_game_folder(s.folder, progress); });
    if (!copied.folder) return fail(copied.message, false);
    s.folder = *copied.folder;
  }
}

FrameOutcome LauncherLoop::take_events_and_paths() {
  outcome_ = FrameOutcome::Stay;
  sdl3::SDL_Event event;
  while (outcome_ == FrameOutcome::Stay && video_.SDL_PollEvent(&event)) {
    video_.SDL_ConvertEventToRenderCoordinates(video_.renderer, &event);
    handle(event);
  }
  path_intake();
  if (outcome_ == FrameOutcome::Start) prepare_game();
  return outcome_;
}

std::optional<LauncherNote> LauncherLoop::note() const {
  if (slot_note_) return slot_note_;
  if (status_.text == kNeedsPatchStatus) return needs_patch_note();
  if (probe_note_) return probe_note_;
  return warning_;
}

void LauncherLoop::draw() const {
  draw_page(video_, services_, game_, settings_, status_, note(), rows_, focus_, page_ == LauncherPage::Advanced);
}

FrameOutcome LauncherLoop::run() {
  while (true) {
    const FrameOutcome outcome = take_events_and_paths();
    if (outcome != FrameOutcome::Stay) return outcome;
    draw();
    video_.SDL_Delay(16);
  }
}

LauncherResult run_launcher(const loader::GameTable& game, loader::LaunchOptions settings,
                            const LauncherContext& context) {
  load_settings(game, context.place, context.option_arguments, bare_argument_given(context.option_arguments),
                settings);
  set_launcher_style_once(game.launcher_style);
  log_settings_summary(game, settings);
  launcher_log("opening the window");
  std::string why;
  const std::optional<LauncherVideo> video = launcher_video_open(game, &why);
  if (!video) {
    launcher_log("no window: " + why);
    return {LauncherOutcome::NoWindow, std::move(settings)};
  }
  launcher_log("window open, checking the game");
  LauncherLoop loop(*video, game, context.services, settings);
  const FrameOutcome outcome = loop.run();
  launcher_log(outcome == FrameOutcome::Start ? "closing to start the game" : "closing, the player quit");
  log_settings_summary(game, settings);
  launcher_video_close(*video);
  if (outcome != FrameOutcome::Start) return {LauncherOutcome::Quit, std::move(settings)};
  save_settings_text(context.place, settings_text_at_start(game, settings));
  return {LauncherOutcome::Start, std::move(settings)};
}

}  // namespace host
