// The sound system's readers of outside files: a sound definition file, a
// music script, and a WAVE file loaded whole for the sound library or
// decoded and converted for the own mixer (then painted). Input: a kind
// byte, an options byte, then the file. Properties: every call leaves the
// stacks balanced; definitions stay within their table and names within
// their field; tracks stay within the table with their texts ended in their
// fields; a loaded sound's samples lie inside its block, a refused one
// leaves no block; every file read is released.
#include <cstring>
#include <string>

#include "engine/sound/sound_system.h"
#include "engine_fuzz_machine.h"
#include "support/fuzz_support.h"

namespace {

using namespace guest;
using namespace engine;
using namespace engine::audio;

constexpr Address kName = 0x00e00000;
constexpr Address kPaintOutput = 0x00f00000;

void plant_text(Machine& m, Address at, const char* text) { std::memcpy(m.ptr(at), text, std::strlen(text) + 1); }

void plant_image_data(Machine& m) {
  const std::pair<Address, const char*> texts[] = {
      {0x4e092c, "sound"},     {0x4ec4bc, "dist"},   {0x4ec480, "skipa"},   {0x4ec478, "volume"},
      {0x4ec444, "rstart"},    {0x4ec43c, "rend"},   {0x4ec430, "inst"},    {0x4ec424, "scale"},
      {0x4ec418, "flag"},      {0x4ec408, "ddist"},  {0x4ec3cc, "skipb"},   {0x4ec3bc, "dvol"},
      {0x4ec4d0, "def%d.txt"}, {0x4ec57c, "RIFF"},   {0x4ec574, "WAVE"},    {0x4ec56c, "fmt "},
      {0x4ec534, "data"},      {0x4ec5a0, ".mp3"},   {0x4e5708, "path"},    {0x4df964, "/"},
      {0x4ec6a4, "cut"},       {0x4ec6b0, "repeat"}, {0x4ec6b8, "lead"},    {0x4e11b8, "forget"},
      {0x4ec764, "%s.mus"},    {0x4e0c6c, "%s"},     {0x4ef804, "%c%s %s %s"}, {0x4ef7fc, "define"},
      {0x4ef7f4, "include"},   {0x4ec02c, "default.wav"},
  };
  for (const auto& [at, text] : texts) plant_text(m, at, text);
  const char* states[] = {"silence", "explore", "combat", "danger"};
  for (u32 i = 0; i < 4; ++i) plant_text(m, kAudioStateNames + 16 * i, states[i]);
  for (Address table : {0x453060u, 0x453294u})
    for (u32 c = 0; c <= 0x50; ++c) m.set_u8(table + c, u8(c % 5));
  m.set_f32(0x4d5338, 0.0f);
  m.set_f32(0x4d53e8, 1.0f);
  m.set_f64(0x4d5390, 1.0);
  m.set_f64(0x4d5738, 0.0);
  m.set_f32(0x4d56c8, 1000.0f);
  m.set_f32(0x4d56a4, 256.0f);
  m.set_f64(0x4d5708, 0.1);
  m.set_f64(0x4d57c0, 1000.0);
}

// Whole files by name, in tagged blocks, for the loaders that take them whole.
fuzz::EngineMachine* current = nullptr;

GUEST_CDECL(0x431060, vfs_load_file_default, i32, (Ptr name, Ptr block_word)) {
  const auto it = current->files.find(crt::read_text(m, name, 256));
  if (it == current->files.end()) {
    m.set_u32(block_word, 0);
    return -1;
  }
  const std::string& bytes = it->second;
  const Ptr block = call_address<Cdecl, Ptr>(m, 0x438eb0, i32(bytes.size()) + 1, 1);
  std::memcpy(m.ptr(block), bytes.data(), bytes.size());
  m.set_u8(block + u32(bytes.size()), 0);
  m.set_u32(block_word, block);
  return i32(bytes.size());
}

bool ended_within(const Machine& m, Address at, u32 size) { return crt::text_length(m, at, size) < size; }

void definitions(fuzz::EngineMachine& f, const std::string& bytes, u8 options) {
  Machine& m = f.m;
  f.files["def0.txt"] = bytes;
  // A second file read after the first, to carry a full table or changed defaults over.
  if (options & 1) f.files["def3.txt"] = bytes;
  f.call(audio_load_sound_definitions().address);
  const i32 count = m.i32(kSoundDefinitionCount);
  fuzz::check(count >= 1 && count <= kMostDefinitions, "the definition count left its range");
  for (i32 i = 0; i < count; ++i)
    fuzz::check(ended_within(m, sound_definition(i), 64), "a definition name outgrew its field");
  fuzz::check(f.live_blocks.empty(), "a definition file was kept");
}

void music_script(fuzz::EngineMachine& f, const std::string& bytes, u8 options) {
  Machine& m = f.m;
  f.files["s.mus"] = bytes;
  m.set_i32(kMusicActiveState, options & 1);
  plant_text(m, kName, "s.mus");
  f.call<i32>(audio_script_load().address, kName);
  const i32 count = m.i32(kMusicTrackCount);
  fuzz::check(count >= 0 && count <= kMostTracks, "the track count left its range");
  for (i32 i = 0; i < count; ++i) {
    fuzz::check(ended_within(m, MusicTrack::name.at(music_track(i)), 32), "a track name outgrew its field");
    fuzz::check(ended_within(m, MusicTrack::file.at(music_track(i)), 64), "a track file outgrew its field");
  }
  f.call(audio_script_bind_sounds().address);
  f.call(audio_script_clear().address);
  fuzz::check(m.i32(kMusicTrackCount) == 0, "a cleared table kept tracks");
  fuzz::check(f.live_blocks.empty(), "a script or a stream was kept");
}

// Paints the loaded sound looping on one channel for a while.
void paint(fuzz::EngineMachine& f, Ptr record) {
  Machine& m = f.m;
  const Ptr ch = mix_channel(0);
  set(m, ch, MixChannel::sound, record);
  set(m, ch, MixChannel::left, 200);
  set(m, ch, MixChannel::right, 100);
  set(m, ch, MixChannel::loop, 1);
  m.set_i32(kPaintPosition, 0);
  f.call(audio_paint_channels().address, 1500);
  fuzz::check(m.i32(kPaintPosition) == 1500, "painting stopped short");
}

void wave(fuzz::EngineMachine& f, const std::string& bytes, u8 options, bool library) {
  Machine& m = f.m;
  const i32 rates[4] = {11025, 22050, 44100, 8000};
  const Ptr info = kOutputBufferInfo;
  m.set_i32(info + 0, 2);
  m.set_i32(info + 4, 4096);
  m.set_i32(info + 8, 512);
  m.set_i32(info + 12, 16);
  m.set_i32(info + 16, rates[options & 3]);
  m.set_u32(info + 20, kPaintOutput);
  m.set_i32(m.u32(kCvarOutput8bit) + kCvarInteger, (options >> 2) & 1);
  f.files["x.wav"] = bytes;
  const Ptr record = sound_record(1);
  for (u32 i = 0; i < SoundRecord::size; i += 4) m.set_u32(record + i, 0);
  plant_text(m, SoundRecord::name.at(record), "x.wav");
  const i32 loaded = f.call<i32>(audio_load_sample().address, SoundRecord::name.at(record), record);
  const Ptr data = get(m, record, SoundRecord::data);
  if (loaded == 0) {
    fuzz::check(data == 0, "a refused file kept its samples");
    fuzz::check(f.live_blocks.empty(), "a refused file left a block");
    return;
  }
  const i64 samples = get(m, record, SoundRecord::sample_count);
  const i64 width = get(m, record, SoundRecord::bytes_per_sample);
  fuzz::check(samples >= 0 && width >= 1, "a sound with no sample form");
  // A mono file without samples (its data chunk missing, or not plain PCM)
  // loads empty; the stand-in allocator hands out nothing for nothing.
  if (data == 0) {
    fuzz::check(samples * width == 0 && f.live_blocks.empty(), "a loaded sound lost its block");
    return;
  }
  fuzz::check(f.live_blocks.size() == 1 && f.live_blocks.count(data) == 1, "a loaded sound holds one block");
  fuzz::check(samples * width <= i64(f.live_blocks[data]), "a sound's samples run past its block");
  if (!library && samples > 0) paint(f, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const u8 kind = input.byte() % 4;
  const u8 options = input.byte();
  fuzz::EngineMachine f;
  current = &f;
  Machine& m = f.m;
  m.dispatch_map.insert(0x431060, guest_0x431060);
  plant_image_data(m);
  f.call(0x43d540);  // the byte-order table
  using stand_ins::kVariableRecords, stand_ins::kVariableRecordSize;
  m.set_u32(kCvarOutput8bit, kVariableRecords + 2 * kVariableRecordSize);
  m.set_u32(kCvarSoundVolume, kVariableRecords + 3 * kVariableRecordSize);
  m.set_f32(m.u32(kCvarSoundVolume) + kCvarFloat, 1.0f);
  // Guest memory is shared by the inputs: everything read is set here.
  m.set_i32(kMilesMode, kind == 2 ? 1 : 0);
  m.set_i32(kAudioStarted, 1);
  m.set_i32(kSoundCount, 1);
  m.set_i32(kRegistrationSequence, 0);
  m.set_i32(kMusicTrackCount, 0);
  m.set_i32(kMusicCurrentTrack, -1);
  m.set_i32(kMusicBound, 0);
  m.set_i32(kMusicRequestedState, 0);
  m.set_i32(kMusicRequestedFallback, 0);
  std::memset(m.ptr(kMixChannels), 0, MixChannel::size * kMixChannelCount);
  m.set_i32(kRawEnd, 0);
  const std::string bytes = input.rest();
  try {
    switch (kind) {
      case 0:
        definitions(f, bytes, options);
        break;
      case 1:
        music_script(f, bytes, options);
        break;
      default:
        wave(f, bytes, options, kind == 2);
        break;
    }
  } catch (const fuzz::EngineError&) {
  }
  fuzz::check(f.reads_past_end == 0, "a read past the end of a file");
  fuzz::check(!f.bad_release, "a block was released that was not live");
  current = nullptr;
  return 0;
}
