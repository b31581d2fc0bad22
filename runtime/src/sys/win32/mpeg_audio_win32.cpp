#include "sys/mpeg_audio.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
// clang-format on

#include <algorithm>
#include <cstring>

namespace sys {

namespace {

// The first frame header of the stream tells the codec what it gets.
struct FrameHeader {
  std::uint32_t rate = 0, channels = 0, kbit_rate = 0;
  bool mpeg1 = false;
  std::size_t offset = 0;  // where the frame starts
};

std::optional<FrameHeader> parse_header(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const unsigned version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const unsigned layer = (p[1] >> 1) & 3;    // 1: layer III
  const unsigned bitrate_index = p[2] >> 4, rate_index = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return std::nullopt;
  static constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};
  static constexpr std::uint32_t kMpeg1Kbit[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr std::uint32_t kMpeg2Kbit[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  FrameHeader h;
  h.mpeg1 = version == 3;
  h.rate = kRates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  h.kbit_rate = h.mpeg1 ? kMpeg1Kbit[bitrate_index] : kMpeg2Kbit[bitrate_index];
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  return h;
}

// The first frame header, looked for in the first 64 KiB (past a tag or junk).
std::optional<FrameHeader> find_first_frame(std::span<const std::uint8_t> bytes) {
  const std::size_t end = std::min<std::size_t>(bytes.size(), 64 * 1024);
  for (std::size_t at = 0; at + 4 <= end; ++at) {
    if (auto h = parse_header(bytes.data() + at)) {
      h->offset = at;
      return h;
    }
  }
  return std::nullopt;
}

struct Stream {
  HACMSTREAM handle = nullptr;
  ~Stream() {
    if (handle) acmStreamClose(handle, 0);
  }
};

constexpr DWORD kSourcePiece = 16 * 1024;

}  // namespace

bool can_decode_mpeg_audio() { return true; }

std::optional<DecodedAudio> decode_mpeg_audio(std::span<const std::uint8_t> bytes) {
  const std::optional<FrameHeader> first = find_first_frame(bytes);
  if (!first) return std::nullopt;

  MPEGLAYER3WAVEFORMAT mp3{};
  mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  mp3.wfx.nChannels = static_cast<WORD>(first->channels);
  mp3.wfx.nSamplesPerSec = first->rate;
  mp3.wfx.nAvgBytesPerSec = first->kbit_rate * 1000 / 8;
  mp3.wfx.nBlockAlign = 1;
  mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  mp3.wID = MPEGLAYER3_ID_MPEG;
  mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
  mp3.nBlockSize = static_cast<WORD>((first->mpeg1 ? 144 : 72) * first->kbit_rate * 1000 / first->rate);
  mp3.nFramesPerBlock = 1;

  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = mp3.wfx.nChannels;
  pcm.nSamplesPerSec = first->rate;
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = static_cast<WORD>(2 * pcm.nChannels);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;

  Stream stream;
  if (acmStreamOpen(&stream.handle, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
    return std::nullopt;
  DWORD out_size = 0;
  if (acmStreamSize(stream.handle, kSourcePiece, &out_size, ACM_STREAMSIZEF_SOURCE) != 0 || out_size == 0)
    return std::nullopt;

  std::vector<BYTE> source(kSourcePiece), output(out_size);
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof header;
  header.pbSrc = source.data();
  header.cbSrcLength = kSourcePiece;
  header.pbDst = output.data();
  header.cbDstLength = out_size;
  if (acmStreamPrepareHeader(stream.handle, &header, 0) != 0) return std::nullopt;

  DecodedAudio data;
  data.channels = first->channels;
  data.rate = first->rate;
  std::size_t next = first->offset;  // the first byte not yet handed over
  DWORD held = 0;                    // bytes the codec left in `source`
  for (;;) {
    const DWORD fresh = static_cast<DWORD>(std::min<std::size_t>(kSourcePiece - held, bytes.size() - next));
    std::memcpy(source.data() + held, bytes.data() + next, fresh);
    next += fresh;
    const bool last = next == bytes.size();
    header.cbSrcLength = held + fresh;
    const DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (last ? ACM_STREAMCONVERTF_END : 0);
    if (acmStreamConvert(stream.handle, &header, flags) != 0) break;
    for (DWORD i = 0; i + 1 < header.cbDstLengthUsed; i += 2) {
      std::int16_t v;
      std::memcpy(&v, output.data() + i, 2);
      data.values.push_back(static_cast<float>(v) / 32768.0f);
    }
    const DWORD used = std::min(header.cbSrcLengthUsed, header.cbSrcLength);
    held = header.cbSrcLength - used;
    std::memmove(source.data(), source.data() + used, held);
    // Nothing taken and nothing made: the codec can't get past this point.
    if (used == 0 && header.cbDstLengthUsed == 0 && (last || held == kSourcePiece)) break;
    if (last && held == 0) break;
  }
  header.cbSrcLength = kSourcePiece;
  acmStreamUnprepareHeader(stream.handle, &header, 0);
  if (data.values.empty()) return std::nullopt;
  return data;
}

}  // namespace sys
