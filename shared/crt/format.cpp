#include "shared/crt/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "shared/crt/strings.h"

namespace crt {

bool Destination::repeat(char c, u64 n) {
  std::array<char, 512> run;
  run.fill(c);
  while (n > 0) {
    const std::size_t k = static_cast<std::size_t>(std::min<u64>(n, run.size()));
    if (!put(run.data(), k)) return false;
    n -= k;
  }
  return true;
}

bool Destination::copy(const Machine& m, Ptr from, u64 n) {
  constexpr u64 kPiece = 0x10000;
  for (u64 done = 0; done < n;) {
    const std::size_t k = static_cast<std::size_t>(std::min(n - done, kPiece));
    if (!put(reinterpret_cast<const char*>(m.ptr(from + u32(done))), k)) return false;
    done += k;
  }
  return true;
}

namespace {

// Counts what goes to the destination and stops it for good at the first
// refusal or at the most characters an int can count.
class Writer {
 public:
  explicit Writer(Destination& out) : out_(out) {}
  bool failed() const { return failed_; }
  i32 result() const { return failed_ ? -1 : static_cast<i32>(count_); }

  bool put(std::string_view text) {
    return take(text.size(), [&](u64 k) { return out_.put(text.data(), std::size_t(k)); });
  }
  bool repeat(char c, u64 n) {
    return take(n, [&](u64 k) { return out_.repeat(c, k); });
  }
  bool copy(const Machine& m, Ptr from, u64 n) {
    return take(n, [&](u64 k) { return out_.copy(m, from, k); });
  }

 private:
  template <class Emit>
  bool take(u64 n, Emit emit) {
    if (failed_) return false;
    const u64 k = std::min(n, kMostCharacters - count_);
    if ((k > 0 && !emit(k)) || k < n) {
      failed_ = true;
      return false;
    }
    count_ += n;
    return true;
  }

  Destination& out_;
  u64 count_ = 0;
  bool failed_ = false;
};

// A converted value in order: literal characters, runs of zeros and a guest
// text, so that a long run or text costs nothing to hold.
class Piece {
 public:
  void add(std::string_view text) {
    if (text.empty()) return;
    if (parts_.empty() || parts_.back().kind != Part::kLiteral) parts_.push_back({Part::kLiteral, {}, 0, 0});
    parts_.back().text += text;
  }
  void add_zeros(u64 n) {
    if (n == 0) return;
    if (parts_.empty() || parts_.back().kind != Part::kZeros) parts_.push_back({Part::kZeros, {}, 0, 0});
    parts_.back().count += n;
  }
  void add_guest_text(Ptr from, u64 n) {
    if (n > 0) parts_.push_back({Part::kGuest, {}, n, from});
  }

  u64 size() const {
    u64 n = 0;
    for (const Part& p : parts_) n += p.kind == Part::kLiteral ? p.text.size() : p.count;
    return n;
  }

  // Trailing zeros of a fraction and then a bare point go.
  void crop_zeros() {
    const bool has_point = std::any_of(parts_.begin(), parts_.end(), [](const Part& p) {
      return p.kind == Part::kLiteral && p.text.find('.') != std::string::npos;
    });
    if (!has_point) return;
    while (!parts_.empty()) {
      Part& last = parts_.back();
      if (last.kind == Part::kZeros) {
        parts_.pop_back();
        continue;
      }
      const std::size_t keep = last.text.find_last_not_of('0');
      if (keep == std::string::npos) {
        parts_.pop_back();
        continue;
      }
      last.text.resize(last.text[keep] == '.' ? keep : keep + 1);
      if (last.text.empty()) parts_.pop_back();
      return;
    }
  }

  bool write(const Machine& m, Writer& out) const {
    for (const Part& p : parts_) {
      const bool ok = p.kind == Part::kLiteral ? out.put(p.text)
                      : p.kind == Part::kZeros ? out.repeat('0', p.count)
                                               : out.copy(m, p.from, p.count);
      if (!ok) return false;
    }
    return true;
  }

  // The characters themselves (a piece without guest text).
  std::string text() const {
    std::string s;
    for (const Part& p : parts_) {
      if (p.kind == Part::kLiteral) s += p.text;
      else s.append(std::size_t(p.count), '0');
    }
    return s;
  }

 private:
  struct Part {
    enum Kind { kLiteral, kZeros, kGuest } kind;
    std::string text;
    u64 count = 0;
    Ptr from = 0;
  };
  std::vector<Part> parts_;
};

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

// Digits of a mantissa rounded to a count: the first few held, the rest
// zeros (the mantissa has at most 17 digits, a count can be huge).
struct Rounded {
  std::string head;
  i64 length = 0;
};

// `count` characters of the mantissa (zeros after its end), rounded half up
// on the next character; a carry out of the first raises the point and
// gives one character more. A negative count gives nothing and no rounding.
Rounded round_digits(Digits& d, i64 count) {
  Rounded r;
  if (count < 0) return r;
  const i64 size = i64(d.mantissa.size());
  std::string buffer = "0";
  buffer.append(d.mantissa, 0, std::size_t(std::min(count, size)));
  if (count < size && d.mantissa[std::size_t(count)] >= '5') {
    std::size_t j = buffer.size() - 1;
    while (buffer[j] == '9') buffer[j--] = '0';
    ++buffer[j];
  }
  if (buffer[0] == '1') {
    ++d.point;
    r.head = buffer;
    r.length = count + 1;
  } else {
    r.head = buffer.substr(1);
    r.length = count;
  }
  return r;
}

// Digits [from, to) of `r`.
void add_digits(Piece& out, const Rounded& r, i64 from, i64 to) {
  const i64 held = i64(r.head.size());
  if (from < std::min(to, held)) out.add(std::string_view(r.head).substr(std::size_t(from), std::size_t(std::min(to, held) - from)));
  const i64 zeros_from = std::max(from, held);
  if (to > zeros_from) out.add_zeros(u64(to - zeros_from));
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
void add_fixed(Piece& out, const Digits& d, const Rounded& digits, i64 decimals, bool g_style) {
  i64 used = 0;
  if (d.point <= 0) {
    out.add("0");
  } else {
    used = std::min<i64>(digits.length, d.point);
    add_digits(out, digits, 0, used);
  }
  if (decimals > 0) {
    out.add(".");
    if (d.point < 0) out.add_zeros(u64(g_style ? -i64(d.point) : std::min<i64>(decimals, -i64(d.point))));
    add_digits(out, digits, used, digits.length);
  }
}

struct Converted {
  bool negative = false;
  Piece body;  // without the sign
};

Converted convert_double(double value, char conversion, int precision, bool alternate) {
  Digits d = decompose(value);
  const bool caps = conversion == 'E' || conversion == 'G';
  Converted out;
  out.negative = d.negative;
  Piece& body = out.body;
  switch (conversion | 0x20) {
    case 'e': {
      const i64 count = i64(precision) + 1;
      const Rounded digits = round_digits(d, count);
      add_digits(body, digits, 0, 1);
      if (precision > 0 || alternate) body.add(".");  // '#' keeps the point
      add_digits(body, digits, 1, count);
      body.add(exponent_text(d, caps));
      break;
    }
    case 'f': {
      const Rounded digits = round_digits(d, i64(precision) + d.point);
      add_fixed(body, d, digits, precision, false);
      if (alternate && precision == 0) body.add(".");
      break;
    }
    default: {  // g
      if (precision == 0) precision = 1;
      Rounded digits = round_digits(d, precision);
      // A carry's extra digit is a zero to drop.
      digits.length = precision;
      if (i64(digits.head.size()) > digits.length) digits.head.resize(std::size_t(precision));
      const int magnitude = d.point - 1;
      if (magnitude < -4 || magnitude >= precision) {
        add_digits(body, digits, 0, 1);
        if (precision > 1) body.add(".");
        add_digits(body, digits, 1, precision);
        if (!alternate) body.crop_zeros();
        body.add(exponent_text(d, caps));
      } else {
        add_fixed(body, d, digits, i64(precision) - d.point, true);
        if (!alternate) body.crop_zeros();
      }
      break;
    }
  }
  return out;
}

enum Flag : unsigned {
  kLeft = 1,
  kSign = 2,
  kSpace = 4,
  kAlternate = 8,
  kZero = 16,
  kShort = 32,
};

// Digits of a width or precision; past the largest int they stay there.
i32 add_digit(i32 value, char digit) { return i32(std::min<i64>(i64(value) * 10 + (digit - '0'), INT32_MAX)); }

// Guest memory from an address on: the text ends at a terminator or the top.
class FormatText {
 public:
  FormatText(const Machine& m, Ptr at) : m_(m), at_(at) {}
  char peek() const { return at_ < kSpaceTop ? static_cast<char>(m_.u8(static_cast<Ptr>(at_))) : '\0'; }
  char take() {
    const char c = peek();
    if (c != '\0') ++at_;
    return c;
  }

 private:
  const Machine& m_;
  u64 at_;
};

// A window of guest memory from `at`, `room` bytes long (never past the top).
class GuestBuffer final : public Destination {
 public:
  GuestBuffer(Machine& m, Ptr at, u64 room) : m_(m), at_(at), room_(std::min<u64>(room, kSpaceTop - at)) {}

  bool put(const char* bytes, std::size_t n) override {
    const u64 k = admit(n);
    if (k > 0) std::memcpy(here(), bytes, std::size_t(k));
    used_ += k;
    return k == n;
  }
  bool repeat(char c, u64 n) override {
    const u64 k = admit(n);
    if (k > 0) std::memset(here(), static_cast<u8>(c), std::size_t(k));
    used_ += k;
    return k == n;
  }
  // Byte by byte forward in effect, as the runtime copies: a source that
  // runs into the bytes being written repeats its start.
  bool copy(const Machine&, Ptr from, u64 n) override {
    const u64 k = admit(n);
    const u64 to = at_ + used_;
    if (from >= to || from + k <= to) {
      if (k > 0) std::memmove(here(), m_.ptr(from), std::size_t(k));
    } else {
      const u64 gap = to - from;
      for (u64 done = 0; done < k;) {
        const u64 step = std::min(gap, k - done);
        std::memcpy(m_.ptr(Ptr(to + done)), m_.ptr(Ptr(from + done)), std::size_t(step));
        done += step;
      }
    }
    used_ += k;
    return k == n;
  }

  // The terminator, when there is room for it.
  void terminate() {
    if (used_ < room_) m_.set_u8(Ptr(at_ + used_), 0);
  }

 private:
  u64 admit(u64 n) const { return std::min(n, room_ - used_); }
  u8* here() const { return m_.ptr(Ptr(at_ + used_)); }

  Machine& m_;
  u64 at_;
  u64 room_;
  u64 used_ = 0;
};

i32 format_into_window(Machine& m, Ptr buffer, u64 room, Ptr format, VarArgs args) {
  GuestBuffer out(m, buffer, room);
  const i32 n = format_to(m, out, format, args);
  if (n >= 0) out.terminate();
  return n;
}

}  // namespace

std::string format_double(double value, char conversion, int precision, bool alternate) {
  const Converted c = convert_double(value, conversion, precision, alternate);
  return (c.negative ? "-" : "") + c.body.text();
}

i32 format_to(const Machine& m, Destination& destination, Ptr format, VarArgs args) {
  Writer out(destination);
  FormatText f(m, format);
  while (!out.failed()) {
    const char c = f.take();
    if (c == '\0') break;
    if (c != '%') {
      out.put(std::string_view(&c, 1));
      continue;
    }
    unsigned flags = 0;
    for (;; f.take()) {
      const char x = f.peek();
      if (x == '-') flags |= kLeft;
      else if (x == '+') flags |= kSign;
      else if (x == ' ') flags |= kSpace;
      else if (x == '#') flags |= kAlternate;
      else if (x == '0') flags |= kZero;
      else break;
    }
    i32 width = 0;
    if (f.peek() == '*') {
      f.take();
      width = args.next<i32>(m);
      if (width < 0) {
        flags |= kLeft;
        width = width == INT32_MIN ? INT32_MAX : -width;
      }
    } else {
      while (is_digit(f.peek())) width = add_digit(width, f.take());
    }
    i32 precision = -1;
    if (f.peek() == '.') {
      f.take();
      precision = 0;
      if (f.peek() == '*') {
        f.take();
        precision = args.next<i32>(m);
        if (precision < 0) precision = -1;
      } else {
        while (is_digit(f.peek())) precision = add_digit(precision, f.take());
      }
    }
    for (char x = f.peek(); x == 'h' || x == 'l' || x == 'L'; x = f.peek())
      if (f.take() == 'h') flags |= kShort;
    const char conversion = f.take();
    if (conversion == '\0') break;  // the format ends inside a specification

    Piece text;
    std::string prefix;
    bool is_signed = false, negative = false;
    switch (conversion) {
      case 'c':
        text.add(std::string(1, static_cast<char>(args.next<i32>(m))));
        break;
      case 's': {
        const Ptr s = args.next<u32>(m);
        const u64 limit = precision < 0 ? kSpaceTop : u64(precision);
        if (s == 0) text.add(std::string_view("(null)").substr(0, std::size_t(std::min<u64>(limit, 6))));
        else text.add_guest_text(s, text_length(m, s, limit));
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
        std::array<char, 32> digits;
        std::size_t n = digits.size();
        for (; number != 0; number /= radix) digits[--n] = set[number % radix];
        const std::size_t count = digits.size() - n;
        const u64 zeros = u64(precision) > count ? u64(precision) - count : 0;
        if (conversion == 'o' && (flags & kAlternate) && zeros == 0) text.add("0");
        text.add_zeros(zeros);
        text.add(std::string_view(digits.data() + n, count));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        is_signed = true;
        if (precision < 0) precision = 6;
        Converted value = convert_double(args.next<double>(m), conversion, precision, flags & kAlternate);
        negative = value.negative;
        text = std::move(value.body);
        break;
      }
      default:  // "%%" and anything unknown: the character itself
        out.put(std::string_view(&conversion, 1));
        continue;
    }
    if (is_signed) {
      if (negative) prefix = "-";
      else if (flags & kSign) prefix = "+";
      else if (flags & kSpace) prefix = " ";
    }
    const u64 length = text.size() + prefix.size();
    const u64 pad = u64(width) > length ? u64(width) - length : 0;
    if (!(flags & (kLeft | kZero))) out.repeat(' ', pad);
    out.put(prefix);
    if ((flags & kZero) && !(flags & kLeft)) out.repeat('0', pad);
    text.write(m, out);
    if (flags & kLeft) out.repeat(' ', pad);
  }
  return out.result();
}

i32 format_into(Machine& m, Ptr buffer, Ptr format, VarArgs args) {
  return format_into_window(m, buffer, kSpaceTop, format, args);
}

i32 format_into_bounded(Machine& m, Ptr buffer, u32 count, Ptr format, VarArgs args) {
  return format_into_window(m, buffer, count, format, args);
}

}  // namespace crt
