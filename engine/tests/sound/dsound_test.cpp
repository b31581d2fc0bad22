// The own mixer's DirectSound device over recording DirectSound objects.
#include "sound_fixture.h"

#include <array>

namespace engine::testing {
namespace {

using namespace engine::sound;

struct Method {
  const char* name;
  u32 words;  // after the object
};
// IDirectSound slots 0..10, then IDirectSoundBuffer slots 0..20.
constexpr Method kMethods[] = {
    {"QueryInterface", 2}, {"AddRef", 0}, {"Release", 0}, {"CreateSoundBuffer", 3}, {"GetCaps", 1},
    {"DuplicateSoundBuffer", 2}, {"SetCooperativeLevel", 2}, {"Compact", 0}, {"GetSpeakerConfig", 1},
    {"SetSpeakerConfig", 1}, {"Initialize", 1},
    {"b.QueryInterface", 2}, {"b.AddRef", 0}, {"b.Release", 0}, {"b.GetCaps", 1}, {"b.GetCurrentPosition", 2},
    {"b.GetFormat", 3}, {"b.GetVolume", 1}, {"b.GetPan", 1}, {"b.GetFrequency", 1}, {"b.GetStatus", 1},
    {"b.Initialize", 2}, {"b.Lock", 7}, {"b.Play", 3}, {"b.SetCurrentPosition", 1}, {"b.SetFormat", 1},
    {"b.SetVolume", 1}, {"b.SetPan", 1}, {"b.SetFrequency", 1}, {"b.Stop", 0}, {"b.Unlock", 4}, {"b.Restore", 0},
};
constexpr u32 kMethodCount = std::size(kMethods);
constexpr Address kMethodBase = 0x6e500000u, kObject = 0x6e600000u, kBuffer = 0x6e600100u;
constexpr Address kObjectTable = 0x6e600200u, kBufferTable = 0x6e600300u, kCreate = 0x6e700000u;

class DsoundTest;
DsoundTest* dsound_test = nullptr;

class DsoundTest : public SoundTest {
 protected:
  DsoundTest();
  ~DsoundTest() override { dsound_test = nullptr; }

 public:
  std::vector<ImportCall> methods;
  std::map<std::string, std::function<u32(Machine&, const std::vector<u32>&)>> answers;
  std::vector<u32> create_results = {0};

  u32 count(const std::string& name) const {
    u32 n = 0;
    for (const ImportCall& c : methods) n += c.name == name ? 1 : 0;
    return n;
  }
};

template <std::size_t K>
void fake_method(Machine& m) {
  std::vector<u32> args;
  for (u32 i = 0; i <= kMethods[K].words; ++i) args.push_back(m.u32(m.esp + 4 + 4 * i));
  dsound_test->methods.push_back({kMethods[K].name, args});
  const auto it = dsound_test->answers.find(kMethods[K].name);
  m.eax = it != dsound_test->answers.end() ? it->second(m, args) : 0u;
  m.esp += 8 + 4 * kMethods[K].words;
}
template <std::size_t... K>
constexpr std::array<cpu::DispatchMap::Function, kMethodCount> make_methods(std::index_sequence<K...>) {
  return {&fake_method<K>...};
}
constexpr auto kMethodFakes = make_methods(std::make_index_sequence<kMethodCount>{});

void fake_create(Machine& m) {
  const Ptr out = m.u32(m.esp + 8);
  dsound_test->methods.push_back({"DirectSoundCreate", {}});
  const u32 result = dsound_test->create_results.front();
  if (dsound_test->create_results.size() > 1) dsound_test->create_results.erase(dsound_test->create_results.begin());
  if (result == 0) m.set_u32(out, kObject);
  m.eax = result;
  m.esp += 16;
}

DsoundTest::DsoundTest() {
  dsound_test = this;
  plant_u32(audio::kMilesMode, 0);
  for (u32 k = 0; k < kMethodCount; ++k) m.dispatch_map.insert(kMethodBase + 16 * k, kMethodFakes[k]);
  for (u32 k = 0; k < 11; ++k) m.set_u32(kObjectTable + 4 * k, kMethodBase + 16 * k);
  for (u32 k = 11; k < kMethodCount; ++k) m.set_u32(kBufferTable + 4 * (k - 11), kMethodBase + 16 * k);
  m.set_u32(kObject, kObjectTable);
  m.set_u32(kBuffer, kBufferTable);
  m.dispatch_map.insert(kCreate, fake_create);
  returns("LoadLibraryA", 0x20000000);
  returns("GetProcAddress", kCreate);
  variable("s_khz", "44", audio::kCvarOutputKhz);
  answers["CreateSoundBuffer"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[2], kBuffer);
    return 0u;
  };
  answers["b.GetCaps"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[1] + 8, 0x10000);
    return 0u;
  };
  answers["b.GetStatus"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[1], 1);
    return 0u;
  };
}

TEST_F(DsoundTest, StartsALoopingBufferAndDescribesItToTheMixer) {
  answers["CreateSoundBuffer"] = [](Machine& mm, const std::vector<u32>& a) {
    if (mm.u32(a[1] + 4) == 0x24) return 0x88780000u;  // no hardware buffer
    mm.set_u32(a[2], kBuffer);
    return 0u;
  };
  ASSERT_EQ(invoke(audio_output_startup), 1);
  EXPECT_EQ(count("CreateSoundBuffer"), 2u);
  EXPECT_EQ(m.u32(kOwnMixerStarted), 1u);
  EXPECT_EQ(m.u32(kOutputRate), 44100u);
  EXPECT_EQ(m.u32(kOutputSamples), 32768u);
  EXPECT_EQ(m.u32(kOutputChannels), 2u);
  EXPECT_EQ(m.u32(kOutputBits), 16u);
  EXPECT_EQ(m.u32(audio::kBackendTable + 4), 0x43f0c0u);
  answers["b.GetCurrentPosition"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[1], 0x10002);
    return 0u;
  };
  EXPECT_EQ(invoke(audio_output_dsound_position), 1) << "the position wraps at the sample count";

  invoke(audio_output_shutdown);
  EXPECT_EQ(count("b.Stop"), 1u);
  EXPECT_EQ(count("b.Release"), 1u);
  EXPECT_EQ(count("Release"), 1u);
  EXPECT_EQ(calls_of("FreeLibrary").size(), 1u);
  EXPECT_EQ(m.u32(kDsoundLibrary), 0u);
  EXPECT_EQ(m.u32(kOwnMixerStarted), 0u);
  EXPECT_EQ(m.u32(kOutputRate), 0u);
  ASSERT_EQ(invoke(audio_output_startup), 1);
  EXPECT_EQ(calls_of("LoadLibraryA").size(), 2u) << "a second start loads the library again";
}

TEST_F(DsoundTest, ABusyDeviceIsTriedOnceMoreAfterAPause) {
  create_results = {0x8878000Au, 0x8878000Au};
  EXPECT_EQ(invoke(audio_output_startup), 0);
  EXPECT_EQ(count("DirectSoundCreate"), 2u);
  ASSERT_EQ(calls_of("Sleep").size(), 1u);
  EXPECT_EQ(calls_of("Sleep")[0].arg(0), 3000u);
  EXPECT_EQ(prints_of_format(0x4f2158), 1u);
  create_results = {0x8878000Au, 0};
  EXPECT_EQ(invoke(audio_output_startup), 1);
}

TEST_F(DsoundTest, LockingRestartsAStoppedBufferAndGivesUpAfterThreeLostBuffers) {
  ASSERT_EQ(invoke(audio_output_startup), 1);
  answers["b.GetStatus"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[1], 0);
    return 0u;
  };
  answers["b.Lock"] = [](Machine&, const std::vector<u32>&) { return 0x88780096u; };
  methods.clear();
  invoke(audio_output_dsound_lock);
  EXPECT_EQ(count("b.Play"), 1u);
  EXPECT_EQ(count("b.Lock"), 3u);
  EXPECT_EQ(count("b.Restore"), 3u);
  EXPECT_EQ(m.u32(kOutputBuffer), 0u);

  answers["b.Lock"] = [](Machine& mm, const std::vector<u32>& a) {
    mm.set_u32(a[3], 0x6e800000u);
    mm.set_u32(a[4], 0x10000);
    return 0u;
  };
  invoke(audio_output_dsound_lock);
  EXPECT_EQ(m.u32(kOutputBuffer), 0x6e800000u);
  invoke(audio_output_dsound_unlock);
  ASSERT_EQ(count("b.Unlock"), 1u);
  EXPECT_EQ(methods.back().arg(1), 0x6e800000u);
  EXPECT_EQ(methods.back().arg(2), 0x10000u);

  answers["b.Lock"] = [](Machine&, const std::vector<u32>&) { return 0x88780032u; };
  invoke(audio_output_dsound_lock);
  EXPECT_EQ(routine_calls.back(), "audio_shutdown 1");
  EXPECT_EQ(prints_of_format(0x4f2250), 1u);
}

}  // namespace
}  // namespace engine::testing
