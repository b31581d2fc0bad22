// Looping sounds: requests, merging of standing sources, audibility and the
// release of loops nobody asks for.
#include "sound_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::sound;

class LoopTest : public SoundTest {
 protected:
  LoopTest() {
    start_layer();
    m.set_i32(kClientTime, 20000);
    hum = add_sound(3, "sound/hum.wav", 2);  // distance 100, volume 0.5
    still = floats({0, 0, 0});
    // The listener stands at the origin.
    miles_behaviour["3D_position"] = [](Machine& mm, const std::vector<u32>& a) {
      for (u32 k = 1; k < 4; ++k) mm.set_f32(a[k], 0.0f);
      return 0u;
    };
  }
  void request(float x, float y, float z, Ptr velocity = 0) {
    invoke(audio_output_add_loop, floats({x, y, z}), velocity != 0 ? velocity : still, 3, -1.0f, -1.0f);
  }
  void new_frame() { invoke(audio_output_loops_begin_frame); }
  Ptr hum = 0, still = 0;
};

TEST_F(LoopTest, RequestsReuseTheirEntryAcrossFramesAndTakeTwoEntriesWithinOne) {
  request(10, 0, 0);
  request(20, 0, 0);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::sound), hum);
  EXPECT_EQ(get(m, loop_entry(1), AudioLoopEntry::sound), hum);
  set(m, loop_entry(0), AudioLoopEntry::has_channel, 1u);
  set(m, loop_entry(0), AudioLoopEntry::channel, 7);
  new_frame();
  request(10, 0, 0, floats({1, 0, 0}));  // a moving request keeps its own entry and channel
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::requested), 1u);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::channel), 7);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::stationary), 0u);
  EXPECT_FLOAT_EQ(get(m, loop_entry(0), AudioLoopEntry::velocity, 0), -2.0f);
  request(20, 0, 0);  // a standing one joins the channel of the others of its sound
  EXPECT_EQ(get(m, loop_entry(1), AudioLoopEntry::has_channel), 1u);
  EXPECT_EQ(get(m, loop_entry(1), AudioLoopEntry::channel), 7);
}

TEST_F(LoopTest, AFullListDropsRequestsAndWarnsOncePerSecond) {
  for (u32 i = 0; i < kLoopEntries; ++i) request(float(i), 0, 0);
  request(1, 1, 1);
  request(1, 1, 1);
  m.set_i32(kClientTime, 21000);
  request(1, 1, 1);
  EXPECT_EQ(prints_of_format(0x4f2610), 2u);
}

TEST_F(LoopTest, StandingSourcesOfOneSoundShareOneChannelInTheirWeightedDirection) {
  request(0, 50, 0);   // Miles (0, 0, -50), full volume (inside 100)
  request(0, 150, 0);  // Miles (0, 0, -150), 100 x 0.5 / 150
  invoke(audio_output_update_loops);
  ASSERT_EQ(miles_of("start_3D_sample").size(), 1u);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::channel), 0);
  EXPECT_EQ(get(m, loop_entry(1), AudioLoopEntry::channel), 0);
  EXPECT_EQ(get(m, loop_entry(1), AudioLoopEntry::has_channel), 1u);
  const auto position = miles_of("set_3D_position");
  ASSERT_EQ(position.size(), 1u);
  // Virtual source at 2 x 100 along -z', times the unit scale.
  EXPECT_FLOAT_EQ(position[0].f(3), -100.0f);
  EXPECT_FLOAT_EQ(position[0].f(1), 0.0f);
  // Summed volume 0.8333 capped at 1.0 -> no cap, times master and 127.
  EXPECT_EQ(miles_of("set_3D_sample_volume")[0].arg(1), u32(ftol((0.5 + 0.5 * 100 / 150.0) * 127)));
  const Ptr c = channel3d(0);
  EXPECT_EQ(get(m, c, AudioChannel3D::loop_managed), 1u);
  EXPECT_EQ(get(m, c, AudioChannel3D::sound), hum);
}

TEST_F(LoopTest, OppositeStandingSourcesPutTheVirtualSourceAtTheListener) {
  request(0, 50, 0);
  request(0, -50, 0);
  invoke(audio_output_update_loops);
  const auto position = miles_of("set_3D_position");
  ASSERT_EQ(position.size(), 1u);
  for (u32 k = 1; k < 4; ++k) EXPECT_FLOAT_EQ(position[0].f(k), 0.0f);
}

TEST_F(LoopTest, AMovingSourcePlaysAtItsOriginWithTheMasterVolume) {
  set_float_variable(audio::kCvarSoundVolume, 0.5f);
  invoke(audio_output_add_loop, floats({30, 0, 0}), floats({1, 0, 0}), 3, 0.1f, 10.0f);
  invoke(audio_output_update_loops);
  const auto position = miles_of("set_3D_position");
  ASSERT_EQ(position.size(), 1u);
  EXPECT_FLOAT_EQ(position[0].f(1), -15.0f);
  EXPECT_EQ(miles_of("set_3D_sample_volume")[0].arg(1), 63u);
  const auto velocity = miles_of("set_3D_velocity_vector");
  EXPECT_FLOAT_EQ(velocity[0].f(1), -1.0f);  // -1 x 2 x 0.5
}

TEST_F(LoopTest, ALoopResumesAtThePhaseItWouldHaveReached) {
  request(10, 0, 0);
  set(m, loop_entry(0), AudioLoopEntry::time, 19000);  // one second ago: 2 x 22050 bytes, file of 22050
  set(m, hum, SoundFileRecord::file_size, 30000);
  invoke(audio_output_update_loops);
  EXPECT_EQ(miles_of("set_3D_sample_offset")[0].arg(1), u32(44100 % 30000));
  // A very old request: the 32-bit product wraps, as the engine's does.
  set(m, loop_entry(0), AudioLoopEntry::has_channel, 0u);
  set(m, loop_entry(0), AudioLoopEntry::time, 20000 - 100000);
  clear_calls();
  invoke(audio_output_update_loops);
  const i32 bytes = i32(2u * 100000u * 22050u) / 1000;
  EXPECT_EQ(i32(miles_of("set_3D_sample_offset")[0].arg(1)), bytes % 30000);
  set(m, hum, SoundFileRecord::file_size, 0);  // a sound of length 0 starts at 0
  set(m, loop_entry(0), AudioLoopEntry::has_channel, 0u);
  clear_calls();
  invoke(audio_output_update_loops);
  EXPECT_EQ(miles_of("set_3D_sample_offset")[0].arg(1), 0u);
}

TEST_F(LoopTest, AnInaudibleGroupLosesItsChannelAndATakenChannelIsForgotten) {
  request(0, 50, 0);
  invoke(audio_output_update_loops);
  set(m, loop_entry(0), AudioLoopEntry::origin, -1000.0f, 2);  // beyond 4 x 100
  clear_calls();
  invoke(audio_output_update_loops);
  EXPECT_EQ(miles_of("end_3D_sample").size(), 1u);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::has_channel), 0u);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::sound), 0u);

  set(m, loop_entry(0), AudioLoopEntry::origin, -50.0f, 2);
  invoke(audio_output_update_loops);
  set(m, channel3d(0), AudioChannel3D::sound, 0x1234u);  // taken by another sound
  clear_calls();
  invoke(audio_output_update_loops);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::has_channel), 0u);
  EXPECT_TRUE(miles_of("set_3D_position").empty());
}

TEST_F(LoopTest, TheSettingsPassReleasesLoopsNobodyRequested) {
  request(0, 50, 0);
  request(0, 60, 0);
  invoke(audio_output_update_loops);
  new_frame();
  request(0, 60, 0);  // one of the two again (the first entry): the other goes, the channel stays
  clear_calls();
  invoke(audio_output_update_settings);
  EXPECT_TRUE(miles_of("end_3D_sample").empty());
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::sound), hum);
  EXPECT_EQ(get(m, loop_entry(1), AudioLoopEntry::sound), 0u);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::has_channel), 1u) << "the kept channel stays linked";
  status[0x100] = 4;
  invoke(audio_output_update_loops);
  EXPECT_TRUE(miles_of("start_3D_sample").empty()) << "no second channel for the same loop";
  new_frame();
  clear_calls();
  invoke(audio_output_update_settings);
  EXPECT_EQ(miles_of("end_3D_sample").size(), 1u);
  EXPECT_EQ(get(m, loop_entry(0), AudioLoopEntry::sound), 0u);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 0);
}

}  // namespace
}  // namespace engine::testing
