// Every sound source at once through the mix cycle, as a game run hears
// them: a PCM WAVE and an MP3 through the Miles calls and a looping
// DirectSound buffer, for two seconds of test clock into the output stream.
#include <gtest/gtest.h>

#include <cmath>

#include "host/audio/audio_fixture.h"
#include "host/audio/directsound.h"
#include "host/audio/miles_interface.h"
#include "host/audio/miles_state.h"
#include "miles_fixture.h"

namespace host {
namespace {

using u32 = std::uint32_t;
using miles::testing::Bytes;
using host::miles::miles_procedure;

constexpr u32 kCreateSoundBuffer = 0x0C, kLock = 0x2C, kPlay = 0x30;
constexpr u32 kOut = 0x300000, kDesc = 0x300100, kFormat = 0x300200;
constexpr u32 kWaveImage = 0x00400000, kMp3Image = 0x00500000;

class AllSources : public testing::AudioFixture {
 protected:
  AllSources() { miles::install_miles_names(*host_state); }

  u32 ail(std::string_view name, std::initializer_list<u32> args) {
    const ImportImplementation implementation = miles::miles_procedure(name);
    EXPECT_NE(implementation, nullptr) << name;
    if (implementation == nullptr) return 0;
    return call(add_thunk(m, "mss32.dll!" + std::string(name), implementation), args);
  }
  // Plants the image, loads it into a new sample and starts it once.
  u32 play_once(u32 at, const Bytes& image) {
    for (std::size_t i = 0; i < image.size(); ++i) m.set_u8(at + static_cast<u32>(i), image[i]);
    const u32 sample = ail("_AIL_allocate_sample_handle@4", {kMilesDigitalDriver});
    EXPECT_EQ(ail("_AIL_set_named_sample_file@20", {sample, 0, at, static_cast<u32>(image.size()), 0}), 1u);
    ail("_AIL_start_sample@4", {sample});
    return sample;
  }
  // A looping mono 22,050 Hz buffer of four 16-bit values.
  void play_looping_buffer(const std::int16_t (&values)[4]) {
    const ImportResolver resolver{dsound_library()};
    ASSERT_EQ(api(resolver, "dsound.dll", "DirectSoundCreate", {0, kOut, 0}), 0u);
    const u32 dsound = m.u32(kOut);
    m.set_u32(kDesc + 8, 8);
    m.set_u32(kDesc + 16, kFormat);
    m.set_u16(kFormat + 0, 1);
    m.set_u16(kFormat + 2, 1);
    m.set_u32(kFormat + 4, 22050);
    m.set_u16(kFormat + 14, 16);
    ASSERT_EQ(call_method(dsound, kCreateSoundBuffer, {kDesc, kOut + 4, 0}), 0u);
    const u32 buffer = m.u32(kOut + 4);
    ASSERT_EQ(call_method(buffer, kLock, {0, 8, kOut, kOut + 4, 0, 0, 0}), 0u);
    for (u32 i = 0; i < 4; ++i) m.set_u16(m.u32(kOut) + 2 * i, static_cast<std::uint16_t>(values[i]));
    ASSERT_EQ(call_method(buffer, kPlay, {0, 0, 1}), 0u);
  }
};

TEST_F(AllSources, TwoSecondsOfWaveMp3AndALoopingBuffer) {
  // Miles opens the output through its driver, as the engine does.
  ASSERT_EQ(ail("_AIL_waveOutOpen@16", {kOut + 8, 0, 0, 0}), 0u);
  ASSERT_NE(audio().stream, nullptr);

  // Half a second of a constant 0.25 at 44,100 Hz stereo.
  const Bytes wave = miles::testing::pcm_wave(2, 44100, std::vector<std::int16_t>(2 * 22050, 8192));
  const u32 wave_sample = play_once(kWaveImage, wave);
  const u32 mp3_sample = play_once(kMp3Image, miles::testing::read_bytes(testing::test_sound("tone.mp3")));
  const std::int16_t loop[4] = {2048, -2048, 2048, -2048};  // +-0.0625
  play_looping_buffer(loop);

  for (int frame = 0; frame < 120; ++frame) mix_after_ns(testing::kSixtiethNs);
  const std::vector<float> out = heard();
  ASSERT_EQ(out.size(), 2u * 120 * 735) << "two seconds of 735-frame blocks";

  // The loop goes on to the end; the two samples have ended by then.
  EXPECT_EQ(ail("_AIL_sample_status@4", {wave_sample}), kSampleDone);
  EXPECT_EQ(ail("_AIL_sample_status@4", {mp3_sample}), kSampleDone);
  float last_second_loudest = 0;
  for (std::size_t i = out.size() / 2; i < out.size(); ++i)
    last_second_loudest = std::max(last_second_loudest, std::fabs(out[i]));
  EXPECT_FLOAT_EQ(last_second_loudest, 0.0625f) << "only the looping buffer after the first second";

  // The first quarter second holds all three: the WAVE's 0.25 at the Miles
  // volume and pan, the tone's peak and the buffer's values.
  float first_loudest = 0;
  for (std::size_t i = 0; i < 2u * 11025; ++i) first_loudest = std::max(first_loudest, std::fabs(out[i]));
  EXPECT_GT(first_loudest, 0.25f);
  EXPECT_NEAR(audio().sound_peak, 0.5f, 0.08f) << "the tone's peak, before gains";
}

}  // namespace
}  // namespace host
