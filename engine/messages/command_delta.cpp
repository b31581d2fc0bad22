// User commands as deltas against the command before, and the lists of
// sound starts and stops that snapshots carry.
#include "engine/common/core_services.h"
#include "engine/common/image_data.h"
#include "engine/messages/delta.h"
#include "engine/messages/message_buffer.h"

namespace engine {

namespace {

using UC = UserCommand;
using SE = SoundEvent;

const ImageF32 kNoOrigin{kZeroF};
const ImageF32 kDefaultVolume{0x4d5768};  // volume and attenuation left out when equal

constexpr i32 kShortTimeLimit = 256;
constexpr i32 kCountBits = 6;
constexpr i32 kChannelBits = 6;
constexpr i32 kSoundIndexBits = 8;
constexpr float kVolumeNotSent = -1.0f;

}  // namespace

GUEST_CDECL(0x439960, delta_encode_usercmd, void, (Ptr msg, Ptr from, Ptr to)) {
  const i32 time = get(m, to, UC::time);
  const i32 difference = i32(u32(time) - u32(get(m, from, UC::time)));
  if (difference < kShortTimeLimit) {
    call(m, bitbuf_put_bits, msg, 1, 1);
    call(m, bitbuf_put_bits, msg, difference, 8);
  } else {
    call(m, bitbuf_put_bits, msg, 0, 1);
    call(m, bitbuf_put_bits, msg, time, 32);
  }
  for (u32 i = 0; i < 3; ++i)
    call(m, bitbuf_put_delta, msg, i32(get(m, from, UC::words, i)), i32(get(m, to, UC::words, i)), 16);
  for (u32 i = 0; i < 3; ++i)
    call(m, bitbuf_put_delta, msg, i32(get(m, from, UC::signed_bytes, i)), i32(get(m, to, UC::signed_bytes, i)), 8);
  for (u32 i = 0; i < 2; ++i)
    call(m, bitbuf_put_delta, msg, i32(get(m, from, UC::bytes, i)), i32(get(m, to, UC::bytes, i)), 8);
}

GUEST_CDECL(0x439a50, delta_decode_usercmd, void, (Ptr msg, Ptr from, Ptr to)) {
  if (call(m, bitbuf_get_bits, msg, 1) == 1)
    set(m, to, UC::time, i32(u32(get(m, from, UC::time)) + u32(call(m, bitbuf_get_bits, msg, 8))));
  else
    set(m, to, UC::time, call(m, bitbuf_get_bits, msg, 32));
  for (u32 i = 0; i < 3; ++i)
    set(m, to, UC::words, i16(call(m, bitbuf_get_delta, msg, i32(get(m, from, UC::words, i)), 16)), i);
  for (u32 i = 0; i < 3; ++i)
    set(m, to, UC::signed_bytes, i8(call(m, bitbuf_get_delta, msg, i32(get(m, from, UC::signed_bytes, i)), 8)), i);
  for (u32 i = 0; i < 2; ++i)
    set(m, to, UC::bytes, u8(call(m, bitbuf_get_delta, msg, i32(get(m, from, UC::bytes, i)), 8)), i);
}

GUEST_CDECL(0x43aaa0, sound_events_encode, void, (Ptr msg, Ptr records, i32 count)) {
  if (count == 0) {
    call(m, bitbuf_put_bits, msg, 0, 1);
    return;
  }
  call(m, bitbuf_put_bits, msg, 1, 1);
  call(m, bitbuf_put_bits, msg, count, kCountBits);
  for (i32 n = 0; n < count; ++n) {
    const Ptr event = records + SE::size * u32(n);
    if (get(m, event, SE::stop) != 0) {
      call(m, bitbuf_put_bits, msg, 1, 1);
      call(m, bitbuf_put_bits, msg, get(m, event, SE::entity), kEntityNumberBits);
      call(m, bitbuf_put_bits, msg, get(m, event, SE::channel), kChannelBits);
      continue;
    }
    call(m, bitbuf_put_bits, msg, 0, 1);
    bool positioned = false;
    for (u32 i = 0; i < 3; ++i)
      positioned = positioned || !(double(get(m, event, SE::origin, i)) == double(kNoOrigin(m)));
    if (positioned) {
      call(m, bitbuf_put_bits, msg, 1, 1);
      for (u32 i = 0; i < 3; ++i) call(m, bitbuf_put_float, msg, m.u32(SE::origin.at(event, i)));
    } else {
      call(m, bitbuf_put_bits, msg, 0, 1);
    }
    call(m, bitbuf_put_bits, msg, get(m, event, SE::entity), kEntityNumberBits);
    call(m, bitbuf_put_bits, msg, get(m, event, SE::channel), kChannelBits);
    call(m, bitbuf_put_bits, msg, i32(get(m, event, SE::sound_index)), kSoundIndexBits);
    for (const auto level : {SE::volume.offset, SE::attenuation.offset}) {
      const double value = m.f32(event + level);
      if (value == double(kDefaultVolume(m))) {
        call(m, bitbuf_put_bits, msg, 0, 1);
      } else {
        call(m, bitbuf_put_bits, msg, 1, 1);
        call(m, bitbuf_put_float, msg, m.u32(event + level));
      }
    }
  }
}

GUEST_CDECL(0x43ac30, sound_events_decode, void, (Ptr msg, Ptr records, Ptr count_word)) {
  if (call(m, bitbuf_get_bits, msg, 1) == 0) return;
  const i32 count = call(m, bitbuf_get_bits, msg, kCountBits);
  if (count > i32(kMaxSoundEvents)) return;
  m.set_i32(count_word, count);
  for (i32 n = 0; n < count; ++n) {
    const Ptr event = records + SE::size * u32(n);
    if (call(m, bitbuf_get_bits, msg, 1) == 1) {
      set(m, event, SE::entity, call(m, bitbuf_get_bits, msg, kEntityNumberBits));
      set(m, event, SE::channel, call(m, bitbuf_get_bits, msg, kChannelBits));
      set(m, event, SE::stop, 1);
      continue;
    }
    set(m, event, SE::stop, 0);
    if (call(m, bitbuf_get_bits, msg, 1) == 1) {
      for (u32 i = 0; i < 3; ++i) set(m, event, SE::origin, to_f32(call(m, bitbuf_get_float, msg)), i);
    } else {
      for (u32 i = 0; i < 3; ++i) set(m, event, SE::origin, 0.0f, i);
    }
    set(m, event, SE::entity, call(m, bitbuf_get_bits, msg, kEntityNumberBits));
    set(m, event, SE::channel, call(m, bitbuf_get_bits, msg, kChannelBits));
    set(m, event, SE::sound_index, i16(call(m, bitbuf_get_bits, msg, kSoundIndexBits)));
    for (const auto level : {SE::volume.offset, SE::attenuation.offset}) {
      const float value = call(m, bitbuf_get_bits, msg, 1) == 1 ? to_f32(call(m, bitbuf_get_float, msg)) : kVolumeNotSent;
      m.set_f32(event + level, value);
    }
  }
}

}  // namespace engine
