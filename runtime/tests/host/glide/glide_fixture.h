// A machine with guest memory and a host state, Glide open or closed, and
// a helper that calls a Glide call the way guest code does: arguments
// pushed, the return address, the call; the callee must remove them.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "host/glide/glide_open.h"
#include "host/glide/glide_state.h"
#include "host/mod/clock.h"
#include "host/mod/imports.h"
#include "host/mod/host_fixture.h"
#include "sys/platform.h"

namespace host::testing {

// A float argument as the guest pushes it.
inline std::uint32_t float_word(float value) { return std::bit_cast<std::uint32_t>(value); }

class GlideFixture : public HostFixture {
 protected:
  GlideState& open() { return host_state->glide.emplace(); }
  // Opens Glide the way grSstWinOpen does, with these settings; the open's
  // line on standard output is kept out of the test's output.
  GlideState& open_with(std::uint64_t scale, std::uint64_t threads = 1) {
    ::testing::internal::CaptureStdout();
    GlideState& glide = open_glide_with(m, {scale, threads});
    ::testing::internal::GetCapturedStdout();
    return glide;
  }
  // The host state's time stands still unless a test moves it, so frame
  // ends never wait for real.
  std::shared_ptr<ManualClock> use_manual_clock() {
    auto clock = std::make_shared<ManualClock>();
    use_clock(*host_state, clock);
    return clock;
  }
  GlideState& glide() { return *host_state->glide; }
  GlideRenderState& render() { return host_state->glide->context.render; }

  // Calls `Call` through the stdcall convention with the given argument
  // words; checks that exactly they and the return address were removed.
  template <auto Call>
  std::uint32_t call_glide(std::initializer_list<std::uint32_t> args) {
    const std::uint32_t esp_before = m.esp;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    m.eax = 0xDEADBEEFu;
    stdcall_import<Call>(m);
    EXPECT_EQ(m.esp, esp_before) << "the call must remove its " << args.size() << " arguments";
    m.esp = esp_before;
    return m.eax;
  }
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name), saved_(sys::environment(name)) {
    sys::set_environment(name, value);
  }
  ~ScopedEnvironment() { sys::set_environment(name_, saved_.value_or("")); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace host::testing
