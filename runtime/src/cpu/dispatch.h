// Indirect guest calls: a guest address becomes a translated function, or
// an import thunk (0xF0000000 + i) becomes the host implementation of entry
// i of the import table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/machine_state.h"

namespace cpu {

struct DispatchEntry {
  std::uint64_t guest_address;  // always below 2^32
  TranslatedFunction function;
};

struct DispatchTable {
  const DispatchEntry* entries = nullptr;
  std::size_t count = 0;
};

DispatchMap build_dispatch_map(const DispatchTable& table);

[[noreturn]] void fail_no_translated_code(MachineState& m, GuestAddress target);

// Every call that the inline part of dispatch leaves: import thunks, entries
// that the map's index doesn't hold, missing entries and watched functions.
void dispatch_slow(MachineState& m, GuestAddress target);

// One guest call to `target`; the caller has already pushed the arguments and
// the return address. Adds nothing to the guest stack.
inline void dispatch(MachineState& m, GuestAddress target) {
  static_assert(DispatchMap::kIndexEnd == kImportThunkBase, "the index must never hold an import thunk");
  const TranslatedFunction function = m.dispatch_map.find_indexed(target);
  if (function != nullptr && m.watch_names.empty()) [[likely]]
    return function(m);
  return dispatch_slow(m, target);
}

// Called on entry of every translated function while trace_functions is on.
void trace_hook(MachineState& m, GuestAddress function_address);

}  // namespace cpu
