// Starting sounds: channel choice, defaults, the immediate channel and the
// 2D path.
#include "sound_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::sound;

class StartTest : public SoundTest {
 protected:
  StartTest() {
    start_layer();
    m.set_i32(kClientServerTime, 5000);
    boom = add_sound(3, "sound/boom.wav", 2);
    origin = floats({10.0f, 20.0f, 30.0f});
  }
  void start(i32 entity, i32 channel, float volume = 1.0f, float distance = 50.0f, Ptr at = 0) {
    invoke(audio_output_start_sound, at, entity, channel, 3, volume, distance);
  }
  Ptr boom = 0, origin = 0;
};

TEST_F(StartTest, SetsUpAChannelForTheFrameUpdateAndStartsOnlyChannelNineAtOnce) {
  start(7, 1, 1.0f, 50.0f, origin);
  const Ptr c = channel3d(0);
  EXPECT_EQ(get(m, c, AudioChannel3D::state), 1);
  EXPECT_EQ(get(m, c, AudioChannel3D::sound), boom);
  EXPECT_EQ(get(m, c, AudioChannel3D::entity), 7);
  EXPECT_EQ(get(m, c, AudioChannel3D::fixed), 0u);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::origin, 0), -10.0f);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::origin, 1), 30.0f);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::origin, 2), -20.0f);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::origin_time), 4999.0f);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::radius), 200.0f);
  EXPECT_TRUE(miles_of("start_3D_sample").empty());
  EXPECT_TRUE(miles_of("set_3D_position").empty()) << "Miles hears of an entity's origin in the frame update";
  const auto distances = miles_of("set_3D_sample_distances");
  ASSERT_EQ(distances.size(), 1u);
  EXPECT_FLOAT_EQ(distances[0].f(1), 100.0f);  // radius x unit scale
  EXPECT_FLOAT_EQ(distances[0].f(2), 25.0f);
  EXPECT_EQ(miles_of("set_3D_sample_volume")[0].arg(1), 127u);
  EXPECT_EQ(miles_of("set_3D_sample_loop_count")[0].arg(1), 1u);

  clear_calls();
  start(7, 9, 1.0f, 50.0f, origin);
  const Ptr nine = channel3d(1);
  EXPECT_EQ(get(m, nine, AudioChannel3D::state), 2);
  ASSERT_EQ(miles_of("start_3D_sample").size(), 1u);
  EXPECT_EQ(get(m, nine, AudioChannel3D::end_time), 5000 + 500 + 100);
}

TEST_F(StartTest, ChoosesChannelsByEntityChannelAndIdleness) {
  start(7, 1);
  start(7, 1);  // the same pair takes over its channel
  EXPECT_EQ(get(m, channel3d(1), AudioChannel3D::state), 0) << "channel 1 stays free";
  start(7, 0);
  start(7, 0);  // channel 0 never reuses: side by side
  EXPECT_EQ(get(m, channel3d(1), AudioChannel3D::state), 1);
  EXPECT_EQ(get(m, channel3d(2), AudioChannel3D::state), 1);

  status[get(m, channel3d(0), AudioChannel3D::sample)] = 4;
  clear_calls();
  start(7, 1);
  ASSERT_EQ(miles_of("end_3D_sample").size(), 1u) << "the playing sample of the pair is ended first";
  EXPECT_EQ(miles_of("end_3D_sample")[0].arg(0), get(m, channel3d(0), AudioChannel3D::sample));
}

TEST_F(StartTest, WithEveryChannelBusyThePickGivesNone) {
  for (u32 i = 0; i < kChannels3D; ++i) set(m, channel3d(i), AudioChannel3D::state, 1);
  EXPECT_EQ(invoke(audio_output_pick_channel, 5, 2), -1);
  set(m, channel3d(4), AudioChannel3D::entity, 5);
  set(m, channel3d(4), AudioChannel3D::channel, 2);
  EXPECT_EQ(invoke(audio_output_pick_channel, 5, 2), 4);
  const u32 esp = m.esp;
  try {
    invoke(audio_output_pick_channel, 5, -1);
    ADD_FAILURE() << "a negative channel is an error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.code, 1);
  }
  m.esp = esp;
}

TEST_F(StartTest, ArgumentsBelowTheFloorTakeTheDefinitionsDefaults) {
  set(m, definition(2), SoundDefinitionRecord::volume, 0.25f);
  start(1023, 2, -1.0f, -1.0f, origin);
  const Ptr c = channel3d(0);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::volume), 0.25f);
  EXPECT_FLOAT_EQ(get(m, c, AudioChannel3D::radius), 400.0f);
  EXPECT_EQ(get(m, c, AudioChannel3D::fixed), 1u);
  EXPECT_EQ(get(m, c, AudioChannel3D::entity), 0);
  const auto position = miles_of("set_3D_position");
  ASSERT_EQ(position.size(), 1u);
  EXPECT_FLOAT_EQ(position[0].f(1), -5.0f);
  EXPECT_FLOAT_EQ(position[0].f(2), 15.0f);
  EXPECT_FLOAT_EQ(position[0].f(3), -10.0f);
}

TEST_F(StartTest, ChannelNineIgnoresTheFadeAndOtherChannelsFollowIt) {
  m.set_u32(kFadeActive, 1);
  m.set_f32(kFadeFactor, 0.5f);
  start(7, 9);
  start(7, 2);
  EXPECT_FLOAT_EQ(get(m, channel3d(0), AudioChannel3D::volume), 1.0f);
  EXPECT_FLOAT_EQ(get(m, channel3d(1), AudioChannel3D::volume), 0.5f);
}

TEST_F(StartTest, ALoopBlockRepeatsForEver) {
  set(m, definition(2), SoundDefinitionRecord::loop_start, 100);
  set(m, definition(2), SoundDefinitionRecord::loop_end, 900);
  start(7, 2);
  const auto block = miles_of("set_3D_sample_loop_block");
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0].arg(1), 100u);
  EXPECT_EQ(block[0].arg(2), 900u);
  EXPECT_EQ(miles_of("set_3D_sample_loop_count")[0].arg(1), 0u);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::loop_block), 1u);
}

TEST_F(StartTest, UnloadedRefusedAndLimitedSoundsLeaveTheChannelsFree) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"not loaded", [this] { set(m, boom, SoundFileRecord::image, 0u); }},
      {"limit 0", [this] { set(m, definition(2), SoundDefinitionRecord::instance_limit, 0); }},
      {"file refused",
       [this] { miles_behaviour["set_3D_sample_file"] = [](Machine&, const std::vector<u32>&) { return 0u; }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(m, boom, SoundFileRecord::image, 0x6f030000u);
    set(m, definition(2), SoundDefinitionRecord::instance_limit, -1);
    miles_behaviour.clear();
    c.prepare();
    start(7, 2);
    EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 0);
    EXPECT_TRUE(miles_of("start_3D_sample").empty());
  }
}

TEST_F(StartTest, TheInstanceLimitCountsPlayingAndSetUpChannelsOfTheSameName) {
  set(m, definition(2), SoundDefinitionRecord::instance_limit, 2);
  start(1, 2);
  start(2, 2);  // two set up
  start(3, 2);  // refused
  EXPECT_EQ(get(m, channel3d(2), AudioChannel3D::state), 0);
  set(m, channel3d(0), AudioChannel3D::state, 0);  // ended, not playing
  start(3, 2);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 1);
  const Ptr other = add_sound(4, "sound/boom.wav", 2);  // another record of the same name counts too
  set(m, definition(2), SoundDefinitionRecord::instance_limit, 2);
  EXPECT_EQ(invoke(audio_output_instance_allowed, other), 0);
}

TEST_F(StartTest, SoundsNamedForTwoChannelPlayGoToA2DSample) {
  const Ptr music = add_sound(5, "music/theme.mp3", 6);
  set(m, definition(6), SoundDefinitionRecord::distance, 80.0f);
  invoke(audio_output_start_sound, Ptr(0), 4, 2, 5, 0.5f, -1.0f);
  const Ptr r = channel2d(0);
  EXPECT_EQ(get(m, r, AudioChannel2D::state), 1);
  EXPECT_EQ(get(m, r, AudioChannel2D::entity), 4);
  EXPECT_FLOAT_EQ(get(m, r, AudioChannel2D::volume), 0.5f);
  EXPECT_FLOAT_EQ(get(m, r, AudioChannel2D::distance), 80.0f);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 0);
  const auto file = miles_of("set_named_sample_file");
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].arg(2), get(m, music, SoundFileRecord::image));
  EXPECT_EQ(file[0].arg(3), 22050u);
  EXPECT_EQ(miles_of("set_sample_volume")[0].arg(1), 63u);

  // Channel 9: one at a time, at the definition's volume, started at once.
  status[0x201] = 4;
  set(m, channel2d(1), AudioChannel2D::channel, 9);
  clear_calls();
  invoke(audio_output_start_sound, Ptr(0), 4, 9, 5, 1.0f, -1.0f);
  ASSERT_EQ(miles_of("stop_sample").size(), 1u);
  EXPECT_EQ(miles_of("stop_sample")[0].arg(0), 0x201u);
  EXPECT_EQ(get(m, channel2d(1), AudioChannel2D::state), 2);
  EXPECT_EQ(miles_of("start_sample").size(), 1u);
}

}  // namespace
}  // namespace engine::testing
