// A machine with guest memory and a host state, Glide open or closed, and
// a helper that calls a Glide call the way guest code does: arguments
// pushed, the return address, the call; the callee must remove them.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "host/glide/glide_state.h"
#include "host/mod/imports.h"
#include "host/mod/host_fixture.h"

namespace host::testing {

// A float argument as the guest pushes it.
inline std::uint32_t float_word(float value) { return std::bit_cast<std::uint32_t>(value); }

class GlideFixture : public HostFixture {
 protected:
  GlideState& open() { return host_state->glide.emplace(); }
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

}  // namespace host::testing
