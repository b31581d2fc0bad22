#include "host/audio/miles_mixing.h"

#include <algorithm>
#include <cmath>

#include "host/audio/miles_state.h"

namespace host {

namespace {

constexpr double kOutputRate = 44100.0;
constexpr float kMilesScale = 0.6f;
constexpr double kNearLimit = 0.001;
constexpr double kVectorFloor = 0.000001;

struct Gains {
  float left = 0, right = 0;
};

double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// The 3D model: silent beyond the maximum distance, full up to the minimum
// and falling as minimum / distance past it; placed between 1/3 and 1 on
// each side by the cosine to the listener's right.
Gains gains_3d(const MilesState& miles, const MilesSample& sample, float gain) {
  const double dx = double{sample.position_3d[0]} - miles.listener_position[0];
  const double dy = double{sample.position_3d[1]} - miles.listener_position[1];
  const double dz = double{sample.position_3d[2]} - miles.listener_position[2];
  const double distance = length(dx, dy, dz);
  if (distance > sample.max_distance) return {};
  const double attenuation = distance <= sample.min_distance ? 1.0 : sample.min_distance / distance;

  const Vector3& up = miles.listener_up;
  const Vector3& front = miles.listener_front;
  const double rx = double{up[1]} * front[2] - double{up[2]} * front[1];
  const double ry = double{up[2]} * front[0] - double{up[0]} * front[2];
  const double rz = double{up[0]} * front[1] - double{up[1]} * front[0];
  const double side = distance > kNearLimit
                          ? (dx * rx + dy * ry + dz * rz) / (distance * std::max(length(rx, ry, rz), kVectorFloor))
                          : 0.0;
  const double p = std::clamp(side, -1.0, 1.0) * 0.5 + 0.5;
  const double scaled = gain * attenuation;
  return {static_cast<float>(scaled * std::min(1.0, 1.0 - 2.0 * p / 3.0)),
          static_cast<float>(scaled * std::min(1.0, 1.0 - 2.0 * (1.0 - p) / 3.0))};
}

Gains gains_of(const MilesState& miles, const MilesSample& sample) {
  const float gain = miles.master_volume * sample.volume * kMilesScale;
  if (sample.is_3d) return gains_3d(miles, sample, gain);
  const float p = std::clamp(sample.pan, 0.0f, 1.0f);
  return {gain * std::min(1.0f, 2.0f * (1.0f - p)), gain * std::min(1.0f, 2.0f * p)};
}

void mix_one(const MilesState& miles, MilesSample& sample, float* block, std::size_t frames, float& peak) {
  const SampleData& data = *sample.data;
  const Gains gains = gains_of(miles, sample);
  const std::uint64_t channels = data.channels;
  const double whole = static_cast<double>(data.frames());
  double loop_end = sample.loop_end ? std::min(*sample.loop_end, whole) : whole;
  double loop_start = sample.loop_start;
  if (loop_end < 1 || !(loop_start < loop_end)) {
    loop_end = whole;
    loop_start = 0;
  }
  const double step = data.rate / kOutputRate;
  const float* values = data.values.data();

  double pos = sample.position;
  std::uint32_t loops = sample.loop_count;
  for (std::size_t f = 0; f < frames; ++f) {
    if (loops != 1 && pos >= loop_end) {
      if (loops >= 2) --loops;
      // The overshoot is kept, so a loop stays in time over many turns.
      pos = std::max(std::min(pos + loop_start - loop_end, loop_end - 1), 0.0);
    }
    if (!(pos < whole)) {
      sample.status = kSampleDone;
      break;
    }
    const std::size_t i = static_cast<std::size_t>(pos) * channels;
    const float left = values[i], right = values[i + channels - 1];
    block[2 * f] += left * gains.left;
    block[2 * f + 1] += right * gains.right;
    const float level = std::fabs(left);
    if (level > peak || peak != peak) peak = level;  // a NaN peak is replaced too
    pos += step;
  }
  sample.position = pos;
  sample.loop_count = loops;
}

}  // namespace

void mix_miles_samples(MilesState& miles, float* block, std::size_t floats, float& peak) {
  // The list is made before any record changes.
  miles.playing.clear();
  for (auto& [handle, sample] : miles.samples)
    if (sample.status == kSamplePlaying) miles.playing.push_back(&sample);
  const std::size_t frames = floats / 2;
  for (MilesSample* sample : miles.playing)
    if (sample->data) mix_one(miles, *sample, block, frames, peak);
}

namespace miles {

u32 AIL_set_3D_position(cpu::MachineState& m, u32 object, float x, float y, float z) {
  MilesState& miles = miles_of(host_of(m));
  Vector3& target = object == kMiles3DListener ? miles.listener_position : sample_record(miles, object).position_3d;
  target = {x, y, z};
  return 0;
}

u32 AIL_3D_position(cpu::MachineState& m, u32 object, u32 x_out, u32 y_out, u32 z_out) {
  MilesState& miles = miles_of(host_of(m));
  const Vector3 at = object == kMiles3DListener ? miles.listener_position : sample_record(miles, object).position_3d;
  if (x_out != 0) m.set_f32(x_out, at[0]);
  if (y_out != 0) m.set_f32(y_out, at[1]);
  if (z_out != 0) m.set_f32(z_out, at[2]);
  return 0;
}

u32 AIL_set_3D_orientation(cpu::MachineState& m, u32 object, float front_x, float front_y, float front_z,
                           float up_x, float up_y, float up_z) {
  if (object != kMiles3DListener) return 0;
  MilesState& miles = miles_of(host_of(m));
  miles.listener_front = {front_x, front_y, front_z};
  miles.listener_up = {up_x, up_y, up_z};
  return 0;
}

}  // namespace miles
}  // namespace host
