// A cdecl call of an engine entry from a fuzz harness, checked to leave the
// guest stack and the x87 stack as they were.
#pragma once

#include <type_traits>

#include "cpu/dispatch.h"
#include "cpu/guest.h"
#include "support/fuzz_support.h"

namespace fuzz {

template <class R = guest::u32, class... Args>
R balanced_call(cpu::MachineState& m, guest::Address entry, const Args&... args) {
  const guest::u32 esp = m.esp, top = m.x87_top;
  auto enter = [&] { cpu::dispatch(m, entry); };
  auto balanced = [&] {
    check(m.esp == esp, "a call left the guest stack moved");
    check(m.x87_top == top, "a call left the x87 stack unbalanced");
  };
  if constexpr (std::is_void_v<R>) {
    guest::perform_call<guest::Cdecl, void>(m, 0, enter, args...);
    balanced();
  } else {
    const R result = guest::perform_call<guest::Cdecl, R>(m, 0, enter, args...);
    balanced();
    return result;
  }
}

}  // namespace fuzz
