// The Miles area of the host state: every sample handle's record, the
// decoded sounds they play, the 3D listener and the master volume.
// Only the game thread touches it (the sample calls and the mix cycle).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cpu/machine_state.h"
#include "host/mod/host_state.h"

namespace host {

// Fixed handle values the interface hands out.
inline constexpr std::uint32_t kMilesDigitalDriver = 0x7F000010u;
inline constexpr std::uint32_t kMiles3DProvider = 0x7F000002u;
inline constexpr std::uint32_t kMiles3DListener = 0x7F000001u;
inline constexpr std::uint32_t kFirstMilesSample = 0x7F010000u;

// Sample status codes as the guest reads them.
inline constexpr std::uint32_t kSampleFree = 1;  // answered only for a handle without a record
inline constexpr std::uint32_t kSampleDone = 2;
inline constexpr std::uint32_t kSamplePlaying = 4;
inline constexpr std::uint32_t kSampleStopped = 8;

// A decoded sound: interleaved float frames at their own rate. Never
// changed once made; shared by the decode cache and every sample playing it.
struct SampleData {
  std::vector<float> values;  // nominally -1 .. 1
  std::uint64_t channels = 1;
  double rate = 0;  // frames a second

  std::uint64_t frames() const { return values.size() / channels; }
};

using Vector3 = std::array<float, 3>;

struct MilesSample {
  std::shared_ptr<const SampleData> data;
  std::uint32_t status = kSampleDone;
  double position = 0;          // frames of `data`, fractional
  std::uint32_t loop_count = 1; // 1 once, 0 for ever, k times
  double loop_start = 0;
  std::optional<double> loop_end;  // none: the end of `data`
  float volume = 1.0f;             // 0 .. 1
  float pan = 0.5f;                // 0 left .. 1 right; not for 3D samples
  Vector3 position_3d{0, 0, 0};
  float min_distance = 1.0f;
  float max_distance = 1e9f;
  bool is_3d = false;
};

// Where and what a sound image was: found again by address, size and a
// hash of its first 64 bytes.
struct DecodeCacheKey {
  cpu::GuestAddress address = 0;
  std::uint32_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const DecodeCacheKey&) const = default;
};

struct DecodeCacheKeyHash {
  std::size_t operator()(const DecodeCacheKey& key) const {
    const std::uint64_t place = (std::uint64_t{key.address} << 32) | key.size;
    return static_cast<std::size_t>(key.hash ^ (place * 0x9E3779B97F4A7C15ull));
  }
};

struct MilesState {
  std::unordered_map<std::uint32_t, MilesSample> samples;
  std::unordered_map<DecodeCacheKey, std::shared_ptr<const SampleData>, DecodeCacheKeyHash> decode_cache;
  std::uint32_t next_sample_handle = kFirstMilesSample;
  Vector3 listener_position{0, 0, 0};
  Vector3 listener_front{0, 0, 1};
  Vector3 listener_up{0, 1, 0};
  float master_volume = 1.0f;
  cpu::GuestAddress last_error_text = 0;     // made on first use
  cpu::GuestAddress provider_name_text = 0;  // made on first use
  bool told_no_mp3 = false;                  // the once-a-run note of a build without MP3
  // Reused by every mixing pass, so a pass allocates nothing once warm.
  std::vector<MilesSample*> playing;
};

// The Miles area, made in its initial state on first use.
MilesState& miles_of(::HostState& host);

// The record of `handle`, a default one being made first when there is none.
MilesSample& sample_record(MilesState& miles, std::uint32_t handle);

}  // namespace host
