// kernel32's text, code-page and locale services. The system presents
// itself as US English (locale 1033) with code pages 1252 and 437, but every
// conversion takes 8-bit guest text as ISO 8859-1: byte n is character n,
// both ways. No locale or code-page argument changes a result.
//
// Counts the guest passes are untrusted: -1 means "up to and including the
// terminator", any other value is taken as it is, and nothing reads or
// writes past the top of the guest space whatever the count says.
#pragma once

#include <cstdint>

#include "host/mod/imports.h"

namespace host {

ImportLibrary kernel32_strings_library();

// The CT_CTYPE1 class word of a byte value.
std::uint16_t character_class(std::uint8_t byte);

}  // namespace host
