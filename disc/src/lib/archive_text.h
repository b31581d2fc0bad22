// Names inside archives: 8-bit Latin-1 bytes turned into text, base names
// and the ASCII-only case folding names are matched with.
#pragma once

#include <string>
#include <string_view>

namespace disc {

// Every byte is the character of the same code point (0x80 to 0xFF become
// two UTF-8 bytes).
std::string latin1_to_string(std::string_view bytes);

// Equal length and equal bytes once A-Z are folded to a-z; nothing else is
// folded.
bool names_equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The part after the last "/" or "\" (the whole name when it holds neither).
std::string_view archive_base_name(std::string_view stored_name);

}  // namespace disc
