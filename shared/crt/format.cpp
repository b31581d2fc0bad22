#include "shared/crt/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shared/crt/strings.h"

namespace crt {

namespace {

// A double as a digit string and the position of the decimal point: the
// value is 0.d1d2d3... x 10^point. Infinities and NaNs are "digit" strings
// such as "1#INF" with the point after the first character, which the
// rounding below treats like any other characters.
struct Digits {
  std::string mantissa;
  int point = 1;
  bool negative = false;
};

Digits decompose(double value) {
  Digits d;
  const u64 bits = std::bit_cast<u64>(value);
  d.negative = (bits >> 63) != 0;
  if (std::isnan(value)) {
    const bool quiet = (bits >> 51) & 1;
    const bool indefinite = d.negative && quiet && (bits & ((u64(1) << 51) - 1)) == 0;
    d.mantissa = !quiet ? "1#SNAN" : indefinite ? "1#IND" : "1#QNAN";
    return d;
  }
  if (std::isinf(value)) {
    d.mantissa = "1#INF";
    return d;
  }
  if (value == 0) {
    d.mantissa = "0";
    return d;
  }
  // The first 17 significant digits; the rest of the value is taken as zeros.
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 16).ptr;
  const char* e = std::find(text, end, 'e');
  d.mantissa.push_back(text[0]);
  d.mantissa.append(text + 2, static_cast<std::size_t>(e - (text + 2)));
  while (d.mantissa.size() > 1 && d.mantissa.back() == '0') d.mantissa.pop_back();
  d.point = std::atoi(std::string(e + 1, static_cast<const char*>(end)).c_str()) + 1;
  return d;
}

// `count` characters of the mantissa (zeros after its end), rounded half up
// on the next character; a carry out of the first raises the point and
// gives one character more. A negative count gives nothing and no rounding.
std::string round_digits(Digits& d, int count) {
  std::string buffer = "0";
  std::size_t next = 0;
  for (int i = 0; i < count; ++i) buffer.push_back(next < d.mantissa.size() ? d.mantissa[next++] : '0');
  const char following = next < d.mantissa.size() ? d.mantissa[next] : '\0';
  if (count >= 0 && following >= '5') {
    std::size_t j = buffer.size() - 1;
    while (buffer[j] == '9') buffer[j--] = '0';
    ++buffer[j];
  }
  if (buffer[0] == '1') {
    ++d.point;
    return buffer;
  }
  return buffer.substr(1);
}

std::string exponent_text(const Digits& d, bool caps) {
  std::string e = caps ? "E+000" : "e+000";
  if (d.mantissa[0] != '0') {
    int x = d.point - 1;
    if (x < 0) {
      x = -x;
      e[1] = '-';
    }
    e[2] = char('0' + x / 100 % 10);
    e[3] = char('0' + x / 10 % 10);
    e[4] = char('0' + x % 10);
  }
  return e;
}

// `digits` laid out around the point with `decimals` digits after it.
std::string fixed_text(const Digits& d, const std::string& digits, int decimals, bool g_style) {
  std::string out;
  std::size_t used = 0;
  if (d.point <= 0) {
    out = "0";
  } else {
    used = std::min<std::size_t>(digits.size(), std::size_t(d.point));
    out = digits.substr(0, used);
  }
  if (decimals > 0) {
    out.push_back('.');
    if (d.point < 0) out.append(g_style ? -d.point : std::min(decimals, -d.point), '0');
    out.append(digits.substr(used));
  }
  return out;
}

// Trailing zeros of the fraction and a bare point go (not from the exponent).
void crop_zeros(std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return;
  std::size_t stop = text.find_first_of("eE", point);
  if (stop == std::string::npos) stop = text.size();
  std::size_t last = stop;
  while (last > point + 1 && text[last - 1] == '0') --last;
  if (last == point + 1) last = point;
  text.erase(last, stop - last);
}

// A point after the leading digits (the '#' flag with no decimals).
void force_point(std::string& text) {
  std::size_t i = 0;
  if ((text[0] | 0x20) != 'e') {
    do ++i;
    while (i < text.size() && is_digit(text[i]));
  }
  text.insert(i, 1, '.');
}

}  // namespace

std::string format_double(double value, char conversion, int precision, bool alternate) {
  Digits d = decompose(value);
  const bool caps = conversion == 'E' || conversion == 'G';
  std::string body;
  switch (conversion | 0x20) {
    case 'e': {
      const std::string digits = round_digits(d, precision + 1).substr(0, precision + 1);
      body = digits.substr(0, 1);
      if (precision > 0) body += "." + digits.substr(1);
      body += exponent_text(d, caps);
      break;
    }
    case 'f': {
      const std::string digits = round_digits(d, precision + d.point);
      body = fixed_text(d, digits, precision, false);
      break;
    }
    default: {  // g
      if (precision == 0) precision = 1;
      std::string digits = round_digits(d, precision);
      digits.resize(precision, '0');  // a carry's extra digit is a zero to drop
      const int magnitude = d.point - 1;
      if (magnitude < -4 || magnitude >= precision) {
        body = digits.substr(0, 1);
        if (precision > 1) body += "." + digits.substr(1);
        body += exponent_text(d, caps);
      } else {
        body = fixed_text(d, digits, precision - d.point, true);
      }
      if (!alternate) crop_zeros(body);
      break;
    }
  }
  if (alternate && precision == 0) force_point(body);
  return d.negative ? "-" + body : body;
}

namespace {

enum Flag : unsigned {
  kLeft = 1,
  kSign = 2,
  kSpace = 4,
  kAlternate = 8,
  kZero = 16,
  kShort = 32,
};

}  // namespace

std::string format_text(const Machine& m, Ptr format, VarArgs args) {
  const std::string f = read_text(m, format);
  std::string out;
  std::size_t i = 0;
  auto digit_at = [&](std::size_t k) { return k < f.size() && is_digit(f[k]); };
  while (i < f.size()) {
    const char c = f[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    unsigned flags = 0;
    for (; i < f.size(); ++i) {
      const char x = f[i];
      if (x == '-') flags |= kLeft;
      else if (x == '+') flags |= kSign;
      else if (x == ' ') flags |= kSpace;
      else if (x == '#') flags |= kAlternate;
      else if (x == '0') flags |= kZero;
      else break;
    }
    i32 width = 0;
    if (i < f.size() && f[i] == '*') {
      width = args.next<i32>(m);
      if (width < 0) {
        flags |= kLeft;
        width = width == INT32_MIN ? INT32_MAX : -width;
      }
      ++i;
    } else {
      while (digit_at(i)) width = i32(std::min<i64>(i64(width) * 10 + (f[i++] - '0'), INT32_MAX));
    }
    i32 precision = -1;
    if (i < f.size() && f[i] == '.') {
      ++i;
      precision = 0;
      if (i < f.size() && f[i] == '*') {
        precision = args.next<i32>(m);
        if (precision < 0) precision = -1;
        ++i;
      } else {
        while (digit_at(i)) precision = i32(std::min<i64>(i64(precision) * 10 + (f[i++] - '0'), INT32_MAX));
      }
    }
    for (; i < f.size() && (f[i] == 'h' || f[i] == 'l' || f[i] == 'L'); ++i)
      if (f[i] == 'h') flags |= kShort;
    if (i >= f.size()) break;  // the format ends inside a specification
    char conversion = f[i++];

    std::string text, prefix;
    bool is_signed = false, negative = false;
    switch (conversion) {
      case 'c':
        text.push_back(static_cast<char>(args.next<i32>(m)));
        break;
      case 's': {
        const Ptr s = args.next<u32>(m);
        const u32 limit = precision < 0 ? 0xffffffffu : u32(precision);
        text = s == 0 ? std::string("(null)").substr(0, limit) : read_text(m, s, limit);
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p': {
        u32 radix = 10;
        bool upper = false;
        is_signed = conversion == 'd' || conversion == 'i';
        if (conversion == 'o') {
          radix = 8;
        } else if (conversion == 'x' || conversion == 'X' || conversion == 'p') {
          radix = 16;
          upper = conversion != 'x';
          if (conversion == 'p') precision = 8;
          if (flags & kAlternate) prefix = upper ? "0X" : "0x";
        }
        u32 word = args.next<u32>(m);
        if (flags & kShort) word = is_signed ? u32(i32(i16(word))) : u32(u16(word));
        u32 number = word;
        if (is_signed && i32(word) < 0) {
          negative = true;
          number = 0u - word;
        }
        if (precision < 0) precision = 1;
        else flags &= ~kZero;
        if (number == 0) prefix.clear();
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        while (precision-- > 0 || number != 0) {
          text.push_back(set[number % radix]);
          number /= radix;
        }
        std::reverse(text.begin(), text.end());
        if (conversion == 'o' && (flags & kAlternate) && (text.empty() || text[0] != '0')) text.insert(0, "0");
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        is_signed = true;
        if (precision < 0) precision = 6;
        text = format_double(args.next<double>(m), conversion, precision, flags & kAlternate);
        if (!text.empty() && text[0] == '-') {
          negative = true;
          text.erase(0, 1);
        }
        break;
      }
      default:  // "%%" and anything unknown: the character itself
        out.push_back(conversion);
        continue;
    }
    if (is_signed) {
      if (negative) prefix = "-";
      else if (flags & kSign) prefix = "+";
      else if (flags & kSpace) prefix = " ";
    }
    const i64 padding = i64(width) - i64(text.size()) - i64(prefix.size());
    const std::size_t pad = padding > 0 ? std::size_t(padding) : 0;
    if (!(flags & (kLeft | kZero))) out.append(pad, ' ');
    out += prefix;
    if ((flags & kZero) && !(flags & kLeft)) out.append(pad, '0');
    out += text;
    if (flags & kLeft) out.append(pad, ' ');
  }
  return out;
}

i32 format_into(Machine& m, Ptr buffer, Ptr format, VarArgs args) {
  const std::string text = format_text(m, format, args);
  write_text(m, buffer, text, true);
  return static_cast<i32>(text.size());
}

i32 format_into_bounded(Machine& m, Ptr buffer, u32 count, Ptr format, VarArgs args) {
  const std::string text = format_text(m, format, args);
  if (text.size() < count) {
    write_text(m, buffer, text, true);
    return static_cast<i32>(text.size());
  }
  write_text(m, buffer, std::string_view(text).substr(0, count), false);
  return text.size() == count ? static_cast<i32>(count) : -1;
}

}  // namespace crt
