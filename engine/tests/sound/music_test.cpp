// Music streams: starts with crossfades or cuts, resumed positions, fades
// and the end check.
#include "sound_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::sound;

class MusicTest : public SoundTest {
 protected:
  MusicTest() {
    start_layer();
    m.set_i32(kClientTime, 1000);
    entry(0, "calm", 0, 2000.0f);
    entry(1, "fight", 0, 1000.0f);
    entry(2, "boss", 4, 1000.0f);
    miles_behaviour["sample_rate_a"] = [](Machine&, const std::vector<u32>&) { return 22050u; };
    miles_behaviour["sample_rate_b"] = [](Machine&, const std::vector<u32>&) { return 4u; };
  }
  void entry(i32 i, const std::string& name, u8 flags, float fade) {
    const Ptr d = music_definition(i);
    const Ptr file = add_sound(20 + i, "music/" + name + ".mp3", 20 + i);
    set(m, d, MusicDefinition::flags, flags);
    set(m, d, MusicDefinition::volume, 1.0f);
    set(m, d, MusicDefinition::fade_time, fade);
    set(m, d, MusicDefinition::position, 0);
    set(m, d, MusicDefinition::file, file);
    music_names[name] = i;
  }
  i32 start(const std::string& name) { return invoke(audio_output_music_start, bytes(name)); }
  std::vector<MilesCall> on(const std::string& name, u32 sample) const {
    std::vector<MilesCall> out;
    for (const MilesCall& c : miles_of(name))
      if (c.arg(0) == sample) out.push_back(c);
    return out;
  }
};

TEST_F(MusicTest, ANewEntryCrossfadesWithThePlayingOne) {
  EXPECT_EQ(start("calm"), 1);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::fade_state), 0);
  EXPECT_EQ(on("set_sample_volume", 0x300).back().arg(1), 127u);
  EXPECT_EQ(on("set_sample_position", 0x300).back().arg(1), 44100u) << "loop start: rate x granularity x 0.5";
  clear_calls();
  EXPECT_EQ(start("calm"), 1);
  EXPECT_TRUE(miles_of("init_sample").empty()) << "the playing entry is not restarted";

  m.set_i32(kClientTime, 2000);
  start("fight");
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::fade_state), 2);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::fade_duration), 1000);
  EXPECT_EQ(get(m, music_slot(1), MusicStreamSlot::fade_state), 1);
  EXPECT_EQ(get(m, music_slot(1), MusicStreamSlot::music), 1);
  EXPECT_EQ(on("set_sample_volume", 0x301).back().arg(1), 0u);
  EXPECT_EQ(m.i32(audio::kMusicCurrentTrack), 1);

  m.set_i32(kClientTime, 2500);
  clear_calls();
  invoke(audio_output_music_update);
  EXPECT_EQ(on("set_sample_volume", 0x300).back().arg(1), 63u);
  EXPECT_EQ(on("set_sample_volume", 0x301).back().arg(1), 63u);

  // A third entry during the crossfade: the new one (slot 1) fades out, slot 0 is stopped and reused.
  m.set_i32(kClientTime, 2600);
  clear_calls();
  entry(3, "quiet", 0, 500.0f);
  start("quiet");
  EXPECT_EQ(get(m, music_slot(1), MusicStreamSlot::fade_state), 2);
  EXPECT_EQ(on("end_sample", 0x300).size(), 1u);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::music), 3);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::fade_state), 1);

  m.set_i32(kClientTime, 3200);
  clear_calls();
  invoke(audio_output_music_update);
  EXPECT_EQ(on("end_sample", 0x301).size(), 1u) << "faded out completely";
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::fade_state), 0) << "faded in completely";
  EXPECT_EQ(on("set_sample_volume", 0x300).back().arg(1), 127u);
}

TEST_F(MusicTest, ACutStopsThePlayingEntryAndKeepsItsPosition) {
  start("calm");
  miles_behaviour["sample_ms_position"] = [](Machine& mm, const std::vector<u32>& a) {
    if (a[2] != 0) mm.set_i32(a[2], 4321);
    return 0u;
  };
  start("boss");
  EXPECT_EQ(get(m, music_definition(0), MusicDefinition::position), 4321);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::music), 2);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::fade_state), 0);
  EXPECT_EQ(on("set_sample_volume", 0x300).back().arg(1), 127u);
  clear_calls();
  start("calm");
  EXPECT_EQ(on("set_sample_ms_position", 0x301).back().arg(1), 4321u) << "resumed where it stopped";

  set(m, music_definition(1), MusicDefinition::flags, u8(2));
  set(m, music_definition(1), MusicDefinition::position, 777);
  start("fight");
  const i32 fight_slot = get(m, music_slot(0), MusicStreamSlot::music) == 1 ? 0 : 1;
  invoke(audio_output_music_stop_slot, fight_slot);
  EXPECT_EQ(get(m, music_definition(1), MusicDefinition::position), 0) << "flag 2 forgets the position";
}

TEST_F(MusicTest, WithoutMilesTheMusicRoutinesDoNothing) {
  plant_u32(audio::kMilesMode, 0);
  EXPECT_EQ(invoke(audio_output_music_playing_slot), -1);
  EXPECT_EQ(start("calm"), 1);
  invoke(audio_output_music_stop_slot, 0);
  EXPECT_TRUE(miles_calls.empty());
}

TEST_F(MusicTest, TheEndCheckHandsBackOnceBeforeTheEnd) {
  start("calm");
  m.set_i32(audio::kMusicFallbackState, 0);
  music_names["state0"] = 1;  // the current state's entry: fade 1000 ms
  i32 current = 5000;
  miles_behaviour["sample_ms_position"] = [&current](Machine& mm, const std::vector<u32>& a) {
    mm.set_i32(a[1], 10000);
    mm.set_i32(a[2], current);
    return 0u;
  };
  invoke(audio_output_music_check_end);
  EXPECT_EQ(routine_calls.size(), 0u);
  current = 9500;
  invoke(audio_output_music_check_end);
  invoke(audio_output_music_check_end);
  EXPECT_EQ(std::count(routine_calls.begin(), routine_calls.end(), "stream ended"), 1);
  EXPECT_EQ(get(m, music_slot(0), MusicStreamSlot::active), 0);
}

TEST_F(MusicTest, TheCommandsCheckTheirArguments) {
  arguments = {"music"};
  invoke(audio_output_cmd_music_play);
  invoke(audio_output_cmd_music_script);
  EXPECT_EQ(prints_of_format(0x4f2f6c), 1u);
  EXPECT_EQ(prints_of_format(0x4f2f48), 1u);
  arguments = {"music", "calm"};
  invoke(audio_output_cmd_music_play);
  EXPECT_EQ(m.i32(audio::kMusicCurrentTrack), 0);
  invoke(audio_output_cmd_music_script);
  EXPECT_EQ(routine_calls, (std::vector<std::string>{"audio_script_load calm", "audio_music_load_files"}));
}

}  // namespace
}  // namespace engine::testing
