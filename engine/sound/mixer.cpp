// The engine's own mixer up to the painting: 32 channels with stereo volumes
// from the listener, the frame's looping sounds merged by sound, the output
// buffer's sample clock and the per-frame step that decides how far ahead
// the painter fills the buffer.
#include "engine/common/image_data.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace audio;

namespace {

constexpr Address kNegativeChannelMessage = 0x4ec2f8;
constexpr Address kTakeoverMessage = 0x4ec2e8;      // (name)
constexpr Address kBadEntityMessage = 0x4ec320;     // (entity)
constexpr Address kStartMessage = 0x4ec314;         // (paint position, name)
constexpr Address kEmptyLoopMessage = 0x4ec340;     // (name)
constexpr Address kActiveChannelFormat = 0x4ec36c;  // (left, right, name)
constexpr Address kActiveTotalFormat = 0x4ec350;    // (count, paint position)

constexpr ImageF64 kOne{kOneD};
constexpr ImageF32 kFloor{kZeroF};
constexpr ImageF32 kMonoLeft{kOneF};
constexpr ImageF32 kDistanceScale{0x4d57b8};
constexpr ImageF32 kDistanceOffset{0x4d57bc};

constexpr i32 kUnstarted = 0x7fffffff;

i32 mix_debug(const Machine& m) { return cvar_integer(m, kCvarMixDebug); }

void clear_channel(Machine& m, Ptr ch) {
  for (u32 i = 0; i < MixChannel::size; i += 4) m.set_u32(ch + i, 0);
}

}  // namespace

GUEST_CDECL(0x43f010, audio_mix_pick_channel, Ptr, (i32 entity, i32 channel)) {
  if (channel < 0) com_error(m, self, kErrorDrop, kNegativeChannelMessage);
  const i32 listener = m.i32(kListenerEntity);
  Ptr candidate = mix_channel(0);
  for (u32 i = 0; i < kMixChannelCount; ++i) {
    const Ptr ch = mix_channel(i);
    const u32 sound = get(m, ch, MixChannel::sound);
    if (channel != 0 && get(m, ch, MixChannel::entity) == entity && get(m, ch, MixChannel::entity_channel) == channel) {
      if (mix_debug(m) == 1 && sound != 0) engine_print(m, self, kTakeoverMessage, SoundRecord::name.at(sound));
      candidate = ch;
      break;
    }
    if (get(m, ch, MixChannel::entity) == listener && sound != 0 && entity != listener) continue;
    if (get(m, ch, MixChannel::loop) != 0) continue;
    if (get(m, ch, MixChannel::start) < get(m, candidate, MixChannel::start)) candidate = ch;
  }
  clear_channel(m, candidate);
  return candidate;
}

GUEST_CDECL(0x43f0c0, audio_mix_start_sound, void,
            (Ptr origin, i32 entity, i32 channel, i32 index, float, float)) {
  if (origin == 0 && (entity < 0 || entity >= kEntities)) com_error(m, self, kErrorDrop, kBadEntityMessage, entity);
  const Ptr sound = sound_record(index);
  if (get(m, sound, SoundRecord::data) == 0) return;
  if (mix_debug(m) == 1) engine_print(m, self, kStartMessage, m.i32(kPaintPosition), SoundRecord::name.at(sound));
  const Ptr ch = call(m, audio_mix_pick_channel, entity, channel);
  if (origin != 0) {
    for (u32 k = 0; k < 3; ++k) set(m, ch, MixChannel::origin, m.f32(origin + 4 * k), k);
    set(m, ch, MixChannel::fixed_origin, 1);
  } else {
    set(m, ch, MixChannel::fixed_origin, 0);
  }
  set(m, ch, MixChannel::entity, entity);
  set(m, ch, MixChannel::master_volume, 255);
  set(m, ch, MixChannel::entity_channel, channel);
  set(m, ch, MixChannel::sound, sound);
  set(m, ch, MixChannel::start, kUnstarted);
  set(m, ch, MixChannel::left, 255);
  set(m, ch, MixChannel::right, 255);
}

GUEST_CDECL(0x43f190, audio_mix_clear_loops, void, ()) { m.set_i32(kLoopSoundCount, 0); }

GUEST_CDECL(0x43f1a0, audio_mix_add_loop, void, (Ptr origin, Ptr vector, i32 index, u32, u32)) {
  const i32 count = m.i32(kLoopSoundCount);
  if (count >= kMostLoopSounds) return;
  const Ptr sound = sound_record(index);
  if (get(m, sound, SoundRecord::sample_count) == 0)
    com_error(m, self, kErrorDrop, kEmptyLoopMessage, SoundRecord::name.at(sound));
  const Ptr entry = loop_sound(count);
  for (u32 k = 0; k < 3; ++k) {
    set(m, entry, LoopSound::origin, m.f32(origin + 4 * k), k);
    set(m, entry, LoopSound::vector, m.f32(vector + 4 * k), k);
  }
  set(m, entry, LoopSound::sound, sound);
  m.set_i32(kLoopSoundCount, count + 1);
}

GUEST_CDECL(0x43f240, audio_mix_spatialize, void, (Ptr origin, float master, Ptr left_out, Ptr right_out)) {
  StackBuffer v(m, 12);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(v + 4 * k, to_f32(double(m.f32(origin + 4 * k)) - m.f32(kListenerOrigin + 4 * k)));
  double distance = call_routine<double>(m, self, kVecNormalize, Ptr(v));
  distance -= kDistanceOffset(m);
  if (distance < kFloor(m)) distance = kFloor(m);
  distance *= kDistanceScale(m);
  const Ptr row = kListenerAxis + 12;
  const double dot = double(m.f32(row)) * m.f32(v) + double(m.f32(row + 4)) * m.f32(v + 4) +
                     double(m.f32(row + 8)) * m.f32(v + 8);
  const double d = -dot;
  double right_scale, left_scale;
  if (output_info(m, OutputBufferInfo::channels) == 1) {
    right_scale = 1.0;
    left_scale = kMonoLeft(m);
  } else {
    const double s = cvar_float(m, kCvarStereoSeparation);
    const double one = kOne(m);
    right_scale = s + (one - s) * d;
    left_scale = s - (one - s) * d;
    if (right_scale < kFloor(m)) right_scale = 0.0;
    if (left_scale < kFloor(m)) left_scale = kFloor(m);
  }
  const double one = kOne(m);
  const i32 right = ftol(right_scale * (one - distance) * master);
  const i32 left = ftol(left_scale * (one - distance) * master);
  m.set_i32(right_out, right < 0 ? 0 : right);
  m.set_i32(left_out, left < 0 ? 0 : left);
}

GUEST_CDECL(0x43f380, audio_mix_merge_loops, void, ()) {
  const i32 frame = m.i32(kLoopMergeFrame) + 1;
  m.set_i32(kLoopMergeFrame, frame);
  const i32 count = m.i32(kLoopSoundCount);
  StackBuffer volumes(m, 8);  // left, right
  for (i32 i = 0; i < count; ++i) {
    const Ptr entry = loop_sound(i);
    if (get(m, entry, LoopSound::merge_frame) == frame) continue;
    const u32 sound = get(m, entry, LoopSound::sound);
    i32 left_sum = 0, right_sum = 0;
    for (i32 j = i; j < count; ++j) {
      const Ptr other = loop_sound(j);
      if (get(m, other, LoopSound::sound) != sound) continue;
      set(m, other, LoopSound::merge_frame, frame);
      call(m, audio_mix_spatialize, LoopSound::origin.at(other), 255.0f, Ptr(volumes), Ptr(volumes + 4));
      left_sum += m.i32(volumes);
      right_sum += m.i32(volumes + 4);
    }
    if (left_sum == 0 && right_sum == 0) continue;
    const Ptr ch = call(m, audio_mix_pick_channel, 0, 0);
    set(m, ch, MixChannel::left, left_sum > 255 ? 255 : left_sum);
    set(m, ch, MixChannel::right, right_sum > 255 ? 255 : right_sum);
    set(m, ch, MixChannel::loop, 1);
    set(m, ch, MixChannel::sound, sound);
  }
}

GUEST_CDECL(0x43f490, audio_mix_respatialize, void, (i32 entity, Ptr origin, Ptr axis)) {
  m.set_i32(kListenerEntity, entity);
  for (u32 k = 0; k < 3; ++k) m.set_f32(kListenerOrigin + 4 * k, m.f32(origin + 4 * k));
  for (u32 k = 0; k < 9; ++k) m.set_f32(kListenerAxis + 4 * k, m.f32(axis + 4 * k));
  for (u32 i = 0; i < kMixChannelCount; ++i) {
    const Ptr ch = mix_channel(i);
    if (get(m, ch, MixChannel::sound) == 0) continue;
    if (get(m, ch, MixChannel::loop) != 0) {
      clear_channel(m, ch);
      continue;
    }
    if (get(m, ch, MixChannel::entity) == m.i32(kListenerEntity)) {
      set(m, ch, MixChannel::left, get(m, ch, MixChannel::master_volume));
      set(m, ch, MixChannel::right, get(m, ch, MixChannel::master_volume));
    } else {
      const Ptr position = get(m, ch, MixChannel::fixed_origin) == 1
                               ? MixChannel::origin.at(ch)
                               : EntitySoundState::origin.at(entity_sound_state(get(m, ch, MixChannel::entity)));
      call(m, audio_mix_spatialize, position, float(get(m, ch, MixChannel::master_volume)),
           MixChannel::left.at(ch), MixChannel::right.at(ch));
    }
    if (get(m, ch, MixChannel::left) == 0 && get(m, ch, MixChannel::right) == 0) clear_channel(m, ch);
  }
  call(m, audio_mix_merge_loops);
}

GUEST_CDECL(0x43f660, audio_mix_stop_all, void, (i32)) {
  if (!audio_started(m)) return;
  call_address<Cdecl, void>(m, audio_forward_backend_0c().address);
  for (u32 i = 0; i < kMixChannelCount; ++i) clear_channel(m, mix_channel(i));
  call(m, audio_mix_clear_buffer);
}

GUEST_CDECL(0x43f5e0, audio_mix_clear_buffer, void, ()) {
  if (!audio_started(m)) return;
  m.set_i32(kRawEnd, 0);
  const i32 bits = output_info(m, OutputBufferInfo::bits);
  const u8 fill = bits == 8 ? 0x80 : 0x00;
  call_routine<void>(m, self, kAudioOutputBeginPaint);
  const Ptr buffer = m.u32(kOutputBufferInfo + OutputBufferInfo::buffer.offset);
  if (buffer != 0) {
    const i32 bytes = i32(i64(output_info(m, OutputBufferInfo::samples)) * bits / 8);
    for (i32 i = 0; i < bytes; ++i) m.set_u8(buffer + u32(i), fill);
  }
  call_routine<void>(m, self, kAudioOutputSubmit);
}

GUEST_CDECL(0x43f690, audio_mix_update_time, void, ()) {
  const i32 channels = output_info(m, OutputBufferInfo::channels);
  const i32 length = channels != 0 ? output_info(m, OutputBufferInfo::samples) / channels : 0;
  const i32 position = call_routine<i32>(m, self, kAudioOutputPosition);
  if (position < m.i32(kOutputLastPosition)) {
    m.set_i32(kOutputWrapCount, m.i32(kOutputWrapCount) + 1);
    if (m.i32(kPaintPosition) > 0x40000000) {
      m.set_i32(kOutputWrapCount, 0);
      m.set_i32(kPaintPosition, length);
      call(m, audio_forward_backend_10, 1);
    }
  }
  m.set_i32(kOutputLastPosition, position);
  m.set_i32(kSoundTime, i32(u32(m.i32(kOutputWrapCount)) * u32(length) + u32(channels != 0 ? position / channels : 0)));
  const i32 chunk = output_info(m, OutputBufferInfo::chunk);
  if (chunk < 256) {
    m.set_i32(kPaintPosition, ftol(double(m.i32(kSoundTime)) +
                                   cvar_float(m, kCvarStartOffset) * double(output_info(m, OutputBufferInfo::rate))));
  } else {
    m.set_i32(kPaintPosition, m.i32(kSoundTime) + chunk);
  }
}

GUEST_CDECL(0x43f740, audio_mix_update_channels, i32, ()) {
  i32 started = 0;
  const i32 paint = m.i32(kPaintPosition);
  for (u32 i = 0; i < kMixChannelCount; ++i) {
    const Ptr ch = mix_channel(i);
    const u32 sound = get(m, ch, MixChannel::sound);
    if (sound == 0 || get(m, ch, MixChannel::loop) != 0) continue;
    const i32 start = get(m, ch, MixChannel::start);
    if (start == kUnstarted) {
      set(m, ch, MixChannel::start, paint);
      started = 1;
    } else if (i32(u32(start) + u32(get(m, sound, SoundRecord::sample_count))) < paint) {
      set(m, ch, MixChannel::sound, 0u);
    }
  }
  return started;
}

GUEST_CDECL(0x43f790, audio_mix_step, void, ()) {
  if (!audio_started(m)) return;
  call(m, audio_mix_update_time);
  call(m, audio_mix_update_channels);
  const i32 sound_time = m.i32(kSoundTime);
  i32 end = ftol(double(sound_time) + cvar_float(m, kCvarMixAhead) * double(output_info(m, OutputBufferInfo::rate)));
  const i32 chunk = output_info(m, OutputBufferInfo::chunk);
  end = i32((u32(end) + u32(chunk) - 1) & u32(-chunk));
  const i32 shift = (output_info(m, OutputBufferInfo::channels) - 1) & 31;
  const i32 limit = output_info(m, OutputBufferInfo::samples) >> shift;
  if (u32(end - sound_time) > u32(limit)) end = sound_time + limit;
  call_routine<void>(m, self, kAudioOutputBeginPaint);
  call(m, audio_paint_channels, end);
  call_routine<void>(m, self, kAudioOutputSubmit);
}

GUEST_CDECL(0x43f810, audio_mix_update, void, ()) {
  if (!audio_started(m)) return;
  if (mix_debug(m) == 2) {
    i32 n = 0;
    for (u32 i = 0; i < kMixChannelCount; ++i) {
      const Ptr ch = mix_channel(i);
      const u32 sound = get(m, ch, MixChannel::sound);
      if (sound == 0 || (get(m, ch, MixChannel::left) == 0 && get(m, ch, MixChannel::right) == 0)) continue;
      engine_print(m, self, kActiveChannelFormat, get(m, ch, MixChannel::left), get(m, ch, MixChannel::right),
                   SoundRecord::name.at(sound));
      ++n;
    }
    engine_print(m, self, kActiveTotalFormat, n, m.i32(kPaintPosition));
  }
  call(m, audio_mix_step);
}

}  // namespace engine
