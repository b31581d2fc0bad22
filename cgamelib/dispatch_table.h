#pragma once

#include "cpu/dispatch.h"

namespace cgamelib {

// Every translated entry of the client-game library (generated).
const cpu::DispatchTable& dispatch_table();

}  // namespace cgamelib
