// Starting and stopping the sound output as a whole: the Miles library with
// its driver, providers, samples and commands, or the own mixer's device.
#include "engine/platform/platform.h"
#include "engine/platform/sound/sound.h"
#include "engine/platform/win32.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kNoLibrary = 0x4f208c;
constexpr Address kNoDriver = 0x4f2034;
constexpr Address kNoProvider = 0x4f2008;
constexpr Address kNoSecondProvider = 0x4f1fb4;
constexpr Address kNo3DSample = 0x4f1f90;
constexpr Address kNoTestSample = 0x4f1f70;
constexpr Address kNoMusicSample = 0x4f1f4c;
constexpr Address kNo2DSample = 0x4f1f24;
constexpr Address kOwnMixerStartedText = 0x4f1f0c;


struct LayerVariable {
  Address pointer, name, default_text;
  u32 flags;
};
constexpr LayerVariable kVariables[] = {
    {kProviderVariable, kProviderVariableName, kProviderDefault, 0x1001},
    {kEnhancedVariable, kEnhancedVariableName, kTextZero, 0x1001},
    {kStatisticsVariable, 0x4f2080, kTextZero, 0},
    {kCountVariable, 0x4f2064, kTextZero, 0},
    {kTraceVariable, 0x4f2054, kTextZero, 0},
    {kSpeakerVariable, 0x4e2b10, kTextZero, 1},
};

struct LayerCommand {
  Address name, handler;
};
constexpr LayerCommand kCommands[] = {
    {0x4f1f04, 0x45b440},
    {0x4f1efc, 0x45b580},
    {0x4f1eec, 0x45e220},
    {0x4f1ee0, 0x45e250},
};

// DirectSound's interface slots.
constexpr u32 kRelease = 2, kSetCooperativeLevel = 6, kBufferStop = 18;
constexpr Address kDsoundStopping = 0x4f1ec4;
constexpr Address kDsoundReleasing = 0x4f1eac;
constexpr Address kDsoundLevel = 0x4f1e8c;
constexpr Address kDsoundBufferStop = 0x4f1e64;
constexpr Address kDsoundOtherRelease = 0x4f1e44;
constexpr Address kDsoundObjectRelease = 0x4f1e2c;
constexpr Address kDsoundFreeLibrary = 0x4f1e14;

Ptr provider_for(const Machine& m, u32 channel) {
  return i32(channel) < get(m, kProviderA, Audio3DProvider::sample_count) ? kProviderA : kProviderB;
}

void clear_output_description(Machine& m) {
  for (u32 k = 0; k < 6; ++k) m.set_u32(audio::kOutputBufferInfo + 4 * k, 0);
}

template <Address Self>
i32 miles_startup(Machine& m) {
  using C = Calls<Self>;
  C::call(m, audio_output_use_miles_table);
  for (const LayerVariable& v : kVariables)
    m.set_u32(v.pointer, call_routine<Ptr>(m, Self, kCvarDeclare, v.name, v.default_text, v.flags));
  m.set_u32(kEnhanced3D, cvar_integer(m, kEnhancedVariable) == 1 ? 1 : 0);
  miles(m, Self, ail::startup);

  const u32 driver = C::call(m, audio_output_open_driver);
  m.set_u32(kDriver, driver);
  if (driver == 0) {
    engine_print(m, Self, kNoDriver);
    return 0;
  }
  m.set_u32(kAppliedMaster, m.u32(m.u32(audio::kCvarSoundVolume) + kCvarFloat));

  const auto describe = [&](Ptr provider) {
    miles(m, Self, ail::provider_attribute_3D, get(m, provider, Audio3DProvider::handle), kSampleCountAttribute,
          Audio3DProvider::sample_count.at(provider));
    miles(m, Self, ail::set_3D_speaker_type, get(m, provider, Audio3DProvider::handle),
          cvar_integer(m, kSpeakerVariable));
  };
  C::call(m, audio_output_select_provider, m.u32(m.u32(kProviderVariable) + kCvarString), kProviderA);
  if (get(m, kProviderA, Audio3DProvider::handle) == 0) {
    engine_print(m, Self, kNoProvider);
    return 0;
  }
  describe(kProviderA);
  set(m, kProviderB, Audio3DProvider::handle, 0u);
  if (get(m, kProviderA, Audio3DProvider::sample_count) < i32(kChannels3D)) {
    C::call(m, audio_output_select_provider, kFallbackAlias, kProviderB);
    if (get(m, kProviderB, Audio3DProvider::handle) == 0) {
      engine_print(m, Self, kNoSecondProvider);
      return 0;
    }
    describe(kProviderB);
  }

  for (u32 i = 0; i < kChannels3D; ++i) {
    const Ptr c = channel3d(i);
    const u32 provider = get(m, provider_for(m, i), Audio3DProvider::handle);
    if (provider != 0) set(m, c, AudioChannel3D::sample, miles(m, Self, ail::allocate_3D_sample_handle, provider));
    if (get(m, c, AudioChannel3D::sample) == 0) engine_print(m, Self, kNo3DSample, i32(i));
  }
  set(m, kProviderA, Audio3DProvider::listener,
      miles(m, Self, ail::open_3D_listener, get(m, kProviderA, Audio3DProvider::handle)));
  if (get(m, kProviderB, Audio3DProvider::handle) != 0)
    set(m, kProviderB, Audio3DProvider::listener,
        miles(m, Self, ail::open_3D_listener, get(m, kProviderB, Audio3DProvider::handle)));

  // Room settings made before a restart are applied again.
  C::call(m, audio_output_set_room, m.i32(kRoomType), m.f32(kEffectsLevel));

  m.set_u32(kTestSample, miles(m, Self, ail::allocate_sample_handle, driver));
  if (m.u32(kTestSample) == 0) engine_print_developer(m, Self, kNoTestSample);
  for (u32 i = 0; i < kMusicSlots; ++i) {
    set(m, music_slot(i), MusicStreamSlot::sample, miles(m, Self, ail::allocate_sample_handle, driver));
    if (get(m, music_slot(i), MusicStreamSlot::sample) == 0) engine_print(m, Self, kNoMusicSample, i32(i));
  }
  for (u32 i = 0; i < kChannels2D; ++i) {
    set(m, channel2d(i), AudioChannel2D::sample, miles(m, Self, ail::allocate_sample_handle, driver));
    set(m, channel2d(i), AudioChannel2D::state, 0);
    if (get(m, channel2d(i), AudioChannel2D::sample) == 0) engine_print(m, Self, kNo2DSample, i32(i));
  }
  for (const LayerCommand& c : kCommands) call_routine<void>(m, Self, kCommandRegister, c.name, c.handler);
  C::call(m, audio_output_loops_begin_frame);
  routines::call_dispatched(m, Self, audio_load_sound_definitions);
  return 1;
}

template <Address Self>
void miles_shutdown(Machine& m) {
  using C = Calls<Self>;
  const u32 test = m.u32(kTestSample);
  if (test != 0) {
    miles(m, Self, ail::end_sample, test);
    miles(m, Self, ail::release_sample_handle, test);
    if (m.u32(kTestBlock) != 0) {
      call_routine<void>(m, Self, routines::kTagmemFree, m.u32(kTestBlock));
      m.set_u32(kTestBlock, 0);
    }
  }
  m.set_i32(audio::kMusicCurrentTrack, -1);
  C::call(m, audio_output_loops_clear_voices);
  for (const LayerCommand& c : kCommands) call_routine<void>(m, Self, core::kCommandUnregister, c.name);
  for (u32 i = 0; i < kChannels3D; ++i) {
    const u32 sample = get(m, channel3d(i), AudioChannel3D::sample);
    if (sample != 0) miles(m, Self, ail::release_3D_sample_handle, sample);
  }
  for (const Ptr provider : {kProviderA, kProviderB}) {
    if (get(m, provider, Audio3DProvider::handle) == 0) continue;
    miles(m, Self, ail::close_3D_listener, get(m, provider, Audio3DProvider::listener));
    set(m, provider, Audio3DProvider::listener, 0u);
    miles(m, Self, ail::close_3D_provider, get(m, provider, Audio3DProvider::handle));
    set(m, provider, Audio3DProvider::handle, 0u);
  }
  miles(m, Self, ail::waveOutClose, m.u32(kDriver));
  m.set_u32(kDriver, 0);
  miles(m, Self, ail::shutdown);
  C::call(m, audio_output_unload_miles);
}

template <Address Self>
void dsound_shutdown(Machine& m) {
  using C = Calls<Self>;
  engine_print_developer(m, Self, kDsoundStopping);
  const Ptr dsound = m.u32(kDsound);
  if (dsound != 0) {
    engine_print_developer(m, Self, kDsoundReleasing);
    engine_print_developer(m, Self, kDsoundLevel);
    C::template call_virtual<Stdcall>(m, dsound, kSetCooperativeLevel, m.u32(platform::kMainWindow), 1u);
    if (const Ptr buffer = m.u32(kDsoundBuffer); buffer != 0) {
      engine_print_developer(m, Self, kDsoundBufferStop);
      C::template call_virtual<Stdcall>(m, buffer, kBufferStop);
      C::template call_virtual<Stdcall>(m, buffer, kRelease);
    }
    if (const Ptr other = m.u32(kDsoundOther); other != 0) {
      engine_print_developer(m, Self, kDsoundOtherRelease);
      C::template call_virtual<Stdcall>(m, other, kRelease);
    }
    engine_print_developer(m, Self, kDsoundObjectRelease);
    m.set_u32(kDsoundBuffer, 0);
    m.set_u32(kDsoundOther, 0);
    m.set_u32(kOutputBuffer, 0);
    C::template call_virtual<Stdcall>(m, dsound, kRelease);
  }
  if (const u32 library = m.u32(kDsoundLibrary); library != 0) {
    engine_print_developer(m, Self, kDsoundFreeLibrary);
    win32::call(m, Self, win32::FreeLibrary, library);
    m.set_u32(kDsoundLibrary, 0);
  }
  m.set_u32(kDsound, 0);
  m.set_u32(kDsoundBuffer, 0);
  m.set_u32(kDsoundOther, 0);
  m.set_u32(kOwnMixerStarted, 0);
  clear_output_description(m);
}

}  // namespace

GUEST_CDECL(0x45ab50, audio_output_startup, i32, ()) {
  if (m.i32(audio::kMilesMode) != 0) {
    if (call(m, audio_output_load_miles) == 0) {
      engine_print(m, self, kNoLibrary);
      return 0;
    }
    return miles_startup<self>(m);
  }
  call(m, audio_output_use_own_mixer_table);
  clear_output_description(m);
  m.set_u32(kOwnMixerStarted, 0);
  if (call(m, audio_output_dsound_start) == 0) return 0;
  m.set_u32(kOwnMixerStarted, 1);
  engine_print_developer(m, self, kOwnMixerStartedText);
  return 1;
}

GUEST_CDECL(0x45a910, audio_output_shutdown, void, ()) {
  if (m.i32(audio::kMilesMode) != 0) {
    miles_shutdown<self>(m);
  } else {
    dsound_shutdown<self>(m);
  }
}

GUEST_CDECL(0x45aee0, audio_output_restart_needed, i32, ()) {
  const Ptr enable = call_routine<Ptr>(m, self, kCvarDeclare, audio::kSoundEnableName, kTextOne, 0u);
  return m.i32(enable + kCvarInteger) != m.i32(audio::kAudioEnableState) ? 1 : 0;
}

}  // namespace engine
