// Turning a sound file image in guest memory into a SampleData: RIFF WAVE
// with 8- or 16-bit PCM, RIFF WAVE carrying MPEG layer III, or a bare MP3
// stream. Every success is kept in the decode cache for the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "cpu/machine_state.h"
#include "host/audio/miles_state.h"

namespace host {

enum class SoundSize {
  Given,       // the guest passes the image's size
  FromHeader,  // the RIFF header's chunk size + 8
};

// 64-bit FNV-1a.
std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes);

// The decoded image, or none: silently for address 0 and for a non-RIFF
// image with the size from the header, otherwise with the line
// "mss32: can't decode a <size>-byte sound at 0x<address>". An image that
// runs past the top of the guest space is refused the same way.
std::shared_ptr<const SampleData> decode_sample(MilesState& miles, const cpu::MachineState& m,
                                                cpu::GuestAddress address, SoundSize mode, std::uint32_t size);

// The decoding of one image held on the host (no cache, no message).
std::optional<SampleData> decode_sound_image(std::span<const std::uint8_t> image);

}  // namespace host
