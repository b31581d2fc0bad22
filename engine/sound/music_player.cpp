// The music player: which track of the music script should sound, as the
// client game moves the music state, and the level of the music as it fades.
#include "engine/client/client.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace audio;

namespace {

constexpr Address kStateChangeMessage = 0x4ec7f8;   // (previous, previous fallback, state, fallback)
constexpr Address kReturnMessage = 0x4ec7b0;        // (state, fallback)
constexpr Address kPlayMessage = 0x4ec76c;          // (state)
constexpr Address kFallbackMessage = 0x4ec77c;      // (active, fallback)
constexpr ImageF32 kMillisecondsPerSecond{kMillisecondsPerSecondF};
constexpr ImageF32 kShortestFade{kZeroF};

constexpr i32 kCutFlag = 4;

bool name_empty(const Machine& m) { return m.u8(kMusicScriptName) == 0; }

}  // namespace

GUEST_CDECL(0x441290, audio_script_is_bound, i32, ()) { return m.i32(kMusicBound); }

GUEST_CDECL(0x441770, audio_script_stream_playing, i32, ()) {
  return call_routine<i32>(m, self, kMusicStreamOfCurrent) != -1 ? 1 : 0;
}

GUEST_CDECL(0x441720, audio_script_stop_streams, void, ()) {
  call_routine<void>(m, self, kMusicStopStream, 0);
  call_routine<void>(m, self, kMusicStopStream, 1);
  m.set_i32(kMusicCurrentTrack, -1);
}

GUEST_CDECL(0x441740, audio_script_stop, void, ()) {
  call(m, audio_script_stop_streams);
  call(m, audio_script_set_state, 0, 0);
  m.set_u8(kMusicScriptName, 0);
  m.set_i32(kMusicBound, 0);
}

GUEST_CDECL(0x4414c0, audio_script_start, void, (Ptr name)) {
  if (!audio_started(m) || call(m, crt_stricmp, name, kMusicScriptName) == 0) return;
  // Longer names than the field holds are cut.
  const std::string text = crt::read_text(m, name, kMusicScriptNameSize - 1);
  crt::write_text(m, kMusicScriptName, text, true);
  if (call(m, crt_stricmp, name, kTextNone) == 0 || m.u8(name) == 0) {
    m.set_i32(kMusicRequested, 0);
    if (call(m, audio_script_stream_playing) == 1) call(m, audio_script_stop_streams);
    return;
  }
  m.set_i32(kMusicRequested, 1);
  call(m, audio_script_load, name);
  call(m, audio_script_bind_sounds);
}

GUEST_CDECL(0x441570, audio_script_set_state, void, (i32 state, i32 fallback)) {
  const i32 requested = m.i32(kMusicRequestedState), requested_fallback = m.i32(kMusicRequestedFallback);
  if (state == requested && fallback == requested_fallback) return;
  const bool back_from_2 = state == m.i32(kMusicPreviousState) && fallback == m.i32(kMusicPreviousFallback) &&
                           requested == 2;
  m.set_i32(kMusicPreviousState, requested);
  m.set_i32(kMusicPreviousFallback, requested_fallback);
  m.set_i32(kMusicRequestedState, state);
  m.set_i32(kMusicRequestedFallback, fallback);
  m.set_i32(kMusicActiveState, state);
  m.set_i32(kMusicFallbackState, fallback);
  engine_print_developer(m, self, kStateChangeMessage, call(m, audio_state_name, requested),
                         call(m, audio_state_name, requested_fallback), call(m, audio_state_name, state),
                         call(m, audio_state_name, fallback));
  if (!back_from_2) return;
  const i32 k = call(m, audio_script_find_track, call(m, audio_state_name, state));
  if (k != -1 && (get(m, music_track(k), MusicTrack::flags) & kCutFlag) != 0) {
    engine_print_developer(m, self, kReturnMessage, call(m, audio_state_name, state),
                           call(m, audio_state_name, fallback));
    m.set_i32(kMusicActiveState, fallback);
  }
}

GUEST_CDECL(0x441690, audio_script_set_fade, void, (float target, float seconds)) {
  if (target == m.f32(kMusicLevelTarget) && seconds == m.f32(kMusicFadeSeconds)) return;
  const float level = m.f32(kMusicLevel);
  m.set_f32(kMusicLevelStart, level);
  m.set_f32(kMusicLevelTarget, target);
  m.set_i32(kMusicFadeStart, m.i32(kClientTime));
  m.set_f32(kMusicFadeSeconds, seconds);
  if (target > level) {
    m.set_i32(kMusicFadeFalling, 0);
  } else if (target < level) {
    m.set_i32(kMusicFadeFalling, 1);
  }
}

GUEST_CDECL(0x441480, audio_script_enter_fallback, void, ()) {
  engine_print_developer(m, self, kFallbackMessage, call(m, audio_state_name, m.i32(kMusicActiveState)),
                         call(m, audio_state_name, m.i32(kMusicFallbackState)));
  m.set_i32(kMusicActiveState, m.i32(kMusicFallbackState));
}

GUEST_CDECL(0x4412a0, audio_script_update, void, ()) {
  if (!audio_started(m) || m.i32(kMusicRequested) == 0) return;
  call_routine<void>(m, self, kMusicCheckEnd);
  if (m.i32(kMusicBound) == 0 && !name_empty(m)) {
    call(m, audio_script_load, kMusicScriptName);
    call(m, audio_script_bind_sounds);
  }
  const i32 current = m.i32(kMusicCurrentTrack);
  const i32 playing = current < 0 ? -1 : get(m, music_track(current), MusicTrack::state);
  const i32 active = m.i32(kMusicActiveState);
  if (active == 0) {
    if (call(m, audio_script_stream_playing) == 1) call(m, audio_script_stop_streams);
  } else if (active != playing) {
    const Ptr name = call(m, audio_state_name, active);
    if (call(m, audio_script_has_track, name) != 0 && m.i32(kMusicBound) == 1 && !name_empty(m)) {
      call_routine<void>(m, self, kEnginePrintDebugger, kPlayMessage, name);
      call_routine<i32>(m, self, kMusicPlayTrack, name);
    }
  }

  const double level = m.f32(kMusicLevel), target = m.f32(kMusicLevelTarget);
  if (level == target) {
    call_routine<void>(m, self, kMusicApplyLevel);
    return;
  }
  const double seconds = m.f32(kMusicFadeSeconds);
  const double start = m.f32(kMusicLevelStart);
  const double elapsed = double(m.i32(kClientTime) - m.i32(kMusicFadeStart));
  const double duration = seconds * double(kMillisecondsPerSecond(m));
  if (seconds <= kShortestFade(m)) {
    m.set_f32(kMusicLevel, to_f32(target));
  } else if (m.i32(kMusicFadeFalling) == 0) {
    const double v = start + (target - start) * elapsed / duration;
    m.set_f32(kMusicLevel, to_f32(v > target ? target : v));
  } else if (m.i32(kMusicFadeFalling) == 1) {
    const double v = start - (start - target) * elapsed / duration;
    m.set_f32(kMusicLevel, to_f32(v < target ? target : v));
  }
  m.set_i32(kMusicLevelChanged, 1);
  call_routine<void>(m, self, kMusicApplyLevel);
}

}  // namespace engine
