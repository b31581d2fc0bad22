// The sound front end: start-up and shutdown, the sound console variables
// and commands, the table of registered sounds with its registration cycles,
// and every play, loop, listener and stop request passed on through the
// backend table that the output layer fills.
#include "engine/client/client.h"
#include "engine/crt/crt.h"
#include "engine/platform/sound/sound.h"
#include "engine/platform/switch_tables.h"
#include "engine/sound/sound_system.h"

namespace engine {

using namespace audio;

namespace {

constexpr Address kStartingMessage = 0x4ec144;
constexpr Address kDisabledMessage = 0x4ec090;
constexpr Address kStartEndMessage = 0x4ec068;
constexpr Address kDefaultSoundName = 0x4ec02c;
constexpr Address kNullNameMessage = 0x4ec1cc;
constexpr Address kEmptyNameMessage = 0x4ec1b4;
constexpr Address kLongNameMessage = 0x4ec19c;    // (name)
constexpr Address kTableFullMessage = 0x4ec180;
constexpr Address kLoadLongNameMessage = 0x4ec1fc;
constexpr Address kLoadFailedMessage = 0x4ec1e0;  // (name)
constexpr Address kStreamFailedMessage = 0x4ec21c;  // (name)
constexpr Address kBadEntityMessage = 0x4ec234;     // (entity)
constexpr Address kBadPlayIndexMessage = 0x4ec260;  // (index)
constexpr Address kBadLoopIndexMessage = 0x4ec28c;  // (index)
constexpr Address kDefaultExtensionFormat = 0x4ec2b8;  // (argument)
constexpr Address kListLineFormat = 0x4ec2d4;       // (bits, size, name)
constexpr Address kListTotalFormat = 0x4ec2c0;      // (total)

struct VariableDeclaration {
  Address name, default_text;
  u32 flags;
  Address record;
};
constexpr VariableDeclaration kVariables[9] = {
    {0x4ec134, 0x4ec140, 1, kCvarSoundVolume},        {0x4ec11c, 0x4ec12c, 1, kCvarStreamVolume},
    {0x4ec108, 0x4ec118, 1, kCvarStereoSeparation},   {0x4ec0fc, 0x4ec104, 0x1001, kCvarOutputKhz},
    {0x4ec0ec, 0x4df958, 0x21, kCvarOutput8bit},      {0x4ec0dc, 0x4ec0e8, 1, kCvarMixAhead},
    {0x4ec0c4, 0x4ec0d4, 1, kCvarStartOffset},        {0x4ec0bc, 0x4df958, 0x200, kCvarMixDebug},
    {0x4ec0b0, 0x4df958, 0x200, kCvarTransferSwitch},
};

constexpr Address kPlayCommandName = 0x4ec060;
constexpr Address kListCommandName = 0x4ec054;
constexpr Address kInfoCommandName = 0x4ec048;
constexpr Address kVoiceListCommandName = 0x4ec03c;
constexpr Address kUnregisteredAtShutdown[5] = {0x4ec060, 0x4ec178, 0x4ec16c, 0x4ec054, 0x4ec048};

// The output state print.
constexpr Address kInfoHeader = 0x4f2848;
constexpr Address kInfoStopped = 0x4f282c;
constexpr Address kInfoChannels = 0x4f275c;
constexpr Address kInfoSamples = 0x4f274c;
constexpr Address kInfoBits = 0x4f273c;
constexpr Address kInfoChunk = 0x4f2724;
constexpr Address kInfoRate = 0x4f2718;
constexpr Address kInfoBuffer = 0x4f2704;
constexpr Address kInfoProvider = 0x4f281c;
constexpr Address kInfoSpeakerTable = 0x45daa0;
constexpr Address kInfoSpeakers[4] = {0x4f2800, 0x4f27e4, 0x4f27c4, 0x4f27a8};
constexpr Address kInfoEnhancedOn = 0x4f2798;
constexpr Address kInfoEnhancedOff = 0x4f2788;
constexpr Address kInfoLibraryBits = 0x4f2774;
constexpr Address kInfoLibraryRate = 0x4f2768;
constexpr Address kInfo8bit = 0x4f26e4;

// The library's voices, for the voice list.
constexpr u32 kLibraryVoiceSize = 68;
constexpr Address kVoiceLineFormat = 0x4f2860;  // (voice, name)
constexpr i32 kSamplePlaying = 4;

constexpr u32 kLongestName = 63;
constexpr u32 kNameBufferSize = 256;

i32 index_of(Ptr record) { return i32((record - kSoundRecords) / SoundRecord::size); }

void clear_record(Machine& m, Ptr record) {
  for (u32 i = 0; i < SoundRecord::size; i += 4) m.set_u32(record + i, 0);
}

void free_record(Machine& m, Address caller, Ptr record) {
  const Ptr data = get(m, record, SoundRecord::data);
  if (data != 0) call_routine<void>(m, caller, routines::kTagmemFree, data);
  clear_record(m, record);
}

bool name_is_empty(const Machine& m, Ptr record) { return m.u8(SoundRecord::name.at(record)) == 0; }

// The slot's function, 0 when the output layer left it empty.
Address slot(const Machine& m, u32 offset) { return m.u32(backend_slot(offset)); }

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shutdown

GUEST_CDECL(0x43e670, audio_startup, void, (i32 full)) {
  engine_print(m, self, kStartingMessage);
  for (const VariableDeclaration& v : kVariables)
    m.set_u32(v.record, call_routine<Ptr>(m, self, kCvarDeclare, v.name, v.default_text, v.flags));
  m.set_i32(kAudioEnableState, 0);
  const Ptr enable = call_routine<Ptr>(m, self, kCvarDeclare, kSoundEnableName, kTextOne, 0u);
  if (m.i32(enable + kCvarInteger) == 0) {
    engine_print(m, self, kDisabledMessage);
    engine_print(m, self, kStartEndMessage);
    m.set_i32(kAudioStarted, 0);
    return;
  }
  call_routine<void>(m, self, kCommandRegister, kPlayCommandName, audio_play_command().address);
  call_routine<void>(m, self, kCommandRegister, kListCommandName, audio_list_command().address);
  call_routine<void>(m, self, kCommandRegister, kInfoCommandName, audio_info_command().address);
  call_routine<void>(m, self, kCommandRegister, kVoiceListCommandName, audio_voice_list_command().address);
  if (call_routine<i32>(m, self, kAudioOutputStart) == 0) {
    engine_print(m, self, kStartEndMessage);
    return;
  }
  m.set_i32(kAudioEnableState, 1);
  m.set_i32(kAudioStarted, 1);
  m.set_i32(kSoundTime, 0);
  m.set_i32(kPaintPosition, 0);
  if (full != 0) {
    m.set_i32(kSoundCount, 0);
    call(m, audio_forward_backend_10, 1);
  }
  call(m, audio_find_or_add_sound, kDefaultSoundName, -1);
  call(m, audio_info_command);
  engine_print(m, self, kStartEndMessage);
}

GUEST_CDECL(0x43e840, audio_shutdown, void, (i32 free_sounds)) {
  if (!audio_started(m)) return;
  call_routine<void>(m, self, kAudioOutputStop);
  m.set_i32(kAudioStarted, 0);
  for (const Address name : kUnregisteredAtShutdown) call_routine<void>(m, self, core::kCommandUnregister, name);
  if (free_sounds == 0) return;
  for (i32 i = 0; i < m.i32(kSoundCount); ++i) {
    const Ptr record = sound_record(i);
    if (!name_is_empty(m, record)) free_record(m, self, record);
  }
  m.set_i32(kSoundCount, 0);
}

// ---------------------------------------------------------------------------
// Registration

GUEST_CDECL(0x43e8f0, audio_find_or_add_sound, Ptr, (Ptr name, i32 sequence)) {
  if (name == 0) {
    engine_print_developer(m, self, kNullNameMessage);
    return 0;
  }
  if (m.u8(name) == 0) {
    engine_print_developer(m, self, kEmptyNameMessage);
    return 0;
  }
  if (crt::text_length(m, name, kLongestName + 1) > kLongestName) {
    engine_print_developer(m, self, kLongNameMessage, name);
    return 0;
  }
  const i32 count = m.i32(kSoundCount);
  for (i32 i = 0; i < count; ++i) {
    const Ptr record = sound_record(i);
    if (!name_is_empty(m, record) && crt::strncmp(m, SoundRecord::name.at(record), name, kLongestName + 1) == 0) {
      if (get(m, record, SoundRecord::sequence) != -1) set(m, record, SoundRecord::sequence, sequence);
      return record;
    }
  }
  Ptr taken = 0;
  for (i32 i = 0; i < count && taken == 0; ++i)
    if (name_is_empty(m, sound_record(i))) taken = sound_record(i);
  if (taken == 0) {
    if (count >= kMostSounds) com_error(m, self, kErrorFatal, kTableFullMessage);
    m.set_i32(kSoundCount, count + 1);
    taken = sound_record(count);
  }
  clear_record(m, taken);
  const u32 length = crt::text_length(m, name);
  for (u32 i = 0; i <= length; ++i) m.set_u8(SoundRecord::name.at(taken) + i, m.u8(name + i));
  set(m, taken, SoundRecord::sequence, sequence);
  return taken;
}

GUEST_CDECL(0x43ea60, audio_registration_open, void, ()) {
  m.set_i32(kRegistrationActive, 1);
  const i32 sequence = m.i32(kRegistrationSequence) + 1;
  m.set_i32(kRegistrationSequence, sequence);
  set(m, sound_record(0), SoundRecord::sequence, sequence);
}

GUEST_CDECL(0x43ea80, audio_load_sound, i32, (Ptr name)) {
  if (!audio_started(m)) return 0;
  if (crt::text_length(m, name, kLongestName + 1) > kLongestName) {
    engine_print(m, self, kLoadLongNameMessage);
    return 0;
  }
  const Ptr record = call(m, audio_find_or_add_sound, name, m.i32(kRegistrationSequence));
  if (record == 0) return 0;
  if (get(m, record, SoundRecord::data) != 0)
    return get(m, record, SoundRecord::load_failed) != 0 ? 0 : index_of(record);
  const Ptr record_name = SoundRecord::name.at(record);
  if (call(m, audio_load_sample, record_name, record) == 0) {
    engine_print_developer(m, self, kLoadFailedMessage, record_name);
    set(m, record, SoundRecord::load_failed, 1);
    return 0;
  }
  set(m, record, SoundRecord::definition, 0);
  const i32 definitions = m.i32(kSoundDefinitionCount);
  for (i32 d = 0; d < definitions; ++d) {
    if (call(m, crt_stricmp, SoundDefinition::name.at(sound_definition(d)), record_name) == 0) {
      set(m, record, SoundRecord::definition, d);
      break;
    }
  }
  call_routine<i32>(m, self, kTextdefLoad, name);
  return index_of(record);
}

GUEST_CDECL(0x43eba0, audio_register_stream, i32, (Ptr name)) {
  if (!audio_started(m)) return 0;
  const Ptr record = call(m, audio_find_or_add_sound, name, m.i32(kRegistrationSequence));
  if (record == 0) return 0;
  if (get(m, record, SoundRecord::data) == 0) {
    const Ptr record_name = SoundRecord::name.at(record);
    if (call(m, audio_load_library_file, record_name, record) == 0)
      engine_print(m, self, kStreamFailedMessage, record_name);
  }
  return index_of(record);
}

GUEST_CDECL(0x43ec30, audio_registration_close, void, ()) {
  m.set_i32(kRegistrationActive, 0);
  for (i32 i = 0; i < m.i32(kSoundCount); ++i) {
    const Ptr record = sound_record(i);
    const i32 sequence = get(m, record, SoundRecord::sequence);
    if (!name_is_empty(m, record) && sequence != 0 && sequence != m.i32(kRegistrationSequence))
      free_record(m, self, record);
  }
}

// ---------------------------------------------------------------------------
// Listener data

GUEST_CDECL(0x43ec90, audio_set_entity_origin, void, (i32 entity, Ptr origin, Ptr vector, i32 value)) {
  if (!audio_started(m)) return;
  if (entity < 0 || entity >= kEntities) com_error(m, self, kErrorDrop, kBadEntityMessage, entity);
  const Ptr state = entity_sound_state(entity);
  for (u32 k = 0; k < 3; ++k) {
    set(m, state, EntitySoundState::origin, m.f32(origin + 4 * k), k);
    set(m, state, EntitySoundState::vector, m.f32(vector + 4 * k), k);
  }
  set(m, state, EntitySoundState::update_time, to_f32(double(m.i32(kClientServerTime))));
  set(m, state, EntitySoundState::value, value);
}

GUEST_CDECL(0x43ed10, audio_set_global_value, void, (u32 bits)) {
  if (!audio_started(m)) return;
  m.set_u32(kLoopVolumeScale, bits);
}

// ---------------------------------------------------------------------------
// Play calls

GUEST_CDECL(0x43ed20, audio_play, void,
            (Ptr origin, i32 entity, i32 channel, i32 index, float volume, float attenuation)) {
  if (!audio_started(m)) return;
  if (index < 0 || index >= m.i32(kSoundCount)) com_error(m, self, kErrorDrop, kBadPlayIndexMessage, index);
  if (index == 0 || slot(m, 0x04) == 0) return;
  call_address<Cdecl, void>(m, slot(m, 0x04), origin, entity, channel, index, volume, attenuation);
}

GUEST_CDECL(0x43ed80, audio_play_from_choices, void, (Ptr name)) {
  if (!audio_started(m) || name == 0) return;
  Ptr chosen = call_routine<Ptr>(m, self, kGlobalChoicesPick, name);
  if (chosen == 0) chosen = name;
  const i32 index = call(m, audio_load_sound, chosen);
  call(m, audio_play, Ptr(0), m.i32(kListenerEntity), 9, index, -1.0f, -1.0f);
}

GUEST_CDECL(0x43edd0, audio_forward_backend_10, void, (i32 keep_music)) {
  if (audio_started(m) && slot(m, 0x10) != 0) call_address<Cdecl, void>(m, slot(m, 0x10), keep_music);
}

GUEST_CDECL(0x43edf0, audio_forward_backend_0c, Tail, ()) {
  if (audio_started(m) && slot(m, 0x0c) != 0) return tail_jump(m, slot(m, 0x0c));
  m.esp += 4;  // the return the jump would have made
  return {};
}

GUEST_CDECL(0x43ee10, audio_add_loop, void, (Ptr origin, Ptr vector, i32 index, u32 a, u32 b)) {
  if (!audio_started(m)) return;
  if (index < 0 || index >= m.i32(kSoundCount)) com_error(m, self, kErrorDrop, kBadLoopIndexMessage, index);
  if (index == 0 || slot(m, 0x14) == 0) return;
  call_address<Cdecl, void>(m, slot(m, 0x14), origin, vector, index, a, b);
}

GUEST_CDECL(0x43ee70, audio_frame_update, void, (i32 entity, Ptr origin, Ptr axis)) {
  if (audio_started(m) && slot(m, 0x08) != 0) call_address<Cdecl, void>(m, slot(m, 0x08), entity, origin, axis);
}

GUEST_CDECL(0x43eea0, audio_forward_backend_18, Tail, ()) {
  if (audio_started(m) && slot(m, 0x18) != 0) return tail_jump(m, slot(m, 0x18));
  m.esp += 4;
  return {};
}

GUEST_CDECL(0x43eec0, audio_forward_backend_1c, void, (i32 entity, i32 channel)) {
  if (audio_started(m) && slot(m, 0x1c) != 0) call_address<Cdecl, void>(m, slot(m, 0x1c), entity, channel);
}

GUEST_CDECL(0x43eef0, audio_forward_backend_00, void, (i32 value, float factor)) {
  if (audio_started(m) && slot(m, 0x00) != 0) call_address<Cdecl, void>(m, slot(m, 0x00), value, factor);
}

// ---------------------------------------------------------------------------
// Commands

GUEST_CDECL(0x43ef20, audio_play_command, void, ()) {
  StackBuffer name(m, kNameBufferSize);
  const i32 count = call_routine<i32>(m, self, kCommandArgumentCount);
  for (i32 i = 1; i < count; ++i) {
    const Ptr argument = command_argument(m, self, i);
    if (call(m, crt_strchr, argument, i32('.')) != 0) {
      call_routine<void>(m, self, kStringCopyBounded, Ptr(name), argument, i32(kNameBufferSize));
    } else {
      call_routine<void>(m, self, routines::kStringFormatBounded, Ptr(name), i32(kNameBufferSize),
                         kDefaultExtensionFormat, argument);
    }
    call(m, audio_play_from_choices, Ptr(name));
  }
}

GUEST_CDECL(0x43efb0, audio_list_command, void, ()) {
  i32 total = 0;
  for (i32 i = 0; i < m.i32(kSoundCount); ++i) {
    const Ptr record = sound_record(i);
    if (get(m, record, SoundRecord::sequence) == 0) continue;
    const i32 width = get(m, record, SoundRecord::bytes_per_sample);
    const i32 size = i32(u32(get(m, record, SoundRecord::sample_count)) * u32(width));
    total = i32(u32(total) + u32(size));
    engine_print(m, self, kListLineFormat, width * 8, size, SoundRecord::name.at(record));
  }
  engine_print(m, self, kListTotalFormat, total);
}

GUEST_CDECL(0x43e650, audio_info_command, void, ()) {
  engine_print(m, self, kInfoHeader);
  if (!audio_started(m)) {
    engine_print(m, self, kInfoStopped);
    engine_print(m, self, kTextDashedLine);
    return;
  }
  if (m.i32(kMilesMode) == 0) {
    engine_print(m, self, kInfoChannels, output_info(m, OutputBufferInfo::channels) - 1);
    engine_print(m, self, kInfoSamples, output_info(m, OutputBufferInfo::samples));
    engine_print(m, self, kInfoBits, output_info(m, OutputBufferInfo::bits));
    engine_print(m, self, kInfoChunk, output_info(m, OutputBufferInfo::chunk));
    engine_print(m, self, kInfoRate, output_info(m, OutputBufferInfo::rate));
    engine_print(m, self, kInfoBuffer, output_info(m, OutputBufferInfo::buffer));
  } else {
    engine_print(m, self, kInfoProvider, m.u32(m.u32(sound::kProviderVariable) + kCvarString));
    const u32 speakers = u32(cvar_integer(m, sound::kSpeakerVariable));
    if (speakers <= 3) {
      const u32 block = m.u32(kInfoSpeakerTable + 4 * speakers);
      engine_print(m, self, kInfoSpeakers[platform::case_rank(m, kInfoSpeakerTable, 4, block) & 3]);
    }
    engine_print(m, self, cvar_integer(m, sound::kEnhancedVariable) != 0 ? kInfoEnhancedOn : kInfoEnhancedOff);
    engine_print(m, self, kInfoLibraryBits, output_info(m, OutputBufferInfo::bits));
    engine_print(m, self, kInfoLibraryRate, output_info(m, OutputBufferInfo::rate));
  }
  if (cvar_integer(m, kCvarOutput8bit) != 0) engine_print(m, self, kInfo8bit);
  engine_print(m, self, kTextDashedLine);
}

GUEST_CDECL(0x43e660, audio_voice_list_command, void, ()) {
  // The command outlives the library (it stays registered after a shutdown,
  // and the own mixer never loads it): without the library there is nothing to list.
  if (m.u32(sound::ail::sample_status_3D) == 0) return;
  for (u32 i = 0; i < 32; ++i) {
    const Ptr voice = sound::kChannel3DBase + kLibraryVoiceSize * i;
    const u32 status = call_slot<Stdcall>(m, sound::ail::sample_status_3D, m.u32(voice));
    const Ptr sound = m.u32(voice + 8);
    if (i32(status) == kSamplePlaying && sound != 0)
      engine_print(m, self, kVoiceLineFormat, i32(i), SoundRecord::name.at(sound));
  }
}

}  // namespace engine
