// A machine for the engine's fuzz harnesses: the engine's entries with
// stand-ins for the neighbours a harness does not exercise (the error
// routine leaves the input's run, prints go nowhere, tagged memory hands
// out fresh blocks and keeps the live ones), over the C runtime's stand-in
// services. One per input.
#pragma once

#include <map>

#include "../../shared/fuzz/crt/crt_machine.h"
#include "cpu/guest.h"
#include "engine/fuzz/balanced_call.h"

namespace fuzz {

// What the error routine stand-in throws.
struct EngineError {};

struct EngineMachine : CrtMachine {
  EngineMachine();
  ~EngineMachine();

  std::map<guest::Ptr, guest::u32> live_blocks;  // tagged blocks not yet released
  guest::Ptr next_block = 0x50000000u;
  bool bad_release = false;

  // A cdecl call of the engine entry at `entry`, checked to leave the guest
  // stack and the x87 stack as they were.
  template <class R = guest::u32, class... Args>
  R call(guest::Address entry, const Args&... args) {
    return balanced_call<R>(m, entry, args...);
  }

  static EngineMachine* current;
};

}  // namespace fuzz
