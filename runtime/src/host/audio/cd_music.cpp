#include "host/audio/cd_music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/audio/ogg_track_reader.h"
#include "host/dinput/message_queue.h"
#include "host/kernel32/paths.h"
#include "sys/platform.h"

namespace host {

namespace {

constexpr float kMusicLevel = 0.7f;  // CD music is never louder than this

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

void post_cd_notification(::HostState& host) {
  post_guest_message(host, {kMciNotifyMessage, kMciNotifySuccessful, kCdDeviceId});
}

// The first source whose guest test holds, else the first without a test.
const CdAudioSource* chosen_source(const cpu::MachineState& m, const ::HostState& host) {
  for (const CdAudioSource& source : host.cd_audio_sources)
    if (source.address != 0 && m.u32(source.address) == source.expected) return &source;
  for (const CdAudioSource& source : host.cd_audio_sources)
    if (source.address == 0) return &source;
  return nullptr;
}

std::unique_ptr<OggTrackReader> open_track_file(const ::HostState& host, const CdAudioSource& source,
                                                std::uint32_t track) {
  const CdTrackFolder place = split_cd_track_source(host, source.path);
  const std::string wanted = cd_track_file_name(place.prefix, track);
  if (sys::environment("RECOMP_TRACE"))
    std::printf("  CD track %u from %s\n", static_cast<unsigned>(track), source.path.c_str());
  for (const FolderName& name : list_folder_names(place.folder)) {
    if (!equal_ignoring_ascii_case(name.utf8, wanted)) continue;
    std::optional<sys::FileHandle> file = sys::open_regular_file(place.folder / name.native, nullptr);
    if (!file) return nullptr;
    return OggTrackReader::open(std::make_unique<FileByteSource>(*file));
  }
  return nullptr;
}

// The number between the prefix and ".ogg": digits after an optional '+',
// at most 2^32 - 1; anything else counts as 0.
std::uint32_t track_number(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void CdSampleQueue::append(const std::vector<std::int16_t>& values) {
  // Played samples are dropped before the queue grows.
  if (front_ > 0 && front_ >= samples_.size() / 2) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(front_));
    front_ = 0;
  }
  for (std::int16_t v : values) samples_.push_back(static_cast<float>(v) / 32768.0f);
}

void CdSampleQueue::drop(std::size_t count) { front_ += std::min(count, size()); }

CdTrackFolder split_cd_track_source(const ::HostState& host, std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {host.game_folder, ascii_lowered(path)};
  return {host.game_folder / path_from_utf8(path.substr(0, slash)), ascii_lowered(path.substr(slash + 1))};
}

std::string cd_track_file_name(std::string_view prefix, std::uint32_t track) {
  char number[16];
  std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(track));
  return std::string(prefix) + number + ".ogg";
}

void open_cd_track(cpu::MachineState& m, std::uint32_t track, std::uint64_t end_track) {
  ::HostState& host = host_of(m);
  std::unique_ptr<OggTrackReader> reader;
  if (const CdAudioSource* source = chosen_source(m, host)) reader = open_track_file(host, *source, track);
  AudioState& audio = audio_of(host);
  audio.cd.reset();
  if (!reader) {
    post_cd_notification(host);
    return;
  }
  CdPlayback playback;
  playback.channels = reader->channels();
  playback.rate = reader->rate();
  playback.decoder = std::move(reader);
  playback.track = track;
  playback.end_track = end_track;
  audio.cd = std::move(playback);
}

CdMix mix_cd_music(CdPlayback& playback, float* block, std::size_t frames, std::uint32_t cd_volume) {
  const float gain = static_cast<float>(std::min(cd_volume, kFullCdVolume)) / 65535.0f * kMusicLevel;
  const double step = playback.rate / kOutputRate;
  const std::size_t channels = playback.channels;
  CdMix mix;
  std::vector<std::int16_t> packet;
  for (std::size_t i = 0; i < frames; ++i) {
    // A frame plays only while the one after it is queued too.
    while (playback.queue.size() < 2 * channels) {
      if (playback.decoder->next_packet(packet) != CdTrackDecoder::Packet::Samples) {
        mix.ended = true;
        return mix;
      }
      playback.queue.append(packet);
    }
    const float left = playback.queue[0];
    const float right = playback.queue[channels - 1];
    block[2 * i] += left * gain;
    block[2 * i + 1] += right * gain;
    mix.peak = std::fmax(mix.peak, std::fabs(left * gain / kMusicLevel));
    playback.frac += step;
    if (playback.frac >= 1) {
      // Whole source frames at once: a fast track must not cost a loop per frame it skips.
      const double whole = std::floor(playback.frac);
      const double samples = whole * static_cast<double>(channels);
      playback.queue.drop(samples >= static_cast<double>(playback.queue.size())
                              ? playback.queue.size()
                              : static_cast<std::size_t>(samples));
      playback.frac -= whole;
    }
  }
  return mix;
}

void end_cd_track(cpu::MachineState& m, CdPlayback ended) {
  if (std::uint64_t{ended.track} + 1 < ended.end_track) {
    open_cd_track(m, ended.track + 1, ended.end_track);
  } else {
    post_cd_notification(host_of(m));
  }
}

std::uint32_t count_cd_tracks(const ::HostState& host) {
  std::uint32_t highest = 0;
  for (const CdAudioSource& source : host.cd_audio_sources) {
    const CdTrackFolder place = split_cd_track_source(host, source.path);
    for (const FolderName& entry : list_folder_names(place.folder)) {
      const std::string name = ascii_lowered(entry.utf8);
      if (name.size() < place.prefix.size() + 4 || !name.starts_with(place.prefix) || !name.ends_with(".ogg"))
        continue;
      const std::string_view middle =
          std::string_view(name).substr(place.prefix.size(), name.size() - place.prefix.size() - 4);
      highest = std::max(highest, track_number(middle));
    }
  }
  return highest;
}

}  // namespace host
