#include "host/audio/audio_output.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "host/audio/audio_state.h"
#include "host/audio/cd_music.h"
#include "host/audio/directsound.h"
#include "host/audio/miles_mixing.h"
#include "host/audio/miles_state.h"
#include "sys/platform.h"
#include "sys/sdl_library.h"

namespace host {

AudioState& audio_of(::HostState& host) { return host.audio.ensure(host.clock->monotonic_ns()); }

void start_audio_area(::HostState& host) { audio_of(host); }

AudioFigures take_audio_figures(::HostState& host) {
  AudioState& audio = audio_of(host);
  AudioFigures figures;
  figures.sound_peak = std::exchange(audio.sound_peak, 0.0f);
  figures.music_peak = std::exchange(audio.music_peak, 0.0f);
  if (host.miles) {
    for (const auto& [handle, sample] : host.miles->samples) {
      MilesSampleFigures f;
      f.status = sample.status;
      if (sample.data) {
        // Decoded sound is kept as floats: a frame is one float a channel.
        f.bytes_per_frame = sample.data->channels * sizeof(float);
        f.data_bytes = sample.data->values.size() * sizeof(float);
        f.rate = sample.data->rate;
      }
      figures.samples.push_back(f);
    }
  }
  return figures;
}

void open_audio_output(::HostState& host) {
  AudioState& audio = audio_of(host);
  if (audio.stream != nullptr) return;
  if (sys::environment("RECOMP_HEADLESS")) return;
  void* sdl = sys::sdl_library();
  if (sdl == nullptr) return;
  // An SDL3 without one of these is treated as one without a device.
  const auto init = reinterpret_cast<sdl3::SDL_InitSubSystem_fn>(sys::sdl_symbol(sdl, "SDL_InitSubSystem"));
  const auto open = reinterpret_cast<sdl3::SDL_OpenAudioDeviceStream_fn>(
      sys::sdl_symbol(sdl, "SDL_OpenAudioDeviceStream"));
  const auto resume = reinterpret_cast<sdl3::SDL_ResumeAudioStreamDevice_fn>(
      sys::sdl_symbol(sdl, "SDL_ResumeAudioStreamDevice"));
  const auto put = reinterpret_cast<sdl3::SDL_PutAudioStreamData_fn>(sys::sdl_symbol(sdl, "SDL_PutAudioStreamData"));
  if (!init || !open || !resume || !put) return;
  if (!init(sdl3::SDL_INIT_AUDIO)) return;
  const sdl3::SDL_AudioSpec spec{sdl3::SDL_AUDIO_F32, 2, static_cast<int>(kOutputRate)};
  sdl3::SDL_AudioStream* stream = open(sdl3::SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
  if (stream == nullptr) return;
  resume(stream);
  audio.stream = stream;
  audio.put_stream_data = put;
}

void mix_audio(cpu::MachineState& m) {
  ::HostState& host = host_of(m);
  AudioState& audio = audio_of(host);
  const std::uint64_t now = host.clock->monotonic_ns();
  const std::uint64_t elapsed_ns = now > audio.mix_clock_ns ? now - audio.mix_clock_ns : 0;
  const double elapsed = static_cast<double>(elapsed_ns / 1'000'000'000) +
                         static_cast<double>(elapsed_ns % 1'000'000'000) / 1e9;
  const auto frames = static_cast<std::size_t>(std::min(elapsed, 0.25) * kOutputRate);
  // Short intervals add up until a whole frame is due; the rest of a long
  // stall is skipped, not caught up.
  if (frames == 0) return;
  audio.mix_clock_ns = now;

  std::vector<float> block(2 * frames, 0.0f);
  float peak = 0;
  for (auto& [object, buffer] : audio.buffers)
    if (buffer.playing && buffer.data != 0) mix_sound_buffer(m, buffer, block.data(), frames, peak);
  if (host.miles) mix_miles_samples(*host.miles, block.data(), block.size(), peak);
  audio.sound_peak = std::fmax(audio.sound_peak, peak);

  float music_peak = 0;
  if (audio.cd) {
    CdPlayback playback = std::move(*audio.cd);
    audio.cd.reset();
    const CdMix mixed = mix_cd_music(playback, block.data(), frames, audio.cd_volume);
    music_peak = mixed.peak;
    if (mixed.ended) {
      end_cd_track(m, std::move(playback));
    } else {
      audio.cd = std::move(playback);
    }
  }
  audio.music_peak = std::fmax(audio.music_peak, music_peak);

  if (audio.put_stream_data) {
    for (float& sample : block) sample = std::clamp(sample, -1.0f, 1.0f);
    audio.put_stream_data(audio.stream, block.data(), static_cast<int>(block.size() * sizeof(float)));
  }
}

}  // namespace host
