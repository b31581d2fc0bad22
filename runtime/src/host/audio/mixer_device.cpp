#include "host/audio/mixer_device.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "host/audio/audio_state.h"
#include "host/audio/mci_commands.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

constexpr u32 kByComponentType = 3;  // MIXER_GETLINEINFOF_COMPONENTTYPE
constexpr u32 kOneByType = 2;        // MIXER_GETLINECONTROLSF_ONEBYTYPE
constexpr u32 kQueryKind = 0xF;
constexpr u32 kCdLineChannels = 2;

void write_text_field(MachineState& m, GuestAddress at, u32 size, std::string_view text) {
  for (u32 i = 0; i < size; ++i) m.set_u8(at + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

u32 mixerGetNumDevs(MachineState&) { return 1; }

u32 mixerOpen(MachineState& m, GuestAddress handle_out, u32 device, u32 /*callback*/, u32 /*instance*/,
              u32 /*flags*/) {
  if (device != 0) return kMmInvalidParameter;
  m.set_u32(handle_out, kMixerHandle);
  return kMmNoError;
}

u32 mixerClose(MachineState&, u32 /*mixer*/) { return kMmNoError; }

// Only the CD line, asked for by its component type.
u32 mixerGetLineInfoA(MachineState& m, u32 /*mixer*/, GuestAddress line, u32 flags) {
  if ((flags & kQueryKind) != kByComponentType || m.u32(line + 24) != kCdComponentType) return kMixerInvalidLine;
  m.set_u32(line + 12, kCdLineId);
  m.set_u32(line + 28, kCdLineChannels);
  m.set_u32(line + 32, 0);  // connections
  m.set_u32(line + 36, 1);  // controls
  return kMmNoError;
}

// Only the CD line's volume control, asked for by its type.
u32 mixerGetLineControlsA(MachineState& m, u32 /*mixer*/, GuestAddress query, u32 flags) {
  if ((flags & kQueryKind) != kOneByType || m.u32(query + 4) != kCdLineId || m.u32(query + 8) != kVolumeControlType)
    return kMixerInvalidControl;
  if (m.u32(query + 16) < kMixerControlSize) return kMmInvalidParameter;
  const GuestAddress control = m.u32(query + 20);
  m.set_u32(control + 0, kMixerControlSize);
  m.set_u32(control + 4, kCdVolumeControlId);
  m.set_u32(control + 8, kVolumeControlType);
  m.set_u32(control + 12, 0);  // fdwControl
  m.set_u32(control + 16, 0);  // cMultipleItems
  write_text_field(m, control + 20, 16, "CD Volume");
  write_text_field(m, control + 36, 64, "CD Audio Volume");
  m.set_u32(control + 100, 0);      // minimum
  m.set_u32(control + 104, 65535);  // maximum
  for (u32 at = 108; at < 124; at += 4) m.set_u32(control + at, 0);
  m.set_u32(control + 124, 65535);  // steps
  for (u32 at = 128; at < kMixerControlSize; at += 4) m.set_u32(control + at, 0);
  return kMmNoError;
}

// One value for every channel asked for. More channels than the line has
// are not written: a wild count would write over the guest's memory.
u32 mixerGetControlDetailsA(MachineState& m, u32 /*mixer*/, GuestAddress details, u32 /*flags*/) {
  if (m.u32(details + 4) != kCdVolumeControlId) return kMixerInvalidControl;
  const u32 channels = std::clamp<u32>(m.u32(details + 8), 1, kCdLineChannels);
  const GuestAddress values = m.u32(details + 20);
  const u32 volume = audio_of(host_of(m)).cd_volume;
  for (u32 c = 0; c < channels; ++c) m.set_u32(values + 4 * c, volume);
  return kMmNoError;
}

u32 mixerSetControlDetails(MachineState& m, u32 /*mixer*/, GuestAddress details, u32 /*flags*/) {
  if (m.u32(details + 4) != kCdVolumeControlId) return kMixerInvalidControl;
  const u32 volume = std::min(m.u32(m.u32(details + 20)), kFullCdVolume);
  audio_of(host_of(m)).cd_volume = volume;
  std::printf("  music volume %u\n", static_cast<unsigned>(volume));
  return kMmNoError;
}

struct NamedFunction {
  std::string_view name;
  ImportImplementation implementation;
};

constexpr NamedFunction kAudioFunctions[] = {
    {"mixerOpen", stdcall_import<mixerOpen>},
    {"mixerClose", stdcall_import<mixerClose>},
    {"mciSendCommandA", mci_send_command},
    {"mixerGetNumDevs", stdcall_import<mixerGetNumDevs>},
    {"mixerGetLineInfoA", stdcall_import<mixerGetLineInfoA>},
    {"mixerGetLineControlsA", stdcall_import<mixerGetLineControlsA>},
    {"mixerSetControlDetails", stdcall_import<mixerSetControlDetails>},
    {"mixerGetControlDetailsA", stdcall_import<mixerGetControlDetailsA>},
};

}  // namespace

ImportImplementation resolve_audio_mixer(std::string_view name) {
  for (const NamedFunction& function : kAudioFunctions)
    if (function.name == name) return function.implementation;
  return nullptr;
}

ImportLibrary audio_mixer_library() { return {"audio.dll", {ImportSource(resolve_audio_mixer)}}; }

}  // namespace host
