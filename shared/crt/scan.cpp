#include "shared/crt/scan.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "shared/crt/strings.h"

namespace crt {

i32 text_to_long(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(u8(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  u32 total = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) total = total * 10 + u32(text[i] - '0');
  return static_cast<i32>(negative ? 0u - total : total);
}

std::size_t number_length(std::string_view text, std::size_t limit) {
  const std::size_t end = std::min(limit, text.size());
  std::size_t i = 0;
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < end && is_digit(text[i])) ++i, ++digits;
  if (i < end && text[i] == '.') {
    ++i;
    while (i < end && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only with at least one digit.
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < end && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < end && is_digit(text[j])) {
      while (j < end && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

namespace {

// The decimal exponent after the 'e' of a number: an optional sign and
// digits. It stops growing at 2^62, far past any value's range, so that
// adding a count of digits to it can't overflow.
constexpr i64 kFarthest = i64(1) << 62;
i64 exponent_value(std::string_view text) {
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  i64 value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    value = value >= kFarthest / 10 ? kFarthest : std::min(value * 10 + (text[i] - '0'), kFarthest);
  return negative ? -value : value;
}

// A number that number_length accepted, rounded once to T. Beyond T's range
// it is an infinity or zero, by the size of its decimal exponent.
template <class T>
T parse_number(std::string_view number) {
  const bool negative = number[0] == '-';
  if (number[0] == '-' || number[0] == '+') number.remove_prefix(1);
  T value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Where the first non-zero digit stands relative to the point, plus the exponent.
    i64 magnitude = 0;
    bool seen = false, after_point = false;
    std::size_t i = 0;
    for (; i < number.size() && (is_digit(number[i]) || number[i] == '.'); ++i) {
      if (number[i] == '.') {
        after_point = true;
      } else if (!seen && number[i] != '0') {
        seen = true;
        if (after_point) --magnitude;
      } else if (!seen && after_point) {
        --magnitude;
      } else if (seen && !after_point) {
        ++magnitude;
      }
    }
    if (i < number.size()) magnitude += exponent_value(number.substr(i + 1));
    value = magnitude > 0 ? std::numeric_limits<T>::infinity() : T(0);
  }
  return negative ? -value : value;
}

}  // namespace

double text_to_double(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(u8(text[i]))) ++i;
  const std::size_t n = number_length(text.substr(i), text.size());
  if (n == 0) return 0.0;
  return parse_number<double>(text.substr(i, n));
}

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

i32 scan_text(Machine& m, Ptr text_address, Ptr format_address, VarArgs addresses) {
  const std::string in = read_text(m, text_address);
  const std::string f = read_text(m, format_address);
  std::size_t at = 0;  // position in the input
  i32 stored = 0;
  bool converted = false;  // a conversion (stored or not) has succeeded
  auto input_ended = [&] { return converted || stored ? stored : -1; };
  auto skip_space = [&] {
    while (at < in.size() && is_space(u8(in[at]))) ++at;
  };

  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    if (is_space(u8(c))) {
      while (i < f.size() && is_space(u8(f[i]))) ++i;
      skip_space();
      continue;
    }
    if (c != '%' || (i + 1 < f.size() && f[i + 1] == '%')) {
      if (c == '%') {
        ++i;
        skip_space();
      }
      if (at >= in.size()) return input_ended();
      if (in[at] != f[i]) return stored;
      ++at;
      ++i;
      continue;
    }
    ++i;
    bool suppress = false;
    if (i < f.size() && f[i] == '*') {
      suppress = true;
      ++i;
    }
    // A width past any text's length is no limit.
    std::size_t width = 0;
    while (i < f.size() && is_digit(f[i]))
      width = std::min<std::size_t>(width * 10 + std::size_t(f[i++] - '0'), std::size_t(1) << 40);
    bool is_short = false, is_long = false;
    for (; i < f.size() && (f[i] == 'h' || f[i] == 'l' || f[i] == 'L'); ++i)
      (f[i] == 'h' ? is_short : is_long) = true;
    if (i >= f.size()) break;
    const char conversion = f[i++];

    if (conversion == 'n') {
      if (!suppress) m.set_u32(addresses.next<u32>(m), static_cast<u32>(at));
      continue;
    }
    if (conversion != 'c' && conversion != '[') skip_space();
    if (at >= in.size()) return input_ended();
    const std::size_t end = width == 0 ? in.size() : at + std::min(width, in.size() - at);

    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        std::size_t j = at;
        bool negative = false;
        if (j < end && (in[j] == '-' || in[j] == '+')) negative = in[j++] == '-';
        int radix = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
        if (conversion == 'i' && j < end && in[j] == '0') {
          radix = (j + 1 < end && (in[j + 1] | 0x20) == 'x') ? 16 : 8;
        }
        if (radix == 16 && j + 1 < end && in[j] == '0' && (in[j + 1] | 0x20) == 'x' &&
            j + 2 < end && digit_value(in[j + 2]) < 16)
          j += 2;
        u32 value = 0;
        const std::size_t first = j;
        for (; j < end && digit_value(in[j]) < radix; ++j) value = value * u32(radix) + u32(digit_value(in[j]));
        if (j == first) return stored;
        at = j;
        converted = true;
        if (negative) value = 0u - value;
        if (!suppress) {
          const Ptr target = addresses.next<u32>(m);
          if (is_short) m.set_u16(target, static_cast<u16>(value));
          else m.set_u32(target, value);
          ++stored;
        }
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        const std::size_t n = number_length(std::string_view(in).substr(at, end - at), end - at);
        if (n == 0) return stored;
        const std::string number = in.substr(at, n);
        at += n;
        converted = true;
        if (!suppress) {
          const Ptr target = addresses.next<u32>(m);
          if (is_long) m.set_f64(target, parse_number<double>(number));
          else m.set_f32(target, parse_number<float>(number));
          ++stored;
        }
        break;
      }
      case 's': {
        std::size_t j = at;
        while (j < end && !is_space(u8(in[j]))) ++j;
        const std::string word = in.substr(at, j - at);
        at = j;
        converted = true;
        if (!suppress) {
          write_text(m, addresses.next<u32>(m), word, true);
          ++stored;
        }
        break;
      }
      case 'c': {
        const std::size_t n = std::min(in.size() - at, width == 0 ? std::size_t(1) : width);
        const std::string chars = in.substr(at, n);
        at += n;
        converted = true;
        if (!suppress) {
          write_text(m, addresses.next<u32>(m), chars, false);
          ++stored;
        }
        break;
      }
      case '[': {
        std::bitset<256> set;
        bool negate = false;
        if (i < f.size() && f[i] == '^') {
          negate = true;
          ++i;
        }
        const std::size_t first = i;
        if (i < f.size() && f[i] == ']') set.set(u8(f[i++]));
        for (; i < f.size() && f[i] != ']'; ++i) {
          // A '-' between two characters is a range; first or last it is itself.
          if (f[i] == '-' && i > first && i + 1 < f.size() && f[i + 1] != ']') {
            u8 from = u8(f[i - 1]), to = u8(f[i + 1]);
            if (from > to) std::swap(from, to);
            for (int k = from; k <= to; ++k) set.set(k);
            ++i;
          } else {
            set.set(u8(f[i]));
          }
        }
        if (i < f.size()) ++i;  // the closing bracket
        std::size_t j = at;
        while (j < end && set.test(u8(in[j])) != negate) ++j;
        if (j == at) return stored;
        const std::string run = in.substr(at, j - at);
        at = j;
        converted = true;
        if (!suppress) {
          write_text(m, addresses.next<u32>(m), run, true);
          ++stored;
        }
        break;
      }
      default:  // not a conversion: the scan stops
        return stored;
    }
  }
  return stored;
}

}  // namespace crt
