// Starting a sound: a 3D channel set up for the frame update to start (or
// started at once on channel 9), or a 2D sample for the sounds named so.
#include "engine/crt/crt.h"
#include "engine/platform/sound/sound.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kNegativeChannel = 0x4f2520;
constexpr Address kStartTrace = 0x4f25b8;
constexpr Address kLoopTrace = 0x4f25a0;
constexpr Address kNo2DChannel = 0x4f2578;
constexpr Address k2DFileRefused = 0x4f2558;
constexpr Address k2DTrace = 0x4f2544;
constexpr ImageF32 kEndMargin{0x4d5e90};

constexpr i32 kImmediateChannel = 9;
constexpr i32 kFixedPlace = -1;

double master_variable(const Machine& m) { return m.f32(m.u32(audio::kCvarSoundVolume) + kCvarFloat); }

}  // namespace

GUEST_CDECL(0x45bc70, audio_output_pick_channel, i32, (i32 entity, i32 channel)) {
  if (channel < 0) com_error(m, self, kErrorDrop, kNegativeChannel);
  i32 idle = -1;
  for (u32 i = 0; i < kChannels3D; ++i) {
    const Ptr c = channel3d(i);
    if (channel != 0 && get(m, c, AudioChannel3D::entity) == entity && get(m, c, AudioChannel3D::channel) == channel)
      return i32(i);
    if (idle == -1 && i32(miles(m, self, ail::sample_status_3D, get(m, c, AudioChannel3D::sample))) != kPlaying &&
        get(m, c, AudioChannel3D::state) != 1)
      idle = i32(i);
  }
  return idle;
}

GUEST_CDECL(0x45bf00, audio_output_start_sound, void,
            (Ptr origin, i32 entity, i32 channel, i32 index, float volume, float distance)) {
  const Ptr arguments = m.esp + 4;
  const Ptr record = sound_file(index);
  if (get(m, record, SoundFileRecord::image) == 0) return;
  m.set_u32(arguments + 12, record);
  const Ptr definition = definition_of(m, record);
  if (call(m, crt_strstr, SoundFileRecord::name.at(record), audio::kFileTypeText) != 0) {
    call(m, audio_output_start_2d, entity, channel, record, volume, distance);
    return;
  }
  if (call(m, audio_output_instance_allowed, record) == 0) return;
  const i32 i = call(m, audio_output_pick_channel, entity, channel);
  if (i == -1) {
    engine_print_developer(m, self, kNoChannelText);
    return;
  }
  const Ptr c = channel3d(u32(i));
  const u32 sample = get(m, c, AudioChannel3D::sample);
  set(m, c, AudioChannel3D::channel, channel);
  if (i32(miles(m, self, ail::sample_status_3D, sample)) == kPlaying) miles(m, self, ail::end_3D_sample, sample);
  set(m, c, AudioChannel3D::state, 1);
  set(m, c, AudioChannel3D::sound, record);
  set(m, c, AudioChannel3D::loop_managed, 0u);
  set(m, c, AudioChannel3D::loop_block, 0u);
  set(m, c, AudioChannel3D::non_positional,
      get(m, definition, SoundDefinitionRecord::non_positional) != 0 ? 1u : 0u);
  set(m, c, AudioChannel3D::next_trace, 0.0f);
  if (miles(m, self, ail::set_3D_sample_file, sample, get(m, record, SoundFileRecord::image)) == 0) {
    engine_print_developer(m, self, kFileRefusedText, miles(m, self, ail::last_error));
    set(m, c, AudioChannel3D::state, 0);
    return;
  }

  const double scale = kUnitScale(m);
  const double d = double(distance) < kAudibleFloor(m) ? double(get(m, definition, SoundDefinitionRecord::distance))
                                                       : double(distance);
  set(m, c, AudioChannel3D::radius, to_f32(d * kRadiusFactor(m)));
  miles(m, self, ail::set_3D_sample_distances, sample, to_f32(double(get(m, c, AudioChannel3D::radius)) * scale),
        to_f32(d * scale));

  double v = double(volume) < kAudibleFloor(m) ? double(get(m, definition, SoundDefinitionRecord::volume))
                                               : double(volume);
  v *= channel == kImmediateChannel ? master_variable(m) : call(m, audio_output_master_volume);
  set(m, c, AudioChannel3D::volume, to_f32(v));
  miles(m, self, ail::set_3D_sample_volume, sample, ftol(v * kMilesVolume(m)));
  if (cvar_integer(m, kTraceVariable) > 0)
    engine_print_developer(m, self, kStartTrace, m.i32(kClientServerTime), SoundFileRecord::name.at(record), v, d);
  miles(m, self, ail::set_3D_velocity_vector, sample, 0.0f, 0.0f, 0.0f);

  const auto keep_origin = [&] {
    set(m, c, AudioChannel3D::origin, -m.f32(origin), 0);
    set(m, c, AudioChannel3D::origin, m.f32(origin + 8), 1);
    set(m, c, AudioChannel3D::origin, -m.f32(origin + 4), 2);
  };
  if (entity == kNoEntity || entity == kFixedPlace) {
    keep_origin();
    miles(m, self, ail::set_3D_position, sample, to_f32(get(m, c, AudioChannel3D::origin, 0) * scale),
          to_f32(get(m, c, AudioChannel3D::origin, 1) * scale), to_f32(get(m, c, AudioChannel3D::origin, 2) * scale));
    set(m, c, AudioChannel3D::fixed, 1u);
    set(m, c, AudioChannel3D::entity, 0);
  } else {
    set(m, c, AudioChannel3D::entity, entity);
    set(m, c, AudioChannel3D::fixed, 0u);
    if (origin != 0) {
      keep_origin();
      const i32 t = m.i32(kClientServerTime) - 1;
      set(m, c, AudioChannel3D::origin_time, double(t) < kZero(m) ? 0.0f : float(t));
    } else {
      set(m, c, AudioChannel3D::origin_time, 0.0f);
    }
  }
  miles(m, self, ail::set_3D_sample_offset, sample, 0u);

  const i32 loop_start = get(m, definition, SoundDefinitionRecord::loop_start);
  if (loop_start != -1) {
    const i32 loop_end = get(m, definition, SoundDefinitionRecord::loop_end);
    miles(m, self, ail::set_3D_sample_loop_block, sample, loop_start, loop_end);
    miles(m, self, ail::set_3D_sample_loop_count, sample, 0);
    set(m, c, AudioChannel3D::loop_block, 1u);
    if (cvar_integer(m, kTraceVariable) > 0) engine_print_developer(m, self, kLoopTrace, loop_start, loop_end);
  } else {
    miles(m, self, ail::set_3D_sample_loop_count, sample, 1);
  }

  if (channel == kImmediateChannel) {
    set(m, c, AudioChannel3D::state, 2);
    miles(m, self, ail::start_3D_sample, sample);
    set(m, c, AudioChannel3D::end_time,
        ftol(double(m.i32(kClientServerTime)) + get(m, record, SoundFileRecord::length_ms) + kEndMargin(m)));
  }
}

GUEST_CDECL(0x45bd10, audio_output_start_2d, void, (i32 entity, i32 channel, Ptr record, float volume, float distance)) {
  const Ptr arguments = m.esp + 4;
  if (channel == kImmediateChannel) {
    for (u32 i = 0; i < kChannels2D; ++i) {
      const Ptr r = channel2d(i);
      if (get(m, r, AudioChannel2D::channel) == kImmediateChannel &&
          i32(miles(m, self, ail::sample_status, get(m, r, AudioChannel2D::sample))) == kPlaying)
        miles(m, self, ail::stop_sample, get(m, r, AudioChannel2D::sample));
    }
  }
  Ptr r = 0;
  for (u32 i = 0; i < kChannels2D && r == 0; ++i) {
    const Ptr candidate = channel2d(i);
    if (i32(miles(m, self, ail::sample_status, get(m, candidate, AudioChannel2D::sample))) != kPlaying &&
        get(m, candidate, AudioChannel2D::state) != 1)
      r = candidate;
  }
  if (r == 0) {
    engine_print_developer(m, self, kNo2DChannel);
    return;
  }
  const Ptr definition = definition_of(m, record);
  double base, effective;
  if (channel == kImmediateChannel) {
    base = get(m, definition, SoundDefinitionRecord::volume);
    effective = base * master_variable(m);
  } else {
    base = double(volume) < kAudibleFloor(m) ? double(get(m, definition, SoundDefinitionRecord::volume))
                                             : double(volume);
    effective = base * call(m, audio_output_master_volume);
  }
  set(m, r, AudioChannel2D::volume, to_f32(base));
  m.set_f32(arguments + 8, to_f32(effective));
  set(m, r, AudioChannel2D::non_positional, get(m, definition, SoundDefinitionRecord::non_positional) != 0 ? 1u : 0u);
  set(m, r, AudioChannel2D::distance,
      double(distance) < kAudibleFloor(m) ? get(m, definition, SoundDefinitionRecord::distance) : distance);

  const u32 sample = get(m, r, AudioChannel2D::sample);
  miles(m, self, ail::init_sample, sample);
  if (miles(m, self, ail::set_named_sample_file, sample, audio::kFileTypeText, get(m, record, SoundFileRecord::image),
            get(m, record, SoundFileRecord::file_size), 0u) == 0) {
    engine_print(m, self, k2DFileRefused);
    return;
  }
  miles(m, self, ail::set_sample_volume, sample, ftol(effective * kMilesVolume(m)));
  set(m, r, AudioChannel2D::state, 1);
  set(m, r, AudioChannel2D::entity, entity);
  set(m, r, AudioChannel2D::channel, channel);
  if (channel == kImmediateChannel) {
    set(m, r, AudioChannel2D::state, 2);
    miles(m, self, ail::start_sample, sample);
  }
  if (cvar_integer(m, kTraceVariable) > 0)
    engine_print_developer(m, self, k2DTrace, m.i32(kClientServerTime), SoundFileRecord::name.at(record), double(volume));
}

}  // namespace engine
