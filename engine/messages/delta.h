// Delta coding of the network records over message buffers: entity states,
// player states, user commands and sound-event lists.
#pragma once

#include "cpu/guest.h"
#include "engine/client/client_state.h"

namespace engine {

using namespace guest;

// One entry of a field table in the engine image.
struct DeltaField : Record<12> {
  static constexpr Field<u32, 0> name{};    // text, for the trace only
  static constexpr Field<i32, 4> offset{};  // of a 32-bit word in the record
  static constexpr Field<i32, 8> bits{};    // 0: a float; negative: a signed field
};

struct EntityNetState : Record<488> {
  static constexpr Field<i32, 0x000> number{};          // 0 to 1,023; 1,023 = none
  static constexpr Field<float, 0x054, 3> sent_origin{};  // copied to origin after each delta
  static constexpr Field<float, 0x060, 3> origin{};
  static constexpr Field<float, 0x078, 3> sent_angles{};  // copied to angles after each delta
  static constexpr Field<float, 0x084, 3> angles{};
  static constexpr Field<i32, 0x090> word_90{};          // reset to 0xFFFFFF
  static constexpr Field<i32, 0x0a0> other_entity{};     // reset to 1,023 (none)
  static constexpr Field<i32, 0x0d8, 5> slot_index{};    // -1: slot unused
  static constexpr Field<float, 0x0ec, 15> slot_angles{};
  static constexpr Field<float, 0x128, 20> slot_rotation{};  // a quaternion per used slot
  static constexpr Field<u8, 0x178, 32> byte_block{};
  static constexpr Field<float, 0x1a4> float_1a4{};      // reset to 1.0
  static constexpr Field<float, 0x1a8> float_1a8{};      // reset to 1.0
  static constexpr Field<i32, 0x1ac> word_1ac{};         // reset to 16
  static constexpr Field<float, 0x1b4, 4> rotation{};    // quaternion of angles
};

inline constexpr i32 kMaxEntities = 1024;
inline constexpr i32 kNoEntity = 1023;
inline constexpr i32 kEntityNumberBits = 10;
inline constexpr Address kEntityFields = 0x4ea228;
inline constexpr i32 kEntityFieldCount = 73;
// The change dictionary: a count, then entries of {hit count, 10-byte mask, 2 bytes}.
inline constexpr Address kChangeMaskCount = 0x4e6220;
inline constexpr Address kChangeMasks = 0x4e6228;
inline constexpr u32 kChangeMaskEntrySize = 16;
inline constexpr u32 kChangeMaskBytes = 10;
inline constexpr i32 kNoDictionaryEntry = 31;
// Deltas decoded with a dictionary mask, and with an explicit one.
inline constexpr Address kDictionaryDecodes = 0xacc1c0;
inline constexpr Address kExplicitDecodes = 0xacc1c4;

struct PlayerNetState : Record<1048> {
  // Six arrays of 32 words, sent 16 bits an element behind a presence mask.
  static constexpr Field<i32, 0x0b0, 6 * 32> arrays{};
};
inline constexpr Address kPlayerFields = 0x4ea598;
inline constexpr i32 kPlayerFieldCount = 49;
inline constexpr u32 kPlayerArrayCount = 6;
inline constexpr u32 kPlayerArrayLength = 32;

struct UserCommand : Record<20> {
  static constexpr Field<i32, 0x00> time{};
  static constexpr Field<u8, 0x05, 2> bytes{};
  static constexpr Field<i16, 0x08, 3> words{};
  static constexpr Field<i8, 0x0e, 3> signed_bytes{};
};

struct SoundEvent : Record<36> {
  static constexpr Field<float, 0x00, 3> origin{};  // all zero: no position
  static constexpr Field<i32, 0x0c> entity{};
  static constexpr Field<i32, 0x10> channel{};
  static constexpr Field<i16, 0x14> sound_index{};
  static constexpr Field<float, 0x18> volume{};
  static constexpr Field<float, 0x1c> attenuation{};
  static constexpr Field<i32, 0x20> stop{};  // 1: stop the sound on this entity and channel
};
inline constexpr u32 kMaxSoundEvents = 32;

GUEST_DECLARE(0x439bc0, delta_encode_entity, Cdecl, void, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x439e70, delta_decode_entity, Cdecl, void, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x43a220, entity_net_state_reset, Cdecl, void, (Ptr));
GUEST_DECLARE(0x439b20, delta_mask_lookup, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x439b80, delta_stats_command, Cdecl, void, ());
GUEST_DECLARE(0x43a280, delta_encode_player, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43a680, delta_decode_player, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x439960, delta_encode_usercmd, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x439a50, delta_decode_usercmd, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43aaa0, sound_events_encode, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x43ac30, sound_events_decode, Cdecl, void, (Ptr, Ptr, Ptr));

}  // namespace engine
