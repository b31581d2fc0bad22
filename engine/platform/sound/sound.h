// The engine's sound output layer: the backend table the sound system calls
// through, the Miles library bound by name, the 3D and 2D channels, the loop
// list, the music streams, the master level and its fade, and the DirectSound
// device of the sound system's own mixer.
#pragma once

#include "cpu/guest.h"
#include "engine/client/client.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/platform/platform.h"
#include "engine/sound/sound_system.h"

namespace engine::sound {

using namespace guest;
using routines::call_routine;

// ---------------------------------------------------------------------------
// Records

struct Audio3DProvider : Record<20> {
  static constexpr Field<u32, 0x00> handle{};
  static constexpr Field<u32, 0x04> listener{};
  static constexpr Field<i32, 0x08> sample_count{};
  static constexpr Field<i32, 0x0c> kind{};
  static constexpr Field<u32, 0x10> room_effects{};
};

struct AudioChannel3D : Record<68> {
  static constexpr Field<u32, 0x00> sample{};
  static constexpr Field<i32, 0x04> state{};
  static constexpr Field<u32, 0x08> sound{};
  static constexpr Field<float, 0x0c, 3> origin{};
  static constexpr Field<i32, 0x18> entity{};
  static constexpr Field<i32, 0x1c> channel{};
  static constexpr Field<u32, 0x20> fixed{};
  static constexpr Field<float, 0x24> volume{};
  static constexpr Field<float, 0x28> radius{};
  static constexpr Field<float, 0x2c> origin_time{};
  static constexpr Field<u32, 0x30> loop_managed{};
  static constexpr Field<u32, 0x34> loop_block{};
  static constexpr Field<float, 0x38> next_trace{};
  static constexpr Field<i32, 0x3c> end_time{};
  static constexpr Field<u32, 0x40> non_positional{};
};

struct AudioChannel2D : Record<28> {
  static constexpr Field<u32, 0x00> sample{};
  static constexpr Field<i32, 0x04> state{};
  static constexpr Field<i32, 0x08> entity{};
  static constexpr Field<i32, 0x0c> channel{};
  static constexpr Field<float, 0x10> volume{};
  static constexpr Field<float, 0x14> distance{};
  static constexpr Field<u32, 0x18> non_positional{};
};

struct MusicStreamSlot : Record<28> {
  static constexpr Field<u32, 0x00> sample{};
  static constexpr Field<i32, 0x04> music{};
  static constexpr Field<i32, 0x08> fade_state{};
  static constexpr Field<i32, 0x0c> fade_start{};
  static constexpr Field<i32, 0x10> fade_duration{};
  static constexpr Field<i32, 0x14> active{};
  static constexpr Field<i32, 0x18> looping{};
};

struct AudioLoopEntry : Record<76> {
  static constexpr Field<float, 0x00, 3> origin{};
  static constexpr Field<float, 0x0c, 3> offset{};
  static constexpr Field<float, 0x18, 3> velocity{};
  static constexpr Field<u32, 0x24> sound{};
  static constexpr Field<u32, 0x28> has_channel{};
  static constexpr Field<i32, 0x2c> channel{};
  static constexpr Field<u32, 0x30> done{};
  static constexpr Field<float, 0x34> audible{};
  static constexpr Field<i32, 0x38> time{};
  static constexpr Field<u32, 0x3c> requested{};
  static constexpr Field<u32, 0x40> stationary{};
  static constexpr Field<float, 0x44> volume{};
  static constexpr Field<float, 0x48> distance{};
};

// The sound system's records.
struct SoundFileRecord : Record<92> {
  static constexpr Field<i32, 0x04> file_size{};
  static constexpr Field<u32, 0x0c> image{};
  static constexpr Field<char, 0x10, 64> name{};
  static constexpr Field<i32, 0x54> definition{};
  static constexpr Field<float, 0x58> length_ms{};
};
struct SoundDefinitionRecord : Record<92> {
  static constexpr Field<float, 0x40> distance{};
  static constexpr Field<float, 0x44> volume{};
  static constexpr Field<i32, 0x48> loop_start{};
  static constexpr Field<i32, 0x4c> loop_end{};
  static constexpr Field<i32, 0x50> instance_limit{};
  static constexpr Field<float, 0x54> group_factor{};
  static constexpr Field<u32, 0x58> non_positional{};
};
struct MusicDefinition : Record<124> {
  static constexpr Field<u8, 0x64> flags{};
  static constexpr Field<float, 0x68> volume{};
  static constexpr Field<float, 0x6c> fade_time{};
  static constexpr Field<i32, 0x70> position{};
  static constexpr Field<u32, 0x78> file{};
};
struct AudioEntityOrigin : Record<32> {
  static constexpr Field<float, 0x00, 3> origin{};
  static constexpr Field<float, 0x0c, 3> velocity{};
  static constexpr Field<float, 0x18> time{};
  static constexpr Field<u32, 0x1c> at_listener{};
};

inline constexpr u32 kChannels3D = 32, kChannels2D = 4, kLoopEntries = 64, kMusicSlots = 2;
inline constexpr u32 kEntityOrigins = 1024;
inline constexpr Address kChannel3DBase = 0x9b54c0;
inline constexpr Address kChannel2DBase = 0x9b4150;
inline constexpr Address kMusicSlotBase = 0x9b4118;
inline constexpr Address kLoopBase = 0x9b41c0;

inline constexpr Ptr channel3d(u32 i) { return kChannel3DBase + AudioChannel3D::size * i; }
inline constexpr Ptr channel2d(u32 i) { return kChannel2DBase + AudioChannel2D::size * i; }
inline constexpr Ptr music_slot(u32 i) { return kMusicSlotBase + MusicStreamSlot::size * i; }
inline constexpr Ptr loop_entry(u32 i) { return kLoopBase + AudioLoopEntry::size * i; }
inline constexpr Ptr sound_file(i32 i) { return audio::kSoundRecords + SoundFileRecord::size * u32(i); }
inline constexpr Ptr music_definition(i32 i) { return audio::kMusicTracks + MusicDefinition::size * u32(i); }
inline constexpr Ptr entity_origin(i32 e) { return audio::kEntitySoundStates + AudioEntityOrigin::size * u32(e); }
inline Ptr definition_of(const Machine& m, Ptr sound_file_record) {
  return audio::kSoundDefinitions + SoundDefinitionRecord::size * u32(get(m, sound_file_record, SoundFileRecord::definition));
}

// ---------------------------------------------------------------------------
// Globals of the layer

inline constexpr Address kPaused = 0x66f6d4;
inline constexpr Address kMilesModule = 0x9b40c0;
inline constexpr Address kDriver = 0x9b40c4;
inline constexpr Address kProviderA = 0x9b40c8;
inline constexpr Address kListenerA = 0x9b40cc;
inline constexpr Address kProviderB = 0x9b40dc;
inline constexpr Address kWaveFormat = 0x9b40fc;
inline constexpr Address kTestSample = 0x9b410c;
inline constexpr Address kTestBlock = 0x9b4110;
inline constexpr Address kTestLength = 0x9b4114;
inline constexpr Address kAppliedMaster = 0x9b5d40;
inline constexpr Address kEnhanced3D = 0x9b5d44;
inline constexpr Address kLoopWarningTime = 0x72c0cc;
inline constexpr Address kRoomType = 0x72c0d0;
inline constexpr Address kEffectsLevel = 0x72c0d4;
inline constexpr Address kRoomChanged = 0x72c0d8;
inline constexpr Address kFadeActive = 0x72c0dc;
inline constexpr Address kFadeFactor = 0x9b5d78;
inline constexpr Address kFadeStart = 0x9b3ff8;
inline constexpr Address kFadeEnd = 0x9b4068;

// The own mixer's DirectSound device.
inline constexpr Address kDsoundLibrary = 0x72c0bc;
inline constexpr Address kDsoundCreate = 0x9b5d80;
inline constexpr Address kDsound = 0x72c0ac;
inline constexpr Address kDsoundBuffer = 0x72c0a8;
inline constexpr Address kDsoundOther = 0x72c0c4;
inline constexpr Address kDsoundBufferBytes = 0x72c0c0;
inline constexpr Address kDsoundLockedLength = 0x72c0c8;
inline constexpr Address kDsoundSampleShift = 0x72c0b0;
inline constexpr Address kOwnMixerStarted = 0x72c0b4;

// The sound system's output description, which the layer fills.
inline constexpr Address output_field(auto field) { return audio::kOutputBufferInfo + decltype(field)::offset; }
inline constexpr Address kOutputChannels = output_field(audio::OutputBufferInfo::channels);
inline constexpr Address kOutputSamples = output_field(audio::OutputBufferInfo::samples);
inline constexpr Address kOutputChunk = output_field(audio::OutputBufferInfo::chunk);
inline constexpr Address kOutputBits = output_field(audio::OutputBufferInfo::bits);
inline constexpr Address kOutputRate = output_field(audio::OutputBufferInfo::rate);
inline constexpr Address kOutputBuffer = output_field(audio::OutputBufferInfo::buffer);

// Console variables, by the globals that keep their records.
inline constexpr Address kProviderVariable = 0x9b403c;
inline constexpr Address kEnhancedVariable = 0x9b5d4c;
inline constexpr Address kStatisticsVariable = 0x9b400c;
inline constexpr Address kCountVariable = 0x9b5d90;
inline constexpr Address kTraceVariable = 0x9b4098;
inline constexpr Address kSpeakerVariable = 0x9b5d84;

// Texts and constants of the engine image shared by several files.
inline constexpr Address kProviderVariableName = 0x4e2b2c;
inline constexpr Address kProviderDefault = 0x4e2b3c;
inline constexpr Address kEnhancedVariableName = 0x4e2b20;
inline constexpr Address kFallbackAlias = 0x4f1fe0;
inline constexpr Address kSampleCountAttribute = 0x4f1fec;
inline constexpr Address kNoChannelText = 0x4f25f0;
inline constexpr Address kFileRefusedText = 0x4f25d8;
inline constexpr Address kLoopEndedText = 0x4f262c;
inline constexpr Address kTestFileRefused = 0x4f232c;
inline constexpr Address kEmptyName = 0x4ece70;

inline constexpr ImageF32 kZero{kZeroF};
inline constexpr ImageF32 kOne{kOneF};
inline constexpr ImageF64 kUnitScale{0x4d5e98};
inline constexpr ImageF32 kRadiusFactor{kAudibleRadiusFactor};
inline constexpr ImageF64 kVelocityScale{0x4d5ea8};
inline constexpr ImageF32 kMilesVolume{kMilesVolumeScale};
inline constexpr ImageF64 kAudibleFloor{kZeroD};
inline constexpr ImageF64 kGroupThreshold{kOneD};

inline constexpr i32 kPlaying = 4;
inline constexpr i32 kPlayingReleased = 16;

// ---------------------------------------------------------------------------
// The Miles library's functions, by the slots that hold them.

struct MilesSlot {
  Address slot;
  Address name;
};
inline constexpr MilesSlot kMilesSlots[62] = {
    {0x9b407c, 0x4f2f10}, {0x9b4094, 0x4f2efc}, {0x9b3fd4, 0x4f2edc}, {0x9b3fdc, 0x4f2ebc}, {0x9b5d60, 0x4f2ea8},
    {0x9b3fe8, 0x4f2e94}, {0x9b5d74, 0x4f2e7c}, {0x9b5d58, 0x4f2e5c}, {0x9b4058, 0x4f2e48}, {0x9b5d8c, 0x4f2e28},
    {0x9b4044, 0x4f2e14}, {0x9b401c, 0x4f2dfc}, {0x9b4084, 0x4f2de8}, {0x9b409c, 0x4f2dc8}, {0x9b4040, 0x4f2db0},
    {0x9b5d5c, 0x4f2d8c}, {0x9b4060, 0x4f2d6c}, {0x9b5d54, 0x4f2d48}, {0x9b4070, 0x4f2d38}, {0x9b4000, 0x4f2d28},
    {0x9b4074, 0x4f2d0c}, {0x9b4078, 0x4f2cf0}, {0x9b4054, 0x4f2cd0}, {0x9b4028, 0x4f2cb8}, {0x9b4020, 0x4f2c98},
    {0x9b5d68, 0x4f2c78}, {0x9b4024, 0x4f2c58}, {0x9b404c, 0x4f2c40}, {0x9b4004, 0x4f2c28}, {0x9b3fe0, 0x4f2c08},
    {0x9b40a0, 0x4f2be8}, {0x9b4018, 0x4f2bcc}, {0x9b3fd8, 0x4f2bb4}, {0x9b4080, 0x4f2b9c}, {0x9b3fec, 0x4f2b80},
    {0x9b402c, 0x4f2b60}, {0x9b5d48, 0x4f2b44}, {0x9b4008, 0x4f2b30}, {0x9b3fe4, 0x4f2b14}, {0x9b4034, 0x4f2af0},
    {0x9b408c, 0x4f2ad4}, {0x9b4048, 0x4f2ab0}, {0x9b405c, 0x4f2a90}, {0x9b4088, 0x4f2a6c}, {0x9b4038, 0x4f2a54},
    {0x9b4050, 0x4f2a38}, {0x9b5d70, 0x4f2a1c}, {0x9b3ff4, 0x4f2a00}, {0x9b5d6c, 0x4f29e4}, {0x9b4030, 0x4f29c4},
    {0x9b3ffc, 0x4f29a0}, {0x9b4064, 0x4f2988}, {0x9b3ff0, 0x4f2964}, {0x9b5d64, 0x4f2948}, {0x9b4090, 0x4f2928},
    {0x9b406c, 0x4f290c}, {0x9b3fd0, 0x4f28f0}, {0x9b5d88, 0x4f28d4}, {0x9b4014, 0x4f28bc}, {0x9b5d50, 0x4f28a4},
    {0x9b4010, 0x4f288c}, {0x9b5d7c, 0x4f2874},
};

namespace ail {
inline constexpr Address start_sample = 0x9b407c;
inline constexpr Address stop_sample = 0x9b4094;
inline constexpr Address set_sample_loop_count = 0x9b3fd4;
inline constexpr Address set_named_sample_file = 0x9b3fdc;
inline constexpr Address end_sample = 0x9b5d60;
inline constexpr Address last_error = 0x9b3fe8;
inline constexpr Address open_3D_provider = 0x9b5d74;
inline constexpr Address enumerate_3D_providers = 0x9b5d58;
inline constexpr Address waveOutClose = 0x9b4058;
inline constexpr Address digital_configuration = 0x9b5d8c;
inline constexpr Address waveOutOpen = 0x9b4044;
inline constexpr Address set_preference = 0x9b401c;
inline constexpr Address init_sample = 0x9b4084;
inline constexpr Address allocate_sample_handle = 0x9b409c;
inline constexpr Address open_3D_listener = 0x9b4040;
inline constexpr Address allocate_3D_sample_handle = 0x9b5d5c;
inline constexpr Address provider_attribute_3D = 0x9b4060;
inline constexpr Address startup = 0x9b4070;
inline constexpr Address shutdown = 0x9b4000;
inline constexpr Address close_3D_provider = 0x9b4074;
inline constexpr Address close_3D_listener = 0x9b4078;
inline constexpr Address release_3D_sample_handle = 0x9b4054;
inline constexpr Address end_3D_sample = 0x9b4028;
inline constexpr Address release_sample_handle = 0x9b4020;
inline constexpr Address sample_status_3D = 0x9b404c;
inline constexpr Address set_3D_position = 0x9b4004;
inline constexpr Address set_3D_velocity_vector = 0x9b3fe0;
inline constexpr Address set_3D_sample_distances = 0x9b40a0;
inline constexpr Address set_3D_sample_file = 0x9b4018;
inline constexpr Address stop_3D_sample = 0x9b3fd8;
inline constexpr Address start_3D_sample = 0x9b4080;
inline constexpr Address set_3D_sample_volume = 0x9b3fec;
inline constexpr Address set_3D_sample_loop_count = 0x9b402c;
inline constexpr Address set_3D_sample_offset = 0x9b5d48;
inline constexpr Address position_3D = 0x9b4008;
inline constexpr Address set_3D_orientation = 0x9b3fe4;
inline constexpr Address set_3D_sample_preference = 0x9b4034;
inline constexpr Address driver_statistic = 0x9b408c;
inline constexpr Address set_3D_sample_loop_block = 0x9b4048;
inline constexpr Address set_sample_ms_position = 0x9b405c;
inline constexpr Address set_3D_provider_preference = 0x9b4088;
inline constexpr Address sample_status = 0x9b4038;
inline constexpr Address set_sample_volume = 0x9b4050;
inline constexpr Address sample_ms_position = 0x9b5d70;
inline constexpr Address set_3D_speaker_type = 0x9b5d6c;
inline constexpr Address set_3D_sample_obstruction = 0x9b3ffc;
inline constexpr Address set_3D_room_type = 0x9b4064;
inline constexpr Address set_3D_sample_effects_level = 0x9b3ff0;
inline constexpr Address set_sample_loop_block = 0x9b4090;
inline constexpr Address set_sample_position = 0x9b406c;
inline constexpr Address sample_rate_or_granularity_b = 0x9b3fd0;
inline constexpr Address sample_rate_or_granularity_a = 0x9b5d88;
inline constexpr Address resume_sample = 0x9b4014;
inline constexpr Address set_sample_pan = 0x9b5d50;
inline constexpr Address resume_3D_sample = 0x9b5d7c;
}  // namespace ail

// A stdcall call of the Miles function held in `slot`.
template <class... Args>
u32 miles(Machine& m, Address caller, Address slot, const Args&... args) {
  return perform_call<Stdcall, u32>(m, caller, [&] { cpu::dispatch(m, m.u32(slot)); }, args...);
}

// ---------------------------------------------------------------------------
// Neighbours reached by guest address.

inline constexpr Address kCollisionSweepBox = 0x42bb40;     // (result, start, end, min, max, model, mask, flag)
inline constexpr Address kAudioSetGlobalValue = 0x43ed10;   // (f32)
inline constexpr Address kAudioScriptFrame = 0x4412a0;      // ()
inline constexpr Address kAudioScriptStreamEnded = 0x441480;  // ()
inline constexpr Address kAudioMusicFind = 0x441780;        // (name) -> index or -1
inline constexpr Address kAudioMusicIsPlaying = 0x441770;   // () -> 1 or 0
inline constexpr Address kAudioMusicLoadFiles = 0x4417d0;   // ()
inline constexpr Address kAudioMusicStopAndReset = 0x441740;  // ()
inline constexpr Address kAudioStateName = 0x43d170;        // (state) -> text

// The fade's per-frame step, which the settings pass runs while a fade is active.
void fade_step(Machine& m);

}  // namespace engine::sound

// ---------------------------------------------------------------------------
// Entries

namespace engine {

using namespace guest;

GUEST_DECLARE(0x45ab50, audio_output_startup, Cdecl, i32, ());
GUEST_DECLARE(0x45a910, audio_output_shutdown, Cdecl, void, ());
GUEST_DECLARE(0x45aee0, audio_output_restart_needed, Cdecl, i32, ());

GUEST_DECLARE(0x45b5a0, audio_output_wave_format, Cdecl, void, (Ptr, u32));
GUEST_DECLARE(0x45b9d0, audio_output_open_driver, Cdecl, u32, ());
GUEST_DECLARE(0x45b970, audio_output_select_provider, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x45b620, audio_output_open_provider, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x45b870, audio_output_auto_provider, Cdecl, void, (Ptr));

GUEST_DECLARE(0x45af10, audio_output_dsound_start, Cdecl, i32, ());
GUEST_DECLARE(0x45b280, audio_output_dsound_position, Cdecl, i32, ());
GUEST_DECLARE(0x45b2d0, audio_output_dsound_lock, Cdecl, void, ());
GUEST_DECLARE(0x45b410, audio_output_dsound_unlock, Cdecl, void, ());
GUEST_DECLARE(0x45b3d0, audio_output_dsound_error_text, Cdecl, Ptr, (u32));

GUEST_DECLARE(0x45bf00, audio_output_start_sound, Cdecl, void, (Ptr, i32, i32, i32, float, float));
GUEST_DECLARE(0x45bd10, audio_output_start_2d, Cdecl, void, (i32, i32, Ptr, float, float));
GUEST_DECLARE(0x45bc70, audio_output_pick_channel, Cdecl, i32, (i32, i32));

GUEST_DECLARE(0x45c2d0, audio_output_add_loop, Cdecl, void, (Ptr, Ptr, i32, float, float));
GUEST_DECLARE(0x45c290, audio_output_loops_begin_frame, Cdecl, void, ());
GUEST_DECLARE(0x45c270, audio_output_loops_clear_all, Cdecl, void, ());
GUEST_DECLARE(0x45c2b0, audio_output_loops_clear_voices, Cdecl, void, ());

GUEST_DECLARE(0x45bb80, audio_output_pause, Cdecl, void, ());
GUEST_DECLARE(0x45bc00, audio_output_resume, Cdecl, void, ());
GUEST_DECLARE(0x45b440, audio_output_cmd_test_play, Cdecl, void, ());
GUEST_DECLARE(0x45b580, audio_output_cmd_test_stop, Cdecl, void, ());

GUEST_DECLARE(0x45d3d0, audio_output_set_room, Cdecl, void, (i32, float));
GUEST_DECLARE(0x45d320, audio_output_set_channel_effects, Cdecl, void, (i32, i32, float));

GUEST_DECLARE(0x45c470, audio_output_update_loops, Cdecl, void, ());
GUEST_DECLARE(0x45cbd0, audio_output_frame, Cdecl, void, (i32, Ptr, Ptr));
GUEST_DECLARE(0x45d460, audio_output_update_settings, Cdecl, void, ());

GUEST_DECLARE(0x45db00, audio_output_use_miles_table, Cdecl, void, ());
GUEST_DECLARE(0x45db60, audio_output_use_own_mixer_table, Cdecl, void, ());
GUEST_DECLARE(0x45dbc0, audio_output_load_miles, Cdecl, i32, ());
GUEST_DECLARE(0x45e200, audio_output_unload_miles, Cdecl, void, ());

GUEST_DECLARE(0x45e220, audio_output_cmd_music_script, Cdecl, void, ());
GUEST_DECLARE(0x45e250, audio_output_cmd_music_play, Cdecl, void, ());
GUEST_DECLARE(0x45e280, audio_output_music_playing_slot, Cdecl, i32, ());
GUEST_DECLARE(0x45e2e0, audio_output_music_stop_slot, Cdecl, void, (i32));
GUEST_DECLARE(0x45e380, audio_output_music_start, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x45e5e0, audio_output_music_update, Cdecl, void, ());
GUEST_DECLARE(0x45e7e0, audio_output_music_check_end, Cdecl, void, ());

GUEST_DECLARE(0x45d710, audio_output_stop_entity_channel, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x45d7c0, audio_output_stop_all, Cdecl, void, (i32));
GUEST_DECLARE(0x45d820, audio_output_instance_allowed, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x45d8d0, audio_output_within_range, Cdecl, i32, (Ptr, Ptr, float));
GUEST_DECLARE(0x45e880, audio_output_pan_of, Cdecl, i32, (Ptr, Ptr, Ptr));

GUEST_DECLARE(0x45e910, audio_output_set_fade, Cdecl, void, (float));
GUEST_DECLARE(0x45e960, audio_output_master_volume, Cdecl, double, ());

}  // namespace engine
