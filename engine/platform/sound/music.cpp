// Music on the two stream samples: starting an entry with a crossfade or a
// cut, stopping with the play position kept, the per-frame fades and the
// check for an entry about to end.
#include "engine/platform/sound/sound.h"
#include "engine/common/image_data.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kScriptUsage = 0x4f2f48;
constexpr Address kPlayUsage = 0x4f2f6c;
constexpr ImageF32 kMusicScale{audio::kMusicLevel};  // the music level the sound system keeps
constexpr ImageF64 kLoopStartScale{0x4d5ee0};
constexpr ImageF64 kFadeScale{kFadeScaleD};
constexpr ImageF32 kEndLead{kMillisecondsPerSecondF};

constexpr u8 kLoopFlag = 1, kForgetFlag = 2, kCutFlag = 4;
constexpr i32 kSteady = 0, kFadingIn = 1, kFadingOut = 2;

bool miles_mode(const Machine& m) { return m.i32(audio::kMilesMode) != 0; }

template <Address Self>
bool slot_playing(Machine& m, u32 slot) {
  const u32 sample = get(m, music_slot(slot), MusicStreamSlot::sample);
  return i32(miles(m, Self, ail::sample_status, sample)) == kPlaying ||
         i32(miles(m, Self, ail::sample_status, sample)) == kPlayingReleased;
}

double music_volume(const Machine& m) { return m.f32(m.u32(audio::kCvarStreamVolume) + kCvarFloat); }

}  // namespace

GUEST_CDECL(0x45e220, audio_output_cmd_music_script, void, ()) {
  if (call_routine<i32>(m, self, kCommandArgumentCount) != 2) {
    engine_print(m, self, kScriptUsage);
    return;
  }
  routines::call_dispatched(m, self, audio_script_load, call_routine<Ptr>(m, self, core::kCommandArgument, 1));
  call_routine<void>(m, self, kAudioMusicLoadFiles);
}

GUEST_CDECL(0x45e250, audio_output_cmd_music_play, void, ()) {
  if (call_routine<i32>(m, self, kCommandArgumentCount) != 2) {
    engine_print(m, self, kPlayUsage);
    return;
  }
  call(m, audio_output_music_start, call_routine<Ptr>(m, self, core::kCommandArgument, 1));
}

GUEST_CDECL(0x45e280, audio_output_music_playing_slot, i32, ()) {
  if (!miles_mode(m)) return -1;
  i32 found = -1;
  for (u32 i = 0; i < kMusicSlots; ++i)
    if (slot_playing<self>(m, i) && get(m, music_slot(i), MusicStreamSlot::music) == m.i32(audio::kMusicCurrentTrack))
      found = i32(i);
  return found;
}

GUEST_CDECL(0x45e2e0, audio_output_music_stop_slot, void, (i32 slot)) {
  if (!miles_mode(m) || u32(slot) >= kMusicSlots || !slot_playing<self>(m, u32(slot))) return;
  const Ptr s = music_slot(u32(slot));
  const u32 sample = get(m, s, MusicStreamSlot::sample);
  const Ptr d = music_definition(get(m, s, MusicStreamSlot::music));
  if (get(m, d, MusicDefinition::flags) & kForgetFlag) {
    set(m, d, MusicDefinition::position, 0);
  } else {
    miles(m, self, ail::sample_ms_position, sample, 0u, MusicDefinition::position.at(d));
  }
  miles(m, self, ail::end_sample, sample);
  set(m, s, MusicStreamSlot::active, 0);
}

GUEST_CDECL(0x45e380, audio_output_music_start, i32, (Ptr name)) {
  if (!miles_mode(m)) return 1;
  const i32 n = call_routine<i32>(m, self, kAudioMusicFind, name);
  if (n == -1) return 1;
  const Ptr d = music_definition(n);
  if (call_routine<i32>(m, self, kAudioMusicIsPlaying) == 1 && m.i32(audio::kMusicCurrentTrack) == n) return 1;
  const i32 playing = call(m, audio_output_music_playing_slot);
  m.set_i32(audio::kMusicCurrentTrack, n);
  bool crossfade = false;
  const i32 fade_ms = ftol(get(m, d, MusicDefinition::fade_time));
  if (playing != -1) {
    if (get(m, d, MusicDefinition::flags) & kCutFlag) {
      call(m, audio_output_music_stop_slot, playing);
    } else {
      const Ptr old = music_slot(u32(playing));
      set(m, old, MusicStreamSlot::fade_state, kFadingOut);
      set(m, old, MusicStreamSlot::fade_duration, fade_ms);
      set(m, old, MusicStreamSlot::fade_start, m.i32(kClientTime));
      crossfade = true;
    }
  }
  const u32 slot = crossfade && playing == 0 ? 1 : 0;
  if (slot_playing<self>(m, slot)) call(m, audio_output_music_stop_slot, i32(slot));

  const Ptr s = music_slot(slot);
  const u32 sample = get(m, s, MusicStreamSlot::sample);
  const Ptr file = get(m, d, MusicDefinition::file);
  miles(m, self, ail::init_sample, sample);
  if (miles(m, self, ail::set_named_sample_file, sample, audio::kFileTypeText, get(m, file, SoundFileRecord::image),
            get(m, file, SoundFileRecord::file_size), 0u) == 0) {
    engine_print_developer(m, self, kTestFileRefused);
    return 0;
  }
  set(m, s, MusicStreamSlot::music, n);
  set(m, s, MusicStreamSlot::active, 1);

  const u32 first = miles(m, self, ail::sample_rate_or_granularity_a, sample);
  const u32 second = miles(m, self, ail::sample_rate_or_granularity_b, sample);
  const i32 loop_start = ftol(double(i32(first * second)) * kLoopStartScale(m));
  if (get(m, d, MusicDefinition::position) != 0) {
    miles(m, self, ail::set_sample_ms_position, sample, get(m, d, MusicDefinition::position));
  } else {
    miles(m, self, ail::set_sample_position, sample, loop_start);
  }
  if (get(m, d, MusicDefinition::flags) & kLoopFlag) {
    miles(m, self, ail::set_sample_loop_count, sample, 0);
    miles(m, self, ail::set_sample_loop_block, sample, loop_start, -1);
    set(m, s, MusicStreamSlot::looping, 1);
  } else {
    miles(m, self, ail::set_sample_loop_count, sample, 1);
    set(m, s, MusicStreamSlot::looping, 0);
  }
  if (crossfade) {
    set(m, s, MusicStreamSlot::fade_state, kFadingIn);
    set(m, s, MusicStreamSlot::fade_duration, fade_ms);
    miles(m, self, ail::set_sample_volume, sample, 0);
    set(m, s, MusicStreamSlot::fade_start, m.i32(kClientTime));
  } else {
    set(m, s, MusicStreamSlot::fade_state, kSteady);
    const double level = call(m, audio_output_master_volume) * music_volume(m) * get(m, d, MusicDefinition::volume);
    miles(m, self, ail::set_sample_volume, sample, ftol(level * kMilesVolume(m)));
  }
  miles(m, self, ail::resume_sample, sample);
  return 1;
}

GUEST_CDECL(0x45e5e0, audio_output_music_update, void, ()) {
  const Ptr music_variable = m.u32(audio::kCvarStreamVolume);
  const double to_miles = double(kMusicScale(m));
  if (m.u32(music_variable + kCvarModified) != 0 || m.u32(audio::kMusicLevelChanged) != 0) {
    m.set_u32(music_variable + kCvarModified, 0);
    m.set_u32(audio::kMusicLevelChanged, 0);
    for (u32 i = 0; i < kMusicSlots; ++i) {
      const Ptr s = music_slot(i);
      if (!slot_playing<self>(m, i) || get(m, s, MusicStreamSlot::fade_state) != kSteady) continue;
      const Ptr d = music_definition(get(m, s, MusicStreamSlot::music));
      const double level = call(m, audio_output_master_volume) * get(m, d, MusicDefinition::volume) * music_volume(m);
      miles(m, self, ail::set_sample_volume, get(m, s, MusicStreamSlot::sample),
            ftol(level * to_miles * kMilesVolume(m)));
    }
  }
  for (u32 i = 0; i < kMusicSlots; ++i) {
    if (!slot_playing<self>(m, i)) continue;
    const Ptr s = music_slot(i);
    const u32 sample = get(m, s, MusicStreamSlot::sample);
    const Ptr d = music_definition(get(m, s, MusicStreamSlot::music));
    const double target = call(m, audio_output_master_volume) * get(m, d, MusicDefinition::volume) * music_volume(m);
    const u32 elapsed = u32(m.i32(kClientTime) - get(m, s, MusicStreamSlot::fade_start));
    const double fraction = double(elapsed) / (double(get(m, s, MusicStreamSlot::fade_duration)) * kFadeScale(m));
    const i32 state = get(m, s, MusicStreamSlot::fade_state);
    if (state == kFadingIn) {
      const double level = target * fraction;
      if (level > target) {
        miles(m, self, ail::set_sample_volume, sample, ftol(target * to_miles * kMilesVolume(m)));
        set(m, s, MusicStreamSlot::fade_state, kSteady);
      } else {
        miles(m, self, ail::set_sample_volume, sample, ftol(level * to_miles * kMilesVolume(m)));
      }
    } else if (state == kFadingOut) {
      const double level = target - target * fraction;
      if (level <= kAudibleFloor(m)) {
        call(m, audio_output_music_stop_slot, i32(i));
      } else {
        miles(m, self, ail::set_sample_volume, sample, ftol(level * to_miles * kMilesVolume(m)));
      }
    }
  }
}

GUEST_CDECL(0x45e7e0, audio_output_music_check_end, void, ()) {
  for (u32 i = 0; i < kMusicSlots; ++i) {
    const Ptr s = music_slot(i);
    if (get(m, s, MusicStreamSlot::active) == 0 || get(m, s, MusicStreamSlot::looping) != 0) continue;
    const u32 sample = get(m, s, MusicStreamSlot::sample);
    StackBuffer positions(m, 8);  // total, current
    m.set_u32(positions, 0);
    m.set_u32(positions + 4, 0);
    miles(m, self, ail::sample_ms_position, sample, Ptr(positions), Ptr(positions + 4));
    const Ptr state_name = call_routine<Ptr>(m, self, kAudioStateName, m.i32(audio::kMusicFallbackState));
    const i32 k = call_routine<i32>(m, self, kAudioMusicFind, state_name);
    // Without a definition for the current state there is no fade time to lead by.
    const double lead = k == -1 ? 0.0 : double(get(m, music_definition(k), MusicDefinition::fade_time)) * kEndLead(m);
    if (double(m.i32(positions)) <= double(m.i32(positions + 4)) + lead ||
        i32(miles(m, self, ail::sample_status, sample)) != kPlaying) {
      set(m, s, MusicStreamSlot::active, 0);
      call_routine<void>(m, self, kAudioScriptStreamEnded);
    }
  }
}

}  // namespace engine
