// Playing the loop list: each requested sound is tested for audibility at
// the listener, standing sources of one sound are merged into one virtual
// source, and channels are started, updated and released.
#include "engine/platform/sound/sound.h"
#include "engine/common/image_data.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kLoopStartTrace = 0x4f2644;
constexpr ImageF64 kListenerScale{0x4d5ec0};
constexpr ImageF32 kVirtualDistance{kHalfF};
constexpr ImageF64 kToMilesVolume{0x4d5eb8};
constexpr ImageF64 kFromMilesVolume{0x4d5eb0};
constexpr u32 kDefaultBits = 0xbf800000u;  // -1.0: the definition's value

struct Vec {
  float x, y, z;
};

Vec read_vec(const Machine& m, Ptr at) { return {m.f32(at), m.f32(at + 4), m.f32(at + 8)}; }
void write_vec(Machine& m, Ptr at, Vec v) {
  m.set_f32(at, v.x);
  m.set_f32(at + 4, v.y);
  m.set_f32(at + 8, v.z);
}

}  // namespace

GUEST_CDECL(0x45c470, audio_output_update_loops, void, ()) {
  for (u32 i = 0; i < kLoopEntries; ++i) set(m, loop_entry(i), AudioLoopEntry::done, 0u);

  StackBuffer listener(m, 12);
  miles(m, self, ail::position_3D, m.u32(kListenerA), Ptr(listener), Ptr(listener + 4), Ptr(listener + 8));
  for (u32 k = 0; k < 3; ++k) m.set_f32(listener + 4 * k, to_f32(double(m.f32(listener + 4 * k)) * kListenerScale(m)));
  const Vec L = read_vec(m, listener);
  const double K = kUnitScale(m);
  StackBuffer direction(m, 12);

  for (u32 i = 0; i < kLoopEntries; ++i) {
    const Ptr e = loop_entry(i);
    const u32 sound = get(m, e, AudioLoopEntry::sound);
    if (get(m, e, AudioLoopEntry::done) != 0 || sound == 0) continue;
    const Ptr definition = definition_of(m, sound);
    const bool stationary = get(m, e, AudioLoopEntry::stationary) != 0;

    const double near = m.u32(AudioLoopEntry::distance.at(e)) == kDefaultBits
                            ? double(get(m, definition, SoundDefinitionRecord::distance))
                            : double(get(m, e, AudioLoopEntry::distance));
    const double far = near * kRadiusFactor(m);
    const double own_volume = m.u32(AudioLoopEntry::volume.at(e)) == kDefaultBits
                                  ? double(get(m, definition, SoundDefinitionRecord::volume))
                                  : double(get(m, e, AudioLoopEntry::volume));
    const double base = double(m.f32(audio::kLoopVolumeScale)) * own_volume;

    const auto audible = [&](Ptr x) {
      const Vec o = read_vec(m, AudioLoopEntry::origin.at(x));
      write_vec(m, AudioLoopEntry::offset.at(x),
                {to_f32(double(o.x) - L.x), to_f32(double(o.y) - L.y), to_f32(double(o.z) - L.z)});
      const double d = call(m, vec3_length, AudioLoopEntry::offset.at(x));
      const double v = d <= near ? base : d < far ? near * base / d : 0.0;
      set(m, x, AudioLoopEntry::audible, to_f32(v));
    };
    double sum = 0.0, loudest = 0.0;
    if (!stationary) {
      audible(e);
      sum = loudest = get(m, e, AudioLoopEntry::audible);
    } else {
      for (u32 j = 0; j < kLoopEntries; ++j) {
        const Ptr x = loop_entry(j);
        if (get(m, x, AudioLoopEntry::sound) != sound) continue;
        audible(x);
        const double v = get(m, x, AudioLoopEntry::audible);
        if (v > loudest) loudest = v;
        sum += v;
        set(m, x, AudioLoopEntry::done, 1u);
      }
    }
    const double group = get(m, definition, SoundDefinitionRecord::group_factor);
    if (group >= kGroupThreshold(m) && sum > group * loudest) sum = group * loudest;

    const bool has_channel = get(m, e, AudioLoopEntry::has_channel) != 0;
    if (!(sum > kAudibleFloor(m))) {
      // Fallen silent: its channel is released.
      if (!has_channel) continue;
      const Ptr c = channel3d(u32(get(m, e, AudioLoopEntry::channel)) % kChannels3D);
      if (cvar_integer(m, kTraceVariable) > 0)
        engine_print_developer(m, self, kLoopEndedText, m.i32(kClientServerTime),
                               SoundFileRecord::name.at(get(m, c, AudioChannel3D::sound)));
      miles(m, self, ail::end_3D_sample, get(m, c, AudioChannel3D::sample));
      set(m, c, AudioChannel3D::sound, 0u);
      set(m, e, AudioLoopEntry::has_channel, 0u);
      if (stationary)
        for (u32 j = 0; j < kLoopEntries; ++j)
          if (get(m, loop_entry(j), AudioLoopEntry::sound) == sound) set(m, loop_entry(j), AudioLoopEntry::has_channel, 0u);
      continue;
    }

    Vec P;
    double v;
    const double master = call(m, audio_output_master_volume);
    if (!stationary) {
      P = read_vec(m, AudioLoopEntry::origin.at(e));
      v = master * kToMilesVolume(m);
    } else {
      double dx = 0.0, dy = 0.0, dz = 0.0;
      for (u32 j = 0; j < kLoopEntries; ++j) {
        const Ptr x = loop_entry(j);
        if (get(m, x, AudioLoopEntry::sound) != sound) continue;
        const Ptr offset = AudioLoopEntry::offset.at(x);
        call(m, vec3_normalize, offset);
        const double w = get(m, x, AudioLoopEntry::audible) / sum;
        const Vec n = read_vec(m, offset);
        const Vec weighted{to_f32(n.x * w), to_f32(n.y * w), to_f32(n.z * w)};
        write_vec(m, offset, weighted);
        dx += weighted.x;
        dy += weighted.y;
        dz += weighted.z;
      }
      if (sum > kGroupThreshold(m)) sum = 1.0;
      v = sum * master * kToMilesVolume(m);
      write_vec(m, direction, {to_f32(dx), to_f32(dy), to_f32(dz)});
      call(m, vec3_normalize, Ptr(direction));
      const Vec D = read_vec(m, direction);
      const double reach = double(kVirtualDistance(m)) * near;
      P = {to_f32(L.x + D.x * reach), to_f32(L.y + D.y * reach), to_f32(L.z + D.z * reach)};
    }

    if (!has_channel) {
      if (cvar_integer(m, kTraceVariable) > 0)
        engine_print_developer(m, self, kLoopStartTrace, m.i32(kClientServerTime), SoundFileRecord::name.at(sound));
      const i32 ch = call(m, audio_output_pick_channel, 0, 0);
      if (ch == -1) {
        engine_print_developer(m, self, kNoChannelText);
        continue;
      }
      const Ptr c = channel3d(u32(ch));
      const u32 sample = get(m, c, AudioChannel3D::sample);
      set(m, c, AudioChannel3D::entity, 0);
      set(m, c, AudioChannel3D::channel, 0);
      if (i32(miles(m, self, ail::sample_status_3D, sample)) == kPlaying) miles(m, self, ail::end_3D_sample, sample);
      if (miles(m, self, ail::set_3D_sample_file, sample, get(m, sound, SoundFileRecord::image)) == 0) {
        engine_print_developer(m, self, kFileRefusedText, miles(m, self, ail::last_error));
        return;
      }
      miles(m, self, ail::set_3D_sample_distances, sample, to_f32(far * K), to_f32(near * K));
      miles(m, self, ail::set_3D_position, sample, to_f32(P.x * K), to_f32(P.y * K), to_f32(P.z * K));
      const Vec velocity = read_vec(m, AudioLoopEntry::velocity.at(e));
      miles(m, self, ail::set_3D_velocity_vector, sample, to_f32(velocity.x * K), to_f32(velocity.y * K),
            to_f32(velocity.z * K));
      set(m, c, AudioChannel3D::sound, sound);
      set(m, c, AudioChannel3D::fixed, 1u);
      set(m, c, AudioChannel3D::loop_managed, 1u);
      miles(m, self, ail::set_3D_orientation, sample, to_f32(double(L.x) - P.x), to_f32(double(L.y) - P.y),
            to_f32(double(L.z) - P.z), 0.0f, 1.0f, 0.0f);
      // A loop requested earlier resumes at the phase it would have reached (32-bit arithmetic wraps).
      const u32 elapsed = u32(m.i32(kClientTime) - get(m, e, AudioLoopEntry::time));
      const i32 bytes = i32(u32(m.i32(kOutputBits) / 8) * elapsed * m.u32(kOutputRate)) / 1000;
      const i32 length = get(m, sound, SoundFileRecord::file_size);
      const i32 offset = length == 0 || (bytes == INT32_MIN && length == -1) ? 0 : bytes % length;
      miles(m, self, ail::set_3D_sample_offset, sample, offset);
      miles(m, self, ail::set_3D_sample_loop_count, sample, 0);
      set(m, c, AudioChannel3D::volume, to_f32(v * kFromMilesVolume(m)));
      miles(m, self, ail::set_3D_sample_volume, sample, ftol(v));
      miles(m, self, ail::start_3D_sample, sample);
      call(m, audio_output_set_channel_effects, ch, m.i32(kRoomType), m.f32(kEffectsLevel));
      set(m, e, AudioLoopEntry::has_channel, 1u);
      set(m, e, AudioLoopEntry::channel, ch);
      if (stationary) {
        for (u32 j = 0; j < kLoopEntries; ++j) {
          const Ptr x = loop_entry(j);
          if (get(m, x, AudioLoopEntry::sound) != sound) continue;
          set(m, x, AudioLoopEntry::has_channel, 1u);
          set(m, x, AudioLoopEntry::channel, ch);
        }
      }
      continue;
    }

    const i32 ch = get(m, e, AudioLoopEntry::channel);
    const Ptr c = channel3d(u32(ch) % kChannels3D);
    if (get(m, c, AudioChannel3D::sound) != sound) {
      // The channel went to another sound; the entry starts afresh next frame.
      set(m, e, AudioLoopEntry::has_channel, 0u);
      continue;
    }
    const u32 sample = get(m, c, AudioChannel3D::sample);
    miles(m, self, ail::set_3D_position, sample, to_f32(P.x * K), to_f32(P.y * K), to_f32(P.z * K));
    set(m, c, AudioChannel3D::volume, to_f32(v * kFromMilesVolume(m)));
    miles(m, self, ail::set_3D_sample_volume, sample, ftol(v));
    if (m.u32(kRoomChanged) != 0)
      call(m, audio_output_set_channel_effects, ch, m.i32(kRoomType), m.f32(kEffectsLevel));
    miles(m, self, ail::set_3D_sample_distances, sample, to_f32(far * K), to_f32(near * K));
  }
}

}  // namespace engine
