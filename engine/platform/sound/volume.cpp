// The master level: the master volume variable, times the fade factor while
// a fade runs.
#include "engine/platform/sound/sound.h"

namespace engine {

using namespace sound;

namespace sound {

void fade_step(Machine& m) {
  const double now = m.i32(kClientTime);
  const double start = m.f32(kFadeStart), end = m.f32(kFadeEnd);
  double factor = double(kOne(m)) - (now - start) / (end - start);
  if (less_or_unordered(factor, kZero(m))) factor = 0.0;
  m.set_f32(kFadeFactor, to_f32(factor));
  m.set_u32(audio::kMusicLevelChanged, 1);
}

}  // namespace sound

GUEST_CDECL(0x45e910, audio_output_set_fade, void, (float duration)) {
  if (equal_or_unordered(duration, kZero(m))) {
    m.set_u32(kFadeActive, 0);
    return;
  }
  const float now = float(m.i32(kClientTime));
  m.set_u32(kFadeActive, 1);
  m.set_f32(kFadeFactor, 1.0f);
  m.set_f32(kFadeStart, now);
  m.set_f32(kFadeEnd, to_f32(double(now) + double(duration)));
}

GUEST_CDECL(0x45e960, audio_output_master_volume, double, ()) {
  const double master = m.f32(m.u32(audio::kCvarSoundVolume) + kCvarFloat);
  if (m.u32(kFadeActive) != 0) return double(m.f32(kFadeFactor)) * master;
  return master;
}

}  // namespace engine
