#include "host/audio/miles_samples.h"

#include <algorithm>
#include <cmath>

#include "host/audio/miles_decoding.h"
#include "host/audio/miles_state.h"

namespace host {

MilesState& miles_of(::HostState& host) { return host.miles.ensure(); }

MilesSample& sample_record(MilesState& miles, std::uint32_t handle) {
  return miles.samples.try_emplace(handle).first->second;
}

namespace miles {

namespace {

constexpr double kRateWithoutData = 22050.0;

MilesState& state(MachineState& m) { return miles_of(host_of(m)); }
MilesSample& record(MachineState& m, u32 handle) { return sample_record(state(m), handle); }

// Guest positions and lengths count 2 bytes a value, whatever the file held.
double bytes_per_frame(const MilesSample& sample) {
  return sample.data ? 2.0 * static_cast<double>(sample.data->channels) : 2.0;
}

// A non-negative count for the guest, saturated at 32 bits.
u32 clamp_to_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<u32>(value);
}

u32 allocate(MachineState& m, bool is_3d) {
  MilesState& miles = state(m);
  const u32 handle = miles.next_sample_handle++;
  MilesSample& sample = miles.samples.insert_or_assign(handle, MilesSample{}).first->second;
  sample.is_3d = is_3d;
  return handle;
}

u32 load(MachineState& m, u32 handle, u32 image, SoundSize mode, u32 size) {
  MilesState& miles = state(m);
  std::shared_ptr<const SampleData> data = decode_sample(miles, m, image, mode, size);
  MilesSample& sample = sample_record(miles, handle);
  const bool decoded = data != nullptr;
  sample.data = std::move(data);
  sample.loop_end.reset();
  sample.position = 0;
  sample.loop_start = 0;
  sample.status = kSampleDone;
  if (mode == SoundSize::FromHeader) sample.loop_count = 1;
  return decoded ? 1 : 0;
}

}  // namespace

float miles_level(u32 value) { return static_cast<float>(std::min<u32>(value, 127)) / 127.0f; }

u32 AIL_shutdown(MachineState& m) {
  state(m).samples.clear();
  return 0;
}

u32 AIL_active_sample_count(MachineState& m, u32 /*driver*/) {
  const MilesState& miles = state(m);
  return static_cast<u32>(std::count_if(miles.samples.begin(), miles.samples.end(),
                                        [](const auto& entry) { return entry.second.status == kSamplePlaying; }));
}

u32 AIL_allocate_sample_handle(MachineState& m, u32 /*driver*/) { return allocate(m, false); }
u32 AIL_allocate_3D_sample_handle(MachineState& m, u32 /*provider*/) { return allocate(m, true); }

u32 AIL_release_sample_handle(MachineState& m, u32 sample) {
  state(m).samples.erase(sample);
  return 0;
}

u32 AIL_init_sample(MachineState& m, u32 sample) {
  record(m, sample) = MilesSample{};
  return 0;
}

u32 AIL_set_named_sample_file(MachineState& m, u32 sample, u32 /*type_suffix*/, u32 image, u32 size,
                              u32 /*block*/) {
  return load(m, sample, image, SoundSize::Given, size);
}

u32 AIL_set_3D_sample_file(MachineState& m, u32 sample, u32 image) {
  return load(m, sample, image, SoundSize::FromHeader, 0);
}

u32 AIL_start_sample(MachineState& m, u32 handle) {
  MilesSample& sample = record(m, handle);
  if (sample.data) {
    sample.position = 0;
    sample.status = kSamplePlaying;
  }
  return 0;
}

u32 AIL_stop_sample(MachineState& m, u32 handle) {
  MilesSample& sample = record(m, handle);
  if (sample.status == kSamplePlaying) sample.status = kSampleStopped;
  return 0;
}

u32 AIL_resume_sample(MachineState& m, u32 handle) {
  MilesSample& sample = record(m, handle);
  if (sample.data && (sample.status == kSampleStopped || sample.status == kSampleDone))
    sample.status = kSamplePlaying;
  return 0;
}

u32 AIL_end_sample(MachineState& m, u32 handle) {
  record(m, handle).status = kSampleDone;
  return 0;
}

u32 AIL_sample_status(MachineState& m, u32 handle) {
  const MilesState& miles = state(m);
  const auto it = miles.samples.find(handle);
  return it == miles.samples.end() ? kSampleFree : it->second.status;
}

u32 AIL_set_sample_loop_count(MachineState& m, u32 sample, u32 count) {
  record(m, sample).loop_count = count;
  return 0;
}

u32 AIL_set_sample_loop_block(MachineState& m, u32 handle, u32 start, u32 end) {
  MilesSample& sample = record(m, handle);
  const double frame_bytes = bytes_per_frame(sample);
  sample.loop_start = std::max(static_cast<std::int32_t>(start), 0) / frame_bytes;
  if (static_cast<std::int32_t>(end) >= 0)
    sample.loop_end = static_cast<std::int32_t>(end) / frame_bytes;
  else
    sample.loop_end.reset();
  return 0;
}

u32 AIL_set_sample_volume(MachineState& m, u32 sample, u32 volume) {
  record(m, sample).volume = miles_level(volume);
  return 0;
}

u32 AIL_set_sample_pan(MachineState& m, u32 sample, u32 pan) {
  record(m, sample).pan = miles_level(pan);
  return 0;
}

u32 AIL_sample_playback_rate(MachineState& m, u32 handle) {
  const MilesSample& sample = record(m, handle);
  return sample.data ? clamp_to_u32(sample.data->rate) : static_cast<u32>(kRateWithoutData);
}

u32 AIL_sample_granularity(MachineState& m, u32 handle) {
  const MilesSample& sample = record(m, handle);
  return sample.data ? clamp_to_u32(2.0 * static_cast<double>(sample.data->channels)) : 2;
}

u32 AIL_set_sample_position(MachineState& m, u32 handle, u32 offset) {
  MilesSample& sample = record(m, handle);
  sample.position = offset / bytes_per_frame(sample);
  return 0;
}

u32 AIL_sample_ms_position(MachineState& m, u32 handle, u32 total_out, u32 current_out) {
  const MilesSample& sample = record(m, handle);
  double total = 0, current = 0;
  if (sample.data) {
    total = static_cast<double>(sample.data->frames()) * 1000.0 / sample.data->rate;
    current = sample.position * 1000.0 / sample.data->rate;
  }
  if (total_out != 0) m.set_u32(total_out, clamp_to_u32(total));
  if (current_out != 0) m.set_u32(current_out, clamp_to_u32(current));
  return 0;
}

u32 AIL_set_sample_ms_position(MachineState& m, u32 handle, u32 milliseconds) {
  MilesSample& sample = record(m, handle);
  const double rate = sample.data ? sample.data->rate : kRateWithoutData;
  sample.position = static_cast<double>(milliseconds) * rate / 1000.0;
  return 0;
}

u32 AIL_3D_sample_length(MachineState& m, u32 handle) {
  const MilesSample& sample = record(m, handle);
  return sample.data ? clamp_to_u32(2.0 * static_cast<double>(sample.data->values.size())) : 0;
}

u32 AIL_set_3D_sample_distances(MachineState& m, u32 handle, float max_distance, float min_distance) {
  MilesSample& sample = record(m, handle);
  sample.max_distance = max_distance;
  sample.min_distance = std::max(min_distance, 0.001f);
  return 0;
}

}  // namespace miles
}  // namespace host
