#include "host/user32/printf.h"

#include <algorithm>
#include <cstring>

#include "host/mod/guest_strings.h"

namespace host {

namespace {

using cpu::GuestAddress;
using cpu::MachineState;
using u32 = std::uint32_t;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string hexadecimal(u32 value, const char* digits) {
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return text;
}

// Writes the text and a NUL at `out`, stopping at the top of the guest
// space; the result is the count of characters written before the NUL.
u32 write_result(MachineState& m, GuestAddress out, const std::string& text) {
  const std::size_t room = static_cast<std::size_t>(sys::kGuestSpaceSize - out);
  const std::size_t n = std::min(text.size(), room);
  std::memcpy(m.ptr(out), text.data(), n);
  if (n < room) m.set_u8(out + static_cast<u32>(n), 0);
  return static_cast<u32>(n);
}

// wsprintfA(out, format, ...): cdecl, so only the return address goes.
void wsprintfA(MachineState& m) {
  const GuestAddress out = m.u32(m.esp + 4);
  const std::string format = read_guest_bytes(m, m.u32(m.esp + 8));
  m.eax = write_result(m, out, format_guest(m, format, m.esp + 12));
  m.esp += 4;
}

u32 wvsprintfA(MachineState& m, GuestAddress out, GuestAddress format, GuestAddress arguments) {
  return write_result(m, out, format_guest(m, read_guest_bytes(m, format), arguments));
}

constexpr ImportFunction kUser32Printf[] = {
    {"wsprintfA", wsprintfA},
    {"wvsprintfA", stdcall_import<wvsprintfA>},
};

}  // namespace

std::string repeat_text(std::string_view text, std::size_t n) {
  std::string repeated;
  repeated.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) repeated += text;
  return repeated;
}

std::string format_guest(const MachineState& m, std::string_view format, GuestAddress arguments,
                         std::size_t limit) {
  std::string result;
  GuestAddress next_argument = arguments;
  const auto take = [&] {
    const u32 word = m.u32(next_argument);
    next_argument += 4;
    return word;
  };

  std::size_t i = 0;
  while (i < format.size() && result.size() < limit) {
    const char c = format[i++];
    if (c != '%') {
      result += c;
      continue;
    }
    bool left = false, zero = false;
    while (i < format.size() && std::string_view(" #+-0").find(format[i]) != std::string_view::npos) {
      left |= format[i] == '-';
      zero |= format[i] == '0';
      ++i;
    }
    // Widths past what the result can hold pad no further.
    std::size_t width = 0;
    while (i < format.size() && is_digit(format[i])) width = std::min(width * 10 + (format[i++] - '0'), limit);
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && is_digit(format[i])) ++i;
    }
    while (i < format.size() && (format[i] == 'h' || format[i] == 'l')) ++i;

    std::string text;
    if (i < format.size()) {
      switch (format[i++]) {
        case '%': text = "%"; break;
        case 'c': text = std::string(1, static_cast<char>(take() & 0xFF)); break;
        case 'd':
        case 'i': text = std::to_string(static_cast<std::int32_t>(take())); break;
        case 'u': text = std::to_string(take()); break;
        case 'x': text = hexadecimal(take(), "0123456789abcdef"); break;
        case 'X': text = hexadecimal(take(), "0123456789ABCDEF"); break;
        case 's': text = read_guest_bytes(m, take(), limit - result.size()); break;
        default: break;  // consumed, converts to nothing
      }
    }
    if (width > text.size()) {
      const std::size_t pad = width - text.size();
      if (left)
        text += repeat_text(" ", pad);  // also with '0'
      else
        text.insert(0, repeat_text(zero ? "0" : " ", pad));  // in front of a '-' too
    }
    result += text;
  }
  if (result.size() > limit) result.resize(limit);
  return result;
}

ImportLibrary user32_printf_library() { return {"user32.dll", {kUser32Printf}}; }

}  // namespace host
