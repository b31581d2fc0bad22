// The mixing pass: pan law, the 3D model, rates, loops and ends, the peak;
// and a WAVE and an MP3 played through the Miles calls over two seconds.
#include "host/audio/miles_mixing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/audio/miles_mp3.h"
#include "miles_fixture.h"

namespace host::miles {
namespace {

using testing::Bytes;

std::shared_ptr<const SampleData> sound(std::uint64_t channels, double rate, std::vector<float> values) {
  auto data = std::make_shared<SampleData>();
  data->channels = channels;
  data->rate = rate;
  data->values = std::move(values);
  return data;
}

// Frames 0.1, 0.2, ..., n/10 of a mono 44,100 Hz sound.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(i + 1) / 10.0f;
  return values;
}

class Mixing : public testing::MilesTest {
 protected:
  MilesSample& playing(std::uint32_t handle, std::shared_ptr<const SampleData> data, bool is_3d = false) {
    MilesSample& sample = sample_record(miles(), handle);
    sample.data = std::move(data);
    sample.status = kSamplePlaying;
    sample.is_3d = is_3d;
    return sample;
  }
  // One pass over a fresh block of `frames` frames.
  std::vector<float> mix(std::size_t frames) {
    std::vector<float> block(2 * frames, 0.0f);
    mix_miles_samples(miles(), block.data(), block.size(), peak);
    return block;
  }
  float peak = 0;
};

TEST_F(Mixing, GainsOfPanAnd3DPlacement) {
  struct Case {
    const char* what;
    bool is_3d;
    float pan;
    Vector3 source;
    float min_distance;
    float max_distance;
    Vector3 front, up;
    float left, right;  // per unit of the value
  };
  const Vector3 kFront{0, 0, 1}, kUp{0, 1, 0};
  const Case cases[] = {
      {"centred pan", false, 0.5f, {}, 1, 1e9f, kFront, kUp, 0.6f, 0.6f},
      {"pan 0", false, 0.0f, {}, 1, 1e9f, kFront, kUp, 0.6f, 0.0f},
      {"pan 1", false, 1.0f, {}, 1, 1e9f, kFront, kUp, 0.0f, 0.6f},
      {"pan 0.25", false, 0.25f, {}, 1, 1e9f, kFront, kUp, 0.6f, 0.3f},
      {"pan out of range is clamped", false, 7.0f, {}, 1, 1e9f, kFront, kUp, 0.0f, 0.6f},
      {"3D ahead at 10", true, 0.5f, {0, 0, 10}, 1, 1e9f, kFront, kUp, 0.04f, 0.04f},
      {"3D right at min distance", true, 0.5f, {5, 0, 0}, 5, 1e9f, kFront, kUp, 0.2f, 0.6f},
      {"3D left at twice min", true, 0.5f, {-10, 0, 0}, 5, 1e9f, kFront, kUp, 0.3f, 0.1f},
      {"3D at the listener", true, 0.5f, {0, 0, 0}, 1, 1e9f, kFront, kUp, 0.4f, 0.4f},
      {"3D within the near limit", true, 0.5f, {0.0005f, 0, 0}, 1, 1e9f, kFront, kUp, 0.4f, 0.4f},
      {"3D beyond max distance", true, 0.5f, {0, 0, 20}, 1, 10, kFront, kUp, 0.0f, 0.0f},
      {"3D pan is not used", true, 0.0f, {0, 0, 1}, 1, 1e9f, kFront, kUp, 0.4f, 0.4f},
      {"listener facing +x: +z is left", true, 0.5f, {0, 0, 5}, 5, 1e9f, {1, 0, 0}, kUp, 0.6f, 0.2f},
      {"no right vector: centred", true, 0.5f, {3, 0, 0}, 5, 1e9f, {0, 1, 0}, kUp, 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    miles().samples.clear();
    miles().listener_front = c.front;
    miles().listener_up = c.up;
    MilesSample& sample = playing(kFirstMilesSample, sound(1, 44100, {0.5f, 0.5f}), c.is_3d);
    sample.pan = c.pan;
    sample.position_3d = c.source;
    sample.min_distance = c.min_distance;
    sample.max_distance = c.max_distance;
    const std::vector<float> block = mix(2);
    for (int f = 0; f < 2; ++f) {
      EXPECT_NEAR(block[2 * f], 0.5f * c.left, 1e-6) << c.what;
      EXPECT_NEAR(block[2 * f + 1], 0.5f * c.right, 1e-6) << c.what;
    }
  }
}

TEST_F(Mixing, MasterVolumeAndVolumeScaleOnTopOfTheMilesScale) {
  ail("_AIL_set_digital_master_volume@8", {kMilesDigitalDriver, 64});
  MilesSample& sample = playing(kFirstMilesSample, sound(1, 44100, {1.0f}));
  sample.volume = 0.5f;
  const std::vector<float> block = mix(1);
  EXPECT_NEAR(block[0], 64 / 127.0f * 0.5f * 0.6f, 1e-6);
  EXPECT_NEAR(block[1], block[0], 1e-7);
}

TEST_F(Mixing, RatesStepThroughTheSampleWithoutInterpolation) {
  struct Case {
    double rate;
    std::uint64_t channels;
    std::vector<float> values;
    std::vector<float> left, right;  // divided by 0.6
    double position_after;
  };
  const Case cases[] = {
      {44100, 1, ramp(4), {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}, 4},
      {22050, 1, ramp(4), {0.1f, 0.1f, 0.2f, 0.2f}, {0.1f, 0.1f, 0.2f, 0.2f}, 2},
      {88200, 1, ramp(8), {0.1f, 0.3f, 0.5f, 0.7f}, {0.1f, 0.3f, 0.5f, 0.7f}, 8},
      {44100, 2, {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f},
       {0.1f, 0.2f, 0.3f, 0.4f}, {-0.1f, -0.2f, -0.3f, -0.4f}, 4},
      // More channels: the first feeds the left, the last the right.
      {44100, 3, {0.1f, 9, -0.1f, 0.2f, 9, -0.2f, 0.3f, 9, -0.3f, 0.4f, 9, -0.4f},
       {0.1f, 0.2f, 0.3f, 0.4f}, {-0.1f, -0.2f, -0.3f, -0.4f}, 4},
  };
  for (const Case& c : cases) {
    miles().samples.clear();
    MilesSample& sample = playing(kFirstMilesSample, sound(c.channels, c.rate, c.values));
    sample.loop_count = 0;  // loops, so the end is never reached here
    const std::vector<float> block = mix(4);
    for (int f = 0; f < 4; ++f) {
      EXPECT_NEAR(block[2 * f], 0.6f * c.left[f], 1e-6) << c.rate << " frame " << f;
      EXPECT_NEAR(block[2 * f + 1], 0.6f * c.right[f], 1e-6) << c.rate << " frame " << f;
    }
    EXPECT_EQ(sample.position, c.position_after) << c.rate;
    EXPECT_EQ(sample.status, kSamplePlaying);
  }
}

TEST_F(Mixing, LoopsWrapAndEnd) {
  struct Case {
    const char* what;
    std::size_t frames_of_sound;
    double rate;
    std::uint32_t loop_count;
    double loop_start;
    std::optional<double> loop_end;
    double position;
    std::size_t frames_mixed;
    std::vector<float> left;  // values heard, divided by 0.6; then silence
    std::uint32_t status;
    std::uint32_t loop_count_after;
    double position_after;
  };
  const Case cases[] = {
      {"plays once and ends", 3, 44100, 1, 0, {}, 0, 5, {0.1f, 0.2f, 0.3f}, kSampleDone, 1, 3},
      {"three times, then done", 2, 44100, 3, 0, {}, 0, 8, {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f}, kSampleDone, 1, 2},
      {"for ever", 2, 44100, 0, 0, {}, 0, 7, {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.1f}, kSamplePlaying, 0, 1},
      {"loop block, then on to the end", 5, 44100, 2, 1, 3, 0, 9, {0.1f, 0.2f, 0.3f, 0.2f, 0.3f, 0.4f, 0.5f},
       kSampleDone, 1, 5},
      {"loop end past the sound is cut to it", 3, 44100, 0, 1, 99, 0, 5, {0.1f, 0.2f, 0.3f, 0.2f, 0.3f},
       kSamplePlaying, 0, 3},
      {"start not below end: whole sound from 0", 3, 44100, 0, 2, 2, 0, 5, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f},
       kSamplePlaying, 0, 2},
      {"end below 1 frame: whole sound from 0", 3, 44100, 0, 0, 0.5, 0, 4, {0.1f, 0.2f, 0.3f, 0.1f},
       kSamplePlaying, 0, 1},
      // 3/4 frame a step: the quarter past the loop end is kept at the wrap.
      {"the overshoot stays in time", 2, 33075, 0, 0, {}, 0, 6, {0.1f, 0.1f, 0.2f, 0.1f, 0.2f, 0.2f},
       kSamplePlaying, 0, 2.5},
      {"a position past the end ends at once", 3, 44100, 1, 0, {}, 10, 3, {}, kSampleDone, 1, 10},
      {"a position past the end of a loop wraps", 3, 44100, 0, 0, {}, 10, 2, {0.3f, 0.1f}, kSamplePlaying, 0, 1},
      {"an empty sound ends at once", 0, 44100, 0, 0, {}, 0, 2, {}, kSampleDone, 0, 0},
  };
  for (const Case& c : cases) {
    miles().samples.clear();
    MilesSample& sample = playing(kFirstMilesSample, sound(1, c.rate, ramp(c.frames_of_sound)));
    sample.loop_count = c.loop_count;
    sample.loop_start = c.loop_start;
    sample.loop_end = c.loop_end;
    sample.position = c.position;
    const std::vector<float> block = mix(c.frames_mixed);
    for (std::size_t f = 0; f < c.frames_mixed; ++f) {
      const float expected = f < c.left.size() ? 0.6f * c.left[f] : 0.0f;
      EXPECT_NEAR(block[2 * f], expected, 1e-6) << c.what << ", frame " << f;
    }
    EXPECT_EQ(sample.status, c.status) << c.what;
    EXPECT_EQ(sample.loop_count, c.loop_count_after) << c.what;
    EXPECT_NEAR(sample.position, c.position_after, 1e-9) << c.what;
  }
}

TEST_F(Mixing, OnlyPlayingSamplesWithDataSoundAndAdd) {
  playing(kFirstMilesSample, sound(1, 44100, {0.5f, 0.5f}));
  playing(kFirstMilesSample + 1, sound(1, 44100, {0.25f, 0.25f}));
  playing(kFirstMilesSample + 2, nullptr);
  MilesSample& stopped = playing(kFirstMilesSample + 3, sound(1, 44100, {0.9f}));
  stopped.status = kSampleStopped;
  std::vector<float> block = {1.0f, -1.0f, 0.0f, 0.0f};  // added to, neither cleared nor clamped
  mix_miles_samples(miles(), block.data(), block.size(), peak);
  EXPECT_NEAR(block[0], 1.0f + 0.6f * 0.75f, 1e-6);
  EXPECT_NEAR(block[1], -1.0f + 0.6f * 0.75f, 1e-6);
  EXPECT_NEAR(block[2], 0.6f * 0.75f, 1e-6);
  EXPECT_EQ(stopped.position, 0);
  EXPECT_EQ(record(kFirstMilesSample + 2).status, kSamplePlaying);
  EXPECT_EQ(peak, 0.5f);
}

TEST_F(Mixing, ThePeakReadsTheRawFirstChannel) {
  struct Case {
    const char* what;
    float peak_before;
    std::vector<float> values;  // stereo
    float volume;
    float peak_after;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"loud right channel does not count", 0.1f, {0.0f, 1.0f, 0.05f, -1.0f}, 1, 0.1f},
      {"negative values count by size", 0.0f, {-0.7f, 0.0f, 0.2f, 0.0f}, 1, 0.7f},
      {"before gains", 0.0f, {0.8f, 0.0f}, 0.0f, 0.8f},
      {"a NaN peak is replaced", nan, {0.3f, 0.0f}, 1, 0.3f},
      {"a larger peak stays", 0.9f, {0.3f, 0.0f}, 1, 0.9f},
  };
  for (const Case& c : cases) {
    miles().samples.clear();
    playing(kFirstMilesSample, sound(2, 44100, c.values)).volume = c.volume;
    peak = c.peak_before;
    mix(c.values.size() / 2);
    EXPECT_EQ(peak, c.peak_after) << c.what;
  }
}

TEST_F(Mixing, SilentFarSamplesStillAdvanceAndEnd) {
  MilesSample& distant = playing(kFirstMilesSample, sound(1, 44100, ramp(3)), true);
  distant.position_3d = {0, 0, 100};
  distant.max_distance = 50;
  const std::vector<float> block = mix(4);
  for (float v : block) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(distant.status, kSampleDone);
  EXPECT_EQ(distant.position, 3);
  EXPECT_EQ(peak, 0.3f);  // read, though not heard
}

TEST_F(Mixing, ThreeDCallsPlaceTheListenerAndSources) {
  constexpr cpu::GuestAddress kOut = 0x00300000;
  EXPECT_EQ(ail("_AIL_set_3D_position@16", {kMiles3DListener, bits(1), bits(2), bits(3)}), 0u);
  EXPECT_EQ(miles().listener_position, (Vector3{1, 2, 3}));
  const std::uint32_t sample = ail("_AIL_allocate_3D_sample_handle@4", {kMiles3DProvider});
  ail("_AIL_set_3D_position@16", {sample, bits(-4), bits(5.5f), bits(6)});
  EXPECT_EQ(record(sample).position_3d, (Vector3{-4, 5.5f, 6}));
  ail("_AIL_3D_position@16", {sample, kOut, kOut + 4, 0});
  EXPECT_EQ(m.f32(kOut), -4.0f);
  EXPECT_EQ(m.f32(kOut + 4), 5.5f);
  ail("_AIL_3D_position@16", {kMiles3DListener, 0, 0, kOut + 8});
  EXPECT_EQ(m.f32(kOut + 8), 3.0f);
  // A handle without a record answers the default position and gets a record.
  m.set_f32(kOut, 9);
  ail("_AIL_3D_position@16", {0x55, kOut, 0, 0});
  EXPECT_EQ(m.f32(kOut), 0.0f);
  EXPECT_TRUE(miles().samples.contains(0x55));

  ail("_AIL_set_3D_orientation@28", {kMiles3DListener, bits(1), bits(0), bits(0), bits(0), bits(2), bits(0)});
  EXPECT_EQ(miles().listener_front, (Vector3{1, 0, 0}));
  EXPECT_EQ(miles().listener_up, (Vector3{0, 2, 0}));  // stored as given
  ail("_AIL_set_3D_orientation@28", {sample, bits(9), bits(9), bits(9), bits(9), bits(9), bits(9)});
  EXPECT_EQ(miles().listener_front, (Vector3{1, 0, 0}));
}

// The engine's way: allocate, load, set, start, then the mix cycle's
// blocks of a 60 Hz frame for two seconds.
TEST_F(Mixing, AWavePlaysThroughTheMilesCallsForItsLength) {
  constexpr cpu::GuestAddress kImage = 0x00400000;
  std::vector<std::int16_t> values(22050);  // one second at 22,050 Hz, mono, full scale
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i % 50 < 25) ? 32767 : -32768;
  const std::uint32_t sample = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});
  ASSERT_EQ(load(sample, kImage, testing::pcm_wave(1, 22050, values)), 1u);
  ail("_AIL_set_sample_volume@8", {sample, 127});
  ail("_AIL_set_sample_pan@8", {sample, 0});
  ail("_AIL_start_sample@4", {sample});

  std::size_t frames_heard = 0;
  float loudest_right = 0;
  for (int frame = 0; frame < 120; ++frame) {
    const std::vector<float> block = mix(735);
    for (std::size_t f = 0; f < 735; ++f) {
      if (block[2 * f] != 0) ++frames_heard;
      loudest_right = std::max(loudest_right, std::fabs(block[2 * f + 1]));
    }
  }
  EXPECT_EQ(frames_heard, 44100u);  // every value twice
  EXPECT_EQ(loudest_right, 0.0f);
  EXPECT_EQ(peak, 1.0f);
  EXPECT_EQ(ail("_AIL_sample_status@4", {sample}), kSampleDone);
  EXPECT_EQ(ail("_AIL_active_sample_count@4", {0}), 0u);
}

#ifndef _WIN32
TEST_F(Mixing, AnMp3MadeByLameLoopsThroughTheMilesCalls) {
  test_support::TempFolder folder("miles-mix");
  const std::string wav = "'" + (folder.path() / "tone.wav").string() + "'";
  const std::string mp3 = "'" + (folder.path() / "tone.mp3").string() + "'";
  ASSERT_NO_FATAL_FAILURE(testing::run_tool("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 0.5 sine 300 vol 0.5"));
  ASSERT_NO_FATAL_FAILURE(testing::run_tool("lame --quiet -b 128 " + wav + " " + mp3));
  const Bytes image = testing::read_bytes(folder.path() / "tone.mp3");
  ASSERT_TRUE(can_decode_mp3());

  const std::uint32_t sample = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});
  ASSERT_EQ(load(sample, 0x00400000, image), 1u);
  const std::uint32_t frames = ail("_AIL_3D_sample_length@4", {sample}) / 4;
  EXPECT_GE(frames, 22050u);
  EXPECT_LE(frames, 22050u + 3 * 1152);
  ail("_AIL_set_sample_loop_count@8", {sample, 3});
  ail("_AIL_start_sample@4", {sample});
  std::size_t frames_heard = 0;
  for (int frame = 0; frame < 120; ++frame) {
    const std::vector<float> block = mix(735);
    for (std::size_t f = 0; f < 735; ++f) frames_heard += block[2 * f] != 0 || block[2 * f + 1] != 0;
  }
  // Three turns of the sound, less the encoder's silent edges.
  EXPECT_LE(frames_heard, 3u * frames);
  EXPECT_GE(frames_heard, 3u * 22050 - 3 * 2400);
  EXPECT_NEAR(peak, 0.5f, 0.08f);
  EXPECT_EQ(ail("_AIL_sample_status@4", {sample}), kSampleDone);
}
#endif

}  // namespace
}  // namespace host::miles
