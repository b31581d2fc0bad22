// The game patches' dispatch entries and the translated functions they
// replace.
#pragma once

#include "cpu/dispatch.h"
#include "cpu/guest.h"

namespace patches {

// One entry per patched guest address; the game's table puts them after the
// modules' own, so that each replaces the module's entry at its address.
const cpu::DispatchTable& dispatch_table();

// The modules' translated function at `address` (the one a patch
// replaces), or nullptr when none is written.
cpu::TranslatedFunction replaced_function(guest::Address address);

// Runs the replaced function at `Address`; without one the run ends as for
// any guest address without translated code.
template <guest::Address Address>
void run_replaced(guest::Machine& m) {
  static const cpu::TranslatedFunction function = replaced_function(Address);
  if (function == nullptr) cpu::fail_no_translated_code(m, Address);
  function(m);
}

}  // namespace patches
