// The per-frame pass: delayed starts, following entities, occlusion and the
// 2D pan and fall-off.
#include "sound_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::sound;

class FrameTest : public SoundTest {
 protected:
  FrameTest() {
    start_layer();
    m.set_i32(kClientServerTime, 5000);
    add_sound(3, "sound/step.wav", 2);
    // Identity axes: forward x, left y, up z.
    axes = floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
    listener = floats({0, 0, 0});
  }
  void origin_of(i32 entity, float x, float y, float z, float time) {
    const Ptr o = entity_origin(entity);
    set(m, o, AudioEntityOrigin::origin, x, 0);
    set(m, o, AudioEntityOrigin::origin, y, 1);
    set(m, o, AudioEntityOrigin::origin, z, 2);
    set(m, o, AudioEntityOrigin::time, time);
  }
  void frame(i32 entity = 1) { invoke(audio_output_frame, entity, listener, axes); }
  std::vector<MilesCall> calls_for(const std::string& name, u32 sample) const {
    std::vector<MilesCall> out;
    for (const MilesCall& c : miles_of(name))
      if (c.arg(0) == sample) out.push_back(c);
    return out;
  }
  Ptr axes = 0, listener = 0;
};

TEST_F(FrameTest, ARequestedStartHappensInTheNextFrameAtTheEntitysLatestOrigin) {
  invoke(audio_output_start_sound, Ptr(0), 7, 2, 3, 1.0f, 50.0f);
  EXPECT_TRUE(miles_of("start_3D_sample").empty());
  origin_of(7, 10.0f, 20.0f, 30.0f, 4990.0f);
  m.set_i32(kClientServerTime, 5050);
  frame();
  const Ptr c = channel3d(0);
  EXPECT_EQ(get(m, c, AudioChannel3D::state), 2);
  EXPECT_EQ(get(m, c, AudioChannel3D::end_time), 5050 + 500 + 250);
  ASSERT_EQ(calls_for("start_3D_sample", 0x100).size(), 1u);
  const auto position = calls_for("set_3D_position", 0x100);
  ASSERT_EQ(position.size(), 1u);
  EXPECT_FLOAT_EQ(position[0].f(1), -5.0f);
  EXPECT_FLOAT_EQ(position[0].f(2), 15.0f);
  EXPECT_FLOAT_EQ(position[0].f(3), -10.0f);
  // The start comes after its placement and with the room effects in place.
  const auto names = miles_names();
  const auto first = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(first("set_3D_position"), first("start_3D_sample"));
  EXPECT_LT(first("set_3D_orientation"), first("start_3D_sample"));
  EXPECT_FALSE(miles_of("set_3D_sample_effects_level").empty());
}

TEST_F(FrameTest, AStartOutOfRangeEndsTheSampleInstead) {
  invoke(audio_output_start_sound, Ptr(0), 7, 2, 3, 1.0f, 10.0f);  // radius 40
  origin_of(7, 100.0f, 0.0f, 0.0f, 4999.5f);
  frame();
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 0);
  EXPECT_TRUE(miles_of("start_3D_sample").empty());
  EXPECT_EQ(calls_for("end_3D_sample", 0x100).size(), 1u);
}

TEST_F(FrameTest, ASkippedFrameTouchesNothing) {
  invoke(audio_output_start_sound, Ptr(0), 7, 2, 3, 1.0f, 50.0f);
  m.set_u32(kRoomChanged, 1);
  m.set_u32(kClientBusy, 1);
  clear_calls();
  frame();
  EXPECT_TRUE(miles_calls.empty());
  EXPECT_EQ(m.u32(kRoomChanged), 1u);
  EXPECT_EQ(get(m, channel3d(0), AudioChannel3D::state), 1);
}

TEST_F(FrameTest, TheListenersOwnSoundsMoveUpToTheEarInsideTheHeightWindow) {
  struct Case {
    float x, z;
    bool at_ear;
  };
  const Case cases[] = {{0.0f, -20.0f, true}, {1.0f, -20.0f, false}, {0.0f, -80.0f, false}, {0.0f, 0.0f, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x << " " << k.z);
    clear_calls();
    invoke(audio_output_start_sound, Ptr(0), 1, 2, 3, 1.0f, 500.0f);
    origin_of(1, k.x, 0.0f, k.z, 4999.5f);
    frame(1);
    const auto position = calls_for("set_3D_position", 0x100);
    ASSERT_FALSE(position.empty());
    EXPECT_EQ(position.back().f(2) == 0.0f, k.at_ear || k.z == 0.0f);
    if (k.at_ear) EXPECT_FLOAT_EQ(position.back().f(1), 0.0f);
    set(m, channel3d(0), AudioChannel3D::state, 0);
    status.clear();
    set(m, channel3d(0), AudioChannel3D::origin_time, 0.0f);
  }
}

TEST_F(FrameTest, OcclusionTracesAreSpacedAndIgnoreTheListenersOwnEntity) {
  struct Case {
    float fraction;
    i32 hit;
    bool obstructed;
  };
  const Case cases[] = {{1.0f, 0, false}, {0.5f, 3, true}, {0.5f, 1, false}};
  for (const Case& k : cases) {
    clear_calls();
    traces.clear();
    trace_fraction = k.fraction;
    trace_entity = k.hit;
    set(m, channel3d(0), AudioChannel3D::next_trace, 0.0f);
    invoke(audio_output_start_sound, floats({10, 0, 0}), 1023, 2, 3, 1.0f, 500.0f);
    frame(1);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_FLOAT_EQ(bits_f32(traces[0][0]), 10.0f) << "the trace starts at the sound, in game axes";
    EXPECT_EQ(miles_of("set_3D_sample_obstruction").size(), k.obstructed ? 1u : 0u);
    EXPECT_FLOAT_EQ(get(m, channel3d(0), AudioChannel3D::next_trace), 6.0f);
    frame(1);
    EXPECT_EQ(traces.size(), 1u) << "no second trace within the interval";
    invoke(audio_output_stop_entity_channel, 0, 2);
  }
}

TEST_F(FrameTest, TwoChannelSoundsArePannedAndFallOffBeyondTheirDistance) {
  add_sound(5, "music/x.mp3", 6);
  struct Case {
    float distance;
    u32 volume;
  };
  const Case cases[] = {{50.0f, 127}, {200.0f, 63}};
  for (const Case& k : cases) {
    clear_calls();
    status.clear();
    set(m, channel2d(0), AudioChannel2D::state, 0);
    invoke(audio_output_start_sound, Ptr(0), 4, 2, 5, 1.0f, 100.0f);
    origin_of(4, k.distance, 0.0f, 0.0f, 1.0f);
    frame();
    const auto volume = calls_for("set_sample_volume", 0x200);
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ(volume.back().arg(1), k.volume);
    EXPECT_EQ(calls_for("start_sample", 0x200).size(), 1u);
    EXPECT_EQ(get(m, channel2d(0), AudioChannel2D::state), 2);
  }
}

TEST_F(FrameTest, PanFollowsTheSideAxisAndIsCentredAtTheListener) {
  const Ptr L = floats({0, 0, 0}), axis = floats({1, 0, 0});
  // Separation 0.5, end value 1.0: p = 0.5 + 0.5 x -(d . axis), times 127.
  EXPECT_EQ(invoke(audio_output_pan_of, L, axis, floats({0, 0, 0})), 63);
  EXPECT_EQ(invoke(audio_output_pan_of, L, axis, floats({-5, 0, 0})), 127);
  EXPECT_EQ(invoke(audio_output_pan_of, L, axis, floats({5, 0, 0})), 0);
  EXPECT_EQ(invoke(audio_output_within_range, floats({3, 4, 0}), L, 5.0f), 0);
  EXPECT_EQ(invoke(audio_output_within_range, floats({3, 4, 0}), L, 5.5f), 1);
  EXPECT_EQ(invoke(audio_output_within_range, L, L, 0.0f), 0);
}

}  // namespace
}  // namespace engine::testing
