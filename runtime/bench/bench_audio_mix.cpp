// Cost of the mix cycle: one 60 Hz frame (735 output frames) and the
// quarter-second worst case (11,025 frames) from eight playing DirectSound
// buffers of mixed formats, rates, volumes and pans and 32 looping Miles
// samples of mixed rates and channel counts (a third of them in 3D), on a
// test clock without an output device. "per_frame_source" is the time per
// output frame per playing source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "host/audio/audio_output.h"
#include "host/audio/audio_state.h"
#include "host/audio/miles_state.h"
#include "host/mod/clock.h"
#include "host/mod/guest_heap.h"
#include "sys/guest_memory.h"

namespace {

// Adds playing sources to the host; gives how many.
using SourceAdder = int (*)(cpu::MachineState& m);

int add_sound_buffers(cpu::MachineState& m) {
  struct Format {
    std::uint32_t channels, bits, rate;
    double volume, pan;
  };
  constexpr Format kFormats[] = {
      {2, 16, 44100, 0, 0},       {1, 16, 22050, -600, 1500},  {2, 8, 11025, -1200, -800},
      {1, 8, 22050, 0, 0},        {2, 16, 48000, -300, 300},   {1, 16, 44100, -2500, -10000},
      {2, 16, 22050, 100, 10000}, {1, 8, 8000, -5000, 0},
  };
  host::AudioState& audio = host::audio_of(*m.host);
  std::uint32_t object = 0x20000000;
  for (const Format& f : kFormats) {
    host::SoundBufferRecord buffer;
    buffer.channels = f.channels;
    buffer.bits = f.bits;
    buffer.frequency = f.rate;
    buffer.volume = f.volume;
    buffer.pan = f.pan;
    buffer.length = f.rate * f.channels * f.bits / 8;  // one second
    buffer.data = host::guest_heap_alloc(m, buffer.length);
    for (std::uint32_t i = 0; i < buffer.length; ++i) m.set_u8(buffer.data + i, static_cast<std::uint8_t>(i * 37));
    buffer.playing = buffer.looping = true;
    audio.buffers[object += 0x10] = buffer;
  }
  return static_cast<int>(std::size(kFormats));
}

std::shared_ptr<const host::SampleData> tone(double rate, std::uint64_t channels, double seconds) {
  auto data = std::make_shared<host::SampleData>();
  data->rate = rate;
  data->channels = channels;
  const auto frames = static_cast<std::size_t>(rate * seconds);
  data->values.resize(frames * channels);
  for (std::size_t i = 0; i < data->values.size(); ++i)
    data->values[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
  return data;
}

int add_miles_samples(cpu::MachineState& m) {
  constexpr int kSamples = 32;
  host::MilesState& miles = host::miles_of(*m.host);
  const double rates[] = {11025, 22050, 44100, 48000};
  for (int i = 0; i < kSamples; ++i) {
    host::MilesSample& sample = host::sample_record(miles, host::kFirstMilesSample + i);
    sample.data = tone(rates[i % 4], 1 + i % 2, 0.7);
    sample.status = host::kSamplePlaying;
    sample.loop_count = 0;
    sample.volume = 0.8f;
    sample.pan = static_cast<float>(i) / kSamples;
    if (i % 3 == 0) {
      sample.is_3d = true;
      sample.position_3d = {static_cast<float>(i) - 16.0f, 0.0f, 5.0f};
      sample.min_distance = 2.0f;
    }
  }
  return kSamples;
}

constexpr SourceAdder kSourceSets[] = {add_sound_buffers, add_miles_samples};

void mix_cycle(benchmark::State& state) {
  const auto frames = static_cast<std::uint64_t>(state.range(0));
  sys::GuestMemory memory;
  cpu::MachineState m;
  m.mem_base = memory.base();
  std::unique_ptr<HostState> host = host::new_host_state("game");
  m.host = host.get();
  auto clock = std::make_shared<host::ManualClock>();
  host::use_clock(*host, clock);
  host::audio_of(*host);
  int sources = 0;
  for (SourceAdder add : kSourceSets) sources += add(m);
  // Exactly `frames` output frames a cycle.
  const std::uint64_t step_ns = (frames * 1'000'000'000 + 44099) / 44100;
  for (auto _ : state) {
    clock->advance_ns(step_ns);
    host::mix_audio(m);
  }
  state.counters["per_frame_source"] = benchmark::Counter(
      static_cast<double>(frames) * sources, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(mix_cycle)->Arg(735)->Arg(11025);

}  // namespace
