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

// Out-of-line parts of dispatch.
void dispatch_import(MachineState& m, GuestAddress target);
[[noreturn]] void fail_no_translated_code(MachineState& m, GuestAddress target);
// Returns true when the call was made as a reported watched call.
bool dispatch_watched(MachineState& m, GuestAddress target, TranslatedFunction function);

// One guest call to `target`; the caller has already pushed the arguments and
// the return address. Adds nothing to the guest stack.
inline void dispatch(MachineState& m, GuestAddress target) {
  if (target >= kImportThunkBase) [[unlikely]] {
    dispatch_import(m, target);
    return;
  }
  TranslatedFunction function = m.dispatch_map.find(target);
  if (function == nullptr) [[unlikely]]
    fail_no_translated_code(m, target);
  if (!m.watch_names.empty()) [[unlikely]] {
    if (dispatch_watched(m, target, function)) return;
  }
  return function(m);
}

// Called on entry of every translated function while trace_functions is on.
void trace_hook(MachineState& m, GuestAddress function_address);

}  // namespace cpu
