#include "host/script/script_numbers.h"

#include <charconv>
#include <cmath>

namespace host {

namespace {

std::optional<std::uint32_t> digits(std::string_view text, int base) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (sign already taken off) is digits with an optional point
// and an optional exponent, with a digit somewhere before the exponent.
bool decimal_notation(std::string_view text) {
  std::size_t at = 0, mantissa_digits = 0;
  while (at < text.size() && is_digit(text[at])) ++at, ++mantissa_digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == exponent_start) return false;
  }
  return at == text.size();
}

// Roughly the power of ten of a number in decimal notation: negative for
// numbers below 1, so that a reading out of range can tell tiny from huge.
std::int64_t decimal_magnitude(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits_part = text.substr(e + 1);
    const bool negative = !digits_part.empty() && digits_part.front() == '-';
    if (!digits_part.empty() && (digits_part.front() == '-' || digits_part.front() == '+')) digits_part.remove_prefix(1);
    for (char c : digits_part) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000) break;
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::size_t first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) return exponent + static_cast<std::int64_t>(whole.size() - first);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  const std::size_t nonzero = fraction.find_first_not_of('0');
  return exponent - static_cast<std::int64_t>(nonzero == std::string_view::npos ? 0 : nonzero) - 1;
}

template <class T>
std::optional<T> real(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  T value;
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    value = INFINITY;
  } else if (equals_ignoring_case(text, "nan")) {
    value = NAN;
  } else if (decimal_notation(text)) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
      // Too large gives infinity and too small zero, as a correctly rounded reading does.
      value = decimal_magnitude(text) < 0 ? T(0) : T(INFINITY);
    } else if (error != std::errc()) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::uint32_t decimal_number(std::string_view text) { return digits(text, 10).value_or(0); }
std::uint32_t hex_number(std::string_view text) { return digits(text, 16).value_or(0); }

std::uint8_t button_number(std::string_view text) {
  const std::uint32_t n = decimal_number(text);
  return n <= 255 ? static_cast<std::uint8_t>(n) : 0;
}

std::optional<double> real_number(std::string_view text) { return real<double>(text); }
std::optional<float> real_number32(std::string_view text) { return real<float>(text); }

std::pair<std::string_view, std::string_view> split_pair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {text, "0"};
  return {text.substr(0, comma), text.substr(comma + 1)};
}

std::string shortest_decimal(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace host
