// The sound area of the host state: the output stream, the DirectSound
// buffers, the CD music now playing, the peaks the script reads and the CD
// volume of the mixer device. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "host/mod/host_state.h"
#include "host/script/script_state.h"
#include "sys/sdl3_api.h"

namespace host {

inline constexpr std::uint32_t kOutputRate = 44100;
inline constexpr std::uint32_t kLongestMixFrames = kOutputRate / 4;  // a quarter of a second
inline constexpr std::uint32_t kFullCdVolume = 65535;

// The host side of one DirectSound buffer; its sample bytes live in guest
// memory at `data`.
struct SoundBufferRecord {
  double frequency = 0;  // frames a second
  double volume = 0;     // hundredths of a decibel, as SetVolume got it
  double pan = 0;        // hundredths of a decibel, as SetPan got it
  double position = 0;   // bytes from the start of the data, with its fraction
  std::uint32_t data = 0;  // guest address; 0 for a primary buffer
  std::uint32_t length = 0;
  std::uint32_t channels = 0;
  std::uint32_t bits = 0;
  bool playing = false;
  bool looping = false;
};

// Where a CD track's samples come from, one packet at a time.
class CdTrackDecoder {
 public:
  enum class Packet { Samples, End, Error };
  virtual ~CdTrackDecoder() = default;
  // Replaces `samples` with the next packet's interleaved 16-bit values
  // (possibly none); End or Error when there are no more.
  virtual Packet next_packet(std::vector<std::int16_t>& samples) = 0;
};

// Decoded CD samples not yet played, interleaved, oldest first.
class CdSampleQueue {
 public:
  std::size_t size() const { return samples_.size() - front_; }
  float operator[](std::size_t i) const { return samples_[front_ + i]; }
  void append(const std::vector<std::int16_t>& values);
  // Drops up to `count` samples from the front.
  void drop(std::size_t count);

 private:
  std::vector<float> samples_;
  std::size_t front_ = 0;
};

// The CD track now playing and the tracks still to come.
struct CdPlayback {
  std::unique_ptr<CdTrackDecoder> decoder;
  CdSampleQueue queue;
  std::uint32_t channels = 0;
  double rate = 0;
  double frac = 0;  // of a source frame, beyond the queue's front
  std::uint32_t track = 0;
  std::uint64_t end_track = 0;  // one past the last track; wider than a track so the last number has one
};

struct AudioState {
  explicit AudioState(std::uint64_t now_ns) : mix_clock_ns(now_ns) {}

  std::optional<CdPlayback> cd;
  std::uint64_t mix_clock_ns;  // when the last mix that made frames began, on the host clock
  std::map<std::uint32_t, SoundBufferRecord> buffers;  // by the buffer object's guest address
  sdl3::SDL_AudioStream* stream = nullptr;
  sdl3::SDL_PutAudioStreamData_fn put_stream_data = nullptr;
  std::uint32_t dsound_vtable = 0;
  std::uint32_t dsound_buffer_vtable = 0;
  float sound_peak = 0;  // DirectSound and Miles, since the script last read it
  float music_peak = 0;  // CD music, since the script last read it
  std::uint32_t cd_volume = kFullCdVolume;
};

// The sound area, made on first use with the mix clock at that moment.
AudioState& audio_of(::HostState& host);
// The host-state starter: the area with its initial values when the run
// begins, so the first mix cycle already measures from the start.
void start_audio_area(::HostState& host);

// What the script's audio step reads: both peaks (set back to 0 by the
// reading) and the Miles samples' state.
AudioFigures take_audio_figures(::HostState& host);

}  // namespace host
