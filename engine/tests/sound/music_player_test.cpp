// The music script read into its track table, and the music player's states,
// fallbacks and fades against a recording output.
#include "shared/crt/strings.h"
#include "sound_system_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::audio;
using T = MusicTrack;

class MusicPlayer : public SoundSystemTest {
 protected:
  MusicPlayer() {
    m.set_i32(kMilesMode, 1);
    start_with_recording_backend();
    m.set_i32(kMusicCurrentTrack, -1);
  }
  i32 load(const std::string& name) { return invoke(audio_script_load, text(name)); }
  i32 tracks() const { return m.i32(kMusicTrackCount); }
  std::string field(i32 k, auto f) const { return crt::read_text(m, decltype(f)::at(music_track(k))); }
  std::string track_name(i32 k) const { return field(k, T::name); }
  std::string track_file(i32 k) const { return field(k, T::file); }
  void set_state(i32 s, i32 f) { invoke(audio_script_set_state, s, f); }
  void update() { invoke(audio_script_update); }
  std::vector<std::string> plays() const {
    std::vector<std::string> out;
    for (const OutputCall& c : output_calls)
      if (c.name.rfind("play_track ", 0) == 0) out.push_back(c.name.substr(11));
    return out;
  }
};

TEST_F(MusicPlayer, ScriptLinesDefineTracksWithThePathPrefix) {
  files["level1.mus"] =
      "path music\n"
      "explore explore_a.mp3\n"
      "combat.mp3\n"
      "path other/\n"
      "danger \"d.mp3\" extra words\n"
      "!combat volume 0.5\n"
      "!combat lead 2.5\n"
      "!combat repeat\n"
      "!EXPLORE forget\n"
      "!danger lead 3\n"
      "!danger cut\n"
      "odd.mp3\n";
  files["music/explore_a.mp3"] = "aaaa";
  ASSERT_EQ(load("level1"), 1);
  ASSERT_EQ(tracks(), 4);
  EXPECT_EQ(track_name(0), "explore");
  EXPECT_EQ(track_file(0), "music/explore_a.mp3");
  EXPECT_EQ(get(m, music_track(0), T::state), 1);
  EXPECT_EQ(get(m, music_track(0), T::flags), 2);
  EXPECT_EQ(track_name(1), "combat");
  EXPECT_EQ(track_file(1), "music/combat.mp3");
  EXPECT_EQ(get(m, music_track(1), T::volume), 0.5f);
  EXPECT_EQ(get(m, music_track(1), T::lead_time), 2.5f);
  EXPECT_EQ(get(m, music_track(1), T::flags), 1);
  EXPECT_EQ(track_file(2), "other/d.mp3");
  EXPECT_EQ(get(m, music_track(2), T::flags), 6);
  EXPECT_EQ(get(m, music_track(2), T::lead_time), 0.0f);
  EXPECT_EQ(track_name(3), "odd");
  EXPECT_EQ(get(m, music_track(3), T::state), -1);
  EXPECT_EQ(get(m, music_track(3), T::volume), 1.0f);
  EXPECT_EQ(get(m, music_track(3), T::lead_time), 1.0f);
  // A script loaded with no state active starts state 1 falling back to 1.
  EXPECT_EQ(m.i32(kMusicActiveState), 1);
  EXPECT_EQ(m.i32(kMusicFallbackState), 1);
  EXPECT_EQ(m.i32(kMusicCurrentTrack), -1);
  EXPECT_EQ(calls_of("stop_stream").size(), 2u);
  EXPECT_TRUE(printed_format(0x4ec74c));
  for (const auto& [block, tag] : block_tags) EXPECT_NE(tag, -1) << "the script text was not released";
}

TEST_F(MusicPlayer, BadLinesAreReportedAndSkipped) {
  files["bad.mus"] =
      "!early volume 2\n"
      "early early.mp3\n"
      "!early sparkle\n"
      "path\n"
      "!early\n"
      "!early volume\n"
      "ab\n"
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
      "seventeen eighteen\n" +
      std::string(70, 'x') + " t.mp3\n";
  ASSERT_EQ(load("bad.mus"), 1);
  EXPECT_EQ(texts_with_format(0x4ec6c4), (std::vector<std::string>{"unknown track early bad.mus\n"}));
  EXPECT_EQ(texts_with_format(0x4ec660), (std::vector<std::string>{"unknown property sparkle early bad.mus\n"}));
  EXPECT_EQ(texts_with_format(0x4ec70c).size(), 1u);
  ASSERT_EQ(tracks(), 3);
  EXPECT_EQ(get(m, music_track(0), T::volume), 1.0f);
  EXPECT_EQ(track_name(1), "one");
  EXPECT_EQ(track_file(1), "two");
  // Names and files are cut to their fields.
  EXPECT_EQ(track_name(2), std::string(31, 'x'));
}

TEST_F(MusicPlayer, TheSeventeenthTrackIsIgnored) {
  std::string script;
  for (int i = 0; i < 17; ++i) script += "t" + std::to_string(i) + " f" + std::to_string(i) + ".mp3\n";
  files["many.mus"] = script;
  ASSERT_EQ(load("many.mus"), 1);
  EXPECT_EQ(tracks(), 16);
  EXPECT_EQ(texts_with_format(0x4ec620), (std::vector<std::string>{"too many many.mus t16\n"}));
}

TEST_F(MusicPlayer, AMissingScriptChangesNothingAndAnEmptyOneStopsTheMusic) {
  files["a.mus"] = "explore e.mp3\n";
  files["e.mp3"] = "eeee";
  ASSERT_EQ(load("a.mus"), 1);
  invoke(audio_script_bind_sounds);
  const Ptr sound = get(m, music_track(0), T::sound);
  ASSERT_NE(sound, 0u);
  EXPECT_EQ(crt::read_text(m, SoundRecord::name.at(sound)), "e.mp3");
  output_calls.clear();

  EXPECT_EQ(load("gone.mus"), 0);
  EXPECT_EQ(tracks(), 1);
  EXPECT_TRUE(output_calls.empty());
  EXPECT_EQ(texts_with_format(0x4e0e44), (std::vector<std::string>{"no script gone.mus\n"}));

  files["empty.mus"] = "\n\n";
  EXPECT_EQ(load("empty.mus"), 0);
  EXPECT_EQ(tracks(), 0);
  // The old track's stream sound was freed with the table.
  EXPECT_EQ(crt::read_text(m, SoundRecord::name.at(sound)), "");
  EXPECT_EQ(calls_of("stop_stream").size(), 2u);
  EXPECT_EQ(texts_with_format(0x4ec5e0), (std::vector<std::string>{"no tracks empty.mus\n"}));
}

TEST_F(MusicPlayer, StateNamesAndTrackLookups) {
  EXPECT_EQ(text_at(invoke(audio_state_name, 2)), "combat");
  EXPECT_EQ(invoke(audio_state_name, 16), 0x500a98u);
  EXPECT_EQ(invoke(audio_state_name, -1), 0x500a98u);
  files["s.mus"] = "explore a.mp3\ncombat b.mp3\nexplore c.mp3\n";
  ASSERT_EQ(load("s.mus"), 1);
  EXPECT_EQ(invoke(audio_script_find_track, text("EXPLORE")), 0);
  EXPECT_EQ(invoke(audio_script_find_track, text("combat")), 1);
  EXPECT_EQ(invoke(audio_script_has_track, text("danger")), 0);
  EXPECT_EQ(invoke(audio_script_has_track, text("combat")), 1);
}

TEST_F(MusicPlayer, RequestsChangeStateOnceAndAReturnFromStateTwoMayFallBack) {
  files["r.mus"] = "explore a.mp3\ncombat b.mp3\ndanger c.mp3\n!danger cut\n";
  ASSERT_EQ(load("r.mus"), 1);
  set_state(3, 1);
  printed.clear();
  set_state(3, 1);
  EXPECT_TRUE(printed.empty());
  set_state(3, 2);  // another fallback is a new request
  EXPECT_EQ(texts_with_format(0x4ec7f8), (std::vector<std::string>{"state danger explore danger combat\n"}));

  set_state(2, 1);
  set_state(3, 2);  // back from state 2 to the pair before: the cut track falls back
  EXPECT_EQ(m.i32(kMusicActiveState), 2);
  EXPECT_EQ(texts_with_format(0x4ec7b0), (std::vector<std::string>{"return danger combat\n"}));

  // Without the cut flag the state itself stays.
  set(m, music_track(2), T::flags, 0);
  set_state(2, 1);
  set_state(3, 2);
  EXPECT_EQ(m.i32(kMusicActiveState), 3);
}

TEST_F(MusicPlayer, TheUpdatePlaysTheActiveStatesTrackAndSilencesStateZero) {
  files["u.mus"] = "explore a.mp3\ncombat b.mp3\n";
  invoke(audio_script_start, text("u.mus"));
  EXPECT_EQ(m.i32(kMusicRequested), 1);
  EXPECT_EQ(m.i32(kMusicBound), 1);
  output_calls.clear();

  update();
  EXPECT_EQ(plays(), (std::vector<std::string>{"explore"}));
  EXPECT_EQ(call_names().front(), "check_end");
  // The output made the track current: nothing new to play.
  m.set_i32(kMusicCurrentTrack, 0);
  output_calls.clear();
  update();
  EXPECT_TRUE(plays().empty());
  // A state without a track leaves the music as it is.
  set_state(5, 1);
  update();
  EXPECT_TRUE(plays().empty());
  set_state(2, 1);
  update();
  EXPECT_EQ(plays(), (std::vector<std::string>{"combat"}));

  // State 0 stops the streams while one plays the current track.
  set_state(0, 0);
  output_calls.clear();
  music_stream = 1;
  update();
  EXPECT_EQ(calls_of("stop_stream").size(), 2u);
  EXPECT_EQ(m.i32(kMusicCurrentTrack), -1);
  // The end of a track moves to the fallback.
  set_state(2, 1);
  invoke(audio_script_enter_fallback);
  EXPECT_EQ(m.i32(kMusicActiveState), 1);
  EXPECT_EQ(texts_with_format(0x4ec77c), (std::vector<std::string>{"fallback combat explore\n"}));
}

TEST_F(MusicPlayer, StartingAScriptByNameOrStoppingIt) {
  files["a.mus"] = "explore a.mp3\n";
  invoke(audio_script_start, text("a.mus"));
  ASSERT_EQ(tracks(), 1);
  // The same name again, whatever its case, does nothing.
  output_calls.clear();
  files["a.mus"] = "combat x.mp3\n";
  invoke(audio_script_start, text("A.MUS"));
  EXPECT_EQ(track_name(0), "explore");
  EXPECT_TRUE(output_calls.empty());

  for (const char* silence : {"none", ""}) {
    invoke(audio_script_start, text("a.mus"));
    music_stream = 0;
    output_calls.clear();
    invoke(audio_script_start, text(silence));
    EXPECT_EQ(m.i32(kMusicRequested), 0) << silence;
    EXPECT_EQ(calls_of("stop_stream").size(), 2u) << silence;
    output_calls.clear();
    update();
    EXPECT_TRUE(output_calls.empty()) << silence;
  }

  invoke(audio_script_stop);
  EXPECT_EQ(m.u8(kMusicScriptName), 0);
  EXPECT_EQ(m.i32(kMusicBound), 0);
  EXPECT_EQ(m.i32(kMusicActiveState), 0);
  // An unbound script is loaded again by the next update.
  invoke(audio_script_start, text("a.mus"));
  m.set_i32(kMusicBound, 0);
  output_calls.clear();
  update();
  EXPECT_EQ(m.i32(kMusicBound), 1);
  m.set_i32(kAudioStarted, 0);
  invoke(audio_script_start, text("b.mus"));
  EXPECT_EQ(text_at(kMusicScriptName), "a.mus");
}

TEST_F(MusicPlayer, FadesMoveTheLevelOverTheirDurationAndSettleOnTheTarget) {
  files["f.mus"] = "explore a.mp3\n";
  invoke(audio_script_start, text("f.mus"));
  struct Step {
    i32 now;
    float level;
  };
  struct Case {
    const char* what;
    float from, target, seconds;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"falling from a half", 0.5f, 0.0f, 2.0f, {{1000, 0.25f}, {1500, 0.125f}, {2500, 0.0f}}},
      {"rising", 0.25f, 1.0f, 1.0f, {{500, 0.625f}, {1000, 1.0f}}},
      {"no duration", 0.75f, 0.25f, 0.0f, {{0, 0.25f}}},
  };
  for (const Case& c : cases) {
    m.set_f32(kMusicLevel, c.from);
    m.set_i32(kClientTime, 10000);
    invoke(audio_script_set_fade, c.target, c.seconds);
    EXPECT_EQ(m.f32(kMusicLevelStart), c.from) << c.what;
    for (const Step& s : c.steps) {
      m.set_i32(kClientTime, 10000 + s.now);
      m.set_i32(kMusicLevelChanged, 0);
      output_calls.clear();
      update();
      EXPECT_FLOAT_EQ(m.f32(kMusicLevel), s.level) << c.what << " at " << s.now;
      EXPECT_EQ(m.i32(kMusicLevelChanged), 1) << c.what;
      ASSERT_FALSE(calls_of("apply_level").empty());
      EXPECT_EQ(calls_of("apply_level").back().f(0), m.f32(kMusicLevel));
    }
    // Settled: the level is only applied.
    m.set_i32(kMusicLevelChanged, 0);
    update();
    EXPECT_EQ(m.i32(kMusicLevelChanged), 0) << c.what;
  }
  // The same fade again does not restart it.
  m.set_i32(kMusicFadeStart, 1);
  invoke(audio_script_set_fade, 0.25f, 0.0f);
  EXPECT_EQ(m.i32(kMusicFadeStart), 1);
}

}  // namespace
}  // namespace engine::testing
