// user32.dll for the game: one window on one 640x480 screen with one
// cursor. The window functions feed the game's window procedure the
// messages a real window would get; the system values describe a display
// that always runs 640x480; the rest are stubs with fixed answers (handles
// of desktop, icons, device contexts and menus are fixed small numbers).
// The message functions live in message_pump.h.
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

// Fixed handles of the stubs, all below the first counter handle.
inline constexpr std::uint32_t kDesktopWindow = 16;
inline constexpr std::uint32_t kIconHandle = 20;
inline constexpr std::uint32_t kWindowDc = 32;
inline constexpr std::uint32_t kMemoryDc = 36;
inline constexpr std::uint32_t kStockObject = 40;
inline constexpr std::uint32_t kSolidBrush = 44;
inline constexpr std::uint32_t kFontHandle = 48;
inline constexpr std::uint32_t kPaletteHandle = 52;
inline constexpr std::uint32_t kMenuHandle = 64;
inline constexpr std::uint32_t kAcceleratorTable = 68;

// The CREATESTRUCT that WM_CREATE points to: 64 guest bytes.
inline constexpr std::uint32_t kCreateStructAddress = 0x7FFC0000u;

// Every user32 function the runtime answers (the formatting functions
// come from their own library description).
ImportLibrary user32_library();

// OemKeyScan's answer for a character: the scan code in the low word, 1 in
// the high word for Shift; 0xFFFFFFFF for a character the US keyboard
// does not type unshifted.
std::uint32_t oem_key_scan(std::uint8_t c);

}  // namespace host
