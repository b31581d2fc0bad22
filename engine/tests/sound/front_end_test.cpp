// The sound front end against a recording output: start-up and shutdown,
// registration cycles, loads, and the play calls passed on through the
// backend table.
#include <functional>

#include "shared/crt/strings.h"
#include "sound_system_fixture.h"

namespace engine::testing {
namespace {

using namespace engine::audio;

class FrontEnd : public SoundSystemTest {
 protected:
  Ptr name(const std::string& s) { return text(s); }
  i32 load(const std::string& s) { return invoke(audio_load_sound, name(s)); }
  i32 error_code(auto&& body) {
    try {
      body();
    } catch (const EngineError& e) {
      m.esp = esp_at_start;
      return e.code;
    }
    return -1;
  }
  u32 esp_at_start = 0;
  void SetUp() override { esp_at_start = m.esp; }
};

TEST_F(FrontEnd, StartUpDeclaresVariablesRegistersCommandsAndTheDefaultSound) {
  install_recording_backend();
  m.set_i32(kSoundCount, 5);
  invoke(audio_startup, 1);

  std::vector<std::string> names;
  for (const DeclaredVariable& v : variables) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"s_volume", "s_streamvolume", "s_separation", "s_khz", "s_8bit",
                                             "s_mixahead", "s_offset", "s_debug", "s_test", "s_enable"}));
  EXPECT_EQ(variables[3].flags, 0x1001u);
  EXPECT_EQ(m.u32(kCvarMixDebug), variables[7].record);
  EXPECT_EQ(registered, (std::vector<std::string>{"play", "soundlist", "soundinfo", "voices"}));
  EXPECT_EQ(m.i32(kAudioStarted), 1);
  EXPECT_EQ(m.i32(kAudioEnableState), 1);
  // A full start forgets the old table and stops every sound (keeping the music).
  EXPECT_EQ(sound_count(), 1);
  EXPECT_EQ(sound_name(0), "default.wav");
  EXPECT_EQ(get(m, sound_record(0), SoundRecord::sequence), -1);
  ASSERT_EQ(calls_of("stop_all").size(), 1u);
  EXPECT_EQ(calls_of("stop_all")[0].value(0), 1);
  const auto texts = printed_texts();
  EXPECT_EQ(texts.front(), "sound start\n");
  EXPECT_EQ(texts.back(), "sound end\n");
}

TEST_F(FrontEnd, StartUpStopsShortWhenDisabledOrWhenTheOutputFails) {
  plant_text(0x4dfaf8, "0");
  m.set_i32(kAudioStarted, 1);
  invoke(audio_startup, 1);
  EXPECT_EQ(m.i32(kAudioStarted), 0);
  EXPECT_TRUE(registered.empty());
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"sound start\n", "sound disabled\n", "sound end\n"}));
  EXPECT_TRUE(calls_of("output_start").empty());

  plant_text(0x4dfaf8, "1");
  output_starts = 0;
  printed.clear();
  invoke(audio_startup, 1);
  EXPECT_EQ(m.i32(kAudioStarted), 0);
  EXPECT_EQ(m.i32(kAudioEnableState), 0);
  EXPECT_EQ(registered.size(), 4u);
  EXPECT_EQ(printed_texts().back(), "sound end\n");
}

TEST_F(FrontEnd, ShutdownFreesOnlyWhenAskedAndOnlyWhileStarted) {
  start_with_recording_backend();
  put_sound(1, "a.wav", 10, 1);
  put_sound(2, "b.wav", 10, 1);
  invoke(audio_shutdown, 0);
  EXPECT_EQ(calls_of("output_stop").size(), 1u);
  EXPECT_EQ(unregistered, (std::vector<std::string>{"play", "old1", "old2", "soundlist", "soundinfo"}));
  EXPECT_EQ(sound_count(), 3);
  EXPECT_EQ(sound_name(2), "b.wav");

  // Stopped: nothing is freed whatever the argument.
  invoke(audio_shutdown, 1);
  EXPECT_EQ(sound_count(), 3);
  EXPECT_EQ(calls_of("output_stop").size(), 1u);

  m.set_i32(kAudioStarted, 1);
  const std::size_t blocks = live_blocks.size();
  invoke(audio_shutdown, 1);
  EXPECT_EQ(sound_count(), 0);
  EXPECT_EQ(live_blocks.size(), blocks - 2);
  EXPECT_EQ(sound_name(1), "");
  EXPECT_TRUE(bad_releases.empty());
}

TEST_F(FrontEnd, FindOrAddRefusesBadNamesAndReusesTheLowestFreeSlot) {
  start_with_recording_backend();
  EXPECT_EQ(invoke(audio_find_or_add_sound, Ptr(0), 1), 0u);
  EXPECT_EQ(invoke(audio_find_or_add_sound, name(""), 1), 0u);
  EXPECT_EQ(invoke(audio_find_or_add_sound, name(std::string(64, 'x')), 1), 0u);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"null name\n", "empty name\n",
                                                      "long name " + std::string(64, 'x') + "\n"}));
  EXPECT_EQ(invoke(audio_find_or_add_sound, name(std::string(63, 'x')), 1), sound_record(1));

  EXPECT_EQ(invoke(audio_find_or_add_sound, name("b"), 4), sound_record(2));
  EXPECT_EQ(invoke(audio_find_or_add_sound, name("c"), 4), sound_record(3));
  // Matching is exact, letter case included.
  EXPECT_EQ(invoke(audio_find_or_add_sound, name("B"), 4), sound_record(4));
  EXPECT_EQ(invoke(audio_find_or_add_sound, name("b"), 7), sound_record(2));
  EXPECT_EQ(get(m, sound_record(2), SoundRecord::sequence), 7);
  // The default sound keeps -1 when met again.
  EXPECT_EQ(invoke(audio_find_or_add_sound, name("default.wav"), 9), sound_record(0));
  EXPECT_EQ(get(m, sound_record(0), SoundRecord::sequence), -1);

  std::memset(m.ptr(sound_record(2)), 0, SoundRecord::size);
  EXPECT_EQ(invoke(audio_find_or_add_sound, name("d"), 4), sound_record(2));
  EXPECT_EQ(sound_count(), 5);
}

TEST_F(FrontEnd, TheTableHoldsSevenHundredSoundsAndTheNextIsFatal) {
  start_with_recording_backend();
  for (i32 i = 1; i < kMostSounds; ++i) invoke(audio_find_or_add_sound, name("s" + std::to_string(i)), 1);
  EXPECT_EQ(sound_count(), 700);
  EXPECT_EQ(error_code([&] { invoke(audio_find_or_add_sound, name("one more"), 1); }), kErrorFatal);
}

TEST_F(FrontEnd, RegistrationCyclesFreeWhatTheCycleDidNotMeet) {
  start_with_recording_backend();
  put_sound(1, "kept.wav", 4, 1, 0);     // registered before any cycle
  put_sound(2, "met.wav", 4, 1, 0);
  put_sound(3, "forgotten.wav", 4, 1, 5);
  put_sound(4, "forever.wav", 4, 1, -1);
  invoke(audio_registration_open);
  EXPECT_EQ(m.i32(kRegistrationActive), 1);
  const i32 cycle = m.i32(kRegistrationSequence);
  EXPECT_EQ(get(m, sound_record(0), SoundRecord::sequence), cycle);
  EXPECT_EQ(load("met.wav"), 2);
  EXPECT_EQ(get(m, sound_record(2), SoundRecord::sequence), cycle);
  invoke(audio_registration_close);
  EXPECT_EQ(m.i32(kRegistrationActive), 0);
  EXPECT_EQ(sound_name(0), "default.wav");
  EXPECT_EQ(sound_name(1), "kept.wav");
  EXPECT_EQ(sound_name(2), "met.wav");
  EXPECT_EQ(sound_name(3), "");
  EXPECT_EQ(sound_name(4), "");
  EXPECT_EQ(sound_count(), 5);  // the count does not shrink
  EXPECT_TRUE(bad_releases.empty());
}

TEST_F(FrontEnd, LoadingASoundSetsItsDefinitionAndRemembersAFailure) {
  start_with_recording_backend();
  m.set_i32(kMilesMode, 1);
  files["door.wav"] = wave(1, 22050, 16, std::string(40, '\1'));
  m.set_i32(kSoundDefinitionCount, 3);
  crt::write_text(m, sound_definition(1), "other.wav", true);
  crt::write_text(m, sound_definition(2), "DOOR.WAV", true);

  EXPECT_EQ(load("door.wav"), 1);
  EXPECT_EQ(get(m, sound_record(1), SoundRecord::definition), 2);
  EXPECT_EQ(get(m, sound_record(1), SoundRecord::sample_count), 20);
  EXPECT_EQ(textdefs, (std::vector<std::string>{"door.wav"}));
  // Loaded already: the same index without a second load.
  EXPECT_EQ(load("door.wav"), 1);
  EXPECT_EQ(textdefs.size(), 1u);
  // Names differing in case are different sounds that find the same definition.
  files["Door.wav"] = files["door.wav"];
  EXPECT_EQ(load("Door.wav"), 2);
  EXPECT_EQ(get(m, sound_record(2), SoundRecord::definition), 2);

  EXPECT_EQ(load("missing.wav"), 0);
  EXPECT_EQ(get(m, sound_record(3), SoundRecord::load_failed), 1);
  EXPECT_EQ(texts_with_format(0x4ec1e0), (std::vector<std::string>{"no sample missing.wav\n"}));
  // A later load that works gives the index once, then 0 while the flag stays.
  files["missing.wav"] = files["door.wav"];
  EXPECT_EQ(load("missing.wav"), 3);
  EXPECT_EQ(load("missing.wav"), 0);

  EXPECT_EQ(load(std::string(64, 'n')), 0);
  EXPECT_EQ(texts_with_format(0x4ec1fc).size(), 1u);
  m.set_i32(kAudioStarted, 0);
  EXPECT_EQ(load("door.wav"), 0);
}

TEST_F(FrontEnd, StreamsAreRegisteredWholeWithoutTheFailureFlag) {
  start_with_recording_backend();
  m.set_i32(kMilesMode, 1);
  files["music/a.mp3"] = "0123456789";
  EXPECT_EQ(invoke(audio_register_stream, name("music/a.mp3")), 1);
  EXPECT_EQ(get(m, sound_record(1), SoundRecord::sample_count), 10);
  EXPECT_EQ(get(m, sound_record(1), SoundRecord::bytes_per_sample), 1);
  EXPECT_EQ(invoke(audio_register_stream, name("music/b.mp3")), 2);
  EXPECT_EQ(get(m, sound_record(2), SoundRecord::load_failed), 0);
  EXPECT_EQ(texts_with_format(0x4ec21c), (std::vector<std::string>{"no stream music/b.mp3\n"}));
}

TEST_F(FrontEnd, PlayCallsReachTheirSlotsWithTheirArgumentsUnchanged) {
  start_with_recording_backend();
  put_sound(1, "a.wav", 4, 1);
  const Ptr origin = floats({1, 2, 3}), axis = scratch(36), vector = floats({4, 5, 6});
  invoke(audio_play, origin, 7, 3, 1, 0.5f, 2.0f);
  invoke(audio_add_loop, origin, vector, 1, 11u, 12u);
  invoke(audio_frame_update, 4, origin, axis);
  invoke(audio_forward_backend_0c);
  invoke(audio_forward_backend_10, 0);
  invoke(audio_forward_backend_18);
  invoke(audio_forward_backend_1c, 5, 6);
  invoke(audio_forward_backend_00, 2, 0.25f);

  EXPECT_EQ(call_names(), (std::vector<std::string>{"start", "add_loop", "listener", "clear_loops", "stop_all",
                                                    "frame", "stop_channel", "environment"}));
  const OutputCall& play = output_calls[0];
  EXPECT_EQ(play.args, (std::vector<u32>{origin, 7, 3, 1, f32_bits(0.5f), f32_bits(2.0f)}));
  EXPECT_EQ(output_calls[1].args, (std::vector<u32>{origin, vector, 1, 11, 12}));
  EXPECT_EQ(output_calls[2].args, (std::vector<u32>{4, origin, axis}));
  EXPECT_EQ(output_calls[6].args, (std::vector<u32>{5, 6}));
  EXPECT_EQ(output_calls[7].args, (std::vector<u32>{2, f32_bits(0.25f)}));
}

TEST_F(FrontEnd, PlayCallsDoNothingWhenStoppedOrWithoutASlot) {
  start_with_recording_backend();
  put_sound(1, "a.wav", 4, 1);
  const Ptr origin = floats({0, 0, 0});
  // Index 0 is no sound: nothing and no error.
  invoke(audio_play, origin, 1, 1, 0, 1.0f, 1.0f);
  for (u32 k = 0; k < 8; ++k) m.set_u32(kBackendTable + 4 * k, 0);
  invoke(audio_play, origin, 1, 1, 1, 1.0f, 1.0f);
  invoke(audio_forward_backend_0c);
  invoke(audio_forward_backend_18);
  invoke(audio_forward_backend_10, 1);
  install_recording_backend();
  m.set_i32(kAudioStarted, 0);
  invoke(audio_play, origin, 1, 1, 1, 1.0f, 1.0f);
  invoke(audio_add_loop, origin, origin, 1, 0u, 0u);
  invoke(audio_frame_update, 1, origin, origin);
  invoke(audio_forward_backend_0c);
  invoke(audio_forward_backend_18);
  EXPECT_TRUE(output_calls.empty());
}

TEST_F(FrontEnd, BadIndicesAndEntitiesAreErrorsThatDropTheGame) {
  start_with_recording_backend();
  put_sound(1, "a.wav", 4, 1);
  const Ptr origin = floats({0, 0, 0});
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {"play at the count", [&] { invoke(audio_play, origin, 1, 1, 2, 1.0f, 1.0f); }, "bad sound 2\n"},
      {"negative play", [&] { invoke(audio_play, origin, 1, 1, -1, 1.0f, 1.0f); }, "bad sound -1\n"},
      {"loop at the count", [&] { invoke(audio_add_loop, origin, origin, 2, 0u, 0u); }, "bad loop 2\n"},
      {"entity 1024", [&] { invoke(audio_set_entity_origin, 1024, origin, origin, 0); }, "bad entity 1024\n"},
      {"entity -1", [&] { invoke(audio_set_entity_origin, -1, origin, origin, 0); }, "bad entity -1\n"},
  };
  for (const Case& c : cases) {
    std::string raised;
    try {
      c.call();
    } catch (const EngineError& e) {
      EXPECT_EQ(e.code, kErrorDrop) << c.what;
      raised = e.text;
    }
    m.esp = esp_at_start;
    EXPECT_EQ(raised, c.text) << c.what;
  }
  EXPECT_TRUE(output_calls.empty());
}

TEST_F(FrontEnd, EntityOriginsAreStampedWithTheServerTime) {
  start_with_recording_backend();
  m.set_i32(kClientServerTime, 1500);
  invoke(audio_set_entity_origin, 1023, floats({1, 2, 3}), floats({4, 5, 6}), 77);
  const Ptr state = entity_sound_state(1023);
  EXPECT_EQ(get(m, state, EntitySoundState::origin, 2), 3.0f);
  EXPECT_EQ(get(m, state, EntitySoundState::vector, 0), 4.0f);
  EXPECT_EQ(get(m, state, EntitySoundState::update_time), 1500.0f);
  EXPECT_EQ(get(m, state, EntitySoundState::value), 77);
  invoke(audio_set_global_value, f32_bits(0.5f));
  EXPECT_EQ(m.f32(kLoopVolumeScale), 0.5f);
}

TEST_F(FrontEnd, PlayFromChoicesPlaysOnChannelNineOfTheListener) {
  start_with_recording_backend();
  m.set_i32(kMilesMode, 1);
  m.set_i32(kListenerEntity, 12);
  files["click.wav"] = wave(1, 22050, 8, "abcd");
  files["pick2.wav"] = files["click.wav"];
  invoke(audio_play_from_choices, name("click.wav"));
  choices["menu"] = "pick2.wav";
  invoke(audio_play_from_choices, name("menu"));
  invoke(audio_play_from_choices, Ptr(0));
  const auto starts = calls_of("start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].args, (std::vector<u32>{0, 12, 9, 1, f32_bits(-1.0f), f32_bits(-1.0f)}));
  EXPECT_EQ(starts[1].value(3), 2);
  EXPECT_EQ(sound_name(2), "pick2.wav");
}

TEST_F(FrontEnd, ThePlayCommandAddsTheDefaultExtensionToNamesWithoutADot) {
  start_with_recording_backend();
  m.set_i32(kMilesMode, 1);
  files["a.wav"] = wave(1, 22050, 8, "abcd");
  files["b.voc"] = files["a.wav"];
  arguments = {"play", "a", "b.voc"};
  invoke(audio_play_command);
  EXPECT_EQ(sound_name(1), "a.wav");
  EXPECT_EQ(sound_name(2), "b.voc");
  EXPECT_EQ(calls_of("start").size(), 2u);
}

TEST_F(FrontEnd, TheListCommandCountsRegisteredSoundsOnly) {
  start_with_recording_backend();
  put_sound(1, "a.wav", 100, 2, 3);
  put_sound(2, "b.wav", 50, 1, 0);  // never registered in a cycle: not listed
  invoke(audio_list_command);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"0 0 default.wav\n", "16 200 a.wav\n", "total 200\n"}));
}

TEST_F(FrontEnd, TheInfoCommandDescribesTheOutputInUse) {
  start_with_recording_backend();
  set_output(2, 4096, 512, 16, 22050);
  invoke(audio_info_command);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"info\n", "chans 1\n", "samples 4096\n", "bits 16\n",
                                                      "chunk 512\n", "rate 22050\n", "buffer 59000000\n",
                                                      "----\n"}));
  printed.clear();
  m.set_i32(kMilesMode, 1);
  const Ptr provider = m.u32(0x9b403c);
  m.set_u32(provider + kCvarString, text("fast 2D"));
  // The switch's four cases, laid out in the order of their prints.
  plant_i32s(0x45daa0, {0x45da10, 0x45da20, 0x45da30, 0x45da40});
  set_integer(0x9b5d84, 2);
  set_integer(0x9b5d4c, 1);
  set_integer(kCvarOutput8bit, 1);
  invoke(audio_info_command);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"info\n", "provider fast 2D\n", "speakers 2\n",
                                                      "enhanced\n", "lbits 16\n", "lrate 22050\n", "8bit\n",
                                                      "----\n"}));
  printed.clear();
  m.set_i32(kAudioStarted, 0);
  invoke(audio_info_command);
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"info\n", "stopped\n", "----\n"}));
}

GUEST_STDCALL(0x6d100000, fake_sample_status, u32, (u32 sample)) { return sample == 0x102 || sample == 0x105 ? 4 : 2; }

TEST_F(FrontEnd, TheVoiceListNamesPlayingLibraryVoicesAndNeedsTheLibrary) {
  start_with_recording_backend();
  // Without the library's functions there is nothing to ask.
  invoke(audio_voice_list_command);
  EXPECT_TRUE(printed.empty());

  m.dispatch_map.insert(0x6d100000, guest_0x6d100000);
  m.set_u32(0x9b404c, 0x6d100000);
  const Ptr a = put_sound(1, "a.wav", 4, 1);
  for (u32 i = 0; i < 32; ++i) {
    m.set_u32(0x9b54c0 + 68 * i, 0x100 + i);
    m.set_u32(0x9b54c0 + 68 * i + 8, i == 5 ? 0 : a);
  }
  invoke(audio_voice_list_command);
  // Voice 5 plays but holds no sound.
  EXPECT_EQ(printed_texts(), (std::vector<std::string>{"voice 2 a.wav\n"}));
}

}  // namespace
}  // namespace engine::testing
