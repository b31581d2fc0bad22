// Cost of the Miles pass of one mix cycle: 32 playing samples of mixed
// rates and channel counts, a third of them placed in 3D, all looping, mixed
// into one 60 Hz frame (735 frames) and into the 0.25 s worst case (11,025
// frames). The rate counter gives the time per output frame per source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/audio/miles_mixing.h"
#include "host/audio/miles_state.h"

namespace {

constexpr int kSources = 32;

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

void BM_MilesMix(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  host::MilesState miles;
  const double rates[] = {11025, 22050, 44100, 48000};
  for (int i = 0; i < kSources; ++i) {
    host::MilesSample& sample = host::sample_record(miles, host::kFirstMilesSample + i);
    sample.data = tone(rates[i % 4], 1 + i % 2, 0.7);
    sample.status = host::kSamplePlaying;
    sample.loop_count = 0;
    sample.volume = 0.8f;
    sample.pan = static_cast<float>(i) / kSources;
    if (i % 3 == 0) {
      sample.is_3d = true;
      sample.position_3d = {static_cast<float>(i) - 16.0f, 0.0f, 5.0f};
      sample.min_distance = 2.0f;
    }
  }
  std::vector<float> block(2 * frames);
  float peak = 0;
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), 0.0f);
    host::mix_miles_samples(miles, block.data(), block.size(), peak);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_frame_per_source"] =
      benchmark::Counter(static_cast<double>(frames) * kSources,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MilesMix)->Arg(735)->Arg(11025);

}  // namespace
