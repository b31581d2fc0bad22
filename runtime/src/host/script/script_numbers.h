// How the automation script's steps read their arguments. Invalid text
// reads as 0 (or a step's own default); nothing is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {

// An optional "+" and decimal digits only, up to 4,294,967,295; else 0.
std::uint32_t decimal_number(std::string_view text);
// The same with hexadecimal digits of either case, no "0x" prefix.
std::uint32_t hex_number(std::string_view text);
// A decimal number up to 255; else 0.
std::uint8_t button_number(std::string_view text);

// A floating-point number in standard decimal notation: an optional sign,
// digits with an optional point, an optional exponent; "inf", "infinity"
// and "nan" in any case. None for anything else.
std::optional<double> real_number(std::string_view text);
std::optional<float> real_number32(std::string_view text);

// Split at the first ","; without one the second part is "0".
std::pair<std::string_view, std::string_view> split_pair(std::string_view text);

// The shortest decimal text that reads back as `value`, without a fraction
// when it is whole ("20", "12.5").
std::string shortest_decimal(double value);

}  // namespace host
