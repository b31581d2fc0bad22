// The audio mixer device: one mixer with one line, the CD audio source,
// and its one volume control, whose value scales the CD music. Served
// with mciSendCommandA under the library name "audio.dll".
#pragma once

#include <cstdint>
#include <string_view>

#include "host/mod/imports.h"

namespace host {

inline constexpr std::uint32_t kMixerHandle = 19800;
inline constexpr std::uint32_t kCdLineId = 0x10000;
inline constexpr std::uint32_t kCdComponentType = 0x1005;     // MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC
inline constexpr std::uint32_t kVolumeControlType = 0x50030001u;  // MIXERCONTROL_CONTROLTYPE_VOLUME
inline constexpr std::uint32_t kCdVolumeControlId = 1;
inline constexpr std::uint32_t kMixerControlSize = 148;  // MIXERCONTROLA

inline constexpr std::uint32_t kMmNoError = 0;
inline constexpr std::uint32_t kMmInvalidParameter = 11;
inline constexpr std::uint32_t kMixerInvalidLine = 1024;
inline constexpr std::uint32_t kMixerInvalidControl = 1025;

// The mixer functions and mciSendCommandA, by exact name; nullptr otherwise.
ImportImplementation resolve_audio_mixer(std::string_view name);
// "audio.dll" through that matcher (mciGetErrorStringA comes after it).
ImportLibrary audio_mixer_library();

}  // namespace host
