// The CD audio commands of mciSendCommandA: open, play a range of tracks,
// stop, and the mode and track count; every other command is accepted and
// does nothing. Served under "audio.dll" with the mixer device.
#pragma once

#include "cpu/machine_state.h"

namespace host {

inline constexpr std::uint32_t kMciOpen = 0x0803;
inline constexpr std::uint32_t kMciPlay = 0x0806;
inline constexpr std::uint32_t kMciStop = 0x0808;
inline constexpr std::uint32_t kMciStatus = 0x0814;
inline constexpr std::uint32_t kMciStatusItem = 0x100;
inline constexpr std::uint32_t kMciStatusNumberOfTracks = 3;
inline constexpr std::uint32_t kMciStatusMode = 4;
inline constexpr std::uint32_t kMciModePlay = 526;

// mciSendCommandA(device, message, flags, parameters): always 0.
void mci_send_command(cpu::MachineState& m);

}  // namespace host
