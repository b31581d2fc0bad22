#pragma once

#include "cpu/dispatch.h"

namespace gamelib {

// Every translated entry of the game library (generated).
const cpu::DispatchTable& dispatch_table();

}  // namespace gamelib
