// The names of "glide2x.dll": Glide 2 exports stdcall-decorated names (a
// leading underscore, the name, "@" and the argument bytes). The runtime
// serves 50 of them; any other decorated name with at most 16 arguments
// gets a stub that removes them and returns 0.
#pragma once

#include <span>
#include <string_view>

#include "host/mod/imports.h"

namespace host {

// Every served name, exactly as imported, with its implementation.
std::span<const ImportFunction> glide_names();

// The served implementation of an exact name, else the generic stub its
// "@" suffix calls for, else nullptr.
ImportImplementation resolve_glide(std::string_view name);

// The stub that removes `arguments` argument words and returns 0 (0..16).
ImportImplementation glide_generic_stub(unsigned arguments);

ImportLibrary glide_library();

}  // namespace host
