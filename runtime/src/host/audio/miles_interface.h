// The Miles library the engine loads at run time: the 62 decorated stdcall
// names GetProcAddress answers on its module, and the calls about the
// driver and the one 3D provider.
#pragma once

#include <span>
#include <string_view>

#include "host/mod/host_state.h"
#include "host/mod/imports.h"

namespace host::miles {

// The implementation of an exact decorated name ("_AIL_start_sample@4"), or
// nullptr.
cpu::ImportImplementation miles_procedure(std::string_view name);

// Every name served, in table order.
std::span<const ImportFunction> miles_names();

// Makes GetProcAddress on the Miles module answer through `miles_procedure`.
void install_miles_names(::HostState& host);

}  // namespace host::miles
