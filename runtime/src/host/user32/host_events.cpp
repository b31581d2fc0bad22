#include "host/user32/host_events.h"

#include <algorithm>
#include <array>

#include "host/dinput/dinput.h"
#include "host/dinput/message_queue.h"
#include "host/hotkeys/gamepad.h"
#include "host/hotkeys/hotkeys.h"
#include "host/video/video_state.h"
#include "sys/platform.h"

namespace host {

namespace {

struct KeyEntry {
  std::uint8_t scan = 0;  // 0: no scan code
  bool extended = false;
  std::uint8_t dik = 0;   // 0: no DirectInput code
};

constexpr std::size_t kScancodes = 232;

constexpr std::array<KeyEntry, kScancodes> make_key_table() {
  std::array<KeyEntry, kScancodes> t{};
  auto plain = [&](std::size_t sc, std::uint8_t scan) { t[sc] = {scan, false, scan}; };
  auto ext = [&](std::size_t sc, std::uint8_t scan) {
    t[sc] = {scan, true, static_cast<std::uint8_t>(scan + 0x80)};
  };
  constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (std::size_t i = 0; i < 26; ++i) plain(4 + i, kLetters[i]);
  for (std::size_t i = 0; i < 10; ++i) plain(30 + i, static_cast<std::uint8_t>(2 + i));  // 1..9, 0
  constexpr std::uint8_t kControls[] = {28, 1, 14, 15, 57, 12, 13, 26, 27};          // 40..48
  for (std::size_t i = 0; i < std::size(kControls); ++i) plain(40 + i, kControls[i]);
  constexpr std::uint8_t kPunctuation[] = {43, 43, 39, 40, 41, 51, 52, 53, 58};      // 49..57
  for (std::size_t i = 0; i < std::size(kPunctuation); ++i) plain(49 + i, kPunctuation[i]);
  for (std::size_t i = 0; i < 10; ++i) plain(58 + i, static_cast<std::uint8_t>(59 + i));  // F1..F10
  plain(68, 87);
  plain(69, 88);
  t[70] = {0, false, 0xB7};  // Print screen: DirectInput only
  plain(71, 70);
  t[72] = {69, false, 0xC5};  // Pause
  constexpr std::uint8_t kNavigation[] = {82, 71, 73, 83, 79, 81, 77, 75, 80, 72};  // 73..82
  for (std::size_t i = 0; i < std::size(kNavigation); ++i) ext(73 + i, kNavigation[i]);
  plain(83, 69);
  ext(84, 53);
  plain(85, 55);
  plain(86, 74);
  plain(87, 78);
  ext(88, 28);
  constexpr std::uint8_t kKeypad[] = {79, 80, 81, 75, 76, 77, 71, 72, 73, 82, 83};  // 89..99
  for (std::size_t i = 0; i < std::size(kKeypad); ++i) plain(89 + i, kKeypad[i]);
  plain(100, 86);
  plain(224, 29);
  plain(225, 42);
  plain(226, 56);
  t[227] = {0, false, 0xDB};  // Left GUI
  ext(228, 29);
  plain(229, 54);
  ext(230, 56);
  t[231] = {0, false, 0xDC};  // Right GUI
  return t;
}

constexpr std::array<KeyEntry, kScancodes> kKeyTable = make_key_table();

// SDL keycodes of the keys with a virtual key outside the printable range.
constexpr std::uint32_t kKeyInsert = 0x40000049u;
constexpr std::uint32_t kKeyLeftCtrl = 0x400000E0u;

std::uint32_t mouse_key_flags(std::uint32_t held) {
  std::uint32_t flags = 0;
  if (held & (1u << 1)) flags |= kMkLButton;
  if (held & (1u << 3)) flags |= kMkRButton;
  if (held & (1u << 2)) flags |= kMkMButton;
  return flags;
}

// The hotkey bound to `value`, by binding order; none when unbound.
std::optional<std::size_t> hotkey_of(std::uint32_t value) {
  const HotkeyValues bindings = current_hotkeys();
  for (std::size_t i = 0; i < bindings.size(); ++i)
    if (bindings[i] == value) return i;
  return std::nullopt;
}

void keyboard(::HostState& host, const sdl3::SDL_KeyboardEvent& event, bool down) {
  const auto sc = static_cast<std::uint32_t>(event.scancode);
  const std::uint32_t key = event.key;
  if (key != 0) {
    if (const auto hotkey = hotkey_of(key)) {
      if (down) run_hotkey(host, *hotkey);
      return;
    }
  }
  if (const std::uint32_t dik = dik_of_scancode(sc); dik != 0)
    dinput_set_key(dinput_of(host), dik, down, input_now_ns(host));

  const std::uint32_t vk = virtual_key_of(key);
  const std::optional<ScanCode> scan = windows_scan_code(sc);
  if (vk == 0 && !scan) return;
  std::uint32_t lparam = 1;
  if (scan) lparam |= std::uint32_t{scan->code} << 16 | (scan->extended ? 1u << 24 : 0u);
  if (!down) lparam |= 0xC0000000u;
  post_guest_message(host, {down ? kWmKeyDown : kWmKeyUp, vk, lparam});

  if (down && ((key >= 32 && key <= 126) || key == 8 || key == 9 || key == 13 || key == 27))
    post_guest_message(host, {kWmChar, key, 0});
}

void mouse_motion(::HostState& host, const sdl3::SDL_MouseMotionEvent& event) {
  video::VideoState& video = *host.video;
  if (!video.relative_mouse) {
    video.relative_mouse = true;
    video.motion_remainder[0] = video.motion_remainder[1] = 0.0f;
    video.sdl.SDL_SetWindowRelativeMouseMode(video.window, true);
  }
  const float ux = video.motion_remainder[0] + event.xrel;
  const float uy = video.motion_remainder[1] + event.yrel;
  const std::int32_t ix = whole_part(ux), iy = whole_part(uy);
  video.motion_remainder[0] = ux - static_cast<float>(ix);
  video.motion_remainder[1] = uy - static_cast<float>(iy);
  if (!(video.motion_remainder[0] == video.motion_remainder[0])) video.motion_remainder[0] = 0.0f;
  if (!(video.motion_remainder[1] == video.motion_remainder[1])) video.motion_remainder[1] = 0.0f;
  const float x = std::clamp(static_cast<float>(host.cursor_pos.x) + static_cast<float>(ix), 0.0f, 639.0f);
  const float y = std::clamp(static_cast<float>(host.cursor_pos.y) + static_cast<float>(iy), 0.0f, 479.0f);
  host.cursor_pos = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  post_guest_message(host, {kWmMouseMove, 0, position_lparam(host.cursor_pos)});
}

void mouse_button(::HostState& host, const sdl3::SDL_MouseButtonEvent& event, bool down) {
  video::VideoState& video = *host.video;
  const std::uint32_t b = event.button;
  if (b < 32) {
    if (down) {
      video.held_buttons |= 1u << b;
    } else {
      video.held_buttons &= ~(1u << b);
    }
  }
  std::uint32_t message = 0;
  switch (b) {
    case 1: message = down ? kWmLButtonDown : kWmLButtonUp; break;
    case 2: message = down ? kWmMButtonDown : kWmMButtonUp; break;
    case 3: message = down ? kWmRButtonDown : kWmRButtonUp; break;
    default: return;
  }
  post_guest_message(host, {message, mouse_key_flags(video.held_buttons), position_lparam(host.cursor_pos)});
}

void mouse_wheel(::HostState& host, const sdl3::SDL_MouseWheelEvent& event) {
  video::VideoState& video = *host.video;
  const float t = event.y * 120.0f + video.wheel_remainder;
  const std::int32_t steps = whole_part(t / 120.0f);
  const float delta = static_cast<float>(steps) * 120.0f;
  video.wheel_remainder = (t == t) ? t - delta : 0.0f;
  if (steps == 0) return;
  const auto delta_word = static_cast<std::uint32_t>(static_cast<std::int64_t>(steps) * 120) & 0xFFFFu;
  post_guest_message(host, {kWmMouseWheel, mouse_key_flags(video.held_buttons) | delta_word << 16,
                            position_lparam(host.cursor_pos)});
}

void pad_button(cpu::MachineState& m, ::HostState& host, const sdl3::SDL_GamepadButtonEvent& event, bool down) {
  if (const auto hotkey = hotkey_of(kPadBinding + event.button)) {
    if (down) run_hotkey(host, *hotkey);
    return;
  }
  pad_button_event(m, event.button, down);
}

}  // namespace

std::optional<ScanCode> windows_scan_code(std::uint32_t sc) {
  if (sc >= kScancodes || kKeyTable[sc].scan == 0) return std::nullopt;
  return ScanCode{kKeyTable[sc].scan, kKeyTable[sc].extended};
}

std::uint32_t dik_of_scancode(std::uint32_t sc) { return sc < kScancodes ? kKeyTable[sc].dik : 0; }

std::uint32_t virtual_key_of(std::uint32_t key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= '0' && key <= '9') return key;
  switch (key) {
    case 8: case 9: case 13: case 27: case 32: return key;
    case 127: return 46;  // Delete
    case kKeyInsert: return 45;
    case 0x4000004Au: return 36;  // Home
    case 0x4000004Bu: return 33;  // Page up
    case 0x4000004Du: return 35;  // End
    case 0x4000004Eu: return 34;  // Page down
    case 0x4000004Fu: return 39;  // Right
    case 0x40000050u: return 37;  // Left
    case 0x40000051u: return 40;  // Down
    case 0x40000052u: return 38;  // Up
    case kKeyLeftCtrl: case 0x400000E4u: return 17;
    case 0x400000E1u: case 0x400000E5u: return 16;  // Shift
    case 0x400000E2u: case 0x400000E6u: return 18;  // Alt
    default: break;
  }
  if (key >= kKeyF1 && key < kKeyF1 + 12) return 112 + (key - kKeyF1);
  return 0;
}

void run_hotkey(::HostState& host, std::size_t binding) {
  video::VideoState* video = host.video.get();
  switch (binding) {
    case kHotkeyStats:
      if (video) video->stats_overlay = !video->stats_overlay;
      break;
    case kHotkeyFullscreen:
      if (video) {
        video->fullscreen = !video->fullscreen;
        video->sdl.SDL_SetWindowFullscreen(video->window, video->fullscreen);
      }
      break;
    case kHotkeyHudSize:
      ++host.hud_size_presses;
      break;
    default:
      break;
  }
}

void translate_host_event(cpu::MachineState& m, const sdl3::SDL_Event& event) {
  ::HostState& host = host_of(m);
  switch (event.type) {
    case sdl3::SDL_EVENT_QUIT:
      sys::exit_process(0);
    case sdl3::SDL_EVENT_KEY_DOWN:
    case sdl3::SDL_EVENT_KEY_UP:
      keyboard(host, event.key, event.type == sdl3::SDL_EVENT_KEY_DOWN);
      break;
    case sdl3::SDL_EVENT_MOUSE_MOTION:
      if (!host.video) return;
      mouse_motion(host, event.motion);
      break;
    case sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN:
    case sdl3::SDL_EVENT_MOUSE_BUTTON_UP:
      if (!host.video) return;
      mouse_button(host, event.button, event.type == sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN);
      break;
    case sdl3::SDL_EVENT_MOUSE_WHEEL:
      if (!host.video) return;
      mouse_wheel(host, event.wheel);
      break;
    case sdl3::SDL_EVENT_GAMEPAD_AXIS_MOTION:
      gamepad_axis_event(gamepad_of(host), event.gaxis.axis, event.gaxis.value);
      break;
    case sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case sdl3::SDL_EVENT_GAMEPAD_BUTTON_UP:
      pad_button(m, host, event.gbutton, event.type == sdl3::SDL_EVENT_GAMEPAD_BUTTON_DOWN);
      break;
    case sdl3::SDL_EVENT_GAMEPAD_ADDED:
      if (!host.video) return;
      host.video->sdl.SDL_OpenGamepad(event.gdevice.which);
      break;
    case sdl3::SDL_EVENT_GAMEPAD_REMOVED:
      gamepad_reset(m);
      break;
    default:
      return;
  }
  ++host.translated_input_events;
}

void to_guest_units(const video::VideoState& video, sdl3::SDL_Event& event) {
  const bool motion = event.type == sdl3::SDL_EVENT_MOUSE_MOTION;
  const bool button =
      event.type == sdl3::SDL_EVENT_MOUSE_BUTTON_DOWN || event.type == sdl3::SDL_EVENT_MOUSE_BUTTON_UP;
  if (!motion && !button) return;
  int w = 0, h = 0;
  video.sdl.SDL_GetWindowSize(video.window, &w, &h);
  std::int64_t W = w < 2 ? 1 : w, H = h < 2 ? 1 : h;
  if (W * 480 < H * 640) {
    H = std::max<std::int64_t>(W * 480 / 640, 1);  // a sliver of a window still divides
  } else {
    W = std::max<std::int64_t>(H * 640 / 480, 1);
  }
  const float margin_x = static_cast<float>((w - W) / 2), margin_y = static_cast<float>((h - H) / 2);
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  if (motion) {
    event.motion.x = (event.motion.x - margin_x) * 640.0f / fw;
    event.motion.y = (event.motion.y - margin_y) * 480.0f / fh;
    event.motion.xrel = event.motion.xrel * 640.0f / fw;
    event.motion.yrel = event.motion.yrel * 480.0f / fh;
  } else {
    event.button.x = (event.button.x - margin_x) * 640.0f / fw;
    event.button.y = (event.button.y - margin_y) * 480.0f / fh;
  }
}

}  // namespace host
