// The renderer's console variables: one row per declaration, in the order
// they are made, from which the set-up and the tests are generated.
//
//   ROW(record word, name text, default text, flags)
//
// A default text of 0 is made at run time (the integer 4 through the
// number format). Rows 103 and 104 are declared twice, as the renderer does.
#pragma once

#include <utility>

#include "cpu/guest.h"
#include "engine/common/core_cvars.h"
#include "engine/common/image_data.h"
#include "engine/platform/platform.h"
#include "engine/renderer/world/visibility.h"

namespace engine::renderer {

using namespace guest;

// clang-format off
#define RENDER_CONSOLE_VARIABLES(ROW) \
  ROW(0xd3e40c, 0x4f3e74, 0x4f3e80, 0x21) \
  ROW(0xd3cf14, 0x4f3e60, kTextOne, 0x21) \
  ROW(0xd3e3f8, 0x4f3e48, kTextZero, 0x21) \
  ROW(0xd3e49c, 0x4f3e34, kTextOne, 0x21) \
  ROW(0xd3cef8, 0x4f3e20, kTextOne, 0x21) \
  ROW(0xd3e46c, 0x4f3e04, kTextOne, 0x21) \
  ROW(0xd3e510, 0x4f3dec, kTextOne, 0x21) \
  ROW(0xd3cf1c, 0x4f3dd0, kTextZero, 0x1) \
  ROW(0xd3cf44, 0x4f3dc4, kTextZero, 0x21) \
  ROW(0xd3e484, 0x4f3db0, kTextOne, 0x21) \
  ROW(0xd3cf64, 0x4f3d9c, kTextZero, 0x20) \
  ROW(0xd3e454, 0x4f3d88, kTextOne, 0x1) \
  ROW(0xd3e468, 0x4f3d78, kTextZero, 0x21) \
  ROW(0xd3cf80, 0x4f3d68, 0x4f3d74, 0x21) \
  ROW(0xd3e42c, 0x4f3d5c, kTextZero, 0x21) \
  ROW(0xd3e458, 0x4f3d4c, 0x4ed4b0, 0x21) \
  ROW(0xd3e3e4, 0x4f3d40, kTextZero, 0x21) \
  ROW(0xd3cf08, 0x4f3d2c, kTextZero, 0x21) \
  ROW(0xd3cf50, 0x4f3d1c, kTextZero, 0x21) \
  ROW(0xd3e498, 0x4df838, 0x4dfad8, 0x21) \
  ROW(platform::kFullscreenVariable, 0x4f30bc, kTextOne, 0x21) \
  ROW(0xd3e4a0, 0x4f3d04, 0x4f3d14, 0x21) \
  ROW(0xd3e450, 0x4f3cec, 0x4f3cfc, 0x21) \
  ROW(0xd3cf38, 0x4f3cdc, kTextOne, 0x21) \
  ROW(0xd3e534, 0x4f3ccc, kTextOne, 0x21) \
  ROW(0xd3e528, 0x4f3cbc, kTextZero, 0x21) \
  ROW(0xd3e514, 0x4f3cb4, kTextZero, 0x21) \
  ROW(0xd3e410, 0x4f3ca0, kTextZero, 0x21) \
  ROW(0xd3cf70, 0x4f3c90, 0, 0x21) \
  ROW(0xd3e47c, 0x4f3c7c, kTextZero, 0x20) \
  ROW(0xd3e538, 0x4f3c6c, kTextZero, 0x220) \
  ROW(0xd3e420, 0x4f3c58, kTextTwo, 0x20) \
  ROW(0xd3e4cc, 0x4f3c4c, kTextOne, 0x20) \
  ROW(0xd3e520, 0x4f3c34, 0x4f3c44, 0x20) \
  ROW(0xd3cf28, 0x4f3c24, kTextZero, 0x220) \
  ROW(0xd3e4b4, 0x4f3c14, kTextOne, 0x0) \
  ROW(0xd3cf4c, 0x4f3c00, 0x4f3c10, 0x1) \
  ROW(0xd3e414, 0x4f3bf4, kTextZero, 0x1) \
  ROW(0xd3cf88, 0x4f3be8, kTextZero, 0x1) \
  ROW(0xd3e434, 0x4f3bdc, 0x4f3be4, 0x200) \
  ROW(0xd3e404, 0x4f3bc8, kTextOne, 0x1) \
  ROW(0xd3e464, 0x4f3bbc, kTextZero, 0x1) \
  ROW(0xd3e518, 0x4f3bac, kTextZero, 0x1) \
  ROW(0xd3cf0c, 0x4f3ba0, kTextZero, 0x1) \
  ROW(0xd3cf18, 0x4f3b90, kTextOne, 0x1) \
  ROW(0xd3e4ac, 0x4f3b80, kTextOne, 0x1) \
  ROW(0xd3cf60, 0x4f3b74, kTextZero, 0x1) \
  ROW(0xd3cf3c, 0x4f3b48, 0x4f3b58, 0x1) \
  ROW(0xd3cf7c, 0x4f3b38, kTextZero, 0x1) \
  ROW(0xd3e494, 0x4f3b30, kTextOne, 0x1) \
  ROW(0xd3e3ec, 0x4f3b20, kTextOne, 0x1) \
  ROW(0xd3e43c, 0x4f3b14, 0x4f3d74, 0x1) \
  ROW(0xd3e448, 0x4f3b00, 0x4f3b10, 0x1) \
  ROW(0xd3e52c, 0x4f3aec, 0x4e36a8, 0x1) \
  ROW(0xd3e3fc, 0x4f3adc, kTextZero, 0x1) \
  ROW(0xd3e3f0, 0x4f3acc, 0x4ec118, 0x200) \
  ROW(0xd3e4c8, 0x4f3abc, kTextOne, 0x200) \
  ROW(0xd3cf8c, 0x4f3aac, kTextZero, 0x100) \
  ROW(0xd3e48c, 0x4f3aa0, kTextZero, 0x100) \
  ROW(0xd3cf10, 0x4f3a90, kTextZero, 0x100) \
  ROW(0xd3e4bc, 0x4f3a84, kTextZero, 0x200) \
  ROW(0xd3e51c, 0x4f3a74, kTextZero, 0x0) \
  ROW(0xd3e41c, 0x4f3a68, kTextZero, 0x200) \
  ROW(0xd3e53c, 0x4f3a5c, kTextOne, 0x200) \
  ROW(0xd3e3e8, 0x4f3a50, kTextZero, 0x0) \
  ROW(0xd3e478, 0x4f3a40, kTextZero, 0x200) \
  ROW(0xd3cf54, 0x4f3a30, 0x4f3a3c, 0x200) \
  ROW(0xd3e4b0, 0x4f3a20, 0x4f3a2c, 0x200) \
  ROW(0xd3cef4, 0x4f3a14, kTextZero, 0x200) \
  ROW(0xd3cf78, 0x4f3a04, kTextZero, 0x200) \
  ROW(0xd3e45c, 0x4f39f0, kTextZero, 0x200) \
  ROW(0xd3e4c0, 0x4f39e4, 0x4e14ec, 0x0) \
  ROW(0xd3cf00, 0x4f39d8, kTextZero, 0x200) \
  ROW(0xd3e4d0, 0x4f39c8, kTextOne, 0x200) \
  ROW(0xd3cf68, 0x4f39b8, kTextOne, 0x200) \
  ROW(0xd3e544, 0x4f39ac, kTextOne, 0x200) \
  ROW(0xd3e490, 0x4f39a0, kTextZero, 0x200) \
  ROW(0xd3e480, 0x4f3998, kTextZero, 0x200) \
  ROW(0xd3e444, 0x4f3988, kTextZero, 0x200) \
  ROW(0xd3cf6c, 0x4f397c, kTextZero, 0x200) \
  ROW(0xd3e430, 0x4f3970, kTextZero, 0x200) \
  ROW(0xd3e408, 0x4f3964, kTextZero, 0x200) \
  ROW(0xd3cf24, 0x4e3efc, kTextZero, 0x200) \
  ROW(0xd3e438, 0x4f3958, kTextZero, 0x200) \
  ROW(0xd3cf30, 0x4f394c, kTextZero, 0x200) \
  ROW(0xd3e460, 0x4f3940, kTextZero, 0x200) \
  ROW(0xd3cf20, 0x4f3930, kTextZero, 0x200) \
  ROW(0xd3cf48, 0x4f3924, kTextZero, 0x200) \
  ROW(0xd3cf5c, 0x4f391c, kTextZero, 0x200) \
  ROW(0xd3e4a4, 0x4f390c, 0x4dfe24, 0x200) \
  ROW(0xd3cefc, 0x4f38f8, 0x4f3908, 0x200) \
  ROW(0xd3cf40, 0x4f38e0, 0x4f38f0, 0x0) \
  ROW(0xd3e540, 0x4f38d4, kTextZero, 0x200) \
  ROW(0xd3cf84, 0x4f38c8, kTextZero, 0x200) \
  ROW(0xd3e440, 0x4f38bc, kTextOne, 0x0) \
  ROW(platform::kFourthWindowVariable, 0x4f30ac, kTextOne, 0x1) \
  ROW(0xd3e4a8, 0x4f38ac, kTextZero, 0x1) \
  ROW(0xd3cf04, 0x4f3898, kTextZero, 0x1) \
  ROW(0xd3cf2c, 0x4f3884, 0x4ec0d4, 0x1) \
  ROW(0xd3e4c4, 0x4f3870, kTextZero, 0x0) \
  ROW(0xd3cef0, 0x4f3854, kTextZero, 0x0) \
  ROW(0xd3e50c, 0x4f3844, kTextZero, 0x1) \
  ROW(0xd3ceec, 0x4f3838, kTextZero, 0x0) \
  ROW(0xd3e428, 0x4f3824, 0x4df810, 0x0) \
  ROW(0xd3e418, 0x4f3818, kTextZero, 0x0) \
  ROW(0xd3e3f4, 0x4f37f8, 0x4f380c, 0x0) \
  ROW(0xd3cf74, 0x4f37e4, kTextZero, 0x0) \
  ROW(0xd3cf58, 0x4f37d0, kTextZero, 0x0) \
  ROW(0xd3ceec, 0x4f3838, kTextZero, 0x0) \
  ROW(0xd3e428, 0x4f3824, 0x4df810, 0x0) \
  ROW(0xd3e4b8, 0x4f37c4, kTextZero, 0x0) \
  ROW(0xd3e400, 0x4f37b0, kTextZero, 0x0) \
  ROW(0xd3e474, 0x4f3798, kTextZero, 0x0) \
  ROW(0xd3e524, 0x4f3780, 0x4f3794, 0x1) \
  ROW(0xd3e488, 0x4f3774, kTextOne, 0x1) \
  ROW(0xd3e424, 0x4f375c, kTextZero, 0x1) \
  ROW(kCvarShowFps, 0x4e4584, kTextZero, 0x0)
// clang-format on

struct ConsoleVariableRow {
  Address word, name, default_text;
  u32 flags;
};

#define RENDER_CONSOLE_VARIABLE_ROW_(word, name, default_text, flags) ConsoleVariableRow{word, name, default_text, flags},
inline constexpr ConsoleVariableRow kConsoleVariables[] = {RENDER_CONSOLE_VARIABLES(RENDER_CONSOLE_VARIABLE_ROW_)};
#undef RENDER_CONSOLE_VARIABLE_ROW_
inline constexpr u32 kConsoleVariableRows = sizeof(kConsoleVariables) / sizeof(kConsoleVariables[0]);
static_assert(kConsoleVariableRows == 117);

// The number format and the row whose default is made with it.
inline constexpr Address kNumberFormat = kTextIntegerFormat;
inline constexpr u32 kFormattedDefaultRow = 29;  // counted from 1

// Range checks, each made right after the row named (counted from 1).
struct RangeCheck {
  u32 after_row;
  Address word;
  u32 minimum_bits, maximum_bits;
};
inline constexpr RangeCheck kRangeChecks[] = {
    {11, 0xd3cf44, 0x00000000, 0x41800000},  // 0 to 16
    {30, 0xd3e47c, 0x00000000, 0x43480000},  // 0 to 200
    {40, 0xd3e434, 0x3A83126F, 0x43480000},  // 0.001 to 200
};

// Console commands, in the order they are registered: (name text, handler).
inline constexpr std::pair<Address, Address> kConsoleCommands[] = {
    {0x4f3750, 0x46e1a0}, {0x4f3744, 0x479bf0}, {0x4f3738, 0x470810}, {0x4f372c, 0x475280},
    {0x4f3720, 0x4618d0}, {0x4e2f84, 0x460220}, {0x4f3718, 0x461930},
};

// Record words of the variables other renderer code reads.
namespace cvar_word {
inline constexpr Address kModeNumber = 0xd3e498;
inline constexpr Address kCustomWidth = 0xd3e4a0;
inline constexpr Address kCustomHeight = 0xd3e450;
inline constexpr Address kCustomAspect = 0xd3cf38;
inline constexpr Address kDebugLineLimit = 0xd3e520;
inline constexpr Address kNearDistance = 0xd3e434;
inline constexpr Address kIgnoreGlErrors = 0xd3e404;
inline constexpr Address kSkyOff = 0xd3e464;
inline constexpr Address kNoPortals2 = 0xd3cf84;
inline constexpr Address kTextureFilter = 0xd3cf3c;
inline constexpr Address kStopAfterMirror = 0xd3e478;
inline constexpr Address kEntitySurfaces = 0xd3e4d0;
inline constexpr Address kSpecialSurfaces = 0xd3cf68;
inline constexpr Address kCullBypass = world::visibility_cvar::kNoCull;
inline constexpr Address kCollisionDebug = 0xd3cf24;
inline constexpr Address kDebugLineStyle = platform::kFourthWindowVariable;
inline constexpr Address kFullscreenChoice = platform::kFullscreenVariable;
inline constexpr Address kFogOverride = 0xd3e418;
inline constexpr Address kFogOverrideColour = 0xd3e3f4;
inline constexpr Address kFogOverridePlane = 0xd3cf74;
inline constexpr Address kNoGlFog = 0xd3cf58;
inline constexpr Address kDebugLinesOnTop = 0xd3e424;
inline constexpr Address kFinishMode = 0xd3cf60;
inline constexpr Address kDrawBuffer = 0xd3cf40;
inline constexpr Address kNoDeviceGamma = 0xd3cf50;
inline constexpr Address kSwapInterval = 0xd3cf7c;
inline constexpr Address kImageOverview = 0xd3cf8c;
inline constexpr Address kShadowMode = 0xd3e440;
inline constexpr Address kStencilMeasure = 0xd3e45c;
inline constexpr Address kDisplayRefresh = 0xd3e47c;
}  // namespace cvar_word

}  // namespace engine::renderer
