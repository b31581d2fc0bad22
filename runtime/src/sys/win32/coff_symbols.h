// Function names from a module's COFF symbol table. Programs built with
// mingw carry one (unless stripped), and DbgHelp on Windows reads neither
// it nor the DWARF beside it, so backtraces fall back to it.
#pragma once

#include <string>

namespace sys::win32 {

// The (demangled) name of the function of a loaded module whose code
// holds `address`, or "" when the module's file has no symbol for it.
std::string coff_function_name(const void* address);

// A C++ symbol name in readable form; other names as they are.
std::string demangled_name(const char* name);

}  // namespace sys::win32
