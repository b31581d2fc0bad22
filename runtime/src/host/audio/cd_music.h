// CD music from track files: no drive is played; each track is an Ogg
// Vorbis file ("<prefix>NN.ogg") in a folder that the game's CD track
// sources name, decoded packet by packet as the mix cycle needs it.
// The end of the last track is told to the game with MM_MCINOTIFY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cpu/machine_state.h"
#include "host/audio/audio_state.h"

namespace host {

inline constexpr std::uint32_t kMciNotifyMessage = 0x3B9;  // MM_MCINOTIFY
inline constexpr std::uint32_t kMciNotifySuccessful = 1;   // MCI_NOTIFY_SUCCESSFUL
inline constexpr std::uint32_t kCdDeviceId = 1;            // what MCI_OPEN hands out

struct CdTrackFolder {
  std::filesystem::path folder;
  std::string prefix;  // lower case
};
// The folder below the game folder and the file-name prefix of a source
// path ("music/track": folder "music", prefix "track").
CdTrackFolder split_cd_track_source(const ::HostState& host, std::string_view path);

// "track" and 2 give "track02.ogg".
std::string cd_track_file_name(std::string_view prefix, std::uint32_t track);

// Starts `track`, to go on up to (not including) `end_track`, in place of
// whatever plays; a track that can't be played ends playback at once with
// MM_MCINOTIFY.
void open_cd_track(cpu::MachineState& m, std::uint32_t track, std::uint64_t end_track);

struct CdMix {
  float peak = 0;      // of the volume-scaled samples, without the music's 0.7 factor
  bool ended = false;  // the track ran out (or its decoder failed) within this block
};
// Adds the playback's music into `frames` stereo frames of `block`.
CdMix mix_cd_music(CdPlayback& playback, float* block, std::size_t frames, std::uint32_t cd_volume);

// After a track ran out: the next one of the range, or MM_MCINOTIFY. The
// ended playback is released.
void end_cd_track(cpu::MachineState& m, CdPlayback ended);

// The highest track number among the track files of every source folder
// ("track7.ogg" counts as 7, though only "track07.ogg" plays); 0 for none.
std::uint32_t count_cd_tracks(const ::HostState& host);

}  // namespace host
