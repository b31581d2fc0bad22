// A host on a test clock whose sound goes to the SDL3 stand-in's capturing
// stream, and helpers for guest COM calls and sound files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/audio/audio_output.h"
#include "host/audio/audio_state.h"
#include "host/mod/clocked_fixture.h"
#include "support/fake_sdl3/fake_sdl3_control.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace host::testing {

inline void unset_variable(const char* name) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, nullptr);
#else
  unsetenv(name);
#endif
}

inline void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// One 60 Hz frame: 735 output frames (1/60 s exactly would truncate to 734).
inline constexpr std::uint64_t kSixtiethNs = 16'666'667;

class AudioFixture : public ClockedHostFixture {
 protected:
  AudioFixture() {
    for (const char* name : {"RECOMP_HEADLESS", "RECOMP_TRACE"}) unset_variable(name);
    sdl().reset();
    audio_of(*host_state);  // the mix clock starts on the test clock
  }
  ~AudioFixture() override {
    for (const char* name : {"RECOMP_HEADLESS", "RECOMP_TRACE"}) unset_variable(name);
  }

  static const fake_sdl3::Control& sdl() { return fake_sdl3::Control::load(FAKE_SDL3); }
  AudioState& audio() { return audio_of(*host_state); }

  void open_output() {
    open_audio_output(*host_state);
    ASSERT_NE(audio().stream, nullptr);
  }
  // Moves the test clock on and runs one mix cycle.
  void mix_after_ns(std::uint64_t ns) {
    clock->advance_ns(ns);
    mix_audio(m);
  }
  // Everything the output stream has received, interleaved stereo.
  std::vector<float> heard() const { return sdl().audio_samples(); }

  // A stdcall method of a guest COM object: the object goes first.
  std::uint32_t call_method(std::uint32_t object, std::uint32_t offset, std::initializer_list<std::uint32_t> args) {
    std::vector<std::uint32_t> all{object};
    all.insert(all.end(), args.begin(), args.end());
    const std::uint32_t slot = m.u32(m.u32(object) + offset);
    const std::uint32_t esp_before = m.esp;
    for (auto it = all.rbegin(); it != all.rend(); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, slot);
    EXPECT_EQ(m.esp, esp_before) << "method 0x" << std::hex << offset << " must pop its arguments";
    m.esp = esp_before;
    return m.eax;
  }

  std::vector<std::uint32_t> posted_messages() const {
    std::vector<std::uint32_t> messages;
    for (const GuestMessage& message : host_state->message_queue) messages.push_back(message.message);
    return messages;
  }
};

// The sounds the build made with sox and oggenc (audio.cmake); a missing
// one fails the test that needs it.
inline std::filesystem::path test_sound(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(AUDIO_TEST_SOUNDS) / name;
  EXPECT_TRUE(std::filesystem::exists(path))
      << path << " is missing: the build makes it with sox and oggenc, which `scripts/setup test` installs";
  return path;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace host::testing
