// Pause and resume, the fade, the master volume and the test-sound commands.
#include "sound_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::sound;

class SettingsTest : public SoundTest {
 protected:
  SettingsTest() { start_layer(); }
  void settings() { invoke(audio_output_update_settings); }
};

TEST_F(SettingsTest, ThePauseVariablePausesOnceAndResumesExactlyWhatItStopped) {
  status[0x100] = 4;
  set(m, channel3d(0), AudioChannel3D::state, 2);
  set(m, channel3d(1), AudioChannel3D::state, 1);  // set up, not started: left alone
  status[0x202] = 4;
  set_variable(kCvarPaused, 1);
  settings();
  settings();
  EXPECT_EQ(miles_of("stop_3D_sample").size(), 1u);
  EXPECT_EQ(miles_of("stop_sample").size(), 1u);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 3);
  EXPECT_EQ(get(m, channel3d(1), AudioChannel3D::state), 1);
  EXPECT_EQ(get(m, channel2d(2), AudioChannel2D::state), 3);
  EXPECT_EQ(m.u32(kPaused), 1u);
  set_variable(kCvarPaused, 0);
  settings();
  settings();
  ASSERT_EQ(miles_of("resume_3D_sample").size(), 1u);
  EXPECT_EQ(miles_of("resume_3D_sample")[0].arg(0), 0x100u);
  EXPECT_EQ(miles_of("resume_sample").size(), 1u);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 2);
  EXPECT_EQ(m.u32(kPaused), 0u);
}

TEST_F(SettingsTest, PauseAndResumeNeedAStartedMilesLayer) {
  status[0x100] = 4;
  for (const Address off : {audio::kMilesMode, audio::kAudioStarted}) {
    plant_u32(audio::kMilesMode, 1);
    plant_u32(audio::kAudioStarted, 1);
    plant_u32(off, 0);
    invoke(audio_output_pause);
    EXPECT_TRUE(miles_calls.empty());
    EXPECT_EQ(m.u32(kPaused), 0u);
  }
}

TEST_F(SettingsTest, AFadeLowersTheMasterLevelLinearlyAndHoldsItAtZero) {
  m.set_i32(kClientTime, 10000);
  invoke(audio_output_set_fade, 2000.0f);
  EXPECT_DOUBLE_EQ(invoke(audio_output_master_volume), 1.0);
  struct Step {
    i32 clock;
    float factor;
  };
  const Step steps[] = {{11000, 0.5f}, {11500, 0.25f}, {12000, 0.0f}, {15000, 0.0f}};
  for (const Step& s : steps) {
    m.set_i32(kClientTime, s.clock);
    m.set_u32(audio::kMusicLevelChanged, 0);
    settings();
    EXPECT_FLOAT_EQ(m.f32(kFadeFactor), s.factor) << s.clock;
    EXPECT_EQ(m.u32(audio::kMusicLevelChanged), 1u) << "the music follows every step, also after the end";
    EXPECT_EQ(m.u32(kFadeActive), 1u);
  }
  EXPECT_DOUBLE_EQ(invoke(audio_output_master_volume), 0.0);
  invoke(audio_output_set_fade, 0.0f);
  EXPECT_DOUBLE_EQ(invoke(audio_output_master_volume), 1.0);
  // A fade without length silences at the next step.
  invoke(audio_output_set_fade, 1e-9f);
  settings();
  EXPECT_FLOAT_EQ(m.f32(kFadeFactor), 0.0f);
}

TEST_F(SettingsTest, AMasterVolumeChangeRescalesThePlayingChannels) {
  m.set_f32(kAppliedMaster, 1.0f);
  status[0x100] = 4;
  set(m, channel3d(0), AudioChannel3D::volume, 0.8f);
  set(m, channel3d(1), AudioChannel3D::volume, 0.8f);  // idle: untouched
  set_float_variable(audio::kCvarSoundVolume, 0.5f);
  settings();
  EXPECT_FLOAT_EQ(get(m, channel3d(0), AudioChannel3D::volume), 0.4f);
  EXPECT_FLOAT_EQ(get(m, channel3d(1), AudioChannel3D::volume), 0.8f);
  EXPECT_EQ(miles_of("set_3D_sample_volume")[0].arg(1), 50u);
  EXPECT_FLOAT_EQ(m.f32(kAppliedMaster), 0.5f);
  EXPECT_EQ(m.u32(m.u32(audio::kCvarSoundVolume) + kCvarModified), 0u);
  EXPECT_EQ(m.u32(audio::kMusicLevelChanged), 1u);
}

TEST_F(SettingsTest, SwitchesAndTracesFollowTheirVariables) {
  set_float_variable(kEnhancedVariable, 2.0f);
  m.set_u32(kEnhanced3D, 1);
  set_variable(kCountVariable, 1);
  m.set_u32(kClientModeFlags, 1);
  settings();
  EXPECT_EQ(m.u32(kEnhanced3D), 0u) << "only 1 switches enhanced 3D on";
  ASSERT_EQ(prints_of_format(0x4f2680), 1u);
  EXPECT_EQ(printed.back().format, 0x4f2680u);
  ASSERT_EQ(global_values.size(), 1u);
  EXPECT_FLOAT_EQ(global_values[0], 0.5f);
  EXPECT_NE(std::find(routine_calls.begin(), routine_calls.end(), "audio_script_frame"), routine_calls.end());
}

TEST_F(SettingsTest, TheTestCommandsLoopAFileAndReplaceIt) {
  plant_u32(kTestSample, 0x400);
  files["a.wav"] = "RIFFaaaa";
  files["b.wav"] = "RIFFbbbbbb";
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"s_play"}, {"s_play", "a", "b"}}) {
    arguments = wrong;
    invoke(audio_output_cmd_test_play);
    EXPECT_TRUE(miles_calls.empty());
  }
  EXPECT_EQ(prints_of_format(0x4f2348), 2u);

  arguments = {"s_play", "a.wav"};
  invoke(audio_output_cmd_test_play);
  const Ptr first = m.u32(kTestBlock);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(bytes_at(first, 8), "RIFFaaaa");
  EXPECT_EQ(miles_of("set_sample_loop_count")[0].arg(1), 0u);
  EXPECT_EQ(miles_of("start_sample").size(), 1u);

  arguments = {"s_play", "b.wav"};
  clear_calls();
  invoke(audio_output_cmd_test_play);
  EXPECT_EQ(miles_names().front(), "end_sample");
  EXPECT_EQ(live_blocks.count(first), 0u) << "the first file is freed before the next loads";
  EXPECT_EQ(m.u32(kTestLength), 10u);

  arguments = {"s_play", "missing.wav"};
  invoke(audio_output_cmd_test_play);
  EXPECT_EQ(m.u32(kTestBlock), 0u);
  EXPECT_EQ(prints_of_format(0x4f22fc), 1u);
}

}  // namespace
}  // namespace engine::testing
