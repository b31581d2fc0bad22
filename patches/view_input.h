// View and mouse patches for present-day screens: a horizontal-plus field
// of view, quick clicks on picture widgets held until the next click, the
// menu cursor kept in the centred 640 x 480 area, and the client's screen
// update kept from one engine word until the first view of a game is
// computed. Their state is per thread: only the game thread calls them.
#pragma once

#include <cstdint>

#include "cpu/guest.h"

namespace patches {

using guest::Address;
using guest::Machine;

inline constexpr Address kComputeFov = 0x1202b4b0;  // client game
inline constexpr Address kMouseButtons = 0x457490;
inline constexpr Address kMouseMotion = 0x41e100;
inline constexpr Address kScreenUpdate = 0x424150;

inline constexpr Address kFovX = 0x121f4958;  // f32, degrees
inline constexpr Address kFovY = 0x121f495c;
inline constexpr Address kCursorX = 0xb18360;  // i32
inline constexpr Address kCursorY = 0xb18364;
inline constexpr Address kCursorMode = 0xc9f2d8;
inline constexpr Address kLastButtonMask = 0x7291d0;
inline constexpr Address kTrackedWidget = 0x9b0fd8;
inline constexpr Address kDesktop = 0x9b0e50;
inline constexpr Address kPictureWidgetVtable = 0x4d67ac;
inline constexpr Address kClientState = 0xb06160;
inline constexpr Address kFirstViewWord = 0x4df7b8;

// The field of view widened by the window's excess over 4:3, up to the
// limit of the "hor_plus" choice (0..3 for 90..105 degrees, 4 none; 2 when
// none is recorded), never narrowed.
void fov(Machine& m, cpu::TranslatedFunction compute);
void fov_hook(Machine& m);

void double_click(Machine& m, cpu::TranslatedFunction update);
void double_click_hook(Machine& m);

void cursor_clamp(Machine& m, cpu::TranslatedFunction motion);
void cursor_clamp_hook(Machine& m);

void zero_global_until_first_view(Machine& m, cpu::TranslatedFunction update);
void zero_global_until_first_view_hook(Machine& m);

}  // namespace patches
