// The sound system: the front end every sound request goes through, the
// sound definitions and sample files, the music script and its player, and
// the engine's own mixer (channels, spatialization, painting and transfer).
#pragma once

#include "cpu/guest.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/utilities/numbers.h"
#include "shared/crt/strings.h"

namespace engine::audio {

using namespace guest;
using routines::call_routine;

// ---------------------------------------------------------------------------
// Records

// The index of a record in the table is the sound's handle; 0 is no sound.
struct SoundRecord : Record<92> {
  static constexpr Field<i32, 0x00> load_failed{};
  static constexpr Field<i32, 0x04> sample_count{};
  static constexpr Field<i32, 0x08> bytes_per_sample{};
  static constexpr Field<u32, 0x0c> data{};
  static constexpr Field<char, 0x10, 64> name{};
  static constexpr Field<i32, 0x50> sequence{};
  static constexpr Field<i32, 0x54> definition{};
  static constexpr Field<float, 0x58> play_length{};
};

struct SoundDefinition : Record<92> {
  static constexpr Field<char, 0x00, 64> name{};
  static constexpr Field<float, 0x40> distance{};
  static constexpr Field<float, 0x44> volume{};
  static constexpr Field<i32, 0x48> range_start{};
  static constexpr Field<i32, 0x4c> range_end{};
  static constexpr Field<i32, 0x50> instance_limit{};
  static constexpr Field<float, 0x54> scale{};
  static constexpr Field<i32, 0x58> channel_flag{};
};

struct EntitySoundState : Record<32> {
  static constexpr Field<float, 0x00, 3> origin{};
  static constexpr Field<float, 0x0c, 3> vector{};
  static constexpr Field<float, 0x18> update_time{};
  static constexpr Field<i32, 0x1c> value{};
};

struct MixChannel : Record<48> {
  static constexpr Field<u32, 0x00> sound{};
  static constexpr Field<i32, 0x04> left{};
  static constexpr Field<i32, 0x08> right{};
  static constexpr Field<i32, 0x0c> start{};
  static constexpr Field<i32, 0x10> entity{};
  static constexpr Field<i32, 0x14> entity_channel{};
  static constexpr Field<float, 0x18, 3> origin{};
  static constexpr Field<i32, 0x24> master_volume{};
  static constexpr Field<i32, 0x28> fixed_origin{};
  static constexpr Field<i32, 0x2c> loop{};
};

struct LoopSound : Record<32> {
  static constexpr Field<float, 0x00, 3> origin{};
  static constexpr Field<float, 0x0c, 3> vector{};
  static constexpr Field<u32, 0x18> sound{};
  static constexpr Field<i32, 0x1c> merge_frame{};
};

struct MusicTrack : Record<124> {
  static constexpr Field<char, 0x00, 32> name{};
  static constexpr Field<char, 0x20, 64> file{};
  static constexpr Field<i32, 0x60> state{};
  static constexpr Field<i32, 0x64> flags{};
  static constexpr Field<float, 0x68> volume{};
  static constexpr Field<float, 0x6c> lead_time{};
  static constexpr Field<i32, 0x70> resume_position{};
  static constexpr Field<i32, 0x74> reserved{};
  static constexpr Field<u32, 0x78> sound{};
};

struct WavInfo : Record<24> {
  static constexpr Field<i32, 0x00> format{};
  static constexpr Field<i32, 0x04> rate{};
  static constexpr Field<i32, 0x08> bytes_per_sample{};
  static constexpr Field<i32, 0x0c> channels{};
  static constexpr Field<i32, 0x10> samples{};
  static constexpr Field<i32, 0x14> data_offset{};
};

struct OutputBufferInfo : Record<24> {
  static constexpr Field<i32, 0x00> channels{};
  static constexpr Field<i32, 0x04> samples{};
  static constexpr Field<i32, 0x08> chunk{};
  static constexpr Field<i32, 0x0c> bits{};
  static constexpr Field<i32, 0x10> rate{};
  static constexpr Field<u32, 0x14> buffer{};
};

// ---------------------------------------------------------------------------
// Tables and globals

inline constexpr Address kSoundRecords = 0xa69600;
inline constexpr i32 kMostSounds = 700;
inline constexpr Address kSoundCount = 0xa9ff40;
inline constexpr Address kRegistrationSequence = 0x66f6c0;
inline constexpr Address kRegistrationActive = 0x66f6bc;
inline constexpr Address kAudioStarted = 0xa897cc;
inline constexpr Address kAudioEnableState = 0x66f6d0;
inline constexpr Address kListenerEntity = 0x66f6dc;
inline constexpr Address kEntitySoundStates = 0xa60e00;
inline constexpr i32 kEntities = 1024;
inline constexpr Address kLoopVolumeScale = 0x4ec028;  // f32 the output layer scales looping sounds by
inline constexpr Address kBackendTable = 0x66f6e4;
inline constexpr Address kOutputBufferInfo = 0xa60de0;
inline constexpr Address kMilesMode = 0x4f1da8;  // image word: not 0 plays through the Miles library

inline constexpr Address kSoundDefinitions = 0xa897e0;
inline constexpr i32 kMostDefinitions = 1000;
inline constexpr Address kSoundDefinitionCount = 0x66f6e0;

inline constexpr Address kMixChannels = 0xa791a0;
inline constexpr u32 kMixChannelCount = 32;
inline constexpr Address kLoopSounds = 0xa68e00;
inline constexpr i32 kMostLoopSounds = 64;
inline constexpr Address kLoopSoundCount = 0xa79190;
inline constexpr Address kListenerOrigin = 0xa9ff50;
inline constexpr Address kListenerAxis = 0xa897a0;
inline constexpr Address kLoopMergeFrame = 0x66f6c4;
inline constexpr Address kSoundTime = 0xa897c8;
inline constexpr Address kPaintPosition = 0xa897d8;
inline constexpr Address kOutputLastPosition = 0x66f6c8;
inline constexpr Address kOutputWrapCount = 0x66f6cc;
inline constexpr Address kRawEnd = 0xa897d4;

inline constexpr Address kPaintBuffer = 0xa5eda0;
inline constexpr u32 kPaintFrames = 1024;
inline constexpr Address kPaintVolume = 0xa60da4;
inline constexpr Address kPaintInPointer = 0xa60da8;
inline constexpr Address kPaintOutPointer = 0xa60da0;
inline constexpr Address kPaintRunLength = 0xa5ed94;
inline constexpr Address kRawSamples = 0xa797a0;

inline constexpr Address kMusicTracks = 0xa5e5c0;
inline constexpr i32 kMostTracks = 16;
inline constexpr Address kMusicTrackCount = 0xa5ed90;
inline constexpr Address kMusicCurrentTrack = 0xa5e5ac;
inline constexpr Address kMusicBound = 0xa5ed84;
inline constexpr Address kSoundEnableName = 0x4ec0a4;
// The file type of sounds only the library plays; a sound whose name holds it is one.
inline constexpr Address kFileTypeText = 0x4ec5a0;

inline constexpr Address kMusicScriptName = 0x66f704;
inline constexpr u32 kMusicScriptNameSize = 128;
inline constexpr Address kMusicRequested = 0x66f784;
inline constexpr Address kMusicActiveState = 0xa5ed8c;
inline constexpr Address kMusicFallbackState = 0xa5e5b0;
inline constexpr Address kMusicRequestedState = 0x4ec5d8;
inline constexpr Address kMusicRequestedFallback = 0x4ec5dc;
inline constexpr Address kMusicPreviousState = 0x4ec5d0;
inline constexpr Address kMusicPreviousFallback = 0x4ec5d4;
inline constexpr Address kMusicLevel = 0x4ec5c8;
inline constexpr Address kMusicLevelStart = 0x4ec5c4;
inline constexpr Address kMusicLevelTarget = 0x4ec5cc;
inline constexpr Address kMusicFadeSeconds = 0x66f788;
inline constexpr Address kMusicFadeStart = 0xa5ed88;
inline constexpr Address kMusicFadeFalling = 0xa5ed80;
inline constexpr Address kMusicLevelChanged = 0x66f78c;

// Console variables, by the globals that keep their records.
inline constexpr Address kCvarSoundVolume = 0xa79194;
inline constexpr Address kCvarStreamVolume = 0xa9ff5c;
inline constexpr Address kCvarStereoSeparation = 0xa897d0;
inline constexpr Address kCvarOutputKhz = 0xa60dc0;
inline constexpr Address kCvarOutput8bit = 0xa60df8;
inline constexpr Address kCvarMixAhead = 0xa9ff44;
inline constexpr Address kCvarStartOffset = 0xa897c4;
inline constexpr Address kCvarMixDebug = 0xa60dfc;
inline constexpr Address kCvarTransferSwitch = 0xa897dc;

inline constexpr Ptr sound_record(i32 index) { return kSoundRecords + SoundRecord::size * u32(index); }
inline constexpr Ptr sound_definition(i32 index) { return kSoundDefinitions + SoundDefinition::size * u32(index); }
inline constexpr Ptr entity_sound_state(i32 entity) {
  return kEntitySoundStates + EntitySoundState::size * u32(entity);
}
inline constexpr Ptr mix_channel(u32 i) { return kMixChannels + MixChannel::size * i; }
inline constexpr Ptr loop_sound(i32 i) { return kLoopSounds + LoopSound::size * u32(i); }
inline constexpr Ptr music_track(i32 i) { return kMusicTracks + MusicTrack::size * u32(i); }
inline constexpr Ptr backend_slot(u32 offset) { return kBackendTable + offset; }

inline i32 output_info(const Machine& m, auto field) { return m.i32(kOutputBufferInfo + decltype(field)::offset); }
inline bool audio_started(const Machine& m) { return m.i32(kAudioStarted) != 0; }
inline double cvar_float(const Machine& m, Address pointer) { return m.f32(m.u32(pointer) + kCvarFloat); }

// ---------------------------------------------------------------------------
// Neighbours reached by guest address

inline constexpr Address kAudioOutputStart = 0x45ab50;        // () -> 1 when output runs
inline constexpr Address kAudioOutputStop = 0x45a910;         // ()
inline constexpr Address kAudioOutputPosition = 0x45b280;     // () -> play position in samples
inline constexpr Address kAudioOutputBeginPaint = 0x45b2d0;   // ()
inline constexpr Address kAudioOutputSubmit = 0x45b410;       // ()
inline constexpr Address kMusicStreamOfCurrent = 0x45e280;    // () -> stream or -1
inline constexpr Address kMusicStopStream = 0x45e2e0;         // (stream)
inline constexpr Address kMusicPlayTrack = 0x45e380;          // (track name)
inline constexpr Address kMusicApplyLevel = 0x45e5e0;         // ()
inline constexpr Address kMusicCheckEnd = 0x45e7e0;           // ()
inline constexpr Address kEnginePrintDebugger = 0x42d2f0;     // (format, values...)
inline constexpr Address kGlobalChoicesPick = 0x41c520;       // (name) -> text or 0
inline constexpr Address kTextdefLoad = 0x432d70;             // (name)
inline constexpr Address kVecNormalize = 0x43c4e0;            // (vector) -> length on st0
inline constexpr Address kTextReadToken = 0x43d660;           // (text pointer address, cross lines) -> token
inline constexpr Address kAudioStateIndex = 0x43d110;         // (name) -> 0..15 or -1

inline constexpr i32 kSoundTag = 9;

}  // namespace engine::audio

// ---------------------------------------------------------------------------
// Entries

namespace engine {

using namespace guest;

// Front end
GUEST_DECLARE(0x43e670, audio_startup, Cdecl, void, (i32));
GUEST_DECLARE(0x43e840, audio_shutdown, Cdecl, void, (i32));
GUEST_DECLARE(0x43e8f0, audio_find_or_add_sound, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x43ea60, audio_registration_open, Cdecl, void, ());
GUEST_DECLARE(0x43ea80, audio_load_sound, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x43eba0, audio_register_stream, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x43ec30, audio_registration_close, Cdecl, void, ());
GUEST_DECLARE(0x43ec90, audio_set_entity_origin, Cdecl, void, (i32, Ptr, Ptr, i32));
GUEST_DECLARE(0x43ed10, audio_set_global_value, Cdecl, void, (u32));
GUEST_DECLARE(0x43ed20, audio_play, Cdecl, void, (Ptr, i32, i32, i32, float, float));
GUEST_DECLARE(0x43ed80, audio_play_from_choices, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43edd0, audio_forward_backend_10, Cdecl, void, (i32));
GUEST_DECLARE(0x43edf0, audio_forward_backend_0c, Cdecl, Tail, ());
GUEST_DECLARE(0x43ee10, audio_add_loop, Cdecl, void, (Ptr, Ptr, i32, u32, u32));
GUEST_DECLARE(0x43ee70, audio_frame_update, Cdecl, void, (i32, Ptr, Ptr));
GUEST_DECLARE(0x43eea0, audio_forward_backend_18, Cdecl, Tail, ());
GUEST_DECLARE(0x43eec0, audio_forward_backend_1c, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x43eef0, audio_forward_backend_00, Cdecl, void, (i32, float));
GUEST_DECLARE(0x43ef20, audio_play_command, Cdecl, void, ());
GUEST_DECLARE(0x43efb0, audio_list_command, Cdecl, void, ());
GUEST_DECLARE(0x43e650, audio_info_command, Cdecl, void, ());
GUEST_DECLARE(0x43e660, audio_voice_list_command, Cdecl, void, ());

// Own mixer channels
GUEST_DECLARE(0x43f010, audio_mix_pick_channel, Cdecl, Ptr, (i32, i32));
GUEST_DECLARE(0x43f0c0, audio_mix_start_sound, Cdecl, void, (Ptr, i32, i32, i32, float, float));
GUEST_DECLARE(0x43f490, audio_mix_respatialize, Cdecl, void, (i32, Ptr, Ptr));
GUEST_DECLARE(0x43f190, audio_mix_clear_loops, Cdecl, void, ());
GUEST_DECLARE(0x43f660, audio_mix_stop_all, Cdecl, void, (i32));
GUEST_DECLARE(0x43f1a0, audio_mix_add_loop, Cdecl, void, (Ptr, Ptr, i32, u32, u32));
GUEST_DECLARE(0x43f810, audio_mix_update, Cdecl, void, ());
GUEST_DECLARE(0x43f240, audio_mix_spatialize, Cdecl, void, (Ptr, float, Ptr, Ptr));
GUEST_DECLARE(0x43f380, audio_mix_merge_loops, Cdecl, void, ());
GUEST_DECLARE(0x43f5e0, audio_mix_clear_buffer, Cdecl, void, ());
GUEST_DECLARE(0x43f690, audio_mix_update_time, Cdecl, void, ());
GUEST_DECLARE(0x43f740, audio_mix_update_channels, Cdecl, i32, ());
GUEST_DECLARE(0x43f790, audio_mix_step, Cdecl, void, ());

// Sound definitions
GUEST_DECLARE(0x43f890, audio_load_sound_definitions, Cdecl, void, ());

// Sample files
GUEST_DECLARE(0x440270, audio_load_sample, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x440480, audio_load_library_file, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x43ffe0, audio_parse_wav_header, Cdecl, Sret, (Sret, Ptr, Ptr, i32));
GUEST_DECLARE(0x440065, audio_parse_wav_header_after_format_search, Cdecl, Sret, (Sret, Ptr, Ptr, i32));
GUEST_DECLARE(0x440170, audio_resample_sample, Cdecl, void, (Ptr, i32, i32, Ptr));
GUEST_DECLARE(0x43fef0, wav_read_le16, Cdecl, i32, ());
GUEST_DECLARE(0x43ff10, wav_read_le32, Cdecl, i32, ());
GUEST_DECLARE(0x43ff50, wav_find_next_chunk, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43ffc0, wav_find_chunk, Cdecl, void, (Ptr));

// Painting and transfer
GUEST_DECLARE(0x440940, audio_paint_channels, Cdecl, void, (i32));
GUEST_DECLARE(0x440760, audio_paint_channel_8bit, Cdecl, void, (Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x440840, audio_paint_channel_16bit, Cdecl, void, (Ptr, Ptr, i32, i32, i32));
GUEST_DECLARE(0x4405f0, audio_paint_transfer, Cdecl, void, (i32));
GUEST_DECLARE(0x440580, audio_paint_transfer_stereo16, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x440500, audio_paint_write_stereo16, Cdecl, void, ());

// Music script and track table
GUEST_DECLARE(0x440be0, audio_script_load, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x440b50, audio_script_clear, Cdecl, void, ());
GUEST_DECLARE(0x4417d0, audio_script_bind_sounds, Cdecl, void, ());
GUEST_DECLARE(0x441780, audio_script_find_track, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x441270, audio_script_has_track, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x43d170, audio_state_name, Cdecl, Ptr, (i32));

// Music player
GUEST_DECLARE(0x4414c0, audio_script_start, Cdecl, void, (Ptr));
GUEST_DECLARE(0x441570, audio_script_set_state, Cdecl, void, (i32, i32));
GUEST_DECLARE(0x441690, audio_script_set_fade, Cdecl, void, (float, float));
GUEST_DECLARE(0x4412a0, audio_script_update, Cdecl, void, ());
GUEST_DECLARE(0x441480, audio_script_enter_fallback, Cdecl, void, ());
GUEST_DECLARE(0x441740, audio_script_stop, Cdecl, void, ());
GUEST_DECLARE(0x441720, audio_script_stop_streams, Cdecl, void, ());
GUEST_DECLARE(0x441770, audio_script_stream_playing, Cdecl, i32, ());
GUEST_DECLARE(0x441290, audio_script_is_bound, Cdecl, i32, ());

}  // namespace engine
