#pragma once

#include "cpu/dispatch.h"

namespace engine {

// Every translated entry of the engine executable (generated).
const cpu::DispatchTable& dispatch_table();

}  // namespace engine
