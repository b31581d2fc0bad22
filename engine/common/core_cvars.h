// The common core's console variables, by the globals that keep their record
// addresses (0 until the core declares them). Several subsystems read them.
#pragma once

#include "cpu/guest.h"

namespace engine {

using guest::Address;

inline constexpr Address kCvarDeveloper = 0xad6558;
inline constexpr Address kCvarConfigName = 0xad6c84;
inline constexpr Address kCvarJournal = 0xad6640;
inline constexpr Address kCvarMaxFps = 0xad6620;
inline constexpr Address kCvarPauseBlock = 0xad6624;
inline constexpr Address kCvarPaused = 0xad6c80;
inline constexpr Address kCvarShowFps = 0xad6630;
inline constexpr Address kCvarLog = 0xad6648;
inline constexpr Address kCvarTimeScale = 0xad6c90;
inline constexpr Address kCvarFixedFrameTime = 0xad6644;
inline constexpr Address kCvarCollisionStats = 0xad663c;
inline constexpr Address kCvarDropPackets = 0xad7ca8;
inline constexpr Address kCvarConsoleWindow = 0xad654c;
inline constexpr Address kCvarTiming = 0xad665c;
inline constexpr Address kCvarUncapped = 0xad6658;
inline constexpr Address kCvarServerOnly = 0xad6550;
inline constexpr Address kCvarServerRunning = 0xad6660;
inline constexpr Address kCvarClientRunning = 0xad6554;
inline constexpr Address kCvarErrorsFatal = 0xad7cb4;
inline constexpr Address kCvarSpare = 0xad6634;
inline constexpr Address kCvarVersion = 0xad6628;
inline constexpr Address kCvarBuild = 0xad655c;

}  // namespace engine
