// The per-frame pass over the listener and every channel: placing, facing,
// occlusion tests, time-outs and the delayed starts, then the loop list.
#include "engine/platform/sound/sound.h"
#include "engine/common/image_data.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kListenerB = 0x9b40e0;
constexpr ImageF64 kEarLow{0x4d5ed0};
constexpr ImageF64 kEarHigh{0x4d5ec8};
constexpr ImageF64 kTraceInterval{kHalfD};
constexpr i32 kEndMarginMs = 250;
constexpr float kObstructed = 0.5f;
constexpr i32 kCentredPan = 64;
constexpr u32 kTraceResultSize = 60;

struct Vec {
  float x, y, z;
};
Vec read_vec(const Machine& m, Ptr at) { return {m.f32(at), m.f32(at + 4), m.f32(at + 8)}; }
void write_vec(Machine& m, Ptr at, Vec v) {
  m.set_f32(at, v.x);
  m.set_f32(at + 4, v.y);
  m.set_f32(at + 8, v.z);
}
// Game axes to the Miles axes.
Vec to_miles(float x, float y, float z) { return {-x, z, -y}; }

bool entity_known(i32 e) { return e >= 0 && e < i32(kEntityOrigins); }

}  // namespace

GUEST_CDECL(0x45cbd0, audio_output_frame, void, (i32 listener_entity, Ptr position, Ptr axes)) {
  if (m.u32(kClientBusy) != 0) return;
  m.set_i32(audio::kListenerEntity, listener_entity);
  const double K = kUnitScale(m);
  const auto a = [&](u32 k) { return m.f32(axes + 4 * k); };
  const Vec L = to_miles(m.f32(position), m.f32(position + 4), m.f32(position + 8));
  const Vec face{-a(0), a(6), -a(3)}, up{-a(2), a(8), -a(5)};
  const auto place_listener = [&](u32 listener) {
    miles(m, self, ail::set_3D_position, listener, to_f32(L.x * K), to_f32(L.y * K), to_f32(L.z * K));
    miles(m, self, ail::set_3D_velocity_vector, listener, 0.0f, 0.0f, 0.0f);
    miles(m, self, ail::set_3D_orientation, listener, face.x, face.y, face.z, up.x, up.y, up.z);
  };
  place_listener(m.u32(kListenerA));
  if (get(m, kProviderB, Audio3DProvider::handle) != 0) place_listener(m.u32(kListenerB));

  // Vectors handed to other routines: listener, sound, direction, up, trace ends and result.
  StackBuffer listener(m, 12), source(m, 12), direction(m, 12), perpendicular(m, 12), start(m, 12), end(m, 12),
      trace(m, kTraceResultSize);
  write_vec(m, listener, L);
  const i32 clock = m.i32(kClientServerTime);
  const bool room_changed = m.u32(kRoomChanged) != 0;

  for (u32 ch = 0; ch < kChannels3D; ++ch) {
    const Ptr c = channel3d(ch);
    const u32 sample = get(m, c, AudioChannel3D::sample);
    if (get(m, c, AudioChannel3D::loop_managed) == 0 && get(m, c, AudioChannel3D::loop_block) == 0 &&
        get(m, c, AudioChannel3D::end_time) < clock) {
      if (i32(miles(m, self, ail::sample_status_3D, sample)) == kPlaying) {
        miles(m, self, ail::end_3D_sample, sample);
        continue;
      }
    }
    if (i32(miles(m, self, ail::sample_status_3D, sample)) != kPlaying && get(m, c, AudioChannel3D::state) != 1)
      continue;
    if (get(m, c, AudioChannel3D::loop_managed) != 0) continue;

    Vec S;
    if (get(m, c, AudioChannel3D::fixed) != 0) {
      S = read_vec(m, AudioChannel3D::origin.at(c));
    } else if (get(m, c, AudioChannel3D::non_positional) != 0) {
      S = L;
      miles(m, self, ail::set_3D_position, sample, to_f32(S.x * K), to_f32(S.y * K), to_f32(S.z * K));
    } else {
      const i32 e = get(m, c, AudioChannel3D::entity);
      // An entity number outside the origin table has no origin to follow.
      const Ptr o = entity_known(e) ? entity_origin(e) : 0;
      if (o != 0 && get(m, o, AudioEntityOrigin::time) > get(m, c, AudioChannel3D::origin_time)) {
        S = to_miles(get(m, o, AudioEntityOrigin::origin, 0), get(m, o, AudioEntityOrigin::origin, 1),
                     get(m, o, AudioEntityOrigin::origin, 2));
        write_vec(m, AudioChannel3D::origin.at(c), S);
        set(m, c, AudioChannel3D::origin_time, get(m, o, AudioEntityOrigin::time));
      } else {
        S = read_vec(m, AudioChannel3D::origin.at(c));
        if (get(m, c, AudioChannel3D::loop_block) != 0) {
          // A repeating sound ends when its entity stops refreshing its origin.
          set(m, c, AudioChannel3D::state, 0);
          miles(m, self, ail::end_3D_sample, sample);
          continue;
        }
      }
      if (o != 0 && get(m, o, AudioEntityOrigin::at_listener) != 0) S = L;
      if (e == m.i32(audio::kListenerEntity) && S.x == L.x && S.z == L.z) {
        const double below = double(L.y) - S.y;
        if (kEarLow(m) < below && below < kEarHigh(m)) S = L;
      }
      miles(m, self, ail::set_3D_position, sample, to_f32(S.x * K), to_f32(S.y * K), to_f32(S.z * K));
      const Vec velocity = o != 0 ? to_miles(get(m, o, AudioEntityOrigin::velocity, 0),
                                             get(m, o, AudioEntityOrigin::velocity, 1),
                                             get(m, o, AudioEntityOrigin::velocity, 2))
                                  : Vec{0.0f, 0.0f, 0.0f};
      const double vs = kVelocityScale(m);
      miles(m, self, ail::set_3D_velocity_vector, sample, to_f32(velocity.x * vs * K), to_f32(velocity.y * vs * K),
            to_f32(velocity.z * vs * K));
    }
    write_vec(m, source, S);

    Vec D{to_f32(double(L.x) - S.x), to_f32(double(L.y) - S.y), to_f32(double(L.z) - S.z)};
    const double zero = kZero(m);
    if (D.x == zero && D.y == zero && D.z == zero) D = {a(0), a(6), a(3)};
    write_vec(m, direction, D);
    call(m, vec3_any_perpendicular, Ptr(perpendicular), Ptr(direction));
    const Vec U = read_vec(m, perpendicular);
    miles(m, self, ail::set_3D_orientation, sample, D.x, D.y, D.z, U.x, U.y, U.z);

    const float now_s = float(clock / 1000);
    if (now_s > get(m, c, AudioChannel3D::next_trace)) {
      write_vec(m, start, {-S.x, -S.z, S.y});
      write_vec(m, end, {-L.x, -L.z, L.y});
      call_routine<void>(m, self, kCollisionSweepBox, Ptr(trace), Ptr(start), Ptr(end), 0u, 0u, 0, 1, 0);
      if (m.f32(trace + 8) < kOne(m) && m.i32(trace + 52) != m.i32(audio::kListenerEntity))
        miles(m, self, ail::set_3D_sample_obstruction, sample, kObstructed);
      set(m, c, AudioChannel3D::next_trace, to_f32(double(now_s) + kTraceInterval(m)));
    }
    if (room_changed) call(m, audio_output_set_channel_effects, i32(ch), m.i32(kRoomType), m.f32(kEffectsLevel));

    if (get(m, c, AudioChannel3D::state) == 1) {
      if (call(m, audio_output_within_range, Ptr(source), Ptr(listener), get(m, c, AudioChannel3D::radius)) == 0) {
        set(m, c, AudioChannel3D::state, 0);
        miles(m, self, ail::end_3D_sample, sample);
      } else {
        if (!room_changed)
          call(m, audio_output_set_channel_effects, i32(ch), m.i32(kRoomType), m.f32(kEffectsLevel));
        miles(m, self, ail::start_3D_sample, sample);
        set(m, c, AudioChannel3D::state, 2);
        set(m, c, AudioChannel3D::end_time,
            clock + ftol(get(m, get(m, c, AudioChannel3D::sound), SoundFileRecord::length_ms)) + kEndMarginMs);
      }
    }
  }

  const Vec side{-a(1), a(7), -a(4)};
  write_vec(m, direction, side);
  for (u32 i = 0; i < kChannels2D; ++i) {
    const Ptr r = channel2d(i);
    const u32 sample = get(m, r, AudioChannel2D::sample);
    if (get(m, r, AudioChannel2D::state) != 1 && i32(miles(m, self, ail::sample_status, sample)) != kPlaying) continue;
    const i32 e = get(m, r, AudioChannel2D::entity);
    // An entity outside the origin table is heard at the listener.
    const Vec S = entity_known(e) ? to_miles(get(m, entity_origin(e), AudioEntityOrigin::origin, 0),
                                             get(m, entity_origin(e), AudioEntityOrigin::origin, 1),
                                             get(m, entity_origin(e), AudioEntityOrigin::origin, 2))
                                  : L;
    write_vec(m, source, S);
    const bool centred = get(m, r, AudioChannel2D::non_positional) != 0;
    const i32 pan = centred ? kCentredPan : call(m, audio_output_pan_of, Ptr(listener), Ptr(direction), Ptr(source));
    miles(m, self, ail::set_sample_pan, sample, pan);
    double v = call(m, audio_output_master_volume) * get(m, r, AudioChannel2D::volume);
    if (!centred) {
      write_vec(m, start, {to_f32(double(L.x) - S.x), to_f32(double(L.y) - S.y), to_f32(double(L.z) - S.z)});
      const double d = call(m, vec3_length, Ptr(start));
      const double falloff = get(m, r, AudioChannel2D::distance);
      if (d > falloff) v = v * falloff / d;
    }
    miles(m, self, ail::set_sample_volume, sample, ftol(v * kMilesVolume(m)));
    if (get(m, r, AudioChannel2D::state) == 1) {
      set(m, r, AudioChannel2D::state, 2);
      miles(m, self, ail::start_sample, sample);
    }
  }

  call(m, audio_output_update_loops);
  m.set_u32(kRoomChanged, 0);
}

}  // namespace engine
