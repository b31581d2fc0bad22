// The small libraries the game imports a few functions of: comctl32 (common controls, nothing drawn),
// msvfw32 (DrawDib, drawn through the DirectDraw presentation), dplayx
// (DirectPlay, unavailable but for a lobby object that has no settings) and
// audio.dll's mciGetErrorStringA (the mixer device and mciSendCommandA of
// audio.dll come first, from the audio services).
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

inline constexpr std::uint32_t kErrorFail = 0x80004005u;         // E_FAIL
inline constexpr std::uint32_t kLobbyNotLobbied = 0x8877042Eu;   // DPERR_NOTLOBBIED
inline constexpr std::uint32_t kLobbySlots = 16;

ImportLibrary comctl32_library();
ImportLibrary msvfw32_library();
ImportLibrary dplayx_library();
ImportLibrary audio_mci_library();

}  // namespace host
