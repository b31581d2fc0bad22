// A machine with guest memory, a host state on a manual clock and a
// dispatch map of stand-ins for the guest functions the patches call, for
// running each patch over a stand-in of the function it replaces.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "cpu/guest.h"
#include "host/mod/clock.h"
#include "host/mod/host_state.h"
#include "sys/guest_memory.h"

namespace patches_test {

using guest::Address;
using guest::Machine;
using guest::u32;

class PatchFixture : public ::testing::Test {
 protected:
  explicit PatchFixture(const std::vector<cpu::DispatchEntry>& entries = {}) {
    m.mem_base = memory_.base();
    m.dispatch_map = cpu::build_dispatch_map({entries.data(), entries.size()});
    host_ = host::new_host_state(".");
    host::use_clock(*host_, clock);
    m.host = host_.get();
    m.set_u32(m.fs_base, 0xFFFFFFFFu);
  }

  // Calls a patch as the guest would: the arguments and a return address
  // pushed, cdecl (the caller removes the arguments afterwards).
  void call_cdecl(cpu::TranslatedFunction patch, std::initializer_list<u32> args) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) m.push32(*it);
    const u32 esp = m.esp;
    m.push32(0xC0FFEE);
    patch(m);
    EXPECT_EQ(m.esp, esp) << "the patch returns as the function it replaces";
    m.esp += static_cast<u32>(4 * args.size());
  }

  // The patches keep their state per thread: each test's calls run on a
  // thread of their own, as a new game thread would.
  static void on_new_thread(const std::function<void()>& body) { std::thread(body).join(); }

  Machine m;
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();

 private:
  sys::GuestMemory memory_;
  std::unique_ptr<::HostState> host_;
};

}  // namespace patches_test
