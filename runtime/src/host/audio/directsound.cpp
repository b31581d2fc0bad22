#include "host/audio/directsound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/audio/audio_output.h"
#include "host/mod/guest_heap.h"
#include "host/mod/guest_strings.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;
using i32 = std::int32_t;

constexpr u32 kPrimaryBuffer = 1;  // DSBCAPS_PRIMARYBUFFER
constexpr u32 kPlayLooping = 1;    // DSBPLAY_LOOPING
constexpr u32 kStatusPlaying = 1;  // DSBSTATUS_PLAYING
constexpr u32 kStatusLooping = 4;  // DSBSTATUS_LOOPING
constexpr u32 kDefaultFrequency = 22050;

// Truncated into 0 .. 2^32 - 1; NaN gives 0.
u32 unsigned_whole(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<u32>(value);
}

// Truncated towards zero into a signed 32-bit value, saturating; NaN gives 0.
i32 signed_whole(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<i32>(value);
}

void write_if_given(MachineState& m, GuestAddress out, u32 value) {
  if (out != 0) m.set_u32(out, value);
}

// Every method but CreateSoundBuffer works on the record of its object, a
// blank one when the object has none.
SoundBufferRecord& buffer_of(MachineState& m, GuestAddress self) {
  return audio_of(host_of(m)).buffers[self];
}

// --- IDirectSound -------------------------------------------------------------

u32 CreateSoundBuffer(MachineState& m, GuestAddress /*self*/, GuestAddress description, GuestAddress buffer_out,
                      u32 /*outer*/) {
  AudioState& audio = audio_of(host_of(m));
  const u32 flags = m.u32(description + 4);
  const u32 bytes = m.u32(description + 8);
  const GuestAddress format = m.u32(description + 16);

  const GuestAddress object = new_guest_com_object(m, audio.dsound_buffer_vtable);
  SoundBufferRecord record;
  if (format != 0) {
    record.channels = m.u16(format + 2);
    record.frequency = m.u32(format + 4);
    record.bits = m.u16(format + 14);
  } else {
    record.channels = 2;
    record.bits = 16;
    record.frequency = kDefaultFrequency;
  }
  if ((flags & kPrimaryBuffer) == 0) {
    record.data = guest_heap_alloc(m, std::max(bytes, 1u));
    std::memset(m.ptr(record.data), 0, bytes);
  }
  record.length = bytes;
  audio.buffers[object] = record;
  write_if_given(m, buffer_out, object);
  return 0;
}

constexpr ComSlotEntry kDirectSoundMethods[] = {
    {0x04, 1, fixed_stub<1, 1>},  // AddRef
    {0x08, 1, fixed_stub<0, 1>},  // Release
    {0x0C, 4, stdcall_import<CreateSoundBuffer>},
    {0x18, 3, fixed_stub<0, 3>},  // SetCooperativeLevel
};
constexpr u32 kDirectSoundSlots = 11;

// --- IDirectSoundBuffer ---------------------------------------------------------

u32 GetCurrentPosition(MachineState& m, GuestAddress self, GuestAddress play_out, GuestAddress write_out) {
  const u32 position = unsigned_whole(buffer_of(m, self).position);
  write_if_given(m, play_out, position);
  write_if_given(m, write_out, position);  // the write cursor is the play cursor
  return 0;
}

u32 GetVolume(MachineState& m, GuestAddress self, GuestAddress out) {
  write_if_given(m, out, static_cast<u32>(signed_whole(buffer_of(m, self).volume)));
  return 0;
}

u32 GetPan(MachineState& m, GuestAddress self, GuestAddress out) {
  write_if_given(m, out, static_cast<u32>(signed_whole(buffer_of(m, self).pan)));
  return 0;
}

u32 GetFrequency(MachineState& m, GuestAddress self, GuestAddress out) {
  write_if_given(m, out, unsigned_whole(buffer_of(m, self).frequency));
  return 0;
}

u32 GetStatus(MachineState& m, GuestAddress self, GuestAddress out) {
  const SoundBufferRecord& buffer = buffer_of(m, self);
  u32 status = 0;
  if (buffer.playing) status = buffer.looping ? kStatusPlaying | kStatusLooping : kStatusPlaying;
  write_if_given(m, out, status);
  return 0;
}

// Hands out the buffer's own guest memory; the region wraps round to the
// start when it runs past the end. Nothing is recorded, so Unlock is free.
u32 Lock(MachineState& m, GuestAddress self, u32 offset_asked, u32 bytes_asked, GuestAddress first_out,
         GuestAddress first_bytes_out, GuestAddress second_out, GuestAddress second_bytes_out, u32 /*flags*/) {
  const SoundBufferRecord& buffer = buffer_of(m, self);
  const u32 length = buffer.length;
  const u32 bytes = std::min(bytes_asked, length);
  const u32 offset = offset_asked % (length == 0 ? 1 : length);
  const u32 first = std::min(length - offset, bytes);
  write_if_given(m, first_out, buffer.data + offset);
  write_if_given(m, first_bytes_out, first);
  write_if_given(m, second_out, length - offset < bytes ? buffer.data : 0);
  write_if_given(m, second_bytes_out, bytes - first);
  return 0;
}

u32 Play(MachineState& m, GuestAddress self, u32 /*reserved*/, u32 /*priority*/, u32 flags) {
  SoundBufferRecord& buffer = buffer_of(m, self);
  buffer.playing = true;
  buffer.looping = (flags & kPlayLooping) != 0;
  return 0;
}

u32 SetCurrentPosition(MachineState& m, GuestAddress self, u32 position) {
  buffer_of(m, self).position = position;
  return 0;
}

u32 SetVolume(MachineState& m, GuestAddress self, i32 volume) {
  buffer_of(m, self).volume = volume;
  return 0;
}

u32 SetPan(MachineState& m, GuestAddress self, i32 pan) {
  buffer_of(m, self).pan = pan;
  return 0;
}

u32 SetFrequency(MachineState& m, GuestAddress self, u32 frequency) {
  SoundBufferRecord& buffer = buffer_of(m, self);
  if (frequency != 0) buffer.frequency = frequency;  // 0 keeps the buffer's own rate
  return 0;
}

u32 Stop(MachineState& m, GuestAddress self) {
  buffer_of(m, self).playing = false;
  return 0;
}

constexpr ComSlotEntry kBufferMethods[] = {
    {0x04, 1, fixed_stub<1, 1>},  // AddRef
    {0x08, 1, fixed_stub<0, 1>},  // Release
    {0x10, 3, stdcall_import<GetCurrentPosition>},
    {0x18, 2, stdcall_import<GetVolume>},
    {0x1C, 2, stdcall_import<GetPan>},
    {0x20, 2, stdcall_import<GetFrequency>},
    {0x24, 2, stdcall_import<GetStatus>},
    {0x2C, 8, stdcall_import<Lock>},
    {0x30, 4, stdcall_import<Play>},
    {0x34, 2, stdcall_import<SetCurrentPosition>},
    {0x3C, 2, stdcall_import<SetVolume>},
    {0x40, 2, stdcall_import<SetPan>},
    {0x44, 2, stdcall_import<SetFrequency>},
    {0x48, 1, stdcall_import<Stop>},
    {0x4C, 5, fixed_stub<0, 5>},  // Unlock
    {0x50, 1, fixed_stub<0, 1>},  // Restore
};
constexpr u32 kBufferSlots = 21;

// --- dsound.dll -------------------------------------------------------------------

u32 DirectSoundCreate(MachineState& m, u32 /*guid*/, GuestAddress object_out, u32 /*outer*/) {
  ::HostState& host = host_of(m);
  AudioState& audio = audio_of(host);
  if (audio.dsound_vtable == 0) {
    audio.dsound_vtable = build_guest_vtable(m, "IDirectSound", kDirectSoundSlots, kDirectSoundMethods);
    audio.dsound_buffer_vtable = build_guest_vtable(m, "IDirectSoundBuffer", kBufferSlots, kBufferMethods);
    if (audio.stream == nullptr) open_audio_output(host);
  }
  write_if_given(m, object_out, new_guest_com_object(m, audio.dsound_vtable));
  return 0;
}

// A sample of the buffer as a float; 0 where it would reach past the end.
float read_sample(const MachineState& m, const SoundBufferRecord& buffer, u32 offset, u32 sample_bytes) {
  // Bytes a read takes: one for 8-bit data, a 16-bit value otherwise.
  const std::uint64_t width = sample_bytes == 1 ? 1 : std::max<u32>(sample_bytes, 2);
  if (std::uint64_t{offset} + width > buffer.length) return 0.0f;
  if (sample_bytes == 1) return (static_cast<float>(m.u8(buffer.data + offset)) - 128.0f) / 128.0f;
  return static_cast<float>(m.i16(buffer.data + offset)) / 32768.0f;
}

}  // namespace

void mix_sound_buffer(const MachineState& m, SoundBufferRecord& buffer, float* block, std::size_t frames,
                      float& peak) {
  const u32 frame_bytes = buffer.channels * buffer.bits / 8 == 0 ? 1 : buffer.channels * buffer.bits / 8;
  const u32 sample_bytes = buffer.bits / 8;
  double pos = buffer.position / frame_bytes;
  const double length_frames = static_cast<double>(buffer.length / frame_bytes);

  const auto volume = static_cast<float>(std::pow(10.0, std::max(buffer.volume, -10000.0) / 2000.0));
  const auto left_pan = static_cast<float>(std::pow(10.0, -std::max(buffer.pan, 0.0) / 2000.0));
  const auto right_pan = static_cast<float>(std::pow(10.0, std::min(buffer.pan, 0.0) / 2000.0));
  const float left_gain = volume * left_pan;
  const float right_gain = volume * right_pan;
  const double step = buffer.frequency / kOutputRate;
  const bool stereo = buffer.channels >= 2;

  for (std::size_t i = 0; i < frames; ++i) {
    if (pos >= length_frames) {
      if (!buffer.looping) {
        buffer.playing = false;
        pos = 0;
        break;
      }
      pos -= length_frames;
    }
    const u32 frame = unsigned_whole(pos);
    const u32 left_offset = frame * buffer.channels * sample_bytes;
    const float left = read_sample(m, buffer, left_offset, sample_bytes);
    const float right = stereo ? read_sample(m, buffer, (frame * buffer.channels + 1) * sample_bytes, sample_bytes)
                               : left;
    block[2 * i] += left * left_gain;
    block[2 * i + 1] += right * right_gain;
    peak = std::fmax(peak, std::fabs(left));
    pos += step;
  }
  buffer.position = pos * frame_bytes;
}

ImportImplementation resolve_dsound(std::string_view name) {
  return name == "DirectSoundCreate" ? stdcall_import<DirectSoundCreate> : nullptr;
}

ImportLibrary dsound_library() { return {"dsound.dll", {ImportSource(resolve_dsound)}}; }

}  // namespace host
