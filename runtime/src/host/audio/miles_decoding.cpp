#include "host/audio/miles_decoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/audio/miles_mp3.h"
#include "host/mod/guest_strings.h"

namespace host {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatMpegLayer3 = 0x55;
constexpr std::size_t kHashedBytes = 64;

std::uint16_t le16(Bytes bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t le32(Bytes bytes, std::uint64_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}
bool has_tag(Bytes bytes, std::uint64_t at, std::string_view tag) {
  return at + tag.size() <= bytes.size() && std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

struct Chunk {
  std::string_view id;
  std::uint64_t content = 0;  // offset of the content
  std::uint32_t length = 0;   // as the header says; may run past the image
};

// Calls `visit` for each chunk after the WAVE header whose 8-byte header
// lies wholly in the image; `visit` returns false to end the walk. Offsets
// are 64-bit so lengths near 2^32 cannot wrap.
template <class Visit>
void walk_chunks(Bytes image, Visit visit) {
  std::uint64_t at = 12;
  while (at + 8 <= image.size()) {
    const Chunk chunk{std::string_view(reinterpret_cast<const char*>(image.data() + at), 4), at + 8,
                      le32(image, at + 4)};
    if (!visit(chunk)) return;
    at = chunk.content + chunk.length + (chunk.length & 1u);
  }
}

bool is_wave(Bytes image) { return image.size() >= 20 && has_tag(image, 8, "WAVE"); }

// The content of a chunk, cut at the end of the image.
Bytes chunk_content(Bytes image, const Chunk& chunk) {
  const std::uint64_t end = std::min<std::uint64_t>(image.size(), chunk.content + chunk.length);
  return image.subspan(chunk.content, end - chunk.content);
}

std::optional<SampleData> decode_pcm(Bytes image) {
  std::uint16_t channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::optional<Bytes> samples;
  bool usable = true;
  walk_chunks(image, [&](const Chunk& chunk) {
    if (chunk.id == "fmt ") {
      if (chunk.content + 16 > image.size() || le16(image, chunk.content) != kFormatPcm) {
        usable = false;
        return false;
      }
      channels = le16(image, chunk.content + 2);
      rate = le32(image, chunk.content + 4);
      bits = le16(image, chunk.content + 14);
    } else if (chunk.id == "data") {
      samples = chunk_content(image, chunk);
    }
    return true;
  });
  if (!usable || !samples || channels == 0 || rate == 0 || (bits != 8 && bits != 16)) return std::nullopt;

  SampleData data;
  data.channels = channels;
  data.rate = rate;
  if (bits == 16) {
    data.values.resize(samples->size() / 2);
    for (std::size_t i = 0; i < data.values.size(); ++i)
      data.values[i] = static_cast<float>(static_cast<std::int16_t>(le16(*samples, 2 * i))) / 32768.0f;
  } else {
    data.values.resize(samples->size());
    for (std::size_t i = 0; i < data.values.size(); ++i)
      data.values[i] = (static_cast<float>((*samples)[i]) - 128.0f) / 128.0f;
  }
  return data;
}

// The first "data" chunk met while the last format seen is MPEG layer III.
std::optional<Bytes> mpeg_content(Bytes image) {
  std::optional<std::uint16_t> format;
  std::optional<Bytes> content;
  walk_chunks(image, [&](const Chunk& chunk) {
    if (chunk.id == "fmt ") {
      if (chunk.content + 2 > image.size()) return false;
      format = le16(image, chunk.content);
    } else if (chunk.id == "data" && format == kFormatMpegLayer3) {
      content = chunk_content(image, chunk);
      return false;
    }
    return true;
  });
  return content;
}

struct Decoded {
  std::optional<SampleData> data;
  bool asked_mp3 = false;  // whether the image went to the MP3 decoder
};

Decoded decode_image(Bytes image) {
  if (!has_tag(image, 0, "RIFF")) return {decode_mp3(image), true};
  if (!is_wave(image)) return {};
  if (std::optional<SampleData> pcm = decode_pcm(image)) return {std::move(pcm), false};
  if (const std::optional<Bytes> mpeg = mpeg_content(image)) return {decode_mp3(*mpeg), true};
  return {};
}

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void report_undecodable(std::uint32_t size, cpu::GuestAddress address) {
  char text[96];
  std::snprintf(text, sizeof text, "mss32: can't decode a %u-byte sound at 0x%x", size, address);
  print_line(text);
}

}  // namespace

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::optional<SampleData> decode_sound_image(std::span<const std::uint8_t> image) {
  return decode_image(image).data;
}

std::shared_ptr<const SampleData> decode_sample(MilesState& miles, const cpu::MachineState& m,
                                                cpu::GuestAddress address, SoundSize mode, std::uint32_t size) {
  if (address == 0) return nullptr;
  if (mode == SoundSize::FromHeader) {
    if (!fits_guest_space(address, 4) || std::memcmp(m.ptr(address), "RIFF", 4) != 0) return nullptr;
    const std::uint64_t whole = fits_guest_space(address, 8) ? std::uint64_t{m.u32(address + 4)} + 8 : ~0ull;
    size = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, 0xFFFFFFFFu));
  }
  // An image past the top of the guest space is none the guest could have
  // loaded: refused rather than read.
  if (!fits_guest_space(address, size)) {
    report_undecodable(size, address);
    return nullptr;
  }
  const Bytes image(m.ptr(address), size);

  const DecodeCacheKey key{address, size, fnv1a_64(image.first(std::min<std::size_t>(size, kHashedBytes)))};
  if (const auto cached = miles.decode_cache.find(key); cached != miles.decode_cache.end()) return cached->second;

  // Nothing else runs while the game thread decodes, so the guest's bytes
  // are read in place rather than copied first.
  Decoded decoded;
  try {
    decoded = decode_image(image);
  } catch (const std::bad_alloc&) {  // a size no sound has
    decoded = {};
  } catch (const std::length_error&) {
    decoded = {};
  }
  if (!decoded.data) {
    if (decoded.asked_mp3 && !can_decode_mp3() && !miles.told_no_mp3) {
      miles.told_no_mp3 = true;
      print_line("mss32: this build has no MP3 decoder, so MP3 sounds stay silent");
    }
    report_undecodable(size, address);
    return nullptr;
  }
  auto shared = std::make_shared<const SampleData>(std::move(*decoded.data));
  miles.decode_cache.insert_or_assign(key, shared);
  return shared;
}

}  // namespace host
