// DirectSound: the objects and their methods as the game calls them, and
// the exact samples one buffer adds to a mix block.
#include "host/audio/directsound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/audio/audio_fixture.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"

namespace host {
namespace {

using u32 = std::uint32_t;
using testing::fatal_message;

// Virtual-table byte offsets.
constexpr u32 kAddRef = 0x04, kRelease = 0x08, kCreateSoundBuffer = 0x0C, kSetCooperativeLevel = 0x18;
constexpr u32 kGetCurrentPosition = 0x10, kGetVolume = 0x18, kGetPan = 0x1C, kGetFrequency = 0x20,
              kGetStatus = 0x24, kLock = 0x2C, kPlay = 0x30, kSetCurrentPosition = 0x34, kSetVolume = 0x3C,
              kSetPan = 0x40, kSetFrequency = 0x44, kStop = 0x48, kUnlock = 0x4C, kRestore = 0x50;

constexpr u32 kOut = 0x300000;     // output words
constexpr u32 kDesc = 0x300100;    // DSBUFFERDESC
constexpr u32 kFormat = 0x300200;  // WAVEFORMATEX

class DirectSound : public testing::AudioFixture {
 protected:
  ImportResolver resolver{dsound_library()};

  u32 create_dsound() {
    EXPECT_EQ(api(resolver, "dsound.dll", "DirectSoundCreate", {0, kOut, 0}), 0u);
    return m.u32(kOut);
  }
  // A buffer of `bytes` bytes; no format when `channels` is 0.
  u32 create_buffer(u32 dsound, u32 bytes, u32 channels, u32 rate, u32 bits, u32 flags = 0) {
    m.set_u32(kDesc + 4, flags);
    m.set_u32(kDesc + 8, bytes);
    m.set_u32(kDesc + 16, channels == 0 ? 0 : kFormat);
    m.set_u16(kFormat + 0, 1);
    m.set_u16(kFormat + 2, static_cast<std::uint16_t>(channels));
    m.set_u32(kFormat + 4, rate);
    m.set_u16(kFormat + 14, static_cast<std::uint16_t>(bits));
    EXPECT_EQ(call_method(dsound, kCreateSoundBuffer, {kDesc, kOut + 4, 0}), 0u);
    return m.u32(kOut + 4);
  }
  u32 read_out(u32 buffer, u32 method) {
    m.set_u32(kOut, 0xDEADBEEF);
    if (method == kGetCurrentPosition) {
      EXPECT_EQ(call_method(buffer, method, {kOut, 0}), 0u);
    } else {
      EXPECT_EQ(call_method(buffer, method, {kOut}), 0u);
    }
    return m.u32(kOut);
  }
};

TEST_F(DirectSound, OnlyDirectSoundCreateIsServed) {
  EXPECT_NE(resolve_dsound("DirectSoundCreate"), nullptr);
  for (const char* name : {"DirectSoundEnumerateA", "directsoundcreate", "DirectSoundCreate8", ""})
    EXPECT_EQ(resolve_dsound(name), nullptr) << name;
}

TEST_F(DirectSound, ObjectsShareTablesBuiltOnceAndTheOutputOpens) {
  const u32 first = create_dsound();
  const u32 tables_entries = static_cast<u32>(m.imports.size());
  const u32 second = create_dsound();
  EXPECT_NE(first, second);
  EXPECT_EQ(m.u32(first), audio().dsound_vtable);
  EXPECT_EQ(m.u32(second), audio().dsound_vtable);
  EXPECT_EQ(m.imports.size(), tables_entries + 1) << "only the second DirectSoundCreate's own thunk is new";
  EXPECT_NE(audio().stream, nullptr);
  EXPECT_EQ(call_method(first, kAddRef, {}), 1u);
  EXPECT_EQ(call_method(first, kRelease, {}), 0u);
  EXPECT_EQ(call_method(first, kSetCooperativeLevel, {0x104, 2}), 0u);

  const u32 buffer = create_buffer(first, 16, 2, 44100, 16);
  EXPECT_EQ(m.u32(buffer), audio().dsound_buffer_vtable);
  EXPECT_EQ(call_method(buffer, kAddRef, {}), 1u);
  EXPECT_EQ(call_method(buffer, kRelease, {}), 0u);
  EXPECT_EQ(call_method(buffer, kUnlock, {1, 2, 3, 4}), 0u);
  EXPECT_EQ(call_method(buffer, kRestore, {}), 0u);
  EXPECT_EQ(audio().buffers.count(buffer), 1u) << "Release keeps the record";
}

TEST_F(DirectSound, SlotsWithoutAMethodStopTheRunByName) {
  const u32 dsound = create_dsound();
  const u32 buffer = create_buffer(dsound, 16, 2, 44100, 16);
  EXPECT_EQ(fatal_message([&] { call_method(dsound, 0x10, {0}); }),
            "the runtime doesn't have IDirectSound method 0x10 yet");
  EXPECT_EQ(fatal_message([&] { call_method(buffer, 0x38, {0}); }),
            "the runtime doesn't have IDirectSoundBuffer method 0x38 yet");
}

TEST_F(DirectSound, BufferFormatsAndTheirSampleMemory) {
  const u32 dsound = create_dsound();
  struct Case {
    u32 bytes, channels, rate, bits, flags;
    u32 record_channels, record_bits, frequency;
    bool has_data;
  };
  const Case cases[] = {
      {64, 1, 11025, 8, 0, 1, 8, 11025, true},
      {0, 0, 0, 0, 0, 2, 16, 22050, true},      // no format: 16-bit stereo at 22,050 Hz
      {64, 2, 44100, 16, 1, 2, 16, 44100, false},  // a primary buffer has no samples
  };
  for (const Case& c : cases) {
    const u32 buffer = create_buffer(dsound, c.bytes, c.channels, c.rate, c.bits, c.flags);
    const SoundBufferRecord& record = audio().buffers.at(buffer);
    EXPECT_EQ(record.channels, c.record_channels);
    EXPECT_EQ(record.bits, c.record_bits);
    EXPECT_EQ(read_out(buffer, kGetFrequency), c.frequency);
    EXPECT_EQ(record.length, c.bytes);
    EXPECT_EQ(record.data != 0, c.has_data);
    if (c.has_data) {
      EXPECT_GE(guest_heap_length(m, record.data), std::max(c.bytes, 1u));
      for (u32 i = 0; i < c.bytes; ++i) ASSERT_EQ(m.u8(record.data + i), 0) << "cleared at creation";
    }
  }
}

TEST_F(DirectSound, SettingsReadBackAsTheGameWroteThem) {
  const u32 buffer = create_buffer(create_dsound(), 64, 2, 44100, 16);
  struct Case {
    u32 set_method, value, get_method, expected;
  };
  const Case cases[] = {
      {kSetVolume, static_cast<u32>(-2500), kGetVolume, static_cast<u32>(-2500)},
      {kSetVolume, static_cast<u32>(-20000), kGetVolume, static_cast<u32>(-20000)},  // not clamped
      {kSetPan, 1234, kGetPan, 1234},
      {kSetFrequency, 11025, kGetFrequency, 11025},
      {kSetFrequency, 0, kGetFrequency, 11025},  // 0 keeps the rate
      {kSetCurrentPosition, 1000, kGetCurrentPosition, 1000},  // not checked against the length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_method(buffer, c.set_method, {c.value}), 0u);
    if (c.get_method == kGetCurrentPosition) {
      m.set_u32(kOut + 8, 0);
      EXPECT_EQ(call_method(buffer, kGetCurrentPosition, {kOut, kOut + 8}), 0u);
      EXPECT_EQ(m.u32(kOut + 8), c.expected) << "the write cursor is the play cursor";
      EXPECT_EQ(m.u32(kOut), c.expected);
    } else {
      EXPECT_EQ(read_out(buffer, c.get_method), c.expected) << std::hex << c.set_method;
    }
  }
  EXPECT_EQ(call_method(buffer, kGetCurrentPosition, {0, 0}), 0u) << "absent cursors are skipped";
}

TEST_F(DirectSound, ReadingsSaturateAndNaNReadsAsZero) {
  const u32 buffer = create_buffer(create_dsound(), 64, 2, 44100, 16);
  SoundBufferRecord& record = audio().buffers.at(buffer);
  struct Case {
    double value;
    u32 as_signed, as_unsigned;
  };
  const Case cases[] = {
      {-1.5, static_cast<u32>(-1), 0},
      {3e9, 0x7FFFFFFF, 3000000000u},
      {1e12, 0x7FFFFFFF, 0xFFFFFFFF},
      {-1e12, 0x80000000, 0},
      {std::nan(""), 0, 0},
  };
  for (const Case& c : cases) {
    record.volume = record.pan = record.frequency = record.position = c.value;
    EXPECT_EQ(read_out(buffer, kGetVolume), c.as_signed) << c.value;
    EXPECT_EQ(read_out(buffer, kGetPan), c.as_signed) << c.value;
    EXPECT_EQ(read_out(buffer, kGetFrequency), c.as_unsigned) << c.value;
    EXPECT_EQ(read_out(buffer, kGetCurrentPosition), c.as_unsigned) << c.value;
  }
}

TEST_F(DirectSound, StatusFollowsPlayAndStop) {
  const u32 buffer = create_buffer(create_dsound(), 64, 2, 44100, 16);
  EXPECT_EQ(read_out(buffer, kGetStatus), 0u);
  EXPECT_EQ(call_method(buffer, kPlay, {0, 0, 0}), 0u);
  EXPECT_EQ(read_out(buffer, kGetStatus), 1u);
  EXPECT_EQ(call_method(buffer, kPlay, {0, 0, 1}), 0u);
  EXPECT_EQ(read_out(buffer, kGetStatus), 5u);
  EXPECT_EQ(call_method(buffer, kStop, {}), 0u);
  EXPECT_EQ(read_out(buffer, kGetStatus), 0u);
}

TEST_F(DirectSound, MethodsOnAnUnknownObjectWorkOnABlankRecord) {
  create_dsound();
  const u32 stranger = new_guest_com_object(m, audio().dsound_buffer_vtable);
  EXPECT_EQ(read_out(stranger, kGetFrequency), 0u);
  EXPECT_EQ(audio().buffers.at(stranger).data, 0u);
}

TEST_F(DirectSound, LockHandsOutTheBufferMemoryWrappingRound) {
  const u32 buffer = create_buffer(create_dsound(), 10, 1, 44100, 8);
  const u32 data = audio().buffers.at(buffer).data;
  struct Case {
    u32 offset, bytes;
    u32 first, first_bytes, second, second_bytes;
  };
  const Case cases[] = {
      {6, 8, data + 6, 4, data, 4},
      {12, 4, data + 2, 4, 0, 0},   // the offset wraps
      {0, 100, data, 10, 0, 0},     // no more than the buffer
      {9, 10, data + 9, 1, data, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_method(buffer, kLock, {c.offset, c.bytes, kOut, kOut + 4, kOut + 8, kOut + 12, 0}), 0u);
    EXPECT_EQ(m.u32(kOut), c.first) << c.offset;
    EXPECT_EQ(m.u32(kOut + 4), c.first_bytes) << c.offset;
    EXPECT_EQ(m.u32(kOut + 8), c.second) << c.offset;
    EXPECT_EQ(m.u32(kOut + 12), c.second_bytes) << c.offset;
  }
  m.set_u32(kOut + 8, 0x1234);
  EXPECT_EQ(call_method(buffer, kLock, {6, 8, kOut, kOut + 4, 0, 0, 0}), 0u);
  EXPECT_EQ(m.u32(kOut), data + 6);

  const u32 empty = create_buffer(create_dsound(), 0, 1, 44100, 8);
  EXPECT_EQ(call_method(empty, kLock, {5, 5, kOut, kOut + 4, kOut + 8, kOut + 12, 0}), 0u);
  EXPECT_EQ(m.u32(kOut + 4), 0u);
  EXPECT_EQ(m.u32(kOut + 12), 0u);
}

// --- mixing one buffer -------------------------------------------------------------

struct MixCase {
  const char* what;
  u32 channels, bits;
  double frequency, volume, pan, position;
  bool looping;
  std::vector<std::uint8_t> bytes;
  std::size_t frames;
  std::vector<float> block;  // interleaved output
  float peak;
  bool playing_after;
  double position_after;
};

class BufferMixing : public testing::AudioFixture {
 protected:
  SoundBufferRecord record_for(const MixCase& c) {
    SoundBufferRecord record;
    record.channels = c.channels;
    record.bits = c.bits;
    record.frequency = c.frequency;
    record.volume = c.volume;
    record.pan = c.pan;
    record.position = c.position;
    record.looping = c.looping;
    record.playing = true;
    record.length = static_cast<u32>(c.bytes.size());
    record.data = guest_heap_alloc(m, std::max<u32>(record.length, 1));
    for (u32 i = 0; i < record.length; ++i) m.set_u8(record.data + i, c.bytes[i]);
    return record;
  }
};

std::vector<std::uint8_t> s16(std::initializer_list<std::int16_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return bytes;
}

TEST_F(BufferMixing, ExactSamplesForFormatsGainsRatesAndEnds) {
  const float f1 = 0.5f, f2 = 0.25f, f3 = -0.125f, f4 = 0.75f;
  const float tenth = static_cast<float>(std::pow(10.0, -1.0));
  const float quiet = static_cast<float>(std::pow(10.0, -5.0));
  const MixCase cases[] = {
      {"16-bit stereo once: two frames, then the end", 2, 16, 44100, 0, 0, 0, false,
       s16({16384, 8192, -4096, 24576}), 3, {f1, f2, f3, f4, 0, 0}, 0.5f, false, 0},
      {"the same looping repeats without a gap", 2, 16, 44100, 0, 0, 0, true,
       s16({16384, 8192, -4096, 24576}), 5, {f1, f2, f3, f4, f1, f2, f3, f4, f1, f2}, 0.5f, true, 4},
      {"8-bit mono: both sides, 255 and 0", 1, 8, 44100, 0, 0, 0, false,
       {255, 0}, 2, {0.9921875f, 0.9921875f, -1.0f, -1.0f}, 1.0f, true, 2},
      {"8-bit at volume -2000 and 22,050 Hz: each frame twice", 1, 8, 22050, -2000, 0, 0, false,
       {192, 64}, 4, {0.5f * tenth, 0.5f * tenth, 0.5f * tenth, 0.5f * tenth,
                      -0.5f * tenth, -0.5f * tenth, -0.5f * tenth, -0.5f * tenth}, 0.5f, true, 2},
      {"pan -10000: the right side at 10^-5", 1, 16, 44100, 0, -10000, 0, false,
       s16({16384}), 1, {0.5f, 0.5f * quiet}, 0.5f, true, 2},
      {"pan 10000 and volume below the minimum", 1, 16, 44100, -30000, 10000, 0, false,
       s16({16384}), 1, {0.5f * quiet * quiet, 0.5f * quiet}, 0.5f, true, 2},
      {"a volume above 0 raises the gain", 1, 16, 44100, 2000, 0, 0, false,
       s16({8192}), 1, {2.5f, 2.5f}, 0.25f, true, 2},
      {"frequency 0 repeats the first frame", 1, 16, 0, 0, 0, 0, false,
       s16({8192, 16384}), 3, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, 0.25f, true, 0},
      {"an odd length ends before its half frame", 1, 16, 44100, 0, 0, 0, false,
       {0x00, 0x40, 0x7F}, 2, {0.5f, 0.5f, 0, 0}, 0.5f, false, 0},
      {"a position past the end stops at once", 1, 16, 44100, 0, 0, 100, false,
       s16({8192}), 2, {0, 0, 0, 0}, 0.0f, false, 0},
      {"looping from past the end: one length back a frame, reading 0 outside", 1, 16, 44100, 0, 0, 10, true,
       s16({8192, 16384}), 4, {0, 0, 0, 0, 0.5f, 0.5f, 0.25f, 0.25f}, 0.5f, true, 2},
      {"more than two channels: the first two", 3, 16, 44100, 0, 0, 0, false,
       s16({8192, 16384, 32767}), 1, {0.25f, 0.5f}, 0.25f, true, 6},
  };
  for (const MixCase& c : cases) {
    SoundBufferRecord record = record_for(c);
    std::vector<float> block(2 * c.frames, 0.0f);
    float peak = 0;
    mix_sound_buffer(m, record, block.data(), c.frames, peak);
    ASSERT_EQ(block.size(), c.block.size()) << c.what;
    for (std::size_t i = 0; i < block.size(); ++i) EXPECT_FLOAT_EQ(block[i], c.block[i]) << c.what << " at " << i;
    EXPECT_EQ(peak, c.peak) << c.what;
    EXPECT_EQ(record.playing, c.playing_after) << c.what;
    EXPECT_DOUBLE_EQ(record.position, c.position_after) << c.what;
  }
}

TEST_F(BufferMixing, ANarrowFormatReadsNothingPastTheBuffer) {
  // 4-bit samples are read as 16-bit values: the one byte of this buffer
  // can't hold one, whatever lies behind it.
  MixCase c{"", 1, 4, 44100, 0, 0, 0, false, {0x00}, 1, {}, 0, true, 1};
  SoundBufferRecord record = record_for(c);
  m.set_u8(record.data + 1, 0x40);
  std::vector<float> block(2, 0.0f);
  float peak = 0;
  mix_sound_buffer(m, record, block.data(), 1, peak);
  EXPECT_EQ(block, (std::vector<float>{0, 0}));
}

TEST_F(BufferMixing, AddsToWhatTheBlockHolds) {
  MixCase c{"", 1, 16, 44100, 0, 0, 0, false, s16({8192}), 1, {}, 0, true, 2};
  SoundBufferRecord record = record_for(c);
  std::vector<float> block{0.5f, -0.5f};
  float peak = 0.75f;
  mix_sound_buffer(m, record, block.data(), 1, peak);
  EXPECT_EQ(block, (std::vector<float>{0.75f, -0.25f}));
  EXPECT_EQ(peak, 0.75f) << "the running peak only grows";
}

// The game's way: Lock, write, Play looping; the stream hears it.
TEST_F(DirectSound, ALoopingBufferReachesTheStreamThroughTheMixCycle) {
  const u32 buffer = create_buffer(create_dsound(), 8, 1, 22050, 16);
  ASSERT_EQ(call_method(buffer, kLock, {0, 8, kOut, kOut + 4, 0, 0, 0}), 0u);
  const u32 data = m.u32(kOut);
  const std::int16_t samples[] = {16384, -16384, 8192, 0};
  for (u32 i = 0; i < 4; ++i) m.set_u16(data + 2 * i, static_cast<std::uint16_t>(samples[i]));
  ASSERT_EQ(call_method(buffer, kSetPan, {static_cast<u32>(-2000)}), 0u);
  ASSERT_EQ(call_method(buffer, kPlay, {0, 0, 1}), 0u);
  for (int cycle = 0; cycle < 3; ++cycle) mix_after_ns(testing::kSixtiethNs);
  const std::vector<float> out = heard();
  ASSERT_EQ(out.size(), 2u * 3 * 735);
  const float tenth = static_cast<float>(std::pow(10.0, -1.0));
  for (std::size_t frame = 0; frame < 3 * 735; ++frame) {
    const float sample = samples[(frame / 2) % 4] / 32768.0f;
    ASSERT_EQ(out[2 * frame], sample) << frame;
    ASSERT_EQ(out[2 * frame + 1], sample * tenth) << frame;
  }
  // 2,205 frames at half speed: 1,102.5 source frames of 2 bytes.
  EXPECT_EQ(read_out(buffer, kGetCurrentPosition), (2205u / 2 % 4) * 2 + 1);
  EXPECT_EQ(audio().sound_peak, 0.5f);
}

}  // namespace
}  // namespace host
