#include "host/launcher/hotkeys_page.h"

#include <cstdio>
#include <string>

#include "host/hotkeys/hotkeys.h"
#include "host/launcher/game_status.h"
#include "host/launcher/launcher_decor.h"

namespace host {

namespace {

constexpr std::size_t kRows = 5;  // three hotkeys, "Reset to defaults", "Back"
constexpr std::size_t kResetRow = 3;
constexpr std::size_t kBackRow = 4;

constexpr std::uint32_t kKeyReturn = 13, kKeySpace = 32, kKeyEscape = 27, kKeyBackspace = 8, kKeyDelete = 0x7F;
constexpr std::uint32_t kKeyDown = 0x40000051, kKeyUp = 0x40000052;
constexpr std::uint8_t kPadSouth = 0, kPadEast = 1, kPadWest = 2, kPadStart = 6, kPadUp = 11, kPadDown = 12;

float centred(std::string_view text) { return (320.0f - 8.0f * static_cast<float>(character_count(text))) / 2.0f; }

struct HotkeysPage {
  const LauncherVideo& video;
  const loader::GameTable& game;
  std::size_t focus = 0;
  bool capture = false;
  bool leave = false;

  void draw() const {
    const LauncherStyle style = current_launcher_style();
    launcher_background(video);
    launcher_title_bar(video, upper_case(game.title), game.version);
    launcher_text(video, 16, 38, "Hotkeys", style.text);
    launcher_text(video, 16, 51, "The keys this port adds, on keyboard or controller.", style.dim);
    launcher_text(video, 16, 64, "Move one that clashes with the game.", style.dim);
    const HotkeyValues values = current_hotkeys();
    for (std::size_t i = 0; i < kRows; ++i) {
      const float y = 86.0f + 20.0f * static_cast<float>(i);
      launcher_row_frame(video, {12, y, 296, 18}, i == focus);
      const float ty = y + 5.0f;
      if (i < kResetRow) {
        launcher_text(video, 16, ty, kHotkeyDefinitions[i].label, style.text);
        const std::string value =
            capture && i == focus ? std::string("Press a key or button") : hotkey_display_text(values[i]);
        launcher_text(video, 304.0f - 8.0f * static_cast<float>(character_count(value)), ty, value, style.value);
      } else {
        const std::string_view label = i == kResetRow ? "Reset to defaults" : "Back";
        launcher_text(video, centred(label), ty, label, style.text);
      }
    }
    const std::string_view hint =
        capture ? "Press a key or pad button, Esc/B to cancel" : "Enter: change  Del/X: none  Esc: back";
    launcher_text(video, centred(hint), 220, hint, style.dim);
  }

  std::string_view name() const { return kHotkeyDefinitions[focus].name; }

  void activate() {
    if (focus == kBackRow) {
      leave = true;
    } else if (focus == kResetRow) {
      set_hotkeys({kHotkeyDefinitions[0].default_value, kHotkeyDefinitions[1].default_value,
                   kHotkeyDefinitions[2].default_value});
      launcher_log("hotkeys reset");
    } else {
      capture = true;
    }
  }

  void turn_off() {
    if (focus >= kResetRow) return;
    HotkeyValues values = current_hotkeys();
    values[focus] = 0;
    set_hotkeys(values);
    launcher_log("hotkey " + std::string(name()) + " turned off");
  }

  void move(int delta) { focus = delta > 0 ? (focus + 1) % kRows : (focus + kRows - 1) % kRows; }

  std::optional<std::size_t> row_at(float x, float y) const {
    if (x < 12.0f || x >= 308.0f) return std::nullopt;
    for (std::size_t i = 0; i < kRows; ++i) {
      const float top = 86.0f + 20.0f * static_cast<float>(i);
      if (y >= top && y < top + 18.0f) return i;
    }
    return std::nullopt;
  }

  void handle_capture(const sdl3::SDL_Event& e) {
    if (e.type == sdl3::SDL_EVENT_QUIT) {
      capture = false;
      leave = true;
    } else if (e.type == sdl3::SDL_EVENT_KEY_DOWN) {
      capture = false;
      if (e.key.key == kKeyEscape) return;
      set_hotkey(focus, e.key.key);
      launcher_log("hotkey " + std::string(name()) + " set to " + hotkey_display_text(e.key.key));
    } else if (e.type == sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
      capture = false;
      if (e.gbutton.button == kPadEast) return;
      const std::uint32_t code = kPadBinding | e.gbutton.button;
      set_hotkey(focus, code);
      const std::string line = "launcher: hotkey " + std::string(name()) + " set to " + hotkey_display_text(code) + "\n";
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
  }

  void handle(const sdl3::SDL_Event& e) {
    if (capture) {
      handle_capture(e);
      return;
    }
    switch (e.type) {
      case sdl3::SDL_EVENT_QUIT: leave = true; break;
      case sdl3::SDL_EVENT_KEY_DOWN:
        switch (e.key.key) {
          case kKeyReturn:
          case kKeySpace: activate(); break;
          case kKeyEscape: leave = true; break;
          case kKeyBackspace:
          case kKeyDelete: turn_off(); break;
          case kKeyDown: move(1); break;
          case kKeyUp: move(-1); break;
          default: break;
        }
        break;
      case sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        switch (e.gbutton.button) {
          case kPadSouth: activate(); break;
          case kPadEast:
          case kPadStart: leave = true; break;
          case kPadWest: turn_off(); break;
          case kPadUp: move(-1); break;
          case kPadDown: move(1); break;
          default: break;
        }
        break;
      case sdl3::SDL_EVENT_MOUSE_MOTION:
        if (auto row = row_at(e.motion.x, e.motion.y)) focus = *row;
        break;
      case sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (auto row = row_at(e.button.x, e.button.y)) {
          focus = *row;
          activate();
        }
        break;
      default: break;
    }
  }
};

}  // namespace

void run_hotkeys_page(const LauncherVideo& video, const loader::GameTable& game) {
  HotkeysPage page{video, game};
  sdl3::SDL_Event event;
  while (!page.leave) {
    while (!video.SDL_PollEvent(&event)) {
      page.draw();
      video.SDL_RenderPresent(video.renderer);
      video.SDL_Delay(16);
    }
    video.SDL_ConvertEventToRenderCoordinates(video.renderer, &event);
    page.handle(event);
  }
}

}  // namespace host
