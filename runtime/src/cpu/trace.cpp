#include "cpu/trace.h"

#include <cstdio>

#include "cpu/dispatch.h"

namespace cpu {

namespace {
void append_latin1(std::string& out, std::uint8_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string format_trace_argument(const MachineState& m, std::uint32_t value) {
  if (value >= 0x400000u && value <= 0x6FFFFFFFu) {
    std::string text;
    for (std::uint32_t i = 0; i < 80; ++i) {
      const std::uint8_t c = m.u8(value + i);
      if (c == 0) break;
      append_latin1(text, c);
    }
    return text;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", value);
  return buf;
}

void trace_hook(MachineState& m, GuestAddress function_address) {
  ++m.call_counts[function_address];
  if (m.watch_mode == 1 && function_address == m.watch_address) {
    char caller[16];
    std::snprintf(caller, sizeof caller, "0x%x", m.u32(m.esp));
    std::string line = std::string("game error from ") + caller + ":";
    for (int i = 0; i < 5; ++i) {
      line += i ? " | " : " ";
      line += format_trace_argument(m, m.u32(m.esp + 4 + 4 * i));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
}

}  // namespace cpu
