// The audio mixer device and the names of "audio.dll".
#include "host/audio/mixer_device.h"

#include <gtest/gtest.h>

#include "host/audio/audio_fixture.h"
#include "host/audio/cd_music.h"
#include "host/winmm/small_libraries.h"

namespace host {
namespace {

using u32 = std::uint32_t;

constexpr u32 kOut = 0x300000;
constexpr u32 kRecord = 0x300100;   // the query record
constexpr u32 kControl = 0x300400;  // MIXERCONTROLA
constexpr u32 kValues = 0x300800;

class Mixer : public testing::AudioFixture {
 protected:
  u32 call(std::string_view name, std::initializer_list<u32> args) {
    return api(resolver, "audio.dll", name, args);
  }
  void fill(u32 at, u32 bytes, std::uint8_t value) {
    for (u32 i = 0; i < bytes; ++i) m.set_u8(at + i, value);
  }
  ImportResolver resolver{audio_mixer_library(), audio_mci_library()};
};

TEST_F(Mixer, AudioDllAnswersTheMixerAndMciNamesExactly) {
  for (const char* name : {"mixerOpen", "mixerClose", "mciSendCommandA", "mixerGetNumDevs", "mixerGetLineInfoA",
                           "mixerGetLineControlsA", "mixerSetControlDetails", "mixerGetControlDetailsA"}) {
    EXPECT_NE(resolve_audio_mixer(name), nullptr) << name;
    EXPECT_EQ(resolver.resolve("audio.dll", name), resolve_audio_mixer(name)) << name;
  }
  for (const char* name : {"mixerGetLineInfoW", "mixeropen", "mixerOpen ", "mciSendCommandW", "mixerGetControlDetails",
                           "mciGetErrorStringA", "AIL_startup", ""})
    EXPECT_EQ(resolve_audio_mixer(name), nullptr) << name;
  EXPECT_NE(resolver.resolve("audio.dll", "mciGetErrorStringA"), nullptr) << "answered after the matcher";
}

TEST_F(Mixer, OneDeviceOpensAsItsFixedHandle) {
  EXPECT_EQ(call("mixerGetNumDevs", {}), 1u);
  m.set_u32(kOut, 0xDEADBEEF);
  EXPECT_EQ(call("mixerOpen", {kOut, 1, 0, 0, 0}), 11u);
  EXPECT_EQ(m.u32(kOut), 0xDEADBEEFu) << "another device id writes nothing";
  EXPECT_EQ(call("mixerOpen", {kOut, 0, 0x1234, 5, 0x10000}), 0u);
  EXPECT_EQ(m.u32(kOut), 19800u);
  EXPECT_EQ(call("mixerClose", {19800}), 0u);
}

TEST_F(Mixer, OnlyTheCdLineIsFoundByItsComponentType) {
  struct Case {
    u32 flags, component;
    u32 result;
  };
  const Case cases[] = {
      {3, 0x1005, 0},
      {0x80000003u, 0x1005, 0},  // the handle-kind bits above the query are not looked at
      {0, 0x1005, 1024},         // by destination
      {3, 0x1004, 1024},
      {2, 0x1005, 1024},
  };
  for (const Case& c : cases) {
    fill(kRecord, 168, 0xAA);
    m.set_u32(kRecord + 24, c.component);
    EXPECT_EQ(call("mixerGetLineInfoA", {19800, kRecord, c.flags}), c.result) << c.flags << " " << c.component;
    if (c.result != 0) {
      EXPECT_EQ(m.u32(kRecord + 12), 0xAAAAAAAAu);
      continue;
    }
    EXPECT_EQ(m.u32(kRecord + 12), 0x10000u);
    EXPECT_EQ(m.u32(kRecord + 28), 2u);
    EXPECT_EQ(m.u32(kRecord + 32), 0u);
    EXPECT_EQ(m.u32(kRecord + 36), 1u);
    EXPECT_EQ(m.u32(kRecord + 0), 0xAAAAAAAAu) << "nothing else is written";
    EXPECT_EQ(m.u32(kRecord + 40), 0xAAAAAAAAu) << "no names";
  }
}

TEST_F(Mixer, TheVolumeControlIsDescribedInFull) {
  struct Case {
    u32 flags, line, type, size;
    u32 result;
  };
  const Case cases[] = {
      {2, 0x10000, 0x50030001, 148, 0},
      {2, 0x10000, 0x50030001, 100, 11},
      {1, 0x10000, 0x50030001, 148, 1025},
      {2, 0x10001, 0x50030001, 148, 1025},
      {2, 0x10000, 0x50030002, 148, 1025},
  };
  for (const Case& c : cases) {
    fill(kControl, 160, 0xAA);
    m.set_u32(kRecord + 4, c.line);
    m.set_u32(kRecord + 8, c.type);
    m.set_u32(kRecord + 16, c.size);
    m.set_u32(kRecord + 20, kControl);
    EXPECT_EQ(call("mixerGetLineControlsA", {19800, kRecord, c.flags}), c.result) << c.size;
    if (c.result != 0) {
      EXPECT_EQ(m.u32(kControl), 0xAAAAAAAAu) << "writes nothing";
      continue;
    }
    std::vector<std::uint8_t> expected(148, 0);
    auto put = [&](u32 at, u32 value) {
      for (int i = 0; i < 4; ++i) expected[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, 148);
    put(4, 1);
    put(8, 0x50030001);
    std::string_view short_name = "CD Volume", name = "CD Audio Volume";
    std::copy(short_name.begin(), short_name.end(), expected.begin() + 20);
    std::copy(name.begin(), name.end(), expected.begin() + 36);
    put(104, 65535);
    put(124, 65535);
    for (u32 i = 0; i < 148; ++i) ASSERT_EQ(m.u8(kControl + i), expected[i]) << "byte " << i;
    EXPECT_EQ(m.u8(kControl + 148), 0xAA) << "not one byte more";
  }
}

TEST_F(Mixer, TheVolumeIsStoredCappedAndReadBackPerChannel) {
  m.set_u32(kRecord + 4, 1);
  m.set_u32(kRecord + 20, kValues);
  struct Case {
    u32 value;
    u32 stored;
  };
  const Case cases[] = {{70000, 65535}, {0, 0}, {1234, 1234}, {0xFFFFFFFF, 65535}};
  for (const Case& c : cases) {
    m.set_u32(kValues, c.value);
    m.set_u32(kValues + 4, 9);  // a second channel's value is ignored
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(call("mixerSetControlDetails", {19800, kRecord, 0}), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "  music volume " + std::to_string(c.stored) + "\n");
    EXPECT_EQ(audio().cd_volume, c.stored);
  }
  struct Read {
    u32 channels, written;
  };
  for (const Read& r : {Read{0, 1}, Read{1, 1}, Read{2, 2}, Read{0x40000000, 2}}) {
    fill(kValues, 16, 0xAA);
    m.set_u32(kRecord + 8, r.channels);
    EXPECT_EQ(call("mixerGetControlDetailsA", {19800, kRecord, 0}), 0u);
    for (u32 i = 0; i < 4; ++i)
      EXPECT_EQ(m.u32(kValues + 4 * i), i < r.written ? 65535u : 0xAAAAAAAAu) << r.channels << " channels, value " << i;
  }
  m.set_u32(kRecord + 4, 2);
  EXPECT_EQ(call("mixerSetControlDetails", {19800, kRecord, 0}), 1025u);
  EXPECT_EQ(call("mixerGetControlDetailsA", {19800, kRecord, 0}), 1025u);
  EXPECT_EQ(audio().cd_volume, 65535u);
}

// The volume scales CD music only: 0 silences it completely.
TEST_F(Mixer, VolumeZeroSilencesTheMusic) {
  CdPlayback playback;
  struct Constant final : CdTrackDecoder {
    Packet next_packet(std::vector<std::int16_t>& samples) override {
      samples.assign(64, 16384);
      return Packet::Samples;
    }
  };
  playback.decoder = std::make_unique<Constant>();
  playback.channels = 2;
  playback.rate = 44100;
  playback.end_track = 1;
  audio().cd = std::move(playback);
  open_output();
  m.set_u32(kRecord + 4, 1);
  m.set_u32(kRecord + 20, kValues);
  m.set_u32(kValues, 0);
  ::testing::internal::CaptureStdout();
  call("mixerSetControlDetails", {19800, kRecord, 0});
  ::testing::internal::GetCapturedStdout();
  mix_after_ns(testing::kSixtiethNs);
  for (float sample : heard()) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(audio().music_peak, 0.0f);
  m.set_u32(kValues, 65535);
  ::testing::internal::CaptureStdout();
  call("mixerSetControlDetails", {19800, kRecord, 0});
  ::testing::internal::GetCapturedStdout();
  mix_after_ns(testing::kSixtiethNs);
  EXPECT_EQ(heard().back(), 0.5f * 0.7f);
  EXPECT_EQ(audio().music_peak, 0.5f);
}

}  // namespace
}  // namespace host
