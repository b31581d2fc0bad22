// The own mixer's painting: every playing channel added into a 32-bit stereo
// paint buffer in passes of at most 1,024 frames, each pass then transferred
// into the output buffer in its sample width and channel count.
#include <cmath>

#include "engine/sound/sound_system.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace audio;

namespace {

constexpr Address kRawBehindMessage = 0x4ec5a8;
constexpr ImageF32 kVolumeScale{kSampleFractionScale};
constexpr ImageF64 kTestSignalStep{kSamePointLimit};
constexpr ImageF64 kTestSignalLevel{0x4d57c0};
constexpr u32 kRawMask = 0x1fff;

Ptr paint_frame(i32 frame) { return kPaintBuffer + 8 * u32(frame); }

i32 clamp16(i32 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

i32 mul(i32 a, i32 b) { return i32(u32(a) * u32(b)); }

void add_frame(Machine& m, i32 frame, i32 left, i32 right) {
  const Ptr at = paint_frame(frame);
  m.set_i32(at, i32(u32(m.i32(at)) + u32(left)));
  m.set_i32(at + 4, i32(u32(m.i32(at + 4)) + u32(right)));
}

// Paints one channel for the pass [paint position, end).
void paint_channel(Machine& m, Address caller, Ptr ch, i32 end) {
  const Ptr sound = get(m, ch, MixChannel::sound);
  const i32 count = get(m, sound, SoundRecord::sample_count);
  // A sound freed under its channel has nothing left to paint.
  if (count <= 0 || get(m, sound, SoundRecord::data) == 0) return;
  const bool loop = get(m, ch, MixChannel::loop) != 0;
  const i32 paint = m.i32(kPaintPosition);
  i64 t = paint;
  while (t < end) {
    i64 offset;
    if (loop) {
      offset = i32(t) % count;
      if (offset < 0) offset += count;  // a time before 0 still reads inside the sound
    } else {
      offset = t - get(m, ch, MixChannel::start);
      // Nothing is painted before the channel's start.
      if (offset < 0) {
        t -= offset;
        offset = 0;
        if (t >= end) return;
      }
    }
    i64 n = end - t;
    if (offset + n > count) n = count - offset;
    if (n <= 0) return;
    if (get(m, sound, SoundRecord::bytes_per_sample) == 1) {
      routines::call_direct(m, caller, audio_paint_channel_8bit, ch, sound, i32(n), i32(offset), i32(t - paint));
    } else {
      routines::call_direct(m, caller, audio_paint_channel_16bit, ch, sound, i32(n), i32(offset), i32(t - paint));
    }
    t += n;
    if (!loop) return;
  }
}

}  // namespace

GUEST_CDECL(0x440760, audio_paint_channel_8bit, void, (Ptr ch, Ptr sound, i32 count, i32 offset, i32 first)) {
  const i32 v = m.i32(kPaintVolume);
  const i32 left = mul(get(m, ch, MixChannel::left), v), right = mul(get(m, ch, MixChannel::right), v);
  const Ptr data = get(m, sound, SoundRecord::data) + u32(offset);
  for (i32 i = 0; i < count; ++i) {
    const i32 s = i8(m.u8(data + u32(i)));
    add_frame(m, first + i, mul(s, left), mul(s, right));
  }
}

GUEST_CDECL(0x440840, audio_paint_channel_16bit, void, (Ptr ch, Ptr sound, i32 count, i32 offset, i32 first)) {
  const i32 v = m.i32(kPaintVolume);
  const i32 left = mul(get(m, ch, MixChannel::left), v), right = mul(get(m, ch, MixChannel::right), v);
  const Ptr data = get(m, sound, SoundRecord::data) + 2 * u32(offset);
  for (i32 i = 0; i < count; ++i) {
    const i32 s = i16(m.u16(data + 2 * u32(i)));
    add_frame(m, first + i, mul(s, left) >> 8, mul(s, right) >> 8);
  }
}

GUEST_CDECL(0x440500, audio_paint_write_stereo16, void, ()) {
  const Ptr in = m.u32(kPaintInPointer), out = m.u32(kPaintOutPointer);
  const i32 frames = m.i32(kPaintRunLength) / 2;
  for (i32 k = frames - 1; k >= 0; --k) {
    const i32 left = clamp16(m.i32(in + 8 * u32(k)) >> 8);
    const i32 right = clamp16(m.i32(in + 8 * u32(k) + 4) >> 8);
    m.set_u32(out + 4 * u32(k), (u32(right) << 16) | (u32(left) & 0xffff));
  }
}

GUEST_CDECL(0x440580, audio_paint_transfer_stereo16, void, (Ptr buffer, i32 end)) {
  const i32 frames = output_info(m, OutputBufferInfo::samples) >> 1;
  if (frames <= 0) return;  // no buffer to wrap in
  m.set_u32(kPaintInPointer, kPaintBuffer);
  i32 t = m.i32(kPaintPosition);
  while (t < end) {
    const i32 p = t & (frames - 1);
    m.set_u32(kPaintOutPointer, buffer + 4 * u32(p));
    i32 run = frames - p;
    if (run > end - t) run = end - t;
    m.set_i32(kPaintRunLength, 2 * run);
    call(m, audio_paint_write_stereo16);
    m.set_u32(kPaintInPointer, m.u32(kPaintInPointer) + 8 * u32(run));
    t += run;
  }
}

GUEST_CDECL(0x4405f0, audio_paint_transfer, void, (i32 end)) {
  const Ptr buffer = m.u32(kOutputBufferInfo + OutputBufferInfo::buffer.offset);
  const i32 channels = output_info(m, OutputBufferInfo::channels);
  const i32 samples = output_info(m, OutputBufferInfo::samples);
  const i32 bits = output_info(m, OutputBufferInfo::bits);
  const i32 paint = m.i32(kPaintPosition);
  if (cvar_integer(m, kCvarTransferSwitch) != 0) {
    for (i32 i = 0; i < end - paint; ++i) {
      const i32 v = ftol(std::sin(double(paint + i) * kTestSignalStep(m)) * kTestSignalLevel(m));
      m.set_i32(paint_frame(i), v);
      m.set_i32(paint_frame(i) + 4, v);
    }
  }
  // Without a buffer there is nowhere to write.
  if (buffer == 0) return;
  if (bits == 16 && channels == 2) {
    call(m, audio_paint_transfer_stereo16, buffer, end);
    return;
  }
  if (channels != 1 && channels != 2) return;
  const u32 mask = u32(samples) - 1;
  const i32 count = (end - paint) * channels;
  u32 out = (u32(paint) * u32(channels)) & mask;
  const u32 step = u32(3 - channels);
  Ptr in = kPaintBuffer;
  for (i32 i = 0; i < count; ++i) {
    const i32 v = clamp16(m.i32(in) >> 8);
    if (bits == 16) {
      m.set_u16(buffer + 2 * out, u16(v));
    } else if (bits == 8) {
      m.set_u8(buffer + out, u8((v >> 8) ^ 0x80));
    }
    out = (out + 1) & mask;
    in += 4 * step;
  }
}

GUEST_CDECL(0x440940, audio_paint_channels, void, (i32 end)) {
  m.set_i32(kPaintVolume, ftol(cvar_float(m, kCvarSoundVolume) * double(kVolumeScale(m))));
  while (m.i32(kPaintPosition) < end) {
    const i32 paint = m.i32(kPaintPosition);
    const i32 pass_end = i64(end) - paint > kPaintFrames ? paint + i32(kPaintFrames) : end;
    const i32 raw_end = m.i32(kRawEnd);
    if (raw_end < paint) {
      if (raw_end != 0) engine_print_developer(m, self, kRawBehindMessage);
      for (i32 i = 0; i < pass_end - paint; ++i) {
        m.set_i32(paint_frame(i), 0);
        m.set_i32(paint_frame(i) + 4, 0);
      }
    } else {
      const i32 copied_end = raw_end < pass_end ? raw_end : pass_end;
      i32 t = paint;
      for (; t < copied_end; ++t) {
        const Ptr raw = kRawSamples + 8 * (u32(t) & kRawMask);
        m.set_i32(paint_frame(t - paint), m.i32(raw));
        m.set_i32(paint_frame(t - paint) + 4, m.i32(raw + 4));
      }
      for (; t < pass_end; ++t) {
        m.set_i32(paint_frame(t - paint), 0);
        m.set_i32(paint_frame(t - paint) + 4, 0);
      }
    }
    for (u32 i = 0; i < kMixChannelCount; ++i) {
      const Ptr ch = mix_channel(i);
      if (get(m, ch, MixChannel::sound) == 0) continue;
      if (get(m, ch, MixChannel::left) == 0 && get(m, ch, MixChannel::right) == 0) continue;
      paint_channel(m, self, ch, pass_end);
    }
    call(m, audio_paint_transfer, pass_end);
    m.set_i32(kPaintPosition, pass_end);
  }
}

}  // namespace engine
