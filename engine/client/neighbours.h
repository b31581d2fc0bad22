// Routines of subsystems around the client that it reaches by guest address
// through the dispatcher, whether they are translated yet or not.
#pragma once

#include "cpu/guest.h"

namespace engine::client_neighbours {

using guest::Address;

// Client user interface
inline constexpr Address kUiShutdown = 0x40e750;           // ()
inline constexpr Address kUiResetPauseState = 0x40d4f0;    // ()
inline constexpr Address kUiResetScreen = 0x40d280;        // ()
inline constexpr Address kUiHideMainWidget = 0x40ac50;     // ()
inline constexpr Address kUiShowMainWidget = 0x40ac80;     // ()
inline constexpr Address kUiUpdateFrameData = 0x40ccd0;    // ()
inline constexpr Address kUiLoadingStart = 0x40d520;       // ()
inline constexpr Address kUiWindowStackEvent = 0x40c100;   // (event)
inline constexpr Address kUiClearSoundFade = 0x40d690;     // ()
inline constexpr Address kUiNamedRequest = 0x40b7c0;       // (text)
inline constexpr Address kUiWindowShown = 0x40ab40;        // () -> 1 or 0
inline constexpr Address kUiPopupBuilder = 0x40cf10;       // (8 words)
inline constexpr Address kWidgetSetVisible = 0x49e7a0;     // thiscall (widget, shown)
inline constexpr Address kUiFourPointersSet = 0x4a2c40;    // thiscall (window stack) -> window or 0
inline constexpr Address kDesktopSetFocus = 0x498c10;      // thiscall (desktop, widget)

// Screen
inline constexpr Address kScreenUpdate = 0x424170;         // ()
inline constexpr Address kScreenRefresh = 0x424150;        // ()
inline constexpr Address kScreenInit = 0x423ff0;           // ()
inline constexpr Address kRingPushPair = 0x423e90;         // (float value, int32 extra)

// Input, server messages and time
inline constexpr Address kInputStartup = 0x41eb50;         // ()
inline constexpr Address kInputSendCommand = 0x41eb00;     // ()
inline constexpr Address kInputWritePacket = 0x41e890;     // ()
inline constexpr Address kSetServerTime = 0x41d590;        // ()
inline constexpr Address kParseServerMessage = 0x423d60;   // (message)
inline constexpr Address kClassCommandsInit = 0x41d8d0;    // ()

// Sound
inline constexpr Address kAudioStartup = 0x43e670;         // (full)
inline constexpr Address kAudioShutdown = 0x43e840;        // (free sounds)
inline constexpr Address kAudioRegistrationOpen = 0x43ea60;
inline constexpr Address kAudioStopAll = 0x43edd0;         // (keep music) backend +0x10
inline constexpr Address kAudioFrame = 0x43eea0;           // () backend +0x18
inline constexpr Address kAudioScriptStart = 0x4414c0;     // (name)
inline constexpr Address kAudioOutputSetFade = 0x45e910;   // (float)
inline constexpr Address kAudioOutputRestartNeeded = 0x45aee0;  // () -> 1 or 0

// Model system
inline constexpr Address kModelFindSlotByName = 0x44a3d0;  // (name) -> slot or 0
inline constexpr Address kModelRelease = 0x44d7d0;         // (handle)
inline constexpr Address kModelPrintDefinition = 0x451f30; // (handle)
inline constexpr Address kModelRegister = 0x44d740;        // (name) -> handle
inline constexpr Address kModelWriteCompiled = 0x44d4d0;   // (path, definition, size)

}  // namespace engine::client_neighbours
