// The output stream and the mix cycle: how many frames the clock asks
// for, the stall cap, clamping, peaks, and mixing without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/audio/audio_fixture.h"
#include "host/audio/miles_state.h"
#include "host/mod/guest_heap.h"

namespace host {
namespace {

using testing::kNsPerSecond;
using testing::kSixtiethNs;

class AudioMix : public testing::AudioFixture {
 protected:
  // A playing 16-bit mono buffer at 44,100 Hz holding `samples`.
  SoundBufferRecord& add_buffer(std::uint32_t object, const std::vector<std::int16_t>& samples, bool looping) {
    SoundBufferRecord record;
    record.frequency = 44100;
    record.length = static_cast<std::uint32_t>(samples.size() * 2);
    record.data = guest_heap_alloc(m, record.length);
    for (std::size_t i = 0; i < samples.size(); ++i)
      m.set_u16(record.data + static_cast<std::uint32_t>(2 * i), static_cast<std::uint16_t>(samples[i]));
    record.channels = 1;
    record.bits = 16;
    record.playing = true;
    record.looping = looping;
    return audio().buffers[object] = record;
  }
};

TEST_F(AudioMix, OutputOpensOnceOnTheDefaultDeviceInTheFixedFormat) {
  open_output();
  EXPECT_EQ(sdl().call_lines(), (std::vector<std::string>{"SDL_InitSubSystem(0x10)",
                                                          "SDL_OpenAudioDeviceStream(0xffffffff,33056:2:44100,null,null)",
                                                          "SDL_ResumeAudioStreamDevice"}));
  EXPECT_NE(audio().put_stream_data, nullptr);
  sdl().forget_calls();
  open_audio_output(*host_state);
  EXPECT_TRUE(sdl().call_lines().empty()) << "an open stream is left alone";
}

TEST_F(AudioMix, WithoutADeviceNothingIsOpenedAndNothingIsSaid) {
  struct Case {
    const char* failing;       // stand-in function made to fail
    bool headless;
    std::size_t calls;         // SDL calls made before giving up
  };
  const Case cases[] = {
      {"SDL_InitSubSystem", false, 1},
      {"SDL_OpenAudioDeviceStream", false, 2},
      {"", true, 0},
  };
  for (const Case& c : cases) {
    sdl().reset();
    if (*c.failing) sdl().fail(c.failing);
    if (c.headless) testing::set_variable("RECOMP_HEADLESS", "");  // present with an empty value counts
    ::testing::internal::CaptureStdout();
    open_audio_output(*host_state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(audio().stream, nullptr) << c.failing;
    EXPECT_EQ(audio().put_stream_data, nullptr) << c.failing;
    EXPECT_EQ(sdl().call_lines().size(), c.calls) << c.failing;
    testing::unset_variable("RECOMP_HEADLESS");
  }
}

TEST_F(AudioMix, TheClockDecidesHowManyFramesEachCycleMakes) {
  open_output();
  struct Step {
    std::uint64_t advance_ns;
    std::size_t frames;  // appended by this cycle
  };
  const Step steps[] = {
      {10'000, 0},  // 0.44 of a frame: nothing, and the clock stays
      {10'000, 0},
      {10'000, 1},  // 30 us since the last mix: 1.3 frames, the fraction dropped
      {22'000, 0},  // 0.97 frames: the dropped fraction is gone for good
      {kSixtiethNs, 735},
      {2 * kNsPerSecond, 11025},  // a stall gives a quarter of a second, not two seconds
      {kNsPerSecond / 4, 11025},
  };
  std::size_t total = 0;
  for (const Step& step : steps) {
    mix_after_ns(step.advance_ns);
    total += step.frames;
    EXPECT_EQ(heard().size(), 2 * total) << "after " << step.advance_ns << " ns";
  }
}

TEST_F(AudioMix, AStallAdvancesALoopingBufferByAQuarterSecondOfItsOwnTime) {
  SoundBufferRecord& buffer = add_buffer(0x20000010, std::vector<std::int16_t>(44100, 1000), true);
  mix_after_ns(2 * kNsPerSecond);
  EXPECT_TRUE(buffer.playing);
  EXPECT_DOUBLE_EQ(buffer.position, 11025.0 * 2);  // bytes
}

TEST_F(AudioMix, LoudSourcesAreClampedButThePeakIsTheRawSample) {
  open_output();
  add_buffer(0x20000010, {32767, -32768, 16384}, false);
  add_buffer(0x20000020, {32767, -32768, 16384}, false);
  mix_after_ns(4 * kNsPerSecond / 44100 + 1);  // 4 frames
  const std::vector<float> expected = {1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  EXPECT_EQ(heard(), expected);
  EXPECT_FLOAT_EQ(audio().sound_peak, 1.0f);
  EXPECT_EQ(audio().music_peak, 0.0f);
}

TEST_F(AudioMix, PeaksOnlyGrowAndANaNPeakIsReplaced) {
  add_buffer(0x20000010, {8192, 8192}, false);
  audio().sound_peak = 0.75f;
  mix_after_ns(kSixtiethNs);
  EXPECT_EQ(audio().sound_peak, 0.75f) << "a quieter cycle leaves the peak";
  add_buffer(0x20000010, {8192, 8192}, false);
  audio().sound_peak = std::numeric_limits<float>::quiet_NaN();
  audio().music_peak = std::numeric_limits<float>::quiet_NaN();
  mix_after_ns(kSixtiethNs);
  EXPECT_EQ(audio().sound_peak, 0.25f);
  EXPECT_EQ(audio().music_peak, 0.0f);
}

TEST_F(AudioMix, HeadlessTheMixStillRunsWithPeaksAndBufferEnds) {
  testing::set_variable("RECOMP_HEADLESS", "1");
  open_audio_output(*host_state);
  ASSERT_EQ(audio().stream, nullptr);
  SoundBufferRecord& buffer = add_buffer(0x20000010, std::vector<std::int16_t>(100, -16384), false);
  mix_after_ns(kSixtiethNs);
  EXPECT_EQ(audio().sound_peak, 0.5f);
  EXPECT_FALSE(buffer.playing) << "a 100-frame buffer ends within 735 frames";
  EXPECT_EQ(buffer.position, 0.0);
  EXPECT_TRUE(heard().empty());
}

TEST_F(AudioMix, StoppedAndPrimaryBuffersAreNotMixed) {
  open_output();
  add_buffer(0x20000010, {16384}, true).playing = false;
  add_buffer(0x20000020, {16384}, true).data = 0;  // a primary buffer
  mix_after_ns(kSixtiethNs);
  const std::vector<float> out = heard();
  ASSERT_EQ(out.size(), 2u * 735);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(audio().sound_peak, 0.0f);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(AudioFigures, TheAudioStepReadsAndRestartsThePeaks) {
  auto host = new_host_state("game");
  AudioState& audio = audio_of(*host);
  audio.sound_peak = 0.5f;
  audio.music_peak = 0.25f;
  MilesSample& sample = sample_record(miles_of(*host), kFirstMilesSample);
  auto data = std::make_shared<SampleData>();
  data->channels = 2;
  data->rate = 22050;
  data->values.assign(2 * 22050 * 30, 0.0f);  // 30 seconds
  sample.data = data;
  sample.status = kSamplePlaying;

  const AudioFigures figures = take_audio_figures(*host);
  EXPECT_EQ(figures.sound_peak, 0.5f);
  EXPECT_EQ(figures.music_peak, 0.25f);
  ASSERT_EQ(figures.samples.size(), 1u);
  EXPECT_EQ(figures.samples[0].status, kSamplePlaying);
  ASSERT_TRUE(figures.samples[0].data_bytes);
  EXPECT_EQ(*figures.samples[0].data_bytes / figures.samples[0].bytes_per_frame, 22050u * 30)
      << "whole frames of the sound";
  EXPECT_EQ(figures.samples[0].rate, 22050.0);
  EXPECT_EQ(audio.sound_peak, 0.0f);
  EXPECT_EQ(audio.music_peak, 0.0f);
}

}  // namespace
}  // namespace host
