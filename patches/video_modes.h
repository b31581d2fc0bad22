// Wide-screen video modes: the options menu file gains entries for them
// each time the engine loads it, and a size that none of the engine's
// standard modes has is named in the mode variable as "W x H".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu/guest.h"

namespace patches {

using guest::Address;
using guest::Machine;

inline constexpr Address kVfsLoadFile = 0x430df0;
inline constexpr Address kModeNameRoutine = 0x40ab60;
inline constexpr Address kTagmemAllocFile = 0x4392a0;
inline constexpr Address kTagmemFreeForCgame = 0x4392b0;
inline constexpr Address kCvarStoreText = 0x42f2a0;
inline constexpr Address kVideoWidth = 0xb12868;   // i32
inline constexpr Address kVideoHeight = 0xb1286c;  // i32
inline constexpr Address kModeVariableName = 0x4df828;

struct ModeSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const ModeSize&) const = default;
  auto operator<=>(const ModeSize&) const = default;
};

// The sizes the engine's own menu and mode names cover.
bool is_standard_mode(ModeSize size);

// The end of the line holding the first `needle` (before its CR LF or LF),
// or none when the text has no `needle`.
std::optional<std::size_t> find_line_end(std::string_view text, std::string_view needle);

// The modes the menu gains, numbered 20 up in this order: the built-in
// wide modes and the desktop's size (when at least 640 x 480), without the
// standard modes, sorted and without repeats.
std::vector<ModeSize> added_menu_modes(std::optional<std::pair<int, int>> desktop);

// The menu file with a link line and a popup line per mode inserted at the
// ends of the lines of the largest standard mode's entries; none when those
// are missing or out of order. Bytes elsewhere are kept as they are.
std::optional<std::string> with_added_modes(std::string_view text, std::span<const ModeSize> modes);

// vfs_load_file through its translated body `load_file`, then the menu file
// "ui/options.urc" (any case, either slash) swapped for the longer text in
// a new file buffer of the engine's.
void options_menu(Machine& m, cpu::TranslatedFunction load_file, std::optional<std::pair<int, int>> desktop);
void options_menu_hook(Machine& m);

// The routine at 0x40ab60 through its translated body, then the mode
// variable set to "W x H" when the current size is no standard mode.
void mode_name(Machine& m, cpu::TranslatedFunction routine);
void mode_name_hook(Machine& m);

}  // namespace patches
