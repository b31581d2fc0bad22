// Starting and stopping the output: the library binding, providers and
// samples, the own-mixer mode, and the room effects.
#include "sound_fixture.h"

#include "shared/crt/strings.h"

namespace engine::testing {
namespace {

using namespace engine::sound;

class OutputStartupTest : public SoundTest {
 protected:
  OutputStartupTest() {
    for (u32 k = 0; k < 62; ++k) plant_text(kMilesSlots[k].name, "_AIL_" + std::to_string(k));
    plant_text(0x4f2f30, "mss32.dll");
    plant_text(0x4f2f24, "mss.dll");
    plant_text(0x4e5758, "fs_basepath");
    plant_text(kProviderVariableName, "s_provider");
    plant_text(kProviderDefault, "auto");
    plant_text(kEnhancedVariableName, "s_enhanced");
    plant_text(0x4f2080, "s_statistics");
    plant_text(0x4f2064, "s_count");
    plant_text(0x4f2054, "s_trace");
    plant_text(0x4e2b10, "s_speakers");
    plant_text(0x4ec0a4, "s_enable");
    plant_text(kFallbackAlias, "fast");
    plant_text(0x4f2448, "Miles");
    plant_text(0x4f2420, "d3dh");
    plant_text(0x4f2408, "DirectSound3D Hardware");
    plant_text(0x4f24cc, "Driver: ");
    plant_text(0x4f24c0, "Bad");
    for (const Address name : {0x4f1f04u, 0x4f1efcu, 0x4f1eecu, 0x4f1ee0u})
      plant_text(name, "cmd" + std::to_string(name));
    variable("s_provider", "d3dh", kProviderVariable);
    variable("s_enable", "1");
    on("LoadLibraryA", [this](Machine& mm, const std::vector<u32>& a) {
      loaded.push_back(crt::read_text(mm, a[0]));
      return library_loads ? 0x10000000u : 0u;
    });
    on("GetProcAddress", [](Machine& mm, const std::vector<u32>& a) {
      for (u32 k = 0; k < 62; ++k)
        if (kMilesSlots[k].name == a[1]) return miles_fake(k);
      (void)mm;
      return 0u;
    });
    providers = {{"DirectSound3D Hardware Support", 20}, {"Miles Fast 2D Positional Audio", 32}};
  }
  std::vector<std::string> loaded;
  bool library_loads = true;
};

TEST_F(OutputStartupTest, AProviderWithTooFewSamplesSharesTheChannelsWithASecond) {
  ASSERT_EQ(invoke(audio_output_startup), 1);
  EXPECT_EQ(get(m, kProviderA, Audio3DProvider::handle), 0x7f000002u);
  EXPECT_EQ(get(m, kProviderA, Audio3DProvider::kind), 3);
  EXPECT_EQ(get(m, kProviderB, Audio3DProvider::handle), 0x7f000003u);
  EXPECT_EQ(get(m, kProviderB, Audio3DProvider::kind), 1);
  const auto allocations = miles_of("allocate_3D_sample_handle");
  ASSERT_EQ(allocations.size(), 32u);
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(allocations[i].arg(0), i < 20 ? 0x7f000002u : 0x7f000003u) << i;
  EXPECT_EQ(miles_of("open_3D_listener").size(), 2u);
  EXPECT_EQ(miles_of("allocate_sample_handle").size(), 7u);  // test sample, 2 music slots, 4 2D channels
  EXPECT_EQ(registered_commands.size(), 4u);
  EXPECT_EQ(m.u32(kDriver), 0x7f000010u);
  EXPECT_EQ(m.u32(audio::kBackendTable + 4), 0x45bf00u);
  EXPECT_NE(std::find(routine_calls.begin(), routine_calls.end(), "audio_definitions_load"), routine_calls.end());
  EXPECT_EQ(m.u16(kWaveFormat + 0xc), 4u);
  EXPECT_EQ(m.u32(kWaveFormat + 4), 22050u);

  invoke(audio_output_shutdown);
  EXPECT_EQ(miles_of("release_3D_sample_handle").size(), 32u);
  EXPECT_EQ(miles_of("close_3D_provider").size(), 2u);
  EXPECT_EQ(unregistered_commands.size(), 4u);
  EXPECT_EQ(get(m, kProviderA, Audio3DProvider::handle), 0u);
  EXPECT_EQ(m.u32(kMilesModule), 0u);
  EXPECT_EQ(calls_of("FreeLibrary").size(), 1u);
  EXPECT_EQ(m.i32(audio::kMusicCurrentTrack), -1);
}

TEST_F(OutputStartupTest, AProviderWithEnoughSamplesTakesEveryChannel) {
  providers = {{"DirectSound3D Hardware Support", 32}};
  ASSERT_EQ(invoke(audio_output_startup), 1);
  EXPECT_EQ(get(m, kProviderB, Audio3DProvider::handle), 0u);
  EXPECT_EQ(miles_of("open_3D_listener").size(), 1u);
}

TEST_F(OutputStartupTest, FailuresAreReportedAndLeaveSoundOff) {
  library_loads = false;
  EXPECT_EQ(invoke(audio_output_startup), 0);
  EXPECT_EQ(loaded, (std::vector<std::string>{"mss32.dll", "mss.dll"}));
  EXPECT_EQ(prints_of_format(0x4f208c), 1u);
  library_loads = true;
  providers = {};
  EXPECT_EQ(invoke(audio_output_startup), 0);
  EXPECT_EQ(prints_of_format(0x4f2008), 1u);
  EXPECT_EQ(variable_text("s_provider"), "fast") << "the fallback alias is written back";
}

TEST_F(OutputStartupTest, TheLibraryPathJoinsTheBaseFolderOnlyWhenItFits) {
  for (const u32 length : {119u, 120u}) {
    loaded.clear();
    m.set_u32(kMilesModule, 0);
    variable("fs_basepath", std::string(length, 'd'));
    plant_text(0x4f2f30, "mss32.dl");
    invoke(audio_output_load_miles);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].size(), length == 119 ? 127u : 8u);
  }
  import_calls.clear();
  EXPECT_EQ(invoke(audio_output_load_miles), 1);
  EXPECT_TRUE(import_calls.empty()) << "a loaded library is not fetched again";
}

TEST_F(OutputStartupTest, TheOwnMixerModeNeverTouchesMiles) {
  plant_u32(audio::kMilesMode, 0);
  EXPECT_EQ(invoke(audio_output_startup), 0);  // no DirectSound in this process
  EXPECT_TRUE(miles_calls.empty());
  EXPECT_TRUE(registered_commands.empty());
  EXPECT_EQ(m.u32(audio::kBackendTable), 0u);
  EXPECT_EQ(m.u32(audio::kBackendTable + 0x1c), 0x4392c0u);
}

TEST_F(OutputStartupTest, ARestartIsNeededWhenTheEnableVariableDiffersFromTheStartedWord) {
  struct Case {
    const char* enable;
    u32 started;
    i32 needed;
  };
  const Case cases[] = {{"1", 0, 1}, {"0", 1, 1}, {"1", 1, 0}, {"0", 0, 0}};
  for (const Case& c : cases) {
    variable("s_enable", c.enable);
    m.set_u32(audio::kAudioEnableState, c.started);
    EXPECT_EQ(invoke(audio_output_restart_needed), c.needed) << c.enable << " " << c.started;
  }
}

class RoomTest : public SoundTest {
 protected:
  RoomTest() {
    start_layer();
    for (u32 r = 0; r < 26; ++r) plant_f32(0x4f1dac + 4 * r, 0.5f + float(r));
  }
};

TEST_F(RoomTest, TheLevelReachesAChannelTheWayTheProviderKindTakesIt) {
  struct Case {
    i32 kind;
    u32 enhanced;
    const char* call;
    float value;  // effects level, or the preference cell's value
  };
  const Case cases[] = {
      {0, 1, "set_3D_sample_effects_level", 0.8f}, {0, 0, "set_3D_sample_effects_level", 0.0f},
      {3, 1, "set_3D_sample_effects_level", -1.0f}, {3, 0, "set_3D_sample_effects_level", -1.0f},
      {1, 1, "set_3D_sample_preference", 0.8f * 2.5f}, {2, 0, "set_3D_sample_preference", 0.0f},
      {5, 1, nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    clear_calls();
    set(m, kProviderA, Audio3DProvider::kind, c.kind);
    set(m, kProviderA, Audio3DProvider::room_effects, 1u);
    m.set_u32(kEnhanced3D, c.enhanced);
    invoke(audio_output_set_channel_effects, 3, 2, 0.8f);
    if (c.call == nullptr) {
      EXPECT_TRUE(miles_calls.empty());
      continue;
    }
    ASSERT_EQ(miles_calls.size(), 1u);
    EXPECT_EQ(miles_calls[0].name, c.call);
    EXPECT_EQ(miles_calls[0].arg(0), 0x103u);
    const float value = c.kind == 1 || c.kind == 2 ? m.f32(miles_calls[0].arg(2)) : miles_calls[0].f(1);
    EXPECT_FLOAT_EQ(value, c.value);
  }
}

TEST_F(RoomTest, OutOfRangeChannelsAndRoomsAreIgnored) {
  set(m, kProviderA, Audio3DProvider::sample_count, 20);
  invoke(audio_output_set_channel_effects, 20, 2, 0.8f);
  invoke(audio_output_set_channel_effects, 3, 26, 0.8f);
  invoke(audio_output_set_channel_effects, 3, -1, 0.8f);
  EXPECT_TRUE(miles_calls.empty());
  invoke(audio_output_set_channel_effects, 3, 25, 0.8f);
  EXPECT_EQ(miles_calls.size(), 1u);
}

TEST_F(RoomTest, TheRoomIsKeptAlwaysAndReachesTheProviderOnlyWithEffectsOn) {
  set(m, kProviderA, Audio3DProvider::room_effects, 1u);
  m.set_u32(kEnhanced3D, 0);
  invoke(audio_output_set_room, 7, 0.25f);
  EXPECT_EQ(m.i32(kRoomType), 7);
  EXPECT_FLOAT_EQ(m.f32(kEffectsLevel), 0.25f);
  EXPECT_TRUE(miles_calls.empty());
  EXPECT_EQ(m.u32(kRoomChanged), 0u);

  m.set_u32(kEnhanced3D, 1);
  set(m, kProviderA, Audio3DProvider::kind, 3);
  miles_behaviour["3D_provider_attribute"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_f32(a[2], 0.6f);
    return 0u;
  };
  invoke(audio_output_set_room, 7, 0.5f);
  EXPECT_EQ(m.u32(kRoomChanged), 1u);
  EXPECT_EQ(miles_names(), (std::vector<std::string>{"set_3D_room_type", "3D_provider_attribute",
                                                     "set_3D_provider_preference"}));
  EXPECT_FLOAT_EQ(m.f32(miles_of("set_3D_provider_preference")[0].arg(2)), 0.3f);
}

TEST_F(RoomTest, StoppingAnEntityChannelStopsOnlyTheFirstRecordThatCarriesIt) {
  set(m, channel3d(2), AudioChannel3D::entity, 5);
  set(m, channel3d(2), AudioChannel3D::channel, 1);
  set(m, channel3d(6), AudioChannel3D::entity, 5);
  set(m, channel3d(6), AudioChannel3D::channel, 1);
  set(m, channel3d(6), AudioChannel3D::state, 2);
  set(m, channel2d(0), AudioChannel2D::entity, 5);
  set(m, channel2d(0), AudioChannel2D::channel, 1);
  invoke(audio_output_stop_entity_channel, 5, 1);
  EXPECT_EQ(miles_names(), std::vector<std::string>{"end_3D_sample"});
  EXPECT_EQ(miles_calls[0].arg(0), 0x102u);
  EXPECT_EQ(get(m, channel3d(6), AudioChannel3D::state), 2);

  clear_calls();
  invoke(audio_output_stop_all, 0);
  EXPECT_TRUE(routine_calls.empty()) << "the music plays on";
  invoke(audio_output_stop_all, 1);
  EXPECT_EQ(routine_calls, std::vector<std::string>{"music stop and reset"});
  EXPECT_EQ(miles_of("stop_3D_sample").size(), 64u);
  EXPECT_EQ(miles_of("stop_sample").size(), 8u);
}

}  // namespace
}  // namespace engine::testing
