// Stopping channels, the instance limit, the range test and the stereo pan.
#include "engine/platform/sound/sound.h"
#include "engine/common/image_data.h"
#include "engine/utilities/math.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kStopped3DTrace = 0x4f26c8;
constexpr Address kStopped2DTrace = 0x4f26b0;
constexpr ImageF32 kRangeFactor{kSubdivisionScale};

bool same_name(const Machine& m, Ptr a, Ptr b) {
  for (u32 i = 0;; ++i) {
    const u8 x = m.u8(a + i);
    if (x != m.u8(b + i)) return false;
    if (x == 0) return true;
  }
}

}  // namespace

GUEST_CDECL(0x45d710, audio_output_stop_entity_channel, void, (i32 entity, i32 channel)) {
  for (u32 i = 0; i < kChannels3D; ++i) {
    const Ptr c = channel3d(i);
    if (get(m, c, AudioChannel3D::entity) != entity || get(m, c, AudioChannel3D::channel) != channel) continue;
    if (cvar_integer(m, kTraceVariable) > 0)
      engine_print_developer(m, self, kStopped3DTrace, m.i32(kClientServerTime),
                             SoundFileRecord::name.at(get(m, c, AudioChannel3D::sound)));
    miles(m, self, ail::end_3D_sample, get(m, c, AudioChannel3D::sample));
    set(m, c, AudioChannel3D::state, 0);
    return;
  }
  for (u32 i = 0; i < kChannels2D; ++i) {
    const Ptr c = channel2d(i);
    if (get(m, c, AudioChannel2D::entity) != entity || get(m, c, AudioChannel2D::channel) != channel) continue;
    if (cvar_integer(m, kTraceVariable) > 0) engine_print_developer(m, self, kStopped2DTrace, m.i32(kClientServerTime));
    miles(m, self, ail::stop_sample, get(m, c, AudioChannel2D::sample));
    set(m, c, AudioChannel2D::state, 0);
    return;
  }
}

GUEST_CDECL(0x45d7c0, audio_output_stop_all, void, (i32 stop_music)) {
  if (m.i32(audio::kAudioStarted) == 0) return;
  call(m, audio_output_loops_clear_all);
  for (u32 i = 0; i < kChannels3D; ++i) {
    miles(m, self, ail::stop_3D_sample, get(m, channel3d(i), AudioChannel3D::sample));
    set(m, channel3d(i), AudioChannel3D::state, 0);
  }
  if (stop_music != 0) call_routine<void>(m, self, kAudioMusicStopAndReset);
  for (u32 i = 0; i < kChannels2D; ++i) {
    miles(m, self, ail::stop_sample, get(m, channel2d(i), AudioChannel2D::sample));
    set(m, channel2d(i), AudioChannel2D::state, 0);
  }
}

GUEST_CDECL(0x45d820, audio_output_instance_allowed, i32, (Ptr sound)) {
  const i32 limit = get(m, definition_of(m, sound), SoundDefinitionRecord::instance_limit);
  if (limit < 0) return 1;
  i32 count = 0;
  for (u32 i = 0; i < kChannels3D; ++i) {
    const Ptr c = channel3d(i);
    const Ptr playing = get(m, c, AudioChannel3D::sound);
    if (playing == 0 || !same_name(m, SoundFileRecord::name.at(playing), SoundFileRecord::name.at(sound))) continue;
    if (i32(miles(m, self, ail::sample_status_3D, get(m, c, AudioChannel3D::sample))) == kPlaying ||
        get(m, c, AudioChannel3D::state) == 1)
      ++count;
  }
  return count < limit ? 1 : 0;
}

GUEST_CDECL(0x45d8d0, audio_output_within_range, i32, (Ptr a, Ptr b, float radius)) {
  StackBuffer d(m, 12);
  for (u32 k = 0; k < 3; ++k) m.set_f32(d + 4 * k, to_f32(double(m.f32(a + 4 * k)) - m.f32(b + 4 * k)));
  const double length = call(m, vec3_length, Ptr(d));
  return double(radius) * kRangeFactor(m) > length ? 1 : 0;
}

GUEST_CDECL(0x45e880, audio_output_pan_of, i32, (Ptr listener, Ptr axis, Ptr origin)) {
  StackBuffer d(m, 12);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(d + 4 * k, to_f32(double(m.f32(origin + 4 * k)) - m.f32(listener + 4 * k)));
  call(m, vec3_normalize, Ptr(d));
  const double spread = m.f32(m.u32(audio::kCvarStereoSeparation) + kCvarFloat);
  const double dot = (double(m.f32(d + 8)) * m.f32(axis + 8) + double(m.f32(d + 4)) * m.f32(axis + 4)) +
                     double(m.f32(d)) * m.f32(axis);
  double pan = spread + (kGroupThreshold(m) - spread) * -dot;
  if (pan < kZero(m)) pan = kZero(m);
  return ftol(pan * kMilesVolume(m));
}

}  // namespace engine
