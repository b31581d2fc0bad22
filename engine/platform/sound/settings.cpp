// The per-frame settings pass: loop volume scale, pause, fade, master
// volume, speaker type, enhanced 3D, traces, the music player's frame and the
// release of loops nobody asked for this frame.
#include "engine/platform/sound/sound.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kStatisticsTrace = 0x4f26a0;
constexpr Address kCountTrace = 0x4f2680;

bool modified(Machine& m, Address pointer) {
  const Ptr record = m.u32(pointer);
  if (m.u32(record + kCvarModified) == 0) return false;
  m.set_u32(record + kCvarModified, 0);
  return true;
}

}  // namespace

GUEST_CDECL(0x45d460, audio_output_update_settings, void, ()) {
  call_routine<void>(m, self, kAudioSetGlobalValue, m.u32(kClientModeFlags) != 0 ? 0.5f : 1.0f);

  const bool pause = cvar_integer(m, kCvarPaused) != 0;
  if (pause && m.u32(kPaused) == 0) {
    call(m, audio_output_pause);
  } else if (!pause && m.u32(kPaused) != 0) {
    call(m, audio_output_resume);
  }

  if (m.u32(kFadeActive) != 0) fade_step(m);

  if (modified(m, audio::kCvarSoundVolume)) {
    m.set_u32(audio::kMusicLevelChanged, 1);
    for (u32 i = 0; i < kChannels3D; ++i) {
      const Ptr c = channel3d(i);
      const u32 sample = get(m, c, AudioChannel3D::sample);
      if (i32(miles(m, self, ail::sample_status_3D, sample)) != kPlaying && get(m, c, AudioChannel3D::state) != 1)
        continue;
      const double ratio = call(m, audio_output_master_volume) / double(m.f32(kAppliedMaster));
      set(m, c, AudioChannel3D::volume, to_f32(get(m, c, AudioChannel3D::volume) * ratio));
      miles(m, self, ail::set_3D_sample_volume, sample,
            ftol(double(get(m, c, AudioChannel3D::volume)) * kMilesVolume(m)));
    }
    m.set_f32(kAppliedMaster, to_f32(call(m, audio_output_master_volume)));
  }

  if (modified(m, kSpeakerVariable)) {
    const i32 speakers = cvar_integer(m, kSpeakerVariable);
    miles(m, self, ail::set_3D_speaker_type, get(m, kProviderA, Audio3DProvider::handle), speakers);
    if (get(m, kProviderB, Audio3DProvider::handle) != 0)
      miles(m, self, ail::set_3D_speaker_type, get(m, kProviderB, Audio3DProvider::handle), speakers);
  }
  if (modified(m, kEnhancedVariable)) m.set_u32(kEnhanced3D, cvar_integer(m, kEnhancedVariable) == 1 ? 1 : 0);

  if (cvar_integer(m, kStatisticsVariable) == 1)
    engine_print_developer(m, self, kStatisticsTrace, miles(m, self, ail::driver_statistic, m.u32(kDriver)));
  if (cvar_integer(m, kCountVariable) == 1) {
    i32 playing = 1;
    for (u32 i = 0; i < kChannels3D; ++i)
      if (i32(miles(m, self, ail::sample_status_3D, get(m, channel3d(i), AudioChannel3D::sample))) == kPlaying) ++playing;
    engine_print_developer(m, self, kCountTrace, playing);
  }

  call_routine<void>(m, self, kAudioScriptFrame);

  for (u32 i = 0; i < kLoopEntries; ++i) {
    const Ptr e = loop_entry(i);
    if (get(m, e, AudioLoopEntry::requested) != 0 || get(m, e, AudioLoopEntry::has_channel) == 0) continue;
    const u32 sound = get(m, e, AudioLoopEntry::sound);
    const bool stationary = get(m, e, AudioLoopEntry::stationary) != 0;
    bool kept = false;
    if (stationary) {
      for (u32 j = 0; j < kLoopEntries && !kept; ++j)
        kept = get(m, loop_entry(j), AudioLoopEntry::sound) == sound &&
               get(m, loop_entry(j), AudioLoopEntry::requested) != 0;
    }
    if (!kept) {
      const Ptr c = channel3d(u32(get(m, e, AudioLoopEntry::channel)) % kChannels3D);
      if (get(m, c, AudioChannel3D::sound) == sound) {
        if (cvar_integer(m, kTraceVariable) > 0)
          engine_print_developer(m, self, kLoopEndedText, m.i32(kClientServerTime), SoundFileRecord::name.at(sound));
        miles(m, self, ail::end_3D_sample, get(m, c, AudioChannel3D::sample));
        set(m, c, AudioChannel3D::sound, 0u);
        set(m, c, AudioChannel3D::state, 0);
      }
    }
    // A channel kept for another requested entry stays linked to it; clearing
    // the group's links would leave it looping with no entry to end it.
    if (stationary && !kept)
      for (u32 j = 0; j < kLoopEntries; ++j)
        if (get(m, loop_entry(j), AudioLoopEntry::sound) == sound) set(m, loop_entry(j), AudioLoopEntry::has_channel, 0u);
    set(m, e, AudioLoopEntry::sound, 0u);
    set(m, e, AudioLoopEntry::has_channel, 0u);
  }
}

}  // namespace engine
