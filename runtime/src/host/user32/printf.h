// user32's formatted printing, wsprintfA (variadic, cdecl) and wvsprintfA
// (argument list, stdcall), over one formatter of guest text: flags
// " #+-0" (only '-' and '0' do anything), a width, a precision that is
// read and ignored, any run of 'h' and 'l', and the conversions % c d i u
// x X s. Guest text is Latin-1, one byte per character, and passes through
// unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/mod/imports.h"

namespace host {

// Windows never writes more than 1024 bytes, the NUL included, and the game
// sizes its buffers by that.
inline constexpr std::size_t kWsprintfMaxChars = 1023;

// `text` n times (n = 0: empty).
std::string repeat_text(std::string_view text, std::size_t n);

// Formats `format`, taking each argument as the next 32-bit guest word from
// `arguments` on. Produces at most `limit` characters, cutting there.
std::string format_guest(const cpu::MachineState& m, std::string_view format, cpu::GuestAddress arguments,
                         std::size_t limit = kWsprintfMaxChars);

ImportLibrary user32_printf_library();

}  // namespace host
