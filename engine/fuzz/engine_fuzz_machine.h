// A machine for the engine's fuzz harnesses: the engine's entries with
// stand-ins for the neighbours a harness does not exercise (the error
// routine leaves the input's run, prints go nowhere, tagged memory hands
// out fresh blocks and keeps the live ones), over the C runtime's stand-in
// services. One per input.
#pragma once

#include <map>

#include "../../shared/fuzz/crt/crt_machine.h"
#include "cpu/guest.h"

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
    const guest::u32 esp = m.esp, top = m.x87_top;
    auto enter = [&] { cpu::dispatch(m, entry); };
    if constexpr (std::is_void_v<R>) {
      guest::perform_call<guest::Cdecl, void>(m, 0, enter, args...);
      balanced(esp, top);
    } else {
      const R result = guest::perform_call<guest::Cdecl, R>(m, 0, enter, args...);
      balanced(esp, top);
      return result;
    }
  }

  static EngineMachine* current;

 private:
  void balanced(guest::u32 esp, guest::u32 top) const;
};

}  // namespace fuzz
