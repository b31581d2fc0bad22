// How many configuration strings the server announces and the client keeps.
#pragma once

#include "cpu/guest.h"

namespace engine {

inline constexpr guest::i32 kConfigStringCount = 1200;

}  // namespace engine
