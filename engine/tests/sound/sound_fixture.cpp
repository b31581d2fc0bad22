#include "sound_fixture.h"

#include <array>
#include <cstring>

#include "shared/crt/strings.h"

namespace engine::testing {

using namespace engine::sound;

SoundTest* SoundTest::sound = nullptr;

namespace {

struct FakeName {
  const char* name;
  u32 words;
};
// In the order of the layer's function table.
constexpr FakeName kNames[62] = {
    {"start_sample", 1}, {"stop_sample", 1}, {"set_sample_loop_count", 2}, {"set_named_sample_file", 5},
    {"end_sample", 1}, {"last_error", 0}, {"open_3D_provider", 1}, {"enumerate_3D_providers", 3},
    {"waveOutClose", 1}, {"digital_configuration", 4}, {"waveOutOpen", 4}, {"set_preference", 2},
    {"init_sample", 1}, {"allocate_sample_handle", 1}, {"open_3D_listener", 1}, {"allocate_3D_sample_handle", 1},
    {"3D_provider_attribute", 3}, {"set_digital_master_volume", 2}, {"startup", 0}, {"shutdown", 0},
    {"close_3D_provider", 1}, {"close_3D_listener", 1}, {"release_3D_sample_handle", 1}, {"end_3D_sample", 1},
    {"release_sample_handle", 1}, {"unused_25", 2}, {"unused_26", 2}, {"3D_sample_status", 1},
    {"set_3D_position", 4}, {"set_3D_velocity_vector", 4}, {"set_3D_sample_distances", 3},
    {"set_3D_sample_file", 2}, {"stop_3D_sample", 1}, {"start_3D_sample", 1}, {"set_3D_sample_volume", 2},
    {"set_3D_sample_loop_count", 2}, {"set_3D_sample_offset", 2}, {"3D_position", 4}, {"set_3D_orientation", 7},
    {"set_3D_sample_preference", 3}, {"driver_statistic", 1}, {"set_3D_sample_loop_block", 3},
    {"set_sample_ms_position", 2}, {"set_3D_provider_preference", 3}, {"sample_status", 1},
    {"set_sample_volume", 2}, {"sample_ms_position", 3}, {"unused_47", 1}, {"set_3D_speaker_type", 2},
    {"unused_49", 2}, {"set_3D_sample_obstruction", 2}, {"set_3D_room_type", 2}, {"set_3D_sample_effects_level", 2},
    {"unused_53", 1}, {"set_sample_loop_block", 3}, {"set_sample_position", 2}, {"sample_rate_b", 1},
    {"sample_rate_a", 1}, {"resume_sample", 1}, {"set_sample_pan", 2}, {"3D_sample_length", 1},
    {"resume_3D_sample", 1},
};
constexpr Address kFakeBase = 0x6e000000u;
constexpr Address kErrorText = 0x6e100000u;
constexpr Address kProviderNames = 0x6e100100u;

u32 default_answer(SoundTest& t, Machine& m, const std::string& name, const std::vector<u32>& a) {
  if (name == "allocate_sample_handle" || name == "allocate_3D_sample_handle") return t.next_sample++;
  if (name == "3D_sample_status" || name == "sample_status") {
    const auto it = t.status.find(a[0]);
    return it == t.status.end() ? 2u : u32(it->second);
  }
  if (name == "start_sample" || name == "start_3D_sample" || name == "resume_sample" || name == "resume_3D_sample")
    t.status[a[0]] = 4;
  if (name == "stop_sample" || name == "stop_3D_sample" || name == "end_sample" || name == "end_3D_sample")
    t.status[a[0]] = 2;
  if (name == "set_3D_sample_file" || name == "set_named_sample_file") return 1;
  if (name == "last_error") return kErrorText;
  if (name == "waveOutOpen") {
    m.set_u32(a[0], 0x7f000010);
    return 0;
  }
  if (name == "open_3D_listener") return 0x7f000001 + a[0];
  if (name == "enumerate_3D_providers") {
    const u32 next = m.u32(a[0]);
    if (next >= t.providers.size()) return 0;
    m.set_u32(a[0], next + 1);
    m.set_u32(a[1], 0x7f000002 + next);
    const Ptr text = kProviderNames + 64 * next;
    crt::write_text(m, text, t.providers[next].first, true);
    m.set_u32(a[2], text);
    return 1;
  }
  if (name == "3D_provider_attribute") {
    const u32 index = a[0] - 0x7f000002;
    if (index < t.providers.size()) m.set_i32(a[2], t.providers[index].second);
    return 0;
  }
  return 0;
}

template <std::size_t K>
void fake_miles(Machine& m) {
  SoundTest& t = *SoundTest::sound;
  std::vector<u32> args;
  for (u32 i = 0; i < kNames[K].words; ++i) args.push_back(m.u32(m.esp + 4 + 4 * i));
  t.miles_calls.push_back({kNames[K].name, args});
  const auto it = t.miles_behaviour.find(kNames[K].name);
  m.eax = it != t.miles_behaviour.end() ? it->second(m, args) : default_answer(t, m, kNames[K].name, args);
  m.esp += 4 + 4 * kNames[K].words;
}

template <std::size_t... K>
constexpr std::array<cpu::DispatchMap::Function, 62> make_fakes(std::index_sequence<K...>) {
  return {&fake_miles<K>...};
}
constexpr auto kFakes = make_fakes(std::make_index_sequence<62>{});

}  // namespace

}  // namespace engine::testing

namespace sound_test_doubles {

using namespace guest;
using engine::testing::SoundTest;
SoundTest& t() { return *SoundTest::sound; }

std::string text(const Machine& m, Ptr at) { return at == 0 ? std::string() : crt::read_text(m, at); }

GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return i32(t().arguments.size()); }
GUEST_CDECL(0x42cb60, command_argument, Ptr, (i32 index)) {
  const Ptr at = 0x6e200000u + 0x100 * u32(index);
  crt::write_text(m, at, u32(index) < t().arguments.size() ? t().arguments[u32(index)] : "", true);
  return at;
}
GUEST_CDECL(0x431060, vfs_load_file_default, i32, (Ptr name, Ptr block)) {
  const auto it = t().files.find(text(m, name));
  if (it == t().files.end()) {
    m.set_u32(block, 0);
    return -1;
  }
  const Ptr at = 0x6e300000u;
  std::memcpy(m.ptr(at), it->second.data(), it->second.size());
  m.set_u32(block, at);
  t().routine_calls.push_back("load " + it->first);
  return i32(it->second.size());
}
GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr)) { t().routine_calls.push_back("release file"); }
GUEST_CDECL(0x438eb0, tagmem_alloc, Ptr, (i32 size, i32 tag)) {
  const Ptr block = t().next_block_;
  t().next_block_ += (u32(size) + 31) & ~15u;
  t().live_blocks[block] = u32(size);
  t().routine_calls.push_back("alloc tag " + std::to_string(tag));
  return block;
}
GUEST_CDECL(0x43e840, audio_shutdown, void, (i32 flag)) {
  t().routine_calls.push_back("audio_shutdown " + std::to_string(flag));
}
GUEST_CDECL(0x43f890, audio_definitions_load, void, ()) { t().routine_calls.push_back("audio_definitions_load"); }
GUEST_CDECL(0x43ed10, audio_set_global_value, void, (float value)) { t().global_values.push_back(value); }
GUEST_CDECL(0x4412a0, audio_script_frame, void, ()) { t().routine_calls.push_back("audio_script_frame"); }
GUEST_CDECL(0x440be0, audio_script_load, i32, (Ptr name)) {
  t().routine_calls.push_back("audio_script_load " + text(m, name));
  return 1;
}
GUEST_CDECL(0x441480, audio_script_stream_ended, void, ()) { t().routine_calls.push_back("stream ended"); }
GUEST_CDECL(0x441780, audio_music_find, i32, (Ptr name)) {
  const auto it = t().music_names.find(text(m, name));
  return it == t().music_names.end() ? -1 : it->second;
}
GUEST_CDECL(0x441770, audio_music_is_playing, i32, ()) {
  return engine::routines::call_routine<i32>(m, self, 0x45e280) != -1 ? 1 : 0;
}
GUEST_CDECL(0x4417d0, audio_music_load_files, void, ()) { t().routine_calls.push_back("audio_music_load_files"); }
GUEST_CDECL(0x441740, audio_music_stop_and_reset, void, ()) { t().routine_calls.push_back("music stop and reset"); }
GUEST_CDECL(0x43d170, audio_state_name, Ptr, (i32 state)) {
  const Ptr at = 0x6e400000u + 16 * u32(state & 15);
  crt::write_text(m, at, "state" + std::to_string(state), true);
  return at;
}
GUEST_CDECL(0x42bb40, collision_sweep_box, void, (Ptr result, Ptr start, Ptr end, Ptr, Ptr, i32, i32, i32)) {
  std::vector<u32> words;
  for (u32 k = 0; k < 3; ++k) words.push_back(m.u32(start + 4 * k));
  for (u32 k = 0; k < 3; ++k) words.push_back(m.u32(end + 4 * k));
  t().traces.push_back(words);
  m.set_f32(result + 8, t().trace_fraction);
  m.set_i32(result + 52, t().trace_entity);
}

}  // namespace sound_test_doubles

namespace engine::testing {

SoundTest::SoundTest() {
  sound = this;
  namespace d = sound_test_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x42cb50, d::guest_0x42cb50}, {0x42cb60, d::guest_0x42cb60}, {0x431060, d::guest_0x431060},
      {0x431090, d::guest_0x431090}, {0x438eb0, d::guest_0x438eb0}, {0x43e840, d::guest_0x43e840},
      {0x43f890, d::guest_0x43f890}, {0x43ed10, d::guest_0x43ed10}, {0x4412a0, d::guest_0x4412a0},
      {0x440be0, d::guest_0x440be0}, {0x441480, d::guest_0x441480}, {0x441780, d::guest_0x441780},
      {0x441770, d::guest_0x441770}, {0x4417d0, d::guest_0x4417d0}, {0x441740, d::guest_0x441740},
      {0x43d170, d::guest_0x43d170}, {0x42bb40, d::guest_0x42bb40},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  for (u32 k = 0; k < 62; ++k) m.dispatch_map.insert(kFakeBase + 16 * k, kFakes[k]);

  // The engine image's constants.
  plant_f32(0x4d5338, 0.0f);
  plant_f32(0x4d53e8, 1.0f);
  plant_f64(0x4d5e98, 0.5);
  plant_f32(0x4d5ea0, 4.0f);
  plant_f64(0x4d5ea8, 2.0);
  plant_f32(0x4d56a0, 127.0f);
  plant_f64(0x4d5738, 0.0);
  plant_f64(0x4d5390, 1.0);
  plant_f32(0x4d5e90, 100.0f);
  plant_f64(0x4d5ec0, 2.0);
  plant_f32(0x4d53dc, 2.0f);
  plant_f64(0x4d5eb8, 127.0);
  plant_f64(0x4d5eb0, 1.0 / 127.0);
  plant_f32(0x4d5ed8, 1.0f);
  plant_f64(0x4d5ed0, 0.0);
  plant_f64(0x4d5ec8, 64.0);
  plant_f64(0x4d5688, 1.0);
  plant_f32(0x4ec5c8, 1.0f);
  plant_f64(0x4d5ee0, 0.5);
  plant_f64(0x4d56c0, 1.0);
  plant_f32(0x4d56c8, 1.0f);
  plant_f32(0x4ec028, 1.0f);
  plant_text(audio::kFileTypeText, ".mp3");
  plant_text(kTextZero, "0");
  plant_text(kTextOne, "1");
  plant_text(kEmptyName, "");
  plant_text(kErrorText, "refused");
  plant_u32(audio::kMilesMode, 1);
  plant_u32(audio::kAudioStarted, 1);

  variable("s_volume", "1", audio::kCvarSoundVolume);
  variable("s_musicvolume", "1", audio::kCvarStreamVolume);
  variable("s_separation", "0.5", audio::kCvarStereoSeparation);
  variable("s_khz", "22", audio::kCvarOutputKhz);
  variable("s_loadas8bit", "0", audio::kCvarOutput8bit);
  variable("cl_paused", "0", kCvarPaused);
  variable("s_trace", "0", kTraceVariable);
  variable("s_enhanced", "1", kEnhancedVariable);
  variable("s_speakers", "0", kSpeakerVariable);
  variable("s_statistics", "0", kStatisticsVariable);
  variable("s_count", "0", kCountVariable);
  variable("s_provider", "auto", kProviderVariable);
}

SoundTest::~SoundTest() { sound = nullptr; }

Address SoundTest::miles_fake(u32 k) { return kFakeBase + 16 * k; }

void SoundTest::bind_miles() {
  for (u32 k = 0; k < 62; ++k) m.set_u32(kMilesSlots[k].slot, kFakeBase + 16 * k);
}

void SoundTest::start_layer() {
  bind_miles();
  set(m, kProviderA, Audio3DProvider::handle, 0x7f000002u);
  set(m, kProviderA, Audio3DProvider::listener, 0x7f000003u);
  set(m, kProviderA, Audio3DProvider::sample_count, 32);
  for (u32 i = 0; i < kChannels3D; ++i) set(m, channel3d(i), AudioChannel3D::sample, 0x100 + i);
  for (u32 i = 0; i < kChannels2D; ++i) set(m, channel2d(i), AudioChannel2D::sample, 0x200 + i);
  for (u32 i = 0; i < kMusicSlots; ++i) set(m, music_slot(i), MusicStreamSlot::sample, 0x300 + i);
  m.set_u32(kDriver, 0x7f000010);
  m.set_u32(kOutputBits, 16);
  m.set_u32(kOutputRate, 22050);
  for (const auto& [name, record] : named_variables) m.set_u32(record + kCvarModified, 0);
}

std::vector<MilesCall> SoundTest::miles_of(const std::string& name) const {
  std::vector<MilesCall> out;
  for (const MilesCall& c : miles_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<std::string> SoundTest::miles_names() const {
  std::vector<std::string> out;
  for (const MilesCall& c : miles_calls) out.push_back(c.name);
  return out;
}

Ptr SoundTest::add_sound(i32 index, const std::string& name, i32 def) {
  const Ptr record = sound_file(index);
  set(m, record, SoundFileRecord::file_size, 22050);
  set(m, record, SoundFileRecord::image, 0x6f000000u + 0x10000u * u32(index));
  crt::write_text(m, SoundFileRecord::name.at(record), name, true);
  set(m, record, SoundFileRecord::definition, def);
  set(m, record, SoundFileRecord::length_ms, 500.0f);
  const Ptr d = definition(def);
  set(m, d, SoundDefinitionRecord::distance, 100.0f);
  set(m, d, SoundDefinitionRecord::volume, 0.5f);
  set(m, d, SoundDefinitionRecord::loop_start, -1);
  set(m, d, SoundDefinitionRecord::loop_end, -1);
  set(m, d, SoundDefinitionRecord::instance_limit, -1);
  set(m, d, SoundDefinitionRecord::group_factor, -1.0f);
  set(m, d, SoundDefinitionRecord::non_positional, 0u);
  return record;
}

void SoundTest::set_float_variable(Address global, float value) {
  const Ptr record = m.u32(global);
  m.set_f32(record + kCvarFloat, value);
  m.set_i32(record + kCvarInteger, i32(value));
  m.set_u32(record + kCvarModified, 1);
}

}  // namespace engine::testing
