// The own mixer's painting and transfer, by worked values: channel sums in
// both sample widths, passes, loops, the clamps of the transfer, the wrap of
// the output buffer and the test signal.
#include <cmath>

#include "sound_system_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::audio;
using C = MixChannel;

class Painting : public SoundSystemTest {
 protected:
  static constexpr Ptr kBuffer = 0x59000000u;
  Painting() {
    m.set_i32(kAudioStarted, 1);
    set_output(2, 0x4000, 512, 16, 22050);
    set_float(kCvarSoundVolume, 1.0f);  // paint volume 256
  }
  // A sound of the given 8- or 16-bit samples on channel `i`.
  Ptr channel(u32 i, const std::vector<i32>& samples, i32 width, i32 left, i32 right, i32 start = 0,
              bool loop = false) {
    const Ptr sound = put_sound(i32(i) + 1, "s" + std::to_string(i), i32(samples.size()), width);
    const Ptr data = get(m, sound, SoundRecord::data);
    for (u32 k = 0; k < samples.size(); ++k) {
      if (width == 1) {
        m.set_u8(data + k, u8(samples[k]));
      } else {
        m.set_u16(data + 2 * k, u16(samples[k]));
      }
    }
    const Ptr ch = mix_channel(i);
    set(m, ch, C::sound, sound);
    set(m, ch, C::left, left);
    set(m, ch, C::right, right);
    set(m, ch, C::start, start);
    set(m, ch, C::loop, loop ? 1 : 0);
    return ch;
  }
  void paint(i32 from, i32 to) {
    m.set_i32(kPaintPosition, from);
    invoke(audio_paint_channels, to);
  }
  // Output frame f of the 16-bit stereo buffer: (left, right).
  std::pair<i32, i32> out(i32 f) const {
    const u32 word = m.u32(kBuffer + 4 * (u32(f) & 0x1fff));
    return {i16(word & 0xffff), i16(word >> 16)};
  }
};

TEST_F(Painting, ChannelSumsInBothWidthsWorkedValues) {
  // 8-bit: s * (L * V); 16-bit: (s * (L * V)) >> 8; the transfer takes >> 8.
  channel(0, {10, -10}, 1, 255, 128);
  channel(1, {1000, -1000}, 2, 64, 0);
  paint(0, 2);
  EXPECT_EQ(m.i32(kPaintVolume), 256);
  // Frame 0: 8-bit 10*255*256 = 652800 left, 10*128*256 = 327680 right;
  // 16-bit (1000*64*256) >> 8 = 64000 left.
  EXPECT_EQ(m.i32(kPaintBuffer), 652800 + 64000);
  EXPECT_EQ(m.i32(kPaintBuffer + 4), 327680);
  EXPECT_EQ(out(0), (std::pair<i32, i32>{(652800 + 64000) >> 8, 1280}));
  EXPECT_EQ(out(1), (std::pair<i32, i32>{(-652800 - 64000) >> 8, -1280}));
  EXPECT_EQ(m.i32(kPaintPosition), 2);
}

TEST_F(Painting, ALongPaintRunsInPassesAndALoopRestartsInsideThem) {
  // A 300-sample ramp looping over 2,500 frames: passes of 1,024, 1,024 and 452.
  std::vector<i32> ramp;
  for (int i = 0; i < 300; ++i) ramp.push_back(i * 10);
  channel(0, ramp, 2, 256, 128, 0, true);
  paint(100, 2600);
  EXPECT_EQ(m.i32(kPaintPosition), 2600);
  for (i32 t = 100; t < 2600; ++t) {
    const i32 s = (t % 300) * 10;
    ASSERT_EQ(out(t), (std::pair<i32, i32>{s, s / 2})) << t;
  }
  // The last pass's frames stay where the pass began.
  EXPECT_EQ(m.i32(kPaintBuffer), (((2048 + 100) % 300) * 10 * 256 * 256) >> 8);
}

TEST_F(Painting, ALoopPaintedBeforeTimeZeroStillReadsInsideItsSound) {
  const Ptr ch = channel(0, {10, 20, 30, 40}, 2, 256, 256, 0, true);
  const Ptr data = get(m, get(m, ch, C::sound), SoundRecord::data);
  m.set_u32(data - 8, 0x7f7f7f7f);
  m.set_u32(data - 4, 0x7f7f7f7f);
  paint(-3, 1);
  EXPECT_EQ(out(-3), (std::pair<i32, i32>{20, 20}));
  EXPECT_EQ(out(-2), (std::pair<i32, i32>{30, 30}));
  EXPECT_EQ(out(-1), (std::pair<i32, i32>{40, 40}));
  EXPECT_EQ(out(0), (std::pair<i32, i32>{10, 10}));
}

TEST_F(Painting, ASoundEndsInsideAPassAndNothingIsPaintedBeforeItsStart) {
  channel(0, {100, 100, 100}, 2, 256, 256, 5);
  m.set_u32(kBuffer, 0x11111111);
  paint(0, 12);
  for (i32 t = 0; t < 12; ++t) {
    const i32 v = t >= 5 && t < 8 ? 100 : 0;
    EXPECT_EQ(out(t), (std::pair<i32, i32>{v, v})) << t;
  }
  // The channel is not freed by painting.
  EXPECT_NE(get(m, mix_channel(0), C::sound), 0u);
}

TEST_F(Painting, SilentAndEmptyChannelsAddNothing) {
  channel(0, {100}, 2, 0, 0, 0, true);
  const Ptr freed = channel(1, {100}, 2, 256, 256, 0, true);
  set(m, get(m, freed, C::sound), SoundRecord::sample_count, 0);
  paint(0, 4);
  for (i32 t = 0; t < 4; ++t) EXPECT_EQ(out(t), (std::pair<i32, i32>{0, 0}));
}

TEST_F(Painting, TheStereoTransferWrapsAtTheEndOfTheBuffer) {
  set_output(2, 4096, 512, 16, 22050);  // 2,048 frames
  channel(0, std::vector<i32>(200, 300), 2, 256, 256, 1990);
  m.set_u32(kBuffer + 4 * 60, 0x55555555);
  paint(1990, 2100);
  EXPECT_EQ(m.u32(kBuffer + 4 * 2047), (300u << 16) | 300u);
  EXPECT_EQ(m.u32(kBuffer + 4 * 51), (300u << 16) | 300u);
  EXPECT_EQ(m.u32(kBuffer + 4 * 52), 0u);
  EXPECT_EQ(m.u32(kBuffer + 4 * 60), 0x55555555u);
  EXPECT_EQ(m.u32(kBuffer + 4 * 2048), 0u);  // nothing past the buffer
}

TEST_F(Painting, TheTransferClampsToSixteenBits) {
  struct Case {
    i32 bits, channels;
    i32 value;
    u32 expected;
  };
  const Case cases[] = {
      {16, 2, 0x7fffff00, 32767}, {16, 2, i32(0x80000000), 0x8000}, {16, 2, 0x12345, 0x123},
      {16, 1, 0x7fffff00, 32767}, {16, 1, -0x100, 0xffff},
      {8, 1, 0, 0x80},            {8, 1, 0x7fffff00, 0xff},         {8, 1, i32(0x80000000), 0x00},
      {8, 2, 0x10000, 0x81},
  };
  for (const Case& c : cases) {
    set_output(c.channels, 0x4000, 512, c.bits, 22050);
    m.set_i32(kPaintPosition, 0);
    m.set_i32(kPaintBuffer, c.value);
    m.set_i32(kPaintBuffer + 4, c.value);
    invoke(audio_paint_transfer, 1);
    const u32 got = c.bits == 16 ? m.u16(kBuffer) : m.u8(kBuffer);
    EXPECT_EQ(got, c.expected) << c.bits << " bits, " << c.channels << " channels, value " << c.value;
  }
}

TEST_F(Painting, MonoTransferTakesTheLeftValuesAndWrapsWithTheSampleMask) {
  set_output(1, 8, 512, 16, 22050);
  for (i32 f = 0; f < 4; ++f) {
    m.set_i32(kPaintBuffer + 8 * u32(f), (f + 1) << 8);
    m.set_i32(kPaintBuffer + 8 * u32(f) + 4, 99 << 8);
  }
  m.set_i32(kPaintPosition, 6);
  invoke(audio_paint_transfer, 10);
  EXPECT_EQ(m.u16(kBuffer + 12), 1);
  EXPECT_EQ(m.u16(kBuffer + 14), 2);
  EXPECT_EQ(m.u16(kBuffer + 0), 3);
  EXPECT_EQ(m.u16(kBuffer + 2), 4);
}

TEST_F(Painting, TheTestSignalReplacesThePaintOnBothSides) {
  set_integer(kCvarTransferSwitch, 1);
  plant_f64(0x4d57c0, 1000000.0);
  channel(0, {1000, 1000, 1000, 1000}, 2, 256, 256);
  paint(3, 7);
  for (i32 t = 3; t < 7; ++t) {
    const i32 v = i32(std::sin(double(t) * 0.25) * 1000000.0);
    EXPECT_EQ(out(t), (std::pair<i32, i32>{v >> 8, v >> 8})) << t;
  }
}

TEST_F(Painting, RawSamplesFillThePassUpToTheirEnd) {
  m.set_i32(kRawEnd, 3);
  for (u32 t = 0; t < 3; ++t) {
    m.set_i32(kRawSamples + 8 * (t + 1), i32(t + 1) << 8);
    m.set_i32(kRawSamples + 8 * (t + 1) + 4, -(i32(t + 1) << 8));
  }
  paint(1, 5);
  EXPECT_EQ(out(1), (std::pair<i32, i32>{1, -1}));
  EXPECT_EQ(out(2), (std::pair<i32, i32>{2, -2}));
  EXPECT_EQ(out(3), (std::pair<i32, i32>{0, 0}));
  EXPECT_TRUE(printed.empty());
  // A ring that has fallen behind is only reported.
  paint(5, 6);
  EXPECT_EQ(texts_with_format(0x4ec5a8), (std::vector<std::string>{"raw behind\n"}));
}

}  // namespace
}  // namespace engine::testing
