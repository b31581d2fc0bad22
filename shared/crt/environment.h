// The runtime's copy of the environment: getenv and _putenv. Names compare
// without regard to the case of A to Z.
#pragma once

#include "shared/crt/crt.h"

namespace crt {

// The value of the variable, or 0.
Ptr getenv(Machine& m, const Profile& p, Ptr name);
// "NAME=value" sets (a copy of the text), "NAME=" removes; 0, or -1 for a
// text without a name and '='.
i32 putenv(Machine& m, const Profile& p, Ptr text);

}  // namespace crt
