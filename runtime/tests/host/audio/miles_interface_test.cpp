// The Miles library's names and its driver and provider calls.
#include "host/audio/miles_interface.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <set>
#include <string>

#include "host/mod/guest_strings.h"
#include "miles_fixture.h"

namespace host::miles {
namespace {

class Interface : public testing::MilesTest {
 protected:
  static constexpr cpu::GuestAddress kOut = 0x00300000;
};

TEST_F(Interface, NamesMatchOnlyWhenDecoratedExactly) {
  EXPECT_EQ(miles_names().size(), 62u);
  std::set<std::string_view> distinct;
  for (const ImportFunction& function : miles_names()) {
    distinct.insert(function.name);
    EXPECT_EQ(miles_procedure(function.name), function.implementation) << function.name;
    EXPECT_NE(function.implementation, nullptr) << function.name;
  }
  EXPECT_EQ(distinct.size(), 62u);
  for (const char* near_miss : {"AIL_startup", "_AIL_startup", "_AIL_startup@4", "_ail_startup@0",
                                "_AIL_set_sample_playback_rate@8", "AIL_startup@0", ""})
    EXPECT_EQ(miles_procedure(near_miss), nullptr) << near_miss;

  // Twins served like the plain call share its implementation.
  const std::pair<const char*, const char*> twins[] = {
      {"_AIL_start_3D_sample@4", "_AIL_start_sample@4"},
      {"_AIL_release_3D_sample_handle@4", "_AIL_release_sample_handle@4"},
      {"_AIL_3D_sample_status@4", "_AIL_sample_status@4"},
      {"_AIL_set_3D_sample_offset@8", "_AIL_set_sample_position@8"},
  };
  for (const auto& [twin, plain] : twins) EXPECT_EQ(miles_procedure(twin), miles_procedure(plain)) << twin;

  install_miles_names(*host_state);
  EXPECT_EQ(host_state->miles_procedures, &miles_procedure);
}

// Every name removes the argument bytes after its "@", whatever it does;
// stubs answer their fixed value and touch nothing.
TEST_F(Interface, EveryNameRemovesItsArguments) {
  std::map<std::string_view, std::uint32_t> answers;
  ::testing::internal::CaptureStdout();
  for (const ImportFunction& function : miles_names()) {
    const std::string_view name = function.name;
    unsigned bytes = 0;
    std::from_chars(name.data() + name.find('@') + 1, name.data() + name.size(), bytes);
    const std::uint32_t esp = m.esp;
    for (unsigned i = 0; i < bytes / 4; ++i) m.push32(kOut + 0x100 * i);
    m.push32(kReturnSentinel);
    const std::uint32_t at_call = m.esp;
    m.eax = 0xDEAD;
    cpu::dispatch(m, add_thunk(m, "mss32.dll!" + std::string(name), function.implementation));
    EXPECT_EQ(m.esp, at_call + 4 + bytes) << name;
    answers[name] = m.eax;
    m.esp = esp;
  }
  ::testing::internal::GetCapturedStdout();

  const std::pair<const char*, std::uint32_t> stubs[] = {
      {"_AIL_startup@0", 1},
      {"_AIL_set_preference@8", 0},
      {"_AIL_waveOutClose@4", 0},
      {"_AIL_digital_CPU_percent@4", 0},
      {"_AIL_digital_handle_release@4", 1},
      {"_AIL_digital_handle_reacquire@4", 1},
      {"_AIL_open_3D_provider@4", 0},
      {"_AIL_close_3D_provider@4", 0},
      {"_AIL_open_3D_listener@4", kMiles3DListener},
      {"_AIL_set_3D_velocity_vector@16", 0},
      {"_AIL_set_3D_sample_occlusion@8", 0},
  };
  for (const auto& [name, result] : stubs) EXPECT_EQ(answers.at(name), result) << name;
}

TEST_F(Interface, WaveOutOpenHandsTheDriverOut) {
  m.set_u32(kOut, 0xAAAAAAAA);
  m.set_u32(kOut + 4, 0xAAAAAAAA);
  EXPECT_EQ(ail("_AIL_waveOutOpen@16", {kOut, kOut + 4, 0xFFFFFFFF, 0x12345}), 0u);
  EXPECT_EQ(m.u32(kOut), kMilesDigitalDriver);
  EXPECT_EQ(m.u32(kOut + 4), 0u);
  EXPECT_EQ(ail("_AIL_waveOutOpen@16", {0, 0, 0, 0}), 0u);  // null out-pointers are skipped
}

TEST_F(Interface, DigitalConfigurationDescribesTheOutput) {
  for (std::uint32_t i = 0; i < 6; ++i) m.set_u32(kOut + 4 * i, 0xAAAAAAAA);
  EXPECT_EQ(ail("_AIL_digital_configuration@16", {kMilesDigitalDriver, 0, 0, 0}), 0u);
  EXPECT_EQ(m.u32(kOut), 0xAAAAAAAAu);
  EXPECT_EQ(ail("_AIL_digital_configuration@16", {kMilesDigitalDriver, kOut, kOut + 4, kOut + 8}), 0u);
  EXPECT_EQ(m.u32(kOut), 44100u);
  EXPECT_EQ(m.u32(kOut + 4), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.ptr(kOut + 8)), 12), std::string("Device: SDL\0", 12));
  EXPECT_EQ(m.u32(kOut + 20), 0xAAAAAAAAu);  // 12 bytes, no more
}

TEST_F(Interface, MasterVolumeIsAnUnsignedLevel) {
  const std::pair<std::uint32_t, float> cases[] = {{200, 1.0f}, {64, 64 / 127.0f}, {0xFFFFFFFFu, 1.0f}, {0, 0.0f}};
  for (const auto& [volume, level] : cases) {
    EXPECT_EQ(ail("_AIL_set_digital_master_volume@8", {kMilesDigitalDriver, volume}), 0u);
    EXPECT_EQ(miles().master_volume, level) << volume;
  }
}

TEST_F(Interface, LastErrorIsOneEmptyText) {
  const std::uint32_t first = ail("_AIL_last_error@0", {});
  EXPECT_NE(first, 0u);
  EXPECT_EQ(m.u8(first), 0u);
  EXPECT_EQ(ail("_AIL_last_error@0", {}), first);
}

TEST_F(Interface, TheOneProviderAndItsAttributes) {
  m.set_u32(kOut, 0);
  EXPECT_EQ(ail("_AIL_enumerate_3D_providers@12", {kOut, kOut + 4, kOut + 8}), 1u);
  EXPECT_EQ(m.u32(kOut), 1u);
  EXPECT_EQ(m.u32(kOut + 4), kMiles3DProvider);
  const std::uint32_t name = m.u32(kOut + 8);
  EXPECT_EQ(read_guest_cstr(m, name), "Miles Fast 2D Positional Audio");

  m.set_u32(kOut + 4, 0x77);
  m.set_u32(kOut + 8, 0x77);
  EXPECT_EQ(ail("_AIL_enumerate_3D_providers@12", {kOut, kOut + 4, kOut + 8}), 0u);
  EXPECT_EQ(m.u32(kOut + 4), 0x77u);
  EXPECT_EQ(m.u32(kOut + 8), 0x77u);
  m.set_u32(kOut, 0);  // a fresh iterator: the same text again
  ail("_AIL_enumerate_3D_providers@12", {kOut, kOut + 4, kOut + 8});
  EXPECT_EQ(m.u32(kOut + 8), name);

  constexpr cpu::GuestAddress kText = 0x00310000;
  const std::pair<const char*, std::uint32_t> attributes[] = {
      {"Maximum supported samples", 64}, {"maximum supported samples", 0}, {"Maximum supported samples ", 0}, {"", 0}};
  for (const auto& [text, value] : attributes) {
    plant_text(kText, text);
    m.set_u32(kOut + 12, 0xAAAAAAAA);
    EXPECT_EQ(ail("_AIL_3D_provider_attribute@12", {kMiles3DProvider, kText, kOut + 12}), 0u);
    EXPECT_EQ(m.u32(kOut + 12), value) << text;
  }
  EXPECT_EQ(ail("_AIL_3D_provider_attribute@12", {kMiles3DProvider, kText, 0}), 0u);
  m.set_u32(kOut + 12, 0xAAAAAAAA);
  EXPECT_EQ(ail("_AIL_3D_sample_attribute@12", {kFirstMilesSample, kText, kOut + 12}), 0u);
  EXPECT_EQ(m.u32(kOut + 12), 0u);
}

}  // namespace
}  // namespace host::miles
