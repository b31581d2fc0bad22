// Sound images into decoded samples: the WAVE walks and their exact values,
// the decode cache, MP3 made by lame, and images that are damaged or lie
// past the top of the guest space.
#include "host/audio/miles_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/audio/miles_mp3.h"
#include "host/audio/audio_fixture.h"
#include "miles_fixture.h"

namespace host::miles {
namespace {

using testing::Bytes;
using testing::chunk;
using testing::format_content;
using testing::pcm16;
using testing::riff_wave;

class Decoding : public testing::MilesTest {
 protected:
  static constexpr cpu::GuestAddress kImage = 0x00400000;

  // decode_sample on a planted image, with what it printed.
  std::shared_ptr<const SampleData> decode(const Bytes& image, SoundSize mode = SoundSize::Given,
                                           std::string* printed = nullptr, cpu::GuestAddress at = kImage) {
    plant(at, image);
    ::testing::internal::CaptureStdout();
    auto data = decode_sample(miles(), m, at, mode, static_cast<std::uint32_t>(image.size()));
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return data;
  }
  static std::string refusal(std::uint32_t size, cpu::GuestAddress at) {
    char text[80];
    std::snprintf(text, sizeof text, "mss32: can't decode a %u-byte sound at 0x%x\n", size, at);
    return text;
  }
};

TEST(Fnv1a, PublishedValues) {
  EXPECT_EQ(fnv1a_64({}), 0xcbf29ce484222325ull);
  const std::uint8_t a[] = {'a'};
  EXPECT_EQ(fnv1a_64(a), 0xaf63dc4c8601ec8cull);
  const std::uint8_t foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  EXPECT_EQ(fnv1a_64(foobar), 0x85944171f73967e8ull);
}

TEST_F(Decoding, PcmWavesGiveTheirExactValues) {
  const Bytes fmt16_stereo = chunk("fmt ", format_content(1, 2, 22050, 16));
  const Bytes data16 = chunk("data", pcm16({-32768, 32767, 0, 16384}));
  struct Case {
    const char* what;
    Bytes image;
    std::uint64_t channels;
    double rate;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"16-bit stereo", riff_wave({fmt16_stereo, data16}), 2, 22050, {-1.0f, 32767 / 32768.0f, 0.0f, 0.5f}},
      {"data before fmt", riff_wave({data16, fmt16_stereo}), 2, 22050, {-1.0f, 32767 / 32768.0f, 0.0f, 0.5f}},
      {"8-bit mono", riff_wave({chunk("fmt ", format_content(1, 1, 11025, 8)), chunk("data", {0, 128, 255})}), 1,
       11025, {-1.0f, 0.0f, 0.9921875f}},
      {"other chunks skipped, odd one padded",
       riff_wave({chunk("LIST", {1, 2, 3}), fmt16_stereo, chunk("fact", {9, 9, 9, 9}), data16}), 2, 22050,
       {-1.0f, 32767 / 32768.0f, 0.0f, 0.5f}},
      {"a later data chunk replaces", riff_wave({fmt16_stereo, chunk("data", pcm16({5})), data16}), 2, 22050,
       {-1.0f, 32767 / 32768.0f, 0.0f, 0.5f}},
      {"data length past the end plays what is there",
       riff_wave({fmt16_stereo, chunk("data", pcm16({-32768, 16384}), 0xFFFFFFF0u)}), 2, 22050, {-1.0f, 0.5f}},
      {"a last odd byte is dropped", riff_wave({fmt16_stereo, chunk("data", {0x00, 0x40, 0x7F})}), 2, 22050,
       {0.5f}},
      {"empty data chunk", riff_wave({fmt16_stereo, chunk("data", {})}), 2, 22050, {}},
  };
  for (const Case& c : cases) {
    std::string printed;
    const auto data = decode(c.image, SoundSize::Given, &printed, kImage + 0x10000 * (&c - cases));
    ASSERT_NE(data, nullptr) << c.what;
    EXPECT_EQ(printed, "") << c.what;
    EXPECT_EQ(data->channels, c.channels) << c.what;
    EXPECT_EQ(data->rate, c.rate) << c.what;
    EXPECT_EQ(data->values, c.values) << c.what;
  }
}

TEST_F(Decoding, UndecodableImagesAreRefusedWithALine) {
  const Bytes data = chunk("data", pcm16({1, 2}));
  struct Case {
    const char* what;
    Bytes image;
  };
  const Case cases[] = {
      {"IMA ADPCM", riff_wave({chunk("fmt ", format_content(17, 1, 22050, 4)), data})},
      {"24-bit PCM", riff_wave({chunk("fmt ", format_content(1, 1, 22050, 24)), data})},
      {"no data chunk", riff_wave({chunk("fmt ", format_content(1, 1, 22050, 16))})},
      {"no fmt chunk", riff_wave({data})},
      {"no channels", riff_wave({chunk("fmt ", format_content(1, 0, 22050, 16)), data})},
      {"no rate", riff_wave({chunk("fmt ", format_content(1, 1, 0, 16)), data})},
      {"fmt cut short", riff_wave({data, chunk("fmt ", {1, 0, 1, 0})})},
      {"fmt length near 2^32 hides the data",
       riff_wave({chunk("fmt ", format_content(1, 1, 22050, 16), 0xFFFFFFFFu), data})},
      {"RIFF but not WAVE", {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0, 0, 0, 0, 0, 0, 0}},
      {"truncated header", {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'f', 'm'}},
      {"garbage that is not RIFF goes to the MP3 decoder", Bytes(3000, 0x5A)},
      {"nothing at all", {}},
  };
  for (const Case& c : cases) {
    const cpu::GuestAddress at = kImage + 0x10000 * static_cast<std::uint32_t>(&c - cases);
    std::string printed;
    EXPECT_EQ(decode(c.image, SoundSize::Given, &printed, at), nullptr) << c.what;
    EXPECT_TRUE(printed.ends_with(refusal(static_cast<std::uint32_t>(c.image.size()), at))) << c.what << printed;
    // Nothing is remembered of a failure: the line comes again.
    EXPECT_EQ(decode(c.image, SoundSize::Given, &printed, at), nullptr) << c.what;
    EXPECT_TRUE(printed.ends_with(refusal(static_cast<std::uint32_t>(c.image.size()), at))) << c.what;
  }
  EXPECT_TRUE(miles().decode_cache.empty());
}

TEST_F(Decoding, SizeFromTheHeader) {
  Bytes image = testing::pcm_wave(1, 22050, {100, 200, 300});
  const Bytes tail(40, 0x11);  // bytes past the RIFF size are not part of it
  Bytes padded = image;
  padded.insert(padded.end(), tail.begin(), tail.end());
  const auto data = decode(padded, SoundSize::FromHeader);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->values.size(), 3u);
  ASSERT_EQ(miles().decode_cache.size(), 1u);
  EXPECT_EQ(miles().decode_cache.begin()->first.size, image.size());

  // Not RIFF: none and silent; with the size given the same bytes go to the
  // MP3 decoder and are refused aloud.
  const Bytes not_riff(64, 0x00);
  std::string printed;
  EXPECT_EQ(decode(not_riff, SoundSize::FromHeader, &printed, 0x00500000), nullptr);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(decode(not_riff, SoundSize::Given, &printed, 0x00500000), nullptr);
  EXPECT_TRUE(printed.ends_with(refusal(64, 0x00500000))) << printed;

  // Address 0 is silently none in either mode.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(decode_sample(miles(), m, 0, SoundSize::Given, 100), nullptr);
  EXPECT_EQ(decode_sample(miles(), m, 0, SoundSize::FromHeader, 0), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // Size given as 0.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(decode_sample(miles(), m, kImage, SoundSize::Given, 0), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), refusal(0, kImage));
}

TEST_F(Decoding, ImagesPastTheTopOfTheGuestSpaceAreRefused) {
  struct Case {
    const char* what;
    cpu::GuestAddress address;
    SoundSize mode;
    std::uint32_t size;         // given, or the RIFF size planted
    std::uint32_t size_printed;
  };
  const Case cases[] = {
      {"given size runs past 4 GiB", 0xFFFF0000u, SoundSize::Given, 0x20000, 0x20000},
      {"the largest size", 0x00001000u, SoundSize::Given, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"RIFF size 0xFFFFFFF8 from the header", 0x00600000u, SoundSize::FromHeader, 0xFFFFFFF8u, 0xFFFFFFFFu},
      {"RIFF size past the top from the header", 0xFFFFF000u, SoundSize::FromHeader, 0x2000, 0x2008},
      {"RIFF at the last bytes", 0xFFFFFFFCu, SoundSize::FromHeader, 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    if (c.mode == SoundSize::FromHeader) {
      plant(c.address, {'R', 'I', 'F', 'F'});
      if (c.address <= 0xFFFFFFF8u) m.set_u32(c.address + 4, c.size);
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(decode_sample(miles(), m, c.address, c.mode, c.size), nullptr) << c.what;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), refusal(c.size_printed, c.address)) << c.what;
  }
}

TEST_F(Decoding, TheCacheKnowsAnImageByAddressSizeAndHead) {
  const Bytes image = testing::pcm_wave(1, 44100, {1, 2, 3, 4});
  const auto first = decode(image);
  const auto again = decode(image);
  EXPECT_EQ(first, again);  // shared, not decoded again

  // The same bytes elsewhere are another key.
  const auto elsewhere = decode(image, SoundSize::Given, nullptr, kImage + 0x1000);
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(elsewhere->values, first->values);

  // A changed tail past the first 64 bytes is not noticed; a changed head is.
  Bytes long_image = testing::pcm_wave(1, 44100, std::vector<std::int16_t>(30, 9));
  const cpu::GuestAddress at = kImage + 0x2000;
  const auto original = decode(long_image, SoundSize::Given, nullptr, at);
  long_image.back() = 0x7F;
  EXPECT_EQ(decode(long_image, SoundSize::Given, nullptr, at), original);
  long_image[44] = 0x55;  // the first data value
  const auto changed = decode(long_image, SoundSize::Given, nullptr, at);
  EXPECT_NE(changed, original);
  EXPECT_EQ(miles().decode_cache.size(), 4u);
}

#ifndef _WIN32

class Encoded : public Decoding {
 protected:
  test_support::TempFolder folder{"miles-encoded"};
  std::filesystem::path path(const char* name) const { return folder.path() / name; }
  std::string quoted(const char* name) const { return "'" + path(name).string() + "'"; }
};

// sox's own WAVE file decodes to the values sox gives as raw samples.
TEST_F(Encoded, SoxWaveMatchesSoxRawSamples) {
  ASSERT_NO_FATAL_FAILURE(testing::run_tool("sox -n -r 22050 -c 2 -b 16 " + quoted("tone.wav") +
                                            " synth 0.2 sine 440 sine 660 vol 0.8"));
  ASSERT_NO_FATAL_FAILURE(
      testing::run_tool("sox " + quoted("tone.wav") + " -t raw -e signed -b 16 -L " + quoted("tone.raw")));
  const Bytes raw = testing::read_bytes(path("tone.raw"));
  const auto data = decode(testing::read_bytes(path("tone.wav")));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->channels, 2u);
  EXPECT_EQ(data->rate, 22050.0);
  ASSERT_EQ(data->values.size(), raw.size() / 2);
  EXPECT_EQ(data->values.size(), 2u * 4410);
  for (std::size_t i = 0; i < data->values.size(); ++i) {
    const auto v = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    ASSERT_EQ(data->values[i], v / 32768.0f) << i;
  }
}

// A half-second 440 Hz tone at 22,050 Hz, encoded by lame.
TEST_F(Encoded, LameMp3DecodesAloneAndInsideAWave) {
  ASSERT_NO_FATAL_FAILURE(
      testing::run_tool("sox -n -r 22050 -c 1 -b 16 " + quoted("tone.wav") + " synth 0.5 sine 440 vol 0.5"));
  ASSERT_NO_FATAL_FAILURE(testing::run_tool("lame --quiet -b 64 " + quoted("tone.wav") + " " + quoted("tone.mp3")));
  const Bytes mp3 = testing::read_bytes(path("tone.mp3"));
  ASSERT_GT(mp3.size(), 1000u);

  ASSERT_TRUE(can_decode_mp3());
  const auto bare = decode(mp3);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->channels, 1u);
  EXPECT_EQ(bare->rate, 22050.0);
  // Encoder delay and padding add at most a few frames of 576 values.
  EXPECT_GE(bare->values.size(), 11025u);
  EXPECT_LE(bare->values.size(), 11025u + 4 * 1152);
  float loudest = 0;
  for (float v : bare->values) loudest = std::max(loudest, std::fabs(v));
  EXPECT_NEAR(loudest, 0.5f, 0.08f);

  // Inside a WAVE with format tag 0x55 only the content of the first data
  // chunk after that format goes to the decoder: another stream in a chunk
  // before it, or in a data chunk before any format, is not heard.
  ASSERT_NO_FATAL_FAILURE(testing::run_tool("sox -n -r 44100 -c 2 -b 16 " + quoted("other.wav") +
                                            " synth 0.1 sine 1000 vol 0.9"));
  ASSERT_NO_FATAL_FAILURE(testing::run_tool("lame --quiet " + quoted("other.wav") + " " + quoted("other.mp3")));
  const Bytes other = testing::read_bytes(path("other.mp3"));
  const Bytes wave = riff_wave({chunk("data", other), chunk("fmt ", format_content(0x55, 1, 22050, 0)),
                                chunk("junk", other), chunk("data", mp3), chunk("data", other)});
  const auto wrapped = decode(wave, SoundSize::Given, nullptr, kImage + 0x100000);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->values, bare->values);

  // Damaged and cut streams never fault: the part that decodes plays, or the
  // image is refused.
  Bytes damaged = mp3;
  for (std::size_t i = 600; i < damaged.size(); i += 97) damaged[i] ^= 0xA5;
  decode(damaged, SoundSize::Given, nullptr, kImage + 0x200000);
  const Bytes cut(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 3));
  const auto shorter = decode(cut, SoundSize::Given, nullptr, kImage + 0x300000);
  ASSERT_NE(shorter, nullptr);
  EXPECT_LT(shorter->values.size(), bare->values.size());
}

#endif

// The same half-second 440 Hz tone, made on the build machine: every build
// decodes MP3 with its platform's decoder.
TEST_F(Decoding, BuildMadeMp3Decodes) {
  ASSERT_TRUE(can_decode_mp3());
  const Bytes mp3 = testing::read_bytes(host::testing::test_sound("tone.mp3"));
  ASSERT_GT(mp3.size(), 1000u);
  const auto data = decode(mp3);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->channels, 1u);
  EXPECT_EQ(data->rate, 22050.0);
  EXPECT_GE(data->values.size(), 11025u);
  EXPECT_LE(data->values.size(), 11025u + 4 * 1152);
  float loudest = 0;
  for (float v : data->values) loudest = std::max(loudest, std::fabs(v));
  EXPECT_NEAR(loudest, 0.5f, 0.08f);

  // A stream cut short still plays the part that decodes.
  const Bytes cut(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 3));
  const auto shorter = decode(cut, SoundSize::Given, nullptr, kImage + 0x300000);
  ASSERT_NE(shorter, nullptr);
  EXPECT_LT(shorter->values.size(), data->values.size());
}

}  // namespace
}  // namespace host::miles
