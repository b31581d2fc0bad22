// Whether a text is well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// Well-formed UTF-8: no overlong forms, surrogates or code points past
// U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every byte that doesn't begin a well-formed sequence
// replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace sys
