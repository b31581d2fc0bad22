// The Miles suites' fixture: a machine with host state whose Miles calls
// are made by their decorated names, as the engine calls them, and sound
// images built by hand (exact values) or by the real encoders the set-up
// script installs (lame, sox), run at test time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/miles_interface.h"
#include "host/audio/miles_state.h"
#include "host/mod/host_fixture.h"
#include "host/mod/imports.h"
#include "support/child_process.h"

namespace host::miles::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One chunk: its id, the length its header claims (the content's size
// unless given) and its content, padded to an even size.
inline Bytes chunk(std::string_view id, const Bytes& content, std::optional<std::uint32_t> claimed = {}) {
  Bytes out(id.begin(), id.end());
  put32(out, claimed.value_or(static_cast<std::uint32_t>(content.size())));
  out.insert(out.end(), content.begin(), content.end());
  if (content.size() % 2) out.push_back(0);
  return out;
}

inline Bytes format_content(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes out;
  put16(out, tag);
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * bits / 8);
  put16(out, static_cast<std::uint16_t>(channels * bits / 8));
  put16(out, bits);
  return out;
}

inline Bytes riff_wave(std::initializer_list<Bytes> chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes out = {'R', 'I', 'F', 'F'};
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes pcm16(const std::vector<std::int16_t>& values) {
  Bytes out;
  for (std::int16_t v : values) put16(out, static_cast<std::uint16_t>(v));
  return out;
}

// A 16-bit PCM WAVE file of the given values.
inline Bytes pcm_wave(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& values) {
  return riff_wave({chunk("fmt ", format_content(1, channels, rate, 16)), chunk("data", pcm16(values))});
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command of the set-up script's tools; a missing tool fails
// the test that needs it.
inline void run_tool(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(status, 0) << "failed (is the tool installed? scripts/setup installs it): " << command;
}

class MilesTest : public host::testing::HostFixture {
 protected:
  MilesTest() { install_miles_names(*host_state); }

  // A call by decorated name through a new thunk, with the stdcall pop
  // checked.
  std::uint32_t ail(std::string_view name, std::initializer_list<std::uint32_t> args) {
    const ImportImplementation implementation = miles_procedure(name);
    EXPECT_NE(implementation, nullptr) << name;
    if (implementation == nullptr) return 0xBAD0BAD0u;
    return call(add_thunk(m, "mss32.dll!" + std::string(name), implementation), args);
  }
  static std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

  void plant(cpu::GuestAddress at, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) m.set_u8(at + static_cast<std::uint32_t>(i), bytes[i]);
  }

  // Plants the image and loads it into `sample` with its size given.
  std::uint32_t load(std::uint32_t sample, cpu::GuestAddress at, const Bytes& image) {
    plant(at, image);
    return ail("_AIL_set_named_sample_file@20", {sample, 0, at, static_cast<std::uint32_t>(image.size()), 0});
  }

  MilesState& miles() { return miles_of(*host_state); }
  MilesSample& record(std::uint32_t handle) { return miles().samples.at(handle); }
};

}  // namespace host::miles::testing
