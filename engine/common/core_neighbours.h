// Routines and globals of the subsystems around the common core (platform
// layer, client, server), reached by guest address through the dispatcher, so
// that whichever translation (or test stand-in) is registered there answers.
// The file system's are in its file_routines.h; those several subsystems call
// are in engine_routines.h.
#pragma once

#include "cpu/guest.h"
#include "engine/common/engine_routines.h"
#include "engine/files/file_routines.h"

namespace engine::neighbours {

using namespace guest;

// Platform layer
inline constexpr Address kSysQuit = 0x457fe0;              // () never returns
inline constexpr Address kSysDebugOutput = 0x458010;       // (text)
inline constexpr Address kSysRegistryWrite = 0x4580c0;     // (scope, value name, data, size) -> 1 or 0
inline constexpr Address kSysRegistryRead = 0x458130;      // (scope, value name, buffer, size address) -> 1 or 0
inline constexpr Address kSysGetEvent = 0x458a30;          // (hidden result) -> SystemEvent
inline constexpr Address kSysStartup = 0x458c10;           // ()
inline constexpr Address kSysConsoleSetVisible = 0x45f1f0; // (mode, flag)
inline constexpr Address kSysConsoleAddText = 0x45f2c0;    // (text)

// Client
inline constexpr Address kUiConsoleAddText = 0x40a9d0;          // (text)
inline constexpr Address kClientCgameConsoleCommand = 0x41d400; // () -> handled
inline constexpr Address kClientMouseEvent = 0x41e100;          // (dx, dy, time)
inline constexpr Address kClientJoystickEvent = 0x41e190;       // (axis, position, time)
inline constexpr Address kKeysWriteBindings = 0x41f790;         // (handle)
inline constexpr Address kKeysRegisterCommands = 0x41f900;      // ()
inline constexpr Address kClientKeyEvent = 0x41f9c0;            // (key, down, time)
inline constexpr Address kClientCharEvent = 0x41fec0;           // (character)
inline constexpr Address kClientRunFixedCommand = 0x41ff40;     // ()
inline constexpr Address kClientReleaseGame = 0x4207d0;         // ()
inline constexpr Address kClientLeaveServer = 0x420910;         // ()
inline constexpr Address kClientLeaveToMenu = 0x4209b0;         // ()
inline constexpr Address kClientForwardCommand = 0x4209e0;      // ()
inline constexpr Address kClientPacketEvent = 0x421d50;         // (sender by value, message)
inline constexpr Address kClientRunFrame = 0x421f30;            // (milliseconds)
inline constexpr Address kClientUiStartup = 0x422130;           // ()
inline constexpr Address kClientStartup = 0x422440;             // ()
inline constexpr Address kClientTeardown = 0x422a00;            // ()
// The renderer's two time counters, in the order the client hands them on.
inline constexpr Address kRendererTimeFirst = 0xad7cac;
inline constexpr Address kRendererTimeSecond = 0xad6668;

// Server
inline constexpr Address kServerGameConsoleCommand = 0x445880;  // () -> handled
inline constexpr Address kServerInit = 0x446460;                // ()
inline constexpr Address kServerStop = 0x4467c0;                // (message)
inline constexpr Address kServerPacketEvent = 0x4472c0;         // (sender by value, message)
inline constexpr Address kServerRunFrame = 0x447650;            // (milliseconds)

// Network and messages
inline constexpr Address kNetChannelInit = 0x43ad70;     // (value)
inline constexpr Address kNetGetLoopPacket = 0x43b810;   // (side, sender address, message) -> 1 or 0
inline constexpr Address kDeltaCmdStatistics = 0x439b80; // console command

// The collision model's four work counters (sweeps through one model, leaf
// traces, point or leaf tests, patch facet checks). Their globals are the
// collision model's; until it names them, the frame has none to report.
inline constexpr Address kCollisionWorkCounters[] = {0};
inline constexpr bool kCollisionWorkCountersKnown = false;

}  // namespace engine::neighbours
