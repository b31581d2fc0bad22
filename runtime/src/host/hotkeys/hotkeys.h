// The runtime's own hotkeys: the frame counter, fullscreen and the HUD
// size, each bound to a keyboard key or a gamepad button. The bindings are
// process-wide: the launcher sets them from its settings file before the
// game starts and may change them, and the event translation of the game
// thread reads them. Every access copies or replaces the three values
// under one lock.
//
// A value is 0 (no binding), an SDL keycode, or kPadBinding plus an SDL
// gamepad button number. In the settings file each binding is a line
// "hotkey.<name>=<text>", for example "hotkey.hud_size=F8".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::uint32_t kPadBinding = 0x80000000u;
inline constexpr std::uint32_t kKeyF1 = 0x4000003Au;  // SDLK_F1; F2..F12 follow

struct HotkeyDefinition {
  std::string_view name;   // settings key after "hotkey."
  std::string_view label;  // shown by the launcher
  std::uint32_t default_value;
};

inline constexpr std::size_t kHotkeyStats = 0;
inline constexpr std::size_t kHotkeyFullscreen = 1;
inline constexpr std::size_t kHotkeyHudSize = 2;
inline constexpr HotkeyDefinition kHotkeyDefinitions[] = {
    {"stats", "Frame counter", 0x40000043u},   // F10
    {"fullscreen", "Fullscreen", 0x40000044u}, // F11
    {"hud_size", "HUD size", 0x40000041u},     // F8
};

using HotkeyValues = std::array<std::uint32_t, 3>;

// SDL gamepad buttons 0..20 by name.
inline constexpr std::string_view kPadButtonNames[] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "LS", "RS", "LB", "RB",
    "D-pad up", "D-pad down", "D-pad left", "D-pad right", "Misc",
    "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad",
};
static_assert(std::size(kPadButtonNames) == 21);

// The three values in binding order; the defaults while none were stored.
HotkeyValues current_hotkeys();
void set_hotkeys(const HotkeyValues& values);
// Binds one hotkey; a value another hotkey holds moves that one to this
// hotkey's old value, so two never share a key. An index past the last
// binding changes nothing.
void set_hotkey(std::size_t index, std::uint32_t value);

// One line of the settings file. True when the key is a hotkey key (begins
// with "hotkey."), whether or not the value was understood; a value that
// is not understood leaves the binding as it was.
bool parse_hotkey_setting(std::string_view key, std::string_view value);

// The text stored in the settings file ("none", "F8", "pad:Start", "Q" for
// the key 'q', "0x4000004a"); parse_hotkey_setting reads it back as the
// same value, whatever the value.
std::string hotkey_binding_text(std::uint32_t value);
// The text shown to the player ("None", "Pad Start", "F8", or SDL's name of the key).
std::string hotkey_display_text(std::uint32_t value);
// The settings file's hotkey lines, "hotkey.<name>=<binding text>", one per
// definition and value paired in order (the shorter list decides); the
// built-in definitions when none are given.
std::string join_hotkey_texts(std::span<const HotkeyDefinition> definitions, std::span<const std::uint32_t> values);
std::string join_hotkey_texts(std::span<const std::uint32_t> values);

}  // namespace host
