// advapi32.dll for the game: the registry functions over the emulated
// registry, and GetUserNameA.
#pragma once

#include <span>

#include "host/mod/imports.h"

namespace host {

std::span<const ImportFunction> advapi32_functions();
ImportLibrary advapi32_library();

}  // namespace host
