// The automation script (RECOMP_SCRIPT) and the output folder (RECOMP_OUT),
// then the diagnostic steps the run takes off the script's front.
// Input: the output folder up to a NUL byte, then the script text.
#include <cstdint>
#include <deque>
#include <string>

#include "cpu/machine_state.h"
#include "host/script/script_state.h"
#include "loader/trace_config.h"
#include "support/fuzz_support.h"

namespace {

// ASCII and Unicode white space as the script splits at it.
bool holds_white_space(const std::string& token) {
  static constexpr std::string_view kWide[] = {"\u0085", "\u00A0", "\u1680", "\u2028", "\u2029",
                                               "\u202F", "\u205F", "\u3000"};
  for (char c : token)
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return true;
  for (std::string_view w : kWide)
    if (token.find(w) != std::string::npos) return true;
  for (char32_t c = 0x2000; c <= 0x200A; ++c) {
    const char text[] = {char(0xE2), char(0x80), char(0x80 + (c - 0x2000)), 0};
    if (token.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string output_folder = input.text_until('\0');
  const std::string script = input.rest();

  host::ScriptState state = host::parse_script_text(script, output_folder);
  fuzz::check(state.active == !state.tokens.empty(), "active without steps, or steps without being active");
  fuzz::check(state.output_folder == (fuzz::is_valid_utf8(output_folder) ? output_folder : "."),
              "the output folder");
  for (const std::string& token : state.tokens) {
    fuzz::check(!token.empty(), "an empty step");
    fuzz::check(fuzz::is_valid_utf8(token), "a step that is not UTF-8");
    fuzz::check(!holds_white_space(token), "a step holds white space");
  }

  cpu::MachineState m;
  std::deque<std::string> steps = state.tokens;
  loader::consume_script_head(m, steps, {});
  fuzz::check(steps.size() + 2 >= state.tokens.size(), "more than two steps taken");
  if (m.watch_mode != 0) fuzz::check(m.trace_functions, "an error watch without the function trace");
  return 0;
}
