// The room the listener is in, handed to the 3D provider, and the effects
// level applied to single channels the way the provider's kind takes it.
#include "engine/platform/sound/sound.h"

namespace engine {

using namespace sound;

namespace {

constexpr Address kSamplePreferenceName = 0x4f265c;
constexpr Address kProviderLevelName = 0x4f266c;
constexpr Address kRoomFactors = 0x4f1dac;
constexpr i32 kLastRoom = 25;

bool room_effects_on(const Machine& m) {
  return m.u32(kEnhanced3D) != 0 && get(m, kProviderA, Audio3DProvider::room_effects) != 0;
}

}  // namespace

GUEST_CDECL(0x45d3d0, audio_output_set_room, void, (i32 room, float level)) {
  const Ptr room_cell = m.esp + 4;
  m.set_i32(kRoomType, room);
  m.set_f32(kEffectsLevel, level);
  if (!room_effects_on(m)) return;
  m.set_u32(kRoomChanged, 1);
  const u32 provider = get(m, kProviderA, Audio3DProvider::handle);
  miles(m, self, ail::set_3D_room_type, provider, room);
  if (get(m, kProviderA, Audio3DProvider::kind) != 3) return;
  // The provider's own level, scaled, goes back to it through the room argument's cell.
  miles(m, self, ail::provider_attribute_3D, provider, kProviderLevelName, room_cell);
  m.set_f32(room_cell, to_f32(double(m.f32(room_cell)) * m.f32(kEffectsLevel)));
  miles(m, self, ail::set_3D_provider_preference, provider, kProviderLevelName, room_cell);
}

GUEST_CDECL(0x45d320, audio_output_set_channel_effects, void, (i32 channel, i32 room, float level)) {
  const Ptr level_cell = m.esp + 12;
  if (channel >= get(m, kProviderA, Audio3DProvider::sample_count)) return;
  if (room < 0 || room > kLastRoom) return;
  if (!room_effects_on(m)) m.set_f32(level_cell, 0.0f);
  const u32 sample = get(m, channel3d(u32(channel)), AudioChannel3D::sample);
  switch (get(m, kProviderA, Audio3DProvider::kind)) {
    case 3:
      miles(m, self, ail::set_3D_sample_effects_level, sample, -1.0f);
      break;
    case 1:
    case 2:
      m.set_f32(level_cell, to_f32(double(m.f32(level_cell)) * m.f32(kRoomFactors + 4 * u32(room))));
      miles(m, self, ail::set_3D_sample_preference, sample, kSamplePreferenceName, level_cell);
      break;
    case 5:
      break;
    default:
      miles(m, self, ail::set_3D_sample_effects_level, sample, m.f32(level_cell));
      break;
  }
}

}  // namespace engine
