// The kernel32 functions that need no behaviour: each only sets eax and
// removes its arguments. Names that answer alike share one implementation,
// whichever unit's table lists them.
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host::kernel32_stubs {

inline constexpr ImportImplementation kReturns1NoArguments = fixed_stub<1, 0>;
inline constexpr ImportImplementation kReturnsMinus2NoArguments = fixed_stub<0xFFFFFFFEu, 0>;
inline constexpr ImportImplementation kReturnsMinus1NoArguments = fixed_stub<0xFFFFFFFFu, 0>;
inline constexpr ImportImplementation kReturns1033NoArguments = fixed_stub<1033, 0>;
inline constexpr ImportImplementation kReturns1252NoArguments = fixed_stub<1252, 0>;
inline constexpr ImportImplementation kReturns437NoArguments = fixed_stub<437, 0>;
// Windows 98: major 4, minor 10, not an NT system.
inline constexpr ImportImplementation kReturnsVersionWord = fixed_stub<0xC0000A04u, 0>;
inline constexpr ImportImplementation kReturns0OneArgument = fixed_stub<0, 1>;
inline constexpr ImportImplementation kReturns1OneArgument = fixed_stub<1, 1>;
inline constexpr ImportImplementation kReturns0TwoArguments = fixed_stub<0, 2>;
inline constexpr ImportImplementation kReturns1TwoArguments = fixed_stub<1, 2>;
inline constexpr ImportImplementation kReturns1ThreeArguments = fixed_stub<1, 3>;
inline constexpr ImportImplementation kReturns0SevenArguments = fixed_stub<0, 7>;

// eax = the one argument, unchanged.
void returns_its_argument(cpu::MachineState& m);

}  // namespace host::kernel32_stubs

namespace host {

// FlushFileBuffers (writes are not buffered by the runtime) and
// SetCurrentDirectoryA (the guest's folder stays C:\GAME): each answers
// success and does nothing.
ImportLibrary kernel32_stubs_library();

}  // namespace host
