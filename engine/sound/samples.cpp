// Sample files: WAVE files kept whole for the sound library, or decoded and
// converted to the own mixer's rate and width; files only the library can
// decode are kept whole without a look inside.
#include <cstdint>

#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/sound/sound_system.h"
#include "engine/utilities/byte_order.h"

namespace engine {

using namespace audio;

namespace {

// The parse state of one WAVE image.
constexpr Address kWavDataStart = 0xa60dbc;
constexpr Address kWavEnd = 0xa60dac;
constexpr Address kWavNextChunk = 0xa60db0;
constexpr Address kWavRead = 0xa60db4;
constexpr Address kWavChunkLength = 0xa60db8;

constexpr Address kRiffName = 0x4ec57c;
constexpr Address kWaveFormType = 0x4ec574;
constexpr Address kFormatName = 0x4ec56c;
constexpr Address kDataName = 0x4ec534;
constexpr Address kNotWaveMessage = 0x4ec4e4;
constexpr Address kNoFormatMessage = 0x4ec558;
constexpr Address kNotPcmMessage = 0x4ec53c;
constexpr Address kNoDataMessage = 0x4ec520;
constexpr Address kNotMonoMessage = 0x4ec584;

constexpr ImageF32 kMillisecondsPerSecond{kMillisecondsPerSecondF};
constexpr ImageF32 kOne{kOneF};
constexpr ImageF32 kFractionScale{kSampleFractionScale};


bool library_mode(const Machine& m) { return m.i32(kMilesMode) != 0; }
bool output_8bit(const Machine& m) { return cvar_integer(m, kCvarOutput8bit) != 0; }

// Whether `bytes` bytes from `at` lie inside the image being parsed.
bool inside(const Machine& m, Ptr at, u32 bytes) {
  const Ptr end = m.u32(kWavEnd);
  return at <= end && end - at >= bytes;
}

constexpr Address kParse = 0x43ffe0;

// The parse from the format chunk's search on; the info is written at
// `result` as far as it got.
void parse_from_format(Machine& m, Address caller, Ptr result, Ptr name, Ptr image) {
  const Ptr chunk = m.u32(kWavRead);
  // Format code, channels, rate, byte rate and alignment, bits: 16 bytes after the header.
  if (chunk == 0 || !inside(m, chunk, 8 + 16)) {
    engine_print(m, caller, kNoFormatMessage, name);
    return;
  }
  m.set_u32(kWavRead, chunk + 8);
  const i32 format = i16(routines::call_direct(m, caller, wav_read_le16));
  const i32 channels = i16(routines::call_direct(m, caller, wav_read_le16));
  const i32 rate = routines::call_direct(m, caller, wav_read_le32);
  m.set_u32(kWavRead, m.u32(kWavRead) + 6);
  const i32 bits = i16(routines::call_direct(m, caller, wav_read_le16));
  const i32 bytes_per_sample = bits / 8;
  set(m, result, WavInfo::format, format);
  set(m, result, WavInfo::channels, channels);
  set(m, result, WavInfo::rate, rate);
  set(m, result, WavInfo::bytes_per_sample, bytes_per_sample);
  // Samples narrower than a byte or no rate can't be played: the file is
  // refused as one the loaders don't take.
  if (bytes_per_sample <= 0 || rate <= 0) {
    set(m, result, WavInfo::channels, 0);
    engine_print(m, caller, kNotPcmMessage, name);
    return;
  }
  if (format != 1) {
    engine_print(m, caller, kNotPcmMessage, name);
    return;
  }
  routines::call_direct(m, caller, wav_find_chunk, kDataName);
  const Ptr data = m.u32(kWavRead);
  if (data == 0 || !inside(m, data, 8)) {
    engine_print(m, caller, kNoDataMessage, name);
    return;
  }
  m.set_u32(kWavRead, data + 4);
  const i32 length = routines::call_direct(m, caller, wav_read_le32);
  const Ptr first = m.u32(kWavRead);
  // Data running past the image is refused the same way.
  if (length < 0 || !inside(m, first, u32(length))) {
    set(m, result, WavInfo::channels, 0);
    engine_print(m, caller, kNoDataMessage, name);
    return;
  }
  set(m, result, WavInfo::samples, length / bytes_per_sample);
  set(m, result, WavInfo::data_offset, i32(first - image));
}

void clear_info(Machine& m, Ptr result) {
  for (u32 i = 0; i < WavInfo::size; i += 4) m.set_u32(result + i, 0);
}

// One source sample as a signed 16-bit value.
i32 source_sample(Machine& m, Address caller, Ptr source, i32 width, i32 index) {
  if (width == 2)
    return i16(call_routine<u32>(m, caller, routines::kByteorderLe16, u32(m.u16(source + 2 * u32(index)))));
  return (i32(m.u8(source + u32(index))) - 128) << 8;
}

}  // namespace

GUEST_CDECL(0x43fef0, wav_read_le16, i32, ()) {
  const Ptr at = m.u32(kWavRead);
  m.set_u32(kWavRead, at + 2);
  return i32(m.u16(at));
}

GUEST_CDECL(0x43ff10, wav_read_le32, i32, ()) {
  const Ptr at = m.u32(kWavRead);
  m.set_u32(kWavRead, at + 4);
  return m.i32(at);
}

GUEST_CDECL(0x43ff50, wav_find_next_chunk, void, (Ptr chunk_name)) {
  const Ptr end = m.u32(kWavEnd);
  while (m.u32(kWavNextChunk) < end) {
    const Ptr header = m.u32(kWavNextChunk);
    // A header cut off by the end of the image is no chunk.
    if (!inside(m, header, 8)) break;
    m.set_u32(kWavRead, header + 4);
    const i32 length = call(m, wav_read_le32);
    m.set_i32(kWavChunkLength, length);
    if (length < 0) break;
    m.set_u32(kWavRead, header);
    const u64 next = u64(header) + 8 + ((u64(u32(length)) + 1) & ~u64(1));
    m.set_u32(kWavNextChunk, next > end ? end : Ptr(next));
    if (call(m, crt_strncmp, header, chunk_name, 4u) == 0) return;
  }
  m.set_u32(kWavRead, 0);
}

GUEST_CDECL(0x43ffc0, wav_find_chunk, void, (Ptr chunk_name)) {
  m.set_u32(kWavNextChunk, m.u32(kWavDataStart));
  call(m, wav_find_next_chunk, chunk_name);
}

GUEST_CDECL(0x43ffe0, audio_parse_wav_header, Sret, (Sret result, Ptr name, Ptr image, i32 length)) {
  clear_info(m, result);
  if (image == 0) return result;
  m.set_u32(kWavDataStart, image);
  m.set_u32(kWavEnd, image + u32(length));
  call(m, wav_find_chunk, kRiffName);
  const Ptr riff = m.u32(kWavRead);
  if (riff == 0 || !inside(m, riff, 12) || call(m, crt_strncmp, riff + 8, kWaveFormType, 4u) != 0) {
    engine_print(m, self, kNotWaveMessage, name);
    return result;
  }
  m.set_u32(kWavDataStart, riff + 12);
  call(m, wav_find_chunk, kFormatName);
  parse_from_format(m, self, result, name, image);
  return result;
}

// Entered after the format chunk's search, with the parse state as that
// search left it.
GUEST_CDECL(0x440065, audio_parse_wav_header_after_format_search, Sret,
            (Sret result, Ptr name, Ptr image, i32)) {
  clear_info(m, result);
  parse_from_format(m, self, result, name, image);
  return result;
}

GUEST_CDECL(0x440170, audio_resample_sample, void, (Ptr record, i32 source_rate, i32 source_width, Ptr source)) {
  const i32 source_samples = get(m, record, SoundRecord::sample_count);
  const double step = double(source_rate) / double(output_info(m, OutputBufferInfo::rate));
  const i32 count = ftol(double(source_samples) / step);
  set(m, record, SoundRecord::sample_count, count);
  const i32 width = output_8bit(m) ? 1 : source_width;
  set(m, record, SoundRecord::bytes_per_sample, width);
  const Ptr out = get(m, record, SoundRecord::data);

  if (step == double(kOne(m)) && source_width == 1 && width == 1) {
    for (i32 i = 0; i < count; ++i) m.set_u8(out + u32(i), m.u8(source + u32(i)) ^ 0x80);
    return;
  }
  const i32 fraction_step = ftol(step * double(kFractionScale(m)));
  i32 position = 0;
  for (i32 i = 0; i < count; ++i) {
    const i32 index = position >> 8;
    position = i32(u32(position) + u32(fraction_step));
    // A position that ran out of the source (a step too small to count) reads silence.
    const i32 s = index >= 0 && index < source_samples ? source_sample(m, self, source, source_width, index) : 0;
    if (width == 2) {
      m.set_u16(out + 2 * u32(i), u16(s));
    } else {
      m.set_u8(out + u32(i), u8(s >> 8));
    }
  }
}

GUEST_CDECL(0x440480, audio_load_library_file, i32, (Ptr name, Ptr record)) {
  if (!library_mode(m)) return 0;
  StackBuffer handle(m, 4);
  m.set_u32(handle, 0);
  const i32 length = call_routine<i32>(m, self, kVfsOpenFile, name, Ptr(handle), 0, 1);
  if (length <= 0) {
    if (m.u32(handle) != 0) call_routine<void>(m, self, kVfsCloseHandle, m.u32(handle));
    return 0;
  }
  const Ptr data = call_routine<Ptr>(m, self, routines::kTagmemAlloc, length, kSoundTag);
  set(m, record, SoundRecord::data, data);
  set(m, record, SoundRecord::sample_count, length);
  set(m, record, SoundRecord::bytes_per_sample, 1);
  call_routine<i32>(m, self, kVfsReadBytes, data, length, m.u32(handle));
  call_routine<void>(m, self, kVfsCloseHandle, m.u32(handle));
  return 1;
}

GUEST_CDECL(0x440270, audio_load_sample, i32, (Ptr name, Ptr record)) {
  if (m.u8(name) == '*') return 0;
  StackBuffer info(m, WavInfo::size);
  if (library_mode(m)) {
    if (call(m, crt_strstr, name, kFileTypeText) != 0) return call(m, audio_load_library_file, name, record);
    StackBuffer handle(m, 4);
    m.set_u32(handle, 0);
    const i32 length = call_routine<i32>(m, self, kVfsOpenFile, name, Ptr(handle), 0, 1);
    if (length <= 0) {
      if (m.u32(handle) != 0) call_routine<void>(m, self, kVfsCloseHandle, m.u32(handle));
      return 0;
    }
    const Ptr data = call_routine<Ptr>(m, self, routines::kTagmemAlloc, length, kSoundTag);
    set(m, record, SoundRecord::data, data);
    call_routine<i32>(m, self, kVfsReadBytes, data, length, m.u32(handle));
    call_routine<void>(m, self, kVfsCloseHandle, m.u32(handle));
    call(m, audio_parse_wav_header, Sret{info}, name, data, length);
    if (get(m, info, WavInfo::channels) != 1) {
      engine_print(m, self, kNotMonoMessage, name);
      call_routine<void>(m, self, routines::kTagmemFree, data);
      set(m, record, SoundRecord::data, 0u);
      return 0;
    }
    const i32 samples = get(m, info, WavInfo::samples);
    set(m, record, SoundRecord::sample_count, samples);
    set(m, record, SoundRecord::bytes_per_sample, get(m, info, WavInfo::bytes_per_sample));
    const double seconds = double(samples) / double(get(m, info, WavInfo::rate));
    set(m, record, SoundRecord::play_length, to_f32(seconds * double(kMillisecondsPerSecond(m))));
    return 1;
  }

  StackBuffer block(m, 4);
  m.set_u32(block, 0);
  const i32 length = call_routine<i32>(m, self, kVfsLoadFileDefault, name, Ptr(block));
  const Ptr image = m.u32(block);
  if (image == 0) return 0;
  call(m, audio_parse_wav_header, Sret{info}, name, image, length);
  const i32 channels = get(m, info, WavInfo::channels);
  if (channels != 1) {
    engine_print(m, self, kNotMonoMessage, name);
    call_routine<void>(m, self, kVfsReleaseLoadedFile, image);
    return 0;
  }
  const i32 rate = get(m, info, WavInfo::rate);
  const i32 width = get(m, info, WavInfo::bytes_per_sample);
  const i32 samples = get(m, info, WavInfo::samples);
  const double step = double(rate) / double(output_info(m, OutputBufferInfo::rate));
  const i32 converted = ftol(double(samples) / step);
  const i64 size = output_8bit(m) ? i64(converted) * channels : i64(converted) * width * channels;
  // A conversion that no block could hold is refused rather than cut short.
  if (converted < 0 || size > INT32_MAX) {
    engine_print(m, self, kNoDataMessage, name);
    call_routine<void>(m, self, kVfsReleaseLoadedFile, image);
    return 0;
  }
  set(m, record, SoundRecord::sample_count, samples);
  set(m, record, SoundRecord::bytes_per_sample, width);
  set(m, record, SoundRecord::data, call_routine<Ptr>(m, self, routines::kTagmemAlloc, i32(size), kSoundTag));
  call(m, audio_resample_sample, record, rate, width, image + u32(get(m, info, WavInfo::data_offset)));
  call_routine<void>(m, self, kVfsReleaseLoadedFile, image);
  return 1;
}

}  // namespace engine
