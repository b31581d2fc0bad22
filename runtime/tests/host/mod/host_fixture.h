// A machine with guest memory and a fresh host state, and helpers to call
// import implementations the way guest code does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "cpu/dispatch.h"
#include "cpu/machine_state.h"
#include "host/mod/host_state.h"
#include "sys/fatal.h"
#include "sys/guest_memory.h"

namespace host::testing {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() : host_state(new_host_state("game")) {
    m.mem_base = memory_.base();
    m.host = host_state.get();
  }

  static constexpr std::uint32_t kReturnSentinel = 0x00C0FFEEu;

  // A stdcall guest call of `target` with 32-bit arguments; checks that the
  // callee removed the return address and exactly its arguments.
  std::uint32_t call(cpu::GuestAddress target, std::initializer_list<std::uint32_t> args) {
    const std::uint32_t esp_before = m.esp;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) m.push32(*it);
    m.push32(kReturnSentinel);
    cpu::dispatch(m, target);
    EXPECT_EQ(m.esp, esp_before) << "the callee must pop its " << args.size() << " arguments";
    m.esp = esp_before;
    return m.eax;
  }

  void plant_bytes(cpu::GuestAddress at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) m.set_u8(at++, b);
  }
  void plant_text(cpu::GuestAddress at, const std::string& text) {
    for (char c : text) m.set_u8(at++, static_cast<std::uint8_t>(c));
    m.set_u8(at, 0);
  }

  sys::GuestMemory memory_;
  std::unique_ptr<HostState> host_state;
  cpu::MachineState m;
};

// The message of the fatal error `body` raises; fails the test when it
// returns normally.
inline std::string fatal_message(const std::function<void()>& body) {
  try {
    body();
  } catch (const sys::FatalError& error) {
    return error.message();
  }
  ADD_FAILURE() << "expected the run to stop";
  return {};
}

}  // namespace host::testing
