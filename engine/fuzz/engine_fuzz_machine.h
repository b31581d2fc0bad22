// A machine for the engine's fuzz harnesses: the engine's entries with the
// common core's stand-ins planted over them (core_stand_ins.h), over the C
// runtime's stand-in services. One per input, or one for the whole run
// where nothing carries over between inputs.
#pragma once

#include "../../shared/fuzz/crt/crt_machine.h"
#include "cpu/guest.h"
#include "engine/fuzz/balanced_call.h"
#include "engine/fuzz/core_stand_ins.h"

namespace fuzz {

using EngineError = engine::stand_ins::EngineError;

struct EngineMachine : CrtMachine, engine::stand_ins::CoreStandIns {
  explicit EngineMachine(const engine::stand_ins::Options& options = {}) : CoreStandIns(m, options) {}

  // A cdecl call of the engine entry at `entry`, checked to leave the guest
  // stack and the x87 stack as they were.
  template <class R = guest::u32, class... Args>
  R call(guest::Address entry, const Args&... args) {
    return balanced_call<R>(m, entry, args...);
  }
};

}  // namespace fuzz
