// The own mixer's channels: channel choice, starts through the front end,
// spatialization worked values, the frame's loop merge, the sample clock
// and the per-frame step.
#include "sound_system_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::audio;
using C = MixChannel;

class Mixer : public SoundSystemTest {
 protected:
  Mixer() {
    set_output(2, 0x4000, 512, 16, 22050);
    install_own_mixer();
    invoke(audio_startup, 1);
    set_output(2, 0x4000, 512, 16, 22050);
    set_float(kCvarStereoSeparation, 0.5f);
    set_float(kCvarSoundVolume, 1.0f);
    set_float(kCvarMixAhead, 0.1f);
    set_float(kCvarStartOffset, 0.05f);
    a = put_sound(1, "a.wav", 1000, 2);
    b = put_sound(2, "b.wav", 1000, 2);
    // The listener at the origin, row 1 of its axis pointing along +y.
    listen(0, 0, 0);
    output_calls.clear();
  }
  void listen(float x, float y, float z, i32 entity = 0) {
    invoke(audio_mix_respatialize, entity, floats({x, y, z}), floats({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  }
  void play(i32 entity, i32 channel, i32 index, Ptr origin = 0) {
    invoke(audio_play, origin, entity, channel, index, 1.0f, 1.0f);
  }
  std::vector<i32> playing_channels() const {
    std::vector<i32> out;
    for (u32 i = 0; i < kMixChannelCount; ++i)
      if (get(m, mix_channel(i), C::sound) != 0) out.push_back(i32(i));
    return out;
  }
  std::pair<i32, i32> spatialize(float x, float y, float z) {
    const Ptr out = scratch(8);
    invoke(audio_mix_spatialize, floats({x, y, z}), 255.0f, out, out + 4);
    return {m.i32(out), m.i32(out + 4)};
  }
  void place_entity(i32 entity, float x, float y, float z) {
    const Ptr s = entity_sound_state(entity);
    set(m, s, EntitySoundState::origin, x, 0);
    set(m, s, EntitySoundState::origin, y, 1);
    set(m, s, EntitySoundState::origin, z, 2);
  }
  Ptr a = 0, b = 0;
};

TEST_F(Mixer, AStartThroughTheFrontEndFillsAChannel) {
  play(5, 2, 1, floats({7, 8, 9}));
  const Ptr ch = mix_channel(0);
  EXPECT_EQ(get(m, ch, C::sound), a);
  EXPECT_EQ(get(m, ch, C::entity), 5);
  EXPECT_EQ(get(m, ch, C::entity_channel), 2);
  EXPECT_EQ(get(m, ch, C::start), 0x7fffffff);
  EXPECT_EQ(get(m, ch, C::master_volume), 255);
  EXPECT_EQ(get(m, ch, C::left), 255);
  EXPECT_EQ(get(m, ch, C::right), 255);
  EXPECT_EQ(get(m, ch, C::fixed_origin), 1);
  EXPECT_EQ(get(m, ch, C::origin, 2), 9.0f);
  // Without an origin the channel follows its entity.
  play(6, 0, 2);
  EXPECT_EQ(get(m, mix_channel(1), C::fixed_origin), 0);
  // A sound without data is not started.
  put_sound(3, "c.wav", 10, 1);
  set(m, sound_record(3), SoundRecord::data, 0u);
  play(6, 0, 3);
  EXPECT_EQ(playing_channels(), (std::vector<i32>{0, 1}));
}

TEST_F(Mixer, TheSameEntityChannelIsTakenOverButChannelZeroAlwaysAddsOne) {
  play(5, 2, 1);
  invoke(audio_mix_update_channels);
  play(5, 2, 2);
  EXPECT_EQ(playing_channels(), (std::vector<i32>{0}));
  EXPECT_EQ(get(m, mix_channel(0), C::sound), b);
  play(5, 0, 1);
  play(5, 0, 1);
  EXPECT_EQ(playing_channels(), (std::vector<i32>{0, 1, 2}));
}

TEST_F(Mixer, TheOldestChannelIsReusedAndListenerAndLoopChannelsAreSpared) {
  for (u32 i = 0; i < kMixChannelCount; ++i) {
    const Ptr ch = mix_channel(i);
    set(m, ch, C::sound, a);
    set(m, ch, C::start, 1000 + i32(i));
    set(m, ch, C::entity, 3);
  }
  set(m, mix_channel(5), C::start, 10);
  set(m, mix_channel(6), C::start, 5);
  set(m, mix_channel(6), C::entity, 0);  // the listener's
  set(m, mix_channel(7), C::start, 1);
  set(m, mix_channel(7), C::loop, 1);
  EXPECT_EQ(invoke(audio_mix_pick_channel, 4, 0), mix_channel(5));
  EXPECT_EQ(get(m, mix_channel(5), C::sound), 0u);
  set(m, mix_channel(5), C::sound, a);
  set(m, mix_channel(5), C::start, 1005);
  // The listener's own sounds may replace each other.
  EXPECT_EQ(invoke(audio_mix_pick_channel, 0, 0), mix_channel(6));

  // Every channel the listener's: channel 0 is cleared for another entity's sound.
  for (u32 i = 0; i < kMixChannelCount; ++i) {
    set(m, mix_channel(i), C::sound, a);
    set(m, mix_channel(i), C::entity, 0);
  }
  play(9, 1, 2);
  EXPECT_EQ(get(m, mix_channel(0), C::sound), b);
  EXPECT_EQ(get(m, mix_channel(0), C::entity), 9);

  EXPECT_THROW(invoke(audio_mix_pick_channel, 1, -1), EngineError);
}

TEST_F(Mixer, SpatializationWorkedValues) {
  struct Case {
    const char* where;
    float x, y, z;
    i32 left, right;
  };
  // Distance 180 is (180 - 80) * 0.001 = 0.1 of the way to silence.
  const Case cases[] = {
      {"left", 0, 180, 0, 229, 0},      // d = -1: all left
      {"right", 0, -180, 0, 0, 229},    // d = 1: all right
      {"ahead", 180, 0, 0, 114, 114},   // d = 0: the separation on both
      {"close", 20, 0, 0, 127, 127},    // nearer than the offset counts as at the offset
      {"far", 2000, 0, 0, 0, 0},        // beyond full distance: silence, not negative
  };
  for (const Case& c : cases) {
    const auto [left, right] = spatialize(c.x, c.y, c.z);
    EXPECT_EQ(left, c.left) << c.where;
    EXPECT_EQ(right, c.right) << c.where;
  }
  // One output channel: the direction does not count.
  m.set_i32(kOutputBufferInfo, 1);
  EXPECT_EQ(spatialize(0, 180, 0), spatialize(0, -180, 0));
  EXPECT_EQ(spatialize(0, 180, 0), (std::pair<i32, i32>{229, 229}));
}

TEST_F(Mixer, TheListenerUpdateRespatializesFollowsEntitiesAndStopsWhatFallsSilent) {
  place_entity(4, 0, 180, 0);
  place_entity(7, 5000, 0, 0);
  play(4, 1, 1);
  play(0, 1, 2, floats({0, -5000, 0}));  // the listener's own: full volume anywhere
  play(7, 1, 1);                          // too far
  play(8, 1, 2, floats({0, -180, 0}));
  listen(0, 0, 0);
  EXPECT_EQ(get(m, mix_channel(0), C::left), 229);
  EXPECT_EQ(get(m, mix_channel(0), C::right), 0);
  EXPECT_EQ(get(m, mix_channel(1), C::left), 255);
  EXPECT_EQ(get(m, mix_channel(1), C::right), 255);
  EXPECT_EQ(get(m, mix_channel(2), C::sound), 0u);
  EXPECT_EQ(get(m, mix_channel(3), C::right), 229);
  EXPECT_EQ(m.i32(kListenerEntity), 0);
}

TEST_F(Mixer, LoopingSourcesOfOneSoundMergeIntoOneChannel) {
  // A sound playing since sample 5000 on channel 0: the loops take free channels.
  play(3, 1, 1);
  set(m, mix_channel(0), C::start, 5000);
  const Ptr v = floats({0, 0, 0});
  invoke(audio_forward_backend_0c);
  for (float y : {180.0f, 180.0f, 180.0f}) invoke(audio_add_loop, floats({0, y, 0}), v, 1, 0u, 0u);
  invoke(audio_add_loop, floats({0, -180, 0}), v, 2, 0u, 0u);
  invoke(audio_add_loop, floats({0, 9000, 0}), v, 2, 0u, 0u);
  listen(0, 0, 0);
  ASSERT_EQ(playing_channels(), (std::vector<i32>{0, 1, 2}));
  // Three sources at 229 on the left: clamped to 255.
  EXPECT_EQ(get(m, mix_channel(1), C::sound), a);
  EXPECT_EQ(get(m, mix_channel(1), C::left), 255);
  EXPECT_EQ(get(m, mix_channel(1), C::right), 0);
  EXPECT_EQ(get(m, mix_channel(1), C::loop), 1);
  EXPECT_EQ(get(m, mix_channel(1), C::start), 0);
  EXPECT_EQ(get(m, mix_channel(2), C::sound), b);
  EXPECT_EQ(get(m, mix_channel(2), C::left), 0);
  EXPECT_EQ(get(m, mix_channel(2), C::right), 229);
  // The next frame rebuilds them from the new list.
  invoke(audio_forward_backend_0c);
  listen(0, 0, 0);
  EXPECT_EQ(playing_channels(), (std::vector<i32>{0}));
}

TEST_F(Mixer, WithEveryChannelFreeASecondLoopSoundTakesChannelZeroAgain) {
  // Free and loop channels all start at 0, so nothing starts earlier than channel 0.
  const Ptr v = floats({0, 0, 0});
  invoke(audio_add_loop, floats({0, 180, 0}), v, 1, 0u, 0u);
  invoke(audio_add_loop, floats({0, -180, 0}), v, 2, 0u, 0u);
  listen(0, 0, 0);
  EXPECT_EQ(playing_channels(), (std::vector<i32>{0}));
  EXPECT_EQ(get(m, mix_channel(0), C::sound), b);
}

TEST_F(Mixer, TheLoopListIsBoundedAndRefusesEmptySounds) {
  const Ptr v = floats({0, 0, 0});
  for (int i = 0; i < 70; ++i) invoke(audio_add_loop, v, v, 1, 0u, 0u);
  EXPECT_EQ(m.i32(kLoopSoundCount), 64);
  invoke(audio_mix_clear_loops);
  set(m, b, SoundRecord::sample_count, 0);
  EXPECT_THROW(invoke(audio_add_loop, v, v, 2, 0u, 0u), EngineError);
  EXPECT_THROW(invoke(audio_mix_start_sound, Ptr(0), 1024, 1, 1, 1.0f, 1.0f), EngineError);
}

TEST_F(Mixer, TheSampleClockCountsWrapsAndRestartsPastItsLimit) {
  // 0x4000 samples in two channels: 0x2000 frames a wrap.
  positions = {0x1000, 0x3000, 0x0800};
  invoke(audio_mix_update_time);
  EXPECT_EQ(m.i32(kSoundTime), 0x800);
  EXPECT_EQ(m.i32(kPaintPosition), 0x800 + 512);  // a chunk of 256 or more: one chunk ahead
  invoke(audio_mix_update_time);
  EXPECT_EQ(m.i32(kSoundTime), 0x1800);
  invoke(audio_mix_update_time);
  EXPECT_EQ(m.i32(kOutputWrapCount), 1);
  EXPECT_EQ(m.i32(kSoundTime), 0x2000 + 0x400);

  // A small chunk: the start offset in seconds ahead.
  m.set_i32(kOutputBufferInfo + 8, 128);
  positions = {0x0900};
  invoke(audio_mix_update_time);
  EXPECT_EQ(m.i32(kPaintPosition), 0x2000 + 0x480 + 1102);  // 0.05 s at 22050

  // A wrap with the paint position past 0x40000000 resets the clock and stops everything.
  play(3, 1, 1);
  m.set_i32(kPaintPosition, 0x40000001);
  positions = {0x0100};
  invoke(audio_mix_update_time);
  EXPECT_EQ(m.i32(kOutputWrapCount), 0);
  EXPECT_EQ(m.i32(kSoundTime), 0x80);
  EXPECT_TRUE(playing_channels().empty());
}

TEST_F(Mixer, ChannelsStartAtThePaintPositionAndEndAfterTheirLength) {
  play(3, 1, 1);
  play(3, 2, 2);
  m.set_i32(kPaintPosition, 5000);
  EXPECT_EQ(invoke(audio_mix_update_channels), 1);
  EXPECT_EQ(get(m, mix_channel(0), C::start), 5000);
  EXPECT_EQ(invoke(audio_mix_update_channels), 0);
  set(m, mix_channel(1), C::start, 3999);
  m.set_i32(kPaintPosition, 6000);
  invoke(audio_mix_update_channels);
  EXPECT_EQ(playing_channels(), (std::vector<i32>{0}));
  m.set_i32(kPaintPosition, 6001);
  invoke(audio_mix_update_channels);
  EXPECT_TRUE(playing_channels().empty());
}

TEST_F(Mixer, TheFrameStepPaintsToTheNextChunkBoundaryWithinTheBuffer) {
  positions = {0x100};  // sound time 0x80
  invoke(audio_forward_backend_18);
  EXPECT_EQ(call_names(), (std::vector<std::string>{"position", "begin_paint", "submit"}));
  // 0x80 + 0.1 s of 22050 frames = 2333, up to the next multiple of 512.
  EXPECT_EQ(m.i32(kPaintPosition), 2560);

  // Far more ahead than the buffer holds: a buffer's length of frames at most.
  set_float(kCvarMixAhead, 10.0f);
  positions = {0x200};
  invoke(audio_mix_update);
  EXPECT_EQ(m.i32(kPaintPosition), 0x100 + 0x2000);
}

TEST_F(Mixer, StopAllSilencesTheBufferInItsWidth) {
  play(3, 1, 1);
  const Ptr buffer = m.u32(kOutputBufferInfo + 20);
  m.set_i32(kOutputBufferInfo + 12, 8);
  m.set_u32(buffer + 0x3fff, 0x12121212);
  invoke(audio_forward_backend_10, 0);
  EXPECT_TRUE(playing_channels().empty());
  EXPECT_EQ(m.i32(kLoopSoundCount), 0);
  EXPECT_EQ(m.u8(buffer), 0x80);
  EXPECT_EQ(m.u8(buffer + 0x3fff), 0x80);
  EXPECT_EQ(m.u8(buffer + 0x4000), 0x12);
  m.set_i32(kOutputBufferInfo + 12, 16);
  m.set_u32(buffer + 0x7fff, 0x12121212);
  invoke(audio_forward_backend_10, 0);
  EXPECT_EQ(m.u8(buffer + 0x7fff), 0x00);
  EXPECT_EQ(m.u8(buffer + 0x8000), 0x12);
  EXPECT_EQ(calls_of("begin_paint").size(), 2u);
}

}  // namespace
}  // namespace engine::testing
