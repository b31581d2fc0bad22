#include "sound_system_fixture.h"

#include <algorithm>
#include <cstring>

#include "shared/crt/strings.h"

namespace engine::testing {

using namespace engine::audio;

SoundSystemTest* SoundSystemTest::sound = nullptr;

namespace {

constexpr Address kBackendFakes = 0x6d000000u;
constexpr Address kFileBlocks = 0x58000000u;

struct BackendFake {
  const char* name;
  u32 words;
};
constexpr BackendFake kBackendNames[8] = {
    {"environment", 2}, {"start", 6}, {"listener", 3}, {"clear_loops", 0},
    {"stop_all", 1},    {"add_loop", 5}, {"frame", 0}, {"stop_channel", 2},
};

template <u32 K>
void backend_fake(Machine& m) {
  SoundSystemTest& t = *SoundSystemTest::sound;
  std::vector<u32> args;
  for (u32 i = 0; i < kBackendNames[K].words; ++i) args.push_back(m.u32(m.esp + 4 + 4 * i));
  t.output_calls.push_back({kBackendNames[K].name, args});
  m.esp += 4;
}
constexpr cpu::DispatchMap::Function kBackendFunctions[8] = {
    &backend_fake<0>, &backend_fake<1>, &backend_fake<2>, &backend_fake<3>,
    &backend_fake<4>, &backend_fake<5>, &backend_fake<6>, &backend_fake<7>,
};

const std::pair<Address, const char*> kTexts[] = {
    // Front end
    {0x4ec144, "sound start\n"}, {0x4ec090, "sound disabled\n"}, {0x4ec068, "sound end\n"},
    {0x4ec02c, "default.wav"}, {0x4ec134, "s_volume"}, {0x4ec140, "0.8"}, {0x4ec11c, "s_streamvolume"},
    {0x4ec12c, "1"}, {0x4ec108, "s_separation"}, {0x4ec118, "0.5"}, {0x4ec0fc, "s_khz"}, {0x4ec104, "22"},
    {0x4ec0ec, "s_8bit"}, {0x4df958, "0"}, {0x4ec0dc, "s_mixahead"}, {0x4ec0e8, "0.2"}, {0x4ec0c4, "s_offset"},
    {0x4ec0d4, "0.1"}, {0x4ec0bc, "s_debug"}, {0x4ec0b0, "s_test"}, {0x4ec0a4, "s_enable"}, {0x4dfaf8, "1"},
    {0x4ec060, "play"}, {0x4ec054, "soundlist"}, {0x4ec048, "soundinfo"}, {0x4ec03c, "voices"},
    {0x4ec178, "old1"}, {0x4ec16c, "old2"}, {0x4ec1cc, "null name\n"}, {0x4ec1b4, "empty name\n"},
    {0x4ec19c, "long name %s\n"}, {0x4ec180, "sound table full\n"}, {0x4ec1fc, "load name too long\n"},
    {0x4ec1e0, "no sample %s\n"}, {0x4ec21c, "no stream %s\n"}, {0x4ec234, "bad entity %d\n"},
    {0x4ec260, "bad sound %d\n"}, {0x4ec28c, "bad loop %d\n"}, {0x4ec2b8, "%s.wav"}, {0x4ec2c0, "total %d\n"},
    {0x4ec2d4, "%d %d %s\n"},
    // Own mixer
    {0x4ec2e8, "take %s\n"}, {0x4ec2f8, "neg chan\n"}, {0x4ec314, "st %d %s\n"}, {0x4ec320, "mix entity %d\n"},
    {0x4ec340, "empty loop %s\n"}, {0x4ec350, "%d active at %d\n"}, {0x4ec36c, "%d %d %s\n"},
    {0x4ec5a8, "raw behind\n"},
    // Definitions
    {0x4e092c, "sound"}, {0x4ec378, "definitions full\n"}, {0x4ec398, "bad default volume %g\n"},
    {0x4ec3bc, "defaultvolume"}, {0x4ec3cc, "skipb"}, {0x4ec3dc, "bad default distance %g\n"},
    {0x4ec408, "defaultdistance"}, {0x4ec418, "flag"}, {0x4ec424, "scale"}, {0x4ec430, "instances"},
    {0x4ec43c, "rend"}, {0x4ec444, "rstart"}, {0x4ec450, "bad volume %g %s\n"}, {0x4ec478, "volume"},
    {0x4ec480, "skipa"}, {0x4ec488, "bad distance %g %s\n"}, {0x4ec4bc, "dist"}, {0x4ec4c4, "reading %s\n"},
    {0x4ec4d0, "sound/def%d.txt"},
    // WAVE files
    {0x4ec4e4, "not wave %s\n"}, {0x4ec520, "no data %s\n"}, {0x4ec534, "data"}, {0x4ec53c, "not pcm %s\n"},
    {0x4ec558, "no format %s\n"}, {0x4ec56c, "fmt "}, {0x4ec574, "WAVE"}, {0x4ec57c, "RIFF"},
    {0x4ec584, "not mono %s\n"}, {0x4ec5a0, ".mp3"},
    // Music
    {0x4ec5e0, "no tracks %s\n"}, {0x4ec620, "too many %s %s\n"}, {0x4ec660, "unknown property %s %s %s\n"},
    {0x4ec6a4, "cut"}, {0x4ec6b0, "repeat"}, {0x4ec6b8, "lead"}, {0x4ec6c4, "unknown track %s %s\n"},
    {0x4ec70c, "long token %s\n"}, {0x4ec74c, "music %s\n"}, {0x4ec764, "%s.mus"}, {0x4ec76c, "play %s\n"},
    {0x4ec77c, "fallback %s %s\n"}, {0x4ec7b0, "return %s %s\n"}, {0x4ec7f8, "state %s %s %s %s\n"},
    {0x4e0c6c, "%s"}, {0x4e0e44, "no script %s\n"}, {0x4e5708, "path"}, {0x4df964, "/"}, {0x4e11b8, "forget"},
    {0x4de680, "none"}, {0x500a98, ""},
    // The output state print
    {0x4f26e4, "8bit\n"}, {0x4f2704, "buffer %x\n"}, {0x4f2718, "rate %d\n"}, {0x4f2724, "chunk %d\n"},
    {0x4f273c, "bits %d\n"}, {0x4f274c, "samples %d\n"}, {0x4f275c, "chans %d\n"}, {0x4f2768, "lrate %d\n"},
    {0x4f2774, "lbits %d\n"}, {0x4f2788, "plain\n"}, {0x4f2798, "enhanced\n"}, {0x4f27a8, "speakers 3\n"},
    {0x4f27c4, "speakers 2\n"}, {0x4f27e4, "speakers 1\n"}, {0x4f2800, "speakers 0\n"},
    {0x4f281c, "provider %s\n"}, {0x4f282c, "stopped\n"}, {0x4f2848, "info\n"}, {0x4e5770, "----\n"},
    {0x4f2860, "voice %d %s\n"},
    // The reader of definition files
    {0x4ef804, "%c%s %s %s"}, {0x4ef7fc, "define"}, {0x4ef7f4, "include"}, {0x4ef810, "unreadable %s\n"},
};

const char* const kStateNames[16] = {"silence", "explore", "combat", "danger", "victory", "defeat",
                                     "state6",  "state7",  "state8", "state9", "state10", "state11",
                                     "state12", "state13", "state14", "state15"};

SoundSystemTest& t() { return *SoundSystemTest::sound; }
std::string text(const Machine& m, Ptr at) { return at == 0 ? std::string() : crt::read_text(m, at); }

void record(const std::string& name, std::vector<u32> args = {}) {
  t().output_calls.push_back({name, std::move(args)});
}

Ptr new_block(Machine& m, u32 size, i32 tag) {
  const Ptr block = t().next_block_;
  t().next_block_ += (size + 31) & ~15u;
  std::memset(m.ptr(block), 0xcd, size);
  t().live_blocks[block] = size;
  t().block_tags[block] = tag;
  return block;
}

Ptr file_copy(Machine& m, const std::string& bytes) {
  static u32 turn = 0;
  const Ptr at = kFileBlocks + 0x100000u * (turn++ & 15);
  std::memcpy(m.ptr(at), bytes.data(), bytes.size());
  m.set_u8(at + u32(bytes.size()), 0);
  return at;
}

}  // namespace

}  // namespace engine::testing

namespace sound_system_doubles {

using namespace guest;
using engine::testing::file_copy;
using engine::testing::new_block;
using engine::testing::record;
using engine::testing::t;
using engine::testing::text;

// The output layer
GUEST_CDECL(0x45ab50, audio_output_start, i32, ()) {
  record("output_start");
  return t().output_starts;
}
GUEST_CDECL(0x45a910, audio_output_stop, void, ()) { record("output_stop"); }
GUEST_CDECL(0x45b280, audio_output_position, i32, ()) {
  record("position");
  if (t().positions.empty()) return 0;
  const i32 p = t().positions.front();
  if (t().positions.size() > 1) t().positions.erase(t().positions.begin());
  return p;
}
GUEST_CDECL(0x45b2d0, audio_output_begin_paint, void, ()) { record("begin_paint"); }
GUEST_CDECL(0x45b410, audio_output_submit, void, ()) { record("submit"); }
GUEST_CDECL(0x45e280, music_stream_of_current, i32, ()) { return t().music_stream; }
GUEST_CDECL(0x45e2e0, music_stop_stream, void, (i32 stream)) { record("stop_stream", {u32(stream)}); }
GUEST_CDECL(0x45e380, music_play_track, i32, (Ptr name)) {
  t().output_calls.push_back({"play_track " + text(m, name), {}});
  return 1;
}
GUEST_CDECL(0x45e5e0, music_apply_level, void, ()) { record("apply_level", {m.u32(0x4ec5c8)}); }
GUEST_CDECL(0x45e7e0, music_check_end, void, ()) { record("check_end"); }

// The common core
GUEST_CDECL(0x438eb0, tagmem_alloc, Ptr, (i32 size, i32 tag)) { return new_block(m, u32(size), tag); }
GUEST_CDECL(0x42cd30, command_register, void, (Ptr name, Ptr)) { t().registered.push_back(text(m, name)); }
GUEST_CDECL(0x42cdd0, command_unregister, void, (Ptr name)) { t().unregistered.push_back(text(m, name)); }
GUEST_CDECL(0x42cb50, command_argument_count, i32, ()) { return i32(t().arguments.size()); }
GUEST_CDECL(0x42cb60, command_argument, Ptr, (i32 index)) {
  const Ptr at = 0x57000000u + 0x100 * u32(index);
  crt::write_text(m, at, u32(index) < t().arguments.size() ? t().arguments[u32(index)] : "", true);
  return at;
}
GUEST_CDECL(0x42d2f0, engine_print_debugger, void, (Ptr format, VarArgs)) {
  t().printed.push_back({format, {}, text(m, format), true});
}
GUEST_CDECL(0x432d70, textdef_load, i32, (Ptr name)) {
  t().textdefs.push_back(text(m, name));
  return 0;
}
GUEST_CDECL(0x41c520, global_choices_pick, Ptr, (Ptr name)) {
  const auto it = t().choices.find(text(m, name));
  if (it == t().choices.end()) return 0;
  const Ptr at = 0x57800000u;
  crt::write_text(m, at, it->second, true);
  return at;
}
GUEST_CDECL(0x43de00, string_icompare, i32, (Ptr a, Ptr b)) { return crt::stricmp(m, a, b); }

// Files
GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr name, Ptr handle, i32, i32)) {
  const auto it = t().files.find(text(m, name));
  if (it == t().files.end()) {
    m.set_u32(handle, 0);
    return -1;
  }
  const u32 h = t().next_handle++;
  t().open_files[h] = {it->first, 0};
  m.set_u32(handle, h);
  return i32(it->second.size());
}
GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 length, u32 handle)) {
  auto& [name, position] = t().open_files.at(handle);
  const std::string& bytes = t().files.at(name);
  const u32 n = std::min<u32>(u32(length), u32(bytes.size()) - position);
  std::memcpy(m.ptr(buffer), bytes.data() + position, n);
  position += n;
  return i32(n);
}
GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (u32 handle)) {
  if (t().open_files.erase(handle) == 0) ADD_FAILURE() << "closed a handle that was not open";
}
GUEST_CDECL(0x431060, vfs_load_file_default, i32, (Ptr name, Ptr block)) {
  const auto it = t().files.find(text(m, name));
  if (it == t().files.end()) {
    m.set_u32(block, 0);
    return -1;
  }
  const Ptr at = new_block(m, u32(it->second.size()) + 1, -1);
  std::memcpy(m.ptr(at), it->second.data(), it->second.size());
  m.set_u8(at + u32(it->second.size()), 0);
  m.set_u32(block, at);
  return i32(it->second.size());
}
GUEST_CDECL(0x430df0, vfs_load_file, i32, (Ptr name, Ptr block, i32)) {
  const auto it = t().files.find(text(m, name));
  if (it == t().files.end()) return -1;
  const Ptr at = new_block(m, u32(it->second.size()) + 1, -1);
  std::memcpy(m.ptr(at), it->second.data(), it->second.size());
  m.set_u8(at + u32(it->second.size()), 0);
  m.set_u32(block, at);
  return i32(it->second.size());
}
GUEST_CDECL(0x431090, vfs_release_loaded_file, void, (Ptr block)) {
  if (t().live_blocks.erase(block) == 0) ADD_FAILURE() << "released a file that was not loaded";
  t().block_tags.erase(block);
}
GUEST_CDECL(0x4392e0, tagmem_alloc_zeroed, Ptr, (i32 size)) {
  const Ptr block = new_block(m, u32(size), 1);
  std::memset(m.ptr(block), 0, u32(size));
  return block;
}

}  // namespace sound_system_doubles

namespace engine::testing {

SoundSystemTest::SoundSystemTest() {
  sound = this;
  namespace d = sound_system_doubles;
  const std::pair<Address, cpu::DispatchMap::Function> doubles[] = {
      {0x45ab50, d::guest_0x45ab50}, {0x45a910, d::guest_0x45a910}, {0x45b280, d::guest_0x45b280},
      {0x45b2d0, d::guest_0x45b2d0}, {0x45b410, d::guest_0x45b410}, {0x45e280, d::guest_0x45e280},
      {0x45e2e0, d::guest_0x45e2e0}, {0x45e380, d::guest_0x45e380}, {0x45e5e0, d::guest_0x45e5e0},
      {0x45e7e0, d::guest_0x45e7e0}, {0x438eb0, d::guest_0x438eb0}, {0x42cd30, d::guest_0x42cd30},
      {0x42cdd0, d::guest_0x42cdd0}, {0x42cb50, d::guest_0x42cb50}, {0x42cb60, d::guest_0x42cb60},
      {0x42d2f0, d::guest_0x42d2f0}, {0x432d70, d::guest_0x432d70}, {0x41c520, d::guest_0x41c520},
      {0x43de00, d::guest_0x43de00}, {0x4302c0, d::guest_0x4302c0}, {0x430a00, d::guest_0x430a00},
      {0x42ffa0, d::guest_0x42ffa0}, {0x431060, d::guest_0x431060}, {0x430df0, d::guest_0x430df0},
      {0x431090, d::guest_0x431090}, {0x4392e0, d::guest_0x4392e0},
  };
  for (const auto& [address, function] : doubles) m.dispatch_map.insert(address, function);
  for (u32 k = 0; k < 8; ++k) m.dispatch_map.insert(backend_fake(k), kBackendFunctions[k]);

  for (const auto& [at, s] : kTexts) plant_text(at, s);
  for (u32 i = 0; i < 16; ++i) plant_text(kAudioStateNames + 16 * i, kStateNames[i]);
  // The definition reader's escape switches: every escaped letter stands for itself.
  for (Address table : {0x453060u, 0x453294u})
    for (u32 c = 0; c <= 0x50; ++c) m.set_u8(table + c, 4);

  plant_f32(0x4d5338, 0.0f);
  plant_f32(0x4d53e8, 1.0f);
  plant_f64(0x4d5390, 1.0);
  plant_f64(0x4d5738, 0.0);
  plant_f32(0x4d56c8, 1000.0f);
  plant_f32(0x4d56a4, 256.0f);
  plant_f32(0x4d57b8, 0.001f);
  plant_f32(0x4d57bc, 80.0f);
  plant_f64(0x4d5708, 0.25);
  plant_f64(0x4d57c0, 1000.0);

  // The variables the sound system reads before its start-up declared them.
  for (Address global : {kCvarSoundVolume, kCvarStreamVolume, kCvarStereoSeparation, kCvarOutputKhz,
                         kCvarOutput8bit, kCvarMixAhead, kCvarStartOffset, kCvarMixDebug, kCvarTransferSwitch,
                         Address(0x9b403c), Address(0x9b5d84), Address(0x9b5d4c), Address(kCvarDeveloper)})
    set_variable(global, 0);
  set_float(kCvarStereoSeparation, 0.5f);
  set_float(kCvarSoundVolume, 1.0f);
  set_integer(kCvarDeveloper, 1);
}

SoundSystemTest::~SoundSystemTest() { sound = nullptr; }

Address SoundSystemTest::backend_fake(u32 k) { return kBackendFakes + 16 * k; }

void SoundSystemTest::install_recording_backend() {
  for (u32 k = 0; k < 8; ++k) m.set_u32(kBackendTable + 4 * k, backend_fake(k));
}

void SoundSystemTest::install_own_mixer() {
  const Address table[8] = {0,        0x43f0c0, 0x43f490, 0x43f190,
                            0x43f660, 0x43f1a0, 0x43f810, 0x4392c0};
  for (u32 k = 0; k < 8; ++k) m.set_u32(kBackendTable + 4 * k, table[k]);
}

void SoundSystemTest::set_output(i32 channels, i32 samples, i32 chunk, i32 bits, i32 rate) {
  const Ptr info = kOutputBufferInfo;
  m.set_i32(info + 0, channels);
  m.set_i32(info + 4, samples);
  m.set_i32(info + 8, chunk);
  m.set_i32(info + 12, bits);
  m.set_i32(info + 16, rate);
  m.set_u32(info + 20, 0x59000000u);
}

void SoundSystemTest::start_with_recording_backend() {
  install_recording_backend();
  invoke(audio_startup, 1);
  output_calls.clear();
  printed.clear();
}

std::vector<OutputCall> SoundSystemTest::calls_of(const std::string& name) const {
  std::vector<OutputCall> out;
  for (const OutputCall& c : output_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<std::string> SoundSystemTest::call_names() const {
  std::vector<std::string> out;
  for (const OutputCall& c : output_calls) out.push_back(c.name);
  return out;
}

std::vector<std::string> SoundSystemTest::texts_with_format(Address format) const {
  std::vector<std::string> out;
  for (const PrintedText& p : printed)
    if (p.format == format) out.push_back(p.text);
  return out;
}

void SoundSystemTest::set_float(Address pointer_global, float value) {
  const Ptr r = m.u32(pointer_global);
  m.set_f32(r + kCvarFloat, value);
  m.set_i32(r + kCvarInteger, i32(value));
}

void SoundSystemTest::set_integer(Address pointer_global, i32 value) {
  const Ptr r = m.u32(pointer_global);
  m.set_f32(r + kCvarFloat, float(value));
  m.set_i32(r + kCvarInteger, value);
}

Ptr SoundSystemTest::put_sound(i32 index, const std::string& name, i32 samples, i32 width, i32 sequence) {
  const Ptr r = sound_record(index);
  std::memset(m.ptr(r), 0, SoundRecord::size);
  crt::write_text(m, SoundRecord::name.at(r), name, true);
  set(m, r, SoundRecord::sample_count, samples);
  set(m, r, SoundRecord::bytes_per_sample, width);
  set(m, r, SoundRecord::sequence, sequence);
  set(m, r, SoundRecord::data, new_block(m, u32(samples * width) + 4, kSoundTag));
  if (index >= sound_count()) m.set_i32(kSoundCount, index + 1);
  return r;
}

std::string SoundSystemTest::sound_name(i32 index) const {
  return crt::read_text(m, SoundRecord::name.at(sound_record(index)));
}

std::string SoundSystemTest::wave(i32 channels, i32 rate, i32 bits, const std::string& samples, i32 format,
                                  const std::string& before) {
  auto le16 = [](u32 v) { return std::string{char(v), char(v >> 8)}; };
  auto le32 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const u32 block = u32(channels * bits / 8);
  std::string fmt = le16(u32(format)) + le16(u32(channels)) + le32(u32(rate)) + le32(u32(rate) * block) +
                    le16(block) + le16(u32(bits));
  std::string body = "WAVE" + before + "fmt " + le32(u32(fmt.size())) + fmt + "data" +
                     le32(u32(samples.size())) + samples;
  if (samples.size() & 1) body += '\0';
  return "RIFF" + le32(u32(body.size())) + body;
}

}  // namespace engine::testing
